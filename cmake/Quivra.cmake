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

# Host tools (the recompiler, the demo cartridge's packer) run at build time. A tree builds them
# itself and runs them in place: natively on Linux, as .exe files on Windows, and as .exe files
# under the emulator (Wine) when this machine cross-compiles for Windows. Alternatively a Windows
# cross tree takes native ones from a Linux tree named by QUIVRA_HOST_BUILD (scripts/run builds
# that one first).
#
# quivra_host_executable(name SOURCES ... [LIBS ...]): defines the tool (unless QUIVRA_HOST_BUILD).
# quivra_host_tool(name VAR): VAR = the tool for add_custom_command COMMAND and DEPENDS: the
#   target itself when this tree builds it (CMake puts the emulator in front when there is one,
#   and the command depends on the tool's file), else the file in QUIVRA_HOST_BUILD.
function(quivra_host_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING AND QUIVRA_HOST_BUILD)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  quivra_warnings(${name})
endfunction()

function(quivra_host_tool name var)
  if(CMAKE_CROSSCOMPILING AND QUIVRA_HOST_BUILD)
    set(${var} ${QUIVRA_HOST_BUILD}/bin/${name} PARENT_SCOPE)
  elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "A cross build for Windows runs its host tools under an emulator "
                        "(CMAKE_CROSSCOMPILING_EMULATOR) or takes them from a native tree "
                        "(-DQUIVRA_HOST_BUILD=<native build folder>)")
  else()
    set(${var} ${name} PARENT_SCOPE)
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

# quivra_structured_test_unit(name PLAN plan IMAGE_FUNCTION fn IMAGE_HEADER header
#                             IMAGE_SOURCES ...)
# A structured unit for a test, generated at build time (native trees: the recompiler runs
# there): a build step writes the test's image (fn(), declared in header and defined in
# IMAGE_SOURCES, relative to the calling folder), then quivra-recompiler writes the unit of the
# plan's routines from it. Sets name_UNIT (the unit's source) and name_REPORT (its report).
function(quivra_structured_test_unit name)
  cmake_parse_arguments(A "" "PLAN;IMAGE_FUNCTION;IMAGE_HEADER" "IMAGE_SOURCES" ${ARGN})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  add_executable(${name}_image ${A_IMAGE_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/write_image_main.cpp)
  target_include_directories(${name}_image PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name}_image PRIVATE
    "QUIVRA_IMAGE_HEADER=\"${A_IMAGE_HEADER}\"" QUIVRA_IMAGE_FUNCTION=${A_IMAGE_FUNCTION})
  quivra_warnings(${name}_image)
  add_custom_command(
    OUTPUT ${dir}/${name}.sms
    COMMAND ${name}_image ${dir}/${name}.sms
    DEPENDS ${name}_image
    COMMENT "Writing the test image of ${name}"
    VERBATIM)
  set(plan ${CMAKE_CURRENT_SOURCE_DIR}/${A_PLAN})
  set(helpers ${PROJECT_SOURCE_DIR}/translated/helpers_src.h)
  add_custom_command(
    OUTPUT ${dir}/${name}.cpp ${dir}/structured-report.txt
    COMMAND quivra-recompiler --image ${dir}/${name}.sms --plan ${plan}
            --structured ${dir}/${name}.cpp --helpers ${helpers}
    DEPENDS quivra-recompiler ${dir}/${name}.sms ${plan} ${helpers}
    COMMENT "Generating the structured test unit ${name}"
    VERBATIM)
  set(${name}_UNIT ${dir}/${name}.cpp PARENT_SCOPE)
  set(${name}_REPORT ${dir}/structured-report.txt PARENT_SCOPE)
endfunction()
