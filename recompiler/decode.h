// Z80 instruction decoder of the recompiler.
//
// decode() reads the instruction that begins at a Z80 address and returns facts about it: its
// bytes, the row of the form table it is (forms.h), its operands, and how leading prefixes
// change its R step and cost. Everything else (family, form name, helpers, ports, control
// flow, costs) is the form's row plus the prefix rule, filled in once here for the census and
// the coverage. The code of a case is written from these facts by a back end (render.h).
// Every byte sequence decodes to exactly one instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recompiler/forms.h"

namespace qrc {

// How a prefix chain (a DD or FD byte followed by another DD, FD or ED) is charged.
//   full:   every leading prefix is one more opcode fetch: R + 1 and 4 T-states each.
//   single: the leading prefixes cost nothing: R step and T-states of the instruction
//           behind them (the singly prefixed form).
enum class ChainRule { Full, Single };

struct Insn {
  uint16_t addr = 0;
  std::vector<uint8_t> bytes;  // every byte the byte check compares, in address order
  const Form* base = nullptr;  // the form behind any leading prefixes
  bool prefix_noop = false;    // a DD or FD prefix before a form that does not use HL
  int chain = 0;               // leading prefixes of a prefix chain (0 when none)

  // Operands (each form uses those its row names).
  int idx = 0;     // index register of an index form: 0 HL, 1 IX, 2 IY
  int r = 0;       // register field of the destination (or the only register operand)
  int r2 = 0;      // register field of the source of LD r,r'-type forms and of ALU r
  int p = 0;       // register pair field (0 BC, 1 DE, 2 HL/IX/IY, 3 SP or AF)
  int cc = 0;      // condition field
  int b = 0;       // bit number of BIT, SET, RES
  int n = 0;       // immediate byte (the restart address for RST)
  int nn = 0;      // immediate word
  int d = 0;       // signed displacement of (IX+d), (IY+d)

  // Facts of the row with the leading prefixes applied.
  int rstep = 1;               // R advance (low seven bits)
  int t = 4;                   // T-states of the path that does not jump (or the only cost)
  int t_taken = -1;            // T-states of the path that jumps, or -1 for one cost
  std::string dis;             // disassembly
  int family = F_GENERAL;
  std::string form;            // form name as the figures count it ("LD r,r'", "prefix + JR cc,e", ...)
  uint32_t helpers = 0;        // bit mask over Helper
  bool port_in = false, port_out = false;
  bool falls_through = true;   // false for JP nn, JR e, RET, RETI, RETN, JP (HL/IX/IY)
  int target = -1;             // static target of JR/JR cc/DJNZ/JP/JP cc/CALL/CALL cc, or -1

  Control control() const { return base->control; }
  int len() const { return static_cast<int>(bytes.size()); }
  uint16_t next() const { return static_cast<uint16_t>(addr + bytes.size()); }
};

// Reads the byte at offset k from the instruction's first byte.
using ByteAt = std::function<uint8_t(int k)>;

Insn decode(uint16_t addr, const ByteAt& byte_at, ChainRule rule);

// The instruction's variant: its form name with the register, pair, condition, bit and restart
// fields filled in from the instruction ("JR NZ,e", "LD B,(IY+d)", "RST 38h", "prefix + POP BC");
// immediates, displacements and addresses stay as the form names them (n, nn, e, d). A form
// without such fields is its own variant ("NOP", "LDIR", "LD r,n with an index half").
std::string variant_name(const Insn& in);
// Every variant name the decoder can give (for the plan reader: a misspelt variant fails).
bool is_variant_name(const std::string& name);

}  // namespace qrc
