// Lines, frames, frame completion order, callbacks and the frame limit.
#include <string>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime_test_util.h"

namespace {

using TimelineTest = RuntimeTest;

// The three callbacks append to this one list, so a test can compare the order of their calls with
// each other.
std::vector<std::string> g_events;
uint64_t g_cycles_at_frame;
int32_t g_frame_result;
uint8_t g_input_result;

// Marks the entry as foreign when the pixels are not g_fb, which makes the comparison with the
// expected list fail. The test chooses the return value; 1 asks for the end of the run.
int32_t on_frame(const uint32_t *pixels, int32_t w, int32_t h) {
    g_events.push_back("frame " + std::to_string(g_frame) + " " + std::to_string(w) + "x" +
                       std::to_string(h) + (pixels == g_fb ? "" : " foreign"));
    g_cycles_at_frame = g_z80.cycles;
    return g_frame_result;
}
void on_audio(const int16_t *, uint64_t count) { g_events.push_back("audio " + std::to_string(count)); }
uint8_t on_input(uint64_t frame) {
    g_events.push_back("input " + std::to_string(frame));
    return g_input_result;
}

class TimelineCallbacks : public RuntimeTest {
protected:
    // The list and the results are globals that outlive a test, so they are reset here. The NOP
    // handler comes after RuntimeTest::SetUp, whose power_on empties the seam.
    void SetUp() override {
        RuntimeTest::SetUp();
        g_events.clear();
        g_frame_result = 0;
        g_input_result = 0;
        seam_set_default(nop_in_bank0);
    }
};

TEST_F(TimelineTest, FirstLineAt228AndFirstFrameAt59736) {
    advance_vdp(227);
    EXPECT_EQ(g_vdp.line, 0);
    advance_vdp(228);
    EXPECT_EQ(g_vdp.line, 1);
    EXPECT_EQ(g_next_line_cyc, 456u);
    advance_vdp(59735);
    EXPECT_EQ(g_frame, 0u);
    EXPECT_EQ(g_vdp.line, 261);
    advance_vdp(59736);
    EXPECT_EQ(g_frame, 1u);
    EXPECT_EQ(g_vdp.line, 0);
    // One call far past the line end steps every line in between, frames included.
    advance_vdp(3 * 59736 + 5);
    EXPECT_EQ(g_frame, 3u);
    EXPECT_EQ(g_next_line_cyc, 3u * 59736 + 228);
    EXPECT_EQ(g_frame_ic, 0u);
}

TEST_F(TimelineCallbacks, FrameCompletionOrderAndCycleCounts) {
    glue_init(0, 3);
    glue_set_input_cb(on_input);
    glue_set_audio_sink(on_audio);
    glue_set_frame_callback(on_frame);
    testing::internal::CaptureStderr();
    glue_run_step();
    testing::internal::GetCapturedStderr();
    // 59,736 cycles of sound per frame: 3,733 or 3,734 ticks, handed over as 2,048 + rest.
    std::vector<std::string> want = {
        "input 1", "audio 2048", "audio 1685", "frame 1 256x192",
        "input 2", "audio 2048", "audio 1686", "frame 2 256x192",
        "input 3", "audio 2048", "audio 1685", "frame 3 256x192",
    };
    // 59,736 / 16 is 3,733.5: the half tick left by frame 1 makes frame 2 one tick longer (2,048 +
    // 1,686), and frame 3 is short again.
    EXPECT_EQ(g_events, want);
    EXPECT_EQ(g_frame, 3u);
    // A Z80 NOP takes 4 cycles and 59,736 is a multiple of 4, so the last instruction ends exactly
    // on the frame end, with no overshoot.
    EXPECT_EQ(g_z80.cycles, 3u * 59736);  // the run ends right after the third frame
    EXPECT_EQ(g_cycles_at_frame, 3u * 59736);
}

TEST_F(TimelineCallbacks, FrameCallbackResultEndsTheRunBeforeTheLimit) {
    glue_init(0, 1);
    glue_set_frame_callback(on_frame);
    g_frame_result = 1;
    testing::internal::CaptureStderr();
    glue_run_step();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_frame, 1u);
    EXPECT_EQ(g_cycles_at_frame, 59736u);
    // Outside a run neither the result nor the limit ends anything.
    advance_vdp(2 * 59736);
    EXPECT_EQ(g_frame, 2u);
}

