// The preferences window, class "QuivraPreferences": a borderless child over the whole client
// area of the main window with six pages ("Controles", "Vídeo", "Áudio", "Guia", "Projeto",
// "Créditos"), a status line and the actions "Concluir" and "Descartar".
//
// It edits a copy of the live settings record. "Concluir" copies the copy over the live record
// and sends WM_PREFERENCES_APPLIED to the owner; every way out sends WM_PREFERENCES_CLOSED when
// the window is being destroyed (after preferences_active has become 0). Both are sent
// synchronously with wParam and lParam 0.
#pragma once

#include <windows.h>

#include <cstdint>

#include "preferences/settings.h"

#ifndef WM_PREFERENCES_APPLIED
#define WM_PREFERENCES_APPLIED (WM_APP + 20)
#endif
#ifndef WM_PREFERENCES_CLOSED
#define WM_PREFERENCES_CLOSED (WM_APP + 21)
#endif

#define QUIVRA_PREFERENCES_CLASS L"QuivraPreferences"

// Opens the window over `owner` on page 0..5, editing a copy of `record`. When the window is
// open already, only focuses the tab of the page shown.
void preferences_open(HWND owner, preferences* record, int32_t page);
// Called by the message pump for every queued message before translation; non-zero means the
// message was consumed (neither translate nor dispatch it).
int32_t preferences_route(MSG* message);
// 1 while the window exists, else 0.
int32_t preferences_active(void);
// Re-fits the window to the owner's client area (call when the owner's size changes).
void preferences_resize(void);
