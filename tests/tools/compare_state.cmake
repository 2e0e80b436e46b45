# Runs the demo cartridge in two forms (FIRST and SECOND: a runner and its options, separated
# by '|') with the same input and compares the machine state that quivra-headless --state prints
# after every frame, field by field. pc and WZ are not printed (see print_state in
# tools/headless/headless.cpp).
#
# The flag register F is compared only where KEEP_F is true: at the end of a frame the
# per-address form and the interpreter may stand inside a block instruction (OTIR, LDIR) or
# just after an instruction whose undocumented flag bits (3 and 5) and parity/overflow the
# translation renders as its departures allow, and the frame ends there.
#
# R is left out where LEAVE_OUT_R is true, for a comparison with the structured form: its rules
# step R once per block instruction (LDIR, OTIR), where the chip steps it on every pass, and an
# interrupt taken at a sync point finds the interrupted instruction's R step already made (its
# cycles not yet added), so at a frame end inside the timeline R is ahead by that step. The
# demo stores no value that depends on R (its workout keeps the step between two LD A,R), so
# everything else must agree.
# INPUT is the pad script (default: "demo", which presses pause; the structured form takes no
# pause NMI, so its comparisons give "demo-no-pause").
if(NOT INPUT)
  set(INPUT demo)
endif()
foreach(which FIRST SECOND)
  string(REPLACE "|" ";" cmd "${${which}}")
  execute_process(COMMAND ${EMULATOR} ${cmd} --state --frames ${FRAMES} --input ${INPUT} ${IMAGE}
                  OUTPUT_VARIABLE out_${which} ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${which}} failed (${rc})")
  endif()
  string(REGEX MATCHALL "state [0-9]+ [^\n]*" lines_${which} "${out_${which}}")
  if(NOT KEEP_F)
    list(TRANSFORM lines_${which} REPLACE " af ([0-9A-F][0-9A-F])[0-9A-F][0-9A-F] " " af \\1__ ")
  endif()
  if(LEAVE_OUT_R)
    list(TRANSFORM lines_${which} REPLACE " r [0-9A-F][0-9A-F] " " r __ ")
  endif()
  list(LENGTH lines_${which} n_${which})
endforeach()
if(NOT n_FIRST EQUAL FRAMES OR NOT n_SECOND EQUAL FRAMES)
  message(FATAL_ERROR "expected ${FRAMES} frames, got ${n_FIRST} and ${n_SECOND}")
endif()
math(EXPR last "${FRAMES} - 1")
foreach(i RANGE 0 ${last})
  list(GET lines_FIRST ${i} a)
  list(GET lines_SECOND ${i} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "first difference:\n  ${a}\n  ${b}")
  endif()
endforeach()
message(STATUS "${FRAMES} frames agree")
