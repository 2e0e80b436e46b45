// The helper copies of the translation (translated/helpers_src.h) against the interpreter's
// arithmetic (z80/z80_alu.h), over every operand: the two definitions must stay the same
// wherever the translation's rules are the chip's. SCF and CCF are compared with the chip's
// "previous instruction wrote F" case, whose bits 5 and 3 come from A alone, as the
// translation's always do. The worked values of the rules are checked too.
#include <gtest/gtest.h>

#include "helpers_copy.h"
#include "test_bus.h"
#include "z80/z80_alu.h"

TEST(Helpers, EightBitArithmeticMatchesTheInterpreter) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 2; ++c) {
        uint8_t f;
        z80_res e = z80_add8(uint8_t(a), uint8_t(b), uint8_t(c));
        ASSERT_EQ(hc::add8(uint8_t(a), uint8_t(b), uint8_t(c), f), e.v);
        ASSERT_EQ(f, e.f) << "add8 " << a << " " << b << " " << c;
        e = z80_sub8(uint8_t(a), uint8_t(b), uint8_t(c));
        ASSERT_EQ(hc::sub8(uint8_t(a), uint8_t(b), uint8_t(c), f), e.v);
        ASSERT_EQ(f, e.f) << "sub8 " << a << " " << b << " " << c;
        // A compare has no carry input, so one pass over the operand pairs covers it.
        if (c == 0) {
          ASSERT_EQ(hc::cp8(uint8_t(a), uint8_t(b)), z80_cp8(uint8_t(a), uint8_t(b)));
        }
      }
}

TEST(Helpers, UnaryFormsMatchTheInterpreter) {
  for (int v = 0; v < 256; ++v)
    for (int fin = 0; fin < 256; ++fin) {
      uint8_t f;
      z80_res e = z80_inc8(uint8_t(v), uint8_t(fin));
      ASSERT_EQ(hc::inc8(uint8_t(v), uint8_t(fin), f), e.v);
      ASSERT_EQ(f, e.f);
      e = z80_dec8(uint8_t(v), uint8_t(fin));
      ASSERT_EQ(hc::dec8(uint8_t(v), uint8_t(fin), f), e.v);
      ASSERT_EQ(f, e.f);
      e = z80_daa(uint8_t(v), uint8_t(fin));
      ASSERT_EQ(hc::daa(uint8_t(v), uint8_t(fin), f), e.v) << "daa " << v << " " << fin;
      ASSERT_EQ(f, e.f) << "daa " << v << " " << fin;
      ASSERT_EQ(hc::scf(uint8_t(v), uint8_t(fin)), z80_scf(uint8_t(v), uint8_t(fin), true));
      ASSERT_EQ(hc::ccf(uint8_t(v), uint8_t(fin)), z80_ccf(uint8_t(v), uint8_t(fin), true));
      static const int ops[6] = {0, 1, 2, 3, 4, 7};  // the chip's numbering of the six shifts
      for (int k = 0; k < 6; ++k) {
        // The interpreter takes the chip's code and the copy takes k, so SRL is 7 on one side and
        // 5 on the other. Code 6 is left out because the copy has no entry for it.
        e = z80_shift(ops[k], uint8_t(v), uint8_t(fin));
        ASSERT_EQ(hc::shift(k, uint8_t(v), uint8_t(fin), f), e.v);
        ASSERT_EQ(f, e.f) << "shift " << k << " " << v << " " << fin;
      }
    }
  // NEG takes no incoming flags, so it needs only the 256 accumulator values and stays outside the
  // fin loop.
  for (int a = 0; a < 256; ++a) {
    uint8_t f;
    const z80_res e = z80_neg8(uint8_t(a));
    ASSERT_EQ(hc::neg(uint8_t(a), f), e.v);
    ASSERT_EQ(f, e.f);
  }
}

