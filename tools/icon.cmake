# The desktop icon, drawn from the built content by make_icon.
set(MORVEK_ICON_DIR ${CMAKE_BINARY_DIR}/icons CACHE INTERNAL "desktop icons")
set(MORVEK_ICON_SIZES 48 96 192 CACHE INTERNAL "desktop icon sizes")
set(MORVEK_ICON_OUTPUTS)
foreach(size ${MORVEK_ICON_SIZES})
  list(APPEND MORVEK_ICON_OUTPUTS ${MORVEK_ICON_DIR}/morvek_${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${MORVEK_ICON_OUTPUTS}
  COMMAND make_icon ${MORVEK_DATA_DIR} ${MORVEK_ICON_DIR}
  DEPENDS make_icon ${MORVEK_ART_OUTPUTS}
  COMMENT "Drawing the desktop icon into ${MORVEK_ICON_DIR}"
  VERBATIM)
add_custom_target(icon ALL DEPENDS ${MORVEK_ICON_OUTPUTS})
