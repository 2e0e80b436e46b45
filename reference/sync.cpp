// Sync point and HALT of structured code. At each sync point the timeline catches up with the
// cycle count and the video chip's maskable interrupt is taken when the processor would take
// it, as a nested native call of the routine at 0x0038; then the next deadline is set.
//
// Only the maskable interrupt is delivered here. The pause button's non-maskable interrupt is
// never taken by structured code: the runtime's pause latch is left as it is, and the pause
// handler runs only when the address switch is given 0x0066.
//
// sms_halt is the HALT idle loop: each pass jumps the cycle count to the next sync deadline
// (or one scan line on when the deadline is not ahead) and syncs, until an accepted interrupt
// clears `halted` or 1,048,001 passes are used up. It does not tick, step R or move g_dbg_pc:
// a HALT's rendering ticks before calling it.
#include <cstdio>
#include <cstdlib>

#include "chips/vdp.h"
#include "reference/reference.h"

int32_t g_sync_depth;
int32_t g_sync_maxdepth;
uint64_t g_irq_reentrant;

// Interrupt trace settings, read from the environment at the first accepted interrupt.
static int32_t s_irq_armed = -1;  // -1 unread, then 0 off or 1 on
static int32_t s_irq_lo;
static int32_t s_irq_hi;

static void read_irq_trace_settings() {
    s_irq_armed = std::getenv("SMS_IRQ_TRACE") ? 1 : 0;
    const char *lo = std::getenv("SMS_IRQ_LO");
    const char *hi = std::getenv("SMS_IRQ_HI");
    s_irq_lo = lo ? static_cast<int32_t>(std::strtol(lo, nullptr, 10)) : -1;
    s_irq_hi = hi ? static_cast<int32_t>(std::strtol(hi, nullptr, 10)) : 0x40000000;
}

// Accepts the maskable interrupt: 13 cycles, interrupts off, one R step, the interrupted
// instruction's address pushed, then the interrupt routine runs to its return.
static void take_irq() {
    ++g_irq_taken;
    if (g_sync_depth >= 2) ++g_irq_reentrant;
    g_z80.cycles += 13;
    g_z80.iff1 = 0;
    g_z80.iff2 = 0;
    g_z80.halted = 0;
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + 1) & 0x7F));
    g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
    sms_write8(g_z80.sp, g_dbg_pc & 0xFF);
    sms_write8(static_cast<uint16_t>(g_z80.sp + 1), g_dbg_pc >> 8);

    if (s_irq_armed == -1) read_irq_trace_settings();
    const int32_t frame = static_cast<int32_t>(static_cast<uint32_t>(g_frame));
    if (s_irq_armed == 1 && s_irq_lo <= frame && frame <= s_irq_hi) {
        const uint16_t from = g_dbg_pc;
        const uint16_t sp_before = g_z80.sp;
        const char *src = g_vdp.frame_irq_pending ? "VBL" : g_vdp.line_irq_pending ? "LINE" : "?";
        call_by_address(0x0038);
        std::fprintf(stderr, "[irq] f=%llu from=%04X src=%s iff1_after=%d sp:%04X->%04X line=%d\n",
                     static_cast<unsigned long long>(g_frame), from, src, g_z80.iff1, sp_before,
                     g_z80.sp, static_cast<int>(g_vdp.line));
    } else {
        call_by_address(0x0038);
    }
}

void sms_sync() {
    if (g_sync_depth++ >= g_sync_maxdepth) g_sync_maxdepth = g_sync_depth;
    advance_vdp(g_z80.cycles);
    if (vdp_irq_asserted() && g_z80.iff1 != 0 && g_z80.ei_delay == 0) take_irq();
    // While the interrupt is still asserted the next instruction syncs again; otherwise the
    // next sync is at the end of the scan line.
    g_sync_deadline = vdp_irq_asserted() ? g_z80.cycles + 1 : g_next_line_cyc;
    --g_sync_depth;
}

void sms_halt() {
    g_z80.halted = 1;
    for (uint32_t pass = 0; pass < 1048001; ++pass) {
        if (g_z80.halted != 1) return;
        g_z80.cycles = g_sync_deadline > g_z80.cycles ? g_sync_deadline : g_z80.cycles + 228;
        sms_sync();
    }
    g_z80.halted = 0;
}
