// The demo cartridge's behaviour, every instruction run on the interpreter behind the stepping
// driver: interrupts, mapper use in all three slots, the moving picture, sound, the pad and the
// pause button.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "layout.h"
#include "runtime/glue.h"
#include "runtime/sms.h"
#include "tests/support/vdp_render_reference.h"
#include "tools/headless/interp_step.h"

namespace {

// RAM variables of the cartridge (democart/src/common.inc).
constexpr uint16_t kFrameLo = 0xC000, kLastLines = 0xC00E, kPaused = 0xC004,
                   kPlayerX = 0xC009, kPlayerY = 0xC00A, kSigSum0 = 0xC010, kSigSum1 = 0xC012,
                   kPiRes = 0xC014, kScrollDir = 0xC018, kSigBad = 0xC01F, kNmiTotal = 0xC01E,
                   kB10Acc = 0xC01C;

uint16_t read16(uint16_t a) { return static_cast<uint16_t>(sms_read8(a) | sms_read8(a + 1) << 8); }

std::vector<uint32_t> s_fb_crc;  // per frame, index = frame number - 1
std::vector<int16_t> s_samples;
std::vector<std::pair<uint64_t, uint8_t>> s_script;
bool s_compare_reference = false;  // draw each frame with the reference renderer too
std::vector<uint64_t> s_differing_frames;

int32_t on_frame(const uint32_t* pixels, int32_t w, int32_t h) {
  s_fb_crc.push_back(quivra_crc32(pixels, static_cast<uint64_t>(w) * h * 4));
  if (s_compare_reference) {
    static uint32_t reference[256 * 192];
    vdp_render_frame_reference(reference);
    if (std::memcmp(reference, pixels, sizeof reference) != 0) s_differing_frames.push_back(glue_frame_count());
  }
  return 0;
}
void on_audio(const int16_t* frames, uint64_t count) {
  s_samples.insert(s_samples.end(), frames, frames + 2 * count);
}
uint8_t on_input(uint64_t frame) {
  uint8_t pad = 0;
  for (const auto& s : s_script)
    if (s.first <= frame) pad = s.second;
  return pad;
}

class DemoRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    loaded_ = glue_load_rom(DEMOCART_IMAGE) == 1 && glue_rom_size() == democart::kImageSize;
  }
  void run(uint64_t frames, std::vector<std::pair<uint64_t, uint8_t>> script = {},
           bool audio = false) {
    ASSERT_TRUE(loaded_) << DEMOCART_IMAGE;
    s_fb_crc.clear();
    s_samples.clear();
    s_script = std::move(script);
    headless::interp_install();
    glue_init(0, frames);
    glue_require_native(0);
    glue_set_frame_callback(on_frame);
    glue_set_input_cb(s_script.empty() ? nullptr : on_input);
    glue_set_audio_sink(audio ? on_audio : nullptr);
    glue_run_step();
    glue_set_audio_sink(nullptr);
    glue_set_input_cb(nullptr);
    glue_set_frame_callback(nullptr);
    ASSERT_EQ(glue_frame_count(), frames);
    ASSERT_EQ(s_fb_crc.size(), frames);
  }
  static bool loaded_;
};
bool DemoRun::loaded_ = false;

