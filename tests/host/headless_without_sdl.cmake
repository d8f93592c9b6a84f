# A headless run, and --version, never load the SDL library (the window loads
# it when it first calls it, cmake/sdl_on_demand.cmake): the dynamic
# loader's list of the files it opened names no SDL.
# -DMORVEK=<program> -DDATA=<content folder>
foreach(args "--version" "--headless;--no-config;--frames;30;--data;${DATA};/nosound" "--headless;--no-config;--frames;30;--data;${DATA}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files ${MORVEK} ${args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${args}: exit status ${rc}: ${err}")
  endif()
  if(NOT err MATCHES "file=libc\\.so")
    message(FATAL_ERROR "${args}: the loader listed no files (LD_DEBUG=files): ${err}")
  endif()
  if(err MATCHES "file=libSDL2[^ ]*")
    message(FATAL_ERROR "${args}: ${CMAKE_MATCH_0} was loaded")
  endif()
endforeach()
