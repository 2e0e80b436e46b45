// The effect renderer behind the Generator seam: a second back end that only records which
// hooks an instruction uses shows that the renderer asks the back end for exactly the control
// transfers the form table names, and that the operation holds no control flow of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "opcodes.h"
#include "recompiler/figures.h"
#include "recompiler/per_address_gen.h"
#include "recompiler/render.h"
#include "recompiler/window_code.h"

using namespace qrc;

namespace {

struct Recorder : Generator {
  int go_to_n = 0, register_n = 0, call_n = 0, ret_n = 0, repeat_n = 0, halt_n = 0;
  int last_target = -1;
  std::string go_to(const Insn&, uint16_t target, const CallRecorder&) override {
    ++go_to_n;
    last_target = target;
    return "GOTO;";
  }
  std::string go_to_register(const Insn&, const std::string& address, const CallRecorder&) override {
    ++register_n;
    return "GOTO(" + address + ");";
  }
  std::string call(const Insn&, uint16_t target, const std::string& push, const CallRecorder&) override {
    ++call_n;
    last_target = target;
    return push + " CALL;";
  }
  std::string ret(const Insn&, const CallRecorder&) override {
    ++ret_n;
    return "RET;";
  }
  std::string repeat(const Insn&, const std::string& pass, const std::string& again, const CallRecorder&) override {
    ++repeat_n;
    return "do " + pass + " while (" + again + ");";
  }
  std::string halt(const Insn&, const CallRecorder&) override {
    ++halt_n;
    return "HALT;";
  }
  std::string accounting(const Insn&, const CallRecorder&) override { return ""; }
  std::string assemble(const Insn&, const std::string&, const std::string& effect) override { return effect; }
};

}  // namespace

TEST(Render, HooksFollowTheControlKindOfTheRow) {
  for (const auto& bytes : every_opcode()) {
    const Insn in = dec(bytes);
    Recorder r;
    const std::string code = render_instruction(in, r);
    const Control c = in.control();
    const bool jumps = c == Control::Jump || c == Control::JumpIf || c == Control::Djnz;
    const bool calls = c == Control::Call || c == Control::CallIf || c == Control::Restart;
    const bool returns = c == Control::Return || c == Control::ReturnIf || c == Control::ReturnInt;
    EXPECT_EQ(r.go_to_n, jumps ? 1 : 0) << in.dis;
    EXPECT_EQ(r.register_n, c == Control::JumpIndirect ? 1 : 0) << in.dis;
    EXPECT_EQ(r.call_n, calls ? 1 : 0) << in.dis;
    EXPECT_EQ(r.ret_n, returns ? 1 : 0) << in.dis;
    EXPECT_EQ(r.repeat_n, c == Control::Repeat ? 1 : 0) << in.dis;
    EXPECT_EQ(r.halt_n, c == Control::Halt ? 1 : 0) << in.dis;
    if (jumps || c == Control::Call || c == Control::CallIf) {
      EXPECT_EQ(r.last_target, in.target) << in.dis;
    }
    if (c == Control::Restart) {
      EXPECT_EQ(r.last_target, in.n) << in.dis;
    }
    // Only the back end moves control: the operation never writes PC or the cycle count
    // except for a conditional form's taken extra, which is the row's difference of costs.
    EXPECT_EQ(code.find("g_z80.pc"), std::string::npos) << in.dis << ": " << code;
    const size_t extra = code.find("g_z80.cycles += ");
    if (in.t_taken >= 0 && c != Control::Repeat) {
      ASSERT_NE(extra, std::string::npos) << in.dis;
      const std::string want = "g_z80.cycles += " + std::to_string(in.t_taken - in.t) + ";";
      EXPECT_EQ(code.compare(extra, want.size(), want), 0) << code;
    } else {
      EXPECT_EQ(extra, std::string::npos) << in.dis << ": " << code;
    }
  }
}

// The per-address accounting. A case with an entry in its window's table (its bytes in one
// slot of the code map) is charged by qv_enter_case before the switch: its code is the
// operation alone. A case across a slot boundary (here 03FF/0400) charges itself: the R step,
// the next PC unless the form always jumps, the cost unless a repeating form charges it after
// its pass.
TEST(Render, PerAddressAccounting) {
  PerAddressGenerator g;
  const auto at = [](uint16_t addr, std::vector<uint8_t> b) {
    b.resize(64, 0x00);
    return decode(addr, [&](int k) { return b[static_cast<size_t>(k)]; }, ChainRule::Full);
  };
  struct Row { uint16_t addr; std::vector<uint8_t> bytes; const char* first_line; } rows[] = {
      {0x1000, {0x00}, ""},
      {0x1000, {0x3E, 0x77}, "g_z80.a = (uint8_t)(0x77);"},
      {0x1000, {0xC3, 0x00, 0x20}, "g_z80.pc = 0x2000;"},
      {0x03FF, {0x00}, ""},  // one byte lies in one slot wherever it is
      {0x03FF, {0x3E, 0x77}, "QV_R(1); g_z80.pc = 0x0401; g_z80.cycles += 7;"},
      {0x03FF, {0xC3, 0x00, 0x20}, "QV_R(1); g_z80.cycles += 10;"},
      {0x03FF, {0xDD, 0xC3, 0x00, 0x20}, "QV_R(2); g_z80.cycles += 14;"},  // prefixed jump: PC set by the jump alone
      {0x3FFF, {0xFD, 0xE9}, "QV_R(2); g_z80.cycles += 8;"},
      {0x7FFF, {0x20, 0x05}, "QV_R(1); g_z80.pc = 0x8001; g_z80.cycles += 7;"},
      {0xBFFF, {0xED, 0xB0}, "QV_R(2); g_z80.pc = 0xC001;"},
      {0x03FF, {0xDD, 0xDD, 0xCB, 0x01, 0x06}, "QV_R(3); g_z80.pc = 0x0404; g_z80.cycles += 27;"},
  };
  for (const Row& r : rows) {
    const Insn in = at(r.addr, r.bytes);
    const std::string code = render_instruction(in, g);
    EXPECT_EQ(code.substr(0, code.find('\n')), r.first_line) << std::hex << r.addr << " " << in.dis;
    EXPECT_EQ(g.accounting(in, CallRecorder()).empty(), case_entry(in) != 0) << std::hex << r.addr << " " << in.dis;
  }
  const std::string ldir_pass =
      "{ uint8_t v = sms_read8(QV_HL); sms_write8(QV_DE, v); QV_SET_DE(QV_DE + 1); QV_SET_HL(QV_HL + 1); "
      "QV_SET_BC(QV_BC - 1); g_z80.f = z80alu::z80_ldi_flags(v, g_z80.a, QV_BC, g_z80.f); } ";
  EXPECT_EQ(render_instruction(at(0x1000, {0xED, 0xB0}), g),
            ldir_pass + "if (QV_BC != 0) { g_z80.cycles += 21; g_z80.pc = 0x1000; } else { g_z80.cycles += 16; }");
  EXPECT_EQ(render_instruction(at(0xBFFF, {0xED, 0xB0}), g),
            "QV_R(2); g_z80.pc = 0xC001;\n      " + ldir_pass +
                "if (QV_BC != 0) { g_z80.cycles += 21; g_z80.pc = 0xBFFF; } else { g_z80.cycles += 16; }");
}

