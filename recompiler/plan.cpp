#include "recompiler/plan.h"

#include <cstdio>
#include <set>

#include "recompiler/files.h"
#include "recompiler/translate.h"
#include "tools/number.h"

namespace qrc {

const char* kind_name(WindowKind k) {
  switch (k) {
    case WindowKind::Exhaustive: return "exhaustive";
    case WindowKind::Sparse: return "sparse";
    default: return "filler";
  }
}

bool window_allowed(int bank, int window) {
  if (bank < 0 || bank > 15 || window < 0 || window > 47) return false;
  if (window >= 32) return !(bank <= 1 && window == 44);
  if (bank == 0) return window < 16;
  if (bank == 1) return window >= 16;
  return false;
}

namespace {

const struct {
  const char* name;
  uint16_t addr;
} kVectors[] = {{"vec_reset", 0x0000}, {"rst_08", 0x0008}, {"rst_10", 0x0010}, {"rst_18", 0x0018},
                {"rst_20", 0x0020},    {"rst_28", 0x0028}, {"rst_30", 0x0030}, {"vec_irq", 0x0038},
                {"vec_nmi", 0x0066}};

std::string hex4(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

}  // namespace

int routine_bank(uint16_t entry, int suffix_bank) {
  if (suffix_bank >= 0) return suffix_bank;
  if (entry < 0x4000) return 0;
  if (entry < 0x8000) return 1;
  return -1;
}

bool check_routine_name(const std::string& name, uint16_t entry, int& bank, std::string& why) {
  bank = -1;
  std::string base = name;
  const size_t suffix = name.rfind("_b");
  if (suffix != std::string::npos && suffix + 2 < name.size() &&
      name.find_first_not_of("0123456789", suffix + 2) == std::string::npos) {
    const std::string digits = name.substr(suffix + 2);
    if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') || std::stoi(digits) > 15) {
      why = "bank suffix \"_b" + digits + "\" names no bank (0-15)";
      return false;
    }
    bank = std::stoi(digits);
    base = name.substr(0, suffix);
  }
  const char* vector = nullptr;
  for (const auto& v : kVectors)
    if (v.addr == entry) vector = v.name;
  if (vector) {
    if (base != vector) {
      why = "the routine at " + hex4(entry) + " is named " + vector;
      return false;
    }
  } else if (base != "func_" + hex4(entry)) {
    for (const auto& v : kVectors)
      if (base == v.name) {
        why = std::string(v.name) + " is the routine at " + hex4(v.addr) + ", not " + hex4(entry);
        return false;
      }
    why = "the routine at " + hex4(entry) + " is named func_" + hex4(entry) + " (with an optional _bN)";
    return false;
  }
  const int slot = entry >> 14;
  if (slot == 3) {
    why = "entry " + hex4(entry) + " lies in RAM (C000-FFFF)";
    return false;
  }
  if (slot == 2 && bank < 0) {
    why = "entry " + hex4(entry) + " lies in slot 2: its name needs the bank suffix _bN";
    return false;
  }
  if (slot < 2 && bank >= 0 && bank != slot) {
    why = "entry " + hex4(entry) + " lies in slot " + std::to_string(slot) + ", which holds bank " +
          std::to_string(slot) + ", not " + std::to_string(bank);
    return false;
  }
  return true;
}

namespace {

// Window figures, unit figures and figures of the whole translation that a plan may state.
const std::set<std::string> kWindowFigures = {
    "cases", "holes", "without-case", "first", "last", "compared", "covered", "lengths",
    "inside", "past-end", "port-out", "port-in", "helpers", "family", "form", "entries",
    "two-cost", "r2", "filler-not-rst"};
const std::set<std::string> kUnitFigures = {"unit-cases", "unit-windows", "unit-helpers"};
const std::set<std::string> kPlanFigures = {"total-cases", "total-windows"};

// The windows a unit can hold, as text for messages.
std::string held_windows(int bank) {
  if (bank == 0) return "windows 0-15, 32-43 and 45-47";
  if (bank == 1) return "windows 16-43 and 45-47";
  return "windows 32-47";
}

// The lines of a plan: ended by LF, CR LF or a lone CR (a plan saved with old Mac line ends
// would otherwise read as one line, and a first-line comment would swallow the whole plan).
std::vector<std::string> plan_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  // A UTF-8 byte-order mark, as some editors on Windows write it, is not part of the text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  std::string cur;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

struct Parser {
  Parser(const std::string& p, Plan& pl, std::string& e) : path(p), plan(pl), error(e) {}
  const std::string& path;
  Plan& plan;
  std::string& error;
  int line = 0;
  int bank = -1;     // current bank block
  int window = -1;   // current window block within it
  int routine = -1;  // current routine block (index into plan.routines)
  // Lines of the statements that a plan states once (0: not yet).
  int plan_line = 0, crc_line = 0, chain_line = 0, nothing_line = 0;
  std::set<int> banks_with_windows;  // a unit figure must come before the unit's windows
  struct Entry {
    int bank;  // -1: the shared slot-2 list
    uint16_t addr;
    int line;
  };
  std::vector<Entry> entry_lines;  // checked against the translated windows at the end

