// The hybrid run: a miss with native-only off runs the missed code in the interpreter.
#include <cstring>

#include "chips/vdp.h"
#include "runtime/hybrid.h"
#include "runtime_test_util.h"

namespace {

class HybridTest : public RuntimeTest {
protected:
    std::vector<uint8_t> image = std::vector<uint8_t>(GLUE_ROM_SIZE, 0x00);
    void place(uint16_t addr, std::initializer_list<uint8_t> bytes) {
        std::memcpy(&image[addr], bytes.begin(), bytes.size());
    }
    void load() {
        install_image(image);
        glue_init(0, 0);
        glue_require_native(0);
    }
};

// CALL 0100 played by the translation, then the missed routine interpreted; back in the
// per-address flow at 0003, a JP C000 with native-only on ends the run.
void call_0100() {
    seam_account(3, 17);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
    sms_write8(g_z80.sp, 0x03);
    sms_write8(g_z80.sp + 1, 0x00);
    g_z80.pc = 0x0100;
}
void back_at_0003() {
    seam_account(3, 10);
    g_z80.pc = 0xC000;
    glue_require_native(1);
}

TEST_F(HybridTest, MissedRoutineRunsInTheInterpreterAndReturns) {
    place(0x0100, {0x37,              // SCF
                   0x3E, 0x42,        // LD A,42
                   0x32, 0x00, 0xC0,  // LD (C000),A
                   0xCD, 0x10, 0x01,  // CALL 0110
                   0xC0,              // RET NZ (taken: ends the routine)
                   0x76});            // HALT (never reached)
    place(0x0110, {0x3C,              // INC A
                   0x32, 0x01, 0xC0,  // LD (C001),A
                   0xC8,              // RET Z (not taken)
                   0xC9});            // RET
    load();
    seam_set(0x0000, call_0100);
    seam_set(0x0003, back_at_0003);
    g_z80.f_ = 0x01;
    g_z80.ix = 0x1234;
    const uint64_t counted = g_frame_ic;

    testing::internal::CaptureStderr();
    glue_run_step();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("[dispatch] miss 0x0100 (frame 0) -> hybrid\n"), std::string::npos);
    EXPECT_NE(err.find("[dispatch] miss 0xC000"), std::string::npos);
    EXPECT_EQ(g_z80.pc, 0xC000);
    EXPECT_EQ(sms_read8(0xC000), 0x42);
    EXPECT_EQ(sms_read8(0xC001), 0x43);
    EXPECT_EQ(g_z80.a, 0x43);
    EXPECT_EQ(g_z80.f, 0x01);   // carry kept by INC A, crossed back in the chip's bit order
    EXPECT_EQ(g_z80.f_, 0x01);  // the alternate F crosses as it is
    EXPECT_EQ(g_z80.ix, 0x1234);
    EXPECT_EQ(g_z80.sp, 0xDFF0);
    // 17 (CALL) + 4+7+13+17 + 4+13+5+10 + 11 (RET NZ) + 10 (JP)
    EXPECT_EQ(g_z80.cycles, 17u + 4 + 7 + 13 + 17 + 4 + 13 + 5 + 10 + 11 + 10);
    EXPECT_EQ(g_hybrid_calls, 1u);
    EXPECT_EQ(g_hybrid_cyc, 84u);
    EXPECT_EQ(g_frame_ic - counted, 1u + 1 + 9 + 1);  // CALL, the missed step, 9 interpreted, JP
    ASSERT_GE(g_enter_pos, 1u);
    EXPECT_EQ(g_enter_ring[(g_enter_pos - 1) % SMS_TRAIL_SIZE], 0x0100);
    EXPECT_EQ(g_sync_deadline, g_next_line_cyc);
}

TEST_F(HybridTest, InterruptDuringTheRoutineNestsAndReturns) {
    // The routine enables interrupts and waits for the frame interrupt handler to set C000.
    place(0x0200, {0xFB,              // EI
                   0x3A, 0x00, 0xC0,  // LD A,(C000)
                   0xB7,              // OR A
                   0x28, 0xFA,        // JR Z,0201
                   0xC9});            // RET
    place(0x0038, {0xF5,              // PUSH AF
                   0x3E, 0x01,        // LD A,1
                   0x32, 0x00, 0xC0,  // LD (C000),A
                   0xDB, 0xBF,        // IN A,(BF): the video chip drops its line
                   0xF1,              // POP AF
                   0xFB,              // EI
                   0xED, 0x4D});      // RETI
    load();
    seam_set(0x0000, [] {
        seam_account(3, 17);
        g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
        sms_write8(g_z80.sp, 0x03);
        sms_write8(g_z80.sp + 1, 0x00);
        g_z80.pc = 0x0200;
    });
    seam_set(0x0003, back_at_0003);
    g_vdp.regs[1] = 0x20;  // frame interrupt enabled

    testing::internal::CaptureStderr();
    glue_run_step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("guard tripped"), std::string::npos);
    EXPECT_EQ(g_z80.pc, 0xC000);
    EXPECT_EQ(sms_read8(0xC000), 0x01);
    EXPECT_EQ(g_z80.sp, 0xDFF0);
    EXPECT_EQ(g_z80.iff1, 1);
    EXPECT_EQ(g_vdp.line, 192);  // the frame interrupt came at the end of line 191
    EXPECT_FALSE(vdp_irq_asserted());
    EXPECT_EQ(g_hybrid_calls, 1u);
}

