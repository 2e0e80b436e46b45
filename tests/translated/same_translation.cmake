# cmake -DWINDOWS=<tree> -DLINUX=<tree> [-DIMAGE=<path inside both trees>] -P same_translation.cmake
#
# The translation a Windows tree wrote with its own recompiler (a .exe run under Wine here, or
# on Windows itself) against the one a Linux tree's recompiler wrote from the same image and
# plan: the sixteen bank units, the structured unit and both reports must be the same bytes.
# IMAGE, when given (e.g. democart/democart.sms), is a build output both trees made and must be
# the same too. Also usable with include() as quivra_same_translation(windows linux image).
cmake_minimum_required(VERSION 3.25)

function(quivra_same_translation win linux image)
  set(files translated/translation-report.txt translated/structured/structured.cpp translated/structured-report.txt)
  foreach(b RANGE 0 15)
    if(b LESS 10)
      set(b "0${b}")
    endif()
    list(APPEND files translated/units/bank${b}.cpp)
  endforeach()
  if(image)
    list(APPEND files ${image})
  endif()
  set(differ "")
  foreach(f ${files})
    foreach(tree "${win}" "${linux}")
      if(NOT EXISTS "${tree}/${f}")
        message(FATAL_ERROR "${tree}/${f}: missing; both trees must have written their translation")
      endif()
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${win}/${f}" "${linux}/${f}" RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
      list(APPEND differ "${f}")
    endif()
  endforeach()
  if(differ)
    list(JOIN differ "\n  " shown)
    message(FATAL_ERROR "the Windows tree ${win} wrote a translation that differs from the Linux tree ${linux}:\n  ${shown}")
  endif()
  list(LENGTH files n)
  message(STATUS "same translation: ${n} files identical in ${win} and ${linux}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(v WINDOWS LINUX)
    if(NOT DEFINED ${v})
      message(FATAL_ERROR "same_translation.cmake needs -D${v}=<build tree>")
    endif()
  endforeach()
  quivra_same_translation("${WINDOWS}" "${LINUX}" "${IMAGE}")
endif()
