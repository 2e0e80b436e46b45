// The flag and 16-bit bus helpers of the per-address translation, one definition each.
//
// This file is the single source of the helper copies: quivra-recompiler embeds it and
// copies into each generated unit exactly the blocks its cases call (as static functions,
// so every unit has its own private copy). Tests include it directly, after
// translated/per_address.h, to hold the helpers against the Z80 interpreter.
// Each block starts with a "@helper <name>" line; its first code line is the signature.
//
// The flag arithmetic is the interpreter's (z80/z80_alu.h): each helper moves its operands
// out of g_z80, calls the interpreter's function and stores the result and F back. Where the
// translation departs from the chip, the departure is an argument of that call (QV_Q_SET).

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
  z80_res r = z80alu::z80_add8(a, b, carry);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_sub8
static uint8_t z80_sub8(uint8_t a, uint8_t b, uint8_t borrow) {
  z80_res r = z80alu::z80_sub8(a, b, borrow);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_cp8
static void z80_cp8(uint8_t a, uint8_t b) {
  g_z80.f = z80alu::z80_cp8(a, b);
}

// @helper z80_inc8
static uint8_t z80_inc8(uint8_t v) {
  z80_res r = z80alu::z80_inc8(v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_dec8
static uint8_t z80_dec8(uint8_t v) {
  z80_res r = z80alu::z80_dec8(v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_add16
static uint16_t z80_add16(uint16_t a, uint16_t b) {
  z80_res16 r = z80alu::z80_add16(a, b, g_z80.f);
  g_z80.f = r.f;
  g_z80.wz = (uint16_t)(a + 1);
  return r.v;
}

// @helper z80_adc16
static uint16_t z80_adc16(uint16_t a, uint16_t b) {
  z80_res16 r = z80alu::z80_adc16(a, b, g_z80.f & 0x01);
  g_z80.f = r.f;
  g_z80.wz = (uint16_t)(a + 1);
  return r.v;
}

// @helper z80_sbc16
static uint16_t z80_sbc16(uint16_t a, uint16_t b) {
  z80_res16 r = z80alu::z80_sbc16(a, b, g_z80.f & 0x01);
  g_z80.f = r.f;
  g_z80.wz = (uint16_t)(a + 1);
  return r.v;
}

// @helper z80_daa
static void z80_daa(void) {
  z80_res r = z80alu::z80_daa(g_z80.a, g_z80.f);
  g_z80.a = r.v;
  g_z80.f = r.f;
}

// @helper z80_neg
static void z80_neg(void) {
  z80_res r = z80alu::z80_neg8(g_z80.a);
  g_z80.f = r.f;
  g_z80.a = r.v;
}

// @helper z80_scf
static void z80_scf(void) {
  g_z80.f = z80alu::z80_scf(g_z80.a, g_z80.f, QV_Q_SET);
}

// @helper z80_ccf
static void z80_ccf(void) {
  g_z80.f = z80alu::z80_ccf(g_z80.a, g_z80.f, QV_Q_SET);
}

// @helper z80_rlc
static uint8_t z80_rlc(uint8_t v) {
  z80_res r = z80alu::z80_shift(0, v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_rrc
static uint8_t z80_rrc(uint8_t v) {
  z80_res r = z80alu::z80_shift(1, v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_rl
static uint8_t z80_rl(uint8_t v) {
  z80_res r = z80alu::z80_shift(2, v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_rr
static uint8_t z80_rr(uint8_t v) {
  z80_res r = z80alu::z80_shift(3, v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_sla
static uint8_t z80_sla(uint8_t v) {
  z80_res r = z80alu::z80_shift(4, v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}

// @helper z80_srl
static uint8_t z80_srl(uint8_t v) {
  z80_res r = z80alu::z80_shift(7, v, g_z80.f);
  g_z80.f = r.f;
  return r.v;
}
