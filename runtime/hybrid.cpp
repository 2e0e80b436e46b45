// The hybrid run: after a dispatch miss with native-only off, the missed code runs in the Z80
// interpreter until the routine entered at the missed address returns.
#include "chips/vdp.h"
#include "runtime/hybrid.h"
#include "runtime/machine.h"

interp_state g_hz;
uint8_t g_hz_init;
uint8_t g_hybrid_live;
static uint64_t s_live_base;  // the cycle count at the start of the hybrid run in progress

uint8_t hyb_read(void *, uint16_t addr) { return sms_read8(addr); }
void hyb_write(void *, uint16_t addr, uint8_t value) { sms_write8(addr, value); }
uint8_t hyb_in(interp_state *, uint8_t port) { return sms_io_in(port); }
void hyb_out(interp_state *, uint8_t port, uint8_t value) { sms_io_out(port, value); }

void hyb_setup() {
    if (!g_hz_init) hyb_reset();
}

void hyb_reset() {
    z80_init(&g_hz);
    g_hz.mem_read = hyb_read;
    g_hz.mem_write = hyb_write;
    g_hz.io_in = hyb_in;
    g_hz.io_out = hyb_out;
    g_hz_init = 1;
}

void hyb_copy_in(uint16_t start) {
    interp_state &z = g_hz;
    z.flags = z80_flag_reverse(g_z80.f);
    z.sp = g_z80.sp;
    z.ix = g_z80.ix;
    z.iy = g_z80.iy;
    z.wz = g_z80.wz;
    z.a = g_z80.a;
    z.b = g_z80.b;
    z.c = g_z80.c;
    z.d = g_z80.d;
    z.e = g_z80.e;
    z.h = g_z80.h;
    z.l = g_z80.l;
    z.a_ = g_z80.a_;
    z.f_ = g_z80.f_;
    z.b_ = g_z80.b_;
    z.c_ = g_z80.c_;
    z.d_ = g_z80.d_;
    z.e_ = g_z80.e_;
    z.h_ = g_z80.h_;
    z.l_ = g_z80.l_;
    z.i = g_z80.i;
    z.r = g_z80.r;
    z.state = static_cast<uint8_t>((z.state & Z80_LIB_BITS) | (g_z80.iff1 & 1) |
                                   ((g_z80.iff2 & 1) << 1) | ((g_z80.halted & 1) << 2));
    z.im = g_z80.im;
    z.ei_delay = g_z80.ei_delay;
    z.pc = start;
    z.cycles = 0;
}

void hyb_copy_out(uint64_t base) {
    const interp_state &z = g_hz;
    g_z80.a = z.a;
    g_z80.f = z80_flag_reverse(z.flags);
    g_z80.b = z.b;
    g_z80.c = z.c;
    g_z80.d = z.d;
    g_z80.e = z.e;
    g_z80.h = z.h;
    g_z80.l = z.l;
    g_z80.a_ = z.a_;
    g_z80.f_ = z.f_;
    g_z80.b_ = z.b_;
    g_z80.c_ = z.c_;
    g_z80.d_ = z.d_;
    g_z80.e_ = z.e_;
    g_z80.h_ = z.h_;
    g_z80.l_ = z.l_;
    g_z80.ix = z.ix;
    g_z80.iy = z.iy;
    g_z80.sp = z.sp;
    g_z80.wz = z.wz;
    g_z80.i = z.i;
    g_z80.r = z.r;
    g_z80.iff1 = z.state & Z80_IFF1 ? 1 : 0;
    g_z80.iff2 = z.state & Z80_IFF2 ? 1 : 0;
    g_z80.im = z.im;
    g_z80.halted = z.state & Z80_HALTED ? 1 : 0;
    g_z80.ei_delay = z.ei_delay != 0 ? 1 : 0;
    g_z80.cycles = base + z.cycles;
}

uint16_t sms_hybrid_resume_pc() { return g_hz.pc; }

z80_regs sms_live_regs() {
    if (!g_hybrid_live) return g_z80;
    const z80_regs saved = g_z80;
    hyb_copy_out(s_live_base);
    const z80_regs live = g_z80;
    g_z80 = saved;
    return live;
}

enum { HYBRID_STEP_BUDGET = 16000000 };
enum step_kind { STEP_OTHER, STEP_CALL, STEP_RET };

// Classifies the instruction at pc by its opcode, read through the memory bus.
static step_kind classify(uint16_t pc) {
    uint8_t op = sms_read8(pc);
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return STEP_RET;
    if (op == 0xED && (sms_read8(static_cast<uint16_t>(pc + 1)) & 0xC7) == 0x45) return STEP_RET;
    if (op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7) return STEP_CALL;
    return STEP_OTHER;
}

void sms_hybrid_run(uint16_t addr) {
    // A check of this entry runs the routine twice in the interpreter record and puts the
    // machine back; the hybrid run's own copy into the record is made after it.
    sms_trail_push(addr);
    if (g_diff_active != 0) sms_diff_enter(addr);

    const uint64_t c0 = g_z80.cycles;
    hyb_setup();
    hyb_copy_in(addr);
    const uint16_t s0 = g_hz.sp;
    s_live_base = c0;
    g_hybrid_live = 1;

    int32_t depth = 0;
    for (uint32_t budget = HYBRID_STEP_BUDGET;;) {
        bool irq_step = false;
        step_kind kind = STEP_OTHER;
        // Only the maskable interrupt is raised here; a pause NMI waits in its latch until the
        // run has returned and the stepping driver takes it.
        if (g_diff_freeze == 0 && vdp_irq_asserted() &&
                   (g_hz.state & (Z80_IFF1 | Z80_INT_REQ)) == Z80_IFF1) {
            z80_gen_int(&g_hz, 0xFF);
            irq_step = true;
        } else {
            kind = classify(g_hz.pc);
        }

        const uint16_t sp_before = g_hz.sp;
        z80_step(&g_hz);
        ++g_frame_ic;
        advance_vdp(c0 + g_hz.cycles);
        g_sync_deadline = g_next_line_cyc;

        const uint16_t d = static_cast<uint16_t>(g_hz.sp - sp_before);
        if ((irq_step || kind == STEP_CALL) && d == 0xFFFE) {
            ++depth;
        } else if (kind == STEP_RET && d == 2) {
            if (depth > 0)
                --depth;
            else if (g_hz.sp > s0)
                break;
        }

        if (--budget == 0) {
            std::fprintf(stderr,
                         "[hybrid] guard tripped: addr=%04X pc=%04X sp=%04X (entry_sp=%04X "
                         "depth=%d)\n",
                         addr, g_hz.pc, g_hz.sp, s0, static_cast<int>(depth));
            break;
        }
    }

    g_hybrid_live = 0;
    hyb_copy_out(c0);
    g_sync_deadline = vdp_irq_asserted() ? g_z80.cycles + 1 : g_next_line_cyc;
    g_hybrid_cyc += g_hz.cycles;
    ++g_hybrid_calls;
    if (g_mb_on == 1) g_interp_cyc[addr] += g_z80.cycles - c0;
}
