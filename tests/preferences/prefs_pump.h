// The main loop's share of message handling for programs that host the preferences window
// without the main program: every queued message goes through the preferences route first.
#pragma once

#include <windows.h>

#include "preferences/prefs_window.h"

// Handles the queued messages as the program's pump does, for `ms` milliseconds.
inline void pump_for(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (preferences_route(&m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(2);
  } while (GetTickCount() - start < ms);
}
