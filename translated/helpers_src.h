// The flag and 16-bit bus helpers of the per-address translation, one definition each.
//
// This file is the single source of the helper copies: quivra-recompiler embeds it and
// copies into each generated unit exactly the blocks its cases call (as static functions,
// so every unit has its own private copy). Tests include it directly, after
// translated/per_address.h, to hold the helpers against the Z80 interpreter.
// Each block starts with a "@helper <name>" line; its first code line is the signature.

// @helper sms_read16
static uint16_t sms_read16(uint16_t a) {
  uint8_t lo = sms_read8(a);
  uint8_t hi = sms_read8((uint16_t)(a + 1));
  return (uint16_t)(lo | (hi << 8));
}

// @helper sms_write16
static void sms_write16(uint16_t a, uint16_t v) {
  sms_write8(a, (uint8_t)v);
  sms_write8((uint16_t)(a + 1), (uint8_t)(v >> 8));
}

// @helper z80_add8
static uint8_t z80_add8(uint8_t a, uint8_t b, uint8_t carry) {
  unsigned s = (unsigned)a + b + carry;
  uint8_t r = (uint8_t)s;
  g_z80.f = (uint8_t)(QV_SZ53(r) | (((a & 0x0F) + (b & 0x0F) + carry) & 0x10) |
                      (((~(a ^ b) & (a ^ r)) >> 5) & 0x04) | (s >> 8));
  return r;
}

// @helper z80_sub8
static uint8_t z80_sub8(uint8_t a, uint8_t b, uint8_t borrow) {
  int s = (int)a - b - borrow;
  uint8_t r = (uint8_t)s;
  g_z80.f = (uint8_t)(QV_SZ53(r) | ((((a & 0x0F) - (b & 0x0F) - borrow) < 0) ? 0x10 : 0x00) |
                      ((((a ^ b) & (a ^ r)) >> 5) & 0x04) | 0x02 | (s < 0 ? 0x01 : 0x00));
  return r;
}

// @helper z80_cp8
static void z80_cp8(uint8_t a, uint8_t b) {
  int s = (int)a - b;
  uint8_t r = (uint8_t)s;
  g_z80.f = (uint8_t)((r & 0x80) | (r == 0 ? 0x40 : 0x00) | (b & 0x28) |
                      ((((a & 0x0F) - (b & 0x0F)) < 0) ? 0x10 : 0x00) |
                      ((((a ^ b) & (a ^ r)) >> 5) & 0x04) | 0x02 | (s < 0 ? 0x01 : 0x00));
}

// @helper z80_inc8
static uint8_t z80_inc8(uint8_t v) {
  uint8_t r = (uint8_t)(v + 1);
  g_z80.f = (uint8_t)((g_z80.f & 0x01) | QV_SZ53(r) | ((v & 0x0F) == 0x0F ? 0x10 : 0x00) |
                      (v == 0x7F ? 0x04 : 0x00));
  return r;
}

// @helper z80_dec8
static uint8_t z80_dec8(uint8_t v) {
  uint8_t r = (uint8_t)(v - 1);
  g_z80.f = (uint8_t)((g_z80.f & 0x01) | QV_SZ53(r) | ((v & 0x0F) == 0x00 ? 0x10 : 0x00) |
                      (v == 0x80 ? 0x04 : 0x00) | 0x02);
  return r;
}

// @helper z80_add16
static uint16_t z80_add16(uint16_t a, uint16_t b) {
  unsigned s = (unsigned)a + b;
  uint16_t r = (uint16_t)s;
  g_z80.f = (uint8_t)((g_z80.f & 0xC4) | ((r >> 8) & 0x28) |
                      ((((a & 0x0FFF) + (b & 0x0FFF)) >> 8) & 0x10) | (s >> 16));
  g_z80.wz = (uint16_t)(a + 1);
  return r;
}

