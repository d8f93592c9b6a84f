# The installed files as a software centre reads them together: the
# metainfo, the desktop entry it launches and the icons it names
# (`appstreamcli validate-tree` on an install under /usr of a scratch root).
# -DBUILD=<build dir> -DOUT=<dir> -DAPPSTREAMCLI=<appstreamcli>
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}/usr RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree: status ${rc}\n${out}")
endif()
message(STATUS "the installed tree validates")
