# cmake -DSOURCE=<project> -DWORK=<folder> -DRANDOM_IMAGE=<quivra-random-image> -DJOBS=<n>
#       [-DOPT=<flags>] [-DWINDOWS=ON] -P full_size.cmake
#
# A player's build on an image that is not the game but has its CRC-32: a full-size random image
# (CRC patched to 01D67C0B) with the game's plan, whose figures then apply to it and mostly
# differ. The build goes on: quivra-headless (native tree) runs 600 frames of it, misses going to
# the interpreter; the recompiler says how many stated figures differ and the report lists as
# many. With WINDOWS, a Windows tree builds QuivraRecompiled.exe from the same image the way a
# build on Windows does: its own quivra-recompiler.exe translates the image (under Wine here),
# and what it writes must be the native tree's translation byte for byte. Then the strict switch
# makes the same translation fail, naming the count.
#
# The routines' annotations do not fit a foreign image's bytes: the structured unit sets them
# aside and says how many, and its report lists as many.
cmake_minimum_required(VERSION 3.25)
foreach(v SOURCE WORK RANDOM_IMAGE JOBS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "full_size.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT OPT)
  # The test needs the build and 600 frames, not the translation's speed: the quickest compile.
  set(OPT -O0)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(image "${WORK}/image.sms")
execute_process(COMMAND "${RANDOM_IMAGE}" "${image}" 23 01D67C0B RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "quivra-random-image failed")
endif()

# step(NAME ...command): runs it, its output kept in WORK/NAME.log and in variable NAME_out.
function(step name)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE r)
  file(WRITE "${WORK}/${name}.log" "${out}")
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_status "${r}" PARENT_SCOPE)
endfunction()
function(require name)
  if(NOT ${name}_status EQUAL 0)
    message(FATAL_ERROR "${name} failed (${WORK}/${name}.log):\n${${name}_out}")
  endif()
endfunction()

set(config -DCMAKE_BUILD_TYPE=Release "-DQUIVRA_CARTRIDGE=${image}" "-DQUIVRA_PLAN=${SOURCE}/plans/game/game.plan"
           "-DQUIVRA_TRANSLATED_OPT=${OPT}")
step(configure ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/native" ${config} -DQUIVRA_STRICT_PLAN=OFF)
require(configure)
step(native ${CMAKE_COMMAND} --build "${WORK}/native" -j ${JOBS} --target quivra-headless)
require(native)
string(REGEX MATCH "([0-9]+) of ([0-9]+) stated figures differ from this image; see [^\n]*translation-report.txt"
       said "${native_out}")
if(NOT said)
  message(FATAL_ERROR "the recompiler did not say how many figures differ:\n${native_out}")
endif()
set(count ${CMAKE_MATCH_1})
file(READ "${WORK}/native/translated/translation-report.txt" report)
if(NOT report MATCHES "\ndifferences: ${count}\n")
  message(FATAL_ERROR "the report does not list the ${count} differences the recompiler named")
endif()

string(REGEX MATCH "([0-9]+) routine\\(s\\) set aside: they do not fit this image" said_aside "${native_out}")
if(NOT said_aside)
  message(FATAL_ERROR "the recompiler did not say how many routines it set aside:\n${native_out}")
endif()
set(aside ${CMAKE_MATCH_1})
file(READ "${WORK}/native/translated/structured-report.txt" sreport)
if(NOT sreport MATCHES "\nSet aside: ${aside} routine\\(s\\) that do not fit this image")
  message(FATAL_ERROR "the structured report does not list the ${aside} routines set aside")
endif()

step(headless "${WORK}/native/tools/quivra-headless" --hybrid --no-video --frames 600 "${image}")
require(headless)
if(NOT headless_out MATCHES "frames 600 ")
  message(FATAL_ERROR "quivra-headless did not run 600 frames:\n${headless_out}")
endif()

if(WINDOWS)
  step(configure_win ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/win" ${config}
       "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchain-mingw64.cmake")
  require(configure_win)
  step(win ${CMAKE_COMMAND} --build "${WORK}/win" -j ${JOBS} --target QuivraRecompiled)
  require(win)
  if(NOT EXISTS "${WORK}/win/program/QuivraRecompiled.exe")
    message(FATAL_ERROR "QuivraRecompiled.exe was not built")
  endif()
  if(NOT EXISTS "${WORK}/win/bin/quivra-recompiler.exe")
    message(FATAL_ERROR "the Windows tree did not translate with its own quivra-recompiler.exe")
  endif()
  include("${CMAKE_CURRENT_LIST_DIR}/same_translation.cmake")
  quivra_same_translation("${WORK}/win/translated" "${WORK}/native/translated")
endif()

# The same translation with the strict switch fails, naming the count.
step(configure_strict ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/native" -DQUIVRA_STRICT_PLAN=ON)
require(configure_strict)
step(strict ${CMAKE_COMMAND} --build "${WORK}/native" -j ${JOBS} --target translated_objects)
if(strict_status EQUAL 0)
  message(FATAL_ERROR "the strict build did not fail")
endif()
if(NOT strict_out MATCHES "${count} of [0-9]+ stated figures differ from this image \\(strict: the build stops\\)")
  message(FATAL_ERROR "the strict build failed without naming the ${count} differences:\n${strict_out}")
endif()
message(STATUS "full-size image: ${count} stated figures differ, ${aside} routines set aside, 600 frames run, strict build refused")
