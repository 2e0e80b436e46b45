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
  list(LENGTH lines_${which} n_${which})
endforeach()
if(NOT n_NATIVE EQUAL FRAMES OR NOT n_INTERP EQUAL FRAMES)
  message(FATAL_ERROR "expected ${FRAMES} frames, got ${n_NATIVE} native and ${n_INTERP} interpreted")
endif()
math(EXPR last "${FRAMES} - 1")
foreach(i RANGE 0 ${last})
  list(GET lines_NATIVE ${i} a)
  list(GET lines_INTERP ${i} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "first difference: native '${a}', interpreter '${b}'")
  endif()
endforeach()
message(STATUS "${FRAMES} frames agree")
