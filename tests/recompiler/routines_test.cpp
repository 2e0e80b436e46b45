// Structured routines: the bodies decoded from the image, the checks that name every failing
// routine, the per-routine figures and the parts of a rendering that the run tests cannot see.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "recompiler/plan_check.h"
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

// Two routines whose paths are known by construction, shared by the path tests.
const std::vector<uint8_t> kStraight = {
    0x3E, 0x01,        // 0100 LD A,01        7
    0x3C,              // 0102 INC A          4
    0x32, 0x00, 0xC0,  // 0103 LD (C000),A   13
    0xC9,              // 0106 RET           10
};
const std::vector<uint8_t> kLoopThenTails = {
    0x06, 0x04,        // 0200 LD B,04        7
    0xAF,              // 0202 XOR A          4
    0x80,              // 0203 ADD A,B        4   <- loop: 3 instructions, 22 cycles a pass
    0xC8,              // 0204 RET Z          5 / 11
    0x10, 0xFC,        // 0205 DJNZ 0203      8 / 13
    0xCD, 0x00, 0x01,  // 0207 CALL 0100     17
    0xFE, 0x05,        // 020A CP 05          7
    0xC2, 0x00, 0x03,  // 020C JP NZ,0300    10 (tail call when taken)
    0xC3, 0x00, 0x01,  // 020F JP 0100       10 (tail call)
};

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
      "t.plan:9: routine func_0400 (entry 0400): jp-hl-call 0401 is no JP (HL) of the routine's body",
      "t.plan:11: routine func_0500 (entry 0500): falls-into 0202: the body does not reach that entry",
      "t.plan:12: routine func_0500 (entry 0500): falls-into 0203: no routine has that entry",
      "t.plan:13: routine func_0600 (entry 0600): the restart at 0600 goes to 0008, which is no routine's entry",
      "t.plan:7: routine func_7FFF (entry 7FFF): the body reaches slot 2 at 8000, whose bank a routine of slot 0 "
      "or 1 does not name (instruction at 8000)",
  }));
}

