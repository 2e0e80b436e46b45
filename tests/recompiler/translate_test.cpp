// Coverage rules, figures and the report, on small images built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "recompiler/output.h"
#include "recompiler/per_address_gen.h"
#include "recompiler/report.h"
#include "recompiler/translate.h"
#include "recompiler/window_code.h"

using namespace qrc;

namespace {

struct Fixture {
  Image img;
  Plan plan;
  Fixture() {
    img.path = "test.sms";
    img.data.assign(kImageSize, 0x00);
  }
  void put(uint32_t off, std::vector<uint8_t> b) {
    for (size_t k = 0; k < b.size(); ++k) img.data[off + k] = b[k];
  }
  void set_plan(const std::string& text) {
    std::string err;
    ASSERT_TRUE(parse_plan(text, "t.plan", plan, err)) << err;
    img.crc = crc32(img.data.data(), img.data.size());
  }
  const Window& window(const Translation& t, int bank, int w) {
    for (const Window& x : t.units[bank].windows)
      if (x.window == w) return x;
    ADD_FAILURE() << "no window";
    return t.units[bank].windows.front();
  }
};

}  // namespace

TEST(Coverage, ExhaustiveWindowFigures) {
  Fixture f;
  f.put(0x0000, {0x01, 0x34, 0x12});        // LD BC,nn: 0001 and 0002 lie inside it
  f.put(0x0010, {0xDD, 0x21, 0x00, 0x00});  // LD IX,nn
  f.put(0x0020, {0xD3, 0xBE});              // OUT (BE),A: 0021 is inside it (and decodes BE: CP (HL))
  f.put(0x03FF, {0x3E});                    // LD A,n whose operand is 0400
  f.set_plan("bank 0\n window 0 exhaustive\n");
  const Translation t = translate(f.img, f.plan);
  const Figures g = window_figures(t.units[0], f.window(t, 0, 0));
  EXPECT_EQ(g.at("cases"), "1024");
  EXPECT_EQ(g.at("first"), "0000");
  EXPECT_EQ(g.at("last"), "03FF");
  EXPECT_EQ(g.at("holes"), "0");
  EXPECT_EQ(g.at("past-end"), "1");
  EXPECT_EQ(g.at("covered"), "1025");
  EXPECT_EQ(g.at("port-out"), "1");
  // Lengths: 0000 LD BC,nn (3); 0001 INC (HL) (1); 0002 LD (DE),A (1);
  // 0010 LD IX,nn (4); 0011 LD HL,nn (3); 0020 OUT (2); 0021 CP (HL) (1); 03FF LD A,n (2).
  EXPECT_EQ(g.at("lengths"), "1019 2 2 1");
  EXPECT_EQ(g.at("compared"), std::to_string(1019 + 2 * 2 + 2 * 3 + 4));
  // Inside: 0001, 0002 (LD BC,nn), 0011, 0012, 0013 (LD IX,nn / LD HL,nn), 0021.
  EXPECT_EQ(g.at("inside"), "6");
  EXPECT_EQ(g.at("helpers"), "z80_cp8 z80_inc8");
  EXPECT_EQ(g.at("form \"LD dd,nn\""), "2");
  EXPECT_EQ(g.at("family \"Port input and output\""), "1");
}

