# cmake -DTREE=<Windows build tree> -DSOURCE=<project> -DEMULATOR=<wine-run> -P windows_paths.cmake
#
# The host tools of a Windows tree (quivra-recompiler.exe, democart-pack.exe) given paths the way
# a player's machine has them: drive letters, backslashes or forward slashes, spaces, and folder
# names outside any ANSI code page ("Users\João\Jogos ゲーム"). What they write there must be what
# the tree wrote from its own paths. A stale unit already in the output folder is replaced.
# Wine passes the names through when its Unix locale is UTF-8 (LC_ALL=C.UTF-8 on the test).
cmake_minimum_required(VERSION 3.25)
foreach(v TREE SOURCE EMULATOR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "windows_paths.cmake needs -D${v}=...")
  endif()
endforeach()

# Unix path -> the same file seen from Windows (Wine's drive Z: is the root), with backslashes.
function(win_path out unix)
  string(REPLACE "/" "\\" p "${unix}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()
function(run name)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${name} failed (${r}):\n${out}")
  endif()
endfunction()
function(same a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${a}" "${b}" RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${a} differs from ${b}")
  endif()
endfunction()

set(root "${TREE}/windows-paths")
set(games "${root}/Users/João/Jogos ゲーム")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${games}/unidades" "${games}/bancos do demo")
file(COPY_FILE "${TREE}/democart/democart.sms" "${games}/demo cart.sms")
file(WRITE "${games}/unidades/bank03.cpp" "stale unit of an earlier build\n")
win_path(image "${games}/demo cart.sms")
win_path(units "${games}/unidades")
win_path(helpers "${SOURCE}/translated/helpers_src.h")
set(plan "Z:${SOURCE}/democart/demo.plan")  # forward slashes after the drive letter

run(recompiler "${TREE}/bin/quivra-recompiler.exe" --image "${image}" --plan "${plan}" --out "${units}"
    --helpers "${helpers}")
foreach(b RANGE 0 15)
  if(b LESS 10)
    set(b "0${b}")
  endif()
  same("${games}/unidades/bank${b}.cpp" "${TREE}/translated/units/bank${b}.cpp")
endforeach()
# The report names the image and plan as given; the rest of it is the tree's.
file(READ "${games}/unidades/translation-report.txt" report)
if(NOT report MATCHES "image: Z:[^\n]*João\\\\Jogos ゲーム\\\\demo cart\\.sms \\(262144 bytes")
  message(FATAL_ERROR "the report does not name the image by its path:\n${report}")
endif()

run(structured "${TREE}/bin/quivra-recompiler.exe" --image "${image}" --plan "${plan}"
    --structured "${units}\\estruturado.cpp" --helpers "${helpers}")
same("${games}/unidades/estruturado.cpp" "${TREE}/translated/structured/structured.cpp")
if(NOT EXISTS "${games}/unidades/structured-report.txt")
  message(FATAL_ERROR "no structured report beside the structured unit")
endif()

# The packer, banks read from and the image written to such folders.
set(banks "")
foreach(b RANGE 0 15)
  if(b LESS 10)
    set(b "0${b}")
  endif()
  file(COPY_FILE "${TREE}/democart/bank${b}.bin" "${games}/bancos do demo/bank${b}.bin")
  win_path(bank "${games}/bancos do demo/bank${b}.bin")
  list(APPEND banks "${bank}")
endforeach()
win_path(packed "${games}/demo embalado.sms")
run(packer "${TREE}/bin/democart-pack.exe" "${packed}" ${banks})
same("${games}/demo embalado.sms" "${TREE}/democart/democart.sms")
message(STATUS "Windows paths: the recompiler and the packer read and wrote under ${games}")
