# The drawn menu in-process (screen, buttons, layout), and the program started with a ready cartridge.
if(NOT WIN32 OR NOT TARGET frontend_core)
  return()
endif()
quivra_add_gtest(frontend_menu_drawing_tests SOURCES menu_drawing_test.cpp LIBS frontend_core WINDOWS_ONLY
                 TIMEOUT 120)
target_compile_options(frontend_menu_drawing_tests PRIVATE -finput-charset=UTF-8)
# It creates windows: keep it off the display while other windowed tests hold the foreground.
set_tests_properties(frontend_menu_drawing_tests PROPERTIES RESOURCE_LOCK quivra_display)

# The program itself with a ready cartridge: window, buttons, focus, status line.
if(TARGET QuivraRecompiled)
  quivra_add_gtest(frontend_startup_window_tests SOURCES startup_window_test.cpp LIBS gdi32 user32 WINDOWS_ONLY
                   TIMEOUT 180)
  target_compile_options(frontend_startup_window_tests PRIVATE -finput-charset=UTF-8)
  target_compile_definitions(frontend_startup_window_tests PRIVATE QUIVRA_PROGRAM="$<TARGET_FILE:QuivraRecompiled>"
                             QUIVRA_DEMOCART="${CMAKE_BINARY_DIR}/democart/democart.sms")
  add_dependencies(frontend_startup_window_tests QuivraRecompiled)
  if(TARGET democart_image)
    add_dependencies(frontend_startup_window_tests democart_image)
  endif()
  # It reads the display and moves the pointer: nothing else may run beside it.
  set_tests_properties(frontend_startup_window_tests PROPERTIES RUN_SERIAL TRUE)
endif()