  bool fail(const std::string& msg) {
    error = path + ":" + std::to_string(line) + ": " + msg;
    return false;
  }

  static bool split(const std::string& s, std::vector<std::string>& out, std::string& why) {
    size_t i = 0;
    while (i < s.size()) {
      if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r') { ++i; continue; }
      if (s[i] == '#') break;
      if (s[i] == '"') {
        size_t j = s.find('"', i + 1);
        if (j == std::string::npos) { why = "unterminated quoted text"; return false; }
        out.push_back(s.substr(i, j - i + 1));  // keeps the quotes: marks quoted tokens
        i = j + 1;
        continue;
      }
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '#') ++j;
      out.push_back(s.substr(i, j - i));
      i = j;
    }
    return true;
  }

  static bool quoted(const std::string& t) { return t.size() >= 2 && t.front() == '"'; }
  static std::string unquote(const std::string& t) { return quoted(t) ? t.substr(1, t.size() - 2) : t; }

  bool number(const std::string& t, unsigned base, uint64_t max, uint64_t& v, const char* what) {
    switch (quivra::parse_unsigned(t, base, max, v)) {
      case quivra::number_status::ok: return true;
      case quivra::number_status::too_large: return fail(std::string(what) + " \"" + t + "\" out of range");
      case quivra::number_status::empty: return fail(std::string("bad ") + what + " \"" + t + "\"");
      default:
        return fail(std::string("bad ") + what + " \"" + t + "\" (" + (base == 16 ? "hexadecimal" : "decimal") +
                    " expected)");
    }
  }
  bool hex(const std::string& t, uint32_t max, uint32_t& v, const char* what) {
    uint64_t x = 0;
    if (!number(t, 16, max, x, what)) return false;
    v = static_cast<uint32_t>(x);
    return true;
  }
  bool dec(const std::string& t, int max, int& v, const char* what) {
    uint64_t x = 0;
    if (!number(t, 10, static_cast<uint64_t>(max), x, what)) return false;
    v = static_cast<int>(x);
    return true;
  }
  bool chain_rule(const std::string& t, ChainRule& r) {
    if (t == "full") r = ChainRule::Full;
    else if (t == "single") r = ChainRule::Single;
    else return fail("chain rule must be \"full\" or \"single\", not \"" + t + "\"");
    return true;
  }
  // Entry addresses: code the coverage decodes from, so within 0000-BFFF (C000-FFFF is RAM);
  // the shared slot-2 list within slot 2 (8000-BFFF).
  bool addresses(const std::vector<std::string>& tok, size_t from, std::vector<uint16_t>& out, bool slot2) {
    if (tok.size() <= from) return fail("addresses expected");
    for (size_t i = from; i < tok.size(); ++i) {
      uint32_t a;
      if (!hex(tok[i], 0xFFFF, a, "address")) return false;
      if (slot2 && (a < 0x8000 || a > 0xBFFF)) return fail("slot-2 entry " + tok[i] + " lies outside 8000-BFFF");
      if (a > 0xBFFF) return fail("entry " + tok[i] + " lies outside the cartridge's 0000-BFFF");
      out.push_back(static_cast<uint16_t>(a));
      entry_lines.push_back({slot2 ? -1 : bank, static_cast<uint16_t>(a), line});
    }
    return true;
  }

