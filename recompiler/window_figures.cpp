#include "recompiler/translation_figures.h"
#include "recompiler/text.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "recompiler/per_address_gen.h"

namespace qrc {

namespace {

// The prefix group of a case by its leading bytes: none, CB, ED, DD, FD, DDCB, FDCB.
std::string prefix_group(const Insn& in) {
  const uint8_t b0 = in.bytes[0];
  if (b0 == 0xCB) return "CB";
  if (b0 == 0xED) return "ED";
  if (b0 == 0xDD || b0 == 0xFD) {
    const std::string x = b0 == 0xDD ? "DD" : "FD";
    return in.len() > 1 && in.bytes[1] == 0xCB ? x + "CB" : x;
  }
  return "none";
}

std::string cost_key(int t, int t2) { return t2 >= 0 ? std::to_string(t) + "/" + std::to_string(t2) : std::to_string(t); }

// The region of a transfer's destination, seen from the window (or group of windows) lo-hi.
std::string region(int target, int lo, int hi) {
  if (target >= lo && target <= hi) return "window";
  if (target < 0x4000) return "slot0";
  if (target < 0x8000) return "slot1";
  if (target < 0xC000) return "slot2";
  return "ram";
}

// The port a port case names: its immediate byte, or 256 for the port in C.
int port_of(const Insn& in) {
  return in.base->op == Op::InImm || in.base->op == Op::OutImm ? in.n : 256;
}
std::string port_key(int port) {
  if (port == 256) return "C";
  char b[4];
  std::snprintf(b, sizeof b, "%02X", port);
  return b;
}

// What the code of a case does (render.h): the functions (sms_... and z80_...) it calls with
// their call counts, and the function whose call is the last act of its operation
// ("sms_write8" for a store, INC (HL) and SET b,(HL) whose last step is the write, "z80_cp8" for
// every CP), or "".
CodeFacts facts_of(const Insn& in) {
  static PerAddressGenerator gen;
  CodeFacts facts;
  render_instruction(in, gen, &facts);
  return facts;
}

// Whether a case names an indexed operand (IX+d) or (IY+d), whose displacement is in.d.
bool indexed(const Insn& in) {
  return in.form.find("(IX+d)") != std::string::npos || in.form.find("(IY+d)") != std::string::npos;
}

std::string address_list(const std::vector<int>& v) {
  std::string s;
  for (int a : v) s += (s.empty() ? "" : " ") + h4(a);
  return s.empty() ? "none" : s;
}


// What every collector of a window's figures reads: the window (a group of windows counts as
// one window spanning them), its unit's index of who leads where, and its plan figures.
struct WindowView {
  const Unit& unit;
  const Window& w;
  const Plan* plan;
  int last_window, lo, hi;
  const UnitIndex& ix;
  const std::vector<Expect>* expects;  // the window's or group's plan figures; nullptr without them

