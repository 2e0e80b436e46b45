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
#include <string>
#include <vector>

#include "recompiler/plan.h"
#include "recompiler/translate.h"

namespace qrc {

struct Routine {
  const RoutinePlan* plan = nullptr;
  int bank = 0;                    // the bank its slot-2 code is read from (slots 0, 1: theirs)
  std::map<uint16_t, Insn> body;   // by address
};

// Per-routine figures of the structured report.
struct RoutineFigures {
  int instructions = 0;  // renderings in this routine
  int call_sites = 0;    // CALL, CALL cc and RST
  int rst38_sites = 0;   // RST 38
  int tail_calls = 0;    // JP nn / JP cc,nn to another routine, JP (HL) in tail form
  int jp_hl_calls = 0;   // JP (HL) in call form
};

struct RoutineSet {
  std::vector<Routine> routines;           // plan order
  std::map<uint16_t, size_t> by_entry;     // entry address -> index
  const Routine* at(uint16_t entry) const {
    auto it = by_entry.find(entry);
    return it == by_entry.end() ? nullptr : &routines[it->second];
  }
};

// True when the instruction goes on with the next one in the routine's rendering (a JP (HL)
// in call form does).
bool routine_falls_through(const Routine& r, const Insn& in);
// True when a JP nn or JP cc,nn (or JR, DJNZ) target is rendered as a jump inside the body,
// false when it is a tail call.
bool routine_jumps_inside(const Routine& r, uint16_t target);

RoutineFigures routine_figures(const Routine& r);

// Decodes every routine of the plan from the image. Returns false when any routine fails its
// checks; `errors` then holds one line per fault, "<plan>:<line>: routine NAME (entry XXXX):
// message", every failing routine named.
bool build_routines(const Plan& plan, const Image& img, RoutineSet& set, std::vector<std::string>& errors);

}  // namespace qrc
