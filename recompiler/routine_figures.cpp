/*
 * Counts what a routine's decoded body does (instructions, calls, tail jumps, port accesses) and
 * compares the result with the figures its plan expects. build_routines must have filled the body
 * and the resume points first, because the counting relies on both. The raw counters are then
 * rendered as text under string keys, and the check compares that text with the plan's arguments
 * rendered the same way. Path and loop expectations are matched against separately computed
 * RoutinePaths instead. A second summary adds the counters up over a whole set.
 */
#include "recompiler/routines.h"
#include "recompiler/text.h"

#include <algorithm>
#include <set>

namespace qrc {

RoutineFigures routine_figures(const Routine& r, const RoutineSet* set) {
  RoutineFigures f;
  f.instructions = static_cast<int>(r.body.size());
  // A callee that cannot be resolved is named by its address. That covers a null set, an address
  // that is no entry, and a slot 2 entry belonging to another bank than the caller's.
  auto name_of = [&](uint16_t entry) -> std::string {
    const Routine* callee = set ? set->reached(r, entry) : nullptr;
    return callee ? callee->plan->name : h4(entry);
  };
  // Keeps one entry per name while tail_calls still counts sites: two jumps to the same routine
  // give tail_calls 2 and one tail.
  auto add_tail = [&](const std::string& name) {
    for (const std::string& t : f.tails)
      if (t == name) return;
    f.tails.push_back(name);
  };
  for (const auto& kv : r.body) {
    const Insn& in = kv.second;
    switch (in.control()) {
      case Control::Call:
      case Control::CallIf:
        ++f.call_sites;
        f.calls.push_back(name_of(static_cast<uint16_t>(in.target)));
        break;
      case Control::Restart:
        ++f.call_sites;
        if (in.n == 0x38) ++f.rst38_sites;
        f.calls.push_back(name_of(static_cast<uint16_t>(in.n)));
        break;
      case Control::Jump:
      case Control::JumpIf:
        // A relative jump is never a tail call, which agrees with how build_routines walks the
        // body. An absolute jump is one only if its target is not an instruction start of this
        // body.
        if (!routine_relative_jump(in) && !routine_jumps_inside(r, static_cast<uint16_t>(in.target))) {
          ++f.tail_calls;
          add_tail(name_of(static_cast<uint16_t>(in.target)));
        }
        break;
      case Control::JumpIndirect:
        // Control comes back either because the plan marks this jump as a call or because it meets
        // a pushed continuation. Both tests are needed, since routine_falls_through returns false
        // for a jump that resumes at the continuation.
        if (routine_falls_through(r, in) || routine_resumes_at(r, in) >= 0) {
          ++f.jp_hl_calls;
          f.calls.push_back("call_by_address");
        } else {
          ++f.tail_calls;
          add_tail("call_by_address");
        }
        break;
      default:
        break;
    }
    const Op op = in.base->op;
    // The immediate form is keyed by its port byte; other forms share the key kPortRegC, as the
    // instruction alone does not give their port.
    if (in.port_in) ++f.port_in_sites[op == Op::InImm ? in.n : kPortRegC];
    if (in.port_out) ++f.port_out_sites[op == Op::OutImm ? in.n : kPortRegC];
  }
  return f;
}

namespace {

// Takes the list by value so that sorting leaves the caller's order alone. With b, a, b it gives
// "a b b", or "a b" when distinct.
std::string joined(std::vector<std::string> v, bool distinct) {
  std::sort(v.begin(), v.end());
  if (distinct) v.erase(std::unique(v.begin(), v.end()), v.end());
  if (v.empty()) return "none";
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

std::string ports_joined(const std::map<int, int>& sites) {
  std::string s;
  for (const auto& kv : sites) s += (s.empty() ? "" : " ") + routine_port_text(kv.first);
  return s.empty() ? "none" : s;
}

}  // namespace

Figures routine_body_figures(const RoutineFigures& f) {
  Figures out;
  out["instructions"] = std::to_string(f.instructions);
  out["call-instructions"] = std::to_string(f.call_sites);
  out["rst-38"] = std::to_string(f.rst38_sites);
  out["tail-jumps"] = std::to_string(f.tail_calls);
  out["jp-hl-calls"] = std::to_string(f.jp_hl_calls);
  out["call-targets"] = joined(f.calls, false);
  out["callees"] = joined(f.calls, true);
  out["tails"] = joined(f.tails, true);
  // A key appears only for a name that is called, so a reader must take a missing key as 0. Calls
  // to a, b, a leave "calls-to a" at 2 and "calls-to b" at 1.
  for (const std::string& name : f.calls) {
    const std::string key = "calls-to " + name;
    out[key] = std::to_string(out.count(key) ? std::stoi(out[key]) + 1 : 1);
  }
  out["ports-in"] = ports_joined(f.port_in_sites);
  out["ports-out"] = ports_joined(f.port_out_sites);
  for (const auto& kv : f.port_in_sites) out["port-in-sites " + routine_port_text(kv.first)] = std::to_string(kv.second);
  for (const auto& kv : f.port_out_sites) out["port-out-sites " + routine_port_text(kv.first)] = std::to_string(kv.second);
  return out;
}

// figures must run parallel to set.routines, since both are indexed by k.
Figures routine_set_figures(const RoutineSet& set, const std::vector<RoutineFigures>& figures) {
  int routines = 0, renderings = 0, call_sites = 0, rst38 = 0, tail_calls = 0, jp_hl_calls = 0, tail_routines = 0;
  std::set<uint16_t> distinct;
  std::map<std::string, int> by_subsystem;
  for (size_t k = 0; k < set.routines.size(); ++k) {
    const Routine& r = set.routines[k];
    // Routines with recorded faults stay out of every total.
    if (!r.set_aside.empty()) continue;
    const RoutineFigures& f = figures[k];
    ++routines;
    renderings += f.instructions;
    call_sites += f.call_sites;
    rst38 += f.rst38_sites;
    tail_calls += f.tail_calls;
    jp_hl_calls += f.jp_hl_calls;
    // Bodies can share code: two bodies of 10 and 8 instructions with 3 addresses in common give
    // 18 renderings but 15 distinct addresses.
    for (const auto& kv : r.body) distinct.insert(kv.first);
    // Counts routines, not sites, and only those with an indirect tail jump; a tail jump to a
    // named routine does not count here.
    if (std::find(f.tails.begin(), f.tails.end(), "call_by_address") != f.tails.end()) ++tail_routines;
    if (!r.plan->subsystem.empty()) ++by_subsystem["\"" + r.plan->subsystem + "\""];
  }
  Figures out = {
      {"routines", std::to_string(routines)},
      {"renderings", std::to_string(renderings)},
      {"distinct-addresses", std::to_string(distinct.size())},
      {"routine-call-sites", std::to_string(call_sites)},
      {"rst-38-sites", std::to_string(rst38)},
      {"tail-routines", std::to_string(tail_routines)},
      {"jp-hl-call-sites", std::to_string(jp_hl_calls)},
      {"tail-call-sites", std::to_string(tail_calls)},
  };
  for (const auto& kv : by_subsystem) out["subsystem-routines " + kv.first] = std::to_string(kv.second);
  return out;
}

// Returns one entry per expectation, in plan order. The cases index and convert e.args directly,
// so their number and form must already be valid.
std::vector<RoutineFigureCheck> check_routine_figures(const Routine& r, const RoutineSet& set, const RoutineFigures& f,
                                                      const RoutinePaths& paths) {
  std::vector<RoutineFigureCheck> out;
  const Figures body = routine_body_figures(f);
  // The body's figure of that key; a keyed count that the body lacks is 0.
  auto generated = [&](const std::string& key) {
    const auto it = body.find(key);
    return it == body.end() ? std::string("0") : it->second;
  };
  for (const Expect& e : r.plan->expects) {
    RoutineFigureCheck c;
    c.key = routine_figure_key(e);
    c.line = e.line;
    for (const std::string& a : e.args) c.planned += (c.planned.empty() ? "" : " ") + a;
    // Stays false unless a case proves a match, so a kind without its own case is reported as
    // differing.
    bool same = false;
    const FigureKind* kind = routine_figure_kind(e.name);
    switch (kind ? kind->value : FigureValue::Counts16) {  // an unknown kind: default
      case FigureValue::Count: {
        c.generated = generated(e.name);
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::Names:
      case FigureValue::SiteNames: {
        c.generated = generated(e.name);
        std::vector<std::string> want = e.args;
        // A lone "none" means an empty list; joined turns that back into "none", the text the body
        // figure has.
        if (want.size() == 1 && want[0] == "none") want.clear();
        // Sorting makes the plan's order irrelevant. For calls to a, b, a, SiteNames needs a
        // twice, while Names ignores the repetition.
        c.planned = joined(want, kind->value == FigureValue::Names);
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::NameCount:
        c.key = e.name + " " + e.args[0];
        c.planned = e.args[1];
        c.generated = generated(c.key);
        same = c.generated == c.planned;
        break;
      case FigureValue::Ports: {
        c.generated = generated(e.name);
        // Only the keys matter: the map sorts the ports and drops duplicates, as in the generated
        // text.
        std::map<int, int> want;
        for (const std::string& a : e.args)
          if (a != "none") want[parse_routine_port(a)] = 1;
        c.planned = ports_joined(want);
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::PortCount: {
        c.planned = e.args[1];
        // Parsing and re-rendering the port gives the same key text that routine_body_figures
        // used.
        c.generated = generated(e.name + " " + routine_port_text(parse_routine_port(e.args[0])));
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::Name: {
        // The entry lies on an instruction of the named routine or inside one of its bytes.
        const Routine* host = nullptr;
        for (const Routine& o : set.routines)
          if (o.plan->name == e.args[0]) host = &o;
        // Remains false if no routine has that name. A 3-byte instruction at 0x4000 covers entries
        // 0x4000 to 0x4002.
        bool inside = false;
        if (host)
          for (const auto& kv : host->body)
            if (r.plan->entry >= kv.first && r.plan->entry < kv.first + kv.second.len()) inside = true;
        c.planned = "yes";
        c.generated = inside ? "yes" : "no";
        same = inside;
        break;
      }
      case FigureValue::Path: {
        // For a run, -1 leaves that measure unconstrained.
        const int i = e.args[0] == "-" ? -1 : std::stoi(e.args[0]);
        const long cyc = e.args[1] == "-" ? -1 : std::stol(e.args[1]);
        if (e.name == "loop") {
          for (const RoutineLoop& l : paths.loops)
            if (l.instructions == i && l.cycles == cyc) {
              same = true;
              c.generated = "loop at " + h4(l.head);
              break;
            }
          if (!same) c.generated = "no loop of " + e.args[0] + " instructions and " + e.args[1] + " cycles";
        } else {
          std::string how;
          // A run is a path plus whole extra passes of loops on it. A path of 10 instructions and
          // 80 cycles with a loop of 3 and 26 matches 16 and 132 by two passes.
          same = routine_run_matches(paths, i, cyc, how);
          // With truncated paths a failed match is not conclusive, so the text says so.
          c.generated = same ? how : std::string("no run") + (paths.truncated ? " (the paths were cut short)" : "");
        }
        break;
      }
      default:
        break;
    }
    c.differs = !same;
    out.push_back(c);
  }
  return out;
}

}  // namespace qrc
