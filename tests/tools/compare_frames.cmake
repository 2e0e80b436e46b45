# Runs the demo cartridge natively and on the interpreter with the same input and compares the
# frame-image CRCs that both print after every frame.
# A program's options follow it after '|' (quivra-headless|--structured).
# INPUT is the pad script (default: "demo", which presses pause; the structured form takes no
# pause NMI, so its comparisons give "demo-no-pause").
if(NOT INPUT)
  set(INPUT demo)
endif()
foreach(which NATIVE INTERP)
  string(REPLACE "|" ";" cmd "${${which}}")
  execute_process(COMMAND ${EMULATOR} ${cmd} --frames ${FRAMES} --every --input ${INPUT} ${IMAGE}
                  OUTPUT_VARIABLE out_${which} RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${which}} failed (${rc})")
  endif()
  string(REGEX MATCHALL "frame [0-9]+ hash [0-9a-f]+ fb [0-9a-f]+" lines_${which} "${out_${which}}")
  list(TRANSFORM lines_${which} REPLACE "hash [0-9a-f]+ " "")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/same_frames.cmake)
same_frames(lines_NATIVE lines_INTERP native interpreted)
message(STATUS "${FRAMES} frames agree")
