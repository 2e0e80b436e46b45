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

// Only the maskable interrupt is delivered at a sync point: a pause press latched in the
// runtime stays latched, runs nothing and does not hold the deadline at the next instruction,
// with the video chip's interrupt asserted or not.
TEST_F(SyncTest, PauseLatchIsLeftAlone) {
    for (bool asserted : {false, true}) {
        SCOPED_TRACE(asserted ? "interrupt asserted" : "no interrupt");
        power(0);
        g_z80.sp = 0xDFF0;
        g_z80.cycles = 100;
        g_vdp.regs[1] = 0x20;
        if (asserted) assert_irq();
        g_z80.iff1 = g_z80.iff2 = 1;
        g_console_nmi_pending = 1;
        g_dbg_pc = 0x0120;
        sms_sync();
        EXPECT_EQ(g_console_nmi_pending, 1);
        EXPECT_EQ(g_console_nmi_count, 0u);
        EXPECT_EQ(g_irq_taken, asserted ? 1u : 0u);
        EXPECT_EQ(g_z80.cycles, asserted ? 100u + 13 + 76 : 100u);
        EXPECT_EQ(g_z80.sp, 0xDFF0);
        EXPECT_EQ(g_sync_deadline, g_next_line_cyc);
    }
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

// sms_halt against its steps: halted = 1; each pass returns once halted is no longer 1, else
// sets the cycle count to the deadline when that is ahead (one scan line on when it is not)
// and syncs; after 1,048,001 passes halted = 0. It ticks nothing, steps no R and leaves
// g_dbg_pc alone, so an interrupt that ends the HALT pushes the HALT's own address.
TEST_F(SyncTest, HaltFollowsItsSteps) {
    const uint64_t budget = 1048001;
    struct Case {
        const char *what;
        uint64_t start;     // cycles when sms_halt is called
        uint64_t deadline;  // g_sync_deadline then
        bool asserted;      // the frame interrupt already asserted
        uint8_t iff1;
        uint8_t vdp_r1;     // video register 1 (0x20: frame interrupt enabled)
        uint64_t want_cycles;
        uint64_t want_irqs;
    } cases[] = {
        // Line 191 ends at 228, where the frame interrupt is raised: the first pass lands
        // there and the second finds the HALT over. 13 for the acceptance, 76 for the
        // routine's eight instructions.
        {"deadline ahead", 100, 228, false, 1, 0x20, 228 + 13 + 76, 1},
        // A deadline that is not ahead: one scan line on (300 + 228), which ends line 191.
        {"deadline behind", 300, 228, false, 1, 0x20, 528 + 13 + 76, 1},
        {"deadline equal", 228, 228, false, 1, 0x20, 456 + 13 + 76, 1},
        // Asserted and enabled: the first pass goes to the deadline (cycles + 1) and takes it.
        {"interrupt accepted on the first pass", 96, 97, true, 1, 0x20, 97 + 13 + 76, 1},
        // Asserted but disabled: the deadline stays one cycle ahead, pass after pass.
        {"budget used up, interrupt held off", 100, 101, true, 0, 0x20, 100 + budget, 0},
        // Nothing asserted: every pass ends one scan line.
        {"budget used up, no interrupt", 0, 228, false, 0, 0x00, budget * 228, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        power(0);
        g_z80.sp = 0xDFF0;
        g_vdp.regs[1] = c.vdp_r1;
        g_vdp.line = 191;
        g_next_line_cyc = 228;
        g_z80.cycles = c.start;
        g_sync_deadline = c.deadline;
        if (c.asserted) assert_irq();
        g_z80.iff1 = g_z80.iff2 = c.iff1;
        g_z80.r = 0x10;
        g_dbg_pc = 0x0400;  // the HALT
        sms_halt();
        EXPECT_EQ(g_z80.halted, 0);
        EXPECT_EQ(g_irq_taken, c.want_irqs);
        EXPECT_EQ(g_z80.cycles, c.want_cycles);
        EXPECT_EQ(g_sync_depth, 0);
        if (c.want_irqs == 1) {
            EXPECT_EQ(g_z80.r, 0x10 + 1 + 8) << "the acceptance and the routine step R, the idle passes do not";
            EXPECT_EQ(g_ram[0x1FEE], 0x00);
            EXPECT_EQ(g_ram[0x1FEF], 0x04);
            EXPECT_EQ(g_z80.sp, 0xDFF0);
            EXPECT_EQ(g_z80.iff1, 1);
        } else {
            EXPECT_EQ(g_z80.r, 0x10);
            EXPECT_EQ(g_z80.sp, 0xDFF0);
            EXPECT_EQ(g_dbg_pc, 0x0400);
        }
    }
}

}  // namespace
