// The frame callback: rebuilding a loaded save, the picture copy and repaint, the pause wait,
// the pad byte and its recording, and pacing to the console's frame rate.
//
// It runs nested inside glue_run_step, once per completed frame; a result of 1 ends the run.
// The window procedures and every menu command run inside it through pump.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "frontend/app.h"
#include "frontend/audio.h"
#include "frontend/game_session.h"
#include "frontend/slot.h"
#include "runtime/glue.h"

uint64_t last_frame;
uint32_t framebuffer[256 * 192];

namespace {

const wchar_t kTitle[] = L"Quivra - RECOMPILED";

int64_t counter_now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Keyboard and controller, each only while the main window is in the foreground.
uint8_t sample_pad()
{
    uint32_t keys = 0;
    for (int i = 0; i < 7; ++i)
        if (GetForegroundWindow() == window && (GetAsyncKeyState(cfg.keys[i]) & 0x8000) != 0) keys |= 1u << i;
    uint64_t reading = GetForegroundWindow() == window ? input_read() : 0;
    uint8_t pad = game_pad_byte(keys, reading, console_pause_pulse);
    console_pause_pulse = 0;
    return pad;
}

// The rebuild's progress, in the window title.
void show_rebuild_progress()
{
    wchar_t title[160];
    swprintf(title, 160, L"Reconstruindo save: %llu / %llu quadros", static_cast<unsigned long long>(last_frame),
             static_cast<unsigned long long>(movie.target_frame));
    SetWindowTextW(window, title);
}

} // namespace

int32_t frame(const uint32_t* pixels, int32_t, int32_t)
{
    last_frame = glue_frame_count();

    // Rebuilding a loaded save: only the recorded byte of this frame, no picture, no pacing.
    if (movie.target_frame != 0 && last_frame < movie.target_frame) {
        if (last_frame % 120 == 0) {
            pump();
            show_rebuild_progress();
        }
        if (quitting || restart_requested) return 1;
        glue_set_pad1(movie.entries[last_frame - 1]);
        return 0;
    }

    std::memcpy(framebuffer, pixels, sizeof framebuffer);

    // The target frame of a rebuild: the machine must be the one that was saved.
    if (movie.target_frame != 0) {
        const uint64_t hash = glue_state_hash();
        if (!replay_finish_rebuild(&movie, last_frame, hash)) {
            // The slot file stays as it is; the program ends.
            show_notification(REPLAY_TEXT_DIVERGED);
            quitting = 1;
            return 1;
        }
        std::fprintf(stderr, "[replay] rebuild verified at frame %" PRIu64 ": state hash %016" PRIX64 "\n",
                     last_frame, hash);
        std::fflush(stderr);
        audio_reset();
        set_paused(1);
        SetWindowTextW(window, kTitle);
    }

    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    pump();

    // The pause menu holds the machine; saving, loading and the preferences run in here.
    while (paused && !quitting && !restart_requested) {
        pump();
        Sleep(10);
    }
    if (quitting || restart_requested) return 1;

    // The byte sampled now becomes this frame's entry and acts during the next frame.
    if (!replay_append(&movie, sample_pad())) {
        show_notification(REPLAY_TEXT_FULL);
        return 1;
    }
    glue_set_pad1(movie.entries[movie.length - 1]);

    int64_t now = counter_now();
    deadline = game_next_deadline(deadline, now, frequency, glue_frame_rate());
    while (now < deadline) {
        Sleep(1);
        now = counter_now();
    }
    return 0;
}
