/*
 * Writes the translation report as text and counts the figures that differ from the plan. It goes
 * from the whole translation down to units, their windows and their window groups, and sends each
 * level's generated figures and stated expectations through compare, which pairs them by figure
 * key. One FigureComparison is shared by all those calls and gathers the differences, so the count
 * and the summary are taken from it only after the last level. The slot-2 entry lists follow as
 * information and do not add to the count.
 */
#include "recompiler/output.h"
#include "recompiler/text.h"

#include "recompiler/report.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace qrc {

namespace {

// Lists the figures of one window, unit or translation against the plan's: with
// `list_generated` every generated figure, then those the plan states that none gave.
void compare(std::ostringstream& o, FigureComparison& cmp, const Figures& gen, const std::vector<Expect>& exp,
             const std::string& where, bool list_generated) {
  // Only pointers into `exp` are kept, so the list has to outlive this call. The keys are those of
  // figure_key, the same text under which the generated figures are stored, so a keyed figure
  // meets its own counterpart.
  std::map<std::string, const Expect*> planned;
  for (const Expect& e : exp) planned[figure_key(e)] = &e;
  std::set<std::string> shown;
  auto line = [&](const std::string& key) {
    auto g = gen.find(key);
    // A figure that was not generated counts as "0": a plan that states 0 agrees with it, one that
    // states 3 differs.
    const std::string gv = g == gen.end() ? "0" : g->second;
    auto p = planned.find(key);
    if (p != planned.end()) {
      const std::string pv = figure_value(*p->second);
      o << cmp.line(where, key, gv, pv, pv != gv, p->second->line, 44);
    } else {
      std::string s = "  " + key;
      if (s.size() < 44) s.resize(44, ' ');
      o << s << " " << gv << "\n";
    }
    shown.insert(key);
  };
  if (list_generated)
    for (const auto& kv : gen) line(kv.first);
  // The second pass prints what the plan states and the first did not show: generated figures of
  // value none, or, for a group, every stated figure, since the first pass is skipped there.
  for (const Expect& e : exp)
    if (!shown.count(figure_key(e))) line(figure_key(e));
}

}  // namespace

