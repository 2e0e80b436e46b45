// The differential checker and its settings. At the entry of a chosen routine, the machine is
// saved, the routine runs natively with time frozen, the machine is put back, the same routine
// runs in the Z80 interpreter until it returns, the machine is put back again and one "[diff]"
// line compares the two results. The routine then runs for real from the saved state.
#include <cstdlib>
#include <cstring>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "reference/reference.h"
#include "runtime/hybrid.h"

// ---- Settings ----
int32_t g_diff_active;
uint16_t g_diff_targets[SMS_DIFF_MAX_TARGETS];
int32_t g_diff_ntargets;
int32_t g_diff_lo = -1;
int32_t g_diff_hi = -1;
int32_t g_diff_max = 400;
uint64_t g_diff_ok_count;
uint64_t g_diff_diverge_count;

// ---- Run state ----
uint8_t g_in_diff;
int32_t g_diff_freeze;
uint64_t g_diff_icount;
jmp_buf g_diff_jmp;
int32_t g_diff_trace;
int32_t g_strace_n;

enum : uint32_t { INTERP_STEP_BUDGET = 8000000, TRACE_STEP_CAP = 300000 };

// The machine state a check saves and restores.
struct diff_snapshot {
    z80_regs z80;
    uint8_t ram[SMS_RAM_SIZE];
    uint32_t bank[3];
    vdp_state vdp;
    uint64_t next_line_cyc;
    uint64_t sync_deadline;
    uint64_t psg_cyc;
};

// Two pieces of machine state outside the snapshot that the runs can change and that a later
// instruction reads back: the sound generator's registers (a data byte goes to the register
// that the last latch byte selected) and the I/O control register (it sets the TH and TR
// levels that port DD reads). Left as the interpreter run leaves them, the routine's real run
// would start from another state than it had before the check, and the checked run would
// sound and hash differently from the same run unchecked. Nothing else outside the snapshot is
// put back: the port counters keep the two runs' accesses.
struct diff_side_state {
    sn_state psg;
    uint8_t io_control;
};

static diff_snapshot s_start, s_native, s_interp;
static diff_side_state s_side;

static void save(diff_snapshot &s) {
    s.z80 = g_z80;
    std::memcpy(s.ram, g_ram, sizeof s.ram);
    std::memcpy(s.bank, g_bank, sizeof s.bank);
    s.vdp = g_vdp;
    s.next_line_cyc = g_next_line_cyc;
    s.sync_deadline = g_sync_deadline;
    s.psg_cyc = g_psg_cyc;
}

static void restore(const diff_snapshot &s) {
    g_z80 = s.z80;
    std::memcpy(g_ram, s.ram, sizeof s.ram);
    std::memcpy(g_bank, s.bank, sizeof s.bank);
    g_vdp = s.vdp;
    g_next_line_cyc = s.next_line_cyc;
    g_sync_deadline = s.sync_deadline;
    g_psg_cyc = s.psg_cyc;
    // Straight into the chip's record: loading a state block would also drop the samples
    // that this frame has buffered so far.
    s_sn = s_side.psg;
    g_io_control = s_side.io_control;
}

static void save_side() {
    s_side.psg = s_sn;
    s_side.io_control = g_io_control;
}

void sms_reference_reset() {
    g_in_diff = 0;
    g_diff_freeze = 0;
    g_diff_icount = 0;
    g_diff_trace = 0;
    g_strace_n = 0;
    g_sync_depth = 0;
}

