// The input route file: its lines, its replacement through a temporary, its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/route.h"
#include "session_test_util.h"

using namespace session_test;

namespace {
// Checks that recorded pad bytes become text with one line per run of equal bytes, giving first
// entry, last entry and value, and that this text is saved as a file in a given folder. The
// recordings are built by appending bytes, and the caller must release each with replay_free. The
// failure tests block the save at different stages and look at what is left on disk.
replay make_recording(const std::vector<uint8_t>& bytes) {
    replay rec = {};
    for (uint8_t b : bytes) EXPECT_EQ(replay_append(&rec, b), 1);
    return rec;
}
// The value 0 comes back at the end, so runs must be split by position and not grouped by value.
const std::vector<uint8_t> kRoute = {0x00, 0x00, 0x01, 0x01, 0x01, 0x40, 0x00};
}  // namespace

TEST(SessionRoute, LinesOfRuns) {
    EXPECT_EQ(route_text(kRoute.data(), 7), "1 2 0\n3 5 1\n6 6 64\n7 7 0\n");
    const uint8_t one[] = {0x25};
    EXPECT_EQ(route_text(one, 1), "1 1 37\n");
    std::vector<uint8_t> same(1000, 0x10);
    EXPECT_EQ(route_text(same.data(), 1000), "1 1000 16\n");
    // With no entries there is no line at all, and the pointer may be null.
    EXPECT_EQ(route_text(nullptr, 0), "");
}

// Written and read back the way the navigation self-test reads it.
TEST(SessionRoute, FileOfTheExampleRecording) {
    std::wstring dir = fresh_folder();
    std::wstring path = dir + kSep + L"coverage-last-route.txt";
    remove_file(path);
    replay rec = make_recording(kRoute);
    testing::internal::CaptureStderr();
    ASSERT_EQ(save_coverage_route(dir.c_str(), &rec), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[coverage] input-only reproduction: " + narrow(path) + "\n");
    EXPECT_FALSE(exists(path + L".tmp"));

    FILE* f = open(path, L"r");
    ASSERT_NE(f, nullptr);
    const unsigned expected[4][3] = {{1, 2, 0}, {3, 5, 1}, {6, 6, 64}, {7, 7, 0}};
    for (const auto& line : expected) {
        unsigned a = 0, b = 0, c = 0;
        ASSERT_EQ(std::fscanf(f, "%u %u %u", &a, &b, &c), 3);
        EXPECT_EQ(a, line[0]);
        EXPECT_EQ(b, line[1]);
        EXPECT_EQ(c, line[2]);
    }
    unsigned extra = 0;
    // The scan skips the final newline and must then meet the end of the file; a fifth line would
    // return 1 instead.
    EXPECT_EQ(std::fscanf(f, "%u", &extra), EOF);
    std::fclose(f);
    replay_free(&rec);
}

TEST(SessionRoute, FailuresKeepThePreviousFile) {
    std::wstring dir = fresh_folder();
    std::wstring path = dir + kSep + L"coverage-last-route.txt";
    // This is not valid route text, so even a partial rewrite would show in the byte comparison.
    const std::vector<uint8_t> old = {'o', 'l', 'd', '\n'};
    write_bytes(path, old);

    // An empty recording is refused, rather than replacing the file with an empty one.
    replay empty = {};
    EXPECT_EQ(save_coverage_route(dir.c_str(), &empty), 0);
    EXPECT_EQ(read_bytes(path), old);

    // The temporary cannot be created.
    replay rec = make_recording(kRoute);
    // A directory at that name stops the file from being opened for writing, whatever the user's
    // rights.
    make_dir(path + L".tmp");
    EXPECT_EQ(save_coverage_route(dir.c_str(), &rec), 0);
    EXPECT_EQ(read_bytes(path), old);
    remove_dir(path + L".tmp");

    // The folder does not exist.
    std::wstring missing = dir + kSep + L"missing";
    EXPECT_EQ(save_coverage_route(missing.c_str(), &rec), 0);
    replay_free(&rec);
}

// A directory standing at the route's name: the move fails and no temporary stays behind.
TEST(SessionRoute, UnreplaceableTargetLeavesNoTemporary) {
    std::wstring dir = fresh_folder();
    std::wstring path = dir + kSep + L"coverage-last-route.txt";
    make_dir(path);
    replay rec = make_recording(kRoute);
    EXPECT_EQ(save_coverage_route(dir.c_str(), &rec), 0);
    EXPECT_TRUE(is_dir(path));
    // Here nothing stood in the way of creating the temporary, so its absence covers the clean-up
    // after a failed move.
    EXPECT_FALSE(exists(path + L".tmp"));
    remove_dir(path);
    replay_free(&rec);
}
