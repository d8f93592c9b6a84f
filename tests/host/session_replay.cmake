# A recorded session plays back exactly: a headless run driven by a script is
# recorded with --record, the recording is played with --replay, and both
# runs must write the same frames and the same sound, byte for byte; the
# replay keeps its high score table in memory and writes none. The run has sound, so the module player draws random
# numbers between the game's own, and the level is seeded from the clock.
# The live run ends after --frames; the recording ends itself there.
# -DMORVEK=<binary> -DDATA=<content dir> -DSCRIPT=<file> -DOUT=<dir>
file(REMOVE_RECURSE ${OUT})
foreach(run live replay)
  file(MAKE_DIRECTORY ${OUT}/${run}/frames)
  file(GLOB content ${DATA}/*)
  file(COPY ${content} DESTINATION ${OUT}/${run}/data)
  # A player who played from build/data left a table and its lock there.
  file(REMOVE ${OUT}/${run}/data/morvek.hgh ${OUT}/${run}/data/morvek.lck)
endforeach()
execute_process(
  COMMAND ${MORVEK} --headless --data ${OUT}/live/data --script ${SCRIPT} --seed 11 --frames 1000
          --record ${OUT}/session.txt --png ${OUT}/live/frames --png-every 4
          --wav ${OUT}/live/sound.wav
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the live run ended with ${rc}")
endif()
execute_process(
  COMMAND ${MORVEK} --headless --data ${OUT}/replay/data --replay ${OUT}/session.txt
          --png ${OUT}/replay/frames --png-every 4 --wav ${OUT}/replay/sound.wav
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the replay ended with ${rc}")
endif()
file(STRINGS ${OUT}/session.txt clocks REGEX "^clock ")
if(NOT clocks)
  message(FATAL_ERROR "the recording holds no clock value")
endif()
file(GLOB frames RELATIVE ${OUT}/live/frames ${OUT}/live/frames/*.png)
file(GLOB frames_b RELATIVE ${OUT}/replay/frames ${OUT}/replay/frames/*.png)
list(LENGTH frames count)
list(LENGTH frames_b count_b)
if(count LESS 100 OR NOT count EQUAL count_b)
  message(FATAL_ERROR "the live run wrote ${count} frames, the replay ${count_b}")
endif()
set(compared ${frames} ../sound.wav)
if(EXISTS ${OUT}/replay/data/morvek.hgh OR EXISTS ${OUT}/replay/data/morvek.lck)
  message(FATAL_ERROR "the replay wrote into the player's folder")
endif()
foreach(f ${compared})
  if(NOT EXISTS ${OUT}/replay/frames/${f})
    message(FATAL_ERROR "${f} missing in the replay")
  endif()
  file(SHA256 ${OUT}/live/frames/${f} ha)
  file(SHA256 ${OUT}/replay/frames/${f} hb)
  if(NOT ha STREQUAL hb)
    message(FATAL_ERROR "${f} differs between the live run and the replay")
  endif()
endforeach()
message(STATUS "${count} frames and the sound identical")
