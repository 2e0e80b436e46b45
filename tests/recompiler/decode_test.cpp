// The decoder: instruction lengths, R steps, costs, forms and control flow.
#include <gtest/gtest.h>

#include <vector>

#include "recompiler/decode.h"

using namespace qrc;

namespace {

// Decodes one instruction at addr. The bytes sit at offsets from the instruction's start, so b[0]
// is its first byte, whatever addr is; addr matters only where a result depends on it, such as a
// relative target.
Insn dec(std::vector<uint8_t> b, ChainRule rule = ChainRule::Full, uint16_t addr = 0x1000) {
  // Pads with zeros so the decoder can read past the bytes a row gives. The lambda below indexes
  // without a bounds check, so offsets must stay under 64.
  b.resize(64, 0x00);
  return decode(addr, [&](int k) { return b[static_cast<size_t>(k)]; }, rule);
}

}  // namespace

TEST(Decode, LengthsStepsAndCosts) {
  struct Row {
    std::vector<uint8_t> bytes;
    // t_taken is -1 when there is one cost for both outcomes, as for JP cc,nn (10 either way);
    // LDIR has 16 when it ends and 21 when it repeats.
    int len, rstep, t, t_taken;
    const char* form;
    int family;
  } rows[] = {
      {{0x00}, 1, 1, 4, -1, "NOP", F_GENERAL},
      {{0x3E, 0x05}, 2, 1, 7, -1, "LD r,n", F_LOAD8},
      {{0x01, 0x34, 0x12}, 3, 1, 10, -1, "LD dd,nn", F_LOAD16},
      {{0xDD, 0x36, 0x05, 0x07}, 4, 2, 19, -1, "LD (IX+d),n", F_LOAD8},
      {{0xFD, 0xCB, 0x02, 0x46}, 4, 2, 20, -1, "BIT b,(IY+d)", F_BIT},
      {{0xDD, 0xCB, 0x01, 0x20}, 4, 2, 23, -1, "SLA (IX+d) with a register copy", F_ROTATE},
      {{0xCB, 0x46}, 2, 2, 12, -1, "BIT b,(HL)", F_BIT},
      {{0xCB, 0x36}, 2, 2, 15, -1, "SLL (HL)", F_ROTATE},
      {{0xED, 0xB0}, 2, 2, 16, 21, "LDIR", F_BLOCK},
      {{0xED, 0xA3}, 2, 2, 16, -1, "OUTI", F_BLOCK},
      {{0xED, 0x00}, 2, 2, 8, -1, "ED without a function", F_ED_NOOP},
      {{0xED, 0x77}, 2, 2, 8, -1, "ED without a function", F_ED_NOOP},
      {{0xED, 0x5F}, 2, 2, 9, -1, "LD A,R", F_LOAD8},
      {{0xED, 0x5B, 0x00, 0xC0}, 4, 2, 20, -1, "LD DE,(nn)", F_LOAD16},
      {{0xED, 0x56}, 2, 2, 8, -1, "IM 1", F_INTERRUPT},
      {{0xED, 0x45}, 2, 2, 14, -1, "RETN", F_CONTROL},
      {{0xED, 0x78}, 2, 2, 12, -1, "IN r,(C)", F_PORT},
      {{0xDB, 0xBE}, 2, 1, 11, -1, "IN A,(n)", F_PORT},
      {{0x20, 0x05}, 2, 1, 7, 12, "JR cc,e", F_CONTROL},
      {{0x10, 0xFE}, 2, 1, 8, 13, "DJNZ e", F_CONTROL},
      {{0xC4, 0x00, 0x20}, 3, 1, 10, 17, "CALL cc,nn", F_CONTROL},
      {{0xC0}, 1, 1, 5, 11, "RET cc", F_CONTROL},
      {{0xCA, 0x00, 0x20}, 3, 1, 10, -1, "JP cc,nn", F_CONTROL},
      {{0xFF}, 1, 1, 11, -1, "RST p", F_CONTROL},
      {{0x76}, 1, 1, 4, -1, "HALT", F_INTERRUPT},
      {{0xDD, 0x7C}, 2, 2, 8, -1, "LD r,r' with an index half", F_LOAD8},
      {{0xFD, 0x24}, 2, 2, 8, -1, "INC an index half", F_INCDEC8},
      {{0xDD, 0xE9}, 2, 2, 8, -1, "JP (IX)", F_CONTROL},
      {{0xFD, 0xF9}, 2, 2, 10, -1, "LD SP,IY", F_LOAD16},
      {{0xDD, 0xE3}, 2, 2, 23, -1, "EX (SP),IX", F_EXCHANGE},
      // A prefix on a form that does not use HL: one case, R + 2, 4 more T-states on each path.
      {{0xFD, 0x20, 0x05}, 3, 2, 11, 16, "prefix + JR cc,e", F_PREFIX_NOOP},
      {{0xDD, 0xEB}, 2, 2, 8, -1, "prefix + EX DE,HL", F_PREFIX_NOOP},
      {{0xFD, 0x76}, 2, 2, 8, -1, "prefix + HALT", F_PREFIX_NOOP},
      // Prefix chains, full rule: every leading prefix adds R + 1 and 4 T-states.
      {{0xFD, 0xFD, 0x01, 0x34, 0x12}, 5, 3, 18, -1, "chain + prefix + LD dd,nn", F_CHAIN},
      {{0xDD, 0xED, 0x00}, 3, 3, 12, -1, "chain + ED without a function", F_CHAIN},
      {{0xFD, 0xED, 0xBB}, 3, 3, 20, 25, "chain + OTDR", F_CHAIN},
      {{0xDD, 0xFD, 0xDD, 0x21, 0x00, 0x00}, 6, 4, 22, -1, "chain + LD IX,nn", F_CHAIN},
  };
  for (const Row& r : rows) {
    const Insn in = dec(r.bytes);
    // The length counts prefixes, displacement and operands: DD FD DD 21 00 00 is 6. Streaming the
    // disassembly tells which row failed.
    EXPECT_EQ(in.len(), r.len) << in.dis;
    // R does not follow the length: DD CB d op is four bytes but steps R by 2.
    EXPECT_EQ(in.rstep, r.rstep) << in.dis;
    // Under the full rule DD FD DD 21 costs 4 + 4 for the two leading prefixes and 14 for LD
    // IX,nn, so 22.
    EXPECT_EQ(in.t, r.t) << in.dis;
    // A prefix raises both costs: OTDR's 16/21 becomes 20/25 behind FD.
    EXPECT_EQ(in.t_taken, r.t_taken) << in.dis;
    EXPECT_EQ(in.form, r.form) << in.dis;
    // A chain or an unused prefix replaces the inner instruction's family, so chained OTDR is
    // F_CHAIN and not F_BLOCK.
    EXPECT_EQ(in.family, r.family) << in.dis;
  }
}

