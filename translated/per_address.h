// Shared header of the generated per-address translation units.
//
// Every unit (bankNN.cpp, written by quivra-recompiler into the build tree) includes this
// header only. It brings in the machine state and the buses of the runtime and gives the
// cases their short notation for the register pairs, the R step and the flag folding.
#pragma once

#include <cstdint>

#include "runtime/sms.h"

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

// Flag bits of a byte: S, Z, 5 and 3 from x; P/V set for even parity of x (folded nibble
// lookup in the constant 0x6996, which holds the odd parity of every 4-bit value).
#define QV_SZ53(x) ((uint8_t)(((x) & 0xA8) | ((x) == 0 ? 0x40 : 0x00)))
#define QV_PAR(x) ((uint8_t)((((0x6996 >> (((x) ^ ((x) >> 4)) & 0x0F)) & 1) ^ 1) << 2))