TEST_F(TimelineCallbacks, WithoutAFrameCallbackNothingIsRendered) {
    // A marker in the first pixel; it survives the two frames if nothing is drawn over it.
    g_fb[0] = 0x12345678;
    advance_vdp(2 * 59736);
    EXPECT_EQ(glue_frame_count(), 2u);
    EXPECT_EQ(g_fb[0], 0x12345678u);
}

TEST_F(TimelineCallbacks, AudioIsDrainedInBlocksBeforeThePicture) {
    glue_set_audio_sink(on_audio);
    glue_set_frame_callback(on_frame);
    psg_advance(16 * 2416);  // already buffered: with this frame's 3,733, 3 x 2,048 + 5
    advance_vdp(59736);
    std::vector<std::string> want = {"audio 2048", "audio 2048", "audio 2048", "audio 5",
                                     "frame 1 256x192"};
    EXPECT_EQ(g_events, want);
}

TEST_F(TimelineCallbacks, SoundRunsOnlyWhileASinkIsRegistered) {
    advance_vdp(50000);
    EXPECT_EQ(g_psg_cyc, 0u);
    EXPECT_EQ(psg_frames_available(), 0u);

    // A sink registered at cycle 100,000 generates from there, not from 0.
    g_z80.cycles = 100000;
    // Set past 100,016 so that the advance below crosses no line end. Left as it was, the lines up
    // to there would be stepped, and the frame end among them would hand buffered sound to the
    // sink.
    g_next_line_cyc = 100100;
    glue_set_audio_sink(on_audio);
    EXPECT_EQ(g_psg_cyc, 100000u);
    advance_vdp(100016);
    EXPECT_EQ(psg_frames_available(), 1u);
    EXPECT_EQ(g_psg_cyc, 100016u);
}

TEST_F(TimelineCallbacks, InputCallbackRaisesThePauseNmiOnARisingEdge) {
    glue_set_input_cb(on_input);
    g_input_result = 0x40;
    advance_vdp(59736);
    EXPECT_EQ(g_console_nmi_pending, 1);
    EXPECT_EQ(g_pad1, 0x40);
    // Cleared by hand, as if the NMI had been taken. The callback still returns 0x40, so the next
    // frame sees a held button and no new edge.
    g_console_nmi_pending = 0;
    advance_vdp(2 * 59736);
    EXPECT_EQ(g_console_nmi_pending, 0);
}

TEST_F(TimelineTest, SyncDeadlineRule) {
    g_z80.cycles = 1000;
    EXPECT_EQ(sms_set_sync_deadline(), g_next_line_cyc);
    // Bit 0x20 enables the frame interrupt; with one pending, the deadline moves from the line end
    // to the current cycle plus one, 1,000 + 1.
    g_vdp.regs[1] = 0x20;
    g_vdp.frame_irq_pending = 1;
    EXPECT_EQ(sms_set_sync_deadline(), 1001u);
    EXPECT_EQ(g_sync_deadline, 1001u);
}

TEST_F(TimelineCallbacks, DriverKeepsTheSyncDeadlineAtTheLineEnd) {
    glue_init(0, 1);
    g_vdp.regs[1] = 0x20;  // frame interrupt enabled but never taken (IFF1 clear)
    testing::internal::CaptureStderr();
    glue_run_step();
    testing::internal::GetCapturedStderr();
    // The frame-end exit leaves the deadline of the step before.
    EXPECT_EQ(g_sync_deadline, 59736u);
    EXPECT_EQ(g_next_line_cyc, 59736u + 228);
}

}  // namespace