  static std::string h4(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
  }
  bool twice(const char* what, int first) {
    return fail(std::string(what) + " given twice (first at line " + std::to_string(first) + ")");
  }

  // Checks the arguments of a figure so that a typo fails here, at its line.
  bool check_expect(const Expect& e) {
    const std::string& n = e.name;
    auto count_args = [&](size_t k) {
      return e.args.size() == k ? true : fail("figure \"" + n + "\" takes " + std::to_string(k) + " value(s)");
    };
    int v;
    uint32_t h;
    if (n == "first" || n == "last") {
      if (!count_args(1)) return false;
      if (e.args[0] == "none") return true;
      if (!hex(e.args[0], 0xFFFF, h, "address")) return false;
      const uint32_t lo = static_cast<uint32_t>(window) * 0x400;
      if (h < lo || h > lo + 0x3FF)
        return fail("figure \"" + n + "\" " + e.args[0] + " lies outside window " + std::to_string(window) + " (" +
                    h4(lo) + "-" + h4(lo + 0x3FF) + ")");
      return true;
    }
    if (n == "lengths") {
      if (e.args.empty() || e.args.size() > 40) return fail("figure \"lengths\" takes 1 to 40 counts");
      for (auto& a : e.args)
        if (!dec(a, 1 << 20, v, "count")) return false;
      return true;
    }
    if (n == "helpers" || n == "unit-helpers") {
      for (auto& a : e.args)
        if (a != "none" && helper_by_name(a) < 0) return fail("unknown helper \"" + a + "\"");
      return true;
    }
    if (n == "family" || n == "form") {
      if (e.args.size() != 2 || !quoted(e.args[0])) return fail("figure \"" + n + "\" takes a quoted name and a count");
      if (n == "family" && family_by_name(unquote(e.args[0])) < 0)
        return fail("unknown family " + e.args[0]);
      if (n == "form" && !form_of_census_name(unquote(e.args[0])))
        return fail("unknown form " + e.args[0]);
      return dec(e.args[1], 1 << 20, v, "count");
    }
    if (!count_args(1)) return false;
    return dec(e.args[0], 1 << 24, v, "count");
  }

  // routine ENTRY NAME, and the annotations of its block.
  bool routine_statement(const std::vector<std::string>& t) {
    const std::string& k = t[0];
    if (k == "routine") {
      if (t.size() != 3) return fail("routine takes an entry address and a name");
      uint32_t a;
      if (!hex(t[1], 0xFFFF, a, "address")) return false;
      RoutinePlan r;
      r.entry = static_cast<uint16_t>(a);
      r.name = t[2];
      r.line = line;
      std::string why;
      if (!check_routine_name(r.name, r.entry, r.bank, why)) return fail(why);
      for (const RoutinePlan& o : plan.routines) {
        if (o.entry == r.entry) return fail("routine at " + h4(r.entry) + " given twice (first at line " + std::to_string(o.line) + ")");
      }
      plan.routines.push_back(r);
      routine = static_cast<int>(plan.routines.size()) - 1;
      bank = window = -1;
      return true;
    }
    // jp-hl-call A / falls-into A
    if (routine < 0) return fail(k + " belongs in a routine block");
    if (t.size() != 2) return fail(k + " takes one address");
    uint32_t a;
    if (!hex(t[1], 0xFFFF, a, "address")) return false;
    RoutinePlan& r = plan.routines[static_cast<size_t>(routine)];
    std::map<uint16_t, int>& notes = k == "jp-hl-call" ? r.jp_hl_calls : r.falls_into;
    const auto it = notes.find(static_cast<uint16_t>(a));
    if (it != notes.end()) return fail(k + " " + h4(a) + " given twice (first at line " + std::to_string(it->second) + ")");
    if (k == "falls-into" && a == r.entry) return fail("falls-into names the routine's own entry");
    notes[static_cast<uint16_t>(a)] = line;
    return true;
  }

