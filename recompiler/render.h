// The effect renderer and the interface of the back ends that use it.
//
// render_effect() writes the C++ of one instruction's operation from its facts (the form's row
// and the operands, decode.h): register and memory traffic, ports, flags through the helpers
// and the interpreter's flag functions. Where back ends differ (how control leaves the
// instruction, how a repeating block form runs again, and the accounting of R, PC and cycles
// around the operation) it asks the Generator. The per-address translation is one Generator
// (per_address_gen.h); another back end is another class, with the same effect renderer.
#pragma once

#include <map>
#include <string>

#include "recompiler/decode.h"

namespace qrc {

class Generator {
 public:
  virtual ~Generator() = default;
  // Control goes to a static target: JP nn, JR e, and the taken path of JP cc, JR cc, DJNZ.
  virtual std::string go_to(const Insn& in, uint16_t target) = 0;
  // Control goes to the address the expression holds: JP (HL), JP (IX), JP (IY).
  virtual std::string go_to_register(const Insn& in, const std::string& address) = 0;
  // CALL, CALL cc (taken) and RST: `push` pushes the return address (SP lowered by 2, the
  // word written); the back end places it and goes to the routine at target.
  virtual std::string call(const Insn& in, uint16_t target, const std::string& push) = 0;
  // RET, RET cc (taken), RETI and RETN: return through the stack word.
  virtual std::string ret(const Insn& in) = 0;
  // A repeating block form: `pass` is one transfer with its flags; the form runs again while
  // `again` holds after it. The back end arranges the passes and their cost.
  virtual std::string repeat(const Insn& in, const std::string& pass, const std::string& again) = 0;
  // The whole code of one instruction: the back end's own steps around render_effect().
  virtual std::string instruction(const Insn& in) = 0;
};

// The operation of one instruction, as C++ statements on g_z80 and the buses.
std::string render_effect(const Insn& in, Generator& gen);

// What the code of one instruction does, recorded as it is written (not read back from the
// text): the functions it calls (the bus operations sms_..., the interpreter's flag functions
// z80_...) with the number of calls of each, and the function whose call is the operation's
// last act as a statement of its own ("" when the last act is anything else: an assignment,
// a conditional, a transfer of control).
struct CodeFacts {
  std::map<std::string, int> calls;
  std::string last_call;
};

// The code of one instruction as the back end writes it (gen.instruction), and its facts.
std::string render_instruction(const Insn& in, Generator& gen, CodeFacts& facts);

// A call in rendered code, "name(args)", counted in the facts being recorded. The effect
// renderer writes every call with it; a back end writes its own calls with it to have them
// counted (the per-address back end does).
std::string call_code(const std::string& name, const std::string& args);

// C++ notation shared by the back ends.
std::string c_hex2(int v);  // 0x0F
std::string c_hex4(int v);  // 0x1234

}  // namespace qrc
