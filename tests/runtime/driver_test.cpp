// Unit choice and the stepping driver: interrupts, the pause NMI, halting, pushes.
#include <utility>
#include <vector>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime_test_util.h"

namespace {

using DriverTest = RuntimeTest;

// Runs until the first address without a handler misses (native-only on), quietly.
void run_until_miss() {
    testing::internal::CaptureStderr();
    glue_run_step();
    testing::internal::GetCapturedStderr();
}

uint16_t stacked_word(uint16_t sp) {
    return static_cast<uint16_t>(sms_read8(sp) | (sms_read8(static_cast<uint16_t>(sp + 1)) << 8));
}

void assert_frame_irq() {
    g_vdp.regs[1] = 0x20;
    g_vdp.frame_irq_pending = 1;
}

TEST_F(DriverTest, UnitChoiceFollowsPcAndTheUnreducedMapperRegister) {
    install_image(make_image(GLUE_ROM_SIZE, 2));
    struct Case {
        uint16_t pc;
        uint32_t b0, b1, b2;
        int unit;  // -1: straight to the miss handler
    } cases[] = {
        {0x0000, 7, 1, 2, 0},  {0x03FF, 7, 1, 2, 0},  {0x0400, 0, 1, 2, 0},
        {0x4000, 0, 1, 2, 1},  {0x8000, 0, 1, 15, 15}, {0xBFFF, 0, 1, 3, 3},
        {0x8000, 0, 1, 0, 0},  {0xBFFF, 0, 1, 1, 1},
        // A bank in a slot its unit has no windows for (its table: bank 0 windows 0-47, bank 1
        // 16-47, banks 2-15 32-47) misses as its dispatcher would.
        {0x0400, 7, 1, 2, -1}, {0x4000, 0, 9, 2, -1}, {0x3FFF, 1, 1, 2, -1},
        {0x8000, 0, 1, 16, -1}, {0x4000, 0, 200, 2, -1}, {0xC000, 0, 1, 2, -1},
        {0xFFFF, 0, 1, 2, -1},
    };
    for (const Case &c : cases) {
        seam_clear();
        seam_set(c.pc, [] {  // JP C000: the next step misses in RAM and ends the run
            seam_account(3, 10);
            g_z80.pc = 0xC000;
        });
        g_bank[0] = c.b0;
        g_bank[1] = c.b1;
        g_bank[2] = c.b2;
        g_z80.pc = c.pc;
        run_until_miss();
        uint64_t calls = 0;
        for (uint64_t n : seam_unit_calls) calls += n;
        if (c.unit >= 0) {
            EXPECT_EQ(seam_unit_calls[c.unit], 1u) << std::hex << c.pc;
            EXPECT_EQ(calls, 1u) << std::hex << c.pc;
            EXPECT_EQ(g_z80.pc, 0xC000) << std::hex << c.pc;
        } else {
            EXPECT_EQ(calls, 0u) << std::hex << c.pc;
            EXPECT_EQ(g_z80.pc, c.pc) << std::hex << c.pc;
        }
    }
    // Bank 16 in slot 2 misses although the bus shows bank 0 there.
    g_bank[2] = 16;
    EXPECT_EQ(sms_read8(0x8000), g_rom[0]);
}

TEST_F(DriverTest, InstructionAfterEiRunsBeforeTheInterrupt) {
    seam_set(0x0000, seam_ei);
    seam_set(0x0001, seam_nop);
    seam_set(0x0002, seam_nop);
    assert_frame_irq();
    const uint64_t taken = g_irq_taken, counted = g_frame_ic;
    run_until_miss();
    EXPECT_EQ(g_z80.pc, 0x0038);
    EXPECT_EQ(g_irq_taken, taken + 1);
    EXPECT_EQ(g_z80.sp, 0xDFEE);
    EXPECT_EQ(stacked_word(0xDFEE), 0x0002);  // after the instruction that followed EI
    EXPECT_EQ(g_z80.iff1, 0);
    EXPECT_EQ(g_z80.iff2, 0);
    EXPECT_EQ(g_z80.cycles, 4u + 4u + 13u);
    EXPECT_EQ(g_z80.r, 3);  // two instructions and the interrupt
    EXPECT_EQ(g_frame_ic - counted, 2u);  // the missed instruction is not counted
    EXPECT_EQ(g_dbg_pc, 0x0038);
}

TEST_F(DriverTest, PauseNmiWinsAndTheLatchedInterruptWaits) {
    g_z80.iff1 = g_z80.iff2 = 1;
    g_z80.im = 2;  // the mode is never consulted
    seam_set(0x0100, seam_nop);
    g_z80.pc = 0x0100;
    // The NMI routine reads the status port (the video chip drops its line), then RETN.
    seam_set(0x0066, [] {
        seam_account(1, 11);
        sms_io_in(0xBF);
    });
    seam_set(0x0067, [] {
        seam_account(2, 14, 2);
        uint16_t sp = g_z80.sp;
        g_z80.pc = static_cast<uint16_t>(sms_read8(sp) | (sms_read8(sp + 1) << 8));
        g_z80.sp = static_cast<uint16_t>(sp + 2);
        g_z80.iff1 = g_z80.iff2;
    });
    assert_frame_irq();
    glue_set_pad1(0x40);
    run_until_miss();

    EXPECT_EQ(glue_console_pause_count(), 1u);
    EXPECT_FALSE(vdp_irq_asserted());
    // The latched interrupt was taken at the end of RETN, returning to 0101.
    EXPECT_EQ(g_z80.pc, 0x0038);
    EXPECT_EQ(stacked_word(g_z80.sp), 0x0101);
    EXPECT_EQ(g_z80.sp, 0xDFEE);
    EXPECT_EQ(g_step_irq_pending, 0);
    EXPECT_EQ(g_z80.cycles, 4u + 11u + 11u + 14u + 13u);
}

TEST_F(DriverTest, NmiIgnoresIff1AndKeepsIff2) {
    g_z80.iff1 = 0;
    g_z80.iff2 = 1;
    seam_set(0x0000, seam_nop);
    glue_set_pad1(0x40);
    glue_set_pad1(0x40);  // held: no second edge
    run_until_miss();
    EXPECT_EQ(g_z80.pc, 0x0066);
    EXPECT_EQ(g_z80.iff1, 0);
    EXPECT_EQ(g_z80.iff2, 1);
    EXPECT_EQ(glue_console_pause_count(), 1u);
    EXPECT_EQ(g_z80.cycles, 4u + 11u);
    glue_set_pad1(0x00);
    glue_set_pad1(0x40);
    EXPECT_EQ(g_console_nmi_pending, 1);
}

TEST_F(DriverTest, HaltIdlesUntilAnInterrupt) {
    // Halted with the interrupt disabled: the run idles to the frame limit.
    glue_init(0, 1);
    seam_set(0x0000, seam_halt);
    run_until_miss();
    EXPECT_EQ(g_frame, 1u);
    EXPECT_EQ(g_z80.pc, 0x0001);
    EXPECT_EQ(g_z80.cycles, 59736u);
    EXPECT_EQ(g_frame_ic, 0u);  // zeroed at the frame end; idle steps never count
    EXPECT_EQ(g_z80.r, (1 + (59736 - 4) / 4) & 0x7F);
    EXPECT_EQ(g_z80.halted, 1);

    // With the frame interrupt enabled, the end of line 191 wakes it.
    glue_init(0, 0);
    seam_set(0x0000, seam_halt);
    g_z80.iff1 = g_z80.iff2 = 1;
    g_vdp.regs[1] = 0x20;
    run_until_miss();
    EXPECT_EQ(g_z80.halted, 0);
    EXPECT_EQ(g_z80.pc, 0x0038);
    EXPECT_EQ(stacked_word(g_z80.sp), 0x0001);
    EXPECT_EQ(g_vdp.line, 192);
}

TEST_F(DriverTest, FrameInterruptIsTakenAfterOneMoreInstruction) {
    // NOP at 0100, JP 0100 at 0101: 16 cycles a turn, so the JP ends exactly at cycle 43,776,
    // the end of line 191. The interrupt raised there is latched before the next NOP and
    // taken after it.
    seam_set(0x0100, seam_nop);
    seam_set(0x0101, [] {
        seam_account(2, 12);
        g_z80.pc = 0x0100;
    });
    g_z80.pc = 0x0100;
    g_z80.iff1 = g_z80.iff2 = 1;
    g_vdp.regs[1] = 0x20;
    run_until_miss();
    EXPECT_EQ(g_z80.pc, 0x0038);
    EXPECT_EQ(g_vdp.line, 192);
    EXPECT_EQ(g_z80.cycles, 192u * 228 + 4 + 13);
    EXPECT_EQ(stacked_word(g_z80.sp), 0x0101);
}

// The driver keeps its window lookup and the video chip's interrupt line between steps; an
// instruction that writes a mapper register or a video register is seen by the very next step.
TEST_F(DriverTest, MapperAndVideoWritesCountFromTheNextStep) {
    seam_set(0x0100, [] {  // LD (FFFF),A with A = 5
        seam_account(3, 13);
        sms_write8(0xFFFF, 5);
    });
    seam_set(0x0103, [] {  // JP 8000
        seam_account(3, 10);
        g_z80.pc = 0x8000;
    });
    seam_set(0x8000, seam_nop);
    g_z80.pc = 0x0100;
    run_until_miss();
    EXPECT_EQ(g_z80.pc, 0x8001);
    EXPECT_EQ(seam_unit_calls[2], 0u);
    EXPECT_EQ(seam_unit_calls[5], 2u);  // the NOP, then the miss at 8001

    // The frame interrupt is pending but disabled until an instruction sets register 1's bit 5:
    // it is latched before the next instruction and taken after it.
    glue_init(0, 0);
    seam_clear();
    seam_set(0x0100, [] {  // OUT (BF),A twice: register 1 = 20
        seam_account(2, 11);
        sms_io_out(0xBF, 0x20);
        sms_io_out(0xBF, 0x81);
    });
    seam_set(0x0102, seam_nop);
    g_z80.pc = 0x0100;
    g_z80.iff1 = g_z80.iff2 = 1;
    g_vdp.frame_irq_pending = 1;
    run_until_miss();
    EXPECT_EQ(g_z80.pc, 0x0038);
    EXPECT_EQ(stacked_word(g_z80.sp), 0x0103);
    EXPECT_EQ(g_z80.cycles, 11u + 4u + 13u);
}

TEST_F(DriverTest, InterruptPushesGoThroughTheMapperRegisters) {
    g_z80.iff1 = 1;
    seam_set(0x1234, seam_nop);
    g_z80.pc = 0x1234;
    g_z80.sp = 0x0000;
    assert_frame_irq();
    run_until_miss();
    EXPECT_EQ(g_z80.sp, 0xFFFE);
    EXPECT_EQ(g_bank[1], 0x35u);  // low byte at FFFE
    EXPECT_EQ(g_bank[2], 0x12u);  // high byte at FFFF

    glue_init(0, 0);
    g_z80.iff1 = 1;
    seam_set(0x1234, seam_nop);
    g_z80.pc = 0x1234;
    g_z80.sp = 0xC001;
    assert_frame_irq();
    run_until_miss();
    EXPECT_EQ(g_z80.sp, 0xBFFF);
    EXPECT_EQ(sms_read8(0xC000), 0x12);  // the low byte went to ROM space and was dropped
}

TEST_F(DriverTest, NativeOnlyMissEndsTheRunAtTheMissedInstruction) {
    seam_set(0x0000, seam_nop);
    seam_set(0x0001, [] { seam_account(3, 10); g_z80.pc = 0x4321; });  // JP 4321
    const uint64_t counted = g_frame_ic;
    testing::internal::CaptureStderr();
    glue_run_step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_z80.pc, 0x4321);
    EXPECT_EQ(g_z80.cycles, 14u);
    EXPECT_EQ(g_frame_ic - counted, 2u);
    EXPECT_EQ(g_running, 0);
    EXPECT_NE(err.find("[dispatch] miss 0x4321 (frame 0) -> hybrid\n"), std::string::npos);
    EXPECT_NE(err.find("[aot] frames=0 misses=1 irq="), std::string::npos);
    EXPECT_NE(err.find(", interpreter disabled\n"), std::string::npos);
}

