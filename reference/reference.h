// Reference execution and differential checking: the structured-run driver and its reports,
// the sync point's statistics, the checker's settings and run state, the interpreter-only
// reference run. For hosts, tools and tests; structured code uses reference/structured.h.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "reference/structured.h"
#include "runtime/machine.h"

// ---- Structured run (run.cpp) ----
// Runs the structured form from the reset routine until the run ends, then writes the miss,
// timing, exec and port reports to stderr. The host loads the ROM and calls glue_init first.
void glue_run();

// ---- Sync point (sync.cpp); statistics kept for the life of the process ----
extern int32_t g_sync_depth;        // sms_sync calls active now
extern int32_t g_sync_maxdepth;     // deepest nesting seen
extern uint64_t g_irq_reentrant;    // interrupts accepted at depth 2 or more

// ---- Checker settings (diff.cpp), read by glue_diff_init at every glue_init ----
constexpr int32_t SMS_DIFF_MAX_TARGETS = 256;
extern uint16_t g_diff_targets[SMS_DIFF_MAX_TARGETS];
extern int32_t g_diff_ntargets;
extern int32_t g_diff_lo;           // first frame of the window; negative: no window
extern int32_t g_diff_hi;           // last frame of the window
extern int32_t g_diff_max;          // checks that may still start
// Checks completed since the process started: those that matched and those that diverged.
extern uint64_t g_diff_ok_count;
extern uint64_t g_diff_diverge_count;

// ---- Checker run state (diff.cpp) ----
extern uint8_t g_in_diff;           // a check is in progress
extern jmp_buf g_diff_jmp;          // where sms_diff_abort lands
extern int32_t g_diff_trace;        // SMS_DIFF_TRACE was present when the check started
extern int32_t g_strace_n;          // interpreter steps counted while tracing (at most 300,000)

// Forgets a check or sync point that a run left unfinished (called by glue_diff_init).
void sms_reference_reset();

// ---- Interpreter-only reference run (interp_run.cpp) ----
// Runs the game in the Z80 interpreter on the runtime's buses and timeline until the run
// ends; SMS_AOT_TRACE names a first-visit trace file ("%02X %04X" bank, address).
void glue_run_interp();
// The reference run's 64-bit cycle count, handed to the timeline after every step.
extern uint64_t g_interp_clock;
