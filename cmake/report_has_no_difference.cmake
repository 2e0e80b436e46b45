# cmake -DREPORT=<file> -P report_has_no_difference.cmake
# Fails unless the report's "differences: N" line says 0: every figure the plan states is the
# one generated.
file(READ "${REPORT}" text)
string(REGEX MATCH "\ndifferences: ([0-9]+)\n" line "${text}")
if(NOT line)
  message(FATAL_ERROR "${REPORT}: no differences line")
endif()
set(count "${CMAKE_MATCH_1}")
if(NOT count EQUAL 0)
  string(REGEX MATCH "\ndifferences: [0-9]+\n.*" listed "${text}")
  message(FATAL_ERROR "${REPORT}: ${count} figure difference(s)${listed}")
endif()
