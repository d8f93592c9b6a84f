# The desktop icon: make_icon draws it at each size from its shapes, and
# writes the scalable one from the same shapes.
set(MORVEK_ICON_DIR ${CMAKE_BINARY_DIR}/icons CACHE INTERNAL "desktop icons")
set(MORVEK_ICON_SIZES 16 32 48 64 128 256 CACHE INTERNAL "desktop icon sizes")
set(MORVEK_ICON_OUTPUTS ${MORVEK_ICON_DIR}/morvek.svg)
foreach(size ${MORVEK_ICON_SIZES})
  list(APPEND MORVEK_ICON_OUTPUTS ${MORVEK_ICON_DIR}/morvek_${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${MORVEK_ICON_OUTPUTS}
  COMMAND make_icon ${MORVEK_ICON_DIR}
  DEPENDS make_icon
  COMMENT "Drawing the desktop icon into ${MORVEK_ICON_DIR}"
  VERBATIM)
add_custom_target(icon ALL DEPENDS ${MORVEK_ICON_OUTPUTS})
