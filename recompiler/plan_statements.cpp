/*
 * Carries out the plan's statements outside routine blocks, one tokenised line per call, with the
 * keyword in t[0]. What a line applies to depends on the lines before it: bank and window lines
 * move the parser's bank and window, -1 meaning none is open, and chain, coverage and class pick
 * their target from them. Named things must come first, so an entry-list precedes the decode-from
 * that uses it and a class-set precedes the classes line. The line number kept with a stored item
 * lets a duplicate be refused with a pointer to the first one.
 */
#include "recompiler/plan_parser.h"

#include <algorithm>

namespace qrc {

namespace {

// The windows a unit can hold, as text for messages.
std::string held_windows(int bank) {
  // The ranges, with the gap at 44 for banks 0 and 1, have to agree with window_allowed, which
  // makes the decision; this text just explains a refusal.
  if (bank == 0) return "windows 0-15, 32-43 and 45-47";
  if (bank == 1) return "windows 16-43 and 45-47";
  return "windows 32-47";
}

}  // namespace

// The statements of the whole plan: plan, crc, chain, translate nothing, slot2-entries, entry-list.
bool Parser::top_statement(const std::vector<std::string>& t) {
  const std::string& k = t[0];
  if (k == "plan") {
    if (t.size() != 2 || !quoted(t[1])) return fail("plan takes a quoted name");
    if (plan_line) return twice("plan", plan_line);
    plan_line = line;
    plan.name = unquote(t[1]);
    return true;
  }
  if (k == "crc") {
    uint32_t v;
    if (t.size() != 2) return fail("crc takes one CRC-32 in hexadecimal");
    if (!hex(t[1], 0xFFFFFFFFu, v, "CRC-32")) return false;
    if (crc_line) return twice("crc", crc_line);
    crc_line = line;
    // A separate flag is needed because zero is a valid CRC-32 and cannot stand for absent.
    plan.has_crc = true;
    plan.crc = v;
    return true;
  }
  if (k == "chain") {
    if (t.size() != 2) return fail("chain takes \"full\" or \"single\"");
    ChainRule r = ChainRule::Full;
    if (!chain_rule(t[1], r)) return false;
    // An open window takes the rule, and with no bank open it becomes the plan's own. In a bank
    // with no window open, as after a windows or group line, the statement is refused.
    if (window >= 0) {
      WindowPlan& w = plan.windows[{bank, window}];
      if (w.has_chain)
        return fail("window " + std::to_string(window) + " of bank " + std::to_string(bank) +
                    " already has a chain rule");
      w.has_chain = true;
      w.chain = r;
    } else if (bank < 0) {
      if (chain_line) return twice("chain", chain_line);
      chain_line = line;
      plan.chain = r;
    } else {
      return fail("chain inside a bank block must follow a window line");
    }
    return true;
  }
  if (k == "translate") {
    if (t.size() != 2 || t[1] != "nothing") return fail("translate takes \"nothing\"");
    if (bank >= 0) return fail("translate nothing belongs before the first bank block");
    if (nothing_line) return twice("translate nothing", nothing_line);
    nothing_line = line;
    plan.translates_nothing = true;
    return true;
  }
  if (k == "slot2-entries") {
    if (bank >= 0) return fail("slot2-entries belongs before the first bank block");
    // The empty name stands for the shared list; entry-list refuses an empty name, so the two
    // cannot be confused.
    list_name.clear();
    return addresses(t, 1, plan.slot2_entries, true);
  }
  if (k == "entry-list") {
    // entry-list "NAME" A A ...: a slot-2 list of its own, for the banks that decode from it.
    if (bank >= 0) return fail("entry-list belongs before the first bank block");
    if (t.size() < 3 || !quoted(t[1])) return fail("entry-list takes a quoted name and addresses");
    list_name = unquote(t[1]);
    // decode-from uses none and shared as bare words, and a bank stores an empty string for shared
    // and "none" for none. A list with one of these names could not be told from them.
    if (list_name.empty() || list_name == "none" || list_name == "shared")
      return fail("entry-list name must not be empty, \"none\" or \"shared\"");
    // A name may come again: the first line number is kept, and the further addresses go to the
    // same list.
    if (!plan.entry_list_lines.count(list_name)) plan.entry_list_lines[list_name] = line;
    return addresses(t, 2, plan.entry_lists[list_name], true);
  }
  return fail("unknown statement \"" + k + "\"");
}

// class-set "NAME", classes "NAME", class "NAME" MEMBERS.
bool Parser::class_statement(const std::vector<std::string>& t) {
  const std::string& k = t[0];
  if (k == "class-set") {
    // class-set "NAME": opens the block of a set of classes that windows name (classes "NAME").
    if (bank >= 0) return fail("class-set belongs before the first bank block");
    if (t.size() != 2 || !quoted(t[1]) || unquote(t[1]).empty()) return fail("class-set takes one quoted name");
    const std::string name = unquote(t[1]);
    auto it = class_sets.find(name);
    if (it != class_sets.end()) return fail("class-set " + t[1] + " given twice (first at " + plan.line_ref(it->second.line) + ")");
    // operator[] creates the set. From here open_set sends class lines to it instead of to the
    // plan.
    class_sets[name].line = line;
    open_set = name;
    return true;
  }
  if (k == "classes") {
    // classes "NAME" ...: each set's classes are the window's own, as if its class lines stood
    // here, the sets in the order named.
    if (window < 0) return fail("classes belongs in a window block");
    if (t.size() < 2) return fail("classes takes one or more quoted class-set names");
    for (size_t i = 1; i < t.size(); ++i)
      if (!quoted(t[i])) return fail("classes takes one or more quoted class-set names, not " + t[i]);
    for (size_t i = 1; i < t.size(); ++i) {
      auto set = class_sets.find(unquote(t[i]));
      if (set == class_sets.end()) return fail("no class-set " + t[i] + " before this line");
      // Kept per window, so two windows may name the same set but one window may not name it
      // twice.
      std::map<std::string, int>& named = window_sets[{bank, window}];
      if (named.count(set->first))
        return fail("class-set " + t[i] + " given twice in this window (first at " + plan.line_ref(named[set->first]) + ")");
      named[set->first] = line;
      set->second.named = true;
      std::map<std::string, std::vector<std::string>>& classes = plan.windows[{bank, window}].classes;
      for (const auto& cl : set->second.classes) {
        // Members join a class the window already has under that name: with "x" there and "y" in
        // the set, the class becomes x, y. They are copied, so the set itself stays as it was for
        // the next window.
        std::vector<std::string>& members = classes[cl.first];
        for (const std::string& m : cl.second) {
          // Catches an overlap between two sets as well as between a set and the window's own
          // class lines.
          if (std::find(members.begin(), members.end(), m) != members.end())
            return fail("class-set " + t[i] + " gives class \"" + cl.first + "\" the member \"" + m +
                        "\", which the window's class already has");
          members.push_back(m);
        }
      }
    }
    return true;
  }
  if (k == "class") {
    // class "NAME" "MEMBER" ...: a census class, counted as the cases of its member forms or
    // variants; before the first bank for the whole plan, in a window block for that window,
    // in a class-set block for the windows that name the set.
    if (bank >= 0 && window < 0) return fail("class belongs before the first bank block or in a window block");
    if (t.size() < 3 || !quoted(t[1])) return fail("class takes a quoted name and quoted member forms or variants");
    // An open set comes before the window, and the window before the plan. operator[] makes the
    // class on first use, so a second class line with the same name adds to it.
    std::vector<std::string>& members = !open_set.empty() ? class_sets[open_set].classes[unquote(t[1])]
                                        : window >= 0      ? plan.windows[{bank, window}].classes[unquote(t[1])]
                                                           : plan.classes[unquote(t[1])];
    for (size_t i = 2; i < t.size(); ++i) {
      if (!quoted(t[i])) return fail("class members are quoted form or variant names, not " + t[i]);
      const std::string m = unquote(t[i]);
      if (!form_of_census_name(m) && !is_variant_name(m)) return fail("unknown form or variant " + t[i]);
      // Members are pushed as they are read, so this sees repeats within the line and from earlier
      // lines of the same class.
      for (const std::string& o : members)
        if (o == m) return fail("class member " + t[i] + " given twice");
      members.push_back(m);
    }
    return true;
  }
  return fail("unknown statement \"" + k + "\"");
}

// bank N and what its block holds but figures, overrides, classes and notes: entries,
// decode-from, coverage, window, windows, group.
bool Parser::bank_statement(const std::vector<std::string>& t) {
  const std::string& k = t[0];
  if (k == "bank") {
    int b;
    if (t.size() != 2) return fail("bank takes a bank number");
    if (!dec(t[1], 15, b, "bank")) return false;
    bank = b;
    // Closes the window and routine blocks, so the lines that follow apply to the bank.
    window = -1;
    routine = -1;
    // A bank may be opened again: operator[] returns the same entry and what it holds is kept.
    plan.banks[b].bank = b;
    return true;
  }
  if (k == "entries") {
    if (bank < 0) return fail("entries outside a bank block");
    // The open window plays no part here; entries go to the bank even inside a window block.
    return addresses(t, 1, plan.banks[bank].entries, false);
  }
  if (k == "decode-from") {
    // decode-from "NAME" | shared | none: the slot-2 list this bank decodes from.
    if (bank < 0 || window >= 0) return fail("decode-from belongs in a bank block, before its windows' figures");
    if (t.size() != 2) return fail("decode-from takes a list name, shared or none");
    BankPlan& bp = plan.banks[bank];
    // The line number, not the name, shows that the statement was given, because shared is stored
    // as an empty name.
    if (bp.decode_from_line) return twice("decode-from", bp.decode_from_line);
    if (quoted(t[1])) {
      bp.decode_from = unquote(t[1]);
      if (!plan.entry_lists.count(bp.decode_from))
        return fail("no entry-list " + t[1] + " before this line");
    } else if (t[1] == "shared") {
      bp.decode_from.clear();
    } else if (t[1] == "none") {
      bp.decode_from = "none";
    } else {
      return fail("decode-from takes a quoted list name, shared or none, not \"" + t[1] + "\"");
    }
    bp.decode_from_line = line;
    return true;
  }
  if (k == "coverage") {
    // coverage closure | linear | range LO-HI: in a window block for the window, else for the bank.
    if (bank < 0) return fail("coverage belongs in a bank or window block");
    // Filled in apart and copied at the end, so a refused line leaves the stored coverage alone.
    Coverage c;
    c.line = line;
    if (t.size() == 2 && t[1] == "closure") c.kind = Coverage::Closure;
    else if (t.size() == 2 && t[1] == "linear") c.kind = Coverage::Linear;
    else if (t.size() == 3 && t[1] == "range") {
      c.kind = Coverage::Range;
      const size_t dash = t[2].find('-');
      uint32_t lo, hi;
      if (dash == std::string::npos) return fail("coverage range takes LO-HI");
      if (!hex(t[2].substr(0, dash), 0xFFFF, lo, "address") || !hex(t[2].substr(dash + 1), 0xFFFF, hi, "address"))
        return false;
      if (lo > hi) return fail("empty coverage range");
      c.lo = static_cast<uint16_t>(lo);
      c.hi = static_cast<uint16_t>(hi);
    } else {
      return fail("coverage takes closure, linear or range LO-HI");
    }
    // The window's coverage and the bank's are separate, so a bank and its window can each have
    // one.
    Coverage& into = window >= 0 ? plan.windows[{bank, window}].coverage : plan.banks[bank].coverage;
    if (into.line) return twice("coverage", into.line);
    into = c;
    return true;
  }
  if (k == "window") {
    if (bank < 0) return fail("window outside a bank block");
    int w;
    if (t.size() < 3) return fail("window takes a number and a kind");
    if (!dec(t[1], 63, w, "window")) return false;
    if (!window_allowed(bank, w))
      return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w));
    // The presence of the key is the test, so nothing may index plan.windows with operator[] for
    // this window before here; that would create it.
    if (plan.windows.count({bank, w})) return fail("window " + std::to_string(w) + " of bank " + std::to_string(bank) + " given twice");
    if (nothing_line) return fail("window in a plan that says \"translate nothing\" (" + plan.line_ref(nothing_line) + ")");
    WindowPlan wp;
    wp.bank = bank;
    wp.window = w;
    wp.line = line;
    if (t[2] == "exhaustive") wp.kind = WindowKind::Exhaustive;
    else if (t[2] == "sparse") wp.kind = WindowKind::Sparse;
    else if (t[2] == "filler") wp.kind = WindowKind::Filler;
    else return fail("window kind must be exhaustive, sparse or filler, not \"" + t[2] + "\"");
    if (t.size() == 5 && t[3] == "chain") {
      wp.has_chain = true;
      if (!chain_rule(t[4], wp.chain)) return false;
    } else if (t.size() != 3) {
      return fail("window takes a number, a kind and optionally \"chain full|single\"");
    }
    // Stored after the whole line has passed. Setting window then opens the block that chain,
    // coverage, class and classes lines act on.
    plan.windows[{bank, w}] = wp;
    banks_with_windows.insert(bank);
    window = w;
    return true;
  }
  if (k == "windows") {
    // windows FIRST-LAST KIND: a run of windows of one kind, without figures.
    if (bank < 0) return fail("windows outside a bank block");
    if (t.size() != 3 && !(t.size() == 5 && t[3] == "chain"))
      return fail("windows takes a range FIRST-LAST, a kind and optionally \"chain full|single\"");
    bool has_chain = false;
    ChainRule rule = ChainRule::Full;
    if (t.size() == 5) {
      has_chain = true;
      if (!chain_rule(t[4], rule)) return false;
    }
    size_t dash = t[1].find('-');
    if (dash == std::string::npos) return fail("windows takes a range FIRST-LAST");
    int a, b;
    if (!dec(t[1].substr(0, dash), 63, a, "window") || !dec(t[1].substr(dash + 1), 63, b, "window")) return false;
    if (a > b) return fail("empty window range");
    WindowKind kind = WindowKind::Exhaustive;
    if (t[2] == "exhaustive") kind = WindowKind::Exhaustive;
    else if (t[2] == "sparse") kind = WindowKind::Sparse;
    else if (t[2] == "filler") kind = WindowKind::Filler;
    else return fail("window kind must be exhaustive, sparse or filler, not \"" + t[2] + "\"");
    if (nothing_line) return fail("windows in a plan that says \"translate nothing\" (" + plan.line_ref(nothing_line) + ")");
    // Every window of the run must be one the unit can hold; only window 44 of banks 0 and 1
    // is passed over, and only inside a run that holds other windows.
    bool any = false;
    // The first pass stores nothing. In bank 0 the run 40-47 passes with 44 skipped, while 10-20
    // in bank 1 fails at 10, before a window is added.
    for (int w = a; w <= b; ++w) {
      const bool skipped = bank <= 1 && w == 44;
      if (!skipped && !window_allowed(bank, w))
        return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w) + " (it holds " +
                    held_windows(bank) + ")");
      any = any || !skipped;
    }
    // Reached with a run of 44-44 in bank 0 or 1: another window would have set the flag or failed
    // above.
    if (!any) return fail("bank " + std::to_string(bank) + " has no window 44");
    for (int w = a; w <= b; ++w) {
      if (!window_allowed(bank, w)) continue;  // window 44 of banks 0 and 1
      if (plan.windows.count({bank, w})) return fail("window " + std::to_string(w) + " of bank " + std::to_string(bank) + " given twice");
      WindowPlan wp;
      wp.bank = bank;
      wp.window = w;
      wp.kind = kind;
      wp.line = line;
      wp.has_chain = has_chain;
      wp.chain = rule;
      plan.windows[{bank, w}] = wp;
    }
    banks_with_windows.insert(bank);
    // No window is left open, so a chain or class line right after the run is refused rather than
    // applied to its last window.
    window = -1;
    return true;
  }
  if (k == "group") {
    // group W1-W2: figures of windows W1 to W2 of the bank taken together.
    if (bank < 0) return fail("group outside a bank block");
    if (t.size() != 2) return fail("group takes a range of windows FIRST-LAST");
    const size_t dash = t[1].find('-');
    int a, b;
    if (dash == std::string::npos) return fail("group takes a range of windows FIRST-LAST");
    if (!dec(t[1].substr(0, dash), 63, a, "window") || !dec(t[1].substr(dash + 1), 63, b, "window")) return false;
    if (a >= b) return fail("a group takes two or more windows, FIRST-LAST with FIRST below LAST");
    // The two ends alone are tested, so a group in bank 0 may span 44, as 43-45 does.
    if (!window_allowed(bank, a) || !window_allowed(bank, b))
      return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(window_allowed(bank, a) ? b : a));
    // An equal range is a duplicate; overlapping ones such as 32-35 and 34-40 are both kept.
    for (const GroupPlan& g : plan.groups)
      if (g.bank == bank && g.first == a && g.last == b)
        return fail("group " + t[1] + " of bank " + std::to_string(bank) + " given twice (first at " + plan.line_ref(g.line) + ")");
    GroupPlan g;
    g.bank = bank;
    g.first = a;
    g.last = b;
    g.line = line;
    plan.groups.push_back(g);
    // An index, since push_back may move the groups. With window at -1, the lines that follow no
    // longer act on the window before.
    group = static_cast<int>(plan.groups.size()) - 1;
    window = -1;
    return true;
  }
  return fail("unknown statement \"" + k + "\"");
}

