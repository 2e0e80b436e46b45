// Unit choice and the per-instruction stepping driver with interrupts and the pause NMI.
#include "chips/vdp.h"
#include "runtime/machine.h"

typedef void (*bank_dispatcher)();

static const bank_dispatcher s_units[16] = {
    quivra_bank00, quivra_bank01, quivra_bank02, quivra_bank03, quivra_bank04, quivra_bank05,
    quivra_bank06, quivra_bank07, quivra_bank08, quivra_bank09, quivra_bank10, quivra_bank11,
    quivra_bank12, quivra_bank13, quivra_bank14, quivra_bank15,
};

void quivra_step() {
    uint16_t pc = g_z80.pc;
    if (pc < 0x0400) {
        quivra_bank00();  // the first kilobyte is always bank 0
        return;
    }
    // The mapper register is used unreduced: 16 or more misses although the bus shows a bank.
    uint32_t b = sms_slot_bank(pc);
    if (b < 16)
        s_units[b]();
    else
        sms_dispatch_miss(pc);
}

static inline void advance_r() {
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + 1) & 0x7F));
}

// Pushes pc through the memory bus: low byte at sp - 2, high byte at sp - 1.
static void push_pc() {
    g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
    sms_write8(g_z80.sp, g_z80.pc & 0xFF);
    sms_write8(static_cast<uint16_t>(g_z80.sp + 1), g_z80.pc >> 8);
}

void glue_run_step() {
    g_running = 1;
    if (setjmp(g_quit_env) == 0) {
        for (;;) {
            if (vdp_irq_asserted() && g_z80.iff1 != 0) g_step_irq_pending = 1;

            if (g_z80.halted == 1) {
                g_z80.cycles += 4;
                advance_r();
            } else {
                g_dbg_pc = g_z80.pc;
                const uint64_t hybrid_before = g_hybrid_calls;
                quivra_step();
                ++g_frame_ic;
                // After a hybrid run the interpreter has left the missed routine at its
                // return address; the per-address flow goes on from there.
                if (g_hybrid_calls != hybrid_before) g_z80.pc = sms_hybrid_resume_pc();
            }

            if (g_z80.ei_delay != 0) {
                g_z80.ei_delay = 0;
            } else if (g_console_nmi_pending == 1) {
                ++g_console_nmi_count;
                g_console_nmi_pending = 0;
                g_z80.iff1 = 0;
                g_z80.halted = 0;
                push_pc();
                g_z80.pc = 0x0066;
                g_z80.cycles += 11;
                advance_r();
            } else if (g_step_irq_pending == 1 && g_z80.iff1 != 0) {
                g_step_irq_pending = 0;
                g_z80.iff1 = 0;
                g_z80.iff2 = 0;
                g_z80.halted = 0;
                push_pc();
                g_z80.pc = 0x0038;
                g_z80.cycles += 13;
                ++g_irq_taken;
                advance_r();
            }

            advance_vdp(g_z80.cycles);
            g_sync_deadline = g_next_line_cyc;
        }
    }
    g_running = 0;
    std::fprintf(stderr, "[aot] frames=%llu misses=%d irq=%llu, interpreter disabled\n",
                 static_cast<unsigned long long>(g_frame), static_cast<int>(g_miss_count),
                 static_cast<unsigned long long>(g_irq_taken));
}
