// The sync point and HALT of structured code.
#include "chips/vdp.h"
#include "reference_test_util.h"

namespace {

// The interrupt trace is read once per process, at the first accepted interrupt: aim it at
// one far frame so that only the test that sets that frame sees a trace line.
const bool s_trace_env = [] {
    set_env("SMS_IRQ_TRACE", "1");
    set_env("SMS_IRQ_LO", "1000000");
    set_env("SMS_IRQ_HI", "1000000");
    return true;
}();

class SyncTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        g_z80.sp = 0xDFF0;
        g_z80.cycles = 100;
        g_vdp.regs[1] = 0x20;  // frame interrupt enabled
    }
    void assert_irq() { g_vdp.frame_irq_pending = 1; }
};

TEST_F(SyncTest, EiDelayHoldsTheInterruptOffForOneSyncPoint) {
    assert_irq();
    g_z80.iff1 = g_z80.iff2 = 1;
    g_z80.ei_delay = 1;
    sms_sync();
    EXPECT_EQ(g_irq_taken, 0u);
    EXPECT_EQ(g_sync_deadline, 101u);
    EXPECT_EQ(g_z80.cycles, 100u);

    g_z80.ei_delay = 0;
    g_z80.r = 0xFF;
    g_dbg_pc = 0x1234;
    sms_sync();
    EXPECT_EQ(g_irq_taken, 1u);
    EXPECT_EQ(g_ram[0], 1) << "the routine at 0038 ran";
    // 13 for the acceptance, then the routine's eight instructions (76 T-states).
    EXPECT_EQ(g_z80.cycles, 100u + 13 + 76);
    // One R step for the acceptance and one per instruction; bit 7 stays.
    EXPECT_EQ(g_z80.r, 0x80 | ((0x7F + 9) & 0x7F));
    EXPECT_EQ(g_ram[0x1FEE], 0x34);
    EXPECT_EQ(g_ram[0x1FEF], 0x12);
    EXPECT_EQ(g_z80.sp, 0xDFF0);
    EXPECT_EQ(g_z80.iff1, 1);
    // The routine's own sync points (interrupt still asserted, IFF1 clear) nested one deeper.
    EXPECT_EQ(g_sync_maxdepth, 2);
    EXPECT_EQ(g_irq_reentrant, 0u);
    EXPECT_EQ(g_sync_depth, 0);
    EXPECT_EQ(g_sync_deadline, g_next_line_cyc) << "the status read dropped the interrupt";
}

TEST_F(SyncTest, DeadlineFollowsTheInterruptLine) {
    assert_irq();
    g_z80.iff1 = 0;
    sms_sync();
    EXPECT_EQ(g_irq_taken, 0u);
    EXPECT_EQ(g_sync_deadline, 101u);
    g_vdp.frame_irq_pending = 0;
    sms_sync();
    EXPECT_EQ(g_sync_deadline, 228u);
}

TEST_F(SyncTest, TraceLineNotesTheInterruptedAddressBeforeAndTheRestAfter) {
    assert_irq();
    g_z80.iff1 = 1;
    g_dbg_pc = 0x0112;
    g_frame = 1000000;
    testing::internal::CaptureStderr();
    sms_sync();
    const std::string err = testing::internal::GetCapturedStderr();
    char want[128];
    std::snprintf(want, sizeof want,
                  "[irq] f=1000000 from=0112 src=VBL iff1_after=1 sp:DFEE->DFF0 line=%d\n",
                  static_cast<int>(g_vdp.line));
    EXPECT_EQ(err, want);
}

// HALT (its own tick included) takes an interrupt where the per-instruction stepper takes
// it: one waiting at the HALT right after it, one that the timeline raises while halted one
// idle step (4 T-states, one R step) after that; either way the address after the HALT is
// pushed and the processor runs on.
TEST_F(SyncTest, HaltTakesInterruptsWhereTheStepperTakesThem) {
    struct Case {
        const char *what;
        uint64_t start;     // cycles when the HALT starts
        uint64_t deadline;
        bool raised;        // the interrupt asserted before the HALT
        uint8_t ei_delay;   // the HALT follows an EI
        uint64_t taken_at;  // cycles when the interrupt is accepted
    } cases[] = {
        // Halted at 102; 32 idle steps reach the line end at 230, where line 192 raises the
        // frame interrupt; one more step.
        {"raised at a line end while halted", 98, 228, false, 0, 234},
        // The HALT's own 4 T-states end the line.
        {"raised at the end of the HALT", 226, 228, false, 0, 234},
        // EI; HALT with the interrupt waiting: taken after the HALT, not before it.
        {"waiting at the HALT after EI", 96, 96, true, 1, 100},
        {"waiting at the HALT", 96, 97, true, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        power(0);
        g_z80.sp = 0xDFF0;
        g_vdp.regs[1] = 0x20;
        g_vdp.line = 191;
        g_next_line_cyc = 228;
        g_z80.cycles = c.start;
        g_sync_deadline = c.deadline;
        if (c.raised) assert_irq();
        g_z80.iff1 = g_z80.iff2 = 1;
        g_z80.ei_delay = c.ei_delay;
        g_z80.r = 0x10;
        g_dbg_pc = 0x0400;  // the HALT
        sms_halt();
        EXPECT_EQ(g_z80.halted, 0);
        EXPECT_EQ(g_irq_taken, 1u);
        // 13 for the acceptance and 76 for the routine's eight instructions.
        EXPECT_EQ(g_z80.cycles, c.taken_at + 13 + 76);
        const uint64_t idle = (c.taken_at - c.start - 4) / 4;
        EXPECT_EQ(g_z80.r, 0x10 + idle + 1 + 8);
        EXPECT_EQ(g_ram[0x1FEE], 0x01);
        EXPECT_EQ(g_ram[0x1FEF], 0x04);
        EXPECT_EQ(g_z80.sp, 0xDFF0);
    }
}

TEST_F(SyncTest, HaltGivesUpAfterItsPassBudget) {
    g_z80.cycles = 0;
    g_z80.iff1 = 0;
    g_vdp.regs[1] = 0;
    sms_halt();
    EXPECT_EQ(g_z80.halted, 0);
    EXPECT_EQ(g_irq_taken, 0u);
    EXPECT_EQ(g_z80.cycles, 1048001ull * 228);
    EXPECT_EQ(g_frame, 1048001u / 262);
}

}  // namespace
