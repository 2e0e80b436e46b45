// The waveform output under Wine (an ALSA null device stands in for the sound card): open,
// write, priming, pause, mute, rebuild silence, a stalled device, close with its statistics
// line, and the audio self-test's three lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/audio.h"
#include "frontend/slot.h"
#include "session_test_util.h"

using namespace session_test;

namespace {

std::vector<std::wstring> g_notices;
void collect(const wchar_t* text) { g_notices.push_back(text); }

std::vector<int16_t> tone(size_t frames) {
    std::vector<int16_t> v(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        v[2 * i] = static_cast<int16_t>((i % 64) * 256 - 8192);
        v[2 * i + 1] = static_cast<int16_t>(-v[2 * i]);
    }
    return v;
}

class SessionAudioDevice : public testing::Test {
protected:
    void SetUp() override {
        std::memset(&cfg, 0, sizeof cfg);
        cfg.volume = 100;
        cfg.sample_rate = 48000;
        cfg.latency = 0;
        paused = 0;
        g_notices.clear();
        audio_bind(&cfg, &running, &paused, collect);
    }
    void TearDown() override {
        audio_close();
        audio_bind(nullptr, nullptr, nullptr, nullptr);
    }
    // Feeds n blocks of 2,048 frames.
    void feed(int n) {
        static const std::vector<int16_t> block = tone(2048);
        for (int i = 0; i < n; ++i) audio_sink(block.data(), 2048);
    }
    preferences cfg;
    int32_t running = 1;
    int32_t paused;
};

}  // namespace

TEST_F(SessionAudioDevice, OpenWriteClose) {
    audio_open();
    ASSERT_EQ(audio_is_open(), 1);
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(audio_priming, 1);
    EXPECT_EQ(audio_chunk, 960u);
    feed(3);  // 6,144 input frames: 1,318 output frames, two whole 480-frame buffers
    EXPECT_EQ(audio_output_frames, 6144u * 48000u / 223721u);
    EXPECT_EQ(audio_submitted_frames, 960u);
    EXPECT_EQ(audio_priming, 0);  // latency 0: two buffers end the priming
    EXPECT_EQ(audio_index, 2u);
    EXPECT_EQ(audio_fill, 2u * (1318u - 960u));
    EXPECT_EQ(audio_fault, 0);

    testing::internal::CaptureStderr();
    audio_close();
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio_is_open(), 0);
    EXPECT_EQ(line.rfind("AUDIO output=1318 submitted=960 waits=", 0), 0u) << line;
    EXPECT_NE(line.find(" fault=0\n"), std::string::npos) << line;

    testing::internal::CaptureStderr();
    audio_close();  // nothing open: no second line
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    feed(1);        // and the sink drops blocks
    EXPECT_EQ(audio_output_frames, 1318u);
}

TEST_F(SessionAudioDevice, PlaysThroughTheRing) {
    cfg.latency = 2;
    audio_open();
    ASSERT_EQ(audio_is_open(), 1);
    feed(110);  // about a second of sound: the sink waits for the buffers the device returns
    EXPECT_EQ(audio_fault, 0);
    EXPECT_EQ(audio_priming, 0);
    EXPECT_EQ(audio_output_frames, 110ull * 2048u * 48000u / 223721u);
    EXPECT_EQ(audio_submitted_frames, audio_output_frames - audio_fill / 2);
    EXPECT_GT(audio_waits, 0u);
}

TEST_F(SessionAudioDevice, MuteAndRebuildDropEverything) {
    audio_open();
    ASSERT_EQ(audio_is_open(), 1);
    cfg.muted = 1;
    feed(2);
    EXPECT_EQ(audio_output_frames, 0u);
    cfg.muted = 0;
    movie.target_frame = 5;  // rebuilding: the machine has not reached frame 5 yet
    feed(2);
    EXPECT_EQ(audio_output_frames, 0u);
    movie.target_frame = 0;
    feed(1);
    EXPECT_EQ(audio_output_frames, 439u);
}

