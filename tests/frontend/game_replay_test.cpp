// The demo cartridge's translated code, played with a scripted pad and saved to a slot, rebuilt
// from power-on out of the slot file alone: the state hash at the saved frame is the saved one;
// a slot whose recording differs in one byte rebuilds to another machine and is reported.
// The callbacks follow the program's frame callback: the byte sampled in the callback of frame n
// is entry n and acts during frame n + 1; a rebuild feeds entry n in the callback of frame n.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/slot.h"
#include "runtime/glue.h"
#include "session_test_util.h"

using namespace session_test;

namespace {

constexpr uint64_t kSaveFrame = 420;

// Moves in all four directions, both buttons pressed and released, and two console pauses.
uint8_t script(uint64_t frame)
{
    if (frame == 200 || frame == 260) return 0x40;
    if (frame < 30) return 0x00;
    if (frame < 90) return 0x08;                          // right
    if (frame < 130) return 0x02;                         // down
    if (frame < 150) return static_cast<uint8_t>(frame % 4 == 0 ? 0x10 : 0x00); // button 1 taps
    if (frame < 190) return 0x05;                         // up and left
    if (frame < 300) return static_cast<uint8_t>(frame % 10 == 0 ? 0x20 : 0x00); // button 2 taps
    return static_cast<uint8_t>((frame * 7) & 0x0F);
}

replay g_rec;
std::wstring g_slot;
uint64_t g_saved_hash;
int32_t g_saved;
int32_t g_verdict;
uint64_t g_hash_at_target;
uint32_t g_pauses;

int32_t play_frame(const uint32_t*, int32_t, int32_t)
{
    uint64_t last = glue_frame_count();
    if (last == kSaveFrame) {
        g_saved_hash = glue_state_hash();
        g_saved = replay_save(g_slot.c_str(), &g_rec, last, g_saved_hash);
        g_pauses = glue_console_pause_count();
        return 1;
    }
    if (!replay_append(&g_rec, script(last))) return 1;
    glue_set_pad1(g_rec.entries[g_rec.length - 1]);
    return 0;
}

int32_t rebuild_frame(const uint32_t*, int32_t, int32_t)
{
    uint64_t last = glue_frame_count();
    if (g_rec.target_frame != 0 && last < g_rec.target_frame) {
        glue_set_pad1(g_rec.entries[last - 1]);
        return 0;
    }
    g_hash_at_target = glue_state_hash();
    g_verdict = replay_finish_rebuild(&g_rec, last, g_hash_at_target);
    return 1;
}

std::string image_path()
{
    std::string p = QUIVRA_DEMOCART;
#ifdef _WIN32
    if (!p.empty() && p[0] == '/') p = "Z:" + p; // the Unix root is drive Z: under Wine
#endif
    return p;
}

class GameReplay : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(glue_load_rom(image_path().c_str()), 1) << image_path();
        ASSERT_EQ(glue_rom_size(), GLUE_ROM_SIZE);
        g_slot = slot_path(fresh_folder().c_str(), 1);
        replay_free(&g_rec);
        g_saved = 0;
        g_verdict = -1;
        glue_require_native(1);
    }
    void TearDown() override
    {
        glue_set_frame_callback(nullptr);
        replay_free(&g_rec);
    }
    void run(frame_callback cb)
    {
        glue_init(0, 0);
        glue_set_pad1(0);
        glue_set_frame_callback(cb);
        glue_run_step();
    }
    // Plays the script up to the save frame and writes the slot.
    void play_and_save()
    {
        run(play_frame);
        ASSERT_EQ(glue_dispatch_miss_count(), 0) << "the translation missed an address";
        ASSERT_EQ(glue_frame_count(), kSaveFrame);
        ASSERT_EQ(g_saved, 1);
        ASSERT_NE(g_saved_hash, 0u);
        ASSERT_EQ(g_pauses, 2u); // both pause presses reached the console
    }
    // Loads the slot from its file alone and rebuilds it from power-on.
    void load_and_rebuild()
    {
        replay_free(&g_rec);
        ASSERT_EQ(replay_load(g_slot.c_str(), &g_rec), 1);
        ASSERT_EQ(g_rec.target_frame, kSaveFrame);
        run(rebuild_frame);
        ASSERT_EQ(glue_dispatch_miss_count(), 0);
        ASSERT_EQ(glue_frame_count(), kSaveFrame);
    }
};

TEST_F(GameReplay, RebuildFromPowerOnReachesTheSavedHash)
{
    play_and_save();
    std::vector<uint8_t> saved = read_bytes(g_slot);
    ASSERT_EQ(saved.size(), 64 + kSaveFrame - 1);

    load_and_rebuild();
    EXPECT_EQ(g_hash_at_target, g_saved_hash);
    EXPECT_EQ(g_verdict, 1);
    EXPECT_EQ(g_rec.target_frame, 0u);          // the rebuild is over; recording goes on
    EXPECT_EQ(glue_console_pause_count(), 2u);  // the same pauses, at the same frames
    EXPECT_EQ(read_bytes(g_slot), saved);       // loading never writes the slot
}

TEST_F(GameReplay, OneChangedByteIsADivergence)
{
    play_and_save();
    std::vector<uint8_t> bytes = read_bytes(g_slot);
    ASSERT_EQ(bytes.size(), 64 + kSaveFrame - 1);
    // Entry 304 (no button held around it): one press of button 1, which reverses the demo's
    // scroll from then on. The file is made valid again, as the slot of another run would be,
    // so that only the rebuild can tell.
    const size_t at = 64 + 304 - 1;
    ASSERT_EQ(bytes[at], 0);
    bytes[at] = 0x10;
    auto put32 = [&](size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(40, quivra_crc32(bytes.data() + 64, kSaveFrame - 1));
    put32(44, quivra_crc32(bytes.data(), 44));
    write_bytes(g_slot, bytes);

    testing::internal::CaptureStderr();
    load_and_rebuild();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(g_hash_at_target, g_saved_hash);
    EXPECT_EQ(g_verdict, 0);
    EXPECT_NE(log.find("[replay] rebuild diverged at frame 420"), std::string::npos) << log;
    EXPECT_EQ(read_bytes(g_slot), bytes); // the slot file is left as it was
}

} // namespace
