// The translation plan: what the cartridge image does not say about the translation.
//
// A plan is a line-oriented text file (see plans/README.md for the format): which windows of
// which bank units are translated and of which kind, the entry addresses from which sparse
// windows are decoded, the charging rule for prefix chains, per-address overrides, and the
// figures that a window, a unit or the whole translation is expected to show.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recompiler/decode.h"
#include "recompiler/figures.h"

namespace qrc {

enum class WindowKind { Exhaustive, Sparse, Filler };
const char* kind_name(WindowKind k);

// How a sparse or filler window's cases are found from the entries (the successor rule).
//   closure: the next address after every instruction that goes on, and the static targets of
//            jumps, calls and relative branches, within the same 16 KiB slot;
//   linear:  the next address only, and only within the window: decoding forward from each
//            entry until an instruction that does not go on or the window's last address;
//   range:   the closure, with every successor kept inside [lo, hi].
struct Coverage {
  enum Kind { Closure, Linear, Range } kind = Closure;
  uint16_t lo = 0, hi = 0xFFFF;
  int line = 0;  // 0: not stated
};

struct WindowPlan {
  int bank = 0, window = 0;
  WindowKind kind = WindowKind::Exhaustive;
  bool has_chain = false;
  ChainRule chain = ChainRule::Full;
  Coverage coverage;  // line 0: the bank's rule
  // Census classes of this window alone (the class statements in its block and the class sets
  // it names); they hide a plan-wide class of the same name.
  std::map<std::string, std::vector<std::string>> classes;
  std::vector<Expect> expects;
  std::vector<std::string> notes;
  int line = 0;
};

// Figures of several windows of one bank taken together (group W1-W2): every window figure,
// with "the window" meaning the addresses of windows first to last.
struct GroupPlan {
  int bank = 0, first = 0, last = 0;
  std::vector<Expect> expects;
  std::vector<std::string> notes;
  int line = 0;
};

// A per-address exception to the rules: the chain rule of the case, no case at all, or the
// rendering of the case (its length: bytes compared and the next PC; its T-states; its R step).
struct Override {
  enum Kind { Chain, NoCase, Length, Cost, RStep } kind = Chain;
  int bank = 0;
  uint16_t addr = 0;
  ChainRule chain = ChainRule::Full;
  int value = 0;       // Length: bytes; Cost: T-states (the path that goes on); RStep: R step
  int value2 = -1;     // Cost: T-states of the path that jumps or repeats, or -1
  int line = 0;
};

struct BankPlan {
  int bank = 0;
  std::vector<uint16_t> entries;  // the bank's own entry addresses
  // The slot-2 list the bank decodes from: "" the shared list (slot2-entries), "none" no list,
  // else a list named by an entry-list statement. decode_from_line 0: not stated.
  std::string decode_from;
  int decode_from_line = 0;
  Coverage coverage;  // the rule of the bank's windows that state none
  std::vector<Expect> expects;    // unit figures
  std::vector<std::string> notes;
};

// A structured routine: one native function for the game routine entered at `entry`.
//   routine ENTRY NAME       NAME is func_XXXX (XXXX the entry) or a vector name (vec_reset,
//                            rst_08 ... rst_30, vec_irq, vec_nmi), with an optional bank suffix
//                            _bN; an entry in slot 2 needs it (it names the bank read there;
//                            one address is the entry of one routine at most, whatever its bank)
//   subsystem "NAME"         the part of the game the routine belongs to (counted by the plan check)
//   jp-hl-call A             the JP (HL) at A is a call that goes on after it, not a tail call
//   jp-hl-call every         every JP (HL) of the body is such a call
//   falls-into A             the body runs into the entry A of another routine (rendered again)
//   expect FIGURE values     a figure of the routine (figures.h)
//   note "text"
struct RoutinePlan {
  std::string name;
  uint16_t entry = 0;
  int bank = -1;  // the suffix's bank, or -1 without a suffix
  int line = 0;
  std::string subsystem;
  int subsystem_line = 0;
  std::map<uint16_t, int> jp_hl_calls;  // address -> line
  int jp_hl_call_every = 0;             // line of "jp-hl-call every", 0 without
  std::map<uint16_t, int> falls_into;   // entry address -> line
  // "pushed-continuation [A]": the routine pushes a code address (A, or the constant it pushes,
  // read from its code) that its RETs and its jumps out of the routine meet on top of the stack.
  int continuation_line = 0;  // 0 without the statement
  int continuation = -1;      // A, or -1 when the code gives it
  std::vector<Expect> expects;
  std::vector<std::string> notes;
};

// The bank a routine's code is read from: its suffix, else the bank of its slot (0 or 1); -1
// for a slot-2 entry without a suffix (the plan reader refuses those).
int routine_bank(uint16_t entry, int suffix_bank);

// Checks a routine's name against its entry: "func_" and the entry in four upper-case
// hexadecimal digits, or the vector name of a vector address, then an optional "_b" and a
// decimal bank, which a slot-2 entry needs and a slot-0 or slot-1 entry may only give as its
// own slot's bank. Sets `bank` (-1 without a suffix); on failure sets `why`.
bool check_routine_name(const std::string& name, uint16_t entry, int& bank, std::string& why);

// A stretch of the plan's text that comes from one file: the plan's own file, a file it
// includes, or the including file again after an include line.
struct PlanSource {
  int first_line = 1;  // the plan line of its first line
  std::string path;    // the file, as the messages name it
  int file_line = 1;   // that line's number in the file
};

// A figures file of the plan (figures "FILE"): its path as the messages name it and the plan
// lines it holds, first to last.
struct PlanFiguresFile {
  std::string path;
  int first_line = 0, last_line = 0;
};

struct Plan {
  std::string path;
  std::vector<PlanFiguresFile> figures_files;  // in reading order
  // The lines of a plan are numbered on through the files it includes, in reading order (the
  // `line` of a statement, an Expect, a routine ...): line L is line L - first_line + file_line
  // of the last source whose first_line is at most L. Without includes, the plan's lines are
  // its file's lines.
  std::vector<PlanSource> sources;
  // "<file>:<line>" of a plan line, for messages.
  std::string where(int line) const;
  // "line N" for a line of the plan's own file, "line N of <file>" for one of an included file:
  // a line named inside a message ("given twice (first at line 12)").
  std::string line_ref(int line) const;
  std::string name;
  bool has_crc = false;
  uint32_t crc = 0;          // the image this plan's figures are for
  ChainRule chain = ChainRule::Full;
  std::vector<uint16_t> slot2_entries;  // shared by every bank with sparse slot-2 windows
  // Named entry lists (entry-list "NAME" ...), for banks that decode from their own set.
  std::map<std::string, std::vector<uint16_t>> entry_lists;
  std::map<std::string, int> entry_list_lines;
  // Census classes: a name and its member forms or variants (class "NAME" "FORM" ...).
  std::map<std::string, std::vector<std::string>> classes;
  std::map<int, BankPlan> banks;
  std::map<std::pair<int, int>, WindowPlan> windows;  // (bank, window)
  std::vector<GroupPlan> groups;  // in plan order
  std::vector<Override> overrides;
  std::vector<Expect> expects;  // figures of the whole translation
  std::vector<std::string> notes;  // notes on the whole translation (before the first bank)
  bool translates_nothing = false;  // "translate nothing": a plan without windows on purpose
  std::vector<RoutinePlan> routines;  // the structured routines, in plan order
  std::vector<Expect> routine_expects;  // figures of all the routines together
};

// The figures the plan states: of the translation, its units, windows and groups (set beside
// the per-address translation's), and of its routines (set beside the structured unit's).
size_t stated_translation_figures(const Plan& plan);
size_t stated_routine_figures(const Plan& plan);

// Windows that unit `bank` can hold (its dispatch table's range):
// bank 0: 0-15 and 32-43, 45-47; bank 1: 16-47 without 44; banks 2-15: 32-47.
bool window_allowed(int bank, int window);
// Dispatch table range of a unit: its first window and its last.
int unit_first_window(int bank);
int unit_last_window(int bank);

// Reads a plan. On failure returns false and sets `error` to "<file>:<line>: <message>" (the
// file an include line brought in, where the fault lies in it), or "<path>: <message>" for a
// fault of the whole plan or its file (a plan without windows that does not say "translate
// nothing", a folder, a file that cannot be read).
bool read_plan(const std::string& path, Plan& plan, std::string& error);
// Reads a file that a plan includes: its text, or false with `error` ("<file>: <why>").
using PlanFileReader = std::function<bool(const std::string& file, std::string& text, std::string& error)>;
// The same from text (path names the text in messages, and its folder is where the files it
// includes lie); included files are read with `read_file`, or from the file system without one.
bool parse_plan(const std::string& text, const std::string& path, Plan& plan, std::string& error,
                const PlanFileReader& read_file = PlanFileReader());

// The slot-2 entry list that bank `bank` decodes from (empty when it decodes from none, or when
// it has no sparse or filler window in slot 2).
std::vector<uint16_t> bank_slot2_list(const Plan& plan, int bank);
// The coverage rule of a window: its own, else its bank's, else the closure.
Coverage window_coverage(const Plan& plan, int bank, int window);

}  // namespace qrc
