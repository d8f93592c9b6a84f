# The version text the build writes (cmake/version.cmake), for a source
# folder outside git, a git checkout, and one with changes not committed:
# the project's version alone, then with the commit, then marked -dirty.
# -DSCRIPT=<cmake/version.cmake> -DOUT=<dir> -DGIT=<git>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/source)
file(WRITE ${OUT}/source/file.txt "one\n")

function(expect_version pattern what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${OUT}/source -DVERSION=2.3.4 -DOUT=${OUT}/version.cpp
                          -P ${SCRIPT} RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(READ ${OUT}/version.cpp code)
  if(NOT rc EQUAL 0 OR NOT code MATCHES "\nconst char\\* morvek_version\\(\\) { return \"${pattern}\"; }\n$")
    message(FATAL_ERROR "${what}: the version text is not \"${pattern}\" (status ${rc}, ${err}):\n${code}")
  endif()
endfunction()

expect_version("2\\.3\\.4" "outside git")
set(git ${CMAKE_COMMAND} -E env GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t
    ${GIT} -C ${OUT}/source)
execute_process(COMMAND ${git} init -q)
execute_process(COMMAND ${git} add file.txt)
execute_process(COMMAND ${git} commit -q -m one RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot make the git checkout of the test")
endif()
expect_version("2\\.3\\.4 \\([0-9a-f]+\\)" "a git checkout")
file(WRITE ${OUT}/source/file.txt "two\n")
expect_version("2\\.3\\.4 \\([0-9a-f]+-dirty\\)" "changes not committed")
message(STATUS "the version text follows the source folder")