// A pause NMI that is pending while a routine runs in the interpreter waits in its latch: the
// run takes only the maskable interrupt, and the stepping driver takes the NMI afterwards.
TEST_F(HybridTest, PauseNmiWaitsUntilTheRoutineHasReturned) {
    place(0x0300, {0x3E, 0x55,        // LD A,55
                   0x32, 0x00, 0xC0,  // LD (C000),A
                   0xC9});            // RET
    load();
    g_z80.sp = 0xDFEE;
    g_console_nmi_pending = 1;
    const uint32_t taken = g_console_nmi_count;
    testing::internal::CaptureStderr();
    sms_dispatch_miss(0x0300);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sms_read8(0xC000), 0x55);
    EXPECT_EQ(g_z80.sp, 0xDFF0) << "the routine returned, nothing pushed for an NMI";
    EXPECT_EQ(g_console_nmi_pending, 1);
    EXPECT_EQ(g_console_nmi_count, taken);
    EXPECT_EQ(g_z80.cycles, 7u + 13 + 10);
}

TEST_F(HybridTest, RoutineThatNeverReturnsTripsTheGuard) {
    place(0x0300, {0x18, 0xFE});  // JR $
    load();
    g_z80.pc = 0x0300;
    testing::internal::CaptureStderr();
    sms_dispatch_miss(0x0300);  // outside a run: the handler goes on to the interpreter
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[hybrid] guard tripped: addr=0300 pc=0300 sp=DFF0 (entry_sp=DFF0 depth=0)\n"),
              std::string::npos);
    EXPECT_EQ(g_z80.cycles, 16000000ull * 12);
    EXPECT_EQ(g_z80.pc, 0x0300);  // the register file keeps the missed address
    EXPECT_EQ(g_frame, 16000000ull * 12 / 59736);
}

TEST_F(HybridTest, FrameEndExitInsideTheRoutineKeepsTheRegisterFileOfTheMiss) {
    place(0x0300, {0x3E, 0x55,        // LD A,55
                   0x32, 0x00, 0xC0,  // LD (C000),A
                   0x18, 0xFE});      // JR $
    load();
    glue_init(0, 1);
    glue_require_native(0);
    g_z80.pc = 0x0300;
    testing::internal::CaptureStderr();
    glue_run_step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[aot] frames=1 misses=1 irq="), std::string::npos);
    EXPECT_EQ(g_frame, 1u);
    EXPECT_EQ(g_running, 0);
    // The copy back never happened: registers and cycles as at the miss, memory changed.
    EXPECT_EQ(g_z80.pc, 0x0300);
    EXPECT_EQ(g_z80.a, 0);
    EXPECT_EQ(g_z80.cycles, 0u);
    EXPECT_EQ(sms_read8(0xC000), 0x55);
    EXPECT_EQ(g_hybrid_calls, 0u);
}

TEST(HybridBridge, FlagsCrossBitReversedAndRequestsAreCleared) {
    hyb_setup();
    g_hz.state |= Z80_INT_REQ | Z80_NMI_REQ;
    g_z80.f = 0xD7;
    g_z80.f_ = 0x01;
    g_z80.iff1 = 1;
    g_z80.iff2 = 0;
    g_z80.halted = 1;
    g_z80.ei_delay = 1;
    g_z80.pc = 0x4444;
    hyb_copy_in(0x1234);
    EXPECT_EQ(g_hz.flags, 0xEB);
    EXPECT_EQ(g_hz.f_, 0x01);
    EXPECT_EQ(g_hz.state & 0x1F, Z80_IFF1 | Z80_HALTED);
    EXPECT_EQ(g_hz.pc, 0x1234);
    EXPECT_EQ(g_hz.cycles, 0u);
    g_hz.ei_delay = 5;
    g_hz.cycles = 1000;
    g_hz.pc = 0x9999;
    hyb_copy_out(5000000);
    EXPECT_EQ(g_z80.f, 0xD7);
    EXPECT_EQ(g_z80.ei_delay, 1);
    EXPECT_EQ(g_z80.cycles, 5001000u);
    EXPECT_EQ(g_z80.pc, 0x4444);
    EXPECT_EQ(hyb_read(nullptr, 0xC123), sms_read8(0xC123));
    hyb_write(nullptr, 0xFFFE, 6);
    EXPECT_EQ(g_bank[1], 6u);
}

}  // namespace
