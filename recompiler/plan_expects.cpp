/*
 * Reads the expect lines of a plan, so that a misspelt figure or a malformed value stops the
 * reading at its own line. expect_statement takes the lines outside a routine block: it passes
 * figures on all the routines to routines_expect, and puts the others through check_expect before
 * storing them. routine_expect does both steps itself for a line inside a routine block. The
 * blocks open at that point (bank, window, group) come from the Parser state that earlier
 * statements set, and decide where a figure is allowed and which list receives it. A refused line
 * returns false with `error` set and stores nothing.
 */
#include "recompiler/plan_parser.h"

#include <set>

#include "recompiler/forms.h"

namespace qrc {

// expect FIGURE values outside a routine block: a figure of the whole translation, of a unit,
// of a window or group, or of all the routines together.
bool Parser::expect_statement(const std::vector<std::string>& t) {
  // Only the figure name is required here; how many values must follow depends on its kind, which
  // check_expect tests.
  if (t.size() < 2) return fail("expect takes a figure name and its values");
  Expect e;
  e.name = t[1];
  e.args.assign(t.begin() + 2, t.end());
  // Counted on through included files, so messages turn it into a file and line with
  // plan.line_ref.
  e.line = line;
  if (routines_figure_kind(e.name)) return routines_expect(e);
  const FigureKind* kind = plan_figure_kind(e.name);
  if (!kind) return fail("unknown figure \"" + e.name + "\"");
  // A group block serves as well as a window block, so the same figure can be stated for one
  // window or for a run of them.
  if (kind->scope == FigureScope::Window) {
    if (window < 0 && group < 0) return fail("window figure \"" + e.name + "\" outside a window block");
  } else if (kind->scope == FigureScope::Unit) {
    // In a figures file the bank line names the unit: its figures may follow its windows'.
    if (bank < 0 || window >= 0 || (banks_with_windows.count(bank) && !figures_mode))
      return fail("unit figure \"" + e.name + "\" belongs in a bank block before its windows");
  } else {
    if (bank >= 0) return fail("figure \"" + e.name + "\" belongs before the first bank block");
  }
  // Runs before the list is touched, so a figure with bad arguments is reported for those rather
  // than as a duplicate.
  if (!check_expect(e, *kind)) return false;
  // The innermost open block gets the figure. The order of the tests matters: bank is still set
  // inside a window, so testing it first would file window figures under the unit.
  std::vector<Expect>& list = group >= 0    ? plan.groups[static_cast<size_t>(group)].expects
                              : window >= 0 ? plan.windows[{bank, window}].expects
                              : bank >= 0 ? plan.banks[bank].expects
                                          : plan.expects;
  // The report keeps one value per figure: a second one would silently replace the first.
  for (const Expect& other : list)
    if (figure_key(other) == figure_key(e))
      return fail("figure " + figure_key(e) + " given twice (first at " + plan.line_ref(other.line) + ")");
  list.push_back(e);
  return true;
}

// Checks the arguments of a figure so that a typo fails here, at its line.
bool Parser::check_expect(const Expect& e, const FigureKind& kind) {
  const std::string& n = e.name;
  // A copy, because keys are taken off its front below while e.args must keep the whole line for
  // figure_key and for the plan.
  std::vector<std::string> vals = e.args;
  if (kind.key != FigureKey::None) {
    if (vals.empty()) return fail("figure \"" + n + "\" takes a name and its value");
    // Copied rather than referenced: the erase shifts the next value into the front slot.
    const std::string k = vals.front();
    vals.erase(vals.begin());
    if (kind.key == FigureKey::Word) {
      if (kind.key_ok && !kind.key_ok(k)) return fail(std::string(kind.key_rule) + ", not \"" + k + "\"");
    } else {
      if (!quoted(k)) return fail("figure \"" + n + "\" takes a quoted name and its value");
      const std::string u = unquote(k);
      if (kind.key_ok && !kind.key_ok(u)) return fail(std::string(kind.key_rule) + " " + k);
      // Classes must be defined on an earlier line, for the whole plan or for the open window. The
      // window test comes first so that operator[] does not add an entry for window -1.
      if (kind.key == FigureKey::Class && !plan.classes.count(u) &&
          !(window >= 0 && plan.windows[{bank, window}].classes.count(u)))
        return fail("class " + k + " is not defined (class \"NAME\" FORMS ...)");
      if (kind.key == FigureKey::FamilyFunction) {
        // family-calls "FAMILY" FUNCTION N: the function is a second key.
        if (vals.size() != 2) return fail("figure \"" + n + "\" takes a family, a function and a count");
        if (!is_function_name(vals[0]))
          return fail("figure \"" + n + "\" names a function sms_... or z80_..., not \"" + vals[0] + "\"");
        vals.erase(vals.begin());
      }
    }
  }
  // Counts what is left once the keys are removed, not the words on the line.
  auto count_args = [&](size_t k) {
    return vals.size() == k ? true : fail("figure \"" + n + "\" takes " + std::to_string(k) + " value(s)");
  };
  // Parsed numbers are only tested and then dropped; the Expect keeps its values as text.
  int v;
  uint32_t h;
  switch (kind.value) {
    case FigureValue::Address: {
      if (!count_args(1)) return false;
      if (vals[0] == "none") return true;
      if (!hex(vals[0], 0xFFFF, h, "address")) return false;
      if ((n == "first" || n == "last") && group >= 0) {
        const GroupPlan& g = plan.groups[static_cast<size_t>(group)];
        // A window covers 0x400 bytes, so group 2-3 spans 0800-0FFF: 2 * 0x400 up to 3 * 0x400 +
        // 0x3FF.
        const uint32_t lo = static_cast<uint32_t>(g.first) * 0x400, hi = static_cast<uint32_t>(g.last) * 0x400 + 0x3FF;
        if (h < lo || h > hi)
          return fail("figure \"" + n + "\" " + vals[0] + " lies outside windows " + std::to_string(g.first) + "-" +
                      std::to_string(g.last) + " (" + h4(lo) + "-" + h4(hi) + ")");
      } else if (n == "first" || n == "last") {
        // For window 5 the limits are 1400 and 17FF.
        const uint32_t lo = static_cast<uint32_t>(window) * 0x400;
        if (h < lo || h > lo + 0x3FF)
          return fail("figure \"" + n + "\" " + vals[0] + " lies outside window " + std::to_string(window) + " (" +
                      h4(lo) + "-" + h4(lo + 0x3FF) + ")");
      }
      return true;
    }
    case FigureValue::AddressList:
      if (vals.empty()) return fail("figure \"" + n + "\" takes addresses or none");
      // "none" counts only when it stands alone; beside other values it is read as an address and
      // refused.
      if (vals.size() == 1 && vals[0] == "none") return true;
      for (auto& a : vals)
        if (!hex(a, 0xFFFF, h, "address")) return false;
      return true;
    case FigureValue::RangeList:
      if (vals.empty()) return fail("figure \"" + n + "\" takes ranges LO-HI or none");
      if (vals.size() == 1 && vals[0] == "none") return true;
      for (auto& a : vals) {
        // Splits at the first dash: 8000-80FF gives 8000 and 80FF. LO equal to HI is a range of
        // one address and passes.
        const size_t dash = a.find('-');
        uint32_t lo, hi;
        if (dash == std::string::npos) return fail("figure \"" + n + "\" takes ranges LO-HI, not \"" + a + "\"");
        if (!hex(a.substr(0, dash), 0xFFFF, lo, "address") || !hex(a.substr(dash + 1), 0xFFFF, hi, "address")) return false;
        if (lo > hi) return fail("empty range \"" + a + "\"");
      }
      return true;
    case FigureValue::Lengths:
      if (vals.empty() || vals.size() > 40) return fail("figure \"lengths\" takes 1 to 40 counts");
      // Each count is checked alone; whether they add up to the cases is left to check_plan.
      for (auto& a : vals)
        if (!dec(a, 1 << 20, v, "count")) return false;
      return true;
    case FigureValue::Helpers:
      for (auto& a : vals)
        if (a != "none" && helper_by_name(a) < 0) return fail("unknown helper \"" + a + "\"");
      return true;
    case FigureValue::Costs:
      if (vals.empty()) return fail("figure \"" + n + "\" takes costs T or T/T2");
      for (auto& a : vals)
        if (!is_cost_key(a)) return fail("cost must be T or T/T2, not \"" + a + "\"");
      return true;
    case FigureValue::CountList:
      if (vals.empty()) return fail("figure \"" + n + "\" takes counts or none");
      if (vals.size() == 1 && vals[0] == "none") return true;
      for (auto& a : vals)
        if (!dec(a, 1 << 20, v, "count")) return false;
      return true;
    case FigureValue::Counts16:
      if (!count_args(16)) return false;
      for (auto& a : vals)
        if (!dec(a, 1 << 24, v, "count")) return false;
      return true;
    default:
      if (!count_args(1)) return false;
      return dec(vals[0], 1 << 24, v, "count");
  }
}

// expect FIGURE values in a routine block.
bool Parser::routine_expect(RoutinePlan& r, const std::vector<std::string>& t) {
  if (t.size() < 3) return fail("expect takes a figure name and its values");
  Expect e;
  e.name = t[1];
  e.args.assign(t.begin() + 2, t.end());
  e.line = line;
  const std::vector<std::string>& v = e.args;
  int n;
  // Tests the form of a name by its prefix, not whether the plan has such a routine.
  auto name_ok = [&](const std::string& x) {
    return x == "call_by_address" || x.rfind("func_", 0) == 0 || x.rfind("vec_", 0) == 0 || x.rfind("rst_", 0) == 0;
  };
  const FigureKind* kind = routine_figure_kind(e.name);
  if (!kind) return fail("unknown routine figure \"" + e.name + "\"");
  switch (kind->value) {
    case FigureValue::Count:
      if (v.size() != 1) return fail("figure " + e.name + " takes one count");
      if (!dec(v[0], 1 << 20, n, "count")) return false;
      break;
    case FigureValue::Names:
    case FigureValue::SiteNames:
      // Leaves the switch, not the method, so "none" still goes through the duplicate test at the
      // end.
      if (v.size() == 1 && v[0] == "none") break;
      for (const std::string& x : v)
        if (x == "none" || !name_ok(x)) return fail("figure " + e.name + " takes routine names or none, not " + x);
      // Names is a set, so a repeat is an error; SiteNames may list the same name more than once.
      if (kind->value == FigureValue::Names) {
        std::set<std::string> seen;
        for (const std::string& x : v)
          if (!seen.insert(x).second) return fail("figure " + e.name + " names " + x + " twice");
      }
      break;
    case FigureValue::NameCount:
      if (v.size() != 2 || !name_ok(v[0])) return fail("figure " + e.name + " takes a routine name and a count");
      if (!dec(v[1], 1 << 20, n, "count")) return false;
      break;
    case FigureValue::Ports: {
      if (v.size() == 1 && v[0] == "none") break;
      // Holds parsed port numbers, so repeats are found by value and not by spelling.
      std::set<int> seen;
      for (const std::string& x : v) {
        const int p = parse_routine_port(x);
        if (p < 0) return fail("figure " + e.name + " takes ports (two upper-case hex digits or (C)) or none, not " + x);
        if (!seen.insert(p).second) return fail("figure " + e.name + " names port " + x + " twice");
      }
      break;
    }
    case FigureValue::PortCount:
      if (v.size() != 2 || parse_routine_port(v[0]) < 0)
        return fail("figure " + e.name + " takes a port (two upper-case hex digits or (C)) and a count");
      if (!dec(v[1], 1 << 20, n, "count")) return false;
      break;
    case FigureValue::Name:
      // call_by_address passes name_ok but is no single routine, so it is excluded here.
      if (v.size() != 1 || !name_ok(v[0]) || v[0] == "call_by_address")
        return fail("figure " + e.name + " takes one routine name");
      if (v[0] == r.name) return fail("figure " + e.name + " names the routine itself");
      break;
    case FigureValue::Path:
      if (v.size() != 3 || !quoted(v[2]) || unquote(v[2]).empty())
        return fail("figure " + e.name + " takes instructions, cycles and a quoted label");
      // A path may leave out its instructions or its cycles ("-"), not both.
      if (e.name == "path" && v[0] == "-" && v[1] == "-") return fail("figure path gives neither instructions nor cycles");
      // With - 120 "label" the instructions are skipped and 120 is checked as cycles. Figures
      // other than path must give both numbers.
      if (!(e.name == "path" && v[0] == "-") && !dec(v[0], 1 << 24, n, "instructions")) return false;
      if (!(e.name == "path" && v[1] == "-") && !dec(v[1], 1 << 28, n, "cycles")) return false;
      break;
    default:
      break;
  }
  for (const Expect& other : r.expects)
    if (routine_figure_key(other) == routine_figure_key(e))
      return fail("figure " + routine_figure_key(e) + " given twice (first at " + plan.line_ref(other.line) + ")");
  r.expects.push_back(e);
  return true;
}

// expect FIGURE values on all the routines together, before the first bank block.
bool Parser::routines_expect(const Expect& e) {
  if (bank >= 0) return fail("figure \"" + e.name + "\" belongs before the first bank block");
  int n;
  // The pointer is not null because expect_statement looked the name up before calling; another
  // caller must do the same.
  const bool keyed = routines_figure_kind(e.name)->key != FigureKey::None;
  if (e.args.size() != (keyed ? 2u : 1u) || (keyed && (!quoted(e.args[0]) || unquote(e.args[0]).empty())))
    return fail("figure " + e.name + (keyed ? " takes a quoted subsystem name and a count" : " takes one count"));
  // The size test above guarantees at least one argument, and the count is the last one with or
  // without a name before it.
  if (!dec(e.args.back(), 1 << 24, n, "count")) return false;
  const std::string key = routine_figure_key(e);
  for (const Expect& other : plan.routine_expects)
    if (routine_figure_key(other) == key)
      return fail("figure " + key + " given twice (first at " + plan.line_ref(other.line) + ")");
  // Kept apart from plan.expects, so stated_routine_figures counts these and
  // stated_translation_figures does not.
  plan.routine_expects.push_back(e);
  return true;
}

}  // namespace qrc
