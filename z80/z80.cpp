// Z80 interpreter: one flat switch per opcode table, the register file in the caller's record.
//
// Decoding follows the chip: a DD or FD prefix makes the next opcode use IX or IY in place of
// HL (and IXH/IXL, IYH/IYL in place of H and L where the opcode names H or L but not (HL));
// a prefix followed by another prefix is a step of its own (4 T-states, R + 1, no interrupt
// accepted after it); DD/FD before ED is ignored; DD CB d op and FD CB d op operate on
// (IX/IY+d) and, for every operation but BIT, also copy the result into the register the low
// three bits name. Every flag comes from z80_alu.h.
//
// One step is one instruction (or one idle step while halted), then interrupt acceptance: a
// requested NMI first, else a requested maskable interrupt if IFF1 is set and the instruction
// was not EI. In IM 0 the data byte is executed as an instruction; an instruction longer than
// one byte would take its further bytes from memory at PC (hosts supply RST opcodes).
//
// The record is accessed through the pointer the caller passes; the callbacks receive the same
// record (port callbacks) or its user pointer (memory callbacks) and may read it, so nothing is
// cached across a callback.
#include "z80/z80.h"
#include "z80/z80_alu.h"

#include <string.h>

#define ALWAYS_INLINE __attribute__((always_inline))

