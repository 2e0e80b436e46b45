# Tests of the controller layer and the choice control (Windows programs, run under Wine).
quivra_add_gtest(preferences_controller_tests WINDOWS_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controller_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_sdl.cpp
  LIBS controls)
quivra_add_gtest(preferences_choice_tests WINDOWS_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/choice_test.cpp
  LIBS controls)

# The controller layer against the SDL3.dll the build makes, beside the test program, with
# SDL's virtual controllers; and the binding in a folder without SDL3.dll (run from the folder
# that has it and with that folder on the search path, neither of which may be used).
if(WIN32 AND COMMAND quivra_sdl3_beside)
  set(_sdl3_beside ${CMAKE_CURRENT_BINARY_DIR}/sdl3-beside)
  set(_sdl3_absent ${CMAKE_CURRENT_BINARY_DIR}/sdl3-absent)

  quivra_add_gtest(preferences_sdl3_tests WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/controller_sdl3_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sdl_virtual.cpp
    LIBS controls sdl3_headers
    TIMEOUT 120)
  target_compile_options(preferences_sdl3_tests PRIVATE -finput-charset=UTF-8)
  set_target_properties(preferences_sdl3_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_sdl3_beside})
  quivra_sdl3_beside(preferences_sdl3_tests ${_sdl3_beside})

  quivra_add_gtest(preferences_sdl3_absent_tests WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl3_binding_test.cpp
    LIBS controls
    WORKING_DIRECTORY ${_sdl3_beside})
  target_compile_options(preferences_sdl3_absent_tests PRIVATE -finput-charset=UTF-8)
  set_target_properties(preferences_sdl3_absent_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_sdl3_absent})
  quivra_sdl3_beside(preferences_sdl3_absent_tests ${_sdl3_beside})
  string(REPLACE "/" "\\" _sdl3_beside_windows "Z:${_sdl3_beside}")
  set_tests_properties(preferences_sdl3_absent_tests PROPERTIES ENVIRONMENT "WINEPATH=${_sdl3_beside_windows}")
endif()

# The preferences window and its pages over a stand-in main window, and a development tool
# (not a test) that writes screenshots of the six pages, prefs-page-N.bmp, when run by hand.
if(TARGET prefs_window)
  quivra_add_gtest(preferences_window_tests WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/prefs_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sdl_virtual.cpp
    LIBS prefs_window sdl3_headers
    TIMEOUT 120)
  target_compile_options(preferences_window_tests PRIVATE -finput-charset=UTF-8)
  set_target_properties(preferences_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sdl3-beside)
  quivra_sdl3_beside(preferences_window_tests ${CMAKE_CURRENT_BINARY_DIR}/sdl3-beside)

  add_executable(prefs_preview ${CMAKE_CURRENT_LIST_DIR}/prefs_preview.cpp)
  target_compile_options(prefs_preview PRIVATE -finput-charset=UTF-8)
  target_link_libraries(prefs_preview PRIVATE prefs_window)
  quivra_warnings(prefs_preview)
endif()

# The windowed tests take the focus and the foreground window of the shared virtual display:
# they must not run at the same time as each other.
if(TARGET preferences_window_tests)
  set_tests_properties(preferences_choice_tests preferences_window_tests PROPERTIES RESOURCE_LOCK quivra_display)
endif()
