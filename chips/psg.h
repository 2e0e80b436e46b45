// Programmable sound generator: three square-wave tone channels, one noise channel, 4-bit
// attenuation per channel, Game Gear stereo panning.
//
// One chip per process: the state is the module-level record s_sn. Time advances in ticks of
// 16 processor cycles; each tick adds one filtered stereo frame (left, right; signed 16-bit) to
// a linear buffer of 8,192 frames, which the timeline drains once per video frame. The state
// block (the 56-byte record, then the 4-byte leftover cycle count, little-endian) is what the
// machine state hash folds in, so the record's layout below is fixed, zero bytes included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct sn_state {
    uint16_t tone_period[3];   // 10-bit periods of tone channels 0-2
    uint8_t zero0[2];          // always 0
    int32_t tone_counter[3];   // tick down-counters of the tone channels
    uint8_t tone_output[3];    // output flip-flops, 0 or 1
    uint8_t vol[4];            // attenuation 0-15 of tone 0, 1, 2 and noise (15 silent)
    uint8_t noise_ctrl;        // bits 0-1 rate, bit 2 white noise
    int32_t noise_counter;     // tick down-counter of the noise channel
    uint16_t lfsr;             // noise shift register
    uint8_t noise_output;      // current noise bit
    uint8_t latch;             // register selected by the last latch byte (channel * 2 + is_vol)
    uint8_t gg_panning;        // bits 0-3 right enables, bits 4-7 left enables
    uint8_t zero1[3];          // always 0
    int32_t left_out;          // last left filter output
    int32_t left_prev;         // last left raw sum
    int32_t right_out;         // last right filter output
    int32_t right_prev;        // last right raw sum
};

static_assert(offsetof(sn_state, zero0) == 6, "sn_state layout");
static_assert(offsetof(sn_state, tone_counter) == 8, "sn_state layout");
static_assert(offsetof(sn_state, tone_output) == 20, "sn_state layout");
static_assert(offsetof(sn_state, vol) == 23, "sn_state layout");
static_assert(offsetof(sn_state, noise_ctrl) == 27, "sn_state layout");
static_assert(offsetof(sn_state, noise_counter) == 28, "sn_state layout");
static_assert(offsetof(sn_state, lfsr) == 32, "sn_state layout");
static_assert(offsetof(sn_state, noise_output) == 34, "sn_state layout");
static_assert(offsetof(sn_state, latch) == 35, "sn_state layout");
static_assert(offsetof(sn_state, gg_panning) == 36, "sn_state layout");
static_assert(offsetof(sn_state, zero1) == 37, "sn_state layout");
static_assert(offsetof(sn_state, left_out) == 40, "sn_state layout");
static_assert(offsetof(sn_state, left_prev) == 44, "sn_state layout");
static_assert(offsetof(sn_state, right_out) == 48, "sn_state layout");
static_assert(offsetof(sn_state, right_prev) == 52, "sn_state layout");
static_assert(sizeof(sn_state) == 56, "sn_state is copied as a 56-byte image");

enum {
    PSG_SCRATCH_FRAMES = 8192,  // capacity of the sample buffer, in stereo frames
    PSG_STATE_BYTES = 60,       // size of the state block: record + leftover cycle count
    PSG_SAMPLE_RATE = 223721,   // stereo frames per second (3,579,545 / 16)
};

extern sn_state s_sn;                                  // the chip's registers and counters
extern int16_t s_scratch[PSG_SCRATCH_FRAMES * 2];       // sample buffer, left then right
extern uint64_t s_scratch_write;                       // frames written into the buffer
extern uint64_t s_scratch_read;                        // frames already handed out
extern uint32_t s_leftover_z80_cycles;                 // cycles (0-15) not yet made a tick
extern uint8_t s_inited;                               // 0 until the first initialisation
extern const int16_t SN_VOL[16];                       // amplitude of each attenuation

// Full reset: registers, counters, filter, empty buffer, no leftover cycles.
void psg_init();
// One byte written to the sound port (ports 0x40-0x7F).
void psg_write(uint8_t value);
// Game Gear stereo register (port 0x06).
void psg_write_stereo(uint8_t value);
// Runs the generator for `elapsed` processor cycles (one tick and one frame per 16 cycles).
void psg_advance(uint32_t elapsed);
// The same for sound nobody will hear: registers, counters, noise register, filter, leftover
// cycles and the buffer's frame count end exactly as psg_advance leaves them, but the samples
// are not computed (the buffer holds no samples of those frames: psg_discard them).
void psg_advance_unheard(uint32_t elapsed);
// Empties the buffer without handing anything out.
void psg_discard();
// Copies up to max_frames buffered stereo frames (interleaved left, right) to dst; returns
// how many. The buffer starts over at its beginning once everything has been handed out.
uint64_t psg_render(int16_t *dst, uint64_t max_frames);
// Frames buffered and not yet handed out.
uint64_t psg_frames_available();
// Output rate: 223,721 stereo frames per second.
uint32_t psg_sample_rate();
// Forgets the cycles not yet turned into a tick.
void psg_reset_leftover();

// State block, PSG_STATE_BYTES bytes. The memory forms write into / read from a caller's
// buffer of at least `size` bytes and return 1, or 0 (touching nothing) when it is too small
// or missing. The stream forms return 1 when the whole block was written / read, else 0.
int psg_save_state_mem(uint8_t *dst, size_t size);
int psg_load_state_mem(const uint8_t *src, size_t size);
int psg_save_state(std::FILE *file);
int psg_load_state(std::FILE *file);
// Registers as ten "name=value" text lines (frame dumps).
void psg_dump_state_text(std::FILE *file);
