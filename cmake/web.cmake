# The web page (MORVEK_WEB under emcmake; scripts/web): morvek.js and
# morvek.wasm from the core and the web host, and morvek.data, the game's
# files that the native build's generator made (MORVEK_WEB_DATA), packed
# into the page's file system at /data. scripts/web puts them beside the
# page's own files (web/) in build-web/site.
#
# Asyncify lets the game's waiting loops give the browser its turn; the
# page's output is .js (an .html output wants a minifier Debian's Emscripten
# lacks); the player's folder is kept in IndexedDB (idbfs).
if(NOT MORVEK_WEB_DATA)
  message(FATAL_ERROR "MORVEK_WEB_DATA: the folder of the game's files (the native build's data) is needed")
endif()
target_link_options(morvek PRIVATE
  -fexceptions
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1
  -sINVOKE_RUN=0
  -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ENV','addRunDependency','removeRunDependency']"
  -lidbfs.js
  --preload-file ${MORVEK_WEB_DATA}@/data)
set_target_properties(morvek PROPERTIES SUFFIX .js)
set_property(TARGET morvek APPEND PROPERTY LINK_DEPENDS ${MORVEK_WEB_DATA}/morvek.it)
