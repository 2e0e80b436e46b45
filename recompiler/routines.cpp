#include "recompiler/routines.h"
#include "recompiler/text.h"

#include <cstdio>

namespace qrc {

namespace {

bool is_relative(const Insn& in) {
  const Op op = in.base->op;
  return op == Op::Jr || op == Op::JrIf || op == Op::Djnz;
}

}  // namespace

bool routine_falls_through(const Routine& r, const Insn& in) {
  if (in.control() == Control::JumpIndirect) return r.plan->jp_hl_calls.count(in.addr) != 0;
  return in.falls_through;
}

bool routine_jumps_inside(const Routine& r, uint16_t target) { return r.body.count(target) != 0; }

RoutineFigures routine_figures(const Routine& r) {
  RoutineFigures f;
  f.instructions = static_cast<int>(r.body.size());
  for (const auto& kv : r.body) {
    const Insn& in = kv.second;
    switch (in.control()) {
      case Control::Call:
      case Control::CallIf:
        ++f.call_sites;
        break;
      case Control::Restart:
        ++f.call_sites;
        if (in.n == 0x38) ++f.rst38_sites;
        break;
      case Control::Jump:
      case Control::JumpIf:
        if (!is_relative(in) && !routine_jumps_inside(r, static_cast<uint16_t>(in.target))) ++f.tail_calls;
        break;
      case Control::JumpIndirect:
        if (routine_falls_through(r, in)) ++f.jp_hl_calls;
        else ++f.tail_calls;
        break;
      default:
        break;
    }
  }
  return f;
}

bool build_routines(const Plan& plan, const Image& img, RoutineSet& set, std::vector<std::string>& errors) {
  set = RoutineSet();
  const size_t before = errors.size();
  for (const RoutinePlan& rp : plan.routines) {
    Routine r;
    r.plan = &rp;
    r.bank = routine_bank(rp.entry, rp.bank);
    set.by_entry[rp.entry] = set.routines.size();
    set.routines.push_back(r);
  }
  for (Routine& r : set.routines) {
    const RoutinePlan& rp = *r.plan;
    const std::string where = plan.path + ":" + std::to_string(rp.line) + ": routine " + rp.name + " (entry " +
                              h4(rp.entry) + "): ";
    std::vector<std::string> faults;
    auto fault = [&](const std::string& m) {
      if (faults.size() < 8) faults.push_back(where + m);
    };
    // The code the routine performs: slots 0 and 1 hold banks 0 and 1; slot 2 the routine's
    // bank, which only a routine of slot 2 names.
    const bool slot2_known = rp.entry >= 0x8000;
    std::vector<uint16_t> todo{rp.entry};
    while (!todo.empty()) {
      const uint16_t a = todo.back();
      todo.pop_back();
      if (r.body.count(a)) continue;
      // The first offset whose byte lies outside the routine's code (the decoder may look past
      // a short instruction: only a byte of the instruction itself counts).
      int bad_k = 1 << 30;
      auto byte_at = [&](int k) -> uint8_t {
        const uint32_t x = (a + static_cast<uint32_t>(k)) & 0xFFFF;
        if (x >= 0xC000 || (x >= 0x8000 && !slot2_known)) {
          if (k < bad_k) bad_k = k;
          return 0;
        }
        if (x >= 0x8000) return img.at(static_cast<uint64_t>(r.bank) * 0x4000 + (x - 0x8000));
        return img.at(x);
      };
      const Insn in = decode(a, byte_at, plan.chain);
      if (bad_k < in.len()) {
        const uint32_t bad_at = (a + static_cast<uint32_t>(bad_k)) & 0xFFFF;
        fault(bad_at >= 0xC000 ? "the body reaches RAM at " + h4(bad_at) + " (instruction at " + h4(a) + ")"
                               : "the body reaches slot 2 at " + h4(bad_at) +
                                     ", whose bank a routine of slot 0 or 1 does not name (instruction at " + h4(a) + ")");
        continue;
      }
      r.body[a] = in;
      const Control c = in.control();
      const uint16_t target = static_cast<uint16_t>(in.target);
      switch (c) {
        case Control::Jump:
        case Control::JumpIf:
        case Control::Djnz:
          // A JP to the entry of another routine is a tail call; every other target is body.
          if (is_relative(in) || target == rp.entry || !set.at(target)) todo.push_back(target);
          break;
        case Control::Call:
        case Control::CallIf:
        case Control::Restart: {
          const uint16_t callee = c == Control::Restart ? static_cast<uint16_t>(in.n) : target;
          if (!set.at(callee))
            fault("the " + std::string(c == Control::Restart ? "restart" : "call") + " at " + h4(a) + " goes to " +
                  h4(callee) + ", which is no routine's entry");
          break;
        }
        default:
          break;
      }
      if (routine_falls_through(r, in)) todo.push_back(in.next());
    }
    // Annotations against the body.
    for (const auto& kv : rp.jp_hl_calls) {
      auto it = r.body.find(kv.first);
      if (it == r.body.end() || it->second.control() != Control::JumpIndirect)
        faults.push_back(plan.path + ":" + std::to_string(kv.second) + ": routine " + rp.name + " (entry " +
                         h4(rp.entry) + "): jp-hl-call " + h4(kv.first) + " is no JP (HL) of the routine's body");
    }
    for (const auto& kv : rp.falls_into) {
      if (!set.at(kv.first) || !r.body.count(kv.first))
        faults.push_back(plan.path + ":" + std::to_string(kv.second) + ": routine " + rp.name + " (entry " +
                         h4(rp.entry) + "): falls-into " + h4(kv.first) +
                         (set.at(kv.first) ? ": the body does not reach that entry" : ": no routine has that entry"));
    }
    for (const auto& kv : r.body) {
      if (kv.first == rp.entry || !set.at(kv.first) || rp.falls_into.count(kv.first)) continue;
      fault("the body runs into the entry of " + set.at(kv.first)->plan->name + " at " + h4(kv.first) +
            " without a falls-into note");
    }
    errors.insert(errors.end(), faults.begin(), faults.end());
  }
  return errors.size() == before;
}

}  // namespace qrc