  bool statement(const std::vector<std::string>& t) {
    const std::string& k = t[0];
    if (k == "routine" || k == "jp-hl-call" || k == "falls-into") return routine_statement(t);
    // A routine block holds only its annotations; a bank line ends it.
    if (routine >= 0 && k != "bank") return fail(k + " does not belong in a routine block (routine at line " +
                                                 std::to_string(plan.routines[static_cast<size_t>(routine)].line) + ")");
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
      plan.has_crc = true;
      plan.crc = v;
      return true;
    }
    if (k == "chain") {
      if (t.size() != 2) return fail("chain takes \"full\" or \"single\"");
      ChainRule r = ChainRule::Full;
      if (!chain_rule(t[1], r)) return false;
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
      return addresses(t, 1, plan.slot2_entries, true);
    }
    if (k == "bank") {
      int b;
      if (t.size() != 2) return fail("bank takes a bank number");
      if (!dec(t[1], 15, b, "bank")) return false;
      bank = b;
      window = -1;
      routine = -1;
      plan.banks[b].bank = b;
      return true;
    }
    if (k == "entries") {
      if (bank < 0) return fail("entries outside a bank block");
      return addresses(t, 1, plan.banks[bank].entries, false);
    }
    if (k == "window") {
      if (bank < 0) return fail("window outside a bank block");
      int w;
      if (t.size() < 3) return fail("window takes a number and a kind");
      if (!dec(t[1], 63, w, "window")) return false;
      if (!window_allowed(bank, w))
        return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w));
      if (plan.windows.count({bank, w})) return fail("window " + std::to_string(w) + " of bank " + std::to_string(bank) + " given twice");
      if (nothing_line) return fail("window in a plan that says \"translate nothing\" (line " + std::to_string(nothing_line) + ")");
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
      if (nothing_line) return fail("windows in a plan that says \"translate nothing\" (line " + std::to_string(nothing_line) + ")");
      // Every window of the run must be one the unit can hold; only window 44 of banks 0 and 1
      // is passed over, and only inside a run that holds other windows.
      bool any = false;
      for (int w = a; w <= b; ++w) {
        const bool skipped = bank <= 1 && w == 44;
        if (!skipped && !window_allowed(bank, w))
          return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w) + " (it holds " +
                      held_windows(bank) + ")");
        any = any || !skipped;
      }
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
      window = -1;
      return true;
    }
    if (k == "override") {
      if (bank < 0) return fail("override outside a bank block");
      if (t.size() < 3) return fail("override takes an address and \"chain full|single\" or \"no-case\"");
      uint32_t a;
      if (!hex(t[1], 0xFFFF, a, "address")) return false;
      Override o;
      o.bank = bank;
      o.addr = static_cast<uint16_t>(a);
      o.line = line;
      if (t[2] == "no-case" && t.size() == 3) {
        o.kind = Override::NoCase;
      } else if (t[2] == "chain" && t.size() == 4) {
        o.kind = Override::Chain;
        if (!chain_rule(t[3], o.chain)) return false;
      } else {
        return fail("override takes an address and \"chain full|single\" or \"no-case\"");
      }
      for (const Override& other : plan.overrides)
        if (other.bank == bank && other.addr == o.addr)
          return fail("override at " + h4(o.addr) + " of bank " + std::to_string(bank) +
                      " given twice (first at line " + std::to_string(other.line) + ")");
      plan.overrides.push_back(o);
      return true;
    }
    if (k == "note") {
      if (t.size() != 2 || !quoted(t[1])) return fail("note takes one quoted text");
      if (window >= 0) plan.windows[{bank, window}].notes.push_back(unquote(t[1]));
      else if (bank >= 0) plan.banks[bank].notes.push_back(unquote(t[1]));
      else return fail("note belongs in a bank or window block (the report prints notes there)");
      return true;
    }
    if (k == "expect") {
      if (t.size() < 2) return fail("expect takes a figure name and its values");
      Expect e;
      e.name = t[1];
      e.args.assign(t.begin() + 2, t.end());
      e.line = line;
      if (kWindowFigures.count(e.name)) {
        if (window < 0) return fail("window figure \"" + e.name + "\" outside a window block");
      } else if (kUnitFigures.count(e.name)) {
        if (bank < 0 || window >= 0 || banks_with_windows.count(bank))
          return fail("unit figure \"" + e.name + "\" belongs in a bank block before its windows");
      } else if (kPlanFigures.count(e.name)) {
        if (bank >= 0) return fail("figure \"" + e.name + "\" belongs before the first bank block");
      } else {
        return fail("unknown figure \"" + e.name + "\"");
      }
      if (!check_expect(e)) return false;
      std::vector<Expect>& list = window >= 0 ? plan.windows[{bank, window}].expects
                                  : bank >= 0 ? plan.banks[bank].expects
                                              : plan.expects;
      // The report keeps one value per figure: a second one would silently replace the first.
      for (const Expect& other : list)
        if (figure_key(other) == figure_key(e))
          return fail("figure " + figure_key(e) + " given twice (first at line " + std::to_string(other.line) + ")");
      list.push_back(e);
      return true;
    }
    return fail("unknown statement \"" + k + "\"");
  }
};

}  // namespace

