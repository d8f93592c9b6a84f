# The installed game: `cmake --install` into a prefix, then the installed
# program started from another directory plays a whole cycle (a level, a
# name in the high score table) twice. The program reads its content from the
# install and keeps the table in the player's folder (XDG_DATA_HOME/morvek,
# else ~/.local/share/morvek); the second run must keep the first run's entry
# and add its own. Three installs: a prefix of its own with XDG_DATA_HOME set,
# and the README's `--prefix ~/.local` with and without XDG_DATA_HOME, where
# the content folder and the player's folder may be one folder.
# -DBUILD=<build dir> -DSCRIPT=<file> -DOUT=<dir>
file(REMOVE_RECURSE ${OUT})

# install_and_play(NAME PREFIX USER_FOLDER ENV...): ENV are `cmake -E env`
# arguments for both runs.
function(install_and_play name prefix user)
  set(home ${OUT}/${name}/home)
  string(REPLACE "@HOME@" ${home} prefix ${prefix})
  string(REPLACE "@HOME@" ${home} user ${user})
  list(TRANSFORM ARGN REPLACE "@HOME@" ${home})
  file(MAKE_DIRECTORY ${OUT}/${name}/elsewhere ${home})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: cmake --install failed (${rc})")
  endif()
  foreach(f bin/morvek share/morvek/morvek.it share/morvek/title.pcx
            share/applications/morvek.desktop share/icons/hicolor/48x48/apps/morvek.png
            share/icons/hicolor/16x16/apps/morvek.png share/icons/hicolor/256x256/apps/morvek.png
            share/icons/hicolor/scalable/apps/morvek.svg share/man/man6/morvek.6.gz
            share/metainfo/org.example.morvek.metainfo.xml share/doc/morvek/LICENSE)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "${name}: ${f} was not installed")
    endif()
  endforeach()
  foreach(run 1 2)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME HOME=${home} ${ARGN}
              ${prefix}/bin/morvek --headless --script ${SCRIPT} /nosound
      WORKING_DIRECTORY ${OUT}/${name}/elsewhere
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: run ${run} of the installed game ended with ${rc}: ${err}")
    endif()
    if(NOT EXISTS ${user}/morvek.hgh OR IS_SYMLINK ${user}/morvek.hgh)
      message(FATAL_ERROR "${name}: run ${run} left no high score table in ${user}")
    endif()
    file(READ ${user}/morvek.hgh table${run} HEX)
  endforeach()
  file(GLOB links LIST_DIRECTORIES true ${user}/*)
  foreach(f ${links})
    if(IS_SYMLINK ${f})
      message(FATAL_ERROR "${name}: ${f} is a link; the player's folder holds no links")
    endif()
  endforeach()
  if(EXISTS ${OUT}/${name}/elsewhere/morvek.hgh)
    message(FATAL_ERROR "${name}: the table was written in the directory the game was started from")
  endif()
  if(NOT user STREQUAL "${prefix}/share/morvek" AND EXISTS ${prefix}/share/morvek/morvek.hgh)
    message(FATAL_ERROR "${name}: the table was written into the installed content")
  endif()
  if(table1 STREQUAL table2)
    message(FATAL_ERROR "${name}: the second run did not add to the table")
  endif()
  message(STATUS "${name}: installed game ran twice from elsewhere; table kept in ${user}")
endfunction()

install_and_play(own-prefix ${OUT}/own-prefix/prefix ${OUT}/own-prefix/xdg/morvek
                 XDG_DATA_HOME=${OUT}/own-prefix/xdg)
install_and_play(home-local @HOME@/.local @HOME@/.local/share/morvek)
install_and_play(home-local-xdg @HOME@/.local ${OUT}/home-local-xdg/xdg/morvek
                 XDG_DATA_HOME=${OUT}/home-local-xdg/xdg)
