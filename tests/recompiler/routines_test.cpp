// Structured routines: the bodies decoded from the image, the checks that name every failing
// routine, the per-routine figures and the parts of a rendering that the run tests cannot see.
#include <gtest/gtest.h>

#include <cstring>

#include "recompiler/routines.h"
#include "recompiler/structured_gen.h"

using namespace qrc;

namespace {

Image image_with(std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> code) {
  Image img;
  img.path = "t.sms";
  img.data.assign(kImageSize, 0x00);
  for (const auto& c : code) std::memcpy(&img.data[c.first], c.second.data(), c.second.size());
  return img;
}

Plan plan_of(const std::string& routines) {
  Plan p;
  std::string err;
  EXPECT_TRUE(parse_plan("plan \"t\"\ntranslate nothing\n" + routines, "t.plan", p, err)) << err;
  return p;
}

}  // namespace

TEST(Routines, BodiesFollowJumpsAndStopAtTailCalls) {
  const Image img = image_with({
      {0x0100, {0x3E, 0x01,         // 0100 LD A,01
                0x20, 0x03,         // 0102 JR NZ,0107
                0xC3, 0x00, 0x02,   // 0104 JP 0200 (another routine: tail call)
                0xCA, 0x00, 0x01,   // 0107 JP Z,0100 (own entry: a jump inside)
                0xCD, 0x00, 0x02,   // 010A CALL 0200
                0xE9}},             // 010D JP (HL) (tail form)
      {0x0200, {0x3E, 0x02}},       // 0200 LD A,02, falling into 0202
      {0x0202, {0xFF,               // 0202 RST 38
                0xC9}},             // 0203 RET
      {0x0038, {0xED, 0x45}},       // 0038 RETN
      {0x2 * 0x4000 + 0x0000, {0x00, 0x00}},
      {0x3 * 0x4000 + 0x0000, {0xE9}},  // bank 3 at 8000: JP (HL), which the plan marks a call
      {0x3 * 0x4000 + 0x0001, {0xC9}},
  });
  const Plan plan = plan_of(
      "routine 0038 vec_irq\n"
      "routine 0100 func_0100\n"
      "routine 0200 func_0200\n  falls-into 0202\n"
      "routine 0202 func_0202\n"
      "routine 8000 func_8000_b3\n  jp-hl-call 8000\n");
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors)) << (errors.empty() ? "" : errors[0]);
  const Routine& r = *set.at(0x0100);
  std::vector<uint16_t> body;
  for (const auto& kv : r.body) body.push_back(kv.first);
  EXPECT_EQ(body, (std::vector<uint16_t>{0x0100, 0x0102, 0x0104, 0x0107, 0x010A, 0x010D}));
  const RoutineFigures f = routine_figures(r);
  EXPECT_EQ(f.instructions, 6);
  EXPECT_EQ(f.call_sites, 1);
  EXPECT_EQ(f.tail_calls, 2) << "JP 0200 and JP (HL)";
  EXPECT_EQ(set.at(0x0200)->body.size(), 3u) << "func_0202's instructions rendered again";
  EXPECT_EQ(routine_figures(*set.at(0x0202)).rst38_sites, 1);
  const Routine& b3 = *set.at(0x8000);
  ASSERT_EQ(b3.body.size(), 2u) << "the call-form JP (HL) goes on to the next instruction";
  EXPECT_EQ(b3.body.at(0x8001).dis, "RET") << "slot 2 read from the bank the name gives";
  EXPECT_EQ(routine_figures(b3).jp_hl_calls, 1);
}

