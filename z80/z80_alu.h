// Z80 arithmetic and flag semantics, as pure functions.
//
// Every function here takes values (operands, the current F where some flags are kept) and
// returns the result and the new F; none touches machine state. The interpreter uses these for
// every flag it computes, and any other code that needs the chip's exact flags (for instance a
// translator emitting native code for Z80 instructions) can use the same definitions.
//
// F is in the Z80's own bit order throughout:
//   bit 7 S (sign), 6 Z (zero), 5 the undocumented copy of a result bit 5 ("F5"), 4 H (half
//   carry), 3 the undocumented copy of a result bit 3 ("F3"), 2 P/V (parity or overflow),
//   1 N (subtract), 0 C (carry).
//
// Example:
//   z80_res r = z80_sub8(0x10, 0x01, 0);   // r.v == 0x0F, r.f == H|N|F3 (0x1A)
//   uint8_t a = r.v, f = r.f;
#ifndef QUIVRA_Z80_Z80_ALU_H
#define QUIVRA_Z80_Z80_ALU_H

#include <stdint.h>

// Every function is small and sits on the interpreter's hot path: always inlined with GCC.
#if defined(__GNUC__)
#define Z80_ALU_FN static inline __attribute__((always_inline))
#else
#define Z80_ALU_FN static inline
#endif

namespace z80alu {

enum : uint8_t {
  FC = 0x01, FN = 0x02, FPV = 0x04, F3 = 0x08, FH = 0x10, F5 = 0x20, FZ = 0x40, FS = 0x80,
  F53 = F5 | F3
};

struct tables {
  uint8_t sz53[256];   // S, Z, F5, F3 of a byte value
  uint8_t sz53p[256];  // the same plus P/V set when the value has even parity
  uint8_t rev[256];    // bit order reversed (F <-> the interpreter record's flag bits)
};

constexpr tables make_tables() {
  tables t{};
  for (int v = 0; v < 256; ++v) {
    uint8_t f = (uint8_t)(v & (FS | F5 | F3));
    if (v == 0) f |= FZ;
    t.sz53[v] = f;
    int bits = 0;
    for (int k = 0; k < 8; ++k) bits += (v >> k) & 1;
    t.sz53p[v] = (uint8_t)(f | ((bits & 1) ? 0 : FPV));
    uint8_t r = 0;
    for (int k = 0; k < 8; ++k)
      if (v & (1 << k)) r |= (uint8_t)(0x80 >> k);
    t.rev[v] = r;
  }
  return t;
}

inline constexpr tables tab = make_tables();

}  // namespace z80alu

// A byte result with its flags.
struct z80_res { uint8_t v, f; };
// A 16-bit result with its flags.
struct z80_res16 { uint16_t v; uint8_t f; };

