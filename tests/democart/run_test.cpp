// The demo cartridge's behaviour, every instruction run on the interpreter behind the stepping
// driver: interrupts, mapper use in all three slots, the moving picture, sound, the pad and the
// pause button.
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "layout.h"
#include "runtime/glue.h"
#include "runtime/sms.h"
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

int32_t on_frame(const uint32_t* pixels, int32_t w, int32_t h) {
  s_fb_crc.push_back(quivra_crc32(pixels, static_cast<uint64_t>(w) * h * 4));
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