TEST(Coverage, SparseDecodingFollowsTheSuccessorRule) {
  Fixture f;
  const uint32_t b2 = 2 * 0x4000;  // bank 2: 8000 is image offset 8000
  f.put(b2 + 0x0000, {0xCD, 0x00, 0x01});  // 8000 CALL 0100: not followed, continuation is
  f.put(b2 + 0x0003, {0x18, 0x10});        // 8003 JR 8015
  f.put(b2 + 0x0015, {0xDF});              // 8015 RST 18: continuation followed
  f.put(b2 + 0x0016, {0x76});              // 8016 HALT: continuation followed
  f.put(b2 + 0x0017, {0x20, 0xFE});        // 8017 JR NZ,8017
  f.put(b2 + 0x0019, {0xC3, 0x00, 0x84});  // 8019 JP 8400: into window 33
  f.put(b2 + 0x0400, {0x01, 0x00, 0x00});  // 8400 LD BC,0000
  f.put(b2 + 0x0403, {0xC9});              // 8403 RET
  f.put(b2 + 0x0402, {0xC9});              // (0x0402 is also the LD's last byte: 8402 is not decoded)
  f.set_plan("slot2-entries 8000 8003 8402\nbank 2\n window 32 sparse\n window 33 sparse\n");
  // 8402 is an entry in the list: it gets its own case although it lies inside LD BC,nn.
  const Translation t = translate(f.img, f.plan);
  const Window& w32 = f.window(t, 2, 32);
  std::vector<uint16_t> got;
  for (const auto& c : w32.cases) got.push_back(c.first);
  EXPECT_EQ(got, (std::vector<uint16_t>{0x8000, 0x8003, 0x8015, 0x8016, 0x8017, 0x8019}));
  const Window& w33 = f.window(t, 2, 33);
  got.clear();
  for (const auto& c : w33.cases) got.push_back(c.first);
  EXPECT_EQ(got, (std::vector<uint16_t>{0x8400, 0x8402, 0x8403}));
  const Figures g = window_figures(t.units[2], w33);
  EXPECT_EQ(g.at("inside"), "1");
  EXPECT_EQ(g.at("entries"), "1");
  EXPECT_EQ(window_figures(t.units[2], w32).at("holes"), std::to_string(0x19 - 6 + 1));
  EXPECT_EQ(window_figures(t.units[2], w32).at("entries"), "2");
}

TEST(Coverage, FillerWindowsAndOverrides) {
  Fixture f;
  for (uint32_t k = 0; k < 0x400; ++k) f.img.data[9 * 0x4000 + 0x3C00 + k] = 0xFF;  // bank 9 window 47
  f.img.data[9 * 0x4000 + 0x3C10] = 0x00;
  f.put(0x0100, {0xFD, 0xFD, 0x21, 0x00, 0x00});
  f.set_plan("bank 0\n window 0 exhaustive\n override 0005 no-case\n override 0100 chain single\n"
             "bank 9\n window 47 filler\n");
  const Translation t = translate(f.img, f.plan);
  const Window& w0 = f.window(t, 0, 0);
  EXPECT_EQ(w0.cases.size(), 1023u);
  EXPECT_EQ(w0.cases.count(0x0005), 0u);
  EXPECT_EQ(w0.cases.at(0x0100).rstep, 2);
  EXPECT_EQ(w0.cases.at(0x0101).rstep, 2);  // FD LD IY,nn on its own
  const Window& w47 = f.window(t, 9, 47);
  EXPECT_EQ(w47.cases.size(), 1024u);
  EXPECT_EQ(window_figures(t.units[9], w47).at("filler-not-rst"), "1");
}

TEST(Coverage, DerivedSlotTwoEntries) {
  Fixture f;
  f.put(0x0200, {0xCD, 0x3E, 0x9F});  // CALL 9F3E
  f.put(0x4100, {0x18, 0x00});        // JR to 4102: not slot 2
  f.put(0x4200, {0xC3, 0x00, 0x80});  // JP 8000
  f.set_plan("slot2-entries 8000\nbank 0\n window 0 exhaustive\nbank 1\n window 16 exhaustive\nbank 2\n window 32 sparse\n");
  const Translation t = translate(f.img, f.plan);
  EXPECT_EQ(t.derived_slot2_entries, (std::vector<uint16_t>{0x8000, 0x9F3E}));
  int diff = 0;
  const std::string report = render_report(t, f.img, f.plan, diff);
  EXPECT_NE(report.find("derived only: 9F3E"), std::string::npos) << report;
}