namespace {

using namespace z80alu;

// The decoders return the instruction's T-states in the low 16 bits and these facts above them.
constexpr uint32_t K_CYC = 0xFFFF;
constexpr uint32_t K_Q = 1u << 16;      // the instruction wrote F
constexpr uint32_t K_EI = 1u << 17;     // the instruction was EI: no maskable interrupt now
constexpr uint32_t K_LDAIR = 1u << 18;  // LD A,I or LD A,R: P/V reads 0 if an interrupt follows
constexpr uint32_t K_NOINT = 1u << 19;  // a prefix followed by another prefix: no interrupt now

ALWAYS_INLINE inline uint8_t rd(interp_state *z, uint16_t a) { return z->mem_read(z->user, a); }
ALWAYS_INLINE inline void wr(interp_state *z, uint16_t a, uint8_t v) { z->mem_write(z->user, a, v); }
ALWAYS_INLINE inline uint8_t fetch8(interp_state *z) { return rd(z, z->pc++); }
ALWAYS_INLINE inline uint16_t fetch16(interp_state *z) {
  uint8_t lo = rd(z, z->pc++);
  uint8_t hi = rd(z, z->pc++);
  return (uint16_t)(lo | (hi << 8));
}
ALWAYS_INLINE inline void inc_r(interp_state *z) { z->r = (uint8_t)((z->r & 0x80) | ((z->r + 1) & 0x7F)); }
// Pushes high byte first (to SP - 1), then the low byte (to SP - 2), as the chip does.
ALWAYS_INLINE inline void push16(interp_state *z, uint16_t v) {
  wr(z, --z->sp, (uint8_t)(v >> 8));
  wr(z, --z->sp, (uint8_t)v);
}
ALWAYS_INLINE inline uint16_t pop16(interp_state *z) {
  uint8_t lo = rd(z, z->sp++);
  uint8_t hi = rd(z, z->sp++);
  return (uint16_t)(lo | (hi << 8));
}

ALWAYS_INLINE inline uint8_t getf(const interp_state *z) { return tab.rev[z->flags]; }
#define FSET(v) (z->flags = tab.rev[(uint8_t)(v)], fl |= K_Q)
#define FGET() getf(z)

inline uint16_t bc(const interp_state *z) { return (uint16_t)((z->b << 8) | z->c); }
inline uint16_t de(const interp_state *z) { return (uint16_t)((z->d << 8) | z->e); }
inline void set_bc(interp_state *z, uint16_t v) { z->b = (uint8_t)(v >> 8); z->c = (uint8_t)v; }
inline void set_de(interp_state *z, uint16_t v) { z->d = (uint8_t)(v >> 8); z->e = (uint8_t)v; }

// HL, IX or IY by prefix mode M (0 none, 1 DD, 2 FD).
template <int M> ALWAYS_INLINE inline uint16_t get_hl(const interp_state *z) {
  return M == 0 ? (uint16_t)((z->h << 8) | z->l) : M == 1 ? z->ix : z->iy;
}
template <int M> ALWAYS_INLINE inline void set_hl(interp_state *z, uint16_t v) {
  if (M == 0) { z->h = (uint8_t)(v >> 8); z->l = (uint8_t)v; }
  else if (M == 1) z->ix = v;
  else z->iy = v;
}
// Register by its 3-bit code (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A); 4 and 5 are IXH/IXL or
// IYH/IYL under a prefix. Code 6 is never passed.
template <int M> ALWAYS_INLINE inline uint8_t get8(const interp_state *z, int r) {
  switch (r) {
    case 0: return z->b;
    case 1: return z->c;
    case 2: return z->d;
    case 3: return z->e;
    case 4: return M == 0 ? z->h : (uint8_t)(get_hl<M>(z) >> 8);
    case 5: return M == 0 ? z->l : (uint8_t)get_hl<M>(z);
    default: return z->a;
  }
}
template <int M> ALWAYS_INLINE inline void set8(interp_state *z, int r, uint8_t v) {
  switch (r) {
    case 0: z->b = v; break;
    case 1: z->c = v; break;
    case 2: z->d = v; break;
    case 3: z->e = v; break;
    case 4:
      if (M == 0) z->h = v;
      else set_hl<M>(z, (uint16_t)((get_hl<M>(z) & 0x00FF) | (v << 8)));
      break;
    case 5:
      if (M == 0) z->l = v;
      else set_hl<M>(z, (uint16_t)((get_hl<M>(z) & 0xFF00) | v));
      break;
    default: z->a = v; break;
  }
}
// Register pair by its 2-bit code (0 BC, 1 DE, 2 HL/IX/IY, 3 SP).
template <int M> ALWAYS_INLINE inline uint16_t get_rp(const interp_state *z, int p) {
  switch (p) {
    case 0: return bc(z);
    case 1: return de(z);
    case 2: return get_hl<M>(z);
    default: return z->sp;
  }
}
template <int M> ALWAYS_INLINE inline void set_rp(interp_state *z, int p, uint16_t v) {
  switch (p) {
    case 0: set_bc(z, v); break;
    case 1: set_de(z, v); break;
    case 2: set_hl<M>(z, v); break;
    default: z->sp = v; break;
  }
}
// Condition by its 3-bit code (NZ Z NC C PO PE P M), tested on the reversed flag bits.
ALWAYS_INLINE inline bool cond(const interp_state *z, int cc) {
  static const uint8_t mask[4] = {Z80_FL_Z, Z80_FL_C, Z80_FL_PV, Z80_FL_S};
  bool set = (z->flags & mask[cc >> 1]) != 0;
  return (cc & 1) ? set : !set;
}
// Address of the memory operand of an (HL) form: HL, or IX/IY + d with d fetched here, which
// costs 8 T-states more and leaves the address in WZ.
template <int M> ALWAYS_INLINE inline uint16_t ea(interp_state *z, uint32_t &cyc) {
  if (M == 0) return get_hl<0>(z);
  int8_t d = (int8_t)fetch8(z);
  uint16_t a = (uint16_t)(get_hl<M>(z) + d);
  z->wz = a;
  cyc += 8;
  return a;
}

uint32_t exec_ed(interp_state *z);
uint32_t exec_im0(interp_state *z, uint8_t op);
uint32_t exec_cb(interp_state *z);
template <int M> uint32_t exec_xycb(interp_state *z);
template <int M> uint32_t exec_prefixed(interp_state *z);

// One instruction from its opcode (already fetched, R already counted). Returns its T-states;
// under a prefix the prefix's own 4 are added by the caller.
template <int M> ALWAYS_INLINE inline uint32_t exec(interp_state *z, uint8_t op) {
  uint32_t cyc = 0, fl = 0;
  switch (op) {
#define LDRR(d, s) case 0x40 + (d) * 8 + (s): set8<M>(z, d, get8<M>(z, s)); return 4 | fl;
#define LDRM(d) case 0x46 + (d) * 8: { uint16_t a_ = ea<M>(z, cyc); set8<0>(z, d, rd(z, a_)); return (cyc + 7) | fl; }
#define LDMR(s) case 0x70 + (s): { uint16_t a_ = ea<M>(z, cyc); wr(z, a_, get8<0>(z, s)); return (cyc + 7) | fl; }
#define LD_ROW(d) LDRR(d, 0) LDRR(d, 1) LDRR(d, 2) LDRR(d, 3) LDRR(d, 4) LDRR(d, 5) LDRM(d) LDRR(d, 7)
    LD_ROW(0) LD_ROW(1) LD_ROW(2) LD_ROW(3) LD_ROW(4) LD_ROW(5) LD_ROW(7)
    LDMR(0) LDMR(1) LDMR(2) LDMR(3) LDMR(4) LDMR(5) LDMR(7)
#define ALUR(o, s) case 0x80 + (o) * 8 + (s): { z80_res r_ = z80_alu8(o, z->a, get8<M>(z, s), FGET()); z->a = r_.v; FSET(r_.f); return 4 | fl; }
#define ALUM(o) case 0x86 + (o) * 8: { uint16_t a_ = ea<M>(z, cyc); z80_res r_ = z80_alu8(o, z->a, rd(z, a_), FGET()); z->a = r_.v; FSET(r_.f); return (cyc + 7) | fl; }
#define ALUN(o) case 0xC6 + (o) * 8: { uint8_t n_ = fetch8(z); z80_res r_ = z80_alu8(o, z->a, n_, FGET()); z->a = r_.v; FSET(r_.f); return 7 | fl; }
#define ALU_ROW(o) ALUR(o, 0) ALUR(o, 1) ALUR(o, 2) ALUR(o, 3) ALUR(o, 4) ALUR(o, 5) ALUM(o) ALUR(o, 7) ALUN(o)
    ALU_ROW(0) ALU_ROW(1) ALU_ROW(2) ALU_ROW(3) ALU_ROW(4) ALU_ROW(5) ALU_ROW(6) ALU_ROW(7)
#define INCDEC(r) \
  case 0x04 + (r) * 8: { z80_res r_ = z80_inc8(get8<M>(z, r), FGET()); set8<M>(z, r, r_.v); FSET(r_.f); return 4 | fl; } \
  case 0x05 + (r) * 8: { z80_res r_ = z80_dec8(get8<M>(z, r), FGET()); set8<M>(z, r, r_.v); FSET(r_.f); return 4 | fl; } \
  case 0x06 + (r) * 8: set8<M>(z, r, fetch8(z)); return 7 | fl;
    INCDEC(0) INCDEC(1) INCDEC(2) INCDEC(3) INCDEC(4) INCDEC(5) INCDEC(7)
#define RP_OPS(p) \
  case 0x01 + (p) * 16: set_rp<M>(z, p, fetch16(z)); return 10 | fl; \
  case 0x03 + (p) * 16: set_rp<M>(z, p, (uint16_t)(get_rp<M>(z, p) + 1)); return 6 | fl; \
  case 0x0B + (p) * 16: set_rp<M>(z, p, (uint16_t)(get_rp<M>(z, p) - 1)); return 6 | fl; \
  case 0x09 + (p) * 16: { uint16_t hl_ = get_hl<M>(z); z80_res16 r_ = z80_add16(hl_, get_rp<M>(z, p), FGET()); \
    set_hl<M>(z, r_.v); FSET(r_.f); z->wz = (uint16_t)(hl_ + 1); return 11 | fl; }
    RP_OPS(0) RP_OPS(1) RP_OPS(2) RP_OPS(3)
#define CC_OPS(cc) \
  case 0xC0 + (cc) * 8: if (cond(z, cc)) { z->pc = z->wz = pop16(z); return 11 | fl; } return 5 | fl; \
  case 0xC2 + (cc) * 8: { uint16_t a_ = fetch16(z); z->wz = a_; if (cond(z, cc)) z->pc = a_; return 10 | fl; } \
  case 0xC4 + (cc) * 8: { uint16_t a_ = fetch16(z); z->wz = a_; \
    if (cond(z, cc)) { push16(z, z->pc); z->pc = a_; return 17 | fl; } return 10 | fl; } \
  case 0xC7 + (cc) * 8: push16(z, z->pc); z->pc = z->wz = (uint16_t)((cc) * 8); return 11 | fl;
    CC_OPS(0) CC_OPS(1) CC_OPS(2) CC_OPS(3) CC_OPS(4) CC_OPS(5) CC_OPS(6) CC_OPS(7)
#define JR_CC(cc) \
  case 0x20 + (cc) * 8: { int8_t d_ = (int8_t)fetch8(z); \
    if (cond(z, cc)) { z->pc = z->wz = (uint16_t)(z->pc + d_); return 12 | fl; } return 7 | fl; }
    JR_CC(0) JR_CC(1) JR_CC(2) JR_CC(3)
    case 0x00: return 4 | fl;
    case 0x02: { uint16_t a = bc(z); wr(z, a, z->a); z->wz = (uint16_t)(((a + 1) & 0xFF) | (z->a << 8)); return 7 | fl; }
    case 0x12: { uint16_t a = de(z); wr(z, a, z->a); z->wz = (uint16_t)(((a + 1) & 0xFF) | (z->a << 8)); return 7 | fl; }
    case 0x0A: { uint16_t a = bc(z); z->a = rd(z, a); z->wz = (uint16_t)(a + 1); return 7 | fl; }
    case 0x1A: { uint16_t a = de(z); z->a = rd(z, a); z->wz = (uint16_t)(a + 1); return 7 | fl; }
    case 0x22: {
      uint16_t a = fetch16(z), v = get_hl<M>(z);
      wr(z, a, (uint8_t)v);
      wr(z, (uint16_t)(a + 1), (uint8_t)(v >> 8));
      z->wz = (uint16_t)(a + 1);
      return 16 | fl;
    }
    case 0x2A: {
      uint16_t a = fetch16(z);
      uint8_t lo = rd(z, a);
      uint8_t hi = rd(z, (uint16_t)(a + 1));
      set_hl<M>(z, (uint16_t)(lo | (hi << 8)));
      z->wz = (uint16_t)(a + 1);
      return 16 | fl;
    }
    case 0x32: { uint16_t a = fetch16(z); wr(z, a, z->a); z->wz = (uint16_t)(((a + 1) & 0xFF) | (z->a << 8)); return 13 | fl; }
    case 0x3A: { uint16_t a = fetch16(z); z->a = rd(z, a); z->wz = (uint16_t)(a + 1); return 13 | fl; }
#define ROT_A(o) case 0x07 + (o) * 8: { z80_res r_ = z80_rot_a(o, z->a, FGET()); z->a = r_.v; FSET(r_.f); return 4 | fl; }
    ROT_A(0) ROT_A(1) ROT_A(2) ROT_A(3)
    case 0x08: {
      uint8_t t = z->a; z->a = z->a_; z->a_ = t;
      uint8_t f = FGET(); z->flags = tab.rev[z->f_]; z->f_ = f;
      return 4 | fl;
    }
    case 0x10: {
      int8_t d = (int8_t)fetch8(z);
      if (--z->b) { z->pc = z->wz = (uint16_t)(z->pc + d); return 13 | fl; }
      return 8 | fl;
    }
    case 0x18: { int8_t d = (int8_t)fetch8(z); z->pc = z->wz = (uint16_t)(z->pc + d); return 12 | fl; }
    case 0x27: { z80_res r = z80_daa(z->a, FGET()); z->a = r.v; FSET(r.f); return 4 | fl; }
    case 0x2F: { z80_res r = z80_cpl(z->a, FGET()); z->a = r.v; FSET(r.f); return 4 | fl; }
    case 0x37: FSET(z80_scf(z->a, FGET(), (z->state & Z80_Q_SET) != 0)); return 4 | fl;
    case 0x3F: FSET(z80_ccf(z->a, FGET(), (z->state & Z80_Q_SET) != 0)); return 4 | fl;
    case 0x34: {
      uint16_t a = ea<M>(z, cyc);
      z80_res r = z80_inc8(rd(z, a), FGET());
      wr(z, a, r.v);
      FSET(r.f);
      return (cyc + 11) | fl;
    }
    case 0x35: {
      uint16_t a = ea<M>(z, cyc);
      z80_res r = z80_dec8(rd(z, a), FGET());
      wr(z, a, r.v);
      FSET(r.f);
      return (cyc + 11) | fl;
    }
    case 0x36: {
      if (M == 0) { uint8_t n = fetch8(z); wr(z, get_hl<0>(z), n); return 10 | fl; }
      int8_t d = (int8_t)fetch8(z);
      uint8_t n = fetch8(z);
      uint16_t a = (uint16_t)(get_hl<M>(z) + d);
      z->wz = a;
      wr(z, a, n);
      return 15 | fl;
    }
    case 0x76: z->state |= Z80_HALTED; return 4 | fl;
    case 0xC9: z->pc = z->wz = pop16(z); return 10 | fl;
    case 0xC1: set_bc(z, pop16(z)); return 10 | fl;
    case 0xD1: set_de(z, pop16(z)); return 10 | fl;
    case 0xE1: set_hl<M>(z, pop16(z)); return 10 | fl;
    case 0xF1: { uint16_t v = pop16(z); z->a = (uint8_t)(v >> 8); z->flags = tab.rev[v & 0xFF]; return 10 | fl; }
    case 0xC5: push16(z, bc(z)); return 11 | fl;
    case 0xD5: push16(z, de(z)); return 11 | fl;
    case 0xE5: push16(z, get_hl<M>(z)); return 11 | fl;
    case 0xF5: push16(z, (uint16_t)((z->a << 8) | FGET())); return 11 | fl;
    case 0xC3: z->pc = z->wz = fetch16(z); return 10 | fl;
    case 0xCD: { uint16_t a = fetch16(z); z->wz = a; push16(z, z->pc); z->pc = a; return 17 | fl; }
    case 0xCB: return (M == 0 ? exec_cb(z) : exec_xycb<M>(z)) | fl;
    case 0xD3: {
      uint8_t n = fetch8(z);
      z->wz = (uint16_t)(((n + 1) & 0xFF) | (z->a << 8));
      z->io_out(z, n, z->a);
      return 11 | fl;
    }
    case 0xDB: {
      uint8_t n = fetch8(z);
      z->wz = (uint16_t)(((z->a << 8) | n) + 1);
      z->a = z->io_in(z, n);
      return 11 | fl;
    }
    case 0xD9: {
      uint8_t t;
      t = z->b; z->b = z->b_; z->b_ = t;
      t = z->c; z->c = z->c_; z->c_ = t;
      t = z->d; z->d = z->d_; z->d_ = t;
      t = z->e; z->e = z->e_; z->e_ = t;
      t = z->h; z->h = z->h_; z->h_ = t;
      t = z->l; z->l = z->l_; z->l_ = t;
      return 4 | fl;
    }
    case 0xDD: return (4 + exec_prefixed<1>(z)) | fl;
    case 0xFD: return (4 + exec_prefixed<2>(z)) | fl;
    case 0xED: return (exec_ed(z)) | fl;
    case 0xE3: {
      uint16_t sp = z->sp;
      uint8_t lo = rd(z, sp);
      uint8_t hi = rd(z, (uint16_t)(sp + 1));
      uint16_t v = get_hl<M>(z);
      wr(z, (uint16_t)(sp + 1), (uint8_t)(v >> 8));
      wr(z, sp, (uint8_t)v);
      z->wz = (uint16_t)(lo | (hi << 8));
      set_hl<M>(z, z->wz);
      return 19 | fl;
    }
    case 0xE9: z->pc = get_hl<M>(z); return 4 | fl;
    case 0xEB: {
      uint8_t t;
      t = z->d; z->d = z->h; z->h = t;
      t = z->e; z->e = z->l; z->l = t;
      return 4 | fl;
    }
    case 0xF3: z->state &= (uint8_t)~(Z80_IFF1 | Z80_IFF2); return 4 | fl;
    case 0xFB: z->state |= Z80_IFF1 | Z80_IFF2; fl |= K_EI; return 4 | fl;
    case 0xF9: z->sp = get_hl<M>(z); return 6 | fl;
    default: return 4 | fl;  // not reached: every opcode has a case
#undef LDRR
#undef LDRM
#undef LDMR
#undef LD_ROW
#undef ALUR
#undef ALUM
#undef ALUN
#undef ALU_ROW
#undef INCDEC
#undef RP_OPS
#undef CC_OPS
#undef JR_CC
#undef ROT_A
  }
}

// After a DD (M 1) or FD (M 2) prefix: T-states of what follows the prefix byte. A prefix
// followed by another DD or FD acts alone, as the chip does: the step ends after it (4 T-states,
// no interrupt accepted) with PC on the next prefix, which starts the next step. This also
// keeps a run of prefixes from looping inside one step.
template <int M> uint32_t exec_prefixed(interp_state *z) {
  uint8_t op = fetch8(z);
  switch (op) {
    case 0xDD: case 0xFD:
      z->pc = (uint16_t)(z->pc - 1);
      return K_NOINT | ((z->state & Z80_Q_SET) ? K_Q : 0);
    case 0xED: inc_r(z); return exec_ed(z);
    default: inc_r(z); return exec<M>(z, op);
  }
}

// The maskable interrupt's IM 0 instruction (a separate copy of the main decoder).
__attribute__((noinline)) uint32_t exec_im0(interp_state *z, uint8_t op) { return exec<0>(z, op); }

// Register by code for the CB and ED tables (no prefix substitution); 6 is not passed.
ALWAYS_INLINE inline uint8_t *reg8p(interp_state *z, int r) {
  switch (r) {
    case 0: return &z->b;
    case 1: return &z->c;
    case 2: return &z->d;
    case 3: return &z->e;
    case 4: return &z->h;
    case 5: return &z->l;
    default: return &z->a;
  }
}

uint32_t exec_cb(interp_state *z) {
  uint32_t fl = 0;
  uint8_t op = fetch8(z);
  inc_r(z);
  int x = op >> 6, y = (op >> 3) & 7, r = op & 7;
  if (r == 6) {
    uint16_t a = get_hl<0>(z);
    uint8_t v = rd(z, a);
    switch (x) {
      case 0: { z80_res res = z80_shift(y, v, FGET()); wr(z, a, res.v); FSET(res.f); return 15 | fl; }
      case 1: FSET(z80_bit(y, v, (uint8_t)(z->wz >> 8), FGET())); return 12 | fl;
      case 2: wr(z, a, (uint8_t)(v & ~(1u << y))); return 15 | fl;
      default: wr(z, a, (uint8_t)(v | (1u << y))); return 15 | fl;
    }
  }
  uint8_t *p = reg8p(z, r);
  switch (x) {
    case 0: { z80_res res = z80_shift(y, *p, FGET()); *p = res.v; FSET(res.f); return 8 | fl; }
    case 1: FSET(z80_bit(y, *p, *p, FGET())); return 8 | fl;
    case 2: *p = (uint8_t)(*p & ~(1u << y)); return 8 | fl;
    default: *p = (uint8_t)(*p | (1u << y)); return 8 | fl;
  }
}

// DD CB d op / FD CB d op, after the CB byte: T-states after the prefix (19, BIT 16).
template <int M> uint32_t exec_xycb(interp_state *z) {
  uint32_t fl = 0;
  int8_t d = (int8_t)fetch8(z);
  uint8_t op = fetch8(z);
  uint16_t a = (uint16_t)(get_hl<M>(z) + d);
  z->wz = a;
  uint8_t v = rd(z, a);
  int x = op >> 6, y = (op >> 3) & 7, r = op & 7;
  uint8_t res;
  switch (x) {
    case 0: { z80_res s = z80_shift(y, v, FGET()); res = s.v; FSET(s.f); break; }
    case 1: FSET(z80_bit(y, v, (uint8_t)(a >> 8), FGET())); return 16 | fl;
    case 2: res = (uint8_t)(v & ~(1u << y)); break;
    default: res = (uint8_t)(v | (1u << y)); break;
  }
  wr(z, a, res);
  if (r != 6) *reg8p(z, r) = res;
  return 19 | fl;
}

uint32_t exec_ed(interp_state *z) {
  uint32_t fl = 0;
  uint8_t op = fetch8(z);
  inc_r(z);
  if (op >= 0x40 && op < 0x80) {
    int y = (op >> 3) & 7, p = y >> 1;
    switch (op & 7) {
      case 0: {  // IN r,(C); IN (C) sets flags only
        uint16_t port = bc(z);
        uint8_t v = z->io_in(z, z->c);
        if (y != 6) *reg8p(z, y) = v;
        FSET(z80_in_flags(v, FGET()));
        z->wz = (uint16_t)(port + 1);
        return 12 | fl;
      }
      case 1: {  // OUT (C),r; OUT (C),0 for code 6
        uint16_t port = bc(z);
        z->io_out(z, z->c, y == 6 ? 0 : *reg8p(z, y));
        z->wz = (uint16_t)(port + 1);
        return 12 | fl;
      }
      case 2: {  // SBC HL,rr / ADC HL,rr
        uint16_t hl = get_hl<0>(z);
        uint16_t v = get_rp<0>(z, p);
        z80_res16 r = (y & 1) ? z80_adc16(hl, v, FGET() & FC) : z80_sbc16(hl, v, FGET() & FC);
        set_hl<0>(z, r.v);
        FSET(r.f);
        z->wz = (uint16_t)(hl + 1);
        return 15 | fl;
      }
      case 3: {  // LD (nn),rr / LD rr,(nn)
        uint16_t a = fetch16(z);
        if (y & 1) {
          uint8_t lo = rd(z, a);
          uint8_t hi = rd(z, (uint16_t)(a + 1));
          set_rp<0>(z, p, (uint16_t)(lo | (hi << 8)));
        } else {
          uint16_t v = get_rp<0>(z, p);
          wr(z, a, (uint8_t)v);
          wr(z, (uint16_t)(a + 1), (uint8_t)(v >> 8));
        }
        z->wz = (uint16_t)(a + 1);
        return 20 | fl;
      }
      case 4: { z80_res r = z80_neg8(z->a); z->a = r.v; FSET(r.f); return 8 | fl; }
      case 5:  // RETN, RETI: both copy IFF2 into IFF1
        z->pc = z->wz = pop16(z);
        z->state = (uint8_t)((z->state & ~Z80_IFF1) | ((z->state >> 1) & Z80_IFF1));
        return 14 | fl;
      case 6: {
        static const uint8_t mode[8] = {0, 0, 1, 2, 0, 0, 1, 2};
        z->im = mode[y];
        return 8 | fl;
      }
      default:
        switch (y) {
          case 0: z->i = z->a; return 9 | fl;
          case 1: z->r = z->a; return 9 | fl;
          case 2:
            z->a = z->i;
            FSET(z80_ld_air(z->a, (z->state & Z80_IFF2) != 0, FGET()));
            fl |= K_LDAIR;
            return 9 | fl;
          case 3:
            z->a = z->r;
            FSET(z80_ld_air(z->a, (z->state & Z80_IFF2) != 0, FGET()));
            fl |= K_LDAIR;
            return 9 | fl;
          case 4: case 5: {
            uint16_t a = get_hl<0>(z);
            uint8_t na;
            z80_res r = y == 4 ? z80_rrd(z->a, rd(z, a), FGET(), &na) : z80_rld(z->a, rd(z, a), FGET(), &na);
            wr(z, a, r.v);
            z->a = na;
            FSET(r.f);
            z->wz = (uint16_t)(a + 1);
            return 18 | fl;
          }
          default: return 8 | fl;
        }
    }
  }
  if (op < 0xA0 || op > 0xBB || (op & 7) > 3) return 8 | fl;  // no operation
  const bool dec = (op & 0x08) != 0, rep = (op & 0x10) != 0;
  const uint16_t step = dec ? 0xFFFF : 1;
  switch (op & 3) {
    case 0: {  // LDI LDD LDIR LDDR
      uint16_t hl = get_hl<0>(z), dst = de(z);
      uint8_t v = rd(z, hl);
      wr(z, dst, v);
      set_hl<0>(z, (uint16_t)(hl + step));
      set_de(z, (uint16_t)(dst + step));
      uint16_t n = (uint16_t)(bc(z) - 1);
      set_bc(z, n);
      uint8_t f = z80_ldi_flags(v, z->a, n, FGET());
      if (rep && n) {
        z->pc = (uint16_t)(z->pc - 2);
        z->wz = (uint16_t)(z->pc + 1);
        FSET(z80_block_repeat_xy(f, z->pc));
        return 21 | fl;
      }
      FSET(f);
      return 16 | fl;
    }
    case 1: {  // CPI CPD CPIR CPDR
      uint16_t hl = get_hl<0>(z);
      uint8_t v = rd(z, hl);
      set_hl<0>(z, (uint16_t)(hl + step));
      uint16_t n = (uint16_t)(bc(z) - 1);
      set_bc(z, n);
      uint8_t f = z80_cpi_flags(z->a, v, n, FGET());
      if (rep && n && v != z->a) {
        z->pc = (uint16_t)(z->pc - 2);
        z->wz = (uint16_t)(z->pc + 1);
        FSET(z80_block_repeat_xy(f, z->pc));
        return 21 | fl;
      }
      z->wz = (uint16_t)(z->wz + step);
      FSET(f);
      return 16 | fl;
    }
    case 2: {  // INI IND INIR INDR
      uint16_t port = bc(z);
      uint8_t v = z->io_in(z, z->c);
      uint16_t hl = get_hl<0>(z);
      wr(z, hl, v);
      set_hl<0>(z, (uint16_t)(hl + step));
      z->wz = (uint16_t)(port + step);
      uint8_t b = --z->b;
      uint8_t f = z80_blockio_flags(v, (uint8_t)(z->c + step), b);
      if (rep && b) {
        z->pc = (uint16_t)(z->pc - 2);
        z->wz = (uint16_t)(z->pc + 1);
        FSET(z80_blockio_repeat_flags(z80_block_repeat_xy(f, z->pc), v, b));
        return 21 | fl;
      }
      FSET(f);
      return 16 | fl;
    }
    default: {  // OUTI OUTD OTIR OTDR
      uint16_t hl = get_hl<0>(z);
      uint8_t v = rd(z, hl);
      uint8_t b = --z->b;
      z->io_out(z, z->c, v);
      set_hl<0>(z, (uint16_t)(hl + step));
      z->wz = (uint16_t)(bc(z) + step);
      uint8_t f = z80_blockio_flags(v, z->l, b);
      if (rep && b) {
        z->pc = (uint16_t)(z->pc - 2);
        z->wz = (uint16_t)(z->pc + 1);
        FSET(z80_blockio_repeat_flags(z80_block_repeat_xy(f, z->pc), v, b));
        return 21 | fl;
      }
      FSET(f);
      return 16 | fl;
    }
  }
}

// Interrupt acceptance at the end of a step; k is what the step's decoder returned. Returns the
// acceptance's T-states (0 when nothing is taken).
__attribute__((noinline)) uint32_t take_interrupt(interp_state *z, uint32_t k) {
  if (k & K_NOINT) return 0;
  if (z->state & Z80_NMI_REQ) {
    z->state &= (uint8_t)~(Z80_NMI_REQ | Z80_HALTED | Z80_IFF1 | Z80_Q_SET);
    inc_r(z);
    push16(z, z->pc);
    z->pc = z->wz = 0x0066;
    return 11;
  }
  if ((z->state & (Z80_INT_REQ | Z80_IFF1)) != (Z80_INT_REQ | Z80_IFF1) || (k & K_EI)) return 0;
  z->state &= (uint8_t)~(Z80_INT_REQ | Z80_HALTED | Z80_IFF1 | Z80_IFF2 | Z80_Q_SET);
  // LD A,I / LD A,R copy IFF2 into P/V while the acceptance is already clearing it: the
  // flag reads as 0 when an interrupt follows them.
  if (k & K_LDAIR) z->flags &= (uint8_t)~Z80_FL_PV;
  inc_r(z);
  switch (z->im) {
    case 0: {
      // The data byte on the bus is executed as an instruction (normally an RST), with two
      // extra wait states in the acknowledge cycle.
      uint32_t t = exec_im0(z, z->int_data);
      if (t & K_Q) z->state |= Z80_Q_SET;
      return 2 + (t & K_CYC);
    }
    case 2: {
      push16(z, z->pc);
      uint16_t v = (uint16_t)((z->i << 8) | z->int_data);
      uint8_t lo = rd(z, v);
      uint8_t hi = rd(z, (uint16_t)(v + 1));
      z->pc = z->wz = (uint16_t)(lo | (hi << 8));
      return 19;
    }
    default:
      push16(z, z->pc);
      z->pc = z->wz = 0x0038;
      return 13;
  }
}

}  // namespace

void z80_init(interp_state *z) {
  memset(z, 0, sizeof *z);
  // Power-on: PC, I, R, IFF1/IFF2 and IM are 0; AF and SP read as all ones on real parts.
  z->a = 0xFF;
  z->flags = 0xFF;
  z->sp = 0xFFFF;
}

void z80_step(interp_state *z) {
  uint32_t k;
  if (z->state & Z80_HALTED) {
    inc_r(z);  // the chip keeps fetching (and ignoring) opcodes while halted
    k = 4;
  } else {
    uint8_t op = fetch8(z);
    inc_r(z);
    k = exec<0>(z, op);
  }
  z->ei_delay = (k & K_EI) ? 1 : 0;
  z->state = (uint8_t)((z->state & ~Z80_Q_SET) | ((k & K_Q) ? Z80_Q_SET : 0));
  uint32_t cyc = k & K_CYC;
  if (z->state & (Z80_NMI_REQ | Z80_INT_REQ)) cyc += take_interrupt(z, k);
  z->cycles += cyc;
}

void z80_gen_int(interp_state *z, uint8_t data) {
  z->int_data = data;
  z->state |= Z80_INT_REQ;
}

void z80_gen_nmi(interp_state *z) { z->state |= Z80_NMI_REQ; }
