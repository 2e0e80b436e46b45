#include "recompiler/plan.h"

#include <fstream>
#include <set>
#include <sstream>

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

// Window figures, unit figures and figures of the whole translation that a plan may state.
const std::set<std::string> kWindowFigures = {
    "cases", "holes", "without-case", "first", "last", "compared", "covered", "lengths",
    "inside", "past-end", "port-out", "port-in", "helpers", "family", "form", "entries",
    "two-cost", "r2", "filler-not-rst"};
const std::set<std::string> kUnitFigures = {"unit-cases", "unit-windows", "unit-helpers"};
const std::set<std::string> kPlanFigures = {"total-cases", "total-windows"};

struct Parser {
  const std::string& path;
  Plan& plan;
  std::string& error;
  int line = 0;
  int bank = -1;     // current bank block
  int window = -1;   // current window block within it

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

  bool hex(const std::string& t, uint32_t max, uint32_t& v, const char* what) {
    if (t.empty() || t.size() > 8) return fail(std::string("bad ") + what + " \"" + t + "\"");
    v = 0;
    for (char c : t) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else return fail(std::string("bad ") + what + " \"" + t + "\" (hexadecimal expected)");
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (v > max) return fail(std::string(what) + " \"" + t + "\" out of range");
    return true;
  }
  bool dec(const std::string& t, int max, int& v, const char* what) {
    if (t.empty() || t.size() > 9) return fail(std::string("bad ") + what + " \"" + t + "\"");
    v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return fail(std::string("bad ") + what + " \"" + t + "\" (decimal expected)");
      v = v * 10 + (c - '0');
    }
    if (v > max) return fail(std::string(what) + " \"" + t + "\" out of range");
    return true;
  }
  bool chain_rule(const std::string& t, ChainRule& r) {
    if (t == "full") r = ChainRule::Full;
    else if (t == "single") r = ChainRule::Single;
    else return fail("chain rule must be \"full\" or \"single\", not \"" + t + "\"");
    return true;
  }
  bool addresses(const std::vector<std::string>& tok, size_t from, std::vector<uint16_t>& out) {
    if (tok.size() <= from) return fail("addresses expected");
    for (size_t i = from; i < tok.size(); ++i) {
      uint32_t a;
      if (!hex(tok[i], 0xFFFF, a, "address")) return false;
      out.push_back(static_cast<uint16_t>(a));
    }
    return true;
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
      return e.args[0] == "none" || hex(e.args[0], 0xFFFF, h, "address");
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

  bool statement(const std::vector<std::string>& t) {
    const std::string& k = t[0];
    if (k == "plan") {
      if (t.size() != 2 || !quoted(t[1])) return fail("plan takes a quoted name");
      plan.name = unquote(t[1]);
      return true;
    }
    if (k == "crc") {
      uint32_t v;
      if (t.size() != 2) return fail("crc takes one CRC-32 in hexadecimal");
      if (!hex(t[1], 0xFFFFFFFFu, v, "CRC-32")) return false;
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
        w.has_chain = true;
        w.chain = r;
      } else if (bank < 0) {
        plan.chain = r;
      } else {
        return fail("chain inside a bank block must follow a window line");
      }
      return true;
    }
    if (k == "slot2-entries") {
      if (bank >= 0) return fail("slot2-entries belongs before the first bank block");
      return addresses(t, 1, plan.slot2_entries);
    }
    if (k == "bank") {
      int b;
      if (t.size() != 2) return fail("bank takes a bank number");
      if (!dec(t[1], 15, b, "bank")) return false;
      bank = b;
      window = -1;
      plan.banks[b].bank = b;
      return true;
    }
    if (k == "entries") {
      if (bank < 0) return fail("entries outside a bank block");
      return addresses(t, 1, plan.banks[bank].entries);
    }
    if (k == "window") {
      if (bank < 0) return fail("window outside a bank block");
      int w;
      if (t.size() < 3) return fail("window takes a number and a kind");
      if (!dec(t[1], 63, w, "window")) return false;
      if (!window_allowed(bank, w))
        return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w));
      if (plan.windows.count({bank, w})) return fail("window " + std::to_string(w) + " of bank " + std::to_string(bank) + " given twice");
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
      for (int w = a; w <= b; ++w) {
        if (!window_allowed(bank, w)) continue;  // e.g. window 44 of banks 0 and 1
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
      plan.overrides.push_back(o);
      return true;
    }
    if (k == "note") {
      if (t.size() != 2 || !quoted(t[1])) return fail("note takes one quoted text");
      if (window >= 0) plan.windows[{bank, window}].notes.push_back(unquote(t[1]));
      else if (bank >= 0) plan.banks[bank].notes.push_back(unquote(t[1]));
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
        if (bank < 0 || window >= 0) return fail("unit figure \"" + e.name + "\" belongs in a bank block before its windows");
      } else if (kPlanFigures.count(e.name)) {
        if (bank >= 0) return fail("figure \"" + e.name + "\" belongs before the first bank block");
      } else {
        return fail("unknown figure \"" + e.name + "\"");
      }
      if (!check_expect(e)) return false;
      if (window >= 0) plan.windows[{bank, window}].expects.push_back(e);
      else if (bank >= 0) plan.banks[bank].expects.push_back(e);
      else plan.expects.push_back(e);
      return true;
    }
    return fail("unknown statement \"" + k + "\"");
  }
};

}  // namespace

bool parse_plan(const std::string& text, const std::string& path, Plan& plan, std::string& error) {
  plan = Plan();
  plan.path = path;
  Parser p{path, plan, error};
  std::istringstream in(text);
  std::string s;
  while (std::getline(in, s)) {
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
  return true;
}

bool read_plan(const std::string& path, Plan& plan, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = path + ": cannot open the plan";
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return parse_plan(ss.str(), path, plan, error);
}

}  // namespace qrc