// @helper z80_adc16
static uint16_t z80_adc16(uint16_t a, uint16_t b) {
  unsigned c = g_z80.f & 0x01;
  unsigned s = (unsigned)a + b + c;
  uint16_t r = (uint16_t)s;
  g_z80.f = (uint8_t)(((r >> 8) & 0xA8) | (r == 0 ? 0x40 : 0x00) |
                      ((((a & 0x0FFF) + (b & 0x0FFF) + c) >> 8) & 0x10) |
                      (((~(a ^ b) & (a ^ r)) >> 13) & 0x04) | (s >> 16));
  g_z80.wz = (uint16_t)(a + 1);
  return r;
}

// @helper z80_sbc16
static uint16_t z80_sbc16(uint16_t a, uint16_t b) {
  int c = g_z80.f & 0x01;
  int s = (int)a - b - c;
  uint16_t r = (uint16_t)s;
  g_z80.f = (uint8_t)(((r >> 8) & 0xA8) | (r == 0 ? 0x40 : 0x00) |
                      ((((a & 0x0FFF) - (b & 0x0FFF) - c) < 0) ? 0x10 : 0x00) |
                      ((((a ^ b) & (a ^ r)) >> 13) & 0x04) | 0x02 | (s < 0 ? 0x01 : 0x00));
  g_z80.wz = (uint16_t)(a + 1);
  return r;
}

// @helper z80_daa
static void z80_daa(void) {
  uint8_t a = g_z80.a, f = g_z80.f;
  int c = f & 0x01, h = (f >> 4) & 1, n = (f >> 1) & 1;
  uint8_t d = 0;
  if (h || (a & 0x0F) > 9) d = 0x06;
  if (c || a > 0x99) d = (uint8_t)(d + 0x60);
  uint8_t r = (uint8_t)(n ? a - d : a + d);
  int nc = c || a > 0x99;
  int nh = n ? (h && (a & 0x0F) < 6) : ((a & 0x0F) > 9);
  g_z80.a = r;
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (nh << 4) | (n << 1) | nc);
}

// @helper z80_neg
static void z80_neg(void) {
  uint8_t a = g_z80.a;
  uint8_t r = (uint8_t)(0 - a);
  g_z80.f = (uint8_t)(QV_SZ53(r) | ((a & 0x0F) ? 0x10 : 0x00) | (a == 0x80 ? 0x04 : 0x00) | 0x02 |
                      (a ? 0x01 : 0x00));
  g_z80.a = r;
}

// @helper z80_scf
static void z80_scf(void) {
  g_z80.f = (uint8_t)((g_z80.f & 0xC4) | (g_z80.a & 0x28) | 0x01);
}

// @helper z80_ccf
static void z80_ccf(void) {
  uint8_t c = (uint8_t)(g_z80.f & 0x01);
  g_z80.f = (uint8_t)((g_z80.f & 0xC4) | (g_z80.a & 0x28) | (c << 4) | (c ^ 1));
}

// @helper z80_rlc
static uint8_t z80_rlc(uint8_t v) {
  uint8_t r = (uint8_t)((v << 1) | (v >> 7));
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (v >> 7));
  return r;
}

// @helper z80_rrc
static uint8_t z80_rrc(uint8_t v) {
  uint8_t r = (uint8_t)((v >> 1) | (v << 7));
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (v & 0x01));
  return r;
}

// @helper z80_rl
static uint8_t z80_rl(uint8_t v) {
  uint8_t r = (uint8_t)((v << 1) | (g_z80.f & 0x01));
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (v >> 7));
  return r;
}

// @helper z80_rr
static uint8_t z80_rr(uint8_t v) {
  uint8_t r = (uint8_t)((v >> 1) | ((g_z80.f & 0x01) << 7));
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (v & 0x01));
  return r;
}

// @helper z80_sla
static uint8_t z80_sla(uint8_t v) {
  uint8_t r = (uint8_t)(v << 1);
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (v >> 7));
  return r;
}

// @helper z80_srl
static uint8_t z80_srl(uint8_t v) {
  uint8_t r = (uint8_t)(v >> 1);
  g_z80.f = (uint8_t)(QV_SZ53(r) | QV_PAR(r) | (v & 0x01));
  return r;
}
