// Z80 instruction decoder of the recompiler.
//
// decode() reads the instruction that begins at a Z80 address and returns everything the
// generator needs about it: its bytes, its disassembly, its census (family, form, helpers,
// ports), its control flow (for the sparse coverage) and the C++ code of its case: the
// accounting (R step, next PC, cycles) and the operation through the buses and helpers.
// Every byte sequence decodes to exactly one instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qrc {

// How a prefix chain (a DD or FD byte followed by another DD, FD or ED) is charged.
//   full:   every leading prefix is one more opcode fetch: R + 1 and 4 T-states each.
//   single: the leading prefixes cost nothing: R step and T-states of the instruction
//           behind them (the singly prefixed form).
enum class ChainRule { Full, Single };

// Helpers a case may call; each unit carries private copies of exactly those it calls.
enum Helper : int {
  H_READ16, H_WRITE16, H_ADD8, H_SUB8, H_CP8, H_INC8, H_DEC8, H_ADD16, H_ADC16, H_SBC16,
  H_DAA, H_NEG, H_SCF, H_CCF, H_RLC, H_RRC, H_RL, H_RR, H_SLA, H_SRL, H_COUNT
};
const char* helper_name(int h);
int helper_by_name(const std::string& name);  // -1 when unknown

// Families of instruction forms, as the window figures count them.
enum Family : int {
  F_LOAD8, F_LOAD16, F_STACK, F_EXCHANGE, F_ALU8, F_INCDEC8, F_INCDEC16, F_ARITH16,
  F_GENERAL, F_ROTATE, F_BIT, F_CONTROL, F_BLOCK, F_PORT, F_INTERRUPT, F_PREFIX_NOOP,
  F_ED_NOOP, F_CHAIN, F_COUNT
};
const char* family_name(int f);
int family_by_name(const std::string& name);  // -1 when unknown

struct Insn {
  uint16_t addr = 0;
  std::vector<uint8_t> bytes;  // every byte the byte check compares, in address order
  int rstep = 1;               // R advance (low seven bits)
  int t = 4;                   // T-states of the path that does not jump (or the only cost)
  int t_taken = -1;            // T-states of the path that jumps, or -1 for one cost
  bool cost_after = false;     // repeating block form: the cost is added after the transfer
  std::string dis;             // disassembly
  int family = F_GENERAL;
  std::string form;            // form name as the figures count it ("LD r,r'", "JR cc,e", ...)
  uint32_t helpers = 0;        // bit mask over Helper
  bool port_in = false, port_out = false;
  int chain = 0;               // leading prefixes of a prefix chain (0 when none)
  // Control flow for the coverage rule.
  bool falls_through = true;   // false for JP nn, JR e, RET, RETI, RETN, JP (HL/IX/IY)
  int target = -1;             // static target of JR/JR cc/DJNZ/JP/JP cc/CALL/CALL cc, or -1
  // Code of the case after the byte check: accounting and operation.
  std::string code;

  int len() const { return static_cast<int>(bytes.size()); }
  uint16_t next() const { return static_cast<uint16_t>(addr + bytes.size()); }
};

// Reads the byte at offset k from the instruction's first byte.
using ByteAt = std::function<uint8_t(int k)>;

Insn decode(uint16_t addr, const ByteAt& byte_at, ChainRule rule);

// True when `form` is a form name that decode() gives some instruction ("LD r,r'",
// "prefix + NOP", "chain + ADD (IX+d)", ...).
bool form_known(const std::string& form);

}  // namespace qrc
