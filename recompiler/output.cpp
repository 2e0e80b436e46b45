#include "recompiler/output.h"
#include "recompiler/text.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace qrc {

std::string bytes_text(const Insn& in) {
  std::string s;
  for (int k = 0; k < in.len(); ++k) s += (k ? " " : "") + hx(in.bytes[k], 2);
  return s;
}

// Splits helpers_src.h into its "@helper" blocks.
HelperText split_helpers(const std::string& src) {
  HelperText h;
  std::istringstream in(src);
  std::string line;
  int cur = -1;
  while (std::getline(in, line)) {
    const std::string mark = "// @helper ";
    if (line.compare(0, mark.size(), mark) == 0) {
      cur = helper_by_name(line.substr(mark.size()));
      continue;
    }
    if (cur < 0) continue;
    if (h.proto[cur].empty() && line.compare(0, 7, "static ") == 0) {
      std::string p = line;
      size_t brace = p.rfind(" {");
      if (brace != std::string::npos) p = p.substr(0, brace) + ";";
      h.proto[cur] = p;
    }
    h.body[cur] += line + "\n";
  }
  for (auto& b : h.body)
    while (b.size() >= 2 && b[b.size() - 1] == '\n' && b[b.size() - 2] == '\n') b.pop_back();
  return h;
}

std::string missing_helpers(const std::string& helpers_src, uint32_t used) {
  const HelperText ht = split_helpers(helpers_src);
  std::string missing;
  for (int h = 0; h < H_COUNT; ++h)
    if ((used & (1u << h)) && (ht.proto[h].empty() || ht.body[h].empty()))
      missing += (missing.empty() ? "" : " ") + std::string(helper_name(h));
  return missing;
}

namespace {

// Lists the figures of one window, unit or translation against the plan's.
void compare(std::ostringstream& o, const Plan& plan, const Figures& gen, const std::vector<Expect>& exp,
             const std::string& where, int& differences, std::vector<std::string>& diffs, bool list_generated) {
  std::map<std::string, const Expect*> planned;
  for (const Expect& e : exp) planned[figure_key(e)] = &e;
  std::set<std::string> shown;
  auto line = [&](const std::string& key) {
    auto g = gen.find(key);
    const std::string gv = g == gen.end() ? "0" : g->second;
    auto p = planned.find(key);
    std::string s = "  " + key;
    if (s.size() < 44) s.resize(44, ' ');
    s += " " + gv;
    if (p != planned.end()) {
      const std::string pv = figure_value(*p->second);
      if (s.size() < 72) s.resize(72, ' ');
      s += " plan " + pv;
      if (pv != gv) {
        s += "   DIFFERS";
        ++differences;
        diffs.push_back(where + ": " + key + ": generated " + gv + ", plan " + pv + " (plan " +
                        plan.line_ref(p->second->line) + ")");
      }
    }
    o << s << "\n";
    shown.insert(key);
  };
  if (list_generated)
    for (const auto& kv : gen) line(kv.first);
  for (const Expect& e : exp)
    if (!shown.count(figure_key(e))) line(figure_key(e));
}

}  // namespace

bool figures_bind(const Plan& plan, const Image& img) { return plan.has_crc && plan.crc == img.crc; }

bool figures_fail(const Plan& plan, const Image& img, bool strict) {
  return strict && (!plan.has_crc || figures_bind(plan, img));
}

std::string figures_policy(const Plan& plan, const Image& img, bool strict) {
  if (plan.has_crc && !figures_bind(plan, img)) return "The image is not the plan's image: differences are listed only.";
  const std::string whose = plan.has_crc ? "The image is the plan's image" : "The plan names no image";
  if (figures_fail(plan, img, strict)) return whose + ": with the strict switch every difference fails the build.";
  return whose + ": every difference is listed with its plan line, and the build goes on.";
}

std::string render_report(const Translation& t, const Image& img, const Plan& plan, int& differences, bool strict) {
  std::ostringstream o;
  std::vector<std::string> diffs;
  differences = 0;
  o << "Translation report\n"
    << "image: " << img.path << " (" << img.data.size() << " bytes, CRC-32 " << hx(static_cast<int>(img.crc), 8) << ")\n"
    << "plan:  " << plan.path << " \"" << plan.name << "\"";
  if (plan.has_crc) o << ", figures for CRC-32 " << hx(static_cast<int>(plan.crc), 8);
  o << "\n";
  o << figures_policy(plan, img, strict) << "\n\n";
  compare(o, plan, total_figures(t), plan.expects, "translation", differences, diffs, true);
  for (const auto& n : plan.notes) o << "  note: " << n << "\n";
  if (t.dropped) o << "  successors outside the translated windows: " << t.dropped << "\n";
  for (const Unit& u : t.units) {
    o << "\nbank " << two(u.bank) << " (quivra_bank" << two(u.bank) << ")\n";
    auto bp = plan.banks.find(u.bank);
    static const std::vector<Expect> none;
    compare(o, plan, unit_figures(u), bp == plan.banks.end() ? none : bp->second.expects, "bank " + two(u.bank), differences,
            diffs, true);
    if (bp != plan.banks.end())
      for (const auto& n : bp->second.notes) o << "  note: " << n << "\n";
    for (const Window& w : u.windows) {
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
      compare(o, plan, window_figures(u, w, &plan), wp.expects,
              "bank " + two(u.bank) + " window " + std::to_string(w.window), differences, diffs, true);
    }
    // Groups of windows taken together: the plan's figures beside the generated ones.
    for (const GroupPlan& g : plan.groups) {
      if (g.bank != u.bank) continue;
      const std::string name = "windows " + std::to_string(g.first) + "-" + std::to_string(g.last);
      o << "\n  " << name << " together " << hx(g.first * 0x400, 4) << "-" << hx(g.last * 0x400 + 0x3FF, 4) << "\n";
      for (const auto& n : g.notes) o << "  note: " << n << "\n";
      compare(o, plan, window_figures(u, group_window(u, g.first, g.last), &plan), g.expects, "bank " + two(u.bank) + " " + name,
              differences, diffs, false);
    }
  }
  // Each slot-2 entry list beside the rule-derived list: every slot-2 address that a transfer
  // decoded in windows 0-31 (the fixed code) names; then which list each bank decodes from.
  std::map<std::string, std::vector<uint16_t>> lists = plan.entry_lists;
  if (!plan.slot2_entries.empty()) lists["shared"] = plan.slot2_entries;
  const std::set<uint16_t> derived(t.derived_slot2_entries.begin(), t.derived_slot2_entries.end());
  for (const auto& kv : lists) {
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
  o << "\ndifferences: " << differences << "\n";
  for (const auto& d : diffs) o << "  " << d << "\n";
  return o.str();
}

}  // namespace qrc
