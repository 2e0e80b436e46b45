// Z80 instruction interpreter library.
//
// One processor lives in one `interp_state` record. The host points the four bus callbacks at
// its memory and ports, then calls `z80_step` once per instruction. The library models the real
// chip: every documented and undocumented opcode, flag bits 5 and 3, the internal address latch
// WZ, the refresh register R, the block instructions, interrupt modes 0/1/2, HALT, NMI, the EI
// delay, and the T-state count of every instruction.
//
// Usage:
//
//   static uint8_t mem[65536];
//   static uint8_t rd(void *, uint16_t a) { return mem[a]; }
//   static void wr(void *, uint16_t a, uint8_t v) { mem[a] = v; }
//   static uint8_t in(interp_state *, uint8_t port) { return 0xFF; }
//   static void out(interp_state *, uint8_t port, uint8_t v) {}
//
//   interp_state z;
//   z80_init(&z);                     // power-on state, PC 0; clears the callbacks too
//   z.mem_read = rd; z.mem_write = wr; z.io_in = in; z.io_out = out;
//   z.pc = 0x0100;
//   while (...) {
//     if (irq_line && (z.state & (Z80_IFF1 | Z80_INT_REQ)) == Z80_IFF1)
//       z80_gen_int(&z, 0xFF);        // taken at the end of the next step
//     z80_step(&z);                   // one instruction, then a pending interrupt
//     elapsed = z.cycles;             // T-states since cycles was last zeroed
//   }
//
// The main F is not stored as a byte: `flags` holds it with the bit order reversed (F bit k is
// flags bit 7 - k). z80_get_f / z80_set_f convert. The alternate F (`f_`) is a plain byte.
//
// The library is MIT-licensed.
#ifndef QUIVRA_Z80_Z80_H
#define QUIVRA_Z80_Z80_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct interp_state;

// Memory read: first argument is the record's `user` pointer.
typedef uint8_t (*z80_read_fn)(void *user, uint16_t addr);
// Memory write: first argument is the record's `user` pointer.
typedef void (*z80_write_fn)(void *user, uint16_t addr, uint8_t value);
// Port read: the port is the low byte of the address the chip puts on the bus (n or C).
typedef uint8_t (*z80_in_fn)(struct interp_state *z, uint8_t port);
// Port write: same port rule as z80_in_fn.
typedef void (*z80_out_fn)(struct interp_state *z, uint8_t port, uint8_t value);

// Bits of interp_state::state.
enum {
  Z80_IFF1 = 0x01,      // interrupt enable flip-flop 1 (maskable interrupts accepted)
  Z80_IFF2 = 0x02,      // interrupt enable flip-flop 2 (copy kept across an NMI)
  Z80_HALTED = 0x04,    // idling after HALT; PC is the address after the HALT
  Z80_INT_REQ = 0x08,   // maskable interrupt requested (z80_gen_int)
  Z80_NMI_REQ = 0x10,   // non-maskable interrupt requested (z80_gen_nmi)
  Z80_Q_SET = 0x20,     // library-private: the last instruction wrote F (SCF/CCF bits 5 and 3)
  Z80_LIB_BITS = 0xE0   // bits 5-7 belong to the library; hosts pass them through unchanged
};

// Bits of `flags` (the main F, bit-reversed).
enum {
  Z80_FL_S = 0x01, Z80_FL_Z = 0x02, Z80_FL_5 = 0x04, Z80_FL_H = 0x08,
  Z80_FL_3 = 0x10, Z80_FL_PV = 0x20, Z80_FL_N = 0x40, Z80_FL_C = 0x80
};

typedef struct interp_state {
  z80_read_fn mem_read;     // memory read callback
  z80_write_fn mem_write;   // memory write callback
  z80_in_fn io_in;          // port-in callback
  z80_out_fn io_out;        // port-out callback
  void *user;               // first argument of mem_read / mem_write
  uint32_t cycles;          // T-states executed since last zeroed (wraps at 2^32)
  uint16_t pc, sp, ix, iy, wz;
  uint8_t a, b, c, d, e, h, l;
  uint8_t a_, b_, c_, d_, e_, h_, l_, f_;  // alternate set; f_ in the Z80's own bit order
  uint8_t i, r;
  // The main F with its bit order reversed (F bit k is flag bit 7 - k): bit 0 S, 1 Z, 2 F5,
  // 3 H, 4 F3, 5 P/V, 6 N, 7 C. This is the record's layout as its callers know it: the
  // runtime's copies of the machine state into and out of the record (runtime/hybrid.cpp)
  // cross F through z80_flag_reverse (below), and the conformance tests set and read it
  // through z80_set_f and z80_get_f. Inside the library every flag is computed in the chip's own order
  // (z80_alu.h) and reversed only where it is stored here; the alternate f_ is not reversed.
  uint8_t flags;
  uint8_t ei_delay;         // non-zero right after EI: no maskable interrupt at this step's end
  uint8_t im;               // interrupt mode 0, 1 or 2
  uint8_t int_data;         // data byte of the requested maskable interrupt
  uint8_t state;            // Z80_IFF1 | Z80_IFF2 | Z80_HALTED | Z80_INT_REQ | Z80_NMI_REQ | lib bits
} interp_state;

// Resets the whole record (callbacks and user pointer included) to power-on state, PC 0.
void z80_init(interp_state *z);
// Runs one instruction (or one idle step while halted), then takes a pending NMI or a pending
// maskable interrupt (when IFF1 is set and the instruction was not EI); adds T-states to cycles.
void z80_step(interp_state *z);
// Requests a maskable interrupt with the given data byte (the bus byte for IM 0 / IM 2).
void z80_gen_int(interp_state *z, uint8_t data);
// Requests a non-maskable interrupt.
void z80_gen_nmi(interp_state *z);

// F bit reversal, the same in both directions (F <-> flags).
static inline uint8_t z80_flag_reverse(uint8_t v) {
  v = (uint8_t)((v >> 4) | (v << 4));
  v = (uint8_t)(((v & 0xCC) >> 2) | ((v & 0x33) << 2));
  v = (uint8_t)(((v & 0xAA) >> 1) | ((v & 0x55) << 1));
  return v;
}
// The main F in the Z80's own bit order.
static inline uint8_t z80_get_f(const interp_state *z) { return z80_flag_reverse(z->flags); }
// Sets the main F from a byte in the Z80's own bit order.
static inline void z80_set_f(interp_state *z, uint8_t f) { z->flags = z80_flag_reverse(f); }

#ifdef __cplusplus
}
#endif

#endif
