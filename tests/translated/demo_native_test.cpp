// The build's translation of the demo cartridge runs natively: 600 frames with native-only on
// and no dispatch miss, pad input included (directions, both buttons, pause).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/glue.h"

namespace {

uint8_t pad_for_frame(uint64_t f) {
  // Pad byte, a set bit is a pressed button: up 0x01, down 0x02, left 0x04, right 0x08,
  // button 1 0x10, button 2 0x20.
  if (f >= 100 && f < 140) return 0x08;
  if (f >= 150 && f < 160) return 0x10;
  if (f >= 200 && f < 205) return 0x20;
  if (f >= 250 && f < 290) return 0x05;
  return 0x00;
}

int32_t on_frame(const uint32_t*, int32_t, int32_t) {
  const uint64_t f = glue_frame_count();
  uint8_t pad = pad_for_frame(f);
  // Pause pressed at frame 400 and again at frame 450 (the NMI comes on the press).
  if ((f >= 400 && f < 403) || (f >= 450 && f < 453)) pad = static_cast<uint8_t>(pad | GLUE_PAD_PAUSE);
  glue_set_pad1(pad);
  return 0;
}

}  // namespace

TEST(DemoNative, SixHundredFramesWithoutAMiss) {
  ASSERT_EQ(glue_load_rom(DEMO_IMAGE), 1) << DEMO_IMAGE;
  glue_init(0, 600);
  glue_require_native(1);
  glue_set_frame_callback(on_frame);
  const auto t0 = std::chrono::steady_clock::now();
  glue_run_step();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(glue_dispatch_miss_count(), 0);
  EXPECT_EQ(glue_frame_count(), 600u);
  EXPECT_EQ(glue_console_pause_count(), 2u);
  std::printf("demo cartridge natively: %llu frames in %.3f s (%.0f frames per second)\n",
              static_cast<unsigned long long>(glue_frame_count()), s, s > 0 ? glue_frame_count() / s : 0.0);
}

