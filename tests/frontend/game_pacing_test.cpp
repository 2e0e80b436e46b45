// The frame callback's arithmetic: the frame period on the performance counter, the fresh start
// after a stall, and the pad byte assembled from keys, controller and the pause pulse.
#include <gtest/gtest.h>

#include "frontend/game_session.h"

namespace {

// Frames per second. The expected periods in both tests below are written out as numbers, so they
// must change along with it.
constexpr double kRate = 59.92274340431231;

TEST(GamePacing, FramePeriodIsTruncatedToWholeTicks)
{
    // The quotient is about 166881.54, so rounding to nearest would give 166882 and fail here.
    EXPECT_EQ(game_frame_period(10000000, kRate), 166881);
    EXPECT_EQ(game_frame_period(1000000000, kRate), 16688154);
}

TEST(GamePacing, NextDeadlineFollowsOnUntilAQuarterSecondLate)
{
    const int64_t f = 10000000;
    // Kept equal to game_frame_period(f, kRate), because game_next_deadline is handed the rate and
    // not the period.
    const int64_t period = 166881;
    struct row {
        const char* what;
        int64_t deadline, now, expected;
    };
    // Lateness counts from the new deadline, not the old one. With f / 4 = 2500000, now = 3666881
    // is exactly a quarter second past 1166881 and keeps the rhythm; 3666882 returns now itself.
    const row rows[] = {
        {"early: one period on", 1000000, 1000000, 1000000 + period},
        {"late but within a quarter second: still one period on", 1000000, 1000000 + period + f / 4,
         1000000 + period},
        {"one tick more than a quarter second late: start from now", 1000000, 1000000 + period + f / 4 + 1,
         1000000 + period + f / 4 + 1},
        {"a two-second stall: no burst of catch-up frames", 0, 2 * f, 2 * f},
    };
    for (const row& r : rows) EXPECT_EQ(game_next_deadline(r.deadline, r.now, f, kRate), r.expected) << r.what;
}

TEST(GamePadByte, KeysControllerAndPulse)
{
    struct row {
        const char* what;
        uint32_t keys;
        uint64_t reading;
        uint8_t pulse;
        uint8_t expected;
    };
    const uint64_t open = 1ull << 32; // a controller is open
    // The sources are ORed: 0x09 | 0x22 = 0x2B. From bits 16 to 23 of the reading only bit 22
    // counts, landing on 0x40, the same bit the pulse sets.
    const row rows[] = {
        {"nothing", 0, 0, 0, 0x00},
        {"every key, Pause key included", 0x7F, 0, 0, 0x7F},
        {"controller pad bits", 0, open | 0x15, 0, 0x15},
        {"controller Pause source (bit 22)", 0, open | (0x40ull << 16), 0, 0x40},
        {"controller Menu source is not a pad bit", 0, open | (0x80ull << 16), 0, 0x00},
        {"the menu copy of the pad bits does not double up", 0, open | (0x3Full << 16), 0, 0x00},
        {"keys and controller together", 0x09, open | 0x22, 0, 0x2B},
        {"the pause pulse", 0, 0, 1, 0x40},
        {"stray high bits never reach 0x80", 0xFFFFFFFFu, ~0ull, 1, 0x7F},
    };
    for (const row& r : rows) EXPECT_EQ(game_pad_byte(r.keys, r.reading, r.pulse), r.expected) << r.what;
}

} // namespace
