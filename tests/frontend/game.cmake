# Tests of the game session's side of the main window: the frame callback's pacing and pad
# byte, a recorded run of the translated demo cartridge rebuilt from its slot file, and the
# program itself under Wine (play, save with F5, load with F9, rebuild verified).
# Included by tests/frontend/CMakeLists.txt.
set(_game_tests ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(_game_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

quivra_add_gtest(game_pacing_test SOURCES ${_game_tests}/game_pacing_test.cpp
                 ${_game_root}/frontend/game_pacing.cpp)
target_include_directories(game_pacing_test PRIVATE ${_game_root})

# The real translation of the demo cartridge (not of a player's image, whose run the test's
# pad script knows nothing about).
if(TARGET session_parts AND TARGET translated AND TARGET democart_image AND NOT QUIVRA_CARTRIDGE)
  # The translation's objects go straight into the link (translated is an interface library).
  quivra_add_gtest(game_replay_test SOURCES ${_game_tests}/game_replay_test.cpp
                   LIBS session_parts translated TIMEOUT 300)
  target_include_directories(game_replay_test PRIVATE ${_game_tests})
  target_compile_options(game_replay_test PRIVATE -finput-charset=UTF-8)
  target_compile_definitions(game_replay_test PRIVATE
                             QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
  add_dependencies(game_replay_test democart_image)
endif()

if(WIN32 AND TARGET QuivraRecompiled)
  quivra_add_gtest(game_program_test SOURCES ${_game_tests}/game_program_test.cpp
                   LIBS gdi32 user32 WINDOWS_ONLY TIMEOUT 600)
  target_include_directories(game_program_test PRIVATE ${_game_tests})
  target_compile_options(game_program_test PRIVATE -finput-charset=UTF-8)
  target_compile_definitions(game_program_test PRIVATE QUIVRA_PROGRAM="$<TARGET_FILE:QuivraRecompiled>"
                             QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
  # The program plays the demo only when the build translated it; otherwise the test says so
  # and skips.
  if(TARGET translated AND TARGET democart_image AND NOT QUIVRA_CARTRIDGE)
    target_compile_definitions(game_program_test PRIVATE QUIVRA_PLAYS_DEMO=1)
    add_dependencies(game_program_test democart_image)
  endif()
  add_dependencies(game_program_test QuivraRecompiled)
  # It moves windows and reads the display: nothing else may run beside it.
  set_tests_properties(game_program_test PROPERTIES RUN_SERIAL TRUE)
endif()
