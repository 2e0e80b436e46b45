// The window functions of the per-address translation.
//
// A window function first takes its miss path, without a bus read, for a PC outside its window
// (one unsigned comparison). Then it is a switch over its cases. Before the switch, the case's
// entry in the window's table (indexed by PC & 0x3FF) does what every case whose bytes lie in
// one slot of the code map does first: the byte check, the R step, PC past the instruction and
// the T-states (qv_enter_case, translated/per_address.h). Such a case holds only its operation,
// which keeps the code the compiler works through per case small. A case whose bytes run
// across a slot boundary has no entry (0) and checks and counts for itself, byte by byte.
#pragma once

#include <cstdint>
#include <string>

#include "recompiler/translate.h"

namespace qrc {

// Index into the code map (runtime/sms.h) of the slot that shows addr: 0 for the first
// kilobyte, 1-3 for the slots at 0000, 4000, 8000, 4 for C000-FFFF.
int code_map_slot(uint32_t addr);

// The entry of a case in its window's table: its bytes (bits 0-39, byte k at bit 8k), their
// count (bits 40-43), the R step (44-47) and the T-states charged before the operation
// (48-55; 0 for a repeating block form, which charges its own after each pass). 0 for a case
// whose bytes do not lie in one slot of the code map.
uint64_t case_entry(const Insn& in);

// The window function's name, bankNN_chunkWW.
std::string window_function_name(const Window& win);

// The C++ of one window: its entry table and its function (private to its bank's unit).
std::string window_code(const Window& win);

}  // namespace qrc
