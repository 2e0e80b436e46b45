# Tests of the session parts (recording and save slots, input route, framing, audio).
# Included by tests/frontend/CMakeLists.txt.
# Native and Windows trees; the device test runs only under Wine.
if(TARGET session_parts)
  set(_session_tests ${CMAKE_CURRENT_LIST_DIR})
  set(_session_libs session_parts)
  # The runtime's driver calls the bank dispatchers, whose library depends on the runtime and so
  # lands before it on the link line; tests take the scripted ones whole.
  if(TARGET runtime_dispatch_seam)
    list(APPEND _session_libs "$<LINK_LIBRARY:WHOLE_ARCHIVE,runtime_dispatch_seam>")
  endif()
  quivra_add_gtest(session_slot_test SOURCES ${_session_tests}/session_slot_test.cpp
                   LIBS ${_session_libs})
  quivra_add_gtest(session_route_test SOURCES ${_session_tests}/session_route_test.cpp
                   LIBS ${_session_libs})
  quivra_add_gtest(session_present_test SOURCES ${_session_tests}/session_present_test.cpp
                   LIBS ${_session_libs})
  quivra_add_gtest(session_audio_test SOURCES ${_session_tests}/session_audio_test.cpp
                   LIBS ${_session_libs})
  quivra_add_gtest(session_audio_device_test WINDOWS_ONLY
                   SOURCES ${_session_tests}/session_audio_device_test.cpp
                   LIBS ${_session_libs} TIMEOUT 120)
  # Save, load and rebuild of a scripted run on the real runtime.
  if(TARGET runtime_dispatch_seam)
    quivra_add_gtest(session_rebuild_test SOURCES ${_session_tests}/session_rebuild_test.cpp
                     LIBS ${_session_libs})
  endif()
  foreach(_t session_slot_test session_route_test session_present_test session_audio_test
             session_audio_device_test session_rebuild_test)
    if(TARGET ${_t})
      target_include_directories(${_t} PRIVATE ${_session_tests})
      target_compile_options(${_t} PRIVATE -finput-charset=UTF-8)
    endif()
  endforeach()

  # A read-only data folder holding a slot, for the test of a save that cannot be written.
  quivra_readonly_folder(session_readonly SESSION_READONLY_DIR session_slot_test)
endif()