TEST(Report, ListsEveryDifferenceAndStatesWhetherItFails) {
  Fixture f;
  f.put(0x0000, {0x01, 0x34, 0x12});
  f.set_plan("bank 0\n window 0 exhaustive\n  expect cases 1024\n  expect lengths 1023 0 1 0\n"
             "  expect form \"LD dd,nn\" 2\n  expect first 0000\n");
  Translation t = translate(f.img, f.plan);
  int diff = -1;
  std::string report = render_report(t, f.img, f.plan, diff);
  EXPECT_EQ(diff, 1);
  EXPECT_NE(report.find("bank 00 window 0: form \"LD dd,nn\": generated 1, plan 2 (plan line 5)"), std::string::npos)
      << report;
  EXPECT_FALSE(figures_bind(f.plan, f.img));
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", f.img.crc);
  f.set_plan(std::string("crc ") + crc + "\nbank 0\n window 0 exhaustive\n  expect cases 1000\n");
  t = translate(f.img, f.plan);
  report = render_report(t, f.img, f.plan, diff);
  EXPECT_EQ(diff, 1);
  EXPECT_TRUE(figures_bind(f.plan, f.img));
  EXPECT_NE(report.find("The image is the plan's image: every difference is listed with its plan line, and the build goes on."),
            std::string::npos)
      << report;
  report = render_report(t, f.img, f.plan, diff, true);
  EXPECT_NE(report.find("The image is the plan's image: with the strict switch every difference fails the build."),
            std::string::npos)
      << report;
}

TEST(Report, UnitRendersDispatcherWindowsAndOnlyTheHelpersItCalls) {
  Fixture f;
  f.put(0x0000, {0xED, 0x52});  // SBC HL,DE
  f.put(0x03FF, {0x3E, 0x77});  // LD A,77: its operand is the first byte of window 1
  std::string plan = "plan \"p\"\nbank 0\n window 0 exhaustive\nbank 3\n";
  for (int w = 32; w <= 47; ++w) plan += " window " + std::to_string(w) + " exhaustive\n";
  f.set_plan(plan);
  const Translation t = translate(f.img, f.plan);
  const std::string helpers =
      "// @helper z80_sbc16\nstatic uint16_t z80_sbc16(uint16_t a, uint16_t b) {\n  return a;\n}\n\n"
      "// @helper z80_add8\nstatic uint8_t z80_add8(uint8_t a, uint8_t b, uint8_t carry) {\n  return a;\n}\n";
  const std::string unit = render_unit(t.units[0], f.img, f.plan, helpers);
  EXPECT_NE(unit.find("void quivra_bank00() {"), std::string::npos);
  EXPECT_NE(unit.find("static void bank00_chunk00(void) {"), std::string::npos);
  EXPECT_NE(unit.find("/* 0000  ED 52          SBC HL,DE */"), std::string::npos);
  EXPECT_NE(unit.find("static uint16_t z80_sbc16(uint16_t a, uint16_t b);"), std::string::npos);
  EXPECT_EQ(unit.find("z80_add8"), std::string::npos);
  // Bytes in one slot of the code map are checked from the window's entry table (bytes, count,
  // R step, T-states) before the switch; across a slot, one by one in the case.
  EXPECT_NE(unit.find("static const uint64_t bank00_entries00[1024] = {\n    0x0F2200000052EDull,"), std::string::npos) << unit;
  // A PC outside the window misses before the table is looked at.
  EXPECT_NE(unit.find("if ((uint16_t)(at - 0x0000u) <= 0x3FFu && qv_enter_case(bank00_entries00, 0)) switch (at) {"),
            std::string::npos);
  EXPECT_NE(unit.find("if (sms_code8(0x03FF) != 0x3E || sms_code8(0x0400) != 0x77) break;"), std::string::npos);
  // Bank 0's table: windows 0 to 47; window 0 has its function, every other window misses.
  EXPECT_NE(unit.find("quivra_window_fn const quivra_bank00_windows[48] = {\n    bank00_chunk00,\n    bank00_window_miss,\n"),
            std::string::npos);
  EXPECT_NE(unit.find("  const unsigned window = (unsigned)(g_z80.pc >> 10);\n  if (window < 48u)\n"), std::string::npos) << unit;
  // One source unit: the dispatcher, then the window functions, then the helper copies.
  EXPECT_LT(unit.find("void quivra_bank00() {"), unit.find("static void bank00_chunk00(void) {"));
  EXPECT_LT(unit.find("static void bank00_chunk00(void) {"), unit.find("static uint16_t z80_sbc16(uint16_t a, uint16_t b) {"));
  // Bank 1's table holds windows 16 to 47, those of banks 2-15 windows 32 to 47; a unit
  // without windows misses everywhere.
  const std::string one = render_unit(t.units[1], f.img, f.plan, helpers);
  EXPECT_NE(one.find("quivra_window_fn const quivra_bank01_windows[32] = {\n    bank01_window_miss,\n"), std::string::npos);
  EXPECT_NE(one.find("  const unsigned window = (unsigned)(g_z80.pc >> 10) - 16u;\n  if (window < 32u)\n"), std::string::npos) << one;
  const std::string empty = render_unit(t.units[5], f.img, f.plan, helpers);
  EXPECT_NE(empty.find("quivra_window_fn const quivra_bank05_windows[16] = {\n    bank05_window_miss,\n"), std::string::npos);
  EXPECT_NE(empty.find("  const unsigned window = (unsigned)(g_z80.pc >> 10) - 32u;\n  if (window < 16u)\n"), std::string::npos);
  EXPECT_EQ(empty.find("chunk"), std::string::npos);
  // A unit with a function for every window of its table has no miss function (it would be
  // unused).
  const std::string full = render_unit(t.units[3], f.img, f.plan, helpers);
  EXPECT_NE(full.find("quivra_window_fn const quivra_bank03_windows[16] = {\n    bank03_chunk32,\n"), std::string::npos);
  EXPECT_EQ(full.find("window_miss"), std::string::npos);
}