// The single rule changes only the charges: extra leading prefixes still count in the length but
// add neither R steps nor T-states.
TEST(Decode, SingleChainRuleChargesTheSinglyPrefixedForm) {
  Insn in = dec({0xFD, 0xFD, 0x01, 0x34, 0x12}, ChainRule::Single);
  EXPECT_EQ(in.len(), 5);
  EXPECT_EQ(in.rstep, 2);
  // One prefix and LD BC,nn: 4 + 10, where the full rule gives 18.
  EXPECT_EQ(in.t, 14);
  in = dec({0xFD, 0xED, 0xBB}, ChainRule::Single);
  // ED already counts as the one prefix, so the FD before it is free and OTDR keeps its plain
  // 16/21.
  EXPECT_EQ(in.t, 16);
  EXPECT_EQ(in.t_taken, 21);
  EXPECT_EQ(in.control(), Control::Repeat);
  // The five-byte chain of two prefixes and a conditional call: one case, all five bytes.
  in = dec({0xDD, 0xFD, 0xCC, 0x34, 0x12}, ChainRule::Single);
  EXPECT_EQ(in.len(), 5);
  // The operand is read after both prefixes, low byte first: 34 12 gives 1234.
  EXPECT_EQ(in.target, 0x1234);
  EXPECT_EQ(in.t, 14);
  // CALL cc,nn is 10/17, plus 4 for a single prefix on each path.
  EXPECT_EQ(in.t_taken, 21);
}

TEST(Decode, ControlFlowForTheCoverage) {
  // target is -1 when the decoder names no destination. That includes RST, although its opcode
  // fixes one, so code following transfers cannot rely on target alone there.
  struct Row { std::vector<uint8_t> bytes; bool falls; int target; } rows[] = {
      {{0xC3, 0x00, 0x90}, false, 0x9000},   // JP nn
      {{0x18, 0x10}, false, 0x1012},         // JR e, from 1000
      {{0xC9}, false, -1},                   // RET
      {{0xED, 0x45}, false, -1},             // RETN
      {{0xED, 0x4D}, false, -1},             // RETI
      {{0xE9}, false, -1},                   // JP (HL)
      {{0xFD, 0xE9}, false, -1},             // JP (IY)
      {{0xCD, 0x00, 0x90}, true, 0x9000},    // CALL nn continues
      {{0xDF}, true, -1},                    // RST continues
      {{0x76}, true, -1},                    // HALT continues
      {{0xC8}, true, -1},                    // RET cc continues
      {{0x10, 0x80}, true, 0x0F82},          // DJNZ backwards
      {{0xDD, 0xC3, 0x00, 0x90}, false, 0x9000},  // prefixed JP nn
  };
  for (const Row& r : rows) {
    const Insn in = dec(r.bytes);
    EXPECT_EQ(in.falls_through, r.falls) << in.dis;
    // Displacements are signed and count from the next instruction: 10 80 at 1000 gives 1002 - 80h
    // = 0F82.
    EXPECT_EQ(in.target, r.target) << in.dis;
  }
}

TEST(Decode, PortsHelpersAndDisassembly) {
  Insn in = dec({0xED, 0xB3});
  EXPECT_TRUE(in.port_out);
  EXPECT_EQ(in.dis, "OTIR");
  in = dec({0xED, 0x52});
  // helpers is a bit mask, and comparing it whole also proves that no other helper is recorded.
  EXPECT_EQ(in.helpers, 1u << H_SBC16);
  EXPECT_EQ(in.dis, "SBC HL,DE");
  in = dec({0xC5});
  EXPECT_EQ(in.helpers, 1u << H_WRITE16);
  in = dec({0xDD, 0x86, 0xFE});
  EXPECT_EQ(in.dis, "ADD A,(IX-02h)");
  // Only the addition's bit is set, though the operand comes from memory.
  EXPECT_EQ(in.helpers, 1u << H_ADD8);
  in = dec({0x28, 0xFE}, ChainRule::Full, 0x2000);
  // FE is -2, which cancels the two-byte length, so the jump leads back to its own address, 2000.
  EXPECT_EQ(in.dis, "JR Z,2000h");
}
