# SDL's configuration checks for one toolchain, recorded and compared (script mode).
#
#   cmake -D MODE=record|compare -D SOURCE=<SDL source> -D WORK=<folder> -D OPTIONS_FILE=<file>
#         -D RECORDED=<checks file> -D TOOLCHAIN=<name> [-D CONFIG_HEADER=<file>]
#         -P cmake/sdl3_checks.cmake
#
# Both modes configure SDL in WORK with the options of OPTIONS_FILE (written by cmake/SDL3.cmake)
# and no recorded checks, so that every check runs, and take the results from that cache: the
# compiler and linker features, headers, functions and libc properties SDL looks for.
#   record   writes them into RECORDED, for cmake/SDL3.cmake to give to later configurations.
#   compare  fails unless RECORDED holds exactly those results and CONFIG_HEADER (the
#            SDL_build_config.h of the build that used RECORDED) is the one the checks give.
#            Without a RECORDED file it says so and does nothing (the test is then skipped).
foreach(v MODE SOURCE WORK OPTIONS_FILE RECORDED TOOLCHAIN)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "sdl3_checks: ${v} not given")
  endif()
endforeach()
if(MODE STREQUAL "compare" AND NOT EXISTS "${RECORDED}")
  message("sdl3_checks: no checks recorded for ${TOOLCHAIN}; nothing to compare")
  return()
endif()
include("${OPTIONS_FILE}")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -G "${SDL3_GENERATOR}" ${SDL3_OPTIONS}
  OUTPUT_FILE "${WORK}/configure.log" ERROR_FILE "${WORK}/configure.log"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sdl3_checks: SDL's configuration failed; see ${WORK}/configure.log")
endif()

# The check results: internal cache entries under the names SDL's checks give them.
file(STRINGS "${WORK}/build/CMakeCache.txt" entries
     REGEX "^(HAVE_|LIBC_|COMPILER_SUPPORTS_|LINKER_SUPPORTS_)[A-Za-z0-9_]*:INTERNAL=")
list(SORT entries)
set(text "# SDL's configuration checks as ${TOOLCHAIN} answers them, given to SDL's\n")
string(APPEND text "# configuration by cmake/SDL3.cmake. Written by cmake/sdl3_checks.cmake (target\n")
string(APPEND text "# sdl3_record_checks of a Windows tree built with this toolchain); not edited by hand.\n")
foreach(e IN LISTS entries)
  string(REGEX MATCH "^([^:]+):INTERNAL=(.*)$" _ "${e}")
  string(APPEND text "set(${CMAKE_MATCH_1} [==[${CMAKE_MATCH_2}]==] CACHE INTERNAL \"\")\n")
endforeach()
list(LENGTH entries count)

if(MODE STREQUAL "record")
  file(WRITE "${RECORDED}" "${text}")
  message("sdl3_checks: ${count} results of ${TOOLCHAIN} written to ${RECORDED}")
  return()
endif()
if(NOT MODE STREQUAL "compare")
  message(FATAL_ERROR "sdl3_checks: MODE must be record or compare, not '${MODE}'")
endif()

file(READ "${RECORDED}" recorded)
set(fresh "${WORK}/checks.cmake")
file(WRITE "${fresh}" "${text}")
set(failed "")
if(NOT recorded STREQUAL text)
  string(APPEND failed "  the checks recorded in ${RECORDED} differ from what the toolchain answers now (${fresh});\n")
endif()
set(header "${WORK}/build/include-config-release/build_config/SDL_build_config.h")
if(DEFINED CONFIG_HEADER)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${header}" "${CONFIG_HEADER}" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    string(APPEND failed "  the build's SDL_build_config.h (${CONFIG_HEADER}) differs from the one the checks give (${header});\n")
  endif()
endif()
if(failed)
  message(FATAL_ERROR "sdl3_checks: for ${TOOLCHAIN}:\n${failed}"
          "record them again with: cmake --build <Windows tree> --target sdl3_record_checks")
endif()
message("sdl3_checks: the ${count} recorded results of ${TOOLCHAIN} are the toolchain's, and the build's configuration is the one they give")
