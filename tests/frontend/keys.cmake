# The keyboard and the pointer in the running program: one selection in the menu, keys that
# stay in the dialog they were typed into, Enter and Esc in the preferences window, focus and
# tab order, and the pause button's hover. Windows tree only; included by
# tests/frontend/CMakeLists.txt.
if(NOT WIN32 OR NOT TARGET QuivraRecompiled)
  return()
endif()

quivra_add_gtest(keys_program_tests WINDOWS_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_program_test.cpp
  LIBS gdi32 user32
  TIMEOUT 600)
target_compile_options(keys_program_tests PRIVATE -finput-charset=UTF-8)
target_compile_definitions(keys_program_tests PRIVATE
  QUIVRA_PROGRAM="$<TARGET_FILE:QuivraRecompiled>"
  QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
add_dependencies(keys_program_tests QuivraRecompiled)
if(TARGET translated AND TARGET democart_image AND NOT QUIVRA_CARTRIDGE)
  target_compile_definitions(keys_program_tests PRIVATE QUIVRA_PLAYS_DEMO=1)
  add_dependencies(keys_program_tests democart_image)
endif()
# It types on the shared virtual display, moves the pointer and reads the screen: nothing else
# may run beside it.
set_tests_properties(keys_program_tests PROPERTIES RUN_SERIAL TRUE)
