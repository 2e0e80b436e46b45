// The window functions of the per-address translation, and how they are spread over files.
//
// A window function is a switch over its cases. Before the switch, the case's entry in the
// window's table (indexed by PC & 0x3FF) does what every case whose bytes lie in one slot of
// the code map does first: the byte check, the R step, PC past the instruction and the
// T-states (qv_enter_case, translated/per_address.h). Such a case holds only its operation,
// which keeps the code the compiler works through per case small. A case whose bytes run
// across a slot boundary has no entry (0) and checks and counts for itself, byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The C++ of one window: its entry table and its function. `external`: the function has
// external linkage (it lies in another file than its bank's window table).
std::string window_code(const Window& win, bool external);

// The windows of a translation spread over `count` files of comparable cost (cases), largest
// first onto the least loaded file; every window is in exactly one file. Files may be empty.
std::vector<std::vector<const Window*>> spread_windows(const Translation& t, int count);

// The C++ of one such file: its windows' functions (external linkage, for the banks' tables)
// and private copies of exactly the helpers they call. `helpers_src` is the text of
// translated/helpers_src.h.
std::string render_window_file(const std::vector<const Window*>& windows, const std::string& helpers_src);

}  // namespace qrc