// A routine that pushes a continuation: where the plan and the code disagree on it, the fault
// names the pushed-continuation line; what the walk cannot follow names the routine's line.
TEST(Routines, PushedContinuationThatDoesNotFitIsNamed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;  // at 0100
    const char* statement;      // after "routine 0100 func_0100" (line 3), at line 4
    const char* fault;          // "" when the routine builds
  } cases[] = {
      {"the code pushes another address than the plan's",
       {0x21, 0x08, 0x01, 0xE5, 0x21, 0x00, 0x02, 0xE9, 0xC9},  // LD HL,0108; PUSH HL; LD HL,0200; JP (HL); RET
       "pushed-continuation 0107",
       "t.plan:4: routine func_0100 (entry 0100): pushed-continuation 0107, but the jump at 0107 meets 0108 pushed at "
       "0103"},
      {"nothing meets a continuation", {0x3E, 0x01, 0xC9}, "pushed-continuation",
       "t.plan:4: routine func_0100 (entry 0100): pushed-continuation, but no RET or jump of the body meets a pushed "
       "continuation"},
      {"a RET meets a word whose value the code does not give",
       {0x2A, 0x00, 0xC0, 0xE5, 0xC9},  // LD HL,(C000); PUSH HL; RET
       "pushed-continuation",
       "t.plan:4: routine func_0100 (entry 0100): the RET at 0104 returns to the word pushed at 0103, whose value the "
       "code does not give: pushed-continuation must give the address"},
      {"... which the plan's address settles", {0x2A, 0x00, 0xC0, 0xE5, 0xC9, 0xC9}, "pushed-continuation 0105", ""},
      {"the ways into an instruction push different words",
       {0x28, 0x01, 0xC5, 0xC9},  // JR Z,0103; PUSH BC; RET (0103 with and without the word)
       "pushed-continuation",
       "t.plan:3: routine func_0100 (entry 0100): the stack at 0103 differs between the ways that reach it (0 and 1 "
       "words pushed)"},
      {"... as many words, pushed by other instructions",
       // JR Z,0105; PUSH BC; JR 0106; PUSH DE; RET (to the plan's 0107); RET
       {0x28, 0x03, 0xC5, 0x18, 0x01, 0xD5, 0xC9, 0xC9},
       "pushed-continuation 0107",
       "t.plan:3: routine func_0100 (entry 0100): the stack at 0106 differs between the ways that reach it (word 1 "
       "of 1 pushed at 0105 and at 0102)"},
      {"... no word pushed, one of the caller's popped on one way",
       {0x28, 0x01, 0xE1, 0xC9},  // JR Z,0103; POP HL; RET
       "pushed-continuation",
       "t.plan:3: routine func_0100 (entry 0100): the stack at 0103 differs between the ways that reach it (0 and 1 "
       "of the caller's words popped)"},
      {"... SP set on one way",
       {0x28, 0x03, 0x31, 0xF0, 0xDF, 0xC9},  // JR Z,0105; LD SP,DFF0; RET
       "pushed-continuation",
       "t.plan:3: routine func_0100 (entry 0100): the stack at 0105 differs between the ways that reach it (SP not "
       "set and set at 0102)"},
      {"the continuation inside an instruction",
       {0x21, 0x05, 0x01, 0xE5, 0x3E, 0xC9, 0xC9},  // LD HL,0105; PUSH HL; LD A,C9 (0104-0105); RET
       "pushed-continuation",
       "t.plan:4: routine func_0100 (entry 0100): the continuation 0105 lies inside the instruction at 0104"},
      {"SP set before the RET", {0x21, 0x00, 0x01, 0xE5, 0x31, 0xF0, 0xDF, 0xC9}, "pushed-continuation",
       "t.plan:3: routine func_0100 (entry 0100): SP is set at 0104, so the stack at 0107 cannot be followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img = image_with({{0x0200, {0xC9}}});
    std::memcpy(&img.data[0x0100], c.code.data(), c.code.size());
    const Plan plan = plan_of(std::string("routine 0100 func_0100\n  ") + c.statement + "\nroutine 0200 func_0200\n");
    RoutineSet set;
    std::vector<std::string> errors;
    const bool built = build_routines(plan, img, set, errors);
    EXPECT_EQ(built, !*c.fault);
    if (*c.fault) {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors.front(), c.fault);
    }
  }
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

namespace {

std::string decisions_of(const std::vector<std::pair<uint16_t, bool>>& d) {
  std::string s;
  for (const auto& x : d) {
    char b[16];
    std::snprintf(b, sizeof b, " %04X:%c", x.first, x.second ? 'y' : 'n');
    s += b;
  }
  return s;
}

// A routine's paths and loops as the report writes them.
std::vector<std::string> paths_of(const RoutineSet& set, uint16_t entry) {
  std::vector<std::string> out;
  const RoutinePaths ps = routine_paths(*set.at(entry), set);
  for (const RoutinePath& p : ps.paths) {
    char b[64];
    std::snprintf(b, sizeof b, "path %d %d %s@%04X", p.instructions, p.cycles, p.exit.c_str(), p.exit_at);
    out.push_back(b + decisions_of(p.decisions));
  }
  for (const RoutineLoop& l : ps.loops) {
    char b[64];
    std::snprintf(b, sizeof b, "loop %04X %d %d", l.head, l.instructions, l.cycles);
    out.push_back(b + decisions_of(l.decisions));
  }
  if (ps.truncated) out.push_back("truncated");
  return out;
}

}  // namespace

