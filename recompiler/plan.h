// The translation plan: what the cartridge image does not say about the translation.
//
// A plan is a line-oriented text file (see plans/README.md for the format): which windows of
// which bank units are translated and of which kind, the entry addresses from which sparse
// windows are decoded, the charging rule for prefix chains, per-address overrides, and the
// figures that a window, a unit or the whole translation is expected to show.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recompiler/decode.h"

namespace qrc {

enum class WindowKind { Exhaustive, Sparse, Filler };
const char* kind_name(WindowKind k);

// One expected figure: "expect <name> <args...>" at a line of the plan.
struct Expect {
  std::string name;
  std::vector<std::string> args;
  int line = 0;
};

struct WindowPlan {
  int bank = 0, window = 0;
  WindowKind kind = WindowKind::Exhaustive;
  bool has_chain = false;
  ChainRule chain = ChainRule::Full;
  std::vector<Expect> expects;
  std::vector<std::string> notes;
  int line = 0;
};

struct Override {
  enum Kind { Chain, NoCase } kind = Chain;
  int bank = 0;
  uint16_t addr = 0;
  ChainRule chain = ChainRule::Full;
  int line = 0;
};

struct BankPlan {
  int bank = 0;
  std::vector<uint16_t> entries;  // the bank's own entry addresses
  std::vector<Expect> expects;    // unit figures
  std::vector<std::string> notes;
};

struct Plan {
  std::string path;
  std::string name;
  bool has_crc = false;
  uint32_t crc = 0;          // the image this plan's figures are for
  ChainRule chain = ChainRule::Full;
  std::vector<uint16_t> slot2_entries;  // shared by every bank with sparse slot-2 windows
  std::map<int, BankPlan> banks;
  std::map<std::pair<int, int>, WindowPlan> windows;  // (bank, window)
  std::vector<Override> overrides;
  std::vector<Expect> expects;  // figures of the whole translation
  bool translates_nothing = false;  // "translate nothing": a plan without windows on purpose
};

// Windows that unit `bank` can hold (its dispatch table's range, Part of the dispatch rules):
// bank 0: 0-15 and 32-43, 45-47; bank 1: 16-47 without 44; banks 2-15: 32-47.
bool window_allowed(int bank, int window);

// Reads a plan. On failure returns false and sets `error` to "<path>:<line>: <message>", or
// "<path>: <message>" for a fault of the whole plan or its file (a plan without windows that
// does not say "translate nothing", a folder, a file that cannot be read).
bool read_plan(const std::string& path, Plan& plan, std::string& error);
// The same from text (path names the text in messages).
bool parse_plan(const std::string& text, const std::string& path, Plan& plan, std::string& error);

}  // namespace qrc
