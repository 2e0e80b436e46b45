// The interpreter-only reference run.
#include "reference_test_util.h"

namespace {

// The trace file's text without carriage returns (it is written in text mode).
std::string trace_text(const char *path) {
    std::string t = read_text(path), out;
    for (char c : t)
        if (c != '\r') out += c;
    return out;
}

class InterpRunTest : public ReferenceTest {
protected:
    std::string run_interp() {
        testing::internal::CaptureStderr();
        glue_run_interp();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(InterpRunTest, RunsTheGameUntilTheFrameLimit) {
    power(3);
    EXPECT_EQ(run_interp(), "[interp] reference run stopped after 3 frames\n");
    EXPECT_EQ(g_running, 0);
    EXPECT_EQ(g_ram[0], 3) << "one frame interrupt per frame";
    EXPECT_GT(g_ram[0x20], 0);
    EXPECT_EQ(g_z80.cycles, 0u) << "the register file is not used";
}

TEST_F(InterpRunTest, MatchesTheStructuredRunInMemory) {
    power(10);
    run_interp();
    std::vector<uint8_t> interp(g_ram, g_ram + SMS_RAM_SIZE);
    power(10);
    testing::internal::CaptureStderr();
    glue_run();
    testing::internal::GetCapturedStderr();
    // The work counters and the interrupt counter; the stack area holds return addresses
    // that the structured form never reads and is left out.
    EXPECT_EQ(std::vector<uint8_t>(g_ram, g_ram + 0x100), std::vector<uint8_t>(interp.begin(), interp.begin() + 0x100));
}

TEST_F(InterpRunTest, FirstVisitTraceAppendsNewPairsOnly) {
    remove_file("visits.txt");  // left by an earlier run of the tests
    set_env("SMS_AOT_TRACE", "visits.txt");
    power(2);
    run_interp();
    const std::string first = trace_text("visits.txt");
    EXPECT_EQ(first.substr(0, 8), "00 0000\n");
    EXPECT_NE(first.find("00 0038\n"), std::string::npos);
    EXPECT_NE(first.find("00 0205\n"), std::string::npos);
    EXPECT_EQ(first.find(" C"), std::string::npos);
    EXPECT_EQ(first.find("00 0205\n"), first.rfind("00 0205\n")) << "a loop is listed once";
    power(2);
    run_interp();
    EXPECT_EQ(trace_text("visits.txt"), first + first) << "the table starts afresh, the file is kept";
    unset_env("SMS_AOT_TRACE");
}

TEST_F(InterpRunTest, PausePressRaisesOneNmi) {
    power(2);
    glue_set_pad1(GLUE_PAD_PAUSE);
    run_interp();
    EXPECT_EQ(glue_console_pause_count(), 1u);
    glue_set_pad1(0);
}

// The run's cycle count goes on past 2^32: lines and frames keep completing. At the first
// frame end the whole timeline is moved forward to just below 2^32 T-states.
int32_t jump_ahead(const uint32_t *, int32_t, int32_t) {
    if (g_frame == 1) {
        const uint64_t d = (1ull << 32) - 2 * SMS_CYCLES_PER_FRAME;
        g_interp_clock += d;
        g_next_line_cyc += d;
        g_psg_cyc += d;
    }
    return 0;
}

TEST_F(InterpRunTest, CycleCountCarriesPastThirtyTwoBits) {
    power(6);
    glue_set_frame_callback(jump_ahead);
    EXPECT_EQ(run_interp(), "[interp] reference run stopped after 6 frames\n");
    EXPECT_GT(g_interp_clock, 1ull << 32);
    EXPECT_GT(g_next_line_cyc, (1ull << 32) + 2 * SMS_CYCLES_PER_FRAME);
}

}  // namespace
