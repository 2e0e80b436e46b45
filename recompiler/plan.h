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

// A structured routine: one native function for the game routine entered at `entry`.
//   routine ENTRY NAME       NAME is func_XXXX (XXXX the entry) or a vector name (vec_reset,
//                            rst_08 ... rst_30, vec_irq, vec_nmi), with an optional bank suffix
//                            _bN; an entry in slot 2 needs it (it names the bank read there)
//   jp-hl-call A             the JP (HL) at A is a call that goes on after it, not a tail call
//   falls-into A             the body runs into the entry A of another routine (rendered again)
struct RoutinePlan {
  std::string name;
  uint16_t entry = 0;
  int bank = -1;  // the suffix's bank, or -1 without a suffix
  int line = 0;
  std::map<uint16_t, int> jp_hl_calls;  // address -> line
  std::map<uint16_t, int> falls_into;   // entry address -> line
};

// The bank a routine's code is read from: its suffix, else the bank of its slot (0 or 1); -1
// for a slot-2 entry without a suffix (the plan reader refuses those).
int routine_bank(uint16_t entry, int suffix_bank);

// Checks a routine's name against its entry: "func_" and the entry in four upper-case
// hexadecimal digits, or the vector name of a vector address, then an optional "_b" and a
// decimal bank, which a slot-2 entry needs and a slot-0 or slot-1 entry may only give as its
// own slot's bank. Sets `bank` (-1 without a suffix); on failure sets `why`.
bool check_routine_name(const std::string& name, uint16_t entry, int& bank, std::string& why);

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
  std::vector<RoutinePlan> routines;  // the structured routines, in plan order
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
