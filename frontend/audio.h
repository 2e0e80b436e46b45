// Audio output: the sound generator's 223,721 Hz stereo stream, decimated by a box filter to
// the player's output rate, with volume, mute and mono mix, played through the Windows waveform
// device in a ring of eight 10 ms buffers.
//
// The sink paces the emulation: it waits in 10 ms steps while all eight buffers are queued. After
// an open or a reset the device stays paused ("priming") until 2, 4 or 6 buffers are queued (by
// the latency setting). A buffer not returned within a second, or a refused write, makes the sink
// drop everything until the next open.
//
// The front end binds its live settings record and its running and paused flags once
// (audio_bind), opens the device at run start and closes it at run end, installs audio_sink with
// glue_set_audio_sink, calls audio_set_paused from its pausing, audio_apply_settings after the
// preferences changed and audio_reset at the end of a rebuild.
#pragma once

#include <cstdint>
#include <cstdio>

#include "preferences/settings.h"

// ---- pure parts: the decimator and the buffer arithmetic ----

// Box-filter decimator state: the phase grows by the output rate per input frame; an output
// frame is due each time it reaches the input rate.
struct audio_decimator {
    uint64_t phase;
    uint32_t samples;  // input frames summed for the next output frame
    int64_t sum[2];    // left and right sums
};

// Adds one input frame. 1 when an output frame is due (the phase has been wound back); take it
// with audio_decimator_output.
int32_t audio_decimator_add(audio_decimator* d, int16_t left, int16_t right, uint32_t out_rate,
                            uint32_t in_rate);
// The due output frame: the mean of the summed input frames, with mono mix (the mean of both
// channels) when `mono` is non-zero, then × volume / 100, kept as its low 16 bits. Clears the
// sums for the next one.
void audio_decimator_output(audio_decimator* d, int32_t volume, int32_t mono, int16_t out[2]);
// 16-bit values in one 10 ms stereo buffer at `rate`: 2 × (rate / 100).
uint32_t audio_chunk_values(int32_t rate);
// Buffers queued before a paused device starts: 2 for latency 0, 4 for 1, 6 for any other.
uint32_t audio_prime_buffers(int32_t latency);

// ---- the device (Windows) ----
#ifdef _WIN32

// Binds the live settings record (sample_rate, volume, muted, mono, latency, audio_device_name
// are read from it), the front end's `running` and `paused` flags, and the way to show the player
// a notification. Until bound, defaults are used (48,000 Hz, volume 100, latency 1, no session,
// not paused, no notices). Null pointers fall back to the same.
void audio_bind(const preferences* settings, const int32_t* running, const int32_t* paused,
                void (*notify)(const wchar_t* text));

// Opens the device named by the settings (the system's default when the name is empty or no
// longer exists), left reset, paused and priming. On failure a notification is shown and no
// device is open (the sink then drops everything).
void audio_open();
// Stops and closes the device if one is open and writes the statistics line
// "AUDIO output=... submitted=... waits=... fault=..." to standard error.
void audio_close();
// Discards everything queued, pauses the device and starts priming again.
void audio_reset();
// The runtime's audio sink (glue_set_audio_sink): `count` stereo frames, at most 2,048.
// Drops the block while no device is open, after a fault, while muted and during a rebuild.
void audio_sink(const int16_t* frames, uint64_t count);
// The device side of pausing the session (called by set_paused after `paused` changed): pauses
// the device (1), or restarts it (0) unless it is still priming. Nothing when no device is open.
void audio_set_paused(int32_t paused);
// The preferences were accepted ("Concluir", changed or not): closes the device, clears the
// decimator, and while a session runs opens it again with the settings, paused at once when the
// session is paused.
void audio_apply_settings();
// Clears the decimator's phase, sample count and sums.
void audio_clear_resampler();
// 1 while a device is open.
int32_t audio_is_open();

// The audio self-test: at 44,100, 48,000 and 96,000 Hz pushes 373,300 silent input frames
// through the sink and writes one line per rate,
// "rate=%d output=%llu submitted=%llu expected=%llu waits=%llu pass=%d", to `out` (nothing
// written when null). Runs with the bound settings but unmuted, latency 1 and not paused, without
// changing the bound record.
void audio_selftest_run(FILE* out);
// The same, the lines written to the text file `path` (relative paths resolve against the
// current folder); the test runs even when the file cannot be opened.
void audio_selftest(const wchar_t* path);

// Statistics since the last open, and the ring's state (read-only for callers).
extern uint64_t audio_output_frames;     // output frames produced
extern uint64_t audio_submitted_frames;  // output frames handed to the device
extern uint64_t audio_waits;             // 10 ms waits for a free buffer
extern uint8_t audio_fault;              // a write failed or the device stalled
extern uint8_t audio_priming;            // the device waits paused for enough buffers
extern uint32_t audio_prefill;           // buffers queued while priming
extern uint32_t audio_index;             // buffer being filled, 0-7
extern uint32_t audio_fill;              // 16-bit values already in it
extern uint32_t audio_chunk;             // 16-bit values per submitted buffer

#endif
