// The structured-run driver and its end-of-run reports.
#include <cstring>

#include "reference_test_util.h"
#include "runtime/dispatch_seam.h"
#include "z80/z80_alu.h"

namespace {

class RunTest : public ReferenceTest {};

// The lines of `text` that start with `prefix`, each with its newline.
std::string lines_with(const std::string &text, const std::string &prefix) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, prefix.size(), prefix) == 0) out += text.substr(at, end - at);
        at = end;
    }
    return out;
}

TEST_F(RunTest, ShortRunReportsTimingExecAndPorts) {
    power(3);
    const std::string err = run_structured();
    EXPECT_EQ(g_frame, 3u);
    EXPECT_EQ(g_running, 0);
    // One frame interrupt in each of the three frames; its routine's sync points nest once.
    EXPECT_EQ(lines_with(err, "[timing]"),
              "[timing] frames=3 irq_taken=3 (reentrant=0) irq/frame=1.00 sync_maxdepth=2\n");
    char exec[200];
    std::snprintf(exec, sizeof exec,
                  "[exec] hybrid(interp): 0 calls, 0 of %llu Z80 cyc = 0.000%% interp / 100.000%% static\n",
                  static_cast<unsigned long long>(g_z80.cycles));
    EXPECT_EQ(lines_with(err, "[exec]"), exec);
    EXPECT_GE(g_z80.cycles, 3u * SMS_CYCLES_PER_FRAME);
    // Ports: 7F (sound) and BF (video control) written, BF (status) read.
    char mmio[400];
    std::snprintf(mmio, sizeof mmio,
                  "[mmio] OUT ports=2 IN ports=1 | $3E.out=0 $3F.out=0 (unmodelled gap; 0 => not "
                  "exercised by this title)\n[mmio] OUT: 7F=%llu BF=2\n[mmio] IN : BF=3\n",
                  static_cast<unsigned long long>(g_io_out_count[0x7F]));
    EXPECT_EQ(lines_with(err, "[mmio]"), mmio);
    EXPECT_EQ(g_io_out_count[0x7F], 2 * g_unit_entries[0x0200]);
    EXPECT_EQ(lines_with(err, "[missbank]"), "") << "no miss report without a miss";
}

TEST_F(RunTest, RunOfNothingPrintsZeroes) {
    g_reset_returns = true;
    EXPECT_EQ(run_structured(),
              "[timing] frames=0 irq_taken=0 (reentrant=0) irq/frame=0.00 sync_maxdepth=0\n"
              "[exec] hybrid(interp): 0 calls, 0 of 0 Z80 cyc = 0.000% interp / 0.000% static\n"
              "[mmio] OUT ports=0 IN ports=0 | $3E.out=0 $3F.out=0 (unmodelled gap; 0 => not "
              "exercised by this title)\n"
              "[mmio] OUT:\n[mmio] IN :\n");
}

void put_event(uint32_t slot, uint64_t frame, uint16_t addr, uint8_t b2, uint32_t sig) {
    miss_event &e = g_mb_ring[slot];
    e.frame = frame;
    e.addr = addr;
    e.bank[0] = 0;
    e.bank[1] = 1;
    e.bank[2] = b2;
    e.sig = sig;
}

TEST_F(RunTest, MissReportGroupsTheRingAndListsTheTopConsumers) {
    g_reset_returns = true;
    put_event(0, 5, 0x0038, 2, 0xAAAAAAAA);
    put_event(1, 6, 0x1234, 3, 0x11111111);
    put_event(2, 7, 0x0038, 2, 0xAAAAAAAA);
    put_event(3, 8, 0x0038, 4, 0xBBBBBBBB);
    g_mb_pos = 4;
    g_mb_on = 1;
    g_interp_cyc[0x1234] = 500;
    g_interp_cyc[0x0038] = 900;
    g_interp_cyc[0x0040] = 500;

    for (const char *focus : {"1", "38"}) {
        SCOPED_TRACE(focus);
        set_env("SMS_MISSBANK", focus);
        std::string expect =
            "[missbank] 4 events recorded (ring cap 8192)\n"
            "[missbank] addr=0038 hits=3 distinct_sig=2  banks[b0/b1/b2 crc]: 00/01/02:AAAAAAAA "
            "00/01/04:BBBBBBBB\n"
            "[missbank] addr=1234 hits=1 distinct_sig=1  banks[b0/b1/b2 crc]: 00/01/03:11111111\n"
            "[missbank] top interp-cycle consumers (addr: cyc):\n";
        if (focus[0] == '1') {
            expect += "  0038: 900\n  0040: 500\n  1234: 500\n";
        } else {
            // The first report consumed the totals.
            expect +=
                "[missbank] chronological for 0038 (frame: b0/b1/b2 crc):\n"
                "  f=5 00/01/02 AAAAAAAA\n  f=7 00/01/02 AAAAAAAA\n  f=8 00/01/04 BBBBBBBB\n";
        }
        const std::string err = run_structured();
        EXPECT_EQ(err.substr(0, err.find("[timing]")), expect);
    }
}