// The driver generates the sound of its steps late (at a line's or frame's end, before a
// sound write, when the run ends) but it must come out as if generated after every step: a
// write to the sound port acts from the end of the step before it. A looping program with
// sound writes, halts woken by the frame interrupt and an interrupt routine that writes too,
// ended by a miss in the middle of a line; its samples and generator state against the
// generator driven step by step from the writes' cycle counts.
std::vector<std::pair<uint64_t, uint8_t>> s_writes;  // (cycle count where it acts, value)
std::vector<int16_t> s_heard;
struct frame_end {
    uint64_t sound_cycles, cycles, samples;
};
std::vector<frame_end> s_frame_ends;
uint32_t s_noise = 12345;
int s_loops = 0;

void sound_write() {
    const uint64_t acts_at = g_z80.cycles;  // the end of the step before this one
    s_noise = s_noise * 1103515245u + 12345u;
    const uint8_t value = static_cast<uint8_t>(s_noise >> 16);
    seam_account(2, 11);
    s_writes.emplace_back(acts_at, value);
    sms_io_out(0x7F, value);
}

TEST_F(DriverTest, SoundComesOutAsIfGeneratedAfterEveryStep) {
    s_writes.clear();
    s_heard.clear();
    s_loops = 0;
    glue_set_audio_sink([](const int16_t *frames, uint64_t count) {
        s_heard.insert(s_heard.end(), frames, frames + 2 * count);
    });
    seam_set(0x0000, sound_write);                   // OUT (7F),A
    seam_set(0x0002, [] { seam_account(1, 7); });    // a 7-cycle instruction
    seam_set(0x0003, [] {                            // every 700th turn HALT, else JP 0000
        if (++s_loops % 700 == 0) {
            seam_halt();
        } else {
            seam_account(3, 10);
            g_z80.pc = 0x0000;
        }
    });
    seam_set(0x0038, [] {  // interrupt routine: status read, a sound write, back to the loop
        sms_io_in(0xBF);
        sound_write();
        g_z80.iff1 = g_z80.iff2 = 1;
        g_z80.pc = g_frame >= 5 ? 0x4000 : 0x0000;  // after five frames, a miss ends the run
    });
    // At each frame's end the frame's sound is all there: one sample per 16 cycles so far.
    s_frame_ends.clear();
    glue_set_frame_callback([](const uint32_t *, int32_t, int32_t) -> int32_t {
        s_frame_ends.push_back({g_psg_cyc, g_z80.cycles, s_heard.size() / 2});
        return 0;
    });
    g_z80.iff1 = g_z80.iff2 = 1;
    g_vdp.regs[1] = 0x20;
    run_until_miss();
    ASSERT_EQ(g_frame, 5u);
    ASSERT_EQ(g_z80.pc, 0x4000);
    ASSERT_NE(g_z80.cycles % 228, 0u) << "the run should end inside a line";
    EXPECT_EQ(g_psg_cyc, g_z80.cycles) << "the sound up to the last step is generated";
    uint8_t generated[PSG_STATE_BYTES];
    ASSERT_EQ(psg_save_state_mem(generated, sizeof generated), 1);
    glue_set_audio_sink(nullptr);
    glue_set_frame_callback(nullptr);
    ASSERT_EQ(s_frame_ends.size(), 5u);
    for (const frame_end &f : s_frame_ends) {
        EXPECT_EQ(f.sound_cycles, f.cycles);
        EXPECT_EQ(f.samples, f.cycles / 16);
    }
    ASSERT_GT(s_writes.size(), 1000u);
    // Samples handed over at the frame ends, plus those still buffered.
    int16_t rest[8192 * 2];
    const uint64_t buffered = psg_render(rest, 8192);
    s_heard.insert(s_heard.end(), rest, rest + 2 * buffered);

    // Step by step: the generator advanced to each write's cycle count, then written.
    psg_init();
    std::vector<int16_t> expected;
    uint64_t at = 0;
    auto advance_to = [&](uint64_t target) {
        while (at < target) {
            const uint64_t step = target - at < 4096 ? target - at : 4096;
            psg_advance(static_cast<uint32_t>(step));
            at += step;
            int16_t block[2048 * 2];
            uint64_t got;
            while ((got = psg_render(block, 2048)) > 0) expected.insert(expected.end(), block, block + 2 * got);
        }
    };
    for (const auto &w : s_writes) {
        advance_to(w.first);
        psg_write(w.second);
    }
    advance_to(g_psg_cyc);
    uint8_t stepwise[PSG_STATE_BYTES];
    ASSERT_EQ(psg_save_state_mem(stepwise, sizeof stepwise), 1);
    EXPECT_EQ(std::vector<uint8_t>(generated, generated + PSG_STATE_BYTES),
              std::vector<uint8_t>(stepwise, stepwise + PSG_STATE_BYTES));
    EXPECT_EQ(s_heard.size(), expected.size());
    EXPECT_TRUE(s_heard == expected);
}

}  // namespace