  // Whether address a lies inside the bytes of a case of the unit that begins before it (of the
  // window only: window_only).
  bool inside(int a, bool window_only) const {
    for (int p = std::max(0, a - 63); p < a; ++p)
      if (ix.len[p] && p + ix.len[p] > a && (!window_only || w.cases.count(static_cast<uint16_t>(p)))) return true;
    return false;
  }
};

// Where the cases lie, what their bytes cover, who leads into them: cases, first, last, holes,
// compared, lengths, covered..., inside..., runs, straight-..., entries..., no-predecessor,
// entered-from-outside, past-end..., the addresses without a case and their gaps, last-byte,
// roots, targeted..., goes-on-uncased, only-after.
void layout_figures(const WindowView& v, Figures& f) {
  const Window& w = v.w;
  const UnitIndex& ix = v.ix;
  const int lo = v.lo, hi = v.hi, span = hi - lo + 1;
  f["cases"] = std::to_string(w.cases.size());
  f["without-case"] = std::to_string(span - static_cast<int>(w.cases.size()));
  if (w.cases.empty()) {
    f["first"] = f["last"] = "none";
    f["holes"] = "0";
  } else {
    const int first = w.cases.begin()->first, last = w.cases.rbegin()->first;
    f["first"] = h4(first);
    f["last"] = h4(last);
    f["holes"] = std::to_string(last - first + 1 - static_cast<int>(w.cases.size()));
  }
  long compared = 0;
  int inside = 0, inside_window = 0, past = 0, runs = 0, no_pred = 0, from_outside = 0;
  int roots = 0, on_uncased = 0, past_bytes = 0, last_byte = -1, targeted = 0, targeted_outside = 0;
  std::vector<int> inside_at, run_starts, bylen;
  std::set<int> covered;
  for (const auto& c : w.cases) {
    const Insn& in = c.second;
    compared += in.len();
    if (static_cast<int>(bylen.size()) < in.len()) bylen.resize(in.len(), 0);
    ++bylen[in.len() - 1];
    for (int k = 0; k < in.len(); ++k) covered.insert(c.first + k);
    if (c.first + in.len() - 1 > hi) ++past;
    if (v.inside(c.first, false)) {
      ++inside;
      inside_at.push_back(c.first);
    }
    if (v.inside(c.first, true)) ++inside_window;
    // A run starts at a case that the case before it in the window does not go on into.
    bool continues = false;
    auto prev = w.cases.lower_bound(static_cast<uint16_t>(std::max(0, c.first - 64)));
    for (; prev != w.cases.end() && prev->first < c.first; ++prev)
      if (prev->first + prev->second.len() == c.first && prev->second.falls_through) continues = true;
    if (!continues) {
      ++runs;
      run_starts.push_back(c.first);
    }
    if (ix.from[c.first] < 0) ++no_pred;
    if (ix.from[c.first] >= 0 && (ix.several[c.first] || ix.from[c.first] != w.window)) ++from_outside;
    if (!ix.fallen[c.first]) ++roots;
    if (ix.target_from[c.first] >= 0) {
      ++targeted;
      const int from = ix.target_from[c.first];
      targeted_outside += ix.target_several[c.first] || from < w.window || from > v.last_window;
    }
    const int next = c.first + in.len();
    if (in.falls_through && (next > 0xFFFF || !ix.len[next])) ++on_uncased;
    past_bytes += std::max(0, next - 1 - hi);
    last_byte = std::max(last_byte, next - 1);
  }
  f["compared"] = std::to_string(compared);
  f["covered"] = std::to_string(covered.size());
  int covered_inside = 0;
  std::string ranges, run_sizes;
  int range_count = 0;
  for (auto it = covered.begin(); it != covered.end();) {
    const int start = *it;
    int end = start;
    for (++it; it != covered.end() && *it == end + 1; ++it) end = *it;
    ranges += (ranges.empty() ? "" : " ") + h4(start) + "-" + h4(end);
    run_sizes += (run_sizes.empty() ? "" : " ") + std::to_string(end - start + 1);
    ++range_count;
  }
  for (int a : covered) covered_inside += a >= lo && a <= hi;
  f["covered-inside"] = std::to_string(covered_inside);
  f["covered-ranges"] = ranges.empty() ? "none" : ranges;
  f["covered-range-count"] = std::to_string(range_count);
  f["covered-run-sizes"] = run_sizes.empty() ? "none" : run_sizes;
  while (!bylen.empty() && bylen.back() == 0) bylen.pop_back();
  std::string ls;
  for (size_t i = 0; i < bylen.size(); ++i) ls += (i ? " " : "") + std::to_string(bylen[i]);
  f["lengths"] = ls.empty() ? "0" : ls;
  f["inside"] = std::to_string(inside);
  f["inside-window"] = std::to_string(inside_window);
  f["inside-at"] = address_list(inside_at);
  f["runs"] = std::to_string(runs);
  f["run-starts"] = address_list(run_starts);
  // The straight decode: instruction after instruction from the window's first address, over
  // the window's cases, until an address without a case or past the window; and the cases that
  // start inside one of its instructions.
  int on = 0, straight_inside = 0, a = lo;
  for (auto it = w.cases.find(static_cast<uint16_t>(a)); a <= hi && it != w.cases.end();
       it = w.cases.find(static_cast<uint16_t>(a))) {
    ++on;
    for (int k = 1; k < it->second.len(); ++k) straight_inside += w.cases.count(static_cast<uint16_t>(a + k)) != 0 && a + k <= hi;
    a += it->second.len();
  }
  f["straight-on"] = std::to_string(on);
  f["straight-next"] = h4(a);
  f["straight-inside"] = std::to_string(straight_inside);
  int entries_inside = 0;
  for (uint16_t e : w.entry_addrs) entries_inside += v.inside(e, false);
  f["entries"] = std::to_string(w.entries);
  f["entries-inside"] = std::to_string(entries_inside);
  f["no-predecessor"] = std::to_string(no_pred);
  if (w.last_window < 0) f["entered-from-outside"] = std::to_string(from_outside);
  f["past-end"] = std::to_string(past);
  f["roots"] = std::to_string(roots);
  f["targeted"] = std::to_string(targeted);
  f["targeted-from-outside"] = std::to_string(targeted_outside);
  f["goes-on-uncased"] = std::to_string(on_uncased);
  f["past-end-bytes"] = std::to_string(past_bytes);
  f["last-byte"] = last_byte < 0 ? "none" : h4(last_byte);
  // The window's addresses without a case: operand bytes of its cases, or gap addresses
  // (no case of the window covers them); the gaps are the maximal stretches of the latter.
  int operand = 0, gap = 0, longest = 0, gaps = 0;
  std::string sizes;
  for (int b = lo; b <= hi;) {
    if (covered.count(b)) {
      operand += !w.cases.count(static_cast<uint16_t>(b));
      ++b;
      continue;
    }
    int end = b;
    while (end + 1 <= hi && !covered.count(end + 1)) ++end;
    const int size = end - b + 1;
    gap += size;
    ++gaps;
    longest = std::max(longest, size);
    sizes += (sizes.empty() ? "" : " ") + std::to_string(size);
    b = end + 1;
  }
  f["uncased-operand"] = std::to_string(operand);
  f["uncased-gap"] = std::to_string(gap);
  f["gaps"] = std::to_string(gaps);
  f["gap-sizes"] = sizes.empty() ? "none" : sizes;
  f["longest-gap"] = std::to_string(longest);
  // Cases that exist only through the continuation after RST, HALT or CALL nn.
  if (w.kind != WindowKind::Exhaustive)
    for (const char* k : {"RST", "HALT", "CALL"}) {
      auto r = v.unit.reached_without.find(k);
      int only = 0;
      if (r != v.unit.reached_without.end())
        for (const auto& c : w.cases) only += v.unit.decoded.count(c.first) && !r->second.count(c.first);
      f[std::string("only-after ") + k] = std::to_string(only);
    }
}

// The cases by what they are: family, form, variant, census class, prefix, cost, departures
// from the chip, WZ writes, helpers, and the filler count.
void census_figures(const WindowView& v, Figures& f) {
  const Window& w = v.w;
  int two = 0, r2 = 0, conditional = 0, wz = 0;
  uint32_t helpers = 0;
  std::map<int, int> fam;
  std::map<std::string, int> form, variant, group, lead, tstates, departures;
  std::map<std::string, std::set<std::string>> form_costs;
  std::map<uint16_t, std::string> variants_of;  // each case's variant, for the classes
  for (const auto& c : w.cases) {
    const Insn& in = c.second;
    two += in.t_taken >= 0;
    const Control ctl = in.control();
    conditional += ctl == Control::JumpIf || ctl == Control::CallIf || ctl == Control::ReturnIf || ctl == Control::Djnz;
    for (int k = 0; k < 8; ++k)
      if (in.base->departures & (1u << k)) ++departures[departure_names(1u << k)];
    r2 += in.rstep >= 2;
    if (in.base->wz != WzEffect::Kept) ++wz;
    helpers |= in.helpers;
    ++fam[in.family];
    ++form[in.form];
    ++variant[variants_of.emplace(c.first, variant_name(in)).first->second];
    const std::string g = prefix_group(in);
    ++group[g];
    ++lead[g == "DDCB" || g == "FDCB" ? g.substr(0, 2) : g];  // DD CB d op leads with DD
    ++tstates[cost_key(in.t, in.t_taken)];
    form_costs[in.form].insert(cost_key(in.t, in.t_taken));
  }
  f["two-cost"] = std::to_string(two);
  f["conditional"] = std::to_string(conditional);
  for (const auto& kv : departures) f["departure " + kv.first] = std::to_string(kv.second);
  f["r2"] = std::to_string(r2);
  f["wz-writes"] = std::to_string(wz);
  for (const auto& kv : tstates) f["t-states " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : form_costs) {
    std::string s;
    for (const auto& k : kv.second) s += (s.empty() ? "" : " ") + k;
    f["form-t \"" + kv.first + "\""] = s;
  }
  f["helpers"] = helper_list(helpers);
  f["filler-not-rst"] = std::to_string(w.filler_not_rst);
  for (const auto& kv : fam) f["family \"" + std::string(family_name(kv.first)) + "\""] = std::to_string(kv.second);
  for (const auto& kv : form) f["form \"" + kv.first + "\""] = std::to_string(kv.second);
  for (const auto& kv : variant) f["variant \"" + kv.first + "\""] = std::to_string(kv.second);
  f["distinct-forms"] = std::to_string(form.size());
  f["distinct-variants"] = std::to_string(variant.size());
  for (const auto& kv : group) f["prefix-group " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : lead) f["lead-byte " + kv.first] = std::to_string(kv.second);
  if (!v.plan) return;
  // Census classes: the cases whose form or variant is a member, and how many variants they
  // are; a window's own classes over the plan's (a group has the plan's only).
  std::map<std::string, std::vector<std::string>> classes = v.plan->classes;
  if (w.last_window < 0) {
    auto wp = v.plan->windows.find({v.unit.bank, w.window});
    if (wp != v.plan->windows.end())
      for (const auto& cl : wp->second.classes) classes[cl.first] = cl.second;
  }
  for (const auto& cl : classes) {
    const std::set<std::string> members(cl.second.begin(), cl.second.end());
    int n = 0;
    std::set<std::string> variants;
    for (const auto& c : w.cases) {
      const std::string& vn = variants_of[c.first];
      if (members.count(c.second.form) || members.count(vn)) {
        ++n;
        variants.insert(vn);
      }
    }
    f["class \"" + cl.first + "\""] = std::to_string(n);
    f["class-variants \"" + cl.first + "\""] = std::to_string(variants.size());
  }
  // Sums of prefix groups as the plan names them.
  if (v.expects)
    for (const Expect& e : *v.expects) {
      std::vector<std::string> members;
      if (e.name == "prefix-groups" && parse_plus_key(e.args[0], [](const std::string& g) { return is_prefix_group(g); }, members)) {
        int n = 0;
        for (const std::string& m : members) n += group.count(m) ? group[m] : 0;
        f[figure_key(e)] = std::to_string(n);
      }
    }
}

// Control kinds, transfers and static targets by region, relative transfers, indexed
// displacements, stores to fixed addresses.
void flow_figures(const WindowView& v, Figures& f) {
  const int lo = v.lo, hi = v.hi;
  std::map<std::string, int> control, transfers, relative, displacements, targets;
  std::map<std::string, std::set<int>> target_addrs;
  std::map<int, int> stores;  // fixed address -> cases that store there
  for (const auto& c : v.w.cases) {
    const Insn& in = c.second;
    const Control ctl = in.control();
    if (ctl == Control::Next) ++control["next"];
    if (ctl == Control::Repeat) ++control["repeat"];
    if (ctl == Control::Halt) ++control["halt"];
    if (ctl == Control::JumpIndirect) ++control["jp-indirect"];
    ++control[in.falls_through ? "goes-on" : "terminal"];
    // A transfer counted once, by its destination: the static target, the restart vector
    // (slot 0), or a return.
    if (ctl == Control::Return || ctl == Control::ReturnIf || ctl == Control::ReturnInt) ++transfers["return"];
    else if (ctl == Control::Restart) ++transfers[region(in.n, lo, hi)];
    else if (in.target >= 0) ++transfers[region(in.target, lo, hi)];
    if (in.target >= 0) {
      const std::string r = region(in.target, lo, hi);
      ++targets[r];
      target_addrs[r].insert(in.target);
    }
    // A store to a fixed address: LD (nn),A writes nn, a 16-bit LD (nn),rr nn and nn + 1.
    if (in.base->op == Op::StoreA && in.base->pair < 0) ++stores[in.nn & 0xFFFF];
    if (in.base->op == Op::StorePair) {
      ++stores[in.nn & 0xFFFF];
      ++stores[(in.nn + 1) & 0xFFFF];
    }
    const int next = c.first + in.len();
    if (in.target >= 0 && (in.base->op == Op::Jr || in.base->op == Op::JrIf || in.base->op == Op::Djnz)) {
      if (in.target <= c.first) ++relative["backward"];
      if (in.target == c.first) ++relative["self"];
      if (in.target == next) ++relative["zero"];
    }
    if (indexed(in)) ++displacements[in.d < 0 ? "negative" : in.d == 0 ? "zero" : "positive"];
  }
  for (const char* k : {"next", "repeat", "halt", "jp-indirect", "terminal", "goes-on"}) f[std::string("control ") + k] = std::to_string(control[k]);
  for (const char* k : {"window", "slot0", "slot1", "slot2", "ram", "return"}) f[std::string("transfers ") + k] = std::to_string(transfers[k]);
  for (const char* k : {"backward", "self", "zero"}) f[std::string("relative ") + k] = std::to_string(relative[k]);
  for (const auto& kv : displacements) f["displacements " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : stores) f["stores-to " + h4(kv.first)] = std::to_string(kv.second);
  for (const auto& kv : targets) f["targets " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : target_addrs) f["distinct-targets " + kv.first] = std::to_string(kv.second.size());
}

// Port reads and writes: by port, by the port ranges the plan names, by the device reached.
void port_figures(const WindowView& v, Figures& f) {
  int pin = 0, pout = 0, out_none = 0;
  std::map<int, int> in_by_port, out_by_port;
  std::map<std::string, int> dev_in, dev_out;
  for (const auto& c : v.w.cases) {
    const Insn& in = c.second;
    pin += in.port_in;
    pout += in.port_out;
    if (in.port_in) ++in_by_port[port_of(in)];
    if (in.port_out) ++out_by_port[port_of(in)];
    if (in.port_out && port_of(in) < 256) {
      ++dev_out[port_device(port_of(in), true)];
      out_none += port_out_no_device(port_of(in));
    }
    if (in.port_in && port_of(in) < 256) ++dev_in[port_device(port_of(in), false)];
  }
  f["port-in"] = std::to_string(pin);
  f["port-out"] = std::to_string(pout);
  for (const auto& kv : in_by_port) f["port-in-at " + port_key(kv.first)] = std::to_string(kv.second);
  for (const auto& kv : out_by_port) f["port-out-at " + port_key(kv.first)] = std::to_string(kv.second);
  for (const auto& kv : dev_in) f["port-in-device " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : dev_out) f["port-out-device " + kv.first] = std::to_string(kv.second);
  f["port-out-no-device"] = std::to_string(out_none);
  if (!v.expects) return;
  // Port ranges that the plan's figures name.
  for (const Expect& e : *v.expects) {
    if (e.name != "port-in-at" && e.name != "port-out-at") continue;
    int plo = 0, phi = 0;
    if (!parse_port_key(e.args[0], plo, phi)) continue;
    const std::map<int, int>& by = e.name == "port-in-at" ? in_by_port : out_by_port;
    int n = 0;
    for (const auto& kv : by) n += kv.first >= plo && kv.first <= phi ? kv.second : 0;
    f[figure_key(e)] = std::to_string(n);
  }
}

// The functions the cases' code calls (render.h's facts of the rendered code): cases and call
// sites per function, per family, the function a case's operation ends with, and the cases
// that call any of the functions the plan names.
void call_figures(const WindowView& v, Figures& f) {
  std::map<std::string, int> calls, sites, family_calls, tails;
  for (const auto& c : v.w.cases) {
    const CodeFacts facts = facts_of(c.second);
    for (const auto& kv : facts.calls) {
      ++calls[kv.first];
      sites[kv.first] += kv.second;
      ++family_calls["\"" + std::string(family_name(c.second.family)) + "\" " + kv.first];
    }
    if (!facts.last_call.empty()) ++tails[facts.last_call];
  }
  for (const auto& kv : calls) f["calls " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : sites) f["call-sites " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : family_calls) f["family-calls " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : tails) f["tail-calls " + kv.first] = std::to_string(kv.second);
  if (!v.expects) return;
  for (const Expect& e : *v.expects) {
    std::vector<std::string> members;
    if (e.name == "calls-any" && parse_plus_key(e.args[0], [](const std::string& g) { return !g.empty(); }, members)) {
      const std::set<std::string> fs(members.begin(), members.end());
      int n = 0;
      for (const auto& c : v.w.cases) {
        bool any = false;
        for (const auto& kv : facts_of(c.second).calls) any = any || fs.count(kv.first);
        n += any;
      }
      f[figure_key(e)] = std::to_string(n);
    }
  }
}

}  // namespace

Figures window_figures(const Unit& unit, const Window& w, const Plan* plan) {
  // Every case of the unit: the starts inside earlier cases, and who leads to whom.
  const UnitIndex local = unit.index.len.empty() ? index_unit(unit) : UnitIndex();
  const int last_window = w.last_window < 0 ? w.window : w.last_window;
  // The window's own plan figures, or the group's: the keys its figures name.
  const std::vector<Expect>* expects = nullptr;
  if (plan && w.last_window < 0) {
    auto wp = plan->windows.find({unit.bank, w.window});
    if (wp != plan->windows.end()) expects = &wp->second.expects;
  } else if (plan) {
    for (const GroupPlan& g : plan->groups)
      if (g.bank == unit.bank && g.first == w.window && g.last == w.last_window) expects = &g.expects;
  }
  const WindowView v{unit, w, plan, last_window, w.window * 0x400, last_window * 0x400 + 0x3FF,
                     unit.index.len.empty() ? local : unit.index, expects};
  Figures f;
  layout_figures(v, f);
  census_figures(v, f);
  flow_figures(v, f);
  port_figures(v, f);
  call_figures(v, f);
  return f;
}

Window group_window(const Unit& unit, int first, int last) {
  Window g;
  g.bank = unit.bank;
  g.window = first;
  g.last_window = last;
  g.kind = WindowKind::Sparse;
  for (const Window& w : unit.windows) {
    if (w.window < first || w.window > last) continue;
    g.cases.insert(w.cases.begin(), w.cases.end());
    g.filler_not_rst += w.filler_not_rst;
    g.entries += w.entries;
    g.entry_addrs.insert(w.entry_addrs.begin(), w.entry_addrs.end());
  }
  return g;
}

}  // namespace qrc
