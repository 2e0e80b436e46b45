// The per-address back end: each instruction is one case of its window's switch, entered with
// PC at its address and leaving PC at the next instruction to run.
#pragma once

#include <string>

#include "recompiler/render.h"
#include "recompiler/translate.h"

namespace qrc {

class PerAddressGenerator : public Generator {
 public:
  // Control leaves by setting PC; the driver dispatches again.
  std::string go_to(const Insn& in, uint16_t target, const CallRecorder& calls) override;
  std::string go_to_register(const Insn& in, const std::string& address, const CallRecorder& calls) override;
  std::string call(const Insn& in, uint16_t target, const std::string& push, const CallRecorder& calls) override;
  std::string ret(const Insn& in, const CallRecorder& calls) override;
  // A repeating block form does one pass per dispatch: it charges its cost after the pass and
  // runs again by leaving PC at its own case.
  std::string repeat(const Insn& in, const std::string& pass, const std::string& again,
                     const CallRecorder& calls) override;
  // The processor is marked halted; the driver idles it until an interrupt.
  std::string halt(const Insn& in, const CallRecorder& calls) override;
  // A case with an entry in its window's table (case_entry, window_code.h) charges nothing:
  // qv_enter_case did its R step, PC and cycles from the entry before the switch. A case
  // without one (its bytes run across a slot boundary) charges here: the R step, the next PC
  // unless the form always jumps, the cost unless a repeating form charges it after its pass.
  std::string accounting(const Insn& in, const CallRecorder& calls) override;
  // The accounting, then on the next line the operation; the operation alone when the entry
  // table did the accounting.
  std::string assemble(const Insn& in, const std::string& accounting, const std::string& effect) override;
};

// The C++ source of one bank unit: its dispatcher with its table of window functions (one
// entry per window from the unit's first window to window 47), its window functions in window
// order (window_code, window_code.h), then the private copies of exactly the helpers its cases
// call. `helpers_src` is the text of translated/helpers_src.h.
std::string render_unit(const Unit& unit, const Image& img, const Plan& plan, const std::string& helpers_src);

}  // namespace qrc
