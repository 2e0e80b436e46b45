# Parts of a game session that the main window calls: the recording and save slots, the input
# route file, the picture's framing and toning, and the audio output (WinMM, Windows only; its
# decimator and buffer arithmetic are portable). Included by frontend/CMakeLists.txt.
# Portable apart from the device half of audio.cpp, so it builds (and its tests run) in the
# native tree too. Needs the runtime (quivra_crc32, glue_state_hash, glue_frame_count,
# glue_audio_sample_rate) and the settings record's header preferences/settings.h.
if(TARGET runtime)
  get_filename_component(_session_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  add_library(session_parts STATIC
    ${CMAKE_CURRENT_LIST_DIR}/slot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route.cpp
    ${CMAKE_CURRENT_LIST_DIR}/present.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio.cpp)
  target_include_directories(session_parts PUBLIC ${_session_root})
  target_compile_options(session_parts PRIVATE -finput-charset=UTF-8)
  target_link_libraries(session_parts PUBLIC runtime)
  if(WIN32)
    target_link_libraries(session_parts PUBLIC winmm)
  endif()
  quivra_warnings(session_parts)
endif()
