# The translation a Windows tree wrote with its own recompiler (a .exe run under Wine here, or on
# Windows itself) against the one the Linux recompiler writes from the same image and plan: the
# sixteen bank units, the structured unit and both reports must be the same bytes.
#
# include(): quivra_same_translation(<windows translated/> <linux translated/>) compares two
#   folders laid out as a tree's translated/ (both made from the same image and plan paths).
#
# cmake -DWINDOWS_TREE=<tree> -DLINUX_RECOMPILER=<quivra-recompiler> -DIMAGE_FILE=<image>
#       -DPLAN=<plan> -DHELPERS=<helpers_src.h> [-DSTRICT=--strict]
#       [-DLINUX_TREE=<tree> -DSAME_FILE=<path inside both trees>]
#       -P same_translation.cmake
#   runs the Linux recompiler on the Windows tree's image and plan into
#   WINDOWS_TREE/linux-translation and compares that with WINDOWS_TREE/translated; SAME_FILE (e.g.
#   democart/democart.sms, which the Windows tree's own packer wrote) must be the same in both trees.
cmake_minimum_required(VERSION 3.25)

function(quivra_same_translation win linux)
  set(files translation-report.txt structured/structured.cpp structured-report.txt)
  foreach(b RANGE 0 15)
    if(b LESS 10)
      set(b "0${b}")
    endif()
    list(APPEND files units/bank${b}.cpp)
  endforeach()
  set(differ "")
  foreach(f ${files})
    foreach(dir "${win}" "${linux}")
      if(NOT EXISTS "${dir}/${f}")
        message(FATAL_ERROR "${dir}/${f}: missing; both translations must be written")
      endif()
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${win}/${f}" "${linux}/${f}" RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
      list(APPEND differ "${f}")
    endif()
  endforeach()
  if(differ)
    list(JOIN differ "\n  " shown)
    message(FATAL_ERROR "the Windows translation in ${win} differs from the Linux one in ${linux}:\n  ${shown}")
  endif()
  list(LENGTH files n)
  message(STATUS "same translation: ${n} files identical in ${win} and ${linux}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(v WINDOWS_TREE LINUX_RECOMPILER IMAGE_FILE PLAN HELPERS)
    if(NOT DEFINED ${v})
      message(FATAL_ERROR "same_translation.cmake needs -D${v}=...")
    endif()
  endforeach()
  set(linux "${WINDOWS_TREE}/linux-translation")
  file(REMOVE_RECURSE "${linux}")
  file(MAKE_DIRECTORY "${linux}/units" "${linux}/structured")
  # The same arguments as the Windows tree's build steps (translated/CMakeLists.txt); with the
  # strict switch a run whose figures differ exits 1 with its outputs written.
  foreach(mode units structured)
    if(mode STREQUAL units)
      set(args --out "${linux}/units" --report "${linux}/translation-report.txt")
    else()
      set(args --structured "${linux}/structured/structured.cpp" --report "${linux}/structured-report.txt")
    endif()
    execute_process(COMMAND "${LINUX_RECOMPILER}" --image "${IMAGE_FILE}" --plan "${PLAN}" ${args}
                            --helpers "${HELPERS}" ${STRICT}
                    RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT r EQUAL 0 AND NOT (STRICT AND r EQUAL 1))
      message(FATAL_ERROR "the Linux recompiler failed (${r}):\n${out}")
    endif()
  endforeach()
  quivra_same_translation("${WINDOWS_TREE}/translated" "${linux}")
  if(SAME_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WINDOWS_TREE}/${SAME_FILE}" "${LINUX_TREE}/${SAME_FILE}"
                    RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
      message(FATAL_ERROR "${WINDOWS_TREE}/${SAME_FILE} differs from ${LINUX_TREE}/${SAME_FILE}")
    endif()
    message(STATUS "same ${SAME_FILE} in both trees")
  endif()
endif()
