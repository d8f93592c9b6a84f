# The installed game: `cmake --install` into a fresh prefix, then the
# launcher started from another directory plays a whole cycle (a level, a
# name in the high score table) twice. The table must appear in the player's
# directory (XDG_DATA_HOME/morvek), never in the installed content, and the
# second run must keep the first run's entry and add its own.
# -DBUILD=<build dir> -DSCRIPT=<file> -DOUT=<dir>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/elsewhere)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}/prefix
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
foreach(f bin/morvek libexec/morvek/morvek share/morvek/morvek.it share/morvek/title.pcx
          share/applications/morvek.desktop share/icons/hicolor/48x48/apps/morvek.png)
  if(NOT EXISTS ${OUT}/prefix/${f})
    message(FATAL_ERROR "${f} was not installed")
  endif()
endforeach()
set(user ${OUT}/xdg/morvek)
foreach(run 1 2)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${OUT}/xdg HOME=${OUT}/home
            ${OUT}/prefix/bin/morvek --headless --script ${SCRIPT} /nosound
    WORKING_DIRECTORY ${OUT}/elsewhere
    RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${run} of the installed game ended with ${rc}")
  endif()
  if(NOT EXISTS ${user}/morvek.hgh OR IS_SYMLINK ${user}/morvek.hgh)
    message(FATAL_ERROR "run ${run} left no high score table in ${user}")
  endif()
  file(READ ${user}/morvek.hgh table${run} HEX)
endforeach()
if(EXISTS ${OUT}/prefix/share/morvek/morvek.hgh OR EXISTS ${OUT}/elsewhere/morvek.hgh)
  message(FATAL_ERROR "the table was written outside the player's directory")
endif()
if(table1 STREQUAL table2)
  message(FATAL_ERROR "the second run did not add to the table")
endif()
message(STATUS "installed game ran twice from elsewhere; table kept in ${user}")
