# The menus as a player meets them, through QuivraRecompiled.exe under Wine: texts that fit at
# 1024, 1280 and 1920 wide, notices that show whole, failures that are told, the window kept on
# the screen and the guide's documents.
# Included by tests/frontend/CMakeLists.txt.
if(NOT WIN32 OR NOT TARGET QuivraRecompiled)
  return()
endif()
set(_player_tests ${CMAKE_CURRENT_LIST_DIR})
# player_walk_test: keys after the cartridge chooser, a rebuild's progress, the preferences
# opening whole, failures that say why, the start's log lines and the folder of what ships.
foreach(_t player_program_test player_walk_test)
  quivra_add_gtest(${_t} SOURCES ${_player_tests}/${_t}.cpp LIBS gdi32 user32 WINDOWS_ONLY TIMEOUT 900)
  target_compile_options(${_t} PRIVATE -finput-charset=UTF-8)
  target_compile_definitions(${_t} PRIVATE QUIVRA_PROGRAM="$<TARGET_FILE:QuivraRecompiled>"
                             QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
  add_dependencies(${_t} QuivraRecompiled)
  if(TARGET translated AND TARGET democart_image AND NOT QUIVRA_CARTRIDGE)
    target_compile_definitions(${_t} PRIVATE QUIVRA_PLAYS_DEMO=1)
    add_dependencies(${_t} democart_image)
  endif()
endforeach()
if(TARGET translated AND TARGET democart_image AND NOT QUIVRA_CARTRIDGE)

  # The program with the demo's image and nothing of it translated: a session stops at once at
  # 0000, which is how the tests meet the notice of a stop at an untranslated stretch.
  set(_untranslated ${CMAKE_CURRENT_BINARY_DIR}/untranslated)
  set(_untranslated_units "")
  foreach(b RANGE 0 15)
    if(b LESS 10)
      set(b "0${b}")
    endif()
    list(APPEND _untranslated_units "${_untranslated}/units/bank${b}.cpp")
  endforeach()
  quivra_host_tool(quivra-recompiler _recompiler)
  file(MAKE_DIRECTORY ${_untranslated}/units)
  add_custom_command(
    OUTPUT ${_untranslated_units}
    COMMAND ${_recompiler} --image ${CMAKE_BINARY_DIR}/democart/democart.sms
            --plan ${_player_tests}/untranslated.plan --out ${_untranslated}/units
            --helpers ${PROJECT_SOURCE_DIR}/translated/helpers_src.h
    DEPENDS ${_recompiler} ${CMAKE_BINARY_DIR}/democart/democart.sms democart_image
            ${_player_tests}/untranslated.plan ${PROJECT_SOURCE_DIR}/translated/helpers_src.h
    COMMENT "Translating nothing of the demo cartridge for the front end's tests"
    VERBATIM)
  add_executable(untranslated_program WIN32 ${PROJECT_SOURCE_DIR}/frontend/entry.cpp ${_untranslated_units})
  target_link_libraries(untranslated_program PRIVATE frontend_shell runtime)
  target_link_options(untranslated_program PRIVATE -municode)
  set_target_properties(untranslated_program PROPERTIES OUTPUT_NAME QuivraRecompiled
                        RUNTIME_OUTPUT_DIRECTORY ${_untranslated})
  target_compile_definitions(player_program_test PRIVATE
                             QUIVRA_UNTRANSLATED_PROGRAM="$<TARGET_FILE:untranslated_program>")
  add_dependencies(player_program_test untranslated_program)
endif()
# A data folder that refuses every change (made immutable), for the settings that cannot be written.
quivra_readonly_folder(player_readonly QUIVRA_READONLY_DATA player_program_test player_walk_test)
# They move windows, the pointer, type keys and read the display: nothing else beside them.
set_tests_properties(player_program_test player_walk_test PROPERTIES RUN_SERIAL TRUE)
