// The structured back end: each routine of the plan becomes one native function that performs
// its Z80 instructions in order on g_z80, with native jumps inside its body, native calls of
// the routines it calls, tail calls of the routines it jumps to, and every instruction's tick.
//
// Per instruction: g_dbg_pc, the R step, the tick (sms_tick: g_frame_ic, the sync point, the
// cycles, ei_delay = 0, the loop guard), then the operation from the effect renderer, with the
// taken extra of a conditional form added where the operation places it. A repeating block
// form ticks once per pass after the pass (sms_tick_post) and runs all its passes in place.
#pragma once

#include <string>

#include "recompiler/render.h"
#include "recompiler/routines.h"

namespace qrc {

class StructuredGenerator : public Generator {
 public:
  explicit StructuredGenerator(const RoutineSet& set) : set_(set) {}
  // The routine being rendered.
  void begin(const Routine& r) { cur_ = &r; }

  // A target inside the body is a native jump to its label; another routine's entry is a
  // tail call.
  std::string go_to(const Insn& in, uint16_t target, const CallRecorder& calls) override;
  // JP (HL): a tail call of call_by_address, or for a site the plan marks a call that goes on
  // after it unless the stack shows the target dropped its return.
  std::string go_to_register(const Insn& in, const std::string& address, const CallRecorder& calls) override;
  // The return address pushed, the callee called natively, then the unwinding check.
  std::string call(const Insn& in, uint16_t target, const std::string& push, const CallRecorder& calls) override;
  // SP raised by 2 without reading the stack, then a native return.
  std::string ret(const Insn& in, const CallRecorder& calls) override;
  // Every pass in place, each with its own post-pass tick.
  std::string repeat(const Insn& in, const std::string& pass, const std::string& again,
                     const CallRecorder& calls) override;
  // After HALT's own tick (in the accounting), the idle loop sms_halt, from deadline to
  // deadline until an interrupt ends it.
  std::string halt(const Insn& in, const CallRecorder& calls) override;
  // g_dbg_pc, the R step and the tick; a repeating form ticks after each pass instead.
  std::string accounting(const Insn& in, const CallRecorder& calls) override;
  // The accounting, then on the next line the operation in a block of its own.
  std::string assemble(const Insn& in, const std::string& accounting, const std::string& effect) override;

 private:
  // The native call of the routine entered at `target`: its function, or call_by_address for
  // a routine set aside.
  std::string callee(uint16_t target) const;
  const RoutineSet& set_;
  const Routine* cur_ = nullptr;
};

// The label of an instruction inside a routine's rendering.
std::string structured_label(uint16_t addr);

// The structured unit: every routine of the set, the unit's tick routines and the helper
// copies its renderings call, and the switch table. `helpers_src` is translated/helpers_src.h.
std::string render_structured_unit(const RoutineSet& set, const Image& img, const Plan& plan,
                                   const std::string& helpers_src);
// The helpers (mask over Helper) the unit's renderings call.
uint32_t structured_helpers(const RoutineSet& set);

// The report: per routine, the instructions rendered, call sites, RST 38 sites, tail calls and
// JP (HL) calls; then the totals, renderings and distinct addresses; then each routine's callees,
// ports, paths and loops. Every figure the plan states is set beside the generated one;
// `differences` counts those that differ; the routines set aside are listed first, with their
// reasons, and none of their own figures is compared; `strict` as for render_report.
std::string render_structured_report(const RoutineSet& set, const Image& img, const Plan& plan, int& differences,
                                     bool strict = false);

}  // namespace qrc
