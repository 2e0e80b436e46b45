# The navigation self-test, the preferences window inside the running program, and the menu's
# controller navigation: in-process over SDL's virtual controllers (the real main window
# procedure, pump and preferences window, and the SDL3.dll the build makes), and in a copy of
# the program that finds a scripted SDL3.dll beside it (a virtual controller lives inside the
# process that made it, so a test cannot drive one inside the running program).
# Windows tree only; included by tests/frontend/CMakeLists.txt.
if(NOT WIN32 OR NOT TARGET QuivraRecompiled OR NOT TARGET prefs_window)
  return()
endif()

set(_nav ${CMAKE_CURRENT_LIST_DIR})
set(_nav_virtual_pad ${PROJECT_SOURCE_DIR}/tests/preferences)

quivra_add_gtest(nav_pump_tests WINDOWS_ONLY
  SOURCES ${_nav}/nav_pump_test.cpp ${_nav_virtual_pad}/sdl_virtual.cpp
  LIBS frontend_core sdl3_headers
  TIMEOUT 120)
target_include_directories(nav_pump_tests PRIVATE ${_nav} ${_nav_virtual_pad})
target_compile_definitions(nav_pump_tests PRIVATE QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
if(TARGET democart_image)
  add_dependencies(nav_pump_tests democart_image)
endif()
target_compile_options(nav_pump_tests PRIVATE -finput-charset=UTF-8)
set_target_properties(nav_pump_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sdl3-beside)
quivra_sdl3_beside(nav_pump_tests ${CMAKE_CURRENT_BINARY_DIR}/sdl3-beside)

# The program beside a stand-in SDL3.dll whose one joystick the test drives through shared
# memory.
set(_nav_pad_dir ${CMAKE_CURRENT_BINARY_DIR}/nav-pad)
add_library(nav_pad_sdl3 SHARED ${_nav}/nav_pad_sdl3.c)
set_target_properties(nav_pad_sdl3 PROPERTIES OUTPUT_NAME SDL3 PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${_nav_pad_dir})
target_include_directories(nav_pad_sdl3 PRIVATE ${_nav})
target_link_options(nav_pad_sdl3 PRIVATE -static-libgcc)
quivra_warnings(nav_pad_sdl3)
add_custom_command(OUTPUT ${_nav_pad_dir}/QuivraRecompiled.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:QuivraRecompiled> ${_nav_pad_dir}/QuivraRecompiled.exe
  DEPENDS QuivraRecompiled
  COMMENT "Copying the program beside the scripted SDL3.dll")
add_custom_target(nav_pad_program DEPENDS ${_nav_pad_dir}/QuivraRecompiled.exe nav_pad_sdl3)

quivra_add_gtest(nav_program_tests WINDOWS_ONLY
  SOURCES ${_nav}/nav_program_test.cpp
  LIBS gdi32 user32
  TIMEOUT 600)
target_compile_options(nav_program_tests PRIVATE -finput-charset=UTF-8)
target_compile_definitions(nav_program_tests PRIVATE
  QUIVRA_PROGRAM="$<TARGET_FILE:QuivraRecompiled>"
  QUIVRA_PAD_PROGRAM="${_nav_pad_dir}/QuivraRecompiled.exe"
  QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
add_dependencies(nav_program_tests QuivraRecompiled nav_pad_program)
if(TARGET democart_image)
  add_dependencies(nav_program_tests democart_image)
endif()

# Both take the focus and the foreground window of the shared virtual display.
set_tests_properties(nav_pump_tests nav_program_tests PROPERTIES RESOURCE_LOCK quivra_display)