// A case's entry: its bytes, their count, the R step and the T-states charged before the
// operation; a repeating form charges its own; bytes across a slot boundary have no entry.
TEST(Report, CaseEntriesHoldTheCheckAndTheAccounting) {
  Fixture f;
  f.put(0x0100, {0x3E, 0x77});                    // LD A,77h: 7 T-states
  f.put(0x0110, {0xDD, 0x36, 0x05, 0x9A});        // LD (IX+5),9Ah: R + 2, 19 T-states
  f.put(0x0120, {0xED, 0xB0});                    // LDIR: its cost follows each pass
  f.put(0x03FF, {0x3E, 0x77});                    // LD A,77h across 03FF/0400
  f.set_plan("plan \"p\"\nbank 0\n window 0 exhaustive\n");
  const Translation t = translate(f.img, f.plan);
  const Window& w = f.window(t, 0, 0);
  struct Row {
    uint16_t addr;
    uint64_t entry;
  };
  for (const Row& r : std::vector<Row>{{0x0100, 0x0712000000773Eull},
                                       {0x0110, 0x1324009A0536DDull},
                                       {0x0120, 0x0022000000B0EDull},
                                       {0x03FF, 0}})
    EXPECT_EQ(case_entry(w.cases.at(r.addr)), r.entry) << std::hex << r.addr;
  const std::string code = window_code(w);
  // The case of LD A,77h holds its operation alone; the one across the slots checks itself.
  EXPECT_NE(code.find("    case 0x0100: {\n      g_z80.a = (uint8_t)(0x77);\n      return;\n    }"), std::string::npos) << code;
  EXPECT_NE(code.find("    case 0x03FF: {\n      if (sms_code8(0x03FF) != 0x3E || sms_code8(0x0400) != 0x77) break;\n"
                      "      QV_R(1); g_z80.pc = 0x0401; g_z80.cycles += 7;\n"),
            std::string::npos);
}