// The functions live in z80alu and are also visible by their plain names (end of this file),
// unless Z80_ALU_QUALIFIED_ONLY is defined: code that defines functions of the same names of
// its own (the translation's helper copies) then reaches these as z80alu::z80_add8 and so on.
namespace z80alu {

// S, Z, F5, F3 of a value.
Z80_ALU_FN uint8_t z80_sz53(uint8_t v) { return z80alu::tab.sz53[v]; }
// S, Z, F5, F3 and P/V (even parity) of a value.
Z80_ALU_FN uint8_t z80_sz53p(uint8_t v) { return z80alu::tab.sz53p[v]; }
// 1 when v has an even number of set bits.
Z80_ALU_FN uint8_t z80_parity_even(uint8_t v) { return (z80alu::tab.sz53p[v] >> 2) & 1; }

// ---------------------------------------------------------------- 8-bit arithmetic
// ADD/ADC: a + b + carry. H from bit 3, V signed overflow, C from bit 7, F5/F3 from the result.
Z80_ALU_FN z80_res z80_add8(uint8_t a, uint8_t b, uint8_t carry) {
  unsigned r = (unsigned)a + b + (carry & 1);
  uint8_t v = (uint8_t)r;
  uint8_t f = (uint8_t)(z80_sz53(v) | ((a ^ b ^ r) & z80alu::FH) |
                        ((((a ^ ~b) & (a ^ r)) >> 5) & z80alu::FPV) | (r >> 8));
  return {v, f};
}
// SUB/SBC: a - b - carry; N set, H borrow from bit 4, V signed overflow, C borrow.
Z80_ALU_FN z80_res z80_sub8(uint8_t a, uint8_t b, uint8_t carry) {
  unsigned r = (unsigned)a - b - (carry & 1);
  uint8_t v = (uint8_t)r;
  uint8_t f = (uint8_t)(z80_sz53(v) | ((a ^ b ^ r) & z80alu::FH) |
                        ((((a ^ b) & (a ^ r)) >> 5) & z80alu::FPV) | ((r >> 8) & z80alu::FC) |
                        z80alu::FN);
  return {v, f};
}
// CP: flags of a - b, but F5/F3 come from the operand b. Returns the flags only.
Z80_ALU_FN uint8_t z80_cp8(uint8_t a, uint8_t b) {
  uint8_t f = z80_sub8(a, b, 0).f;
  return (uint8_t)((f & ~z80alu::F53) | (b & z80alu::F53));
}
// AND: H set, P/V parity, N and C clear.
Z80_ALU_FN z80_res z80_and8(uint8_t a, uint8_t b) {
  uint8_t v = a & b;
  return {v, (uint8_t)(z80_sz53p(v) | z80alu::FH)};
}
// XOR: P/V parity, H, N, C clear.
Z80_ALU_FN z80_res z80_xor8(uint8_t a, uint8_t b) {
  uint8_t v = a ^ b;
  return {v, z80_sz53p(v)};
}
// OR: P/V parity, H, N, C clear.
Z80_ALU_FN z80_res z80_or8(uint8_t a, uint8_t b) {
  uint8_t v = a | b;
  return {v, z80_sz53p(v)};
}
// The eight accumulator operations by their opcode field (0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND,
// 5 XOR, 6 OR, 7 CP); f is the current F (for the carry). CP leaves a unchanged.
Z80_ALU_FN z80_res z80_alu8(int op, uint8_t a, uint8_t b, uint8_t f) {
  switch (op & 7) {
    case 0: return z80_add8(a, b, 0);
    case 1: return z80_add8(a, b, f & z80alu::FC);
    case 2: return z80_sub8(a, b, 0);
    case 3: return z80_sub8(a, b, f & z80alu::FC);
    case 4: return z80_and8(a, b);
    case 5: return z80_xor8(a, b);
    case 6: return z80_or8(a, b);
    default: return {a, z80_cp8(a, b)};
  }
}
// INC r: C kept; V when the value was 0x7F.
Z80_ALU_FN z80_res z80_inc8(uint8_t v, uint8_t f) {
  uint8_t r = (uint8_t)(v + 1);
  return {r, (uint8_t)((f & z80alu::FC) | z80_sz53(r) | ((r & 0x0F) == 0 ? z80alu::FH : 0) |
                       (r == 0x80 ? z80alu::FPV : 0))};
}
// DEC r: C kept; N set; V when the value was 0x80.
Z80_ALU_FN z80_res z80_dec8(uint8_t v, uint8_t f) {
  uint8_t r = (uint8_t)(v - 1);
  return {r, (uint8_t)((f & z80alu::FC) | z80_sz53(r) | ((v & 0x0F) == 0 ? z80alu::FH : 0) |
                       (v == 0x80 ? z80alu::FPV : 0) | z80alu::FN)};
}
// NEG: 0 - a.
Z80_ALU_FN z80_res z80_neg8(uint8_t a) { return z80_sub8(0, a, 0); }
// CPL: a inverted; H and N set, F5/F3 from the result, S Z P/V C kept.
Z80_ALU_FN z80_res z80_cpl(uint8_t a, uint8_t f) {
  uint8_t v = (uint8_t)~a;
  return {v, (uint8_t)((f & (z80alu::FS | z80alu::FZ | z80alu::FPV | z80alu::FC)) |
                       z80alu::FH | z80alu::FN | (v & z80alu::F53))};
}
// DAA: decimal adjust after an addition (N clear) or a subtraction (N set).
Z80_ALU_FN z80_res z80_daa(uint8_t a, uint8_t f) {
  uint8_t diff = 0, c = 0;
  uint8_t lo = a & 0x0F;
  if ((f & z80alu::FH) || lo > 9) diff |= 0x06;
  if ((f & z80alu::FC) || a > 0x99) { diff |= 0x60; c = z80alu::FC; }
  uint8_t v, h;
  if (f & z80alu::FN) {
    v = (uint8_t)(a - diff);
    h = ((f & z80alu::FH) && lo < 6) ? z80alu::FH : 0;
  } else {
    v = (uint8_t)(a + diff);
    h = lo > 9 ? z80alu::FH : 0;
  }
  return {v, (uint8_t)(z80_sz53p(v) | h | c | (f & z80alu::FN))};
}
// SCF and CCF take F5/F3 from (A | F) when the previous instruction left F alone, and from A
// alone when it wrote F. (The chip computes A | (F XOR Q), where its internal latch Q holds the
// F that the previous instruction wrote, or 0 if it wrote none.) q_set: the previous
// instruction wrote F.
Z80_ALU_FN uint8_t z80_scf(uint8_t a, uint8_t f, bool q_set) {
  uint8_t xy = (uint8_t)((a | (q_set ? 0 : f)) & z80alu::F53);
  return (uint8_t)((f & (z80alu::FS | z80alu::FZ | z80alu::FPV)) | xy | z80alu::FC);
}
// CCF: H takes the old carry, C is inverted, N clear; F5/F3 as for z80_scf.
Z80_ALU_FN uint8_t z80_ccf(uint8_t a, uint8_t f, bool q_set) {
  uint8_t xy = (uint8_t)((a | (q_set ? 0 : f)) & z80alu::F53);
  return (uint8_t)((f & (z80alu::FS | z80alu::FZ | z80alu::FPV)) | xy |
                   ((f & z80alu::FC) ? z80alu::FH : z80alu::FC));
}

// ---------------------------------------------------------------- rotates and shifts
// RLCA, RRCA, RLA, RRA (op 0-3): A rotated; S Z P/V kept, H N clear, F5/F3 from the result.
Z80_ALU_FN z80_res z80_rot_a(int op, uint8_t a, uint8_t f) {
  uint8_t v, c;
  switch (op & 3) {
    case 0: c = a >> 7; v = (uint8_t)((a << 1) | c); break;
    case 1: c = a & 1; v = (uint8_t)((a >> 1) | (c << 7)); break;
    case 2: c = a >> 7; v = (uint8_t)((a << 1) | (f & z80alu::FC)); break;
    default: c = a & 1; v = (uint8_t)((a >> 1) | ((f & z80alu::FC) << 7)); break;
  }
  return {v, (uint8_t)((f & (z80alu::FS | z80alu::FZ | z80alu::FPV)) | (v & z80alu::F53) | c)};
}
// The CB-prefixed shifts by their opcode field: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA,
// 6 SLL (undocumented: shifts a 1 in), 7 SRL. Flags S Z F5 F3 P(parity) C; H N clear.
Z80_ALU_FN z80_res z80_shift(int op, uint8_t v, uint8_t f) {
  uint8_t r, c;
  switch (op & 7) {
    case 0: c = v >> 7; r = (uint8_t)((v << 1) | c); break;
    case 1: c = v & 1; r = (uint8_t)((v >> 1) | (c << 7)); break;
    case 2: c = v >> 7; r = (uint8_t)((v << 1) | (f & z80alu::FC)); break;
    case 3: c = v & 1; r = (uint8_t)((v >> 1) | ((f & z80alu::FC) << 7)); break;
    case 4: c = v >> 7; r = (uint8_t)(v << 1); break;
    case 5: c = v & 1; r = (uint8_t)((v >> 1) | (v & 0x80)); break;
    case 6: c = v >> 7; r = (uint8_t)((v << 1) | 1); break;
    default: c = v & 1; r = (uint8_t)(v >> 1); break;
  }
  return {r, (uint8_t)(z80_sz53p(r) | c)};
}
// BIT n: Z and P/V set when the bit is clear, S when n is 7 and the bit is set, H set, N clear,
// C kept. F5/F3 come from xy: the register itself for BIT n,r; for the memory forms the high
// byte of the internal address latch WZ (BIT n,(HL)) or of the effective address (IX/IY+d).
Z80_ALU_FN uint8_t z80_bit(int n, uint8_t v, uint8_t xy, uint8_t f) {
  uint8_t m = (uint8_t)(v & (1u << (n & 7)));
  return (uint8_t)((f & z80alu::FC) | z80alu::FH | (m ? (m & z80alu::FS) : (z80alu::FZ | z80alu::FPV)) |
                   (xy & z80alu::F53));
}
// RLD: returns the new memory byte in v, the new A in a_out; flags from the new A, C kept.
Z80_ALU_FN z80_res z80_rld(uint8_t a, uint8_t mem, uint8_t f, uint8_t *a_out) {
  uint8_t m = (uint8_t)((mem << 4) | (a & 0x0F));
  uint8_t na = (uint8_t)((a & 0xF0) | (mem >> 4));
  *a_out = na;
  return {m, (uint8_t)(z80_sz53p(na) | (f & z80alu::FC))};
}
// RRD: as RLD, rotating the other way.
Z80_ALU_FN z80_res z80_rrd(uint8_t a, uint8_t mem, uint8_t f, uint8_t *a_out) {
  uint8_t m = (uint8_t)((a << 4) | (mem >> 4));
  uint8_t na = (uint8_t)((a & 0xF0) | (mem & 0x0F));
  *a_out = na;
  return {m, (uint8_t)(z80_sz53p(na) | (f & z80alu::FC))};
}

// ---------------------------------------------------------------- 16-bit arithmetic
// ADD HL,rr (and IX/IY): S Z P/V kept, H from bit 11, C from bit 15, N clear, F5/F3 from the
// result's high byte.
Z80_ALU_FN z80_res16 z80_add16(uint16_t a, uint16_t b, uint8_t f) {
  uint32_t r = (uint32_t)a + b;
  uint16_t v = (uint16_t)r;
  return {v, (uint8_t)((f & (z80alu::FS | z80alu::FZ | z80alu::FPV)) | ((v >> 8) & z80alu::F53) |
                       (((a ^ b ^ r) >> 8) & z80alu::FH) | (r >> 16))};
}
// ADC HL,rr: all flags from the 16-bit result (Z on all 16 bits, S/F5/F3 of the high byte).
Z80_ALU_FN z80_res16 z80_adc16(uint16_t a, uint16_t b, uint8_t carry) {
  uint32_t r = (uint32_t)a + b + (carry & 1);
  uint16_t v = (uint16_t)r;
  uint8_t f = (uint8_t)(((v >> 8) & (z80alu::FS | z80alu::F53)) | (v == 0 ? z80alu::FZ : 0) |
                        (((a ^ b ^ r) >> 8) & z80alu::FH) |
                        ((((a ^ ~b) & (a ^ r)) >> 13) & z80alu::FPV) | (r >> 16));
  return {v, f};
}
// SBC HL,rr: as ADC with N set and borrows.
Z80_ALU_FN z80_res16 z80_sbc16(uint16_t a, uint16_t b, uint8_t carry) {
  uint32_t r = (uint32_t)a - b - (carry & 1);
  uint16_t v = (uint16_t)r;
  uint8_t f = (uint8_t)(((v >> 8) & (z80alu::FS | z80alu::F53)) | (v == 0 ? z80alu::FZ : 0) |
                        (((a ^ b ^ r) >> 8) & z80alu::FH) |
                        ((((a ^ b) & (a ^ r)) >> 13) & z80alu::FPV) | ((r >> 16) & z80alu::FC) |
                        z80alu::FN);
  return {v, f};
}

// ---------------------------------------------------------------- loads and block transfers
// LD A,I / LD A,R: S Z F5 F3 from the value, H N clear, P/V = IFF2, C kept.
Z80_ALU_FN uint8_t z80_ld_air(uint8_t v, bool iff2, uint8_t f) {
  return (uint8_t)(z80_sz53(v) | (iff2 ? z80alu::FPV : 0) | (f & z80alu::FC));
}
// IN r,(C): S Z F5 F3 P from the value, H N clear, C kept.
Z80_ALU_FN uint8_t z80_in_flags(uint8_t v, uint8_t f) {
  return (uint8_t)(z80_sz53p(v) | (f & z80alu::FC));
}
// LDI/LDD/LDIR/LDDR, one transfer of byte v: S Z C kept, H N clear, P/V = (BC after != 0),
// F3 = bit 3 and F5 = bit 1 of (v + A).
Z80_ALU_FN uint8_t z80_ldi_flags(uint8_t v, uint8_t a, uint16_t bc_after, uint8_t f) {
  uint8_t n = (uint8_t)(v + a);
  return (uint8_t)((f & (z80alu::FS | z80alu::FZ | z80alu::FC)) | (bc_after ? z80alu::FPV : 0) |
                   (n & z80alu::F3) | ((n << 4) & z80alu::F5));
}
// CPI/CPD/CPIR/CPDR, one comparison of A with byte v: S Z H of A - v, N set, C kept,
// P/V = (BC after != 0); with n = A - v - H, F3 = bit 3 and F5 = bit 1 of n.
Z80_ALU_FN uint8_t z80_cpi_flags(uint8_t a, uint8_t v, uint16_t bc_after, uint8_t f) {
  uint8_t r = (uint8_t)(a - v);
  uint8_t h = (uint8_t)((a ^ v ^ r) & z80alu::FH);
  uint8_t n = (uint8_t)(r - (h ? 1 : 0));
  return (uint8_t)((z80_sz53(r) & (z80alu::FS | z80alu::FZ)) | h | z80alu::FN |
                   (f & z80alu::FC) | (bc_after ? z80alu::FPV : 0) | (n & z80alu::F3) |
                   ((n << 4) & z80alu::F5));
}
// INI/IND/OUTI/OUTD and their repeats, one transfer of byte v with B already decremented.
// k is the 8-bit companion: for INI (C + 1), for IND (C - 1), for OUTI/OUTD the new L.
// S Z F5 F3 from B; N = bit 7 of v; H and C set when v + k exceeds 255;
// P/V = parity of ((v + k) & 7) XOR B.
Z80_ALU_FN uint8_t z80_blockio_flags(uint8_t v, uint8_t k, uint8_t b) {
  unsigned t = (unsigned)v + k;
  uint8_t f = (uint8_t)(z80_sz53(b) | ((v >> 6) & z80alu::FN));
  if (t > 255) f |= z80alu::FH | z80alu::FC;
  f |= z80_sz53p((uint8_t)((t & 7) ^ b)) & z80alu::FPV;
  return f;
}
// When a block instruction repeats (BC or B not yet zero, or for CPIR/CPDR no match), the chip
// spends 5 more T-states decrementing PC by 2 and, as it does so, its F5 and F3 come from bits
// 13 and 11 of PC (the address of the instruction being repeated).
Z80_ALU_FN uint8_t z80_block_repeat_xy(uint8_t f, uint16_t pc) {
  return (uint8_t)((f & ~z80alu::F53) | ((pc >> 8) & z80alu::F53));
}
// A repeating INIR/INDR/OTIR/OTDR also changes H and P/V, because the chip's incrementer works
// on B during those extra cycles. f is the flag byte from z80_blockio_flags (with F5/F3 already
// taken from PC), v the byte moved, b the decremented B.
Z80_ALU_FN uint8_t z80_blockio_repeat_flags(uint8_t f, uint8_t v, uint8_t b) {
  uint8_t pv = f & z80alu::FPV;
  uint8_t h;
  if (f & z80alu::FC) {
    if (v & 0x80) {
      pv ^= (uint8_t)((z80_sz53p((uint8_t)((b - 1) & 7)) ^ z80alu::FPV) & z80alu::FPV);
      h = (b & 0x0F) == 0x00 ? z80alu::FH : 0;
    } else {
      pv ^= (uint8_t)((z80_sz53p((uint8_t)((b + 1) & 7)) ^ z80alu::FPV) & z80alu::FPV);
      h = (b & 0x0F) == 0x0F ? z80alu::FH : 0;
    }
  } else {
    pv ^= (uint8_t)((z80_sz53p((uint8_t)(b & 7)) ^ z80alu::FPV) & z80alu::FPV);
    h = 0;
  }
  return (uint8_t)((f & ~(z80alu::FPV | z80alu::FH)) | pv | h);
}

}  // namespace z80alu

