// The plan reader's state while it reads a plan's lines (plan_reader.cpp, plan_statements.cpp,
// plan_expects.cpp, plan_routines.cpp): the blocks open at the current line, the statements
// given once, and what the end of the plan checks.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "recompiler/plan.h"

namespace qrc {

struct Parser {
  Parser(Plan& pl, std::string& e, const PlanFileReader& r) : plan(pl), error(e), read_file(r) {}
  Plan& plan;
  std::string& error;
  const PlanFileReader& read_file;
  int line = 0;  // the plan line being read (numbered on through the included files)
  // The files being read, the plan's own first: each as its messages name it, and as compared
  // to find an include cycle.
  struct Reading {
    std::string path, key;
  };
  std::vector<Reading> reading;
  // Class sets (class-set "NAME" and its class lines), and the one whose block is open.
  struct ClassSet {
    std::map<std::string, std::vector<std::string>> classes;
    int line = 0;
    bool named = false;  // a window names it
  };
  std::map<std::string, ClassSet> class_sets;
  std::string open_set;
  std::map<std::pair<int, int>, std::map<std::string, int>> window_sets;  // the sets each window names, and where
  // Reading a figures file (figures "FILE"): it holds only figures, classes and notes, under
  // lines that name the bank, window, group or routine they stand in.
  bool figures_mode = false;
  int bank = -1;     // current bank block
  int window = -1;   // current window block within it
  int routine = -1;  // current routine block (index into plan.routines)
  int group = -1;    // current group block (index into plan.groups)
  // Lines of the statements that a plan states once (0: not yet).
  int plan_line = 0, crc_line = 0, chain_line = 0, nothing_line = 0;
  std::set<int> banks_with_windows;  // a unit figure must come before the unit's windows
  struct Entry {
    int bank;  // -1: a slot-2 list (list: "" the shared one, else its name)
    uint16_t addr;
    int line;
    std::string list;
  };
  std::string list_name;  // the entry list that addresses() is reading
  std::vector<Entry> entry_lines;  // checked against the translated windows at the end

  // "<file>:<line>: msg" of the current line into `error`; false.
  bool fail(const std::string& msg);
  bool twice(const char* what, int first);

  // plan_reader.cpp: files, lines, tokens, numbers, and the statement of one line.
  bool read_text(const std::string& text, const std::string& file);
  bool include(const std::vector<std::string>& t, const std::string& from);
  bool figures_file(const std::vector<std::string>& t, const std::string& from);
  bool figures_statement(const std::vector<std::string>& t);
  // The file an include or figures line names, relative to the including file, read whole;
  // false (error set) for a bad name, a cycle or a file that cannot be read.
  bool included_text(const std::vector<std::string>& t, const std::string& from, std::string& file, std::string& text);
  static bool split(const std::string& s, std::vector<std::string>& out, std::string& why);
  static bool quoted(const std::string& t) { return t.size() >= 2 && t.front() == '"'; }
  static std::string unquote(const std::string& t) { return quoted(t) ? t.substr(1, t.size() - 2) : t; }
  bool number(const std::string& t, unsigned base, uint64_t max, uint64_t& v, const char* what);
  bool hex(const std::string& t, uint32_t max, uint32_t& v, const char* what);
  bool dec(const std::string& t, int max, int& v, const char* what);
  bool chain_rule(const std::string& t, ChainRule& r);
  bool addresses(const std::vector<std::string>& tok, size_t from, std::vector<uint16_t>& out, bool slot2);
  static std::string h4(uint32_t v);
  bool statement(const std::vector<std::string>& t);

  // plan_statements.cpp
  bool top_statement(const std::vector<std::string>& t);
  bool class_statement(const std::vector<std::string>& t);
  bool bank_statement(const std::vector<std::string>& t);
  bool override_statement(const std::vector<std::string>& t);

  // plan_expects.cpp: expect lines, checked against the figure catalogue.
  bool expect_statement(const std::vector<std::string>& t);
  bool check_expect(const Expect& e, const FigureKind& kind);
  bool routine_expect(RoutinePlan& r, const std::vector<std::string>& t);
  bool routines_expect(const Expect& e);

  // plan_routines.cpp
  bool routine_statement(const std::vector<std::string>& t);
};

}  // namespace qrc
