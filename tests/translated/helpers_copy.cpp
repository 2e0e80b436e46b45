// The helper copies exactly as the generated units carry them, behind plain entry points
// for helpers_test.cpp (which cannot see both these and the interpreter's functions of the
// same names in one translation unit).
#include "translated/per_address.h"
#include "translated/helpers_src.h"

#include "helpers_copy.h"

namespace hc {

// The helper leaves its flags in the shared g_z80, so F is copied out only after the call; c is
// the incoming carry.
uint8_t add8(uint8_t a, uint8_t b, uint8_t c, uint8_t& f) { uint8_t r = z80_add8(a, b, c); f = g_z80.f; return r; }
uint8_t sub8(uint8_t a, uint8_t b, uint8_t c, uint8_t& f) { uint8_t r = z80_sub8(a, b, c); f = g_z80.f; return r; }
uint8_t cp8(uint8_t a, uint8_t b) { z80_cp8(a, b); return g_z80.f; }
// F is loaded with fin before the call because INC and DEC leave the carry flag as it was, so the
// old F is an input as well as an output.
uint8_t inc8(uint8_t v, uint8_t fin, uint8_t& f) { g_z80.f = fin; uint8_t r = z80_inc8(v); f = g_z80.f; return r; }
uint8_t dec8(uint8_t v, uint8_t fin, uint8_t& f) { g_z80.f = fin; uint8_t r = z80_dec8(v); f = g_z80.f; return r; }
// WZ is handed out next to F since the 16-bit helpers also leave a value there, which the tests
// check.
uint16_t add16(uint16_t a, uint16_t b, uint8_t fin, uint8_t& f, uint16_t& wz) { g_z80.f = fin; uint16_t r = z80_add16(a, b); f = g_z80.f; wz = g_z80.wz; return r; }
uint16_t adc16(uint16_t a, uint16_t b, uint8_t fin, uint8_t& f, uint16_t& wz) { g_z80.f = fin; uint16_t r = z80_adc16(a, b); f = g_z80.f; wz = g_z80.wz; return r; }
uint16_t sbc16(uint16_t a, uint16_t b, uint8_t fin, uint8_t& f, uint16_t& wz) { g_z80.f = fin; uint16_t r = z80_sbc16(a, b); f = g_z80.f; wz = g_z80.wz; return r; }
// The accumulator goes in and comes back through g_z80.a, and the adjustment also depends on the
// N, H and C bits of fin.
uint8_t daa(uint8_t a, uint8_t fin, uint8_t& f) { g_z80.a = a; g_z80.f = fin; z80_daa(); f = g_z80.f; return g_z80.a; }
uint8_t neg(uint8_t a, uint8_t& f) { g_z80.a = a; z80_neg(); f = g_z80.f; return g_z80.a; }
uint8_t scf(uint8_t a, uint8_t fin) { g_z80.a = a; g_z80.f = fin; z80_scf(); return g_z80.f; }
uint8_t ccf(uint8_t a, uint8_t fin) { g_z80.a = a; g_z80.f = fin; z80_ccf(); return g_z80.f; }
// op is a dense 0 to 5 index, not the opcode's own shift field. Rotates through carry (2 and 3)
// take their incoming bit from fin, so F must be set before the switch.
uint8_t shift(int op, uint8_t v, uint8_t fin, uint8_t& f) {
  g_z80.f = fin;
  uint8_t r = 0;
  switch (op) {
    case 0: r = z80_rlc(v); break;
    case 1: r = z80_rrc(v); break;
    case 2: r = z80_rl(v); break;
    case 3: r = z80_rr(v); break;
    case 4: r = z80_sla(v); break;
    // Every op outside 0 to 4 ends here, so an out-of-range value runs SRL rather than failing.
    default: r = z80_srl(v); break;
  }
  f = g_z80.f;
  return r;
}
uint16_t read16(uint16_t a) { return sms_read16(a); }
void write16(uint16_t a, uint16_t v) { sms_write16(a, v); }

}  // namespace hc
