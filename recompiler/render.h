// The effect renderer and the interface of the back ends that use it.
//
// render_instruction() writes the C++ of one instruction's operation from its facts (the form's
// row and the operands, decode.h): register and memory traffic, ports, flags through the helpers
// and the interpreter's flag functions. Where back ends differ (how control leaves the
// instruction, how a repeating block form runs again, HALT, and the accounting of R, PC and
// cycles around the operation) it asks the Generator, and it has the back end lay out the
// accounting and the operation together. The per-address translation is one Generator
// (per_address_gen.h); another back end is another class, with the same effect renderer.
#pragma once

#include <map>
#include <string>

#include "recompiler/decode.h"

namespace qrc {

// What the code of one instruction does, recorded as it is written (not read back from the
// text): the functions it calls (the bus operations sms_..., the interpreter's flag functions
// z80_...) with the number of calls of each, and the function whose call is the operation's
// last act as a statement of its own ("" when the last act is anything else: an assignment,
// a conditional, a transfer of control).
struct CodeFacts {
  std::map<std::string, int> calls;
  std::string last_call;
};

// Writes a call in rendered code, "name(args)", and counts it in the facts being recorded (none:
// counted nowhere). The effect renderer writes every call with it, and passes it to the back
// end's hooks, which write their own calls with it to have them counted.
class CallRecorder {
 public:
  explicit CallRecorder(CodeFacts* facts = nullptr) : facts_(facts) {}
  std::string operator()(const std::string& name, const std::string& args) const;

 private:
  CodeFacts* facts_;
};

// A back end: what it writes where back ends differ. `calls` writes (and counts) any call the
// hook's code makes.
class Generator {
 public:
  virtual ~Generator() = default;
  // Control goes to a static target: JP nn, JR e, and the taken path of JP cc, JR cc, DJNZ.
  virtual std::string go_to(const Insn& in, uint16_t target, const CallRecorder& calls) = 0;
  // Control goes to the address the expression holds: JP (HL), JP (IX), JP (IY).
  virtual std::string go_to_register(const Insn& in, const std::string& address, const CallRecorder& calls) = 0;
  // CALL, CALL cc (taken) and RST: `push` pushes the return address (SP lowered by 2, the
  // word written); the back end places it and goes to the routine at target.
  virtual std::string call(const Insn& in, uint16_t target, const std::string& push, const CallRecorder& calls) = 0;
  // RET, RET cc (taken), RETI and RETN: return through the stack word.
  virtual std::string ret(const Insn& in, const CallRecorder& calls) = 0;
  // A repeating block form: `pass` is one transfer with its flags; the form runs again while
  // `again` holds after it. The back end arranges the passes and their cost.
  virtual std::string repeat(const Insn& in, const std::string& pass, const std::string& again,
                             const CallRecorder& calls) = 0;
  // HALT: the processor halts until an interrupt or a reset ends it.
  virtual std::string halt(const Insn& in, const CallRecorder& calls) = 0;
  // The back end's steps before the operation: the R step, PC, the cycles or the tick, as it
  // charges them; empty where the back end charges them elsewhere (a per-address case with an
  // entry in its window's table is charged by qv_enter_case before its switch).
  virtual std::string accounting(const Insn& in, const CallRecorder& calls) = 0;
  // The code of one instruction, laid out from its accounting and its operation (either may
  // be empty).
  virtual std::string assemble(const Insn& in, const std::string& accounting, const std::string& effect) = 0;
};

// The code of one instruction as back end `gen` writes it: its accounting and its operation,
// assembled by the back end; with `facts`, what the code does, recorded as it is written.
std::string render_instruction(const Insn& in, Generator& gen, CodeFacts* facts = nullptr);

// C++ notation shared by the back ends.
std::string c_hex2(int v);  // 0x0F
std::string c_hex4(int v);  // 0x1234
// An instruction's bytes as text ("CD 00 02"), for the comment above its code.
std::string bytes_text(const Insn& in);

}  // namespace qrc
