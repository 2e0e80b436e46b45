// Stand-ins for the services that the game session, audio output, save slots and presentation
// provide to the shell. Each keeps the shell working (menu, notifications, a session that
// pumps messages, can be paused and quit, and shows the picture) and is replaced, name for
// name, when the module that owns it is linked into the program.
#include "frontend/app.h"

#include <cstring>

#include "runtime/glue.h"

// ---- frame callback and presentation ----
uint32_t framebuffer[256 * 192];
int32_t full_screen;

int32_t frame(const uint32_t* pixels, int32_t, int32_t)
{
    std::memcpy(framebuffer, pixels, sizeof framebuffer);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    pump();
    while (paused && !quitting && !restart_requested) {
        pump();
        Sleep(10);
    }
    if (quitting || restart_requested) return 1;
    // Hold the console's frame rate on the performance counter.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t next = deadline + static_cast<int64_t>(static_cast<double>(frequency) / glue_frame_rate());
    if (now.QuadPart - next > frequency / 4) next = now.QuadPart;
    deadline = next;
    while (now.QuadPart < deadline) {
        Sleep(1);
        QueryPerformanceCounter(&now);
    }
    return 0;
}

void paint_content(HDC dc, int32_t width, int32_t height)
{
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, background);
    int32_t h = height;
    int32_t w = h * 4 / 3;
    if (w > width) {
        w = width;
        h = w * 3 / 4;
    }
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 256;
    bi.bmiHeader.biHeight = -192;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, (width - w) / 2, (height - h) / 2, w, h, 0, 0, 256, 192, framebuffer, &bi, DIB_RGB_COLORS,
                  SRCCOPY);
    draw_notification(dc, width, height);
}

int32_t toggle_fullscreen()
{
    return 0;
}

// ---- audio output ----
void audio_sink(const int16_t*, uint64_t) {}
void audio_open() {}
void audio_close() {}
void audio_set_paused(int32_t) {}
void audio_apply_settings() {}

// ---- recording and save slots ----
int32_t replay_load(const wchar_t*)
{
    return 0; // no slot can be rebuilt yet
}
void replay_free_movie() {}
void save_game() {}
void load_game() {}
int32_t save_coverage_route()
{
    return 0;
}

// ---- self-tests of the preferences window and the audio output ----
void selftest_audio() {}