// What a case's code does is recorded as it is written: every call in the text is one the
// renderer counted (a call written past the CallRecorder would be missing from the figures), and
// nothing else is counted.
TEST(Render, FactsCountEveryCallWritten) {
  PerAddressGenerator g;
  for (const auto& bytes : every_opcode()) {
    const Insn in = dec(bytes);
    CodeFacts facts;
    const std::string code = render_instruction(in, g, &facts);
    std::map<std::string, int> written;
    for (size_t i = 0; i + 4 < code.size(); ++i) {
      if (code.compare(i, 4, "sms_") != 0 && code.compare(i, 4, "z80_") != 0) continue;
      if (i > 0 && (std::isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_')) continue;
      size_t j = i + 4;
      while (j < code.size() && (std::isalnum(static_cast<unsigned char>(code[j])) || code[j] == '_')) ++j;
      if (j < code.size() && code[j] == '(') ++written[code.substr(i, j - i)];
      i = j;
    }
    EXPECT_EQ(facts.calls, written) << in.dis << ": " << code;
  }
}

// The last act of an operation: a call counts only as a statement of its own (a store, the
// write of a read-modify-write, CP, DAA, PUSH's write); a load from a call, a conditional, a
// transfer of control or a register copy after the write is no such act.
TEST(Render, LastCall) {
  struct Row { std::vector<uint8_t> bytes; const char* last; } rows[] = {
      {{0x32, 0x34, 0x12}, "sms_write8"},        // LD (1234h),A
      {{0x34}, "sms_write8"},                    // INC (HL)
      {{0xDD, 0xCB, 0x01, 0xC6}, "sms_write8"},  // SET 0,(IX+1)
      {{0xDD, 0xCB, 0x01, 0xC0}, ""},            // SET 0,(IX+1),B: the register copy comes last
      {{0xBE}, "z80_cp8"},                       // CP (HL)
      {{0xFE, 0x10}, "z80_cp8"},                 // CP n
      {{0x27}, "z80_daa"},
      {{0xED, 0x44}, "z80_neg"},
      {{0xD3, 0xBE}, "sms_io_out"},              // OUT (BEh),A
      {{0xED, 0x79}, "sms_io_out"},              // OUT (C),A
      {{0xC5}, "sms_write16"},                   // PUSH BC
      {{0x22, 0x00, 0xC0}, "sms_write16"},       // LD (C000h),HL
      {{0x3A, 0x00, 0xC0}, ""},                  // LD A,(C000h): an assignment from the call
      {{0xED, 0x4B, 0x00, 0xC0}, ""},            // LD BC,(C000h)
      {{0xCB, 0x46}, ""},                        // BIT 0,(HL)
      {{0xED, 0x67}, ""},                        // RRD
      {{0xED, 0xB0}, ""},                        // LDIR
      {{0xCD, 0x00, 0x20}, ""},                  // CALL: the transfer is the last act
      {{0xC4, 0x00, 0x20}, ""},                  // CALL NZ
      {{0xC9}, ""},                              // RET
      {{0x00}, ""},
  };
  PerAddressGenerator g;
  for (const Row& r : rows) {
    const Insn in = dec(r.bytes);
    CodeFacts facts;
    render_instruction(in, g, &facts);
    EXPECT_EQ(facts.last_call, r.last) << in.dis;
  }
}

// A form's helper mask (the helper copies a unit carries for its cases) is the set of helpers its
// rendered code calls, as the renderer records them: a helper missing from the mask would leave
// a unit that does not compile, one too many a copy that nothing calls.
TEST(Render, HelperMaskIsTheHelpersTheCodeCalls) {
  PerAddressGenerator g;
  for (const auto& bytes : every_opcode()) {
    const Insn in = dec(bytes);
    CodeFacts facts;
    render_instruction(in, g, &facts);
    uint32_t called = 0;
    for (const auto& kv : facts.calls) {
      const int h = helper_by_name(kv.first);
      if (h >= 0) called |= 1u << h;
    }
    EXPECT_EQ(helper_list(called), helper_list(in.helpers)) << in.dis;
  }
}
