#include "recompiler/routines.h"
#include "recompiler/text.h"

#include <algorithm>

namespace qrc {

RoutineFigures routine_figures(const Routine& r, const RoutineSet* set) {
  RoutineFigures f;
  f.instructions = static_cast<int>(r.body.size());
  auto name_of = [&](uint16_t entry) -> std::string {
    const Routine* callee = set ? set->reached(r, entry) : nullptr;
    return callee ? callee->plan->name : h4(entry);
  };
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
        if (!routine_relative_jump(in) && !routine_jumps_inside(r, static_cast<uint16_t>(in.target))) {
          ++f.tail_calls;
          add_tail(name_of(static_cast<uint16_t>(in.target)));
        }
        break;
      case Control::JumpIndirect:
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
    if (in.port_in) ++f.port_in_sites[op == Op::InImm ? in.n : kPortRegC];
    if (in.port_out) ++f.port_out_sites[op == Op::OutImm ? in.n : kPortRegC];
  }
  return f;
}

namespace {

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

std::vector<RoutineFigureCheck> check_routine_figures(const Routine& r, const RoutineSet& set, const RoutineFigures& f,
                                                      const RoutinePaths& paths) {
  std::vector<RoutineFigureCheck> out;
  for (const Expect& e : r.plan->expects) {
    RoutineFigureCheck c;
    c.key = routine_figure_key(e);
    c.line = e.line;
    for (const std::string& a : e.args) c.planned += (c.planned.empty() ? "" : " ") + a;
    bool same = false;
    const FigureKind* kind = routine_figure_kind(e.name);
    switch (kind ? kind->value : FigureValue::Counts16) {  // an unknown kind: default
      case FigureValue::Count: {
        c.generated = std::to_string(kind->routine_count(f));
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::Names:
      case FigureValue::SiteNames: {
        const bool distinct = kind->value == FigureValue::Names;
        const std::vector<std::string>& have = kind->routine_names(f);
        c.generated = joined(have, distinct);
        std::vector<std::string> want = e.args;
        if (want.size() == 1 && want[0] == "none") want.clear();
        c.planned = joined(want, distinct);
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::NameCount:
        c.key = e.name + " " + e.args[0];
        c.planned = e.args[1];
        c.generated = std::to_string(std::count(kind->routine_names(f).begin(), kind->routine_names(f).end(), e.args[0]));
        same = c.generated == c.planned;
        break;
      case FigureValue::Ports: {
        c.generated = ports_joined(kind->routine_ports(f));
        std::map<int, int> want;
        for (const std::string& a : e.args)
          if (a != "none") want[parse_routine_port(a)] = 1;
        c.planned = ports_joined(want);
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::PortCount: {
        const std::map<int, int>& sites = kind->routine_ports(f);
        const auto it = sites.find(parse_routine_port(e.args[0]));
        c.planned = e.args[1];
        c.generated = std::to_string(it == sites.end() ? 0 : it->second);
        same = c.generated == c.planned;
        break;
      }
      case FigureValue::Name: {
        // The entry lies on an instruction of the named routine or inside one of its bytes.
        const Routine* host = nullptr;
        for (const Routine& o : set.routines)
          if (o.plan->name == e.args[0]) host = &o;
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
          same = routine_run_matches(paths, i, cyc, how);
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
