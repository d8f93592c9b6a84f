# The program's help and version, run as a player runs them:
# - `--help` and `-h` print the usage on standard output and end with 0; the
#   usage gives each game option with its meaning, not just its name;
# - `--version` prints "morvek VERSION", VERSION being the project's version
#   (with the commit in brackets when built from git), and ends with 0;
# - written to a full disk, either ends with 1 and says so;
# - the manual page names every option the usage lists.
# -DMORVEK=<program> -DVERSION=<project version> -DMANPAGE=<morvek.6>
foreach(flag --help -h)
  execute_process(COMMAND ${MORVEK} ${flag} RESULT_VARIABLE rc OUTPUT_VARIABLE usage ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${flag}: exit status ${rc}, messages: ${err}")
  endif()
  # Each game option, and words of its meaning on its line.
  foreach(entry "/aaargh;gore" "/nosound;no music" "/8b;8-bit" "/timer;timer" "/d N;horde of N")
    list(GET entry 0 option)
    list(GET entry 1 meaning)
    string(REGEX MATCH "\n  ${option} +[^\n]*${meaning}" line "${usage}")
    if(NOT line)
      message(FATAL_ERROR "${flag}: the usage gives no line for ${option} that says '${meaning}':\n${usage}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${MORVEK} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "^morvek ${version_pattern}( \\([0-9a-f]+(-dirty)?\\))?\n$")
  message(FATAL_ERROR "--version: exit status ${rc}, printed '${out}' (not 'morvek ${VERSION}'); ${err}")
endif()

if(EXISTS /dev/full)
  foreach(flag --help --version)
    execute_process(COMMAND ${MORVEK} ${flag} OUTPUT_FILE /dev/full RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "morvek: cannot write to standard output")
      message(FATAL_ERROR "${flag} > /dev/full: exit status ${rc}, not 1 with a message: ${err}")
    endif()
  endforeach()
endif()

file(READ ${MANPAGE} page)
string(REGEX MATCHALL "\n  (-h, )?--[a-z-]+" options "${usage}")
foreach(option ${options})
  string(REGEX REPLACE ".*(--[a-z-]+)$" "\\1" option "${option}")
  string(REPLACE "-" "\\-" roff "${option}")
  string(FIND "${page}" "${roff}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the manual page does not name ${option}")
  endif()
endforeach()
list(LENGTH options count)
message(STATUS "help and version checked; the manual page names all ${count} options")