// override A no-case | chain full|single | length N | cost T [T2] | r N.
bool Parser::override_statement(const std::vector<std::string>& t) {
  const std::string& k = t[0];
  if (k == "override") {
    if (bank < 0) return fail("override outside a bank block");
    if (t.size() < 3) return fail("override takes an address and \"chain full|single\" or \"no-case\"");
    uint32_t a;
    if (!hex(t[1], 0xFFFF, a, "address")) return false;
    Override o;
    o.bank = bank;
    o.addr = static_cast<uint16_t>(a);
    o.line = line;
    const char* usage =
        "override takes an address and \"no-case\", \"chain full|single\", \"length N\", \"cost T [T2]\" or \"r N\"";
    // The word count is part of each test, so a known word with the wrong number of arguments ends
    // at the usage message.
    if (t[2] == "no-case" && t.size() == 3) {
      o.kind = Override::NoCase;
    } else if (t[2] == "chain" && t.size() == 4) {
      o.kind = Override::Chain;
      if (!chain_rule(t[3], o.chain)) return false;
    } else if (t[2] == "length" && t.size() == 4) {
      o.kind = Override::Length;
      if (!dec(t[3], 16, o.value, "length")) return false;
      // dec bounds the value from above, so zero has to be refused here.
      if (o.value < 1) return fail("override length must be 1 to 16");
    } else if (t[2] == "cost" && (t.size() == 4 || t.size() == 5)) {
      o.kind = Override::Cost;
      if (!dec(t[3], 255, o.value, "T-states")) return false;
      if (t.size() == 5 && !dec(t[4], 255, o.value2, "T-states")) return false;
    } else if (t[2] == "r" && t.size() == 4) {
      o.kind = Override::RStep;
      if (!dec(t[3], 127, o.value, "R step")) return false;
    } else {
      return fail(usage);
    }
    // One address may carry several overrides of different kinds, such as a length and a cost. The
    // same kind twice is refused, and no-case goes with no other kind, whichever came first. The
    // bank is compared too, so the same address in two banks does not clash.
    for (const Override& other : plan.overrides)
      if (other.bank == bank && other.addr == o.addr &&
          (other.kind == o.kind || other.kind == Override::NoCase || o.kind == Override::NoCase))
        return fail("override at " + h4(o.addr) + " of bank " + std::to_string(bank) +
                    " given twice (first at " + plan.line_ref(other.line) + ")");
    plan.overrides.push_back(o);
    return true;
  }
  return fail("unknown statement \"" + k + "\"");
}

}  // namespace qrc