// A device that stops giving buffers back (here: paused with the ring full) makes the sink give
// up after a second; the rest of the run is silent and the statistics line shows the fault.
TEST_F(SessionAudioDevice, StalledDeviceFaultsAfterOneSecond) {
    cfg.latency = 1;
    paused = 1;  // the session is paused: priming ends without starting the device
    audio_open();
    ASSERT_EQ(audio_is_open(), 1);
    feed(8);     // 3,515 output frames: seven buffers queued, the eighth filling
    EXPECT_EQ(audio_priming, 0);
    EXPECT_EQ(audio_fault, 0);
    EXPECT_EQ(audio_submitted_frames, 7u * 480u);
    feed(2);     // the ninth buffer must wait for the first, which never comes back
    EXPECT_EQ(audio_fault, 1);
    EXPECT_GE(audio_waits, 50u);
    EXPECT_EQ(audio_submitted_frames, 8u * 480u);
    uint64_t produced = audio_output_frames;
    feed(2);
    EXPECT_EQ(audio_output_frames, produced);

    testing::internal::CaptureStderr();
    audio_close();
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find(" fault=1\n"), std::string::npos) << line;
}

TEST_F(SessionAudioDevice, ResetAndPause) {
    cfg.latency = 1;
    audio_open();
    ASSERT_EQ(audio_is_open(), 1);
    feed(3);
    EXPECT_EQ(audio_priming, 1);  // two buffers of four
    audio_set_paused(0);               // still priming: the device is not started
    audio_set_paused(1);
    audio_reset();
    EXPECT_EQ(audio_priming, 1);
    EXPECT_EQ(audio_prefill, 0u);
    EXPECT_EQ(audio_index, 0u);
    EXPECT_EQ(audio_fill, 0u);
    EXPECT_EQ(audio_output_frames, 1318u);  // statistics survive a reset
    feed(9);
    EXPECT_EQ(audio_priming, 0);
    EXPECT_EQ(audio_fault, 0);
}

// Settings accepted in the preferences window: the device is reopened at the new rate while a
// session runs (and left paused when it is paused), reopened too when nothing changed (a device
// that failed may be there now), and stays closed when no session runs.
TEST_F(SessionAudioDevice, AppliedSettingsReopenTheDevice) {
    audio_open();
    feed(1);
    cfg.sample_rate = 44100;
    paused = 1;
    testing::internal::CaptureStderr();
    audio_apply_settings();
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("AUDIO output=439 ", 0), 0u) << line;
    ASSERT_EQ(audio_is_open(), 1);
    EXPECT_EQ(audio_chunk, 882u);
    EXPECT_EQ(audio_output_frames, 0u);
    feed(1);
    EXPECT_EQ(audio_output_frames, 2048u * 44100u / 223721u);

    testing::internal::CaptureStderr();
    audio_apply_settings();  // nothing changed
    line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("AUDIO output=403 ", 0), 0u) << line;
    ASSERT_EQ(audio_is_open(), 1);
    EXPECT_EQ(audio_output_frames, 0u);
    EXPECT_EQ(audio_priming, 1);

    running = 0;
    audio_apply_settings();
    EXPECT_EQ(audio_is_open(), 0);
}

TEST_F(SessionAudioDevice, UnknownDeviceNameUsesTheDefault) {
    std::wcscpy(cfg.audio_device_name, L"Dispositivo que n\u00e3o existe");
    audio_open();
    EXPECT_EQ(audio_is_open(), 1);
    EXPECT_TRUE(g_notices.empty());
}

TEST_F(SessionAudioDevice, SelfTestWritesThreePassingLines) {
    cfg.muted = 1;    // the self-test plays unmuted without changing the record
    cfg.latency = 2;
    std::wstring dir = fresh_folder();
    std::wstring path = dir + kSep + L"audio.txt";
    remove_file(path);
    audio_selftest(path.c_str());
    EXPECT_EQ(cfg.muted, 1);
    EXPECT_EQ(cfg.latency, 2);
    EXPECT_EQ(cfg.sample_rate, 48000);
    EXPECT_EQ(audio_is_open(), 0);

    FILE* f = open(path, L"r");
    ASSERT_NE(f, nullptr);
    const int rates[] = {44100, 48000, 96000};
    const unsigned long long expected[] = {73585, 80092, 160185};
    for (int k = 0; k < 3; ++k) {
        int rate = 0, pass = -1;
        unsigned long long out = 0, sub = 0, exp = 0, waits = 0;
        ASSERT_EQ(std::fscanf(f, "rate=%d output=%llu submitted=%llu expected=%llu waits=%llu pass=%d\n",
                              &rate, &out, &sub, &exp, &waits, &pass),
                  6);
        EXPECT_EQ(rate, rates[k]);
        EXPECT_EQ(out, expected[k]);
        EXPECT_EQ(sub, expected[k]);
        EXPECT_EQ(exp, expected[k]);
        EXPECT_EQ(pass, 1);
    }
    char rest[8];
    EXPECT_EQ(std::fgets(rest, sizeof rest, f), nullptr);
    std::fclose(f);
}