TEST_F(RunTest, FullRingReportsTheWholeCountAndGroupsTheSlotsLeft) {
    g_reset_returns = true;
    for (uint32_t k = 0; k < SMS_MISS_RING; ++k) put_event(k, k, 0x0400, 2, 0x5);
    g_mb_pos = SMS_MISS_RING + 100;
    g_mb_on = 1;
    set_env("SMS_MISSBANK", "1");
    const std::string err = run_structured();
    EXPECT_EQ(lines_with(err, "[missbank] 8292 events"), "[missbank] 8292 events recorded (ring cap 8192)\n");
    EXPECT_EQ(lines_with(err, "[missbank] addr="),
              "[missbank] addr=0400 hits=8192 distinct_sig=1  banks[b0/b1/b2 crc]: 00/01/02:00000005\n");
}

TEST_F(RunTest, HybridRunsShowInTheExecLine) {
    glue_require_native(0);
    g_z80.sp = 0xDFEE;
    g_z80.h = 0x03;
    g_z80.l = 0x00;
    testing::internal::CaptureStderr();
    func_0260();  // JP (HL) to 0300, which has no routine: interpreted
    testing::internal::GetCapturedStderr();
    g_reset_returns = true;
    const std::string err = run_structured();
    const uint64_t c = g_z80.cycles, h = g_hybrid_cyc;
    ASSERT_GT(h, 0u);
    char exec[200];
    std::snprintf(exec, sizeof exec,
                  "[exec] hybrid(interp): 1 calls, %llu of %llu Z80 cyc = %.3f%% interp / %.3f%% static\n",
                  static_cast<unsigned long long>(h), static_cast<unsigned long long>(c),
                  100.0 * h / c, 100.0 * (c - h) / c);
    EXPECT_EQ(lines_with(err, "[exec]"), exec);
}

// The per-address cases of the code at 0300 (LD A,(C000); INC A; LD (C000),A; RET), for the
// dispatch seam.
void case_ld_a_c000() { seam_account(3, 13); g_z80.a = sms_read8(0xC000); }
void case_inc_a() {
    seam_account(1, 4);
    const z80_res r = z80alu::z80_inc8(g_z80.a, g_z80.f);
    g_z80.a = r.v;
    g_z80.f = r.f;
}
void case_ld_c000_a() { seam_account(3, 13); sms_write8(0xC000, g_z80.a); }
void case_ret() {
    seam_account(1, 10);
    g_z80.pc = static_cast<uint16_t>(sms_read8(g_z80.sp) | sms_read8(static_cast<uint16_t>(g_z80.sp + 1)) << 8);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
}

// During a structured run, code without a routine runs on the per-address translation where
// it has the code, and in the interpreter where it has none; either way to the same machine
// state, with the miss recorded once.
TEST_F(RunTest, MissOfAStructuredRunRunsOnThePerAddressTranslation) {
    struct Outcome {
        uint8_t a, f, r, ram;
        uint16_t sp, pc;
        uint64_t cycles;
    };
    auto run = [&](bool translated) {
        power(0);
        glue_require_native(0);
        seam_clear();
        if (translated) {
            seam_set(0x0300, case_ld_a_c000);
            seam_set(0x0303, case_inc_a);
            seam_set(0x0304, case_ld_c000_a);
            seam_set(0x0307, case_ret);
        }
        g_z80.sp = 0xDFEE;
        sms_write8(0xDFEE, 0x34);
        sms_write8(0xDFEF, 0x12);
        sms_write8(0xC000, 0x0F);
        g_z80.h = 0x03;
        g_z80.l = 0x00;
        g_z80.pc = 0x4444;
        g_hybrid_translated = 1;  // as glue_run sets it
        testing::internal::CaptureStderr();
        func_0260();  // JP (HL) to 0300, which has no routine
        testing::internal::GetCapturedStderr();
        g_hybrid_translated = 0;
        EXPECT_EQ(g_miss_count, 1);
        EXPECT_EQ(g_hybrid_calls, translated ? 0u : 1u);
        EXPECT_EQ(seam_unit_calls[0], translated ? 4u : 1u);
        return Outcome{g_z80.a, g_z80.f, g_z80.r, g_ram[0], g_z80.sp, g_z80.pc, g_z80.cycles};
    };
    const Outcome interp = run(false), native = run(true);
    seam_clear();
    EXPECT_EQ(native.a, 0x10);
    EXPECT_EQ(native.ram, 0x10);
    EXPECT_EQ(native.sp, 0xDFF0);
    EXPECT_EQ(native.pc, 0x4444) << "pc is left alone, as by structured code";
    EXPECT_EQ(std::memcmp(&native, &interp, sizeof native), 0)
        << "a " << int(interp.a) << " f " << int(interp.f) << "/" << int(native.f) << " r " << int(interp.r) << "/"
        << int(native.r) << " cycles " << interp.cycles << "/" << native.cycles;
}

}  // namespace
