// Rebuilding a save on the demo cartridge: the recorded pad bytes replayed from power-on as the
// program replays them (the byte of each frame set in the frame callback, every frame rendered,
// the sound generated and dropped by the sink) give the played machine at every frame: the
// state hash of each rebuilt frame is the played frame's. The same when the frames before the
// target are replayed unseen (neither drawn nor heard), as the program rebuilds a save: and the
// target frame's picture and sound are there. Built twice: on the interpreter
// behind the stepping driver, and on the build's translation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/glue.h"
#ifdef QUIVRA_REBUILD_TEST_INTERPRETER
#include "tools/headless/interp_step.h"
#endif

namespace {

constexpr uint64_t kFrames = 900;

std::vector<uint64_t> s_hashes;  // state hash at each frame's callback, index = frame - 1
std::vector<uint8_t> s_entries;  // the recording: entry n at index n - 1
uint64_t s_samples = 0;
uint64_t s_last_picture = 0;     // quivra_hash of the picture of the callback of kFrames

// Moves, both buttons, pause pressed and released twice (the NMI comes on each press).
uint8_t pad_for_frame(uint64_t f) {
    if ((f >= 300 && f < 302) || (f >= 360 && f < 362)) return 0x40;
    if (f >= 120 && f < 180) return 0x08;
    if (f >= 180 && f < 200) return 0x0A;
    if (f >= 210 && f < 212) return 0x10;
    if (f >= 240 && f < 242) return 0x20;
    if (f >= 400 && f < 440) return 0x04;
    if (f >= 440 && f < 470) return 0x01;
    if (f >= 700 && f < 760) return 0x16;
    return 0x00;
}

void count_sound(const int16_t*, uint64_t count) { s_samples += count; }

// Playing: the hash, then this frame's byte recorded and set for the next frame.
int32_t play_frame(const uint32_t* pixels, int32_t, int32_t) {
    const uint64_t f = glue_frame_count();
    s_hashes.push_back(glue_state_hash());
    if (f == kFrames) {
        s_last_picture = quivra_hash(pixels, 256 * 192 * 4, QUIVRA_FNV64_BASIS);
        return 1;
    }
    s_entries.push_back(pad_for_frame(f));
    glue_set_pad1(s_entries.back());
    return 0;
}

// Rebuilding: only the recorded byte of this frame.
int32_t rebuild_frame(const uint32_t* pixels, int32_t, int32_t) {
    const uint64_t f = glue_frame_count();
    s_hashes.push_back(glue_state_hash());
    if (f == kFrames) {
        s_last_picture = quivra_hash(pixels, 256 * 192 * 4, QUIVRA_FNV64_BASIS);
        return 1;
    }
    glue_set_pad1(s_entries[f - 1]);
    return 0;
}

std::vector<uint64_t> run(frame_callback callback, uint64_t unseen_until = 0) {
    s_hashes.clear();
    s_samples = 0;
    s_last_picture = 0;
    glue_init(0, 0);
    glue_set_unseen_until(unseen_until);
#ifdef QUIVRA_REBUILD_TEST_INTERPRETER
    headless::interp_install();
    glue_require_native(0);
#else
    glue_require_native(1);
#endif
    glue_set_audio_sink(count_sound);
    glue_set_frame_callback(callback);
    testing::internal::CaptureStderr();
    glue_run_step();
    testing::internal::GetCapturedStderr();
    glue_set_frame_callback(nullptr);
    glue_set_audio_sink(nullptr);
    return s_hashes;
}

TEST(DemoRebuild, EveryRebuiltFrameHasThePlayedState) {
    ASSERT_EQ(glue_load_rom(DEMOCART_IMAGE), 1) << DEMOCART_IMAGE;
    s_entries.clear();
    const std::vector<uint64_t> played = run(play_frame);
    ASSERT_EQ(played.size(), kFrames);
    ASSERT_EQ(s_entries.size(), kFrames - 1);
    EXPECT_EQ(glue_console_pause_count(), 2u);
    EXPECT_GT(s_samples, (kFrames - 1) * 3733);  // the sound ran all along

    const std::vector<uint64_t> rebuilt = run(rebuild_frame);
    ASSERT_EQ(rebuilt.size(), kFrames);
    for (uint64_t f = 0; f < kFrames; ++f) ASSERT_EQ(rebuilt[f], played[f]) << "frame " << f + 1;
    const uint64_t played_picture = s_last_picture;

    // Unseen up to the target: the same states; only the target frame drawn and heard.
    const std::vector<uint64_t> unseen = run(rebuild_frame, kFrames);
    ASSERT_EQ(unseen.size(), kFrames);
    for (uint64_t f = 0; f < kFrames; ++f) ASSERT_EQ(unseen[f], played[f]) << "unseen, frame " << f + 1;
    EXPECT_EQ(s_last_picture, played_picture);
    EXPECT_GE(s_samples, 3733u);
    EXPECT_LE(s_samples, 3734u);
}

}  // namespace
