# Helpers shared by every module's CMakeLists.txt.

# Warnings for the project's own code.
function(quivra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# quivra_add_gtest(name SOURCES ... [LIBS ...] [ARGS ...] [NATIVE_ONLY] [WINDOWS_ONLY])
# One executable and one CTest test. In the Windows build the test runs under Wine
# (CMAKE_CROSSCOMPILING_EMULATOR), so a test program is registered once, not per case.
function(quivra_add_gtest name)
  cmake_parse_arguments(A "NATIVE_ONLY;WINDOWS_ONLY" "WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBS;ARGS;LABELS" ${ARGN})
  if(A_NATIVE_ONLY AND WIN32)
    return()
  endif()
  if(A_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} gmock gtest_main)
  target_compile_definitions(${name} PRIVATE QUIVRA_TESTDATA="${QUIVRA_TESTDATA}"
                             QUIVRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  quivra_warnings(${name})
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${A_ARGS} WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
  if(A_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  endif()
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()
