// The structured routines of a plan, decoded from the image: each routine's body (the
// instructions reached from its entry), checked against the image and the other routines.
//
// The body is every instruction reached from the entry by falling through and by taking JR,
// JR cc, DJNZ, JP and JP cc; a JP nn or JP cc,nn to the entry of another routine ends the path
// there (a tail call), and a JP (HL) ends it unless the plan marks it as a call
// (`jp-hl-call`). Falling into another routine's entry does not end the body: those
// instructions are rendered again in this routine, and the plan says so (`falls-into`).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recompiler/plan.h"
#include "recompiler/translate.h"

namespace qrc {

struct Routine {
  const RoutinePlan* plan = nullptr;
  int bank = 0;                    // the bank its slot-2 code is read from (slots 0, 1: theirs)
  std::map<uint16_t, Insn> body;   // by address
  // A routine that pushes a continuation (its plan says so): the continuation's address, and
  // each instruction that meets it on top of the stack with the number of continuation words
  // lying there. A RET or taken RET cc there pops one and goes on at the continuation; a JP (HL)
  // or a JP to another routine's entry there calls its target natively and goes on at the
  // continuation unless SP has risen above its value before those words were pushed.
  int continuation = -1;
  std::map<uint16_t, int> resumes;
  // Why the routine does not fit the image ("<plan>:<line>: ..." each), or empty. A routine
  // set aside is not rendered: its entry stays an entry for the other routines' bodies, whose
  // calls and jumps reach it through call_by_address, where the miss path runs its code.
  std::vector<std::string> set_aside;
};

// Per-routine figures of the structured report.
struct RoutineFigures {
  int instructions = 0;  // renderings in this routine
  int call_sites = 0;    // CALL, CALL cc and RST
  int rst38_sites = 0;   // RST 38
  int tail_calls = 0;    // JP nn / JP cc,nn to another routine, JP (HL) in tail form
  int jp_hl_calls = 0;   // JP (HL) in call form
  // The routines called natively, one per call site in address order ("call_by_address" for
  // a JP (HL) in call form), and the routines ended in by a tail call ("call_by_address" for
  // JP (HL) in tail form), once each in address order.
  std::vector<std::string> calls, tails;
  // Ports read and written, with the instructions that do so: by the port number, or kPortRegC
  // for the port register C holds.
  std::map<int, int> port_in_sites, port_out_sites;
};

// One path through a routine, from its entry to an exit, with every loop left at its first
// chance (no instruction twice). The instructions and cycles are the routine's own: a call
// counts its own cycles, not the callee's; a block repeat counts its last pass.
struct RoutinePath {
  int instructions = 0;
  int cycles = 0;
  // How the path leaves: "ret" (RET), "ret-cc" (RET cc taken), "retn", "tail:NAME" (JP or
  // JP cc to another routine; NAME is call_by_address for JP (HL)), "unwind" (the unwinding
  // check after the call at exit_at fires).
  std::string exit;
  uint16_t exit_at = 0;
  // The conditional instructions on the way (JR cc, JP cc, DJNZ, CALL cc, RET cc), in order,
  // each with whether its condition held.
  std::vector<std::pair<uint16_t, bool>> decisions;
  std::vector<uint16_t> visited;  // the instructions on the way, in order
};

// One more pass of a loop: the instructions from `head` round to `head` again, with the
// decisions that close it (a block repeat is a loop of one instruction on itself).
struct RoutineLoop {
  uint16_t head = 0;
  int instructions = 0;
  int cycles = 0;
  std::vector<std::pair<uint16_t, bool>> decisions;
};

struct RoutinePaths {
  std::vector<RoutinePath> paths;  // in the order the walk meets them
  std::vector<RoutineLoop> loops;  // by head, then decisions
  bool truncated = false;          // more than the limit: the lists stop there
};

struct RoutineSet {
  // By slot, then the bank the code is read from, then entry: the order of the unit and the
  // report, whichever files of the plan the routines stand in.
  std::vector<Routine> routines;
  // Entry address -> the routine entered there (one per address, as the address switch has
  // it).
  std::map<uint16_t, size_t> by_entry;
  // The routine entered at `entry`, or nullptr.
  const Routine* at(uint16_t entry) const;
  // The routine that the code of `from` reaches at `entry` (a call, a tail call, a fall): at
  // a slot-2 address, from a routine of slot 2 only a routine of that routine's own bank.
  const Routine* reached(const Routine& from, uint16_t entry) const;
};

// True when the instruction goes on with the next one in the routine's rendering (a JP (HL)
// in call form does, unless it goes on at the pushed continuation).
bool routine_falls_through(const Routine& r, const Insn& in);
// The pushed continuation that the instruction goes on with (see Routine::resumes), or -1.
int routine_resumes_at(const Routine& r, const Insn& in);
// JR, JR cc and DJNZ: a jump that stays in the routine whatever its target.
bool routine_relative_jump(const Insn& in);
// True when a JP nn or JP cc,nn (or JR, DJNZ) target is rendered as a jump inside the body,
// false when it is a tail call.
bool routine_jumps_inside(const Routine& r, uint16_t target);

// The figures of a routine; with the set, the names of its callees and tail-call targets.
RoutineFigures routine_figures(const Routine& r, const RoutineSet* set = nullptr);

// The figures of a routine's body by key, as the plan states them (figures.h): the counts
// ("instructions", "call-instructions", "rst-38", "tail-jumps", "jp-hl-calls"), the names
// ("call-targets", "callees", "tails"), the ports ("ports-in", "ports-out") and the keyed
// counts of each callee ("calls-to NAME") and port ("port-in-sites P", "port-out-sites P").
// A keyed count that is missing is 0. The paths and inside-routine need the set and are
// checked by check_routine_figures.
Figures routine_body_figures(const RoutineFigures& f);
// The figures of all the routines together, by key ("routines", "renderings", ...,
// "subsystem-routines \"NAME\""): the routines not set aside, with `figures` the
// routine_figures of set.routines in order.
Figures routine_set_figures(const RoutineSet& set, const std::vector<RoutineFigures>& figures);

// Every path from the routine's entry to an exit, and every loop's further pass; at most
// `limit` paths.
RoutinePaths routine_paths(const Routine& r, const RoutineSet& set, size_t limit = 4096);

// A routine figure that the plan states, beside the one generated from the body.
struct RoutineFigureCheck {
  std::string key;        // the figure's name, with the keyed kinds' key
  std::string planned;    // the plan's values
  std::string generated;  // the body's, in the same notation
  int line = 0;
  bool differs = false;
};

// The plan's figures of routine `r` against its body; `figures` and `paths` as routine_figures
// (with the set) and routine_paths give them.
std::vector<RoutineFigureCheck> check_routine_figures(const Routine& r, const RoutineSet& set,
                                                      const RoutineFigures& figures, const RoutinePaths& paths);

// Whether the routine can run from its entry to an exit in `instructions` instructions and
// `cycles` cycles (-1: any number; not both): a path, with each loop whose head lies on it taken any number of
// times. Sets `how` to the path's exit and the extra passes when it can.
bool routine_run_matches(const RoutinePaths& paths, int instructions, long cycles, std::string& how);

// Decodes every routine of the plan from the image. Returns false when any routine fails its
// checks; `errors` then holds one line per fault, "<plan>:<line>: routine NAME (entry XXXX):
// message", every failing routine named, and each failing routine is set aside
// (Routine::set_aside) while the others are built.
bool build_routines(const Plan& plan, const Image& img, RoutineSet& set, std::vector<std::string>& errors);

}  // namespace qrc
