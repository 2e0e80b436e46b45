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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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

# Host tools (the recompiler, the demo cartridge's helpers) run at build time, so they are
# always built for the build machine. A native tree builds them itself; a Windows tree takes
# them from a native tree named by QUIVRA_HOST_BUILD (scripts/test builds that one first).
#
# quivra_host_executable(name SOURCES ... [LIBS ...]): defines the tool (native trees only).
# quivra_host_tool(name VAR): VAR = path of the tool, usable in add_custom_command COMMAND and
#   DEPENDS (in a native tree this is the target's file and the target itself is a dependency).
function(quivra_host_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  quivra_warnings(${name})
endfunction()

function(quivra_host_tool name var)
  if(CMAKE_CROSSCOMPILING)
    if(NOT QUIVRA_HOST_BUILD)
      message(FATAL_ERROR "A Windows build needs -DQUIVRA_HOST_BUILD=<native build folder> for its host tools")
    endif()
    set(${var} ${QUIVRA_HOST_BUILD}/bin/${name} PARENT_SCOPE)
  else()
    set(${var} ${CMAKE_BINARY_DIR}/bin/${name} PARENT_SCOPE)
  endif()
endfunction()

# quivra_expect_failure(name regex command...): a test that passes when the command exits
# non-zero and its output (standard output and error) matches regex. In a Windows tree the
# command runs under the emulator.
function(quivra_expect_failure name regex)
  set(cmd ${ARGN})
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(cmd ${CMAKE_CROSSCOMPILING_EMULATOR} ${cmd})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DEXPECT=${regex} -P ${PROJECT_SOURCE_DIR}/cmake/expect_failure.cmake -- ${cmd})
endfunction()
