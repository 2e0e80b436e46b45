// The game session's side of the main window: the frame callback with its pad byte and pacing,
// the game view and full screen, and saving and loading slots.
//
// The pad byte and pacing arithmetic below are portable so that they can be tested anywhere;
// the rest lives in the Windows program (game_frame.cpp, game_view.cpp, game_saves.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// Frame count of the latest frame callback (1 in the first callback after power-on). A save
// made during the callback of frame F holds F - 1 recorded entries and is verified at frame F.
extern uint64_t last_frame;

// Performance-counter ticks per console frame: frequency / rate in double precision, truncated
// (166,881 for a 10 MHz counter at 59.92274340431231 frames per second).
int64_t game_frame_period(int64_t frequency, double rate);

// The deadline of the next frame: one frame period after `deadline`, or `now` itself when that
// is more than a quarter second (frequency / 4 ticks) in the past, so that a stalled run starts
// afresh instead of rushing to catch up.
int64_t game_next_deadline(int64_t deadline, int64_t now, int64_t frequency, double rate);

// The pad byte of one frame. `keys_down` bit i (0-6) is set when the key cfg.keys[i] is held in
// the foreground; `reading` is the controller layer's input_read() (0 when the main window is
// not in the foreground): its bits 0-5 are the pad bits and bit 22 its Pause source. `pulse`
// non-zero adds one frame of console Pause (the Pause key or the on-screen button). Bit 0x80 is
// never set.
uint8_t game_pad_byte(uint32_t keys_down, uint64_t reading, uint8_t pulse);
