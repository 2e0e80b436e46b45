// The interpreter-only reference run: the whole game in the Z80 interpreter on the runtime's
// buses, timeline, pads and pause button, optionally writing a first-visit trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/vdp.h"
#include "reference/reference.h"
#include "runtime/hybrid.h"

uint64_t g_interp_clock;

// First visits already written, by ROM bank (0-15) and Z80 address.
static uint8_t s_visited[16][65536];

// Trace file of the run in progress; file scope so that the end of the run can close it
// after the jump back.
static FILE *s_trace;

// Writes "bank address" the first time an instruction starts at that pair.
static void trace_visit(uint16_t pc) {
    if (pc >= 0xC000) return;
    const uint32_t bank = pc < 0x0400 ? 0 : g_bank[pc >> 14];
    if (bank >= 16) return;
    uint8_t &seen = s_visited[bank][pc];
    if (seen) return;
    seen = 1;
    std::fprintf(s_trace, "%02X %04X\n", static_cast<unsigned>(bank), pc);
}

void glue_run_interp() {
    g_running = 1;
    hyb_reset();
    g_hz.pc = 0;
    const char *path = std::getenv("SMS_AOT_TRACE");
    s_trace = path ? std::fopen(path, "a") : nullptr;
    std::memset(s_visited, 0, sizeof s_visited);
    // The interpreter's own count is 32 bits wide and would stop the timeline after 2^32
    // T-states (about 20 minutes); each step's T-states move into this 64-bit count instead.
    g_interp_clock = 0;

    if (setjmp(g_quit_env) == 0) {
        for (;;) {
            if (s_trace && !(g_hz.state & Z80_HALTED)) trace_visit(g_hz.pc);
            if (g_console_nmi_pending == 1) {
                g_console_nmi_pending = 0;
                ++g_console_nmi_count;
                z80_gen_nmi(&g_hz);
            }
            if (vdp_irq_asserted() && (g_hz.state & (Z80_IFF1 | Z80_INT_REQ)) == Z80_IFF1)
                z80_gen_int(&g_hz, 0xFF);
            z80_step(&g_hz);
            ++g_frame_ic;
            g_interp_clock += g_hz.cycles;
            g_hz.cycles = 0;
            advance_vdp(g_interp_clock);
            g_sync_deadline = g_next_line_cyc;
        }
    }
    g_running = 0;
    if (s_trace) {
        std::fclose(s_trace);
        s_trace = nullptr;
    }
    std::fprintf(stderr, "[interp] reference run stopped after %llu frames\n",
                 static_cast<unsigned long long>(g_frame));
}