// Paths whose instructions and cycles are known by construction: each exit kind, the taken and
// not-taken costs of every conditional form, loops left at their first chance and counted per
// further pass, callees' cycles left out.
TEST(Routines, PathsFromEntryToEachExit) {
  const Image img = image_with({
      {0x0038, {0xC9}},                    // vec_irq: RET
      {0x0066, {0xED, 0x45}},              // vec_nmi: RETN
      {0x0100, kStraight},
      {0x0200, kLoopThenTails},
      {0x0300, {0xED, 0xB0,                // 0300 LDIR          16 / 21 per pass
                0xDC, 0x00, 0x01,          // 0302 CALL C,0100   10 / 17
                0xE9}},                    // 0305 JP (HL)        4 (tail form)
      {0x0400, {0xE9,                      // 0400 JP (HL)        4 (call form)
                0xC9}},                    // 0401 RET
      {0x0500, {0xDB, 0xDC,                // IN A,(DC)
                0xD3, 0xBE,                // OUT (BE),A
                0xED, 0x79,                // OUT (C),A
                0xCD, 0x00, 0x01,          // CALL 0100
                0xFF,                      // RST 38
                0xCD, 0x00, 0x01,          // CALL 0100
                0xC9}},
  });
  const Plan plan = plan_of(
      "routine 0038 vec_irq\nroutine 0066 vec_nmi\nroutine 0100 func_0100\nroutine 0200 func_0200\n"
      "routine 0300 func_0300\nroutine 0400 func_0400\n  jp-hl-call 0400\nroutine 0500 func_0500\n");
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors)) << (errors.empty() ? "" : errors[0]);

  const std::vector<std::pair<uint16_t, std::vector<std::string>>> want = {
      {0x0066, {"path 1 14 retn@0066"}},
      {0x0100, {"path 4 34 ret@0106"}},
      {0x0200,
       {"path 6 45 unwind@0207 0204:n 0205:n",                 // the unwinding return after the CALL
        "path 9 72 tail:func_0100@020F 0204:n 0205:n 020C:n",  // 45 + 7 + 10 + 10
        "path 8 62 tail:func_0300@020C 0204:n 0205:n 020C:y",  // JP cc costs 10 either way
        "path 4 26 ret-cc@0204 0204:y",                        // RET Z taken: 11
        "loop 0203 3 22 0204:n 0205:y"}},                      // ADD, RET Z not taken, DJNZ taken
      {0x0300,
       {"path 3 30 tail:call_by_address@0305 0302:n", "path 2 33 unwind@0302 0302:y",
        "path 3 37 tail:call_by_address@0305 0302:y", "loop 0300 1 21 0300:y"}},
      {0x0400, {"path 1 4 unwind@0400", "path 2 14 ret@0401"}},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(set.at(w.first)->plan->name);
    EXPECT_EQ(paths_of(set, w.first), w.second);
  }

  const RoutineFigures f = routine_figures(*set.at(0x0500), &set);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"func_0100", "vec_irq", "func_0100"}));
  EXPECT_EQ(f.port_in_sites, (std::map<int, int>{{0xDC, 1}}));
  EXPECT_EQ(f.port_out_sites, (std::map<int, int>{{0xBE, 1}, {kPortRegC, 1}}));
  EXPECT_EQ(routine_figures(*set.at(0x0200), &set).tails, (std::vector<std::string>{"func_0300", "func_0100"}));
  EXPECT_EQ(routine_figures(*set.at(0x0400), &set).calls, std::vector<std::string>{"call_by_address"})
      << "JP (HL) in call form";

  // The figures by key, as the plan states them: every key a kind of its scope, the keyed
  // counts under the callee's name and the port as the plan writes them.
  const Figures body = routine_body_figures(f);
  for (const auto& kv : body)
    EXPECT_NE(routine_figure_kind(kv.first.substr(0, kv.first.find(' '))), nullptr) << kv.first;
  EXPECT_EQ(body.at("call-targets"), "func_0100 func_0100 vec_irq");
  EXPECT_EQ(body.at("callees"), "func_0100 vec_irq");
  EXPECT_EQ(body.at("calls-to func_0100"), "2");
  EXPECT_EQ(body.at("ports-out"), "BE (C)");
  EXPECT_EQ(body.at("port-out-sites (C)"), "1");
  std::vector<RoutineFigures> all;
  for (const Routine& r : set.routines) all.push_back(routine_figures(r, &set));
  const Figures totals = routine_set_figures(set, all);
  for (const auto& kv : totals)
    EXPECT_NE(routines_figure_kind(kv.first.substr(0, kv.first.find(' '))), nullptr) << kv.first;
  EXPECT_EQ(totals.at("routines"), std::to_string(set.routines.size()));
  EXPECT_EQ(totals.at("tail-routines"), "1") << "func_0300 ends in JP (HL) in tail form";

  int differences = -1;
  const std::string report = render_structured_report(set, img, plan, differences);
  EXPECT_EQ(differences, 0);
  EXPECT_NE(report.find("\nroutine func_0500 0500\n  call-targets func_0100 vec_irq func_0100\n  tails none\n"
                        "  ports-in DCx1\n  ports-out BEx1 (C)x1\n  path 4 51 unwind@0506\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nroutine func_0300 0300\n  call-targets func_0100\n  tails call_by_address\n  ports-in none\n"
                        "  ports-out none\n  path 3 30 tail:call_by_address@0305 0302:n\n"),
            std::string::npos)
      << report;
}

