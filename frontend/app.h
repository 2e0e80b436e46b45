// State and services of the Windows program's shell, shared by its source files.
//
// The front end keeps its state in module-level variables, one instance per process, zeroed at
// process start. Everything runs on the process's one thread; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "frontend/menu_rows.h"
#include "preferences/settings.h"

enum : int {
    PATH_UNITS = 32768,      // every path buffer of the front end
    NOTIFICATION_UNITS = 600 // 599 characters and a terminator
};

// Private messages of the preferences window.
#define WM_PREFERENCES_APPLIED (WM_APP + 20)
#define WM_PREFERENCES_CLOSED (WM_APP + 21)

// ---- start-up state ----
extern wchar_t root[PATH_UNITS];          // the data folder
extern wchar_t ini[PATH_UNITS];           // root\settings.ini
extern wchar_t rom_path[PATH_UNITS];      // the cartridge image
extern wchar_t pending_load[PATH_UNITS];  // slot file to rebuild at the next start; empty = none
extern uint8_t start_requested;
extern wchar_t ui_test_path[PATH_UNITS];
extern wchar_t navigation_test_path[PATH_UNITS];
extern wchar_t audio_test_path[PATH_UNITS];
extern int32_t rom_ready;
extern int64_t frequency;                 // performance-counter ticks per second
extern HBRUSH background;                 // RGB(12, 31, 26), behind the game picture
extern HFONT font;                        // the notification text
extern HWND window;                       // the main window
extern HWND controls[MENU_BUTTONS];       // the menu buttons
extern WNDPROC original_button_proc;
extern uint8_t quitting;
extern uint8_t session_ended;
extern int32_t running;
extern int32_t paused;
extern uint8_t restart_requested;
extern preferences cfg;                   // the live settings record

// ---- main window state ----
extern int64_t deadline;                  // performance-counter time of the next frame
extern wchar_t notification[NOTIFICATION_UNITS];
extern uint64_t notification_until;       // 64-bit tick count until which it is drawn
extern int32_t console_pause_hover;
extern uint8_t console_pause_pulse;
extern int32_t hovered;                   // menu button under the pointer, -1 for none
extern int32_t slot;                      // save slot shown and used, initially 1

// ---- off-screen drawing ----
// A memory device context with a bitmap of one size selected into it: a picture is drawn there
// and copied to the window in one go. The main window's presentation buffer (every paint draws
// there first) and the menu's canvas are each one.
struct offscreen {
    HDC dc;
    HBITMAP bitmap;
    HBITMAP previous;  // the bitmap `dc` held before, put back when it is freed
    int32_t w, h;
};
// Makes `o` a w x h bitmap compatible with `dc` unless it is one already; 1 when it was made.
int32_t offscreen_fit(offscreen* o, HDC dc, int32_t w, int32_t h);
// Frees what `o` holds (nothing when it holds nothing) and leaves it empty.
void offscreen_free(offscreen* o);

extern int32_t full_screen;
extern uint32_t framebuffer[256 * 192];   // the front end's copy of the latest picture

// ---- start-up services ----
// The chooser's notice for a cartridge image that fails the check.
#define ROM_REJECTED_TEXT L"ROM incompatível. Esta versão requer o arquivo compatível, 256 KiB, CRC32 01D67C0B."
// 1 when the file at `path` holds exactly 262,144 bytes whose CRC-32 is 01D67C0B, else 0.
int32_t validate_rom(const wchar_t* path);
void choose_rom();
int32_t save_settings();
// The notice for settings that could not be written.
#define SETTINGS_NOT_WRITTEN_TEXT \
    L"Não foi possível gravar as configurações na pasta de dados. As mudanças valem apenas até o programa ser fechado."
// After save_settings failed: the system's reason goes to runtime.log and the player gets
// SETTINGS_NOT_WRITTEN_TEXT.
void tell_settings_not_written();
int32_t restart_process();

// Command line, in the two passes of start-up. `argv[0]` is the program and is skipped.
// Relative `--data-dir` and `--rom` values become absolute against the current directory at
// the time they are parsed.
void apply_data_dir_option(int argc, wchar_t** argv);
void apply_options(int argc, wchar_t** argv);
// One argument quoted so that the system's command-line splitter gives it back unchanged.
std::wstring quote_argument(const wchar_t* text);
// The relaunch's command line for the given program path.
std::wstring restart_command_line(const wchar_t* program);
// Client size for the settings' resolution and aspect.
void window_client_size(const preferences& p, int32_t* width, int32_t* height);

// The whole program: start-up, self-test or main loop, shutdown. Returns 0.
int32_t front_main(HINSTANCE instance, int show);

// ---- main window ----
LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM p1, LPARAM p2);
void main_loop();
void pump();
void set_paused(int32_t p);
void settings(int32_t page);
void draw_notification(HDC dc, int32_t width, int32_t height);
void show_notification(const wchar_t* text);
void release_presentation();

// ---- drawn menu ----
int32_t theme_init();
void theme_close();
void free_canvas();
void theme_render(HDC dc, int32_t w, int32_t h, int32_t paused_menu, const uint32_t* picture,
                  int32_t ready, int32_t slot_number);
void theme_button(const DRAWITEMSTRUCT* record, int32_t highlighted, int32_t index);
void theme_layout(HWND parent, HWND* buttons, int32_t count);
LRESULT CALLBACK menu_button_proc(HWND button, UINT message, WPARAM p1, LPARAM p2);
void navigation();

// ---- self-tests ----
void selftest_ui();

// ---- services of the game session (game_*.cpp), audio, save slots and presentation
// (session_parts), and the preferences window and controller layer ----
int32_t frame(const uint32_t* pixels, int32_t width, int32_t height);
void audio_sink(const int16_t* frames, uint64_t count);
void audio_open();
void audio_close();
// Pauses (1) or restarts (0) an open output device; restarting waits while it is still priming.
void audio_set_paused(int32_t p);
// Re-opens the output after the preferences were accepted: close, clear the resampler, open again
// while a session runs, and pause at once while it is paused.
void audio_apply_settings();
// Loads the slot file at `path` into the session's recording (1); on failure (0) the log says
// which file and why.
int32_t replay_load(const wchar_t* path);
void replay_free_movie();
void save_game();
void load_game();
int32_t save_coverage_route();
void paint_content(HDC dc, int32_t width, int32_t height);
int32_t toggle_fullscreen();
void selftest_audio();
void selftest_navigation();
void preferences_open(HWND parent, preferences* record, int32_t page);
int32_t preferences_route(MSG* message);
int32_t preferences_active(); // non-zero while the preferences window is open
void preferences_resize();
int input_init();
void input_close();
void input_select(const char* device);
void input_configure(const int32_t* buttons);
void input_set_deadzone(int32_t percent);
void input_update();
uint64_t input_read();