TEST(Helpers, SixteenBitArithmeticMatchesTheInterpreter) {
  // Two 16-bit operands plus flags are too many to enumerate, so a generator with a fixed seed
  // samples them; a failure recurs with the same operands on each run.
  uint32_t x = 12345;
  for (int n = 0; n < 400000; ++n) {
    x = x * 1103515245u + 12345u;
    // The shift binds tighter than the XOR, so b is (x >> 15) ^ x cut to 16 bits.
    const uint16_t a = uint16_t(x >> 8), b = uint16_t(x >> 15 ^ x);
    const uint8_t fin = uint8_t(x >> 24);
    uint8_t f;
    uint16_t wz;
    // ADD gets the whole of fin because it keeps S, Z and P/V from the old F.
    z80_res16 e = z80_add16(a, b, fin);
    ASSERT_EQ(hc::add16(a, b, fin, f, wz), e.v);
    ASSERT_EQ(f, e.f);
    // WZ is the first operand plus one, wrapping from FFFF to 0000.
    ASSERT_EQ(wz, uint16_t(a + 1));
    // The interpreter's function takes just the carry bit, while the copy receives all of F and
    // must pick the carry out itself.
    e = z80_adc16(a, b, fin & 1);
    ASSERT_EQ(hc::adc16(a, b, fin, f, wz), e.v);
    ASSERT_EQ(f, e.f);
    e = z80_sbc16(a, b, fin & 1);
    ASSERT_EQ(hc::sbc16(a, b, fin, f, wz), e.v);
    ASSERT_EQ(f, e.f);
  }
}

TEST(Helpers, WorkedValues) {
  uint8_t f;
  uint16_t wz;
  // 7F + 0 + 1 = 80 sets S (80), H (10) and overflow (04), giving 94.
  EXPECT_EQ(hc::add8(0x7F, 0x00, 1, f), 0x80); EXPECT_EQ(f, 0x94);
  EXPECT_EQ(hc::sub8(0x00, 0x01, 0, f), 0xFF); EXPECT_EQ(f, 0xBB);
  EXPECT_EQ(hc::cp8(0x10, 0x28), 0xBB);
  // The sum is zero, yet Z stays clear because ADD keeps it from fin; H (10) and C (01) make 11.
  EXPECT_EQ(hc::add16(0xFFFF, 0x0001, 0x00, f, wz), 0x0000); EXPECT_EQ(f, 0x11); EXPECT_EQ(wz, 0x0000);
  EXPECT_EQ(hc::adc16(0x7FFF, 0x0000, 0x01, f, wz), 0x8000); EXPECT_EQ(f, 0x94); EXPECT_EQ(wz, 0x8000);
  EXPECT_EQ(hc::sbc16(0x0000, 0x0000, 0x01, f, wz), 0xFFFF); EXPECT_EQ(f, 0xBB); EXPECT_EQ(wz, 0x0001);
  // 9A needs both corrections, 06 and 60: 9A + 66 = 100, so A is 00 with Z, H, even parity and C,
  // 40 + 10 + 04 + 01 = 55.
  EXPECT_EQ(hc::daa(0x9A, 0x00, f), 0x00); EXPECT_EQ(f, 0x55);
  EXPECT_EQ(hc::daa(0x15, 0x02, f), 0x15); EXPECT_EQ(f, 0x02);
  EXPECT_EQ(hc::neg(0x80, f), 0x80); EXPECT_EQ(f, 0x87);
  EXPECT_EQ(hc::neg(0x00, f), 0x00); EXPECT_EQ(f, 0x42);
  // S, Z and P/V survive from FF (C4), bits 5 and 3 come from A (28), and carry is set: ED.
  EXPECT_EQ(hc::scf(0x28, 0xFF), 0xED);
  // CCF moves the old carry into H before inverting it, so 01 becomes 10.
  EXPECT_EQ(hc::ccf(0x00, 0x01), 0x10);
  EXPECT_EQ(hc::shift(2, 0x80, 0x00, f), 0x00); EXPECT_EQ(f, 0x45);
}

TEST(Helpers, SixteenBitBusIsLowByteFirstAndWraps) {
  tbus::rom.assign(262144, 0);
  tbus::record_reads = true;
  // The low byte comes from FFFF, backed by the last of these RAM bytes, and the address then
  // wraps to 0000, where the ROM supplies the high byte.
  tbus::ram[0x3FFF] = 0x34;
  tbus::rom[0] = 0x12;
  tbus::clear_events();
  EXPECT_EQ(hc::read16(0xFFFF), 0x1234);
  ASSERT_EQ(tbus::events.size(), 2u);
  EXPECT_EQ(tbus::events[0].addr, 0xFFFF);
  EXPECT_EQ(tbus::events[1].addr, 0x0000);
  tbus::clear_events();
  hc::write16(0xC010, 0xBEEF);
  ASSERT_EQ(tbus::events.size(), 2u);
  EXPECT_EQ(tbus::events[0].addr, 0xC010);
  EXPECT_EQ(tbus::events[0].value, 0xEF);
  EXPECT_EQ(tbus::events[1].value, 0xBE);
}
