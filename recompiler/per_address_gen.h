// The per-address back end: each instruction is one case of its window's switch, entered with
// PC at its address and leaving PC at the next instruction to run.
#pragma once

#include "recompiler/render.h"

namespace qrc {

class PerAddressGenerator : public Generator {
 public:
  // Control leaves by setting PC; the driver dispatches again.
  std::string go_to(const Insn& in, uint16_t target) override;
  std::string go_to_register(const Insn& in, const std::string& address) override;
  std::string call(const Insn& in, uint16_t target, const std::string& push) override;
  std::string ret(const Insn& in) override;
  // A repeating block form does one pass per dispatch: it charges its cost after the pass and
  // runs again by leaving PC at its own case.
  std::string repeat(const Insn& in, const std::string& pass, const std::string& again) override;
  // The accounting (R step, next PC, cycles), then on the next line the operation.
  std::string instruction(const Insn& in) override;
};

}  // namespace qrc