// The figures a plan states for its routines, each against the body: counts, callees as a
// multiset and as a set, ports and their sites, an entry inside another routine's code, and runs
// whose instructions and cycles take loops a given number of times. One wrong value of each kind
// is caught and named with its line.
TEST(Routines, PlanFiguresAgainstTheBody) {
  const Image img = image_with({
      {0x0038, {0xC9}},                    // vec_irq: RET
      {0x0100, kStraight},
      {0x0200, kLoopThenTails},
      {0x0300, {0xED, 0xB3,                // 0300 OTIR          16 / 21 per pass
                0xDB, 0xDC,                // 0302 IN A,(DC)     11
                0xD3, 0xBE,                // 0304 OUT (BE),A    11
                0xD3, 0xBE,                // 0306 OUT (BE),A    11
                0xFF,                      // 0308 RST 38        11
                0xCD, 0x00, 0x01,          // 0309 CALL 0100     17
                0xE9}},                    // 030C JP (HL)        4 (call form)
      {0x030D, {0xC9}},                    // 030D RET           10
  });
  const std::string text =
      "expect routines 4\nexpect renderings 100\nexpect routine-call-sites 3\nexpect rst-38-sites 1\n"
      "expect tail-routines 0\nexpect jp-hl-call-sites 1\nexpect tail-call-sites 2\n"
      "routine 0038 vec_irq\n"
      "routine 0100 func_0100\n"
      "  expect instructions 4\n  expect path 4 34 \"straight\"\n  expect inside-routine func_0200\n"
      "routine 0200 func_0200\n"
      "  expect instructions 9\n  expect call-instructions 1\n  expect call-targets func_0100\n  expect tail-jumps 2\n"
      "  expect tails func_0100 func_0300\n"
      "  expect path 6 45 \"the check after the call returns\"\n"
      "  expect path 12 89 \"two more passes, then the check returns\"\n"
      "  expect path - 89 \"the same by its cycles\"\n"
      "  expect path 12 90 \"one cycle off\"\n"
      "  expect path 13 - \"RET Z after three more passes\"\n"
      "  expect path 5 - \"five instructions\"\n"
      "  expect loop 3 22 \"per pass\"\n"
      "routine 0300 func_0300\n"
      "  jp-hl-call every\n"
      "  expect instructions 8\n  expect call-instructions 2\n  expect rst-38 1\n  expect jp-hl-calls 1\n"
      "  expect call-targets vec_irq call_by_address func_0100\n  expect callees vec_irq call_by_address func_0100\n"
      "  expect calls-to func_0100 2\n"
      "  expect ports-in DC\n  expect ports-out (C) BE\n  expect port-out-sites BE 2\n  expect port-out-sites (C) 1\n"
      "  expect path 71 1414 \"64 bytes sent, then the return\"\n"
      "  expect loop 1 21 \"a further pass\"\n";
  const Plan plan = plan_of(text);
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors)) << (errors.empty() ? "" : errors[0]);
  auto differing = [&](uint16_t entry) {
    std::vector<std::string> keys;
    const Routine& r = *set.at(entry);
    for (const RoutineFigureCheck& c : check_routine_figures(r, set, routine_figures(r, &set), routine_paths(r, set)))
      if (c.differs) keys.push_back(c.key + " = " + c.generated);
    return keys;
  };
  EXPECT_EQ(differing(0x0100), (std::vector<std::string>{"inside-routine func_0200 = no"}));
  EXPECT_EQ(differing(0x0200),
            (std::vector<std::string>{"path \"one cycle off\" = no run", "path \"five instructions\" = no run"}));
  EXPECT_EQ(differing(0x0300), (std::vector<std::string>{"calls-to func_0100 = 1"}));
  // func_0300's run: the path's 8 instructions and 63 further passes of OTIR; 16 + 11 x 4 + 17 + 4
  // + 10 = 91 cycles and 63 x 21.
  int differences = -1;
  const std::string report = render_structured_report(set, img, plan, differences);
  EXPECT_EQ(differences, 5) << report;  // the four above and the renderings (22, not 100)
  const size_t at = report.find("\n  renderings ");
  ASSERT_NE(at, std::string::npos) << report;
  const std::string line = report.substr(at + 1, report.find('\n', at + 1) - at - 1);
  EXPECT_NE(line.find(" 22 "), std::string::npos) << line;
  EXPECT_NE(line.find("plan 100   DIFFERS"), std::string::npos) << line;
  EXPECT_NE(report.find("differences: 5\n  routines: renderings: generated 22, plan 100 (plan line 4)\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("path \"one cycle off\""), std::string::npos);
}

