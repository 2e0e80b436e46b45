// What structured code uses besides the buses: the address switch, the sync point, the
// differential checker's entry points and the globals of the instruction tick.
//
// A structured routine is a native function without arguments or result that performs one
// game routine on g_z80. Its prologue pushes its entry address on the entry trail and, while
// g_diff_active is set, reports the entry to sms_diff_enter. Each instruction stores
// g_dbg_pc, steps R and ticks: g_frame_ic + 1, sms_sync once cycles reach g_sync_deadline,
// cycles + T, ei_delay = 0, and while g_diff_freeze is set the loop guard (g_diff_icount past
// 3,000,000 calls sms_diff_abort).
//
// The unit that holds the structured routines also defines the switch table below, one entry
// per routine, sorted by address; a program without structured routines links the empty
// table of `reference_switch_none` instead.
#pragma once

#include <cstdint>

#include "runtime/sms.h"

typedef void (*sms_routine)();

struct sms_switch_entry {
    uint16_t addr;   // the routine's Z80 entry address
    sms_routine fn;  // the routine
};

// Defined by the structured unit (or the empty stand-in): one entry per address, in ascending
// address order.
extern const sms_switch_entry g_switch_table[];
extern const uint32_t g_switch_count;

// Runs the routine entered at addr, or hands addr to sms_dispatch_miss when none is. No mapper
// register is consulted: a routine of slot 2 runs whatever bank the slot holds.
void call_by_address(uint16_t addr);

// Brings the timeline up to the cycle count and takes the video chip's interrupt when the
// processor would, running the routine at 0x0038 nested; then sets the next deadline. The
// pause NMI is never taken here: the pause handler runs only when the switch is given 0x0066.
void sms_sync();
// HALT's idle loop for structured code: halted = 1, then up to 1,048,001 passes that each
// jump the cycle count to the sync deadline (or a scan line on when it is not ahead) and
// sync, until an accepted interrupt clears halted; halted = 0 when the passes run out. The
// HALT's rendering makes its tick (g_dbg_pc, R, 4 cycles) and then calls it.
void sms_halt();

// Differential checker (see reference/diff.cpp).
extern int32_t g_diff_active;   // non-zero once SMS_DIFF_ADDR was seen
extern int32_t g_diff_freeze;   // set during a check: timeline frozen, loop guard counting
extern uint64_t g_diff_icount;  // the loop guard's count
void sms_diff_enter(uint16_t entry);
[[noreturn]] void sms_diff_abort();
// Budget of the loop guard: a check's native run that counts more instructions is abandoned.
constexpr uint64_t SMS_DIFF_GUARD = 3000000;

// Entry trail (runtime): a push stores at g_enter_pos & 0x3FF, then adds 1.
extern uint16_t g_enter_ring[1024];
extern uint32_t g_enter_pos;
