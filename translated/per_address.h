// Shared header of the generated per-address translation units.
//
// Every unit (bankNN.cpp, written by quivra-recompiler into the build tree) includes this
// header only. It brings in the machine state and the buses of the runtime, the interpreter's
// flag arithmetic (z80/z80_alu.h, reached as z80alu::..., since the units' own helper copies
// carry the plain names), and gives the cases their short notation for the register pairs and
// the R step.
#pragma once

#include <cstdint>

#include "runtime/sms.h"

#define Z80_ALU_QUALIFIED_ONLY
#include "z80/z80_alu.h"

// The translation does not keep the chip's Q latch (whether the instruction before wrote F):
// SCF and CCF take flag bits 5 and 3 from A alone, as the chip does after an instruction that
// wrote F. This is the q_set argument the translation passes to z80_scf and z80_ccf.
#define QV_Q_SET true

// R advances in its low seven bits only; bit 7 is kept.
#define QV_R(s) (g_z80.r = (uint8_t)((g_z80.r & 0x80) | ((g_z80.r + (s)) & 0x7F)))

// Register pairs: the first-named register is the high byte.
#define QV_BC ((uint16_t)((g_z80.b << 8) | g_z80.c))
#define QV_DE ((uint16_t)((g_z80.d << 8) | g_z80.e))
#define QV_HL ((uint16_t)((g_z80.h << 8) | g_z80.l))
#define QV_AF ((uint16_t)((g_z80.a << 8) | g_z80.f))
#define QV_SET_PAIR_(hi, lo, v)                 \
  do {                                          \
    uint16_t qv_v_ = (uint16_t)(v);             \
    g_z80.hi = (uint8_t)(qv_v_ >> 8);           \
    g_z80.lo = (uint8_t)qv_v_;                  \
  } while (0)
#define QV_SET_BC(v) QV_SET_PAIR_(b, c, v)
#define QV_SET_DE(v) QV_SET_PAIR_(d, e, v)
#define QV_SET_HL(v) QV_SET_PAIR_(h, l, v)
#define QV_SET_AF(v) QV_SET_PAIR_(a, f, v)

// What a case whose bytes lie in one slot of the code map does before its operation, from its
// entry in the window's table (`entries`, indexed by PC & 0x3FF; k: the code map slot of the
// window, as for sms_code_differs): the byte check, then R, PC past the instruction and the
// T-states. An entry holds the case's n bytes (bits 0-39, byte k at bit 8k), n (bits 40-43),
// the R step (44-47) and the T-states (48-55). False when a byte differs: nothing has changed
// and the window takes its miss path. An entry of 0 (no case, or one that checks and counts
// for itself) compares no byte and adds nothing. The bytes are read as sms_code_differs reads
// them: in place where the map has the slot, else one by one through sms_read8 in ascending
// order.
static inline __attribute__((always_inline)) bool qv_enter_case(const uint64_t *entries, int k) {
  const uint32_t pc = g_z80.pc;
  const uint64_t e = entries[pc & 0x3FF];
  const uint32_t n = (uint32_t)(e >> 40) & 0xF;
  const uint8_t *p = g_code_map.base[k];
  if (__builtin_expect(p == nullptr, 0)) {
    if (sms_code_differs_slow(pc, e & 0xFFFFFFFFFFull, (int)n)) return false;
  } else {
    // Eight bytes at once where they lie inside the slot's memory (16 KiB; the first
    // kilobyte's one KiB), else byte by byte; compared with the entry in the case's n bytes.
    const uint32_t off = pc & 0x3FFF;
    uint64_t w;
    if (__builtin_expect(off <= (k ? 0x3FF8u : 0x03F8u), 1)) {
      std::memcpy(&w, p + off, 8);
    } else {
      w = 0;
      for (uint32_t i = 0; i < n; ++i) w |= (uint64_t)p[off + i] << (8 * i);
    }
    if ((w ^ e) & ((1ull << (8 * n)) - 1)) return false;
  }
  QV_R((uint32_t)(e >> 44) & 0xF);
  g_z80.pc = (uint16_t)(pc + n);
  g_z80.cycles += e >> 48;
  return true;
}
