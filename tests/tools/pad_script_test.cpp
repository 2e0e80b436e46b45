// Pad scripts of the headless runner.
#include <gtest/gtest.h>

#include "tools/headless/pad_script.h"

namespace {

using headless::pad_at;
using headless::pad_step;
using headless::parse_pad_script;

// A step's pad byte stays in force until the next step replaces it, and before the first step no
// button is pressed. Here frame 11 still gives 08 from the step at 10, and frame 999 still gives
// 40 from the one at 20.
TEST(PadScript, StepsHoldFromTheirFrameOn) {
  std::vector<pad_step> s;
  std::string error;
  ASSERT_TRUE(parse_pad_script("10=08,12=00,20=40", s, error)) << error;
  ASSERT_EQ(s.size(), 3u);
  const struct { uint64_t frame; uint8_t pad; } cases[] = {
      {0, 0x00}, {9, 0x00}, {10, 0x08}, {11, 0x08}, {12, 0x00}, {19, 0x00}, {20, 0x40}, {999, 0x40}};
  for (const auto& c : cases) EXPECT_EQ(pad_at(s, c.frame), c.pad) << "frame " << c.frame;
}

TEST(PadScript, RefusesMalformedScripts) {
  // Frame numbers must rise strictly, so both 10=08,5=00 and 10=08,10=00 are refused.
  // 18446744073709551616 is 2^64, one more than a 64-bit frame number can hold.
  const char* bad[] = {"",       "10",     "=08",     "10=",      "x=08",    "10=1FF",
                       "10=zz",  "10=-1",  "-1=08",   "10=08,5=00", "10=08,10=00", "10=08,",
                       "10=08,,20=00", " -1=01", "+5=01", " 5=01", "5 =01", "5= 1", "5=+1",
                       "18446744073709551616=01", "0x5=01"};
  for (const char* text : bad) {
    std::vector<pad_step> s;
    // Declared afresh for each text, so a message left by an earlier refusal cannot satisfy the
    // check below.
    std::string error;
    EXPECT_FALSE(parse_pad_script(text, s, error)) << "'" << text << "'";
    EXPECT_FALSE(error.empty()) << "'" << text << "'";
  }
}

// The named scripts: "demo" presses pause twice; "demo-no-pause" is the same at every frame
// but for the pause bit, which it never sets.
TEST(PadScript, TheDemoScriptsDifferOnlyInPause) {
  std::vector<pad_step> with, without;
  std::string error;
  ASSERT_NE(headless::named_pad_script("demo"), nullptr);
  ASSERT_NE(headless::named_pad_script("demo-no-pause"), nullptr);
  EXPECT_EQ(headless::named_pad_script("demo2"), nullptr);
  ASSERT_TRUE(parse_pad_script(headless::named_pad_script("demo"), with, error)) << error;
  ASSERT_TRUE(parse_pad_script(headless::named_pad_script("demo-no-pause"), without, error)) << error;
  int rises = 0;
  uint8_t prev = 0;
  for (uint64_t f = 0; f < 600; ++f) {
    const uint8_t p = pad_at(with, f);
    // Counts a press only where the pause bit goes from clear to set, so holding it over several
    // frames adds one.
    rises += (p & 0x40) && !(prev & 0x40);
    prev = p;
    EXPECT_EQ(pad_at(without, f), p & ~0x40) << "frame " << f;
  }
  EXPECT_EQ(rises, 2);
}

}  // namespace
