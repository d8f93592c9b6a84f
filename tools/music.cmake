# The music module: composed and synthesised by make_music into the game's
# data directory as part of every build.
add_custom_command(
  OUTPUT ${MORVEK_DATA_DIR}/morvek.it
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVEK_DATA_DIR}
  COMMAND make_music ${MORVEK_DATA_DIR}/morvek.it
  DEPENDS make_music
  COMMENT "Composing the music module morvek.it"
  VERBATIM)
add_custom_target(music_module ALL DEPENDS ${MORVEK_DATA_DIR}/morvek.it)
