// Unit choice and the per-instruction stepping driver with interrupts and the pause NMI.
#include "chips/vdp.h"
#include "runtime/machine.h"

typedef void (*bank_dispatcher)();

static const bank_dispatcher s_units[16] = {
    quivra_bank00, quivra_bank01, quivra_bank02, quivra_bank03, quivra_bank04, quivra_bank05,
    quivra_bank06, quivra_bank07, quivra_bank08, quivra_bank09, quivra_bank10, quivra_bank11,
    quivra_bank12, quivra_bank13, quivra_bank14, quivra_bank15,
};

// Each unit's table of window functions and the window of its first entry; the tables end at
// window 47.
static quivra_window_fn const *const s_unit_windows[16] = {
    quivra_bank00_windows, quivra_bank01_windows, quivra_bank02_windows, quivra_bank03_windows,
    quivra_bank04_windows, quivra_bank05_windows, quivra_bank06_windows, quivra_bank07_windows,
    quivra_bank08_windows, quivra_bank09_windows, quivra_bank10_windows, quivra_bank11_windows,
    quivra_bank12_windows, quivra_bank13_windows, quivra_bank14_windows, quivra_bank15_windows,
};
static int unit_first_window(uint32_t bank) { return bank == 0 ? 0 : bank == 1 ? 16 : 32; }

// What g_code_map and s_windows were computed from.
static const uint8_t *s_map_rom;
static uint64_t s_map_size;
static uint32_t s_map_bank[3];
static bool s_map_set;

// The function that runs an instruction at an address of each window (PC >> 10) under the
// current mapping: the unit choice and the dispatcher's window choice of quivra_step in one
// lookup. A window that no unit translates (a bank of 16 or more, C000-FFFF) misses.
static quivra_window_fn s_windows[64];

static void window_miss() { sms_dispatch_miss(g_z80.pc); }

// Recomputes slot s (0-2) of g_code_map and its sixteen windows of s_windows: the base is set
// when the slot's whole bank lies inside the image; the mapper register is used unreduced
// (16 or more misses although the bus shows a bank).
static void refresh_slot(int s) {
    const uint32_t b = g_bank[s];
    s_map_bank[s] = b;
    const uint64_t start = static_cast<uint64_t>(b) * SMS_BANK_SIZE;
    g_code_map.base[1 + s] = g_rom && start + SMS_BANK_SIZE <= g_rom_size ? g_rom + start : nullptr;
    // A bank of 16 or more has no unit: every window misses.
    const int first = b < 16 ? unit_first_window(b) : 48;
    for (int w = 16 * s; w < 16 * s + 16; ++w)
        s_windows[w] = w >= first && w < 48 ? s_unit_windows[b][w - first] : window_miss;
    // The first kilobyte is always bank 0.
    if (s == 0) s_windows[0] = quivra_bank00_windows[0];
}

static void refresh_code_map() {
    s_map_rom = g_rom;
    s_map_size = g_rom_size;
    s_map_set = true;
    g_code_map.base[0] = g_rom && g_rom_size >= 0x0400 ? g_rom : nullptr;
    g_code_map.base[4] = nullptr;
    for (int s = 0; s < 3; ++s) refresh_slot(s);
    for (int w = 48; w < 64; ++w) s_windows[w] = window_miss;
}

// The mapper and the image can change by other means than the bus (a loaded image, a restored
// state, a test), so the map is compared with them whenever something else may have run.
static inline void check_code_map() {
    if (!s_map_set || s_map_rom != g_rom || s_map_size != g_rom_size) {
        refresh_code_map();
    } else {
        for (int s = 0; s < 3; ++s)
            if (s_map_bank[s] != g_bank[s]) refresh_slot(s);
    }
    g_map_stale = 0;
}

// The unit choice, behind quivra_step.
static inline void step_through_unit() {
    check_code_map();
    const uint16_t pc = g_z80.pc;
    if (pc < 0x0400) {
        quivra_bank00();  // the first kilobyte is always bank 0
        return;
    }
    // The mapper register is used unreduced: 16 or more misses although the bus shows a bank.
    // (sms_slot_bank, inline: C000-FFFF has no unit.)
    const uint32_t b = pc < 0xC000 ? g_bank[pc >> 14] : 0xFFFFFFFFu;
    if (b < 16)
        s_units[b]();
    else
        sms_dispatch_miss(pc);
}

void quivra_step() { step_through_unit(); }

static inline void advance_r(uint32_t steps = 1) {
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + steps) & 0x7F));
}