std::string render_report(const Translation& t, const Image& img, const Plan& plan, int& differences, bool strict) {
  std::ostringstream o;
  FigureComparison cmp(plan);
  o << "Translation report\n"
    << "image: " << img.path << " (" << img.data.size() << " bytes, CRC-32 " << hx(static_cast<int>(img.crc), 8) << ")\n"
    << "plan:  " << plan.path << " \"" << plan.name << "\"";
  if (plan.has_crc) o << ", figures for CRC-32 " << hx(static_cast<int>(plan.crc), 8);
  o << "\n";
  o << figures_policy(plan, img, strict) << "\n\n";
  compare(o, cmp, total_figures(t), plan.expects, "translation", true);
  for (const auto& n : plan.notes) o << "  note: " << n << "\n";
  if (t.dropped) o << "  successors outside the translated windows: " << t.dropped << "\n";
  for (const Unit& u : t.units) {
    o << "\nbank " << two(u.bank) << " (quivra_bank" << two(u.bank) << ")\n";
    auto bp = plan.banks.find(u.bank);
    static const std::vector<Expect> none;
    compare(o, cmp, unit_figures(u), bp == plan.banks.end() ? none : bp->second.expects, "bank " + two(u.bank), true);
    if (bp != plan.banks.end())
      for (const auto& n : bp->second.notes) o << "  note: " << n << "\n";
    for (const Window& w : u.windows) {
      // at() throws when the plan has no such window, so the translation has to come from this
      // same plan.
      const WindowPlan& wp = plan.windows.at({u.bank, w.window});
      o << "\n  window " << w.window << " bank" << two(u.bank) << "_chunk" << two(w.window) << " "
        << hx(w.window * 0x400, 4) << "-" << hx(w.window * 0x400 + 0x3FF, 4) << " " << kind_name(w.kind)
        << ", chain rule " << ((wp.has_chain ? wp.chain : plan.chain) == ChainRule::Full ? "full" : "single");
      if (w.kind != WindowKind::Exhaustive) {
        const Coverage c = window_coverage(plan, u.bank, w.window);
        o << ", coverage "
          << (c.kind == Coverage::Linear ? std::string("linear")
              : c.kind == Coverage::Range ? "range " + hx(c.lo, 4) + "-" + hx(c.hi, 4)
                                          : std::string("closure"));
      }
      o << "\n";
      for (const auto& n : wp.notes) o << "  note: " << n << "\n";
      compare(o, cmp, window_figures(u, w, &plan), wp.expects, "bank " + two(u.bank) + " window " + std::to_string(w.window),
              true);
    }
    // Groups of windows taken together: the plan's figures beside the generated ones.
    for (const GroupPlan& g : plan.groups) {
      if (g.bank != u.bank) continue;
      const std::string name = "windows " + std::to_string(g.first) + "-" + std::to_string(g.last);
      o << "\n  " << name << " together " << hx(g.first * 0x400, 4) << "-" << hx(g.last * 0x400 + 0x3FF, 4) << "\n";
      for (const auto& n : g.notes) o << "  note: " << n << "\n";
      compare(o, cmp, window_figures(u, group_window(u, g.first, g.last), &plan), g.expects, "bank " + two(u.bank) + " " + name,
              false);
    }
  }
  // Each slot-2 entry list beside the rule-derived list: every slot-2 address that a transfer
  // decoded in windows 0-31 (the fixed code) names; then which list each bank decodes from.
  std::map<std::string, std::vector<uint16_t>> lists = plan.entry_lists;
  // The shared list joins the named ones under "shared", a name that the plan parser refuses for
  // an entry-list, so it replaces none of them.
  if (!plan.slot2_entries.empty()) lists["shared"] = plan.slot2_entries;
  const std::set<uint16_t> derived(t.derived_slot2_entries.begin(), t.derived_slot2_entries.end());
  for (const auto& kv : lists) {
    // Both sides are sets, so an address listed twice counts once and the two differences come out
    // in address order. Listed 8000 8010 against derived 8010 8020 gives "listed only" 8000 and
    // "derived only" 8020.
    const std::set<uint16_t> listed(kv.second.begin(), kv.second.end());
    o << "\nslot-2 entry list " << (kv.first == "shared" ? std::string("shared (slot2-entries)") : "\"" + kv.first + "\"")
      << ": " << listed.size() << " listed, " << derived.size() << " named by transfers decoded in windows 0-31\n";
    std::string only_l, only_d;
    for (uint16_t a : listed)
      if (!derived.count(a)) only_l += " " + hx(a, 4);
    for (uint16_t a : derived)
      if (!listed.count(a)) only_d += " " + hx(a, 4);
    o << "  listed only:" << (only_l.empty() ? " none" : only_l) << "\n";
    o << "  derived only:" << (only_d.empty() ? " none" : only_d) << "\n";
  }
  bool any_sparse = false;
  for (int b = 0; b < 16; ++b) {
    bool sparse = false;
    for (const auto& kv : plan.windows)
      if (kv.first.first == b && kv.first.second >= 32 && kv.second.kind != WindowKind::Exhaustive) sparse = true;
    if (!sparse) continue;
    if (!any_sparse) o << "\nslot-2 list of each bank with sparse or filler slot-2 windows:\n";
    any_sparse = true;
    auto bp = plan.banks.find(b);
    const std::string from = bp == plan.banks.end() ? std::string() : bp->second.decode_from;
    o << "  bank " << two(b) << ": " << (from.empty() ? std::string("shared") : from == "none" ? std::string("none") : "\"" + from + "\"")
      << ", " << bank_slot2_list(plan, b).size() << " addresses\n";
  }
  differences = cmp.count();
  o << cmp.summary();
  return o.str();
}

}  // namespace qrc
