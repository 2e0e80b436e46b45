// State and helpers shared by the preferences window and its pages (not for other modules;
// tests read it to see what the window did).
#pragma once

#include <windows.h>

#include <cstdint>

#include "preferences/controller.h"
#include "preferences/settings.h"

namespace prefs {

// A child control's rectangle in the 1060 x 700 design space, kept in its "layout" property.
struct child_layout {
  int32_t x, y, width, height;
  int32_t slides;  // 1 = the control slides in with its page
};

constexpr int TAB_COUNT = 6;
constexpr int MAX_ITEMS = 96;
constexpr int DESIGN_WIDTH = 1060;
constexpr int DESIGN_HEIGHT = 700;

// Window state (one window at a time).
extern HWND dialog;
extern HWND owner;
extern preferences* target;
extern preferences pending;
extern preferences original;
extern double ui_scale;
extern int ui_x, ui_y;
extern HFONT widget_font;
extern HFONT normal, heading, caption;
extern HBRUSH paper;
extern HWND nav[TAB_COUNT];
extern int current_tab;
extern wchar_t feedback[200];
extern bool closing;
extern DWORD screen_started;
extern DWORD page_started;
extern bool page_settled;  // the controls were placed once after the slide-in ended
extern HWND items[MAX_ITEMS];
extern int item_count;
extern int capture_key;
extern int capture_pad;
extern bool release_pad;
// The window's text, and the status line, while a controller capture runs.
constexpr wchar_t PAD_PROMPT[] = L"Solte e pressione o botão desejado no controle";

// Page state.
extern HWND key_buttons[7];
extern HWND pad_combos[8];
extern HWND device_combo;
extern input_device devices[32];
extern int device_count;
// The control of each row of preferences_table on the page shown (nullptr: not on it).
extern HWND setting_controls[PREFERENCES_TABLE_CAPACITY];
extern HWND history_choice;
extern int history_page;

// Window helpers.
HWND child(const wchar_t* class_name, const wchar_t* text, DWORD style, int x, int y, int width,
           int height, int id, int slides);
void position_child(HWND control);
void free_layout(HWND control);
void draw_text(HDC dc, int x, int y, int width, int height, const wchar_t* text, HFONT font,
               COLORREF colour);
// Name of a virtual key as the player knows it, or "Tecla %d".
void key_name(int vk, wchar_t* out, int size);
// Slide-in progress of the current page: 1 at its start, 0 from 220 ms on.
double slide_k(void);
// Ends a controller capture: the window's text and the status line drop its prompt.
void end_pad_capture(void);

// Pages.
void build_page(int page);
void read_controls(void);
void rebuild_devices(void);
void draw_pad(HDC dc);
// The page's own drawing in design space (controller picture, guide, texts).
void draw_page(HDC dc);
// Page commands 10, 11, 42 and, on the Guia page, 50..54; true when handled.
bool page_command(int id, int code, HWND control);

}  // namespace prefs
