// The audio output's arithmetic: box-filter decimation from 223,721 Hz, volume, mono, buffer
// size and priming.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/audio.h"

namespace {
constexpr uint32_t kIn = 223721;

// Runs n input frames through a fresh decimator; returns the output frames and the number of
// input frames behind each one.
struct Decimation {
    std::vector<int16_t> out;
    std::vector<uint32_t> group;
};
Decimation decimate(uint32_t rate, uint32_t n, int32_t volume = 100, int32_t mono = 0,
             int16_t (*left)(uint32_t) = nullptr, int16_t (*right)(uint32_t) = nullptr) {
    audio_decimator d = {};
    Decimation r;
    uint32_t since = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ++since;
        int16_t l = left ? left(i) : 0, rr = right ? right(i) : 0;
        if (!audio_decimator_add(&d, l, rr, rate, kIn)) continue;
        int16_t o[2];
        audio_decimator_output(&d, volume, mono, o);
        r.out.push_back(o[0]);
        r.out.push_back(o[1]);
        r.group.push_back(since);
        since = 0;
        EXPECT_EQ(d.samples, 0u);
        EXPECT_EQ(d.sum[0] | d.sum[1], 0);
    }
    return r;
}
}  // namespace

TEST(SessionAudio, OutputFrameCounts) {
    // 2,048 input frames at 48,000 Hz from phase 0: 439 output frames.
    EXPECT_EQ(decimate(48000, 2048).group.size(), 439u);
    // The self-test's 373,300 frames give N × rate / 223,721 at each rate.
    const uint32_t rates[] = {44100, 48000, 96000};
    const size_t expected[] = {73585, 80092, 160185};
    const uint32_t groups[][2] = {{5, 6}, {4, 5}, {2, 3}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(rates[k]);
        Decimation r = decimate(rates[k], 373300);
        EXPECT_EQ(r.group.size(), expected[k]);
        for (uint32_t g : r.group) {
            ASSERT_TRUE(g == groups[k][0] || g == groups[k][1]) << g;
        }
    }
}

TEST(SessionAudio, EachOutputIsThePlainMean) {
    // Left counts up, right counts down: each output is the mean of its own input frames.
    auto up = [](uint32_t i) { return static_cast<int16_t>(i * 7); };
    auto down = [](uint32_t i) { return static_cast<int16_t>(-static_cast<int32_t>(i) * 3 - 1); };
    Decimation r = decimate(48000, 4000, 100, 0, up, down);
    uint32_t first = 0;
    for (size_t k = 0; k < r.group.size(); ++k) {
        int64_t sl = 0, sr = 0;
        for (uint32_t i = first; i < first + r.group[k]; ++i) {
            sl += up(i);
            sr += down(i);
        }
        ASSERT_EQ(r.out[2 * k], static_cast<int16_t>(sl / r.group[k])) << k;
        ASSERT_EQ(r.out[2 * k + 1], static_cast<int16_t>(sr / r.group[k])) << k;
        first += r.group[k];
    }
}

TEST(SessionAudio, VolumeAndMono) {
    struct Case {
        int16_t l, r;
        int32_t volume, mono;
        int16_t ol, orr;
    };
    const Case cases[] = {
        {1000, -1001, 100, 1, 0, 0},          // (1,000 − 1,001) / 2 truncates to 0
        {1000, -1001, 100, 0, 1000, -1001},   // volume 100: unchanged
        {32767, -32768, 100, 0, 32767, -32768},
        {1234, -1234, 0, 0, 0, 0},            // volume 0: silence
        {-3, 3, 50, 0, -1, 1},                // truncation towards zero
        {-32768, -32768, 75, 1, -24576, -24576},
    };
    for (const Case& c : cases) {
        audio_decimator d = {};
        for (int i = 0; i < 5; ++i) audio_decimator_add(&d, c.l, c.r, 48000, kIn);
        int16_t o[2];
        audio_decimator_output(&d, c.volume, c.mono, o);
        EXPECT_EQ(o[0], c.ol) << c.l << " " << c.r << " volume " << c.volume;
        EXPECT_EQ(o[1], c.orr) << c.l << " " << c.r << " volume " << c.volume;
    }
}

TEST(SessionAudio, BufferSizeAndPriming) {
    EXPECT_EQ(audio_chunk_values(44100), 882u);
    EXPECT_EQ(audio_chunk_values(48000), 960u);
    EXPECT_EQ(audio_chunk_values(96000), 1920u);
    EXPECT_EQ(audio_prime_buffers(0), 2u);
    EXPECT_EQ(audio_prime_buffers(1), 4u);
    EXPECT_EQ(audio_prime_buffers(2), 6u);
    EXPECT_EQ(audio_prime_buffers(-1), 6u);
}