// Idle steps (4 cycles each) that a halted processor can take at once: all of them up to the
// one whose cycle count reaches the end of the scan line, when nothing can happen before it.
// Until then each idle step only adds 4 cycles and steps R: no interrupt is waiting to be
// taken (the video chip's lines change only at a line end), no EI delay or pause NMI is
// pending, and the timeline has nothing to do (line not ended; the sound of the idle steps is
// owed and generated in one go, see sms_sound_catch_up). The last step of the run is taken
// normally, so the timeline sees the same cycle counts.
static inline uint32_t halted_steps() {
    if (g_z80.ei_delay != 0 || g_console_nmi_pending != 0 || g_diff_freeze != 0)
        return 1;
    if (g_step_irq_pending == 1 && g_z80.iff1 != 0) return 1;
    const uint64_t now = g_z80.cycles, end = g_next_line_cyc;
    if (end <= now + 4) return 1;
    return static_cast<uint32_t>((end - now + 3) >> 2);
}

// Pushes pc through the memory bus: low byte at sp - 2, high byte at sp - 1.
static void push_pc() {
    g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
    sms_write8(g_z80.sp, g_z80.pc & 0xFF);
    sms_write8(static_cast<uint16_t>(g_z80.sp + 1), g_z80.pc >> 8);
}

void glue_run_step() {
    g_running = 1;
    g_vdp_irq_stale = 1;
    g_map_stale = 1;
    if (setjmp(g_quit_env) == 0) {
        // The video chip's interrupt line as last asked (g_vdp_irq_stale: ask again).
        bool irq_line = false;
        for (;;) {
            // Latches the video chip's interrupt (asked only when it would change something,
            // and only when a video port or the timeline may have changed it).
            if (g_z80.iff1 != 0 && g_step_irq_pending != 1) {
                if (g_vdp_irq_stale != 0) {
                    g_vdp_irq_stale = 0;
                    irq_line = vdp_irq_asserted();
                }
                if (irq_line) g_step_irq_pending = 1;
            }

            if (g_z80.halted == 1) {
                const uint32_t steps = halted_steps();
                g_z80.cycles += 4u * steps;
                advance_r(steps);
            } else {
                for (;;) {
                    if (g_map_stale != 0) check_code_map();
                    const uint16_t pc = g_z80.pc;
                    g_dbg_pc = pc;
                    const uint64_t hybrid_before = g_hybrid_calls;
                    s_windows[pc >> 10]();
                    ++g_frame_ic;
                    // After a hybrid run the interpreter has left the missed routine at its
                    // return address; the per-address flow goes on from there.
                    if (g_hybrid_calls != hybrid_before) {
                        g_z80.pc = sms_hybrid_resume_pc();
                        g_map_stale = 1;
                        g_vdp_irq_stale = 1;
                        break;
                    }
                    // The next instruction follows at once when the rest of this step and
                    // the start of the next have nothing to do: no EI delay to clear, no NMI,
                    // not halted, no interrupt to take or to latch (the line as last asked,
                    // unchanged since) and the line not ended. The steps taken so are the
                    // loop's steps with every test false; the sound is owed up to each of them.
                    if ((g_z80.ei_delay | g_console_nmi_pending | g_z80.halted) != 0) break;
                    if (g_z80.iff1 != 0 &&
                        (g_step_irq_pending == 1 || g_vdp_irq_stale != 0 || irq_line))
                        break;
                    if (g_z80.cycles >= g_next_line_cyc) break;
                    g_psg_due = g_z80.cycles;
                    g_sync_deadline = g_next_line_cyc;
                }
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

            // The timeline has work only at a line end; the sound is owed (sms_sound_catch_up).
            if (g_z80.cycles >= g_next_line_cyc) {
                sms_advance_lines(g_z80.cycles);
                // The host's callbacks run in there and may change anything.
                g_map_stale = 1;
                g_vdp_irq_stale = 1;
            } else {
                g_psg_due = g_z80.cycles;
            }
            g_sync_deadline = g_next_line_cyc;
        }
    }
    g_running = 0;
    sms_sound_catch_up();  // a run ended inside a step (a miss) owes the sound up to the last one
    std::fprintf(stderr, "[aot] frames=%llu misses=%d irq=%llu, interpreter disabled\n",
                 static_cast<unsigned long long>(g_frame), static_cast<int>(g_miss_count),
                 static_cast<unsigned long long>(g_irq_taken));
}
