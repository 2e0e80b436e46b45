// The player's settings record and its file "settings.ini".
//
// `preferences` is a plain value (no pointers, no gaps) that is copied whole. The live
// instance is the front end's `cfg`; the preferences window edits copies of it. The file is an
// ordinary INI file read and written key by key through the Windows profile calls, with the
// sections "input", "video" and "audio" (section "app" belongs to the front end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <wchar.h>

struct preferences {
    int32_t keys[7];        // virtual-key codes: Up, Down, Left, Right, Button 1, Button 2, Pause
    char device[512];       // preferred controller path, UTF-8, NUL-terminated; empty = first available
    int32_t buttons[8];     // raw button index for Button 1, Button 2, Pause, Menu, Up, Down, Left, Right; -1 = automatic
    int32_t deadzone;       // analogue dead zone, percent (5..80)
    int32_t resolution;     // window width choice 0..5 = 960, 1280, 1600, 1920, 2560, 3840
    int32_t aspect;         // 0 = 4:3, 1 = 5:4, 2 = 16:9
    int32_t scale;          // 0 = keep proportions, 1 = whole pixels, 2 = fill and crop
    int32_t filter;         // 0 = sharp, 1 = smoothed
    int32_t scanlines;      // 0 = off, 1 = soft, 2 = strong
    int32_t brightness;     // percent, 50..150
    int32_t fullscreen;     // 0 = window, 1 = borderless full screen
    int32_t volume;         // percent, 0..100
    int32_t muted;          // 1 = muted
    int32_t sample_rate;    // 44100, 48000 or 96000
    int32_t mono;           // 1 = mono mix
    int32_t latency;        // 0 = low, 1 = balanced, 2 = most stable
    wchar_t audio_device_name[128]; // waveform output device; empty = system default
};

// ---- the settings, one row each ----
// Every setting is described once, by its row in `preferences_table`: where it stands in
// "settings.ini", which member holds it, its default and accepted values, and how the
// preferences window shows it. Loading, saving, the defaults, and building and reading back the
// window's choices all go over the rows, so a new setting is a member above and a row.

enum setting_kind : int32_t {
    SETTING_NUMBER, // int32_t members: one, or `count` of them under the keys key0, key1, ...
    SETTING_UTF8,   // a char member of `count` bytes, UTF-8, written to the file as UTF-16
    SETTING_UTF16,  // a wchar_t member of `count` units
};

// How the preferences window shows a setting (page and place of its row).
enum setting_control : int32_t {
    CONTROL_NONE,    // no control of its own on a page (edited by other controls, or not at all)
    CONTROL_LIST,    // a choice of `items`; item i stands for allowed[i], or for i without `allowed`
    CONTROL_PERCENT, // a choice of the percentages from `from` to `to` in steps of `step`
    CONTROL_OUTPUT,  // a choice of the system's audio outputs, the system default first
    CONTROL_SWITCH,  // a button that turns the setting on and off
};

struct setting {
    const wchar_t* section;       // section in "settings.ini"
    const wchar_t* key;           // key; numbered keys (key0, key1, ...) when count > 1
    setting_kind kind;
    size_t offset;                // offset of the member in `preferences`
    int32_t count;                // numbers: how many; texts: the member's size in characters
    int32_t fallback;             // default of a number (of each one)
    const int32_t* defaults;      // defaults one by one instead of `fallback`, or nullptr
    int32_t lo, hi;               // a loaded number is clamped into lo..hi
    const int32_t* allowed;       // nullptr, or the only values kept (others load as the default)
    int32_t allowed_count;
    // The preferences window.
    int32_t page;                 // page (0 "Controles", 1 "Vídeo", 2 "Áudio"); -1: none
    int32_t place;                // row on its page, which sets its position and control id
    setting_control control;
    const wchar_t* label;         // the text beside the control
    const wchar_t* const* items;  // CONTROL_LIST: the item texts, nullptr-terminated
    int32_t from, to, step;       // CONTROL_PERCENT
};

// The rows, in the order "settings.ini" holds them. Every member of `preferences` has its row
// (the settings test holds the rows to the record: every byte of it, no gap).
extern const setting preferences_table[];
extern const int32_t preferences_table_size;
// At most this many rows (the preferences window keeps a control per row).
constexpr int32_t PREFERENCES_TABLE_CAPACITY = 32;

// Element `i` of a number setting's member in `p`.
int32_t* setting_number(preferences* p, const setting& s, int32_t i = 0);
const int32_t* setting_number(const preferences* p, const setting& s, int32_t i = 0);
// Number of items of a setting's choice (CONTROL_LIST, CONTROL_PERCENT).
int32_t setting_item_count(const setting& s);
// The item a choice shows for `value` (clamped into the items), and the value of item `index`.
int32_t setting_item_of(const setting& s, int32_t value);
int32_t setting_value_of(const setting& s, int32_t index);

// Fills `p` with the defaults.
void preferences_defaults(preferences* p);
// Fills `p` from the file at `path` (full UTF-16 path), defaults for anything missing,
// every value clamped into its accepted range.
void preferences_load(preferences* p, const wchar_t* path);
// Writes every field of `p` into the file at `path`, defaults included. Returns 1 when every
// profile write reported success, else 0 (the record is never changed).
int32_t preferences_save(const preferences* p, const wchar_t* path);

// The system's error code of the first write that the last preferences_save saw refused, 0 when
// every write went through.
uint32_t preferences_save_error(void);

// Creates the settings file as an empty UTF-16 text (a byte-order mark only) when it does not
// exist yet, so that the profile calls keep every character of the paths written into it. An
// existing file is left as it is.
void preferences_prepare_file(const wchar_t* path);

// Converts UTF-16 `src` to UTF-8 into `dst` of `dst_size` bytes (dst_size >= 1). The result is
// always NUL-terminated and, when it does not fit, is cut before the first character that would
// not fit whole, never inside one.
void preferences_utf8_from_wide(char* dst, size_t dst_size, const wchar_t* src);