#endif

#if !defined(Z80_ALU_QUALIFIED_ONLY) && !defined(QUIVRA_Z80_ALU_PLAIN_NAMES)
#define QUIVRA_Z80_ALU_PLAIN_NAMES
using z80alu::z80_sz53;
using z80alu::z80_sz53p;
using z80alu::z80_parity_even;
using z80alu::z80_add8;
using z80alu::z80_sub8;
using z80alu::z80_cp8;
using z80alu::z80_and8;
using z80alu::z80_xor8;
using z80alu::z80_or8;
using z80alu::z80_alu8;
using z80alu::z80_inc8;
using z80alu::z80_dec8;
using z80alu::z80_neg8;
using z80alu::z80_cpl;
using z80alu::z80_daa;
using z80alu::z80_scf;
using z80alu::z80_ccf;
using z80alu::z80_rot_a;
using z80alu::z80_shift;
using z80alu::z80_bit;
using z80alu::z80_rld;
using z80alu::z80_rrd;
using z80alu::z80_add16;
using z80alu::z80_adc16;
using z80alu::z80_sbc16;
using z80alu::z80_ld_air;
using z80alu::z80_in_flags;
using z80alu::z80_ldi_flags;
using z80alu::z80_cpi_flags;
using z80alu::z80_blockio_flags;
using z80alu::z80_block_repeat_xy;
using z80alu::z80_blockio_repeat_flags;
#endif
