// Video display processor of the emulated Master System (mode 4, 192 lines, 262-line frame).
//
// One chip per process: the state is the module-level record g_vdp. The port bus calls the
// port operations, the timeline calls vdp_step_line once per 228 processor cycles and
// vdp_render_frame once per completed frame, and the stepping driver asks vdp_irq_asserted
// before each step. The record is read as one byte image (state hash, snapshots), so its
// layout below is fixed, padding byte included.
#pragma once

#include <cstddef>
#include <cstdint>

// Called after every register, colour RAM or video RAM write.
//   kind 0: register write   (index = register number, value = byte written)
//   kind 1: colour RAM write (index = byte position in cram)
//   kind 2: video RAM write  (index = address 0-0x3FFF)
typedef void (*vdp_write_observer)(int32_t kind, uint16_t index, uint8_t value);

struct vdp_state {
    uint8_t vram[16384];        // patterns, name table, sprite table
    uint8_t cram[64];           // colour RAM (Master System: bytes 0-31; Game Gear: 32 pairs)
    uint8_t regs[16];           // registers 0-15 as last written
    uint16_t addr;              // 14-bit access address
    uint8_t code;               // access code: 0 VRAM read, 1 VRAM write, 2 register, 3 CRAM
    uint8_t control_latch;      // first byte of a control pair
    uint8_t control_pending;    // 1 while the next control byte is the second of a pair
    uint8_t read_buffer;        // read-ahead byte returned by the next data read
    uint8_t status;             // status flags; only bit 7 (frame interrupt) is ever set
    uint8_t zero0;              // always 0; part of the hashed image
    int32_t line;               // scan line being drawn, 0-261
    int32_t line_counter;       // line interrupt down-counter
    uint8_t frame_irq_pending;  // 1 from the end of line 191 until a status read
    uint8_t line_irq_pending;   // 1 from a line counter underflow until a status read
    uint8_t gg_mode;            // Game Gear colour mode (1 on)
    uint8_t cram_latch;         // first byte of a Game Gear colour pair
};

static_assert(offsetof(vdp_state, cram) == 16384, "vdp_state layout");
static_assert(offsetof(vdp_state, regs) == 16448, "vdp_state layout");
static_assert(offsetof(vdp_state, addr) == 16464, "vdp_state layout");
static_assert(offsetof(vdp_state, code) == 16466, "vdp_state layout");
static_assert(offsetof(vdp_state, control_latch) == 16467, "vdp_state layout");
static_assert(offsetof(vdp_state, control_pending) == 16468, "vdp_state layout");
static_assert(offsetof(vdp_state, read_buffer) == 16469, "vdp_state layout");
static_assert(offsetof(vdp_state, status) == 16470, "vdp_state layout");
static_assert(offsetof(vdp_state, zero0) == 16471, "vdp_state layout");
static_assert(offsetof(vdp_state, line) == 16472, "vdp_state layout");
static_assert(offsetof(vdp_state, line_counter) == 16476, "vdp_state layout");
static_assert(offsetof(vdp_state, frame_irq_pending) == 16480, "vdp_state layout");
static_assert(offsetof(vdp_state, line_irq_pending) == 16481, "vdp_state layout");
static_assert(offsetof(vdp_state, gg_mode) == 16482, "vdp_state layout");
static_assert(offsetof(vdp_state, cram_latch) == 16483, "vdp_state layout");
static_assert(sizeof(vdp_state) == 16484, "vdp_state is hashed as a 16,484-byte image");

// Screen size of the rendered frame image (pixels 0xFFRRGGBB, row 0 first).
enum { VDP_SCREEN_W = 256, VDP_SCREEN_H = 192 };

extern vdp_state g_vdp;                // the chip's state
extern vdp_write_observer g_vdp_obs;   // write observer, empty at program load
extern int32_t g_vdp_force_display;    // non-zero: render as if the display were enabled

// Per-pixel background priority of the last rendered frame (1 = background covers sprites).
extern uint8_t bg_prio[VDP_SCREEN_W * VDP_SCREEN_H];

// Clears the record and sets the power-on values; gg_mode's low byte selects Game Gear colour.
void vdp_reset(int32_t gg_mode);
// Installs (or, with nullptr, removes) the write observer.
void vdp_set_write_observer(vdp_write_observer observer);
// Control port (odd ports 0x81-0xBF).
void vdp_control_write(uint8_t value);
// Data port write (even ports 0x80-0xBE).
void vdp_data_write(uint8_t value);
// Data port read (even ports 0x80-0xBE).
uint8_t vdp_data_read();
// Status port read (odd ports 0x81-0xBF); clears the interrupt flags.
uint8_t vdp_status_read();
// Vertical counter (even ports 0x40-0x7E).
uint8_t vdp_vcounter();
// Horizontal counter (odd ports 0x41-0x7F); cycle_in_line = cycles since the line began.
uint8_t vdp_hcounter(int32_t cycle_in_line);
// Ends the current scan line: line counter, line and frame interrupt flags, line number.
void vdp_step_line();
// Whether the chip holds the processor's interrupt line. Inline: the stepping driver asks it
// before most steps.
inline bool vdp_irq_asserted() {
    const bool frame = g_vdp.frame_irq_pending == 1 && (g_vdp.regs[1] & 0x20) != 0;
    const bool line = (g_vdp.regs[0] & 0x10) != 0 && g_vdp.line_irq_pending == 1;
    return frame || line;
}
// Draws the whole frame from the current state into 256 x 192 pixels (0xFFRRGGBB).
void vdp_render_frame(uint32_t *pixels);
