// Sync point and HALT of structured code: the timeline catches up with the cycle count and
// the pause NMI and the video chip's interrupt are taken, as nested native calls of the
// routines at 0x0066 and 0x0038.
//
// The pause NMI is taken here as the chip takes it: if it were left pending, a pause press
// would never reach the game in the structured form and the run would leave the path that the
// interpreter and the per-address translation take from the same input. HALT idles in 4-cycle
// steps that each step R, as the chip and the per-instruction stepper do, rather than jumping
// the cycle count to the next deadline: the game draws random numbers from R, and the address
// pushed by an interrupt taken while halted is the one after the HALT.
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

// Accepts the pause button's non-maskable interrupt, as the step driver does: 11 cycles,
// interrupts off (iff2 keeps the state RETN restores), one R step, the interrupted
// instruction's address pushed, then the routine at 0x0066 runs to its RETN.
static void take_nmi() {
    ++g_console_nmi_count;
    g_console_nmi_pending = 0;
    g_z80.cycles += 11;
    g_z80.iff1 = 0;
    g_z80.halted = 0;
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + 1) & 0x7F));
    g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
    sms_write8(g_z80.sp, g_dbg_pc & 0xFF);
    sms_write8(static_cast<uint16_t>(g_z80.sp + 1), g_dbg_pc >> 8);
    call_by_address(0x0066);
}

// The timeline up to the cycle count.
static void catch_up() { advance_vdp(g_z80.cycles); }

// The next deadline: cycles + 1 while an interrupt is asserted or the pause NMI pending (so
// that the next instruction syncs again), else the end of the scan line.
static void set_deadline() {
    g_sync_deadline = vdp_irq_asserted() || g_console_nmi_pending == 1 ? g_z80.cycles + 1 : g_next_line_cyc;
}

void sms_sync() {
    if (g_sync_depth++ >= g_sync_maxdepth) g_sync_maxdepth = g_sync_depth;
    catch_up();
    // The pause NMI goes first (it is taken even with interrupts off), then the video chip's.
    if (g_console_nmi_pending == 1 && g_z80.ei_delay == 0) take_nmi();
    if (vdp_irq_asserted() && g_z80.iff1 != 0 && g_z80.ei_delay == 0) take_irq();
    set_deadline();
    --g_sync_depth;
}

// True when a sync point now would take an interrupt.
static bool interrupt_waiting() {
    if (g_z80.ei_delay != 0) return false;
    return g_console_nmi_pending == 1 || (g_z80.iff1 != 0 && vdp_irq_asserted());
}

static void idle_steps(uint64_t steps) {
    g_z80.cycles += 4 * steps;
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + steps) & 0x7F));
}

void sms_halt() {
    // The HALT's own tick. Its sync point brings the timeline up but takes nothing: an
    // interrupt waiting there is taken after the HALT, as the chip takes it, and leaves the
    // processor running. Interrupts taken while halted push the address after the HALT.
    ++g_frame_ic;
    if (g_z80.cycles >= g_sync_deadline) {
        catch_up();
        set_deadline();
    }
    g_z80.cycles += 4;
    g_z80.ei_delay = 0;
    // While a check has time frozen no interrupt can end the HALT: the idle steps would go
    // on until the loop guard gave up, so the check gives up at once.
    if (g_diff_freeze != 0) sms_diff_abort();
    g_z80.halted = 1;
    g_dbg_pc = static_cast<uint16_t>(g_dbg_pc + 1);
    if (interrupt_waiting()) {
        sms_sync();
        return;
    }
    for (uint32_t pass = 0; pass < 1048001; ++pass) {
        if (g_z80.halted != 1) return;
        // Idle steps of 4 T-states (each steps R), as the per-instruction stepper takes them:
        // up to the one that reaches the deadline, then the timeline catches up. An interrupt
        // the timeline has raised by then is taken one idle step later, where the stepper and
        // the interpreter take it (they see a line's interrupt at the step after it ended).
        if (g_z80.cycles < g_sync_deadline) idle_steps((g_sync_deadline - g_z80.cycles + 3) >> 2);
        if (g_sync_depth++ >= g_sync_maxdepth) g_sync_maxdepth = g_sync_depth;
        catch_up();
        const bool waiting = interrupt_waiting();
        set_deadline();
        --g_sync_depth;
        if (waiting) {
            idle_steps(1);
            sms_sync();
        }
    }
    g_z80.halted = 0;
}