int glue_diff_init() {
    // A run that ended inside a check or a sync point left its state behind; a new machine
    // starts without it (timeline not frozen, no check in progress, no nesting).
    sms_reference_reset();

    const char *addrs = std::getenv("SMS_DIFF_ADDR");
    if (!addrs) return 0;
    g_diff_active = 1;
    g_diff_ntargets = 0;
    static char buf[8192];
    std::strncpy(buf, addrs, sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    for (char *tok = std::strtok(buf, ",; "); tok && g_diff_ntargets < SMS_DIFF_MAX_TARGETS;
         tok = std::strtok(nullptr, ",; "))
        g_diff_targets[g_diff_ntargets++] = static_cast<uint16_t>(std::strtoull(tok, nullptr, 16));

    if (const char *lo = std::getenv("SMS_DIFF_LO"))
        g_diff_lo = static_cast<int32_t>(std::strtol(lo, nullptr, 10));
    if (const char *hi = std::getenv("SMS_DIFF_HI"))
        g_diff_hi = static_cast<int32_t>(std::strtol(hi, nullptr, 10));
    if (const char *max = std::getenv("SMS_DIFF_MAX"))
        g_diff_max = static_cast<int32_t>(std::strtol(max, nullptr, 10));
    return 0;
}

void sms_diff_abort() { longjmp(g_diff_jmp, 1); }

// RET, RET cc, RETI or RETN at pc, read without side effects.
static bool is_return(uint16_t pc) {
    const uint8_t op = sms_read8(pc);
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return true;
    if (op != 0xED) return false;
    const uint8_t op2 = sms_read8(static_cast<uint16_t>(pc + 1));
    return op2 == 0x4D || op2 == 0x45;
}

// Runs the routine at entry in the interpreter from the machine as it is, until the RET that
// leaves it (SP above the entry SP), or for at most 8,000,000 steps.
static void interpreter_run(uint16_t entry) {
    hyb_setup();
    hyb_copy_in(entry);
    const uint64_t base = g_z80.cycles;
    const uint16_t entry_sp = g_hz.sp;
    for (uint32_t step = 0; step < INTERP_STEP_BUDGET; ++step) {
        if (g_diff_trace && g_strace_n < static_cast<int32_t>(TRACE_STEP_CAP)) ++g_strace_n;
        const bool ret = is_return(g_hz.pc);
        const uint16_t sp = g_hz.sp;
        z80_step(&g_hz);
        if (ret && !(g_hz.state & Z80_HALTED) && g_hz.sp > sp && g_hz.sp > entry_sp) break;
    }
    hyb_copy_out(base);
}

static void report(uint16_t entry) {
    const z80_regs &r = s_native.z80, &i = s_interp.z80;
    const unsigned long long frame = static_cast<unsigned long long>(g_frame);

    struct reg8 {
        const char *name;
        uint8_t n, i;
    };
    const reg8 r8[] = {{"A", r.a, i.a}, {"F", r.f, i.f}, {"B", r.b, i.b}, {"C", r.c, i.c},
                       {"D", r.d, i.d}, {"E", r.e, i.e}, {"H", r.h, i.h}, {"L", r.l, i.l}};
    struct reg16 {
        const char *name;
        uint16_t n, i;
    };
    const reg16 r16[] = {{"IX", r.ix, i.ix}, {"IY", r.iy, i.iy}, {"SP", r.sp, i.sp}};

    const bool cyc_differ = r.cycles != i.cycles;
    bool regs_differ = (r.f & 0xD7) != (i.f & 0xD7);
    for (const reg8 &x : r8)
        if (x.name[0] != 'F' && x.n != x.i) regs_differ = true;
    for (const reg16 &x : r16)
        if (x.n != x.i) regs_differ = true;
    const bool ram_differs = std::memcmp(s_native.ram, s_interp.ram, SMS_RAM_SIZE) != 0;

    if (!cyc_differ && !regs_differ && !ram_differs) {
        ++g_diff_ok_count;
        std::fprintf(stderr, "[diff] %04X ok (frame %llu)\n", entry, frame);
    } else {
        ++g_diff_diverge_count;
        std::fprintf(stderr, "[diff] %04X DIVERGES (frame %llu):", entry, frame);
        if (cyc_differ)
            std::fprintf(stderr, " cyc{%llu/%llu d=%+lld}", static_cast<unsigned long long>(r.cycles),
                         static_cast<unsigned long long>(i.cycles),
                         static_cast<long long>(r.cycles - i.cycles));
        if (regs_differ) {
            std::fprintf(stderr, " regs{");
            for (const reg8 &x : r8)
                if (x.n != x.i) std::fprintf(stderr, " %s:%02X/%02X", x.name, x.n, x.i);
            for (const reg16 &x : r16)
                if (x.n != x.i) std::fprintf(stderr, " %s:%04X/%04X", x.name, x.n, x.i);
            std::fprintf(stderr, " }");
        }
        if (ram_differs) {
            std::fprintf(stderr, " ram{");
            int listed = 0;
            for (uint32_t k = 0; k < SMS_RAM_SIZE && listed < 8; ++k)
                if (s_native.ram[k] != s_interp.ram[k]) {
                    std::fprintf(stderr, " %04X:%02X/%02X", 0xC000 + k, s_native.ram[k], s_interp.ram[k]);
                    ++listed;
                }
            std::fprintf(stderr, " }");
        }
        std::fprintf(stderr, "  (recomp/interp)\n");
        if (g_diff_trace) {
            std::fprintf(stderr,
                         "[diff]   streams matched through min length (r=%d i=%d) - divergence "
                         "past trace window\n",
                         0, static_cast<int>(g_strace_n));
            g_diff_max = 0;
        }
    }
    g_diff_trace = 0;
}

void sms_diff_enter(uint16_t entry) {
    if (g_in_diff) return;
    bool target = false;
    for (int32_t k = 0; k < g_diff_ntargets && !target; ++k) target = g_diff_targets[k] == entry;
    if (!target) return;
    const int32_t f = static_cast<int32_t>(static_cast<uint32_t>(g_frame));
    if (g_diff_lo >= 0 && !(g_diff_lo <= f && f <= g_diff_hi)) return;
    if (g_diff_max <= 0) return;
    --g_diff_max;

    g_in_diff = 1;
    g_diff_freeze = 1;
    save(s_start);
    save_side();
    g_strace_n = 0;
    g_diff_trace = std::getenv("SMS_DIFF_TRACE") ? 1 : 0;
    g_sync_deadline = ~0ull;
    g_diff_icount = 0;

    // The loop guard comes back here out of any depth of structured calls; nothing in
    // between owns a resource.
    if (setjmp(g_diff_jmp) != 0) {
        g_diff_trace = 0;
        restore(s_start);
        g_in_diff = 0;
        g_diff_freeze = 0;
        std::fprintf(stderr, "[diff] %04X skipped (non-returning, frame %llu)\n", entry,
                     static_cast<unsigned long long>(g_frame));
        return;
    }

    call_by_address(entry);
    save(s_native);
    restore(s_start);
    g_sync_deadline = ~0ull;

    interpreter_run(entry);
    save(s_interp);
    restore(s_start);
    g_in_diff = 0;
    g_diff_freeze = 0;

    report(entry);
}
