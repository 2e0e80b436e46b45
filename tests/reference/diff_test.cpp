// The differential checker: checks of the test unit's routines against the interpreter, the
// "[diff]" lines, and a checker that leaves no trace on the run it checks.
#include <csetjmp>
#include <cstring>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "reference_test_util.h"

namespace {

class DiffTest : public ReferenceTest {
protected:
    // Arms the checker on `addrs` and puts the machine in a routine's entry state: SP at
    // DFEE holding the return address 1234, cycle count 1000.
    void arm(const char *addrs) {
        set_env("SMS_DIFF_ADDR", addrs);
        power(0);
        g_z80.sp = 0xDFEE;
        sms_write8(0xDFEE, 0x34);
        sms_write8(0xDFEF, 0x12);
        g_z80.cycles = 1000;
    }
    std::string check(uint16_t entry) {
        testing::internal::CaptureStderr();
        sms_diff_enter(entry);
        return testing::internal::GetCapturedStderr();
    }
};

// Everything a check must leave as it found it (the port counters keep the runs' accesses).
struct machine_image {
    z80_regs z80;
    uint8_t ram[SMS_RAM_SIZE];
    uint8_t psg[PSG_STATE_BYTES];
    uint64_t deadline;
    uint8_t io_control;
    static machine_image take() {
        machine_image m;
        std::memset(&m, 0, sizeof m);  // padding too: images are compared bytewise
        m.z80 = g_z80;
        std::memcpy(m.ram, g_ram, sizeof m.ram);
        psg_save_state_mem(m.psg, sizeof m.psg);
        m.deadline = g_sync_deadline;
        m.io_control = g_io_control;
        return m;
    }
    bool operator==(const machine_image &o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

TEST_F(DiffTest, CorrectRoutinesAreOkAndLeaveTheMachineAsItWas) {
    arm("38,200,230");
    g_ram[0x0020] = 0x0A;
    sms_write8(0xC000, 5);
    psg_write(0x9F);  // latch: the check's sound writes must not stay
    const machine_image before = machine_image::take();
    EXPECT_EQ(check(0x0200), "[diff] 0200 ok (frame 0)\n");
    EXPECT_EQ(check(0x0230), "[diff] 0230 ok (frame 0)\n") << "a RET NC not taken goes on";
    g_vdp.regs[1] = 0x20;
    g_vdp.frame_irq_pending = 1;
    EXPECT_EQ(check(0x0038), "[diff] 0038 ok (frame 0)\n");
    EXPECT_EQ(g_vdp.frame_irq_pending, 1) << "the status read of the runs was undone";
    EXPECT_TRUE(machine_image::take() == before);
    EXPECT_EQ(g_diff_max, 397);
    EXPECT_EQ(g_in_diff, 0);
    EXPECT_EQ(g_diff_freeze, 0);
    EXPECT_EQ(check(0x0100), "") << "not a target";
}

TEST_F(DiffTest, DivergencesAreReportedItemByItem) {
    arm("200,230");
    g_break_0200 = true;
    EXPECT_EQ(check(0x0200),
              "[diff] 0200 DIVERGES (frame 0): ram{ C010:04/03 C011:04/03 C012:04/03 C013:04/03 "
              "C014:04/03 C015:04/03 C016:04/03 C017:04/03 }  (recomp/interp)\n");
    const struct {
        int fault;
        const char *line;
    } cases[] = {
        {1, "[diff] 0230 DIVERGES (frame 0): cyc{1034/1035 d=-1}  (recomp/interp)\n"},
        {2, "[diff] 0230 ok (frame 0)\n"},  // bits 5 and 3 are not compared
        {3, "[diff] 0230 DIVERGES (frame 0): regs{ F:07/87 }  (recomp/interp)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        g_break_0230 = c.fault;
        EXPECT_EQ(check(0x0230), c.line);
    }
}

TEST_F(DiffTest, TracedDivergenceEndsAllChecking) {
    arm("200");
    g_break_0200 = true;
    set_env("SMS_DIFF_TRACE", "1");
    const std::string err = check(0x0200);
    EXPECT_NE(err.find("[diff] 0200 DIVERGES"), std::string::npos);
    // 2 + 8 x 5 + 8 interpreter steps.
    EXPECT_NE(err.find("\n[diff]   streams matched through min length (r=0 i=50) - divergence "
                       "past trace window\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_diff_max, 0);
    EXPECT_EQ(check(0x0200), "");
}

TEST_F(DiffTest, NonReturningRoutineIsSkippedAndTheMachineRestored) {
    arm("250");
    const machine_image before = machine_image::take();
    EXPECT_EQ(check(0x0250), "[diff] 0250 skipped (non-returning, frame 0)\n");
    EXPECT_TRUE(machine_image::take() == before);
    EXPECT_EQ(g_diff_max, 399);
    EXPECT_EQ(g_diff_freeze, 0);
    EXPECT_EQ(g_in_diff, 0);
    EXPECT_GT(g_diff_icount, SMS_DIFF_GUARD);
}

// A routine that halts, checked: HALT's idle loop ends (by its pass budget, or by the
// interrupt its sync point accepts), the interpreter stays halted until its step budget, and
// the check reports the two as diverging. Either way the check comes back and the machine is
// put back as it was.
TEST_F(DiffTest, HaltingRoutineDivergesAndTheMachineIsRestored) {
    for (bool asserted : {false, true}) {
        SCOPED_TRACE(asserted ? "interrupt asserted" : "no interrupt");
        arm("270");
        g_vdp.regs[1] = 0x20;
        g_vdp.frame_irq_pending = asserted ? 1 : 0;
        g_z80.iff1 = g_z80.iff2 = 1;
        const machine_image before = machine_image::take();
        const uint64_t diverged = g_diff_diverge_count;
        const std::string line = check(0x0270);
        EXPECT_EQ(line.rfind("[diff] 0270 DIVERGES (frame 0): cyc{", 0), 0u) << line;
        EXPECT_NE(line.find(" SP:DFF0/DFEE "), std::string::npos) << "the interpreter never left the HALT: " << line;
        EXPECT_EQ(g_diff_diverge_count, diverged + 1);
        EXPECT_TRUE(machine_image::take() == before);
        EXPECT_EQ(g_diff_freeze, 0);
        EXPECT_EQ(g_in_diff, 0);
    }
}

TEST_F(DiffTest, FrameWindowAndBudget) {
    const struct {
        const char *lo, *hi;
        uint64_t frame;
        bool checked;
    } cases[] = {
        {"100", "200", 99, false}, {"100", "200", 100, true}, {"100", "200", 200, true},
        {"100", "200", 201, false}, {"100", nullptr, 150, false}, {"-5", nullptr, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << (c.hi ? c.hi : "") << " @" << c.frame);
        reset_checker_settings();
        set_env("SMS_DIFF_LO", c.lo);
        if (c.hi) set_env("SMS_DIFF_HI", c.hi);
        arm("230");
        g_frame = c.frame;
        EXPECT_EQ(!check(0x0230).empty(), c.checked);
    }
    reset_checker_settings();
    set_env("SMS_DIFF_MAX", "2");
    arm("200,230");
    EXPECT_FALSE(check(0x0200).empty());
    EXPECT_FALSE(check(0x0230).empty());
    EXPECT_EQ(check(0x0200), "") << "the budget counts over all targets";
}

// A missed address checked from the hybrid run: the check runs first, then the hybrid run
// performs the routine once from the entry state.
TEST_F(DiffTest, MissedAddressIsCheckedBeforeItsHybridRun) {
    arm("300");
    glue_require_native(0);
    g_z80.h = 0x03;
    g_z80.l = 0x00;
    testing::internal::CaptureStderr();
    func_0260();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[diff] 0300 ok (frame 0)\n"), std::string::npos) << err;
    EXPECT_EQ(g_ram[0], 1);
    EXPECT_EQ(g_z80.sp, 0xDFF0);
    EXPECT_EQ(g_z80.a, 1);
    // JP (HL), then LD A,(nn) 13, INC A 4, LD (nn),A 13, RET 10 in the interpreter; the
    // check's native run was a hybrid run of its own and is counted too.
    EXPECT_EQ(g_hybrid_calls, 2u);
    EXPECT_EQ(g_hybrid_cyc, 80u);
    EXPECT_EQ(g_z80.cycles, 1000u + 4 + 40);
}

// Inside a check's native run a hybrid run takes no interrupt; when it returns it sets the
// deadline by the timeline's rule like any hybrid run.
TEST_F(DiffTest, HybridRunInsideACheckTakesNoInterrupt) {
    glue_require_native(0);
    g_z80.sp = 0xDFEE;
    g_z80.iff1 = g_z80.iff2 = 1;
    g_vdp.regs[1] = 0x20;
    g_vdp.frame_irq_pending = 1;
    g_diff_freeze = 1;
    g_sync_deadline = ~0ull;
    testing::internal::CaptureStderr();
    call_by_address(0x0300);
    g_diff_freeze = 0;
    EXPECT_EQ(g_ram[0], 1) << "only the routine's own increment, no interrupt routine";
    EXPECT_EQ(g_sync_deadline, g_z80.cycles + 1) << "the interrupt is still asserted";
    g_z80.sp = 0xDFEE;
    g_vdp.frame_irq_pending = 0;
    call_by_address(0x0300);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_sync_deadline, g_next_line_cyc) << "not asserted: the line end";
}

// A routine whose first sound write is a data byte (it goes to the register that the last
// latch byte selected) and whose first port access reads port DD (its TH levels follow the I/O
// control register), and which later latches another register and writes the I/O control
// register. Its real run after a check must start from the sound latch and I/O control of
// before the check: left as the check's interpreter run leaves them, the data byte lands in
// tone 1's period and the pad read changes, so the checked run hashes differently.
TEST_F(DiffTest, CheckPutsBackTheSoundLatchAndTheIoControl) {
    static const uint8_t code[] = {
        0x3E, 0x05,        // LD A,05
        0xD3, 0x7F,        // OUT (7F),A: data byte to the latched register
        0xDB, 0xDD,        // IN A,(DD)
        0x32, 0x00, 0xC1,  // LD (C100),A
        0x3E, 0xA3,        // LD A,A3
        0xD3, 0x7F,        // OUT (7F),A: latch tone 1's period, low bits 3
        0x3E, 0x55,        // LD A,55
        0xD3, 0x3F,        // OUT (3F),A: I/O control
        0xC9,              // RET
    };
    auto run = [&](const char *addrs) {
        reset_checker_settings();
        if (addrs) set_env("SMS_DIFF_ADDR", addrs);
        power(0);
        g_z80.sp = 0xDFEE;
        sms_write8(0xDFEE, 0x34);
        sms_write8(0xDFEF, 0x12);
        g_z80.cycles = 1000;
        std::memcpy(g_rom + 0x0400, code, sizeof code);
        glue_require_native(0);
        testing::internal::CaptureStderr();
        sms_dispatch_miss(0x0400);
        const std::string err = testing::internal::GetCapturedStderr();
        if (addrs) {
            EXPECT_NE(err.find("[diff] 0400 ok (frame 0)"), std::string::npos) << err;
        }
        return glue_state_hash();
    };
    const uint64_t plain = run(nullptr);
    const uint8_t pad_read = g_ram[0x0100];
    uint8_t psg[PSG_STATE_BYTES];
    psg_save_state_mem(psg, sizeof psg);
    const uint64_t checked = run("400");
    EXPECT_EQ(g_ram[0x0100], pad_read);
    EXPECT_EQ(s_sn.tone_period[1], 0x03);
    uint8_t psg_checked[PSG_STATE_BYTES];
    psg_save_state_mem(psg_checked, sizeof psg_checked);
    EXPECT_EQ(std::memcmp(psg, psg_checked, sizeof psg), 0);
    EXPECT_EQ(checked, plain);
}

// Frame hashes and sound of a run with the checker on equal those of the same run with it off.
uint64_t s_sound_hash;
void hash_sound(const int16_t *frames, uint64_t count) {
    s_sound_hash = quivra_hash(frames, count * 4, s_sound_hash);
}
std::vector<uint64_t> s_frame_hashes;
int32_t note_frame(const uint32_t *, int32_t, int32_t) {
    s_frame_hashes.push_back(glue_state_hash());
    return 0;
}

struct run_result {
    std::vector<uint64_t> hashes;
    uint64_t sound;
    std::vector<uint64_t> io_out, io_in;
    std::string err;
};

TEST_F(DiffTest, CheckedRunMatchesTheUncheckedRun) {
    auto run = [&](const char *addrs) {
        reset_checker_settings();
        if (addrs) {
            set_env("SMS_DIFF_ADDR", addrs);
            set_env("SMS_DIFF_MAX", "100000");
        }
        glue_set_audio_sink(nullptr);
        power(20);
        glue_set_audio_sink(hash_sound);
        glue_set_frame_callback(note_frame);
        s_sound_hash = QUIVRA_FNV64_BASIS;
        s_frame_hashes.clear();
        run_result r;
        r.err = run_structured();
        r.hashes = s_frame_hashes;
        r.sound = s_sound_hash;
        r.io_out.assign(g_io_out_count, g_io_out_count + 256);
        r.io_in.assign(g_io_in_count, g_io_in_count + 256);
        glue_set_audio_sink(nullptr);
        return r;
    };
    const run_result off = run(nullptr);
    const run_result on = run("38,200,230");
    ASSERT_EQ(on.hashes.size(), 20u);
    EXPECT_EQ(on.hashes, off.hashes);
    EXPECT_EQ(on.sound, off.sound);
    // The port counters are no part of the machine a check puts back: they also count the
    // accesses of the check's two runs.
    uint64_t more = 0;
    for (int p = 0; p < 256; ++p) {
        EXPECT_GE(on.io_out[p], off.io_out[p]);
        EXPECT_GE(on.io_in[p], off.io_in[p]);
        more += on.io_out[p] - off.io_out[p] + on.io_in[p] - off.io_in[p];
    }
    EXPECT_GT(more, 0u);
    EXPECT_EQ(on.err.find("DIVERGES"), std::string::npos);
    EXPECT_NE(on.err.find("[diff] 0038 ok (frame 19)"), std::string::npos);
    EXPECT_NE(on.err.find("[diff] 0200 ok (frame 19)"), std::string::npos);
    EXPECT_NE(on.err.find("[diff] 0230 ok (frame 19)"), std::string::npos);
}

// A run that ends inside a check (a native-only miss in the routine under test) or inside a
// sync point (the frame limit) leaves nothing behind for the next power-on.
TEST_F(DiffTest, PowerOnForgetsAnUnfinishedCheckAndSyncPoint) {
    arm("260");
    g_z80.h = 0x03;
    g_z80.l = 0x00;
    testing::internal::CaptureStderr();
    g_running = 1;
    if (setjmp(g_quit_env) == 0) {
        sms_diff_enter(0x0260);
        ADD_FAILURE() << "the miss did not end the run";
    }
    g_running = 0;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_in_diff, 1);
    ASSERT_EQ(g_diff_freeze, 1);

    reset_checker_settings();
    power(2);
    EXPECT_EQ(g_in_diff, 0);
    EXPECT_EQ(g_diff_freeze, 0);
    const std::string err = run_structured();
    EXPECT_EQ(g_frame, 2u) << "the timeline runs again";
    EXPECT_EQ(g_sync_depth, 1) << "the frame limit ended the run inside a sync point";
    power(1);
    EXPECT_EQ(g_sync_depth, 0);
    run_structured();
    EXPECT_EQ(g_irq_reentrant, 0u) << "the next run's interrupts are not counted as nested";
}

}  // namespace