TEST(Routines, EveryFailingRoutineIsNamedByItsEntry) {
  const Image img = image_with({
      {0x0100, {0xCD, 0x50, 0x01, 0xC9}},  // CALL 0150: no routine there
      {0x0200, {0x3E, 0x01}},              // falls into func_0202 without a note
      {0x0202, {0xC9}},
      {0x0300, {0xC3, 0x00, 0xC0}},        // JP C000: RAM
      {0x7FFF, {0x00}},                    // runs on into slot 2
      {0x0400, {0x00, 0x00, 0xC9}},        // jp-hl-call on a NOP
      {0x0500, {0xC9}},                    // falls-into that it does not reach
      {0x0600, {0xCF, 0xC9}},              // RST 08: no routine there
      {0x0700, {0xC9}},                    // a good routine among them
  });
  const Plan plan = plan_of(
      "routine 0100 func_0100\n"             // line 3
      "routine 0200 func_0200\n"             // 4
      "routine 0202 func_0202\n"             // 5
      "routine 0300 func_0300\n"             // 6
      "routine 7FFF func_7FFF\n"             // 7
      "routine 0400 func_0400\n"             // 8
      "  jp-hl-call 0401\n"                  // 9
      "routine 0500 func_0500\n"             // 10
      "  falls-into 0202\n"                  // 11
      "  falls-into 0203\n"                  // 12
      "routine 0600 func_0600\n"             // 13
      "routine 0700 func_0700\n");           // 14
  RoutineSet set;
  std::vector<std::string> errors;
  EXPECT_FALSE(build_routines(plan, img, set, errors));
  EXPECT_EQ(errors, (std::vector<std::string>{
      "t.plan:3: routine func_0100 (entry 0100): the call at 0100 goes to 0150, which is no routine's entry",
      "t.plan:4: routine func_0200 (entry 0200): the body runs into the entry of func_0202 at 0202 without a "
      "falls-into note",
      "t.plan:6: routine func_0300 (entry 0300): the body reaches RAM at C000 (instruction at C000)",
      "t.plan:7: routine func_7FFF (entry 7FFF): the body reaches slot 2 at 8000, whose bank a routine of slot 0 "
      "or 1 does not name (instruction at 8000)",
      "t.plan:9: routine func_0400 (entry 0400): jp-hl-call 0401 is no JP (HL) of the routine's body",
      "t.plan:11: routine func_0500 (entry 0500): falls-into 0202: the body does not reach that entry",
      "t.plan:12: routine func_0500 (entry 0500): falls-into 0203: no routine has that entry",
      "t.plan:13: routine func_0600 (entry 0600): the restart at 0600 goes to 0008, which is no routine's entry",
  }));
}

TEST(Routines, RenderingStartsAtTheEntryAndJoinsBodiesOutOfOrder) {
  const Image img = image_with({
      {0x0700, {0xC9}},        // 0700 RET
      {0x0702, {0x18, 0xFC},   // 0702 JR 0700: the body lies before the entry
      }});
  const Plan plan = plan_of("routine 0702 func_0702\n");
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors));
  const std::string unit = render_structured_unit(set, img, plan, "");
  const size_t fn = unit.find("void func_0702() {\n");
  ASSERT_NE(fn, std::string::npos);
  const std::string body = unit.substr(fn);
  // Prologue, then straight to the entry; the RET below it is reached by the jump.
  EXPECT_NE(body.find("if (g_diff_active != 0) sms_diff_enter(0x0702);\n  goto L_0702;\nL_0700:\n"), std::string::npos)
      << body;
  EXPECT_NE(body.find("L_0702:\n  // 0702  18 FC  JR 0700h\n  g_dbg_pc = 0x0702; QV_R(1); sms_tick(12);\n  { goto L_0700; }"),
            std::string::npos)
      << body;
  EXPECT_NE(unit.find("extern const sms_switch_entry g_switch_table[] = {\n    {0x0702, func_0702},\n};"),
            std::string::npos);
}

TEST(Routines, ConditionalFormsAddTheirExtraWhereTheRulesPlaceIt) {
  const Image img = image_with({
      {0x0100, {0xC4, 0x00, 0x02,  // CALL NZ,0200
                0xD8,              // RET C
                0xED, 0xB0,        // LDIR
                0xC9}},
      {0x0200, {0xC9}},
  });
  const Plan plan = plan_of("routine 0100 func_0100\nroutine 0200 func_0200\n");
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors));
  const std::string unit = render_structured_unit(set, img, plan, "");
  // CALL cc: 10 in the tick, 7 before SP is lowered; then the unwinding check.
  EXPECT_NE(unit.find("sms_tick(10);\n  { if (!(g_z80.f & 0x40)) { g_z80.cycles += 7; { const uint16_t sp0 = g_z80.sp; "
                      "g_z80.sp = (uint16_t)(g_z80.sp - 2); sms_write16(g_z80.sp, 0x0103); func_0200(); "
                      "if ((int16_t)(uint16_t)(g_z80.sp - sp0) > 0) return; } } }"),
            std::string::npos)
      << unit;
  // RET cc: 5, then 6 and SP + 2 without a stack read.
  EXPECT_NE(unit.find("sms_tick(5);\n  { if ((g_z80.f & 0x01)) { g_z80.cycles += 6; g_z80.sp = (uint16_t)(g_z80.sp + 2); "
                      "return; } }"),
            std::string::npos);
  // LDIR: R once, no tick before the passes, one tick after each pass.
  EXPECT_NE(unit.find("g_dbg_pc = 0x0104; QV_R(2);\n  { for (;;) {"), std::string::npos);
  EXPECT_NE(unit.find("const bool again = QV_BC != 0; sms_tick_post(again ? 21 : 16); if (!again) break; }"),
            std::string::npos);
}
