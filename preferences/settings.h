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

static_assert(sizeof(preferences) == 7 * 4 + 512 + 8 * 4 + 13 * 4 + 128 * sizeof(wchar_t),
              "preferences must have no gaps");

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

// 1 when `data` (the bytes of a settings file) is not a settings text: it holds control
// characters, or a line that is neither blank, a comment, a section header nor a key with its
// value. Such a file (a damaged disk, another program's bytes) would be read as defaults
// without a word. An empty file is a settings text.
int32_t preferences_text_damaged(const unsigned char* data, size_t size);

// Creates the settings file as an empty UTF-16 text (a byte-order mark only) when it does not
// exist yet, so that the profile calls keep every character of the paths written into it. An
// existing file is left as it is.
void preferences_prepare_file(const wchar_t* path);

// Converts UTF-16 `src` to UTF-8 into `dst` of `dst_size` bytes (dst_size >= 1). The result is
// always NUL-terminated and, when it does not fit, is cut before the first character that would
// not fit whole, never inside one.
void preferences_utf8_from_wide(char* dst, size_t dst_size, const wchar_t* src);
