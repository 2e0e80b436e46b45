// Machine runtime: the register file and the buses that translated code uses.
//
// Translated (per-address and structured) code includes this header. It reads and writes the
// register file g_z80 directly and reaches memory and ports only through sms_read8,
// sms_write8, sms_io_in and sms_io_out (the byte checks through sms_code_differs and
// sms_code8, which read image bytes in place where the code map has them and otherwise call
// sms_read8). An instruction that cannot run natively
// hands its address to sms_dispatch_miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The Z80 register file. The state hash reads it as one 48-byte image, so the order, the
// widths and the seven zero bytes are fixed. Pairs are high register first (BC = b*256 + c).
struct z80_regs {
    uint8_t a, f, b, c, d, e, h, l;          // main registers
    uint8_t a_, f_, b_, c_, d_, e_, h_, l_;  // alternate set, same order
    uint16_t ix, iy, sp, pc, wz;             // wz: internal address latch
    uint8_t i, r;                            // r: only its low seven bits count up
    uint8_t iff1, iff2;                      // interrupt enable flip-flops (0 or 1)
    uint8_t im;                              // interrupt mode as set; acceptance ignores it
    uint8_t halted;                          // 1 while idling after HALT
    uint8_t ei_delay;                        // set by EI; no interrupt at the end of that step
    uint8_t zero[7];                         // always 0; part of the hashed image
    uint64_t cycles;                         // T-states since power-on
};

static_assert(offsetof(z80_regs, a_) == 8, "z80_regs layout");
static_assert(offsetof(z80_regs, ix) == 16, "z80_regs layout");
static_assert(offsetof(z80_regs, iy) == 18, "z80_regs layout");
static_assert(offsetof(z80_regs, sp) == 20, "z80_regs layout");
static_assert(offsetof(z80_regs, pc) == 22, "z80_regs layout");
static_assert(offsetof(z80_regs, wz) == 24, "z80_regs layout");
static_assert(offsetof(z80_regs, i) == 26, "z80_regs layout");
static_assert(offsetof(z80_regs, r) == 27, "z80_regs layout");
static_assert(offsetof(z80_regs, iff1) == 28, "z80_regs layout");
static_assert(offsetof(z80_regs, iff2) == 29, "z80_regs layout");
static_assert(offsetof(z80_regs, im) == 30, "z80_regs layout");
static_assert(offsetof(z80_regs, halted) == 31, "z80_regs layout");
static_assert(offsetof(z80_regs, ei_delay) == 32, "z80_regs layout");
static_assert(offsetof(z80_regs, zero) == 33, "z80_regs layout");
static_assert(offsetof(z80_regs, cycles) == 40, "z80_regs layout");
static_assert(sizeof(z80_regs) == 48, "z80_regs is hashed as a 48-byte image");

extern z80_regs g_z80;              // the processor
extern uint64_t g_sync_deadline;    // cycle count of the structured form's next sync point
extern uint64_t g_frame_ic;         // instructions executed in the current frame
extern uint16_t g_dbg_pc;           // address of the instruction being executed

// Memory bus. Only the low 16 bits of addr count; reads have no side effects.
uint8_t sms_read8(uint32_t addr);
void sms_write8(uint32_t addr, uint32_t value);
// The image bytes that the memory bus shows, for reads without a call: base[0] for the first
// kilobyte (always bank 0), base[1 + s] for slot s (0000-3FFF, 4000-7FFF, 8000-BFFF), each
// indexed by addr & 0x3FFF; nullptr where a read must go through sms_read8 (no image, a bank
// that does not lie wholly inside the image, and C000-FFFF, base[4], always). The runtime's
// stepping driver keeps it up to date with the mapper and the image for every instruction it
// runs (after a mapper write through the bus, and after anything else that may have changed
// them: the start of a run, a timeline advance, a hybrid run); with other buses (tests' own)
// nothing sets it and every read calls.
struct sms_code_map {
    const uint8_t *base[5];
};
inline sms_code_map g_code_map = {};

// The byte sms_read8(addr) returns, for the byte checks of translated code: the same value
// in every state, read from g_code_map where it has the byte, else through sms_read8.
static inline uint8_t sms_code8(uint32_t addr) {
    const uint32_t a = addr & 0xFFFF;
    const uint32_t k = a < 0x0400 ? 0 : (a < 0xC000 ? (a >> 14) + 1 : 4);
    const uint8_t *p = g_code_map.base[k];
    return p ? p[a & 0x3FFF] : sms_read8(a);
}

