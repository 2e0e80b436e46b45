# same_frames(first second first_name second_name): the per-frame lines of two runs of FRAMES
# frames (lists `first` and `second`, by variable name) must be FRAMES each and equal frame by
# frame; the first difference fails the script with both lines. Included by the comparison
# scripts of this folder (compare_frames, compare_state, structured_check).
function(same_frames first second first_name second_name)
  list(LENGTH ${first} n_first)
  list(LENGTH ${second} n_second)
  if(NOT n_first EQUAL FRAMES OR NOT n_second EQUAL FRAMES)
    message(FATAL_ERROR "expected ${FRAMES} frames, got ${n_first} ${first_name} and ${n_second} ${second_name}")
  endif()
  math(EXPR last "${FRAMES} - 1")
  foreach(i RANGE 0 ${last})
    list(GET ${first} ${i} a)
    list(GET ${second} ${i} b)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "first difference:\n  ${first_name}: ${a}\n  ${second_name}: ${b}")
    endif()
  endforeach()
endfunction()
