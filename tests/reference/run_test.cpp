// The structured-run driver and its end-of-run reports.
#include <cstring>

#include "reference_test_util.h"

namespace {

class RunTest : public ReferenceTest {};

// The lines of `text` that start with `prefix`, each with its newline.
std::string lines_with(const std::string &text, const std::string &prefix) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline ends at the end of the text, so at still moves forward and
        // the loop stops.
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, prefix.size(), prefix) == 0) out += text.substr(at, end - at);
        at = end;
    }
    return out;
}

TEST_F(RunTest, ShortRunReportsTimingExecAndPorts) {
    // SetUp has already powered on with a limit of 0; this second power-on sets the limit to three
    // frames and zeroes the counters again.
    power(3);
    const std::string err = run_structured();
    EXPECT_EQ(g_frame, 3u);
    EXPECT_EQ(g_running, 0);
    // One frame interrupt in each of the three frames; its routine's sync points nest once.
    EXPECT_EQ(lines_with(err, "[timing]"),
              "[timing] frames=3 irq_taken=3 (reentrant=0) irq/frame=1.00 sync_maxdepth=2\n");
    char exec[200];
    // No address misses in this run, so the interpreter's share is zero and only the cycle total
    // has to be taken from the machine.
    std::snprintf(exec, sizeof exec,
                  "[exec] hybrid(interp): 0 calls, 0 of %llu Z80 cyc = 0.000%% interp / 100.000%% static\n",
                  static_cast<unsigned long long>(g_z80.cycles));
    EXPECT_EQ(lines_with(err, "[exec]"), exec);
    EXPECT_GE(g_z80.cycles, 3u * SMS_CYCLES_PER_FRAME);
    // Ports: 7F (sound) and BF (video control) written, BF (status) read.
    char mmio[400];
    // BF=2 is the pair of writes func_0100 makes once before its loop, and BF=3 is one status read
    // by vec_irq for each of the three interrupts.
    std::snprintf(mmio, sizeof mmio,
                  "[mmio] OUT ports=2 IN ports=1 | $3E.out=0 $3F.out=0 (unmodelled gap; 0 => not "
                  "exercised by this title)\n[mmio] OUT: 7F=%llu BF=2\n[mmio] IN : BF=3\n",
                  static_cast<unsigned long long>(g_io_out_count[0x7F]));
    EXPECT_EQ(lines_with(err, "[mmio]"), mmio);
    // func_0200 writes port 7F twice per call, which ties the port counter to the entry counter.
    EXPECT_EQ(g_io_out_count[0x7F], 2 * g_unit_entries[0x0200]);
    EXPECT_EQ(lines_with(err, "[missbank]"), "") << "no miss report without a miss";
}

TEST_F(RunTest, RunOfNothingPrintsZeroes) {
    // vec_reset returns before its first tick, so frames and cycles stay 0 and the report has to
    // print 0.00 and 0.000% where a plain division would be by zero.
    g_reset_returns = true;
    EXPECT_EQ(run_structured(),
              "[timing] frames=0 irq_taken=0 (reentrant=0) irq/frame=0.00 sync_maxdepth=0\n"
              "[exec] hybrid(interp): 0 calls, 0 of 0 Z80 cyc = 0.000% interp / 0.000% static\n"
              "[mmio] OUT ports=0 IN ports=0 | $3E.out=0 $3F.out=0 (unmodelled gap; 0 => not "
              "exercised by this title)\n"
              "[mmio] OUT:\n[mmio] IN :\n");
}

// Fills one ring slot directly and leaves g_mb_pos alone, so the caller must set the event count
// itself. Slots 0 and 1 are fixed at banks 0 and 1; only slot 2's bank and the signature vary.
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
    // Three of the four events are for 0038 with two signatures between them, hence hits=3 and
    // distinct_sig=2, with the repeated AAAAAAAA listed once.
    put_event(0, 5, 0x0038, 2, 0xAAAAAAAA);
    put_event(1, 6, 0x1234, 3, 0x11111111);
    put_event(2, 7, 0x0038, 2, 0xAAAAAAAA);
    put_event(3, 8, 0x0038, 4, 0xBBBBBBBB);
    g_mb_pos = 4;
    g_mb_on = 1;
    // 0040 and 1234 tie at 500 cycles, which shows that the lower address is listed first.
    g_interp_cyc[0x1234] = 500;
    g_interp_cyc[0x0038] = 900;
    g_interp_cyc[0x0040] = 500;

    // The value 1 gives the grouped report only, while 38 is read as hexadecimal and adds the
    // history of 0038, which leaves out frame 6 because that event belongs to 1234. The ring
    // survives the first report, so both passes see the same four events.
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
        // The miss report comes before the timing line, so all text up to that line must match.
        EXPECT_EQ(err.substr(0, err.find("[timing]")), expect);
    }
}

TEST_F(RunTest, FullRingReportsTheWholeCountAndGroupsTheSlotsLeft) {
    g_reset_returns = true;
    for (uint32_t k = 0; k < SMS_MISS_RING; ++k) put_event(k, k, 0x0400, 2, 0x5);
    // The position counts every event ever recorded: 8192 + 100 = 8292 is reported, but only the
    // 8192 slots can be grouped.
    g_mb_pos = SMS_MISS_RING + 100;
    g_mb_on = 1;
    set_env("SMS_MISSBANK", "1");
    const std::string err = run_structured();
    EXPECT_EQ(lines_with(err, "[missbank] 8292 events"), "[missbank] 8292 events recorded (ring cap 8192)\n");
    EXPECT_EQ(lines_with(err, "[missbank] addr="),
              "[missbank] addr=0400 hits=8192 distinct_sig=1  banks[b0/b1/b2 crc]: 00/01/02:00000005\n");
}

TEST_F(RunTest, HybridRunsShowInTheExecLine) {
    // With native-only on, the miss at 0300 would end the run instead of being interpreted.
    glue_require_native(0);
    g_z80.sp = 0xDFEE;
    g_z80.h = 0x03;
    g_z80.l = 0x00;
    testing::internal::CaptureStderr();
    func_0260();  // JP (HL) to 0300, which has no routine: interpreted
    testing::internal::GetCapturedStderr();
    // The run that prints the report executes no instruction, so the one interpreted call above
    // accounts for the interpreter's whole share.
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

}  // namespace
