# Runs the music generator with an output path it cannot write and checks
# that it says so and exits non-zero, leaving no file behind.
#   cmake -DMAKE_MUSIC=... -DOUT=... -P check_unwritable.cmake
execute_process(COMMAND ${MAKE_MUSIC} ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "make_music succeeded writing ${OUT}")
endif()
if(NOT err MATCHES "make_music: cannot")
  message(FATAL_ERROR "make_music gave no clear message: '${err}'")
endif()
if(EXISTS ${OUT})
  message(FATAL_ERROR "make_music left ${OUT}")
endif()
