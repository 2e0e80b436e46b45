# The controller layer (SDL3 loaded at run time from the program's folder), the choice control
# "QuivraChoice" and the preferences window "QuivraPreferences" with its pages.
# Win32 code: built only in the Windows tree.
if(WIN32)
  add_library(controls STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sdl3_binding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/choice.cpp)
  target_include_directories(controls PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_options(controls PRIVATE -finput-charset=UTF-8)
  target_link_libraries(controls PUBLIC user32 gdi32)
  quivra_warnings(controls)

  # The window edits the settings record of the `preferences` library.
  if(TARGET preferences)
    add_library(prefs_window STATIC
      ${CMAKE_CURRENT_LIST_DIR}/prefs_window.cpp
      ${CMAKE_CURRENT_LIST_DIR}/prefs_pages.cpp)
    target_compile_options(prefs_window PRIVATE -finput-charset=UTF-8)
    target_link_libraries(prefs_window PUBLIC controls preferences comctl32 uxtheme shell32 winmm)
    quivra_warnings(prefs_window)
  endif()
endif()
