#include "recompiler/plan.h"
#include "recompiler/plan_parser.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "recompiler/files.h"
#include "common/number.h"
#include "common/utf8_files.h"

namespace qrc {

const char* kind_name(WindowKind k) {
  switch (k) {
    case WindowKind::Exhaustive: return "exhaustive";
    case WindowKind::Sparse: return "sparse";
    default: return "filler";
  }
}

size_t stated_translation_figures(const Plan& plan) {
  size_t n = plan.expects.size();
  for (const auto& b : plan.banks) n += b.second.expects.size();
  for (const auto& w : plan.windows) n += w.second.expects.size();
  for (const auto& g : plan.groups) n += g.expects.size();
  return n;
}

size_t stated_routine_figures(const Plan& plan) {
  size_t n = plan.routine_expects.size();
  for (const auto& r : plan.routines) n += r.expects.size();
  return n;
}

bool window_allowed(int bank, int window) {
  if (bank < 0 || bank > 15 || window < 0 || window > 47) return false;
  if (window >= 32) return !(bank <= 1 && window == 44);
  if (bank == 0) return window < 16;
  if (bank == 1) return window >= 16;
  return false;
}

int unit_first_window(int bank) { return bank == 0 ? 0 : bank == 1 ? 16 : 32; }
int unit_last_window(int) { return 47; }

namespace {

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

}  // namespace

bool Parser::fail(const std::string& msg) {
  error = plan.where(line) + ": " + msg;
  return false;
}


bool Parser::twice(const char* what, int first) {
  return fail(std::string(what) + " given twice (first at " + plan.line_ref(first) + ")");
}

// Reads the lines of one file: the plan's own, or one that an include line brings in, whose
// statements stand where the include line stands (blocks open there go on into it, and those
// it leaves open go on after it).
bool Parser::read_text(const std::string& text, const std::string& file) {
  reading.push_back({file, quivra::fs_path(file).lexically_normal().generic_u8string()});
  plan.sources.push_back({line + 1, file, 1});
  int file_line = 0;
  for (const std::string& s : plan_lines(text)) {
    ++line;
    ++file_line;
    std::vector<std::string> tok;
    std::string why;
    if (!split(s, tok, why)) return fail(why);
    if (tok.empty()) continue;
    if (tok[0] == "include" || tok[0] == "figures") {
      if (figures_mode) return fail(tok[0] + " does not belong in a figures file");
      if (!(tok[0] == "include" ? include(tok, file) : figures_file(tok, file))) return false;
      plan.sources.push_back({line + 1, file, file_line + 1});
      continue;
    }
    if (!statement(tok)) return false;
  }
  reading.pop_back();
  return true;
}

// The file of an include or figures line: relative to the including file's folder.
bool Parser::included_text(const std::vector<std::string>& t, const std::string& from, std::string& file,
                           std::string& text) {
  const std::string& k = t[0];
  if (t.size() != 2 || !quoted(t[1])) return fail(k + " takes one quoted file name");
  const std::string name = unquote(t[1]);
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
    return fail(k + " takes a file relative to this file's folder, folders separated by /, not " + t[1]);
  const size_t slash = from.find_last_of("/\\");
  file = (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + name;
  const std::string key = quivra::fs_path(file).lexically_normal().generic_u8string();
  for (size_t i = 0; i < reading.size(); ++i)
    if (reading[i].key == key) {
      std::string cycle;
      for (size_t j = i; j < reading.size(); ++j) cycle += reading[j].path + " includes ";
      return fail("include cycle: " + cycle + file);
    }
  std::string why;
  if (!(read_file ? read_file(file, text, why) : read_input_file(file, "the included plan", text, why)))
    return fail(why);
  return true;
}

// include "FILE": its statements stand where the include line stands.
bool Parser::include(const std::vector<std::string>& t, const std::string& from) {
  std::string file, text;
  return included_text(t, from, file, text) && read_text(text, file);
}

// figures "FILE": a file of figures, classes and notes only. It begins outside every block,
// as the plan's first line does, and names the bank, window, group or routine of its lines
// itself; the blocks open at the figures line go on after it.
bool Parser::figures_file(const std::vector<std::string>& t, const std::string& from) {
  std::string file, text;
  if (!included_text(t, from, file, text)) return false;
  const int saved_bank = bank, saved_window = window, saved_routine = routine, saved_group = group;
  bank = window = routine = group = -1;
  open_set.clear();
  figures_mode = true;
  const int first = line + 1;
  if (!read_text(text, file)) return false;
  plan.figures_files.push_back({file, first, line});
  figures_mode = false;
  open_set.clear();
  bank = saved_bank;
  window = saved_window;
  routine = saved_routine;
  group = saved_group;
  return true;
}

// A line of a figures file. bank N, window W and routine NAME name a block that the plan's
// other files open (they open nothing here); group W1-W2 opens a group block, which holds
// figures and notes only. expect, note, class, class-set and classes read as anywhere else.
bool Parser::figures_statement(const std::vector<std::string>& t) {
  const std::string& k = t[0];
  if (k == "bank") {
    int b;
    if (t.size() != 2) return fail("bank takes a bank number");
    if (!dec(t[1], 15, b, "bank")) return false;
    if (!plan.banks.count(b)) return fail("bank " + t[1] + " has no block in the plan (a figures file opens none)");
    bank = b;
    window = routine = -1;
    return true;
  }
  if (k == "window") {
    int w;
    if (bank < 0) return fail("window outside a bank block");
    if (t.size() != 2) return fail("window in a figures file takes the window number alone");
    if (!dec(t[1], 63, w, "window")) return false;
    if (!plan.windows.count({bank, w}))
      return fail("bank " + std::to_string(bank) + " translates no window " + t[1] + " (a figures file opens none)");
    window = w;
    return true;
  }
  if (k == "routine") {
    if (t.size() != 2) return fail("routine in a figures file takes the routine's name alone");
    for (size_t i = 0; i < plan.routines.size(); ++i)
      if (plan.routines[i].name == t[1]) {
        routine = static_cast<int>(i);
        bank = window = -1;
        return true;
      }
    return fail("no routine " + t[1] + " in the plan (a figures file opens none)");
  }
  return fail(k + " does not belong in a figures file: it holds expect, note, class, class-set and classes lines, "
              "under bank, window, group and routine lines that name where they stand");
}

bool Parser::split(const std::string& s, std::vector<std::string>& out, std::string& why) {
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

bool Parser::number(const std::string& t, unsigned base, uint64_t max, uint64_t& v, const char* what) {
  switch (quivra::parse_unsigned(t, base, max, v)) {
    case quivra::number_status::ok: return true;
    case quivra::number_status::too_large: return fail(std::string(what) + " \"" + t + "\" out of range");
    case quivra::number_status::empty: return fail(std::string("bad ") + what + " \"" + t + "\"");
    default:
      return fail(std::string("bad ") + what + " \"" + t + "\" (" + (base == 16 ? "hexadecimal" : "decimal") +
                  " expected)");
  }
}
bool Parser::hex(const std::string& t, uint32_t max, uint32_t& v, const char* what) {
  uint64_t x = 0;
  if (!number(t, 16, max, x, what)) return false;
  v = static_cast<uint32_t>(x);
  return true;
}
bool Parser::dec(const std::string& t, int max, int& v, const char* what) {
  uint64_t x = 0;
  if (!number(t, 10, static_cast<uint64_t>(max), x, what)) return false;
  v = static_cast<int>(x);
  return true;
}
bool Parser::chain_rule(const std::string& t, ChainRule& r) {
  if (t == "full") r = ChainRule::Full;
  else if (t == "single") r = ChainRule::Single;
  else return fail("chain rule must be \"full\" or \"single\", not \"" + t + "\"");
  return true;
}
// Entry addresses: code the coverage decodes from, so within 0000-BFFF (C000-FFFF is RAM);
// the shared slot-2 list within slot 2 (8000-BFFF).
bool Parser::addresses(const std::vector<std::string>& tok, size_t from, std::vector<uint16_t>& out, bool slot2) {
  if (tok.size() <= from) return fail("addresses expected");
  for (size_t i = from; i < tok.size(); ++i) {
    uint32_t a;
    if (!hex(tok[i], 0xFFFF, a, "address")) return false;
    if (slot2 && (a < 0x8000 || a > 0xBFFF)) return fail("slot-2 entry " + tok[i] + " lies outside 8000-BFFF");
    if (a > 0xBFFF) return fail("entry " + tok[i] + " lies outside the cartridge's 0000-BFFF");
    out.push_back(static_cast<uint16_t>(a));
    entry_lines.push_back({slot2 ? -1 : bank, static_cast<uint16_t>(a), line, slot2 ? list_name : std::string()});
  }
  return true;
}

std::string Parser::h4(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

bool Parser::statement(const std::vector<std::string>& t) {
  const std::string& k = t[0];
  // A class-set block holds only class lines; any other line ends it.
  if (!open_set.empty() && k != "class") open_set.clear();
  // A group block holds only its figures and notes; a window, bank, routine or another group
  // line ends it.
  if (group >= 0) {
    if (k == "window" || k == "windows" || k == "bank" || k == "routine" || k == "group") group = -1;
    else if (k != "expect" && k != "note")
      return fail(k + " does not belong in a group block (group at " +
                  plan.line_ref(plan.groups[static_cast<size_t>(group)].line) + ")");
  }
  if (figures_mode && k != "group" && k != "expect" && k != "note" && k != "class" && k != "class-set" && k != "classes")
    return figures_statement(t);
  if (k == "routine" || k == "jp-hl-call" || k == "falls-into" || k == "subsystem" || k == "pushed-continuation" ||
      (routine >= 0 && (k == "expect" || k == "note")))
    return routine_statement(t);
  // A routine block holds only its annotations, figures and notes; a bank line ends it.
  if (routine >= 0 && k != "bank") return fail(k + " does not belong in a routine block (routine at " +
                                               plan.line_ref(plan.routines[static_cast<size_t>(routine)].line) + ")");
  if (k == "group" || k == "bank" || k == "entries" || k == "decode-from" || k == "coverage" || k == "window" ||
      k == "windows")
    return bank_statement(t);
  if (k == "plan" || k == "crc" || k == "chain" || k == "translate" || k == "slot2-entries" || k == "entry-list")
    return top_statement(t);
  if (k == "class-set" || k == "classes" || k == "class") return class_statement(t);
  if (k == "override") return override_statement(t);
  if (k == "expect") return expect_statement(t);
  if (k == "note") {
    if (t.size() != 2 || !quoted(t[1])) return fail("note takes one quoted text");
    if (group >= 0) plan.groups[static_cast<size_t>(group)].notes.push_back(unquote(t[1]));
    else if (window >= 0) plan.windows[{bank, window}].notes.push_back(unquote(t[1]));
    else if (bank >= 0) plan.banks[bank].notes.push_back(unquote(t[1]));
    else plan.notes.push_back(unquote(t[1]));  // a note on the whole translation
    return true;
  }  return fail("unknown statement \"" + k + "\"");
}

bool parse_plan(const std::string& text, const std::string& path, Plan& plan, std::string& error,
                const PlanFileReader& read_file) {
  plan = Plan();
  plan.path = path;
  Parser p(plan, error, read_file);
  if (!p.read_text(text, path)) return false;
  // A class set that holds no class, or that no window names, is a slip (a class line that
  // went elsewhere, a misspelt classes line).
  for (const auto& kv : p.class_sets) {
    p.line = kv.second.line;
    if (kv.second.classes.empty()) return p.fail("class-set \"" + kv.first + "\" holds no class");
    if (!kv.second.named) return p.fail("no window names class-set \"" + kv.first + "\" (classes \"" + kv.first + "\")");
  }
  for (const Override& o : plan.overrides) {
    const int w = o.addr >> 10;
    if (!plan.windows.count({o.bank, w})) {
      p.line = o.line;
      return p.fail("override at an address of a window that the plan does not translate");
    }
  }
  // A group of windows that the plan does not translate has no figures to compare.
  for (const GroupPlan& g : plan.groups) {
    bool any = false;
    for (int w = g.first; w <= g.last; ++w) any = any || plan.windows.count({g.bank, w});
    if (!any) {
      p.line = g.line;
      return p.fail("group " + std::to_string(g.first) + "-" + std::to_string(g.last) + " holds no window that bank " +
                    std::to_string(g.bank) + " translates");
    }
  }
  // A named list that no bank decodes from is a slip (a misspelt decode-from, a forgotten one).
  for (const auto& kv : plan.entry_lists) {
    bool used = false;
    for (const auto& b : plan.banks) used = used || b.second.decode_from == kv.first;
    if (!used) {
      p.line = plan.entry_list_lines[kv.first];
      return p.fail("no bank decodes from entry-list \"" + kv.first + "\" (decode-from \"" + kv.first + "\")");
    }
  }
  // Entries decode nothing outside the translated windows: a bank's own entries must lie in
  // one of its windows; a slot-2 entry in a window of a bank that decodes from its list.
  for (const Parser::Entry& e : p.entry_lines) {
    const int w = e.addr >> 10;
    bool in = false;
    if (e.bank >= 0) {
      in = plan.windows.count({e.bank, w}) != 0;
    } else {
      for (int b = 0; b < 16 && !in; ++b) {
        if (!plan.windows.count({b, w})) continue;
        auto bp = plan.banks.find(b);
        const std::string from = bp == plan.banks.end() ? std::string() : bp->second.decode_from;
        bool sparse_slot2 = false;
        for (const auto& kv : plan.windows)
          if (kv.first.first == b && kv.first.second >= 32 && kv.second.kind != WindowKind::Exhaustive) sparse_slot2 = true;
        in = sparse_slot2 && from == e.list;
      }
    }
    if (!in) {
      p.line = e.line;
      const std::string list = e.list.empty() ? std::string("the slot-2 list") : "list \"" + e.list + "\"";
      return p.fail(std::string(e.bank >= 0 ? "entry " : "slot-2 entry ") + Parser::h4(e.addr) + " lies in window " +
                    std::to_string(w) + ", which " +
                    (e.bank >= 0 ? "bank " + std::to_string(e.bank) + " does not translate"
                                 : "no bank that decodes from " + list + " translates"));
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

std::vector<uint16_t> bank_slot2_list(const Plan& plan, int bank) {
  bool sparse_slot2 = false;
  for (const auto& kv : plan.windows)
    if (kv.first.first == bank && kv.first.second >= 32 && kv.second.kind != WindowKind::Exhaustive) sparse_slot2 = true;
  if (!sparse_slot2) return {};
  auto bp = plan.banks.find(bank);
  if (bp == plan.banks.end() || bp->second.decode_from.empty()) return plan.slot2_entries;
  if (bp->second.decode_from == "none") return {};
  auto l = plan.entry_lists.find(bp->second.decode_from);
  return l == plan.entry_lists.end() ? std::vector<uint16_t>() : l->second;
}

Coverage window_coverage(const Plan& plan, int bank, int window) {
  auto w = plan.windows.find({bank, window});
  if (w != plan.windows.end() && w->second.coverage.line) return w->second.coverage;
  auto b = plan.banks.find(bank);
  if (b != plan.banks.end() && b->second.coverage.line) return b->second.coverage;
  return Coverage();
}

namespace {

// The source that holds plan line `line`, or nullptr for a plan made without its text.
const PlanSource* source_of(const std::vector<PlanSource>& sources, int line) {
  auto it = std::upper_bound(sources.begin(), sources.end(), line,
                             [](int l, const PlanSource& s) { return l < s.first_line; });
  return it == sources.begin() ? nullptr : &*(it - 1);
}

}  // namespace

std::string Plan::where(int line) const {
  const PlanSource* s = source_of(sources, line);
  if (!s) return path + ":" + std::to_string(line);
  return s->path + ":" + std::to_string(line - s->first_line + s->file_line);
}

std::string Plan::line_ref(int line) const {
  const PlanSource* s = source_of(sources, line);
  if (!s) return "line " + std::to_string(line);
  const std::string n = "line " + std::to_string(line - s->first_line + s->file_line);
  return s->path == path ? n : n + " of " + s->path;
}

bool read_plan(const std::string& path, Plan& plan, std::string& error) {
  std::string text;
  if (!read_input_file(path, "the plan", text, error)) return false;
  return parse_plan(text, path, plan, error);
}

}  // namespace qrc