bool parse_plan(const std::string& text, const std::string& path, Plan& plan, std::string& error) {
  plan = Plan();
  plan.path = path;
  Parser p(path, plan, error);
  for (const std::string& s : plan_lines(text)) {
    ++p.line;
    std::vector<std::string> tok;
    std::string why;
    if (!Parser::split(s, tok, why)) return p.fail(why);
    if (tok.empty()) continue;
    if (!p.statement(tok)) return false;
  }
  for (const Override& o : plan.overrides) {
    const int w = o.addr >> 10;
    if (!plan.windows.count({o.bank, w})) {
      p.line = o.line;
      return p.fail("override at an address of a window that the plan does not translate");
    }
  }
  // Entries decode nothing outside the translated windows: a bank's own entries must lie in
  // one of its windows; a slot-2 entry in a window of a bank that decodes from the shared list
  // (one with sparse or filler windows in slot 2).
  for (const Parser::Entry& e : p.entry_lines) {
    const int w = e.addr >> 10;
    bool in = false;
    if (e.bank >= 0) {
      in = plan.windows.count({e.bank, w}) != 0;
    } else {
      for (int b = 0; b < 16 && !in; ++b) {
        bool uses_list = false;
        for (const auto& kv : plan.windows)
          if (kv.first.first == b && kv.first.second >= 32 && kv.second.kind != WindowKind::Exhaustive) uses_list = true;
        in = uses_list && plan.windows.count({b, w});
      }
    }
    if (!in) {
      p.line = e.line;
      return p.fail(std::string(e.bank >= 0 ? "entry " : "slot-2 entry ") + Parser::h4(e.addr) + " lies in window " +
                    std::to_string(w) + ", which " +
                    (e.bank >= 0 ? "bank " + std::to_string(e.bank) + " does not translate"
                                 : std::string("no bank that decodes from the slot-2 list translates")));
    }
  }
  if (plan.windows.empty() && !plan.translates_nothing) {
    error = path +
            ": the plan translates no window (is it empty, all comments, or the wrong file?); a plan that means "
            "it says \"translate nothing\"";
    return false;
  }
  return true;
}

bool read_plan(const std::string& path, Plan& plan, std::string& error) {
  std::string text;
  if (!read_input_file(path, "the plan", text, error)) return false;
  return parse_plan(text, path, plan, error);
}

}  // namespace qrc