// The plan check holds the routines' figures against each other and against the routine list,
// without an image.
TEST(Routines, PlanCheckOfRoutineFigures) {
  struct Row {
    const char* text;
    const char* problem;  // the first one, or nullptr
  } rows[] = {
      {"expect routines 2\nexpect subsystem-routines \"a\" 1\nexpect subsystem-routines \"b\" 1\n"
       "expect renderings 7\nexpect routine-call-sites 1\nexpect tail-routines 1\nexpect tail-call-sites 1\n"
       "routine 0100 func_0100\n subsystem \"a\"\n expect instructions 3\n expect call-instructions 1\n expect call-targets func_0200\n"
       " expect tail-jumps 1\n expect tails call_by_address\n"
       "routine 0200 func_0200\n subsystem \"b\"\n expect instructions 4\n expect call-instructions 0\n expect tails none\n",
       nullptr},
      {"expect routines 3\nroutine 0100 func_0100\n", "t.plan:3: routines 3, but the plan lists 1"},
      // A calls list stands for the call sites it names.
      {"expect routine-call-sites 2\nroutine 0100 func_0100\n expect call-targets func_0100\nroutine 0200 func_0200\n"
       " expect call-instructions 0\n",
       "t.plan:3: routine-call-sites 2, but the routines' call-instructions add up to 1"},
      // Tail jumps summed, exactly when every routine states its own.
      {"expect tail-call-sites 2\nroutine 0100 func_0100\n expect tail-jumps 1\nroutine 0200 func_0200\n"
       " expect tail-jumps 0\n",
       "t.plan:3: tail-call-sites 2, but the routines' tail-jumps add up to 1"},
      {"expect tail-call-sites 0\nroutine 0100 func_0100\n expect tail-jumps 1\nroutine 0200 func_0200\n",
       "t.plan:3: tail-call-sites 0, but the routines' tail-jumps add up to at least 1"},
      {"expect subsystem-routines \"a\" 2\nroutine 0100 func_0100\n subsystem \"a\"\nroutine 0200 func_0200\n",
       "t.plan:3: subsystem-routines \"a\" 2, but the plan lists 1 routines of it"},
      {"expect renderings 7\nroutine 0100 func_0100\n expect instructions 3\nroutine 0200 func_0200\n expect instructions 5\n",
       "t.plan:3: renderings 7, but the routines' instructions add up to 8"},
      {"expect renderings 7\nroutine 0100 func_0100\n expect instructions 8\nroutine 0200 func_0200\n",
       "t.plan:3: renderings 7, but the routines' instructions add up to at least 8"},
      {"routine 0100 func_0100\n expect call-targets func_0300\n",
       "t.plan:4: routine func_0100: figure call-targets names func_0300, which is no routine of the plan"},
      {"routine 0100 func_0100\n falls-into 0104\n", "t.plan:4: routine func_0100: falls-into 0104 is no routine's entry"},
      {"routine 0100 func_0100\n expect call-instructions 1\n expect call-targets func_0100 func_0100\n",
       "t.plan:5: routine func_0100: call-targets names 2 call sites, but call-instructions 1 and jp-hl-calls 0 make 1"},
      {"routine 0100 func_0100\n jp-hl-call every\n expect call-instructions 1\n expect jp-hl-calls 1\n expect call-targets func_0100 func_0100\n",
       "t.plan:7: routine func_0100: call-targets names call_by_address 0 times, but the routine has 1 JP (HL) in call form"},
      {"routine 0100 func_0100\n expect call-targets func_0100 func_0100\n expect callees func_0100 vec_irq\nroutine 0038 vec_irq\n",
       "t.plan:5: routine func_0100: callees and call-targets name different routines"},
      {"routine 0100 func_0100\n expect call-targets func_0100\n expect calls-to func_0100 2\n",
       "t.plan:5: routine func_0100: calls-to func_0100 2, but call-targets names it 1 times"},
      {"routine 0100 func_0100\n expect tail-jumps 2\n expect tails none\n",
       "t.plan:5: routine func_0100: tails names 0 routines for 2 tail-call sites"},
      {"routine 0100 func_0100\n expect instructions 2\n expect call-instructions 2\n expect tail-jumps 1\n",
       "t.plan:4: routine func_0100: instructions 2 is fewer than its call sites, tail calls and JP (HL) calls (3)"},
      {"routine 0100 func_0100\n expect call-instructions 1\n expect rst-38 2\n",
       "t.plan:5: routine func_0100: rst-38 2 is more than its call sites"},
      {"routine 0100 func_0100\n expect path 5 19 \"short\"\n",
       "t.plan:4: routine func_0100: path \"short\": 19 cycles cannot hold 5 instructions (4 cycles at least each)"},
      {"expect subsystem-routines \"a\" 1\nroutine 0100 func_0100\n subsystem \"a\"\nroutine 0200 func_0200\n",
       "t.plan:6: routine func_0200 states no subsystem"},
  };
  for (const Row& r : rows) {
    Plan p;
    std::string err;
    ASSERT_TRUE(parse_plan(std::string("plan \"t\"\ntranslate nothing\n") + r.text, "t.plan", p, err)) << err;
    const std::vector<std::string> problems = check_plan(p);
    if (!r.problem) {
      EXPECT_TRUE(problems.empty()) << r.text << (problems.empty() ? "" : problems[0]);
      continue;
    }
    ASSERT_FALSE(problems.empty()) << r.text;
    EXPECT_EQ(problems[0], r.problem) << r.text;
  }
}

