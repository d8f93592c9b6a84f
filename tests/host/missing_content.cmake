# Started where the game's files are not, the program says which folder it
# looked in and how to name another, and ends with status 1 before the game
# starts; the same for a --data folder that does not exist.
# -DMORVEK=<program> -DOUT=<dir>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/empty)
foreach(args "--headless;--frames;5" "--headless;--frames;5;--data;${OUT}/nowhere")
  execute_process(COMMAND ${MORVEK} ${args} WORKING_DIRECTORY ${OUT}/empty
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${args}: exit status ${rc}, not 1")
  endif()
  if(NOT err MATCHES "not in ${OUT}/(empty|nowhere) .*--data DIR")
    message(FATAL_ERROR "${args}: the message names no folder or no way out: ${err}")
  endif()
endforeach()
