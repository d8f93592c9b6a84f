# Writes OUT, the program's version text: the project's version, and when the
# source is a git checkout, the commit it was built from (`git describe`,
# marked -dirty with changes not committed). Run at every build; OUT changes
# only when the text does, so that nothing is rebuilt for nothing.
# -DSOURCE=<source dir> -DVERSION=<x.y.z> -DOUT=<file>
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS ${SOURCE}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE} describe --always --dirty
    RESULT_VARIABLE rc OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND described)
    set(text "${VERSION} (${described})")
  endif()
endif()
string(CONCAT code "// Made by cmake/version.cmake at build time.\n#include \"host/version.h\"\n\n"
       "const char* morvek_version() { return \"${text}\"; }\n")
file(WRITE ${OUT}.new "${code}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