// A routine whose branches double at each step stops at the path limit and says so.
TEST(Routines, PathListStopsAtItsLimit) {
  std::vector<uint8_t> code;
  for (int k = 0; k < 12; ++k) code.insert(code.end(), {0x28, 0x00});  // JR Z,next: two ways to the same place
  code.push_back(0xC9);
  const Image img = image_with({{0x0100, code}});
  const Plan plan = plan_of("routine 0100 func_0100\n");
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors));
  EXPECT_EQ(routine_paths(*set.at(0x0100), set).paths.size(), 4096u) << "2^12 paths";
  const RoutinePaths few = routine_paths(*set.at(0x0100), set, 100);
  EXPECT_EQ(few.paths.size(), 100u);
  EXPECT_TRUE(few.truncated);
  int differences = -1;
  EXPECT_EQ(render_structured_report(set, img, plan, differences).find("paths-truncated"), std::string::npos)
      << "4096 fit";
}

// Slot-2 routines, one per address: code of slot 2 reaches a routine of its own bank only,
// code of slots 0 and 1 the routine there, and the switch table lists each address once.
TEST(Routines, Slot2EntriesAreOneRoutinePerAddress) {
  const Image img = image_with({
      {2 * 0x4000 + 0x0000, {0xC9}},              // func_8000_b2
      {2 * 0x4000 + 0x0010, {0xCD, 0x00, 0x80,    // func_8010_b2: CALL 8000 (bank 2's)
                             0xC3, 0x00, 0x80}},  //               JP 8000 (tail call)
      {3 * 0x4000 + 0x0020, {0xCD, 0x00, 0x80,    // func_8020_b3: CALL 8000, a routine of bank 2
                             0xC9}},
      {0x0100, {0xCD, 0x00, 0x80, 0xC9}},         // CALL 8000 from slot 0
  });
  const Plan plan = plan_of("routine 8000 func_8000_b2\nroutine 8010 func_8010_b2\nroutine 8020 func_8020_b3\n"
                            "routine 0100 func_0100\n");
  RoutineSet set;
  std::vector<std::string> errors;
  EXPECT_FALSE(build_routines(plan, img, set, errors));
  EXPECT_EQ(errors, (std::vector<std::string>{
      "t.plan:5: routine func_8020_b3 (entry 8020): the call at 8020 goes to 8000, which is no entry of a routine "
      "of bank 3",
  }));
  // The set orders the routines by slot, bank and entry.
  std::vector<std::string> order;
  for (const Routine& r : set.routines) order.push_back(r.plan->name);
  EXPECT_EQ(order, (std::vector<std::string>{"func_0100", "func_8000_b2", "func_8010_b2", "func_8020_b3"}));
  const RoutineFigures f = routine_figures(set.routines[2], &set);
  ASSERT_EQ(set.routines[2].plan->name, "func_8010_b2");
  EXPECT_EQ(f.calls, std::vector<std::string>{"func_8000_b2"});
  EXPECT_EQ(f.tails, std::vector<std::string>{"func_8000_b2"});
  EXPECT_EQ(routine_figures(set.routines[0], &set).calls, std::vector<std::string>{"func_8000_b2"});

  // Without the faulty routine the unit renders; the table has no bank column.
  const Plan good = plan_of("routine 8010 func_8010_b2\nroutine 8000 func_8000_b2\nroutine 0100 func_0100\n");
  ASSERT_TRUE(build_routines(good, img, set, errors));
  const std::string unit = render_structured_unit(set, img, good, "");
  EXPECT_NE(unit.find("{0x0100, func_0100},\n    {0x8000, func_8000_b2},\n    {0x8010, func_8010_b2},\n};"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("func_8000_b2(); if ((int16_t)"), std::string::npos);
  EXPECT_NE(unit.find("return func_8000_b2();"), std::string::npos);
}

// A straight routine as long as slots 0 and 1 allow walks without a native frame per
// instruction.
TEST(Routines, LongStraightRoutineHasOnePath) {
  std::vector<uint8_t> code(0x7E00, 0x00);  // NOPs from 0100 to 7EFF
  code.push_back(0xC9);
  const Image img = image_with({{0x0100, code}});
  const Plan plan = plan_of("routine 0100 func_0100\n");
  RoutineSet set;
  std::vector<std::string> errors;
  ASSERT_TRUE(build_routines(plan, img, set, errors));
  EXPECT_EQ(paths_of(set, 0x0100), std::vector<std::string>{"path 32257 129034 ret@7F00"});
}