// True when the n bytes at addr (n 1 to 5, all in one slot of the code map: the same base
// index) differ from `want`, byte k in bits 8k to 8k + 7. The byte check of a translated case:
// where the map has the slot, the bytes are compared at once (image reads have no side
// effects); where it has none, they are read one by one through sms_read8 in ascending order,
// stopping at the first difference, as the check reads them without the map.
inline __attribute__((noinline)) bool sms_code_differs_slow(uint32_t addr, uint64_t want, int n) {
    for (int k = 0; k < n; ++k)
        if (sms_read8((addr + k) & 0xFFFF) != static_cast<uint8_t>(want >> (8 * k))) return true;
    return false;
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte check loads image bytes as one little-endian word");
static inline __attribute__((always_inline)) bool sms_code_differs(int k, uint32_t addr, uint64_t want, int n) {
    const uint8_t *p = g_code_map.base[k];
    if (__builtin_expect(p == nullptr, 0)) return sms_code_differs_slow(addr, want, n);
    p += addr & 0x3FFF;
    // n is a constant: one or two loads of exactly the n bytes, assembled in registers.
    uint16_t w16;
    uint32_t w32;
    switch (n) {
    case 1:
        return p[0] != want;
    case 2:
        std::memcpy(&w16, p, 2);
        return w16 != want;
    case 3:
        std::memcpy(&w16, p, 2);
        return (w16 | static_cast<uint32_t>(p[2]) << 16) != want;
    case 4:
        std::memcpy(&w32, p, 4);
        return w32 != want;
    default:
        std::memcpy(&w32, p, 4);
        return (w32 | static_cast<uint64_t>(p[4]) << 32) != want;
    }
}

// Mapper register governing addr (slot 0, 1 or 2), or 0xFFFFFFFF for C000-FFFF.
uint32_t sms_slot_bank(uint32_t addr);
// Port bus; ports are 8-bit (the immediate n or register C).
uint8_t sms_io_in(uint8_t port);
void sms_io_out(uint8_t port, uint8_t value);

// An instruction at addr has no translation or its bytes differ: report, then either end the
// run (native-only mode, inside a run) or interpret the code until its routine returns.
void sms_dispatch_miss(uint16_t addr);

// Executes the instruction at g_z80.pc through the bank unit that the mapper selects.
void quivra_step();

// The sixteen bank dispatchers and their window tables. Defined by the generated translation
// (target `translated`) or by the test seam (target `runtime_dispatch_seam`), never both.
// Each reads g_z80.pc.
void quivra_bank00();
void quivra_bank01();
void quivra_bank02();
void quivra_bank03();
void quivra_bank04();
void quivra_bank05();
void quivra_bank06();
void quivra_bank07();
void quivra_bank08();
void quivra_bank09();
void quivra_bank10();
void quivra_bank11();
void quivra_bank12();
void quivra_bank13();
void quivra_bank14();
void quivra_bank15();

// Each unit's window functions by window number, the table its dispatcher uses: one entry per
// window from the unit's first window to window 47 (bank 0: windows 0-47, bank 1: 16-47, banks
// 2-15: 32-47, entry 0 for the first); a window the unit does not translate holds a function
// that misses at PC. The stepping driver looks a step's window function up through these, past
// the dispatchers.
typedef void (*quivra_window_fn)();
extern quivra_window_fn const quivra_bank00_windows[48];
extern quivra_window_fn const quivra_bank01_windows[32];
extern quivra_window_fn const quivra_bank02_windows[16];
extern quivra_window_fn const quivra_bank03_windows[16];
extern quivra_window_fn const quivra_bank04_windows[16];
extern quivra_window_fn const quivra_bank05_windows[16];
extern quivra_window_fn const quivra_bank06_windows[16];
extern quivra_window_fn const quivra_bank07_windows[16];
extern quivra_window_fn const quivra_bank08_windows[16];
extern quivra_window_fn const quivra_bank09_windows[16];
extern quivra_window_fn const quivra_bank10_windows[16];
extern quivra_window_fn const quivra_bank11_windows[16];
extern quivra_window_fn const quivra_bank12_windows[16];
extern quivra_window_fn const quivra_bank13_windows[16];
extern quivra_window_fn const quivra_bank14_windows[16];
extern quivra_window_fn const quivra_bank15_windows[16];
