// A recorded run saved to a slot, loaded and rebuilt from power-on reaches the same state hash
// at the saved frame; a slot whose recording differs in one byte rebuilds to another machine and
// is reported as a divergence. The program is a scripted one: at every step it reads the pad
// port and counts, per pad bit, the steps during which the bit was pressed, in work RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/slot.h"
#include "runtime/dispatch_seam.h"
#include "runtime/glue.h"
#include "runtime/sms.h"
#include "session_test_util.h"

using namespace session_test;

namespace {

constexpr uint64_t kSaveFrame = 40;

// One step of the program: reads the pad port (active low) and adds 1 to the 16-bit counter
// of every pressed bit at C010 + 2 × bit. PC stays where it is.
void count_pressed_bits() {
    seam_account(0, 16);
    uint8_t pressed = static_cast<uint8_t>(~sms_io_in(0xDC));
    for (int bit = 0; bit < 6; ++bit) {
        if ((pressed & (1 << bit)) == 0) continue;
        uint32_t at = 0xC010 + 2 * bit;
        uint32_t n = sms_read8(at) | (sms_read8(at + 1) << 8);
        n += 1;
        sms_write8(at, n & 0xFF);
        sms_write8(at + 1, (n >> 8) & 0xFF);
    }
}

uint8_t pattern(uint64_t frame) { return static_cast<uint8_t>((frame * 7 + (frame >> 3)) & 0x3F); }

replay g_rec;
std::wstring g_slot;
uint64_t g_saved_hash;
int32_t g_saved;
int32_t g_verdict;

// Playing: at the save frame write the slot and end; otherwise record and apply the next byte.
int32_t record_frame(const uint32_t*, int32_t, int32_t) {
    uint64_t last = glue_frame_count();
    if (last == kSaveFrame) {
        g_saved_hash = glue_state_hash();
        g_saved = replay_save(g_slot.c_str(), &g_rec, last, g_saved_hash);
        return 1;
    }
    if (!replay_append(&g_rec, pattern(last))) return 1;
    glue_set_pad1(g_rec.entries[g_rec.length - 1]);
    return 0;
}

// Rebuilding: feed the recorded byte of each frame, verify at the target frame.
int32_t rebuild_frame(const uint32_t*, int32_t, int32_t) {
    uint64_t last = glue_frame_count();
    if (g_rec.target_frame != 0 && last < g_rec.target_frame) {
        glue_set_pad1(g_rec.entries[last - 1]);
        return 0;
    }
    g_verdict = replay_finish_rebuild(&g_rec, last, glue_state_hash());
    return 1;
}

class SessionRebuild : public testing::Test {
protected:
    void SetUp() override {
        std::wstring dir = fresh_folder();
        std::string image = narrow(dir + kSep + L"blank.sms");
        FILE* f = std::fopen(image.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> zeros(GLUE_ROM_SIZE, 0);
        ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), f), zeros.size());
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_EQ(glue_load_rom(image.c_str()), 1);
        seam_clear();
        seam_set_default(count_pressed_bits);
        glue_require_native(1);
        g_slot = slot_path(dir.c_str(), 1);
        replay_free(&g_rec);
        g_saved = 0;
        g_verdict = -1;
    }
    void TearDown() override {
        glue_set_frame_callback(nullptr);
        replay_free(&g_rec);
        seam_clear();
    }
    void run(frame_callback cb) {
        glue_init(0, 0);
        glue_set_pad1(0);
        glue_set_frame_callback(cb);
        glue_run_step();
    }
};

}  // namespace

TEST_F(SessionRebuild, ReplayFromPowerOnReachesTheSavedHash) {
    run(record_frame);
    ASSERT_EQ(g_saved, 1);
    ASSERT_NE(g_saved_hash, 0u);
    EXPECT_EQ(g_rec.length, kSaveFrame - 1);

    replay_free(&g_rec);
    ASSERT_EQ(replay_load(g_slot.c_str(), &g_rec), 1);
    EXPECT_EQ(g_rec.target_frame, kSaveFrame);
    EXPECT_EQ(g_rec.target_hash, g_saved_hash);
    run(rebuild_frame);
    EXPECT_EQ(glue_frame_count(), kSaveFrame);
    EXPECT_EQ(g_verdict, 1);
    EXPECT_EQ(g_rec.target_frame, 0u);  // the rebuild is over; recording would go on
    // The program saw the pad: every bit was pressed for some steps.
    for (int bit = 0; bit < 6; ++bit)
        EXPECT_NE(sms_read8(0xC010 + 2 * bit) | sms_read8(0xC011 + 2 * bit), 0) << bit;
}

TEST_F(SessionRebuild, OneChangedByteIsADivergence) {
    run(record_frame);
    ASSERT_EQ(g_saved, 1);

    // Change entry 20 and make the file valid again, as a slot of another run would be.
    std::vector<uint8_t> bytes = read_bytes(g_slot);
    ASSERT_EQ(bytes.size(), 64 + kSaveFrame - 1);
    bytes[64 + 19] ^= 0x10;
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(40, quivra_crc32(bytes.data() + 64, kSaveFrame - 1));
    put32(44, quivra_crc32(bytes.data(), 44));
    write_bytes(g_slot, bytes);

    replay_free(&g_rec);
    ASSERT_EQ(replay_load(g_slot.c_str(), &g_rec), 1);
    testing::internal::CaptureStderr();
    run(rebuild_frame);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_verdict, 0);
    EXPECT_NE(log.find("[replay] rebuild diverged at frame 40 (target frame 40, 39 recorded "
                       "entries)"),
              std::string::npos)
        << log;
}