TEST_F(DemoRun, TakesFrameAndLineInterruptsAndUsesAllThreeSlots) {
  run(150);
  // The frame interrupt counts frames once the display is on; line interrupts every 64 lines
  // are counted too (lines 63 and 127; the one at 191 comes with the frame interrupt).
  EXPECT_GT(read16(kFrameLo), 100);
  EXPECT_LT(read16(kFrameLo), 150);
  EXPECT_EQ(sms_read8(kLastLines), 2);
  // The trailers of all sixteen banks, read through slot 0 and through slot 1, agree with the
  // image.
  std::vector<uint8_t> img(democart::kImageSize);
  std::FILE* f = std::fopen(DEMOCART_IMAGE, "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(img.data(), 1, img.size(), f), img.size());
  std::fclose(f);
  uint16_t sum = 0;
  for (int n = 0; n < 16; ++n)
    for (int i = 0; i < 12; ++i) sum = static_cast<uint16_t>(sum + img[n * 16384 + 0x3FF0 + i]);
  EXPECT_EQ(read16(kSigSum0), sum);
  EXPECT_EQ(read16(kSigSum1), sum);
  EXPECT_EQ(sms_read8(kSigBad), 0);
  // Slot 0 is switched only during start-up; slots 1 and 2 may be lent out when the run ends,
  // but the registers always agree with their RAM copies.
  EXPECT_EQ(sms_read8(0xFFFD), 0);
  EXPECT_EQ(sms_slot_bank(0x0400), 0u);
  EXPECT_EQ(sms_slot_bank(0x4000), sms_read8(0xFFFE));
  EXPECT_EQ(sms_slot_bank(0x8000), sms_read8(0xFFFF));
  // The same routine bytes give the same result through slot 1 and slot 2 (pi_sum), and
  // through slot 0 and slot 2 (pi_mix).
  EXPECT_EQ(sms_read8(kPiRes), sms_read8(kPiRes + 1));
  EXPECT_EQ(sms_read8(kPiRes + 2), sms_read8(kPiRes + 3));
  EXPECT_NE(read16(kB10Acc), 0);
}

// The runtime's pictures (the fast renderer) are the reference renderer's, frame by frame, with
// the pad moving the player, both buttons and a pause.
TEST_F(DemoRun, FramesDrawAsTheReferenceRenderer) {
  s_compare_reference = true;
  s_differing_frames.clear();
  run(600, {{120, 0x08}, {180, 0x0A}, {200, 0x00}, {210, 0x10}, {212, 0x00}, {240, 0x20},
            {242, 0x00}, {300, 0x40}, {302, 0x00}, {360, 0x40}, {362, 0x00}, {400, 0x04},
            {440, 0x01}, {470, 0x00}});
  s_compare_reference = false;
  EXPECT_TRUE(s_differing_frames.empty()) << s_differing_frames.size() << " frames differ, the first "
                                          << s_differing_frames.front();
}

// The routine workout of bank 0's window 2: restart chains into the interrupt handler, the
// computed-jump tasks, the helper that drops its return address, and the late-line job that
// takes the frame interrupt nested inside the line interrupt. The main loop's pass for frame
// count f runs task f & 3; the run may end before the last pass has reached its tasks.
TEST_F(DemoRun, RoutineWorkoutTakesEveryPath) {
  constexpr uint16_t kSoftRuns = 0xC023, kLateRuns = 0xC025, kGuardEven = 0xC026,
                     kGuardOdd = 0xC027, kIndRes = 0xC028, kCopyOne = 0xC029, kShadow = 0xC040;
  run(150);
  const unsigned frames = read16(kFrameLo);
  ASSERT_GT(frames, 100u);
  // Every pass: RST 30h, eight restarts and the fall into the handler (9 runs); every 16th
  // frame also RST 28h (17 runs). None of them counts as a line interrupt.
  auto soft_after = [](unsigned last) {
    unsigned n = 0;
    for (unsigned f = 1; f <= last; ++f) n += 9 + (f % 16 == 0 ? 17 : 0);
    return n & 0xFF;
  };
  const unsigned soft = sms_read8(kSoftRuns);
  EXPECT_TRUE(soft == soft_after(frames) || soft == soft_after(frames - 1)) << soft;
  EXPECT_EQ(sms_read8(kLastLines), 2);
  // The late-line job finishes only once the frame interrupt, nested in it, has counted a
  // frame: once a frame after the first few.
  EXPECT_GE(sms_read8(kLateRuns) + 4u, frames);
  EXPECT_LE(sms_read8(kLateRuns), frames);
  // task_guard ran to its end and left early through skip_if_odd in turn.
  EXPECT_GT(sms_read8(kGuardEven), 10);
  EXPECT_LE(std::abs(sms_read8(kGuardEven) - sms_read8(kGuardOdd)), 1);
  // The last computed call (task 3) and the last one-byte copy (task 1), or those a pass before.
  auto last_with = [&](unsigned task) {
    unsigned f = frames;
    while ((f & 3) != task) --f;
    return f;
  };
  auto ind = [](unsigned f) { return static_cast<uint8_t>(f & 4 ? ~f : 2 * f); };
  const unsigned f3 = last_with(3), f1 = last_with(1);
  EXPECT_TRUE(sms_read8(kIndRes) == ind(f3) || sms_read8(kIndRes) == ind(f3 - 4));
  EXPECT_TRUE(sms_read8(kCopyOne) == (f1 & 0xFF) || sms_read8(kCopyOne) == ((f1 - 4) & 0xFF));
  // The 64-byte copy holds the sprite Y positions of its frame.
  int nonzero = 0;
  for (uint16_t a = kShadow; a < kShadow + 64; ++a) nonzero += sms_read8(a) != 0;
  EXPECT_GE(nonzero, 9);
}

TEST_F(DemoRun, ThePictureMovesEveryFrame) {
  run(90);
  // From the frame after the display comes on, consecutive frames differ.
  int same = 0;
  for (size_t i = 40; i + 1 < s_fb_crc.size(); ++i) same += s_fb_crc[i] == s_fb_crc[i + 1];
  EXPECT_EQ(same, 0);
}

TEST_F(DemoRun, PlaysTonesAndNoise) {
  run(120, {}, true);
  ASSERT_GT(s_samples.size(), 100000u);
  int16_t lo = 0, hi = 0;
  for (int16_t s : s_samples) {
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  EXPECT_LT(lo, -2000);
  EXPECT_GT(hi, 2000);
}

TEST_F(DemoRun, PadMovesThePlayerAndButtonOneReversesTheScroll) {
  run(120, {{60, 0x08 | 0x02}, {90, 0x00}, {100, 0x10}, {101, 0x00}});
  EXPECT_EQ(sms_read8(kPlayerX), 120 + 2 * 30);
  EXPECT_EQ(sms_read8(kPlayerY), 140 + 2 * 17);  // down stops at the lower edge (174)
  EXPECT_EQ(sms_read8(kScrollDir), 0xFF);
}

TEST_F(DemoRun, PauseFreezesThePictureUntilPressedAgain) {
  run(220, {{100, 0x40}, {102, 0x00}, {160, 0x40}, {162, 0x00}});
  EXPECT_EQ(glue_console_pause_count(), 2u);
  EXPECT_EQ(sms_read8(kNmiTotal), 2);
  EXPECT_EQ(sms_read8(kPaused), 0);
  // Paused from the NMI after frame 100 on: the picture settles (grey palette) and stays.
  for (size_t i = 105; i < 158; ++i) EXPECT_EQ(s_fb_crc[i], s_fb_crc[104]) << "frame " << i + 1;
  // Running again: it moves.
  EXPECT_NE(s_fb_crc[200], s_fb_crc[201]);
}

}  // namespace
