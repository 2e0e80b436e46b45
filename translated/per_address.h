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
