// Dispatch misses: report, log, manifest and its reload, entry trail, statistics.
#include <sys/stat.h>

#include <cstring>
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "runtime_test_util.h"

namespace {

using MissTest = RuntimeTest;

// FNV-1a 32 of the 256 bytes from addr as the bus shows them.
uint32_t signature_of(uint16_t addr) {
    uint32_t h = 0x811C9DC5u;
    for (int k = 0; k < 256; ++k) {
        h ^= sms_read8(static_cast<uint16_t>(addr + k));
        h *= 0x01000193u;
    }
    return h;
}

// The driver's end line after a run that ended at frame 0 with `misses` first misses.
std::string end_line(int misses) {
    return "[aot] frames=0 misses=" + std::to_string(misses) + " irq=" + std::to_string(g_irq_taken) +
           ", interpreter disabled\n";
}

std::string manifest_line(uint16_t addr, int b0, int b1, int b2, uint32_t sig) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04X %02X %02X %02X %08X\n", addr, b0, b1, b2, sig);
    return buf;
}

// Runs into a miss at `addr` (native-only on) and returns what went to stderr.
std::string run_to_miss_at(uint16_t addr) {
    g_z80.pc = addr;
    testing::internal::CaptureStderr();
    glue_run_step();
    return testing::internal::GetCapturedStderr();
}

TEST_F(MissTest, FirstMissIsReportedLoggedAndListed) {
    EXPECT_EQ(sms_code_signature(0x1234), signature_of(0x1234));

    std::string err = run_to_miss_at(0x1234);
    EXPECT_EQ(err,
              "[dispatch] miss 0x1234 (frame 0) -> hybrid\n"
              "  entry trail (newest->oldest):\n" + end_line(1));
    EXPECT_EQ(read_text("dispatch_misses.log"), "0x1234  ; from\n");
#ifdef _WIN32
    // Text files: Windows line ends on Windows.
    EXPECT_EQ(read_file("dispatch_misses.log").size(), std::string("0x1234  ; from\r\n").size());
#endif
    EXPECT_EQ(read_text("dispatch_manifest.txt"),
              manifest_line(0x1234, 0, 1, 2, signature_of(0x1234)));
    EXPECT_EQ(glue_dispatch_miss_count(), 1);
    EXPECT_EQ(g_z80.pc, 0x1234);
}

TEST_F(MissTest, RepeatsAreNotReportedAndNewBankSetsAreListed) {
    run_to_miss_at(0x1234);
    std::string manifest = read_text("dispatch_manifest.txt");

    EXPECT_EQ(run_to_miss_at(0x1234), end_line(1));
    EXPECT_EQ(read_text("dispatch_manifest.txt"), manifest);

    g_bank[2] = 0x107;  // the manifest keeps the low byte
    EXPECT_EQ(run_to_miss_at(0x1234), end_line(1));
    manifest += manifest_line(0x1234, 0, 1, 7, signature_of(0x1234));
    EXPECT_EQ(read_text("dispatch_manifest.txt"), manifest);
    EXPECT_EQ(read_text("dispatch_misses.log"), "0x1234  ; from\n");
#ifdef _WIN32
    // Text files: Windows line ends on Windows.
    EXPECT_EQ(read_file("dispatch_misses.log").size(), std::string("0x1234  ; from\r\n").size());
#endif

    // A new power-on reports it again, deletes the log, and the reloaded manifest
    // suppresses a second line.
    glue_init(0, 0);
    EXPECT_FALSE(file_exists("dispatch_misses.log"));
    EXPECT_EQ(g_manifest_n, 2);
    std::string err = run_to_miss_at(0x1234);
    EXPECT_NE(err.find("[dispatch] miss 0x1234 (frame 0) -> hybrid\n"), std::string::npos);
    EXPECT_EQ(read_text("dispatch_manifest.txt"), manifest);
    EXPECT_EQ(read_text("dispatch_misses.log"), "0x1234  ; from\n");
#ifdef _WIN32
    // Text files: Windows line ends on Windows.
    EXPECT_EQ(read_file("dispatch_misses.log").size(), std::string("0x1234  ; from\r\n").size());
#endif
}

TEST_F(MissTest, WithoutTheFirstMissMapEveryMissIsReportedAndCounted) {
    uint8_t *const map = g_miss_seen;
    g_miss_seen = nullptr;  // as before the first power-on, or after a failed allocation
    std::string first = run_to_miss_at(0x1234);
    std::string second = run_to_miss_at(0x1234);
    g_miss_seen = map;
    EXPECT_NE(first.find("[dispatch] miss 0x1234 (frame 0) -> hybrid\n"), std::string::npos);
    EXPECT_NE(second.find("[dispatch] miss 0x1234 (frame 0) -> hybrid\n"), std::string::npos);
    EXPECT_EQ(glue_dispatch_miss_count(), 2);
    EXPECT_EQ(read_text("dispatch_misses.log"), "0x1234  ; from\n0x1234  ; from\n");
    // The manifest still lists the address once.
    EXPECT_EQ(read_text("dispatch_manifest.txt"),
              manifest_line(0x1234, 0, 1, 2, signature_of(0x1234)));
}

TEST_F(MissTest, ReportListsTheNewestTrailEntries) {
    const uint32_t pos = g_enter_pos;
    for (uint16_t a : {0x0100, 0x0200, 0x0300, 0x0400}) sms_trail_push(a);
    std::string err = run_to_miss_at(0x2000);
    EXPECT_NE(err.find("  entry trail (newest->oldest): 0400 0300 0200 0100\n"), std::string::npos);
    EXPECT_EQ(read_text("dispatch_misses.log"), "0x2000  ; from 0400 0300 0200 0100\n");

    for (int i = 0; i < 16; ++i) sms_trail_push(static_cast<uint16_t>(0x1000 + i));
    err = run_to_miss_at(0x2001);
    EXPECT_NE(err.find("  entry trail (newest->oldest): 100F 100E 100D 100C 100B 100A 1009 1008 "
                       "1007 1006 1005 1004\n"),
              std::string::npos);
    EXPECT_EQ(read_text("dispatch_misses.log"),
              "0x2000  ; from 0400 0300 0200 0100\n0x2001  ; from 100F 100E 100D 100C\n");
    EXPECT_EQ(g_enter_pos, pos + 20);  // a native-only miss pushes nothing
}

// The one trail printer behind the miss report, the ring dump, the VRAM watch and the entry
// order: the newest entries first, or the same entries from the oldest on, across the wrap
// of the ring.
TEST_F(MissTest, TrailIsWrittenNewestFirstOrOldestFirst) {
    g_enter_pos = 0;
    testing::internal::CaptureStderr();
    sms_trail_write(stderr, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sms_trail_count(), 0u);

    for (uint32_t i = 0; i < SMS_TRAIL_SIZE + 3; ++i) sms_trail_push(static_cast<uint16_t>(i));
    EXPECT_EQ(sms_trail_count(), SMS_TRAIL_SIZE);
    testing::internal::CaptureStderr();
    sms_trail_write(stderr, 3);
    std::fputc('|', stderr);
    sms_trail_write(stderr, 3, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), " 0402 0401 0400| 0400 0401 0402");

    testing::internal::CaptureStderr();
    sms_trail_write(stderr, SMS_TRAIL_SIZE + 10, true);
    const std::string all = testing::internal::GetCapturedStderr();
    EXPECT_EQ(all.size(), 5u * SMS_TRAIL_SIZE);
    EXPECT_EQ(all.substr(0, 10), " 0003 0004");       // the oldest kept: three were overwritten
    EXPECT_EQ(all.substr(all.size() - 5), " 0402");
}

TEST_F(MissTest, ManifestReloadStopsAtADamagedLine) {
    // With a line of four numbers, reading records across line ends would take the next
    // line's address as this line's signature and shift every later record.
    ASSERT_TRUE(write_text("dispatch_manifest.txt",
                           "1234 00 01 02 DEADBEEF\n"
                           "2345 00 01 02\n"
                           "3456 00 01 02 CAFEF00D\n"));
    glue_init(0, 0);
    ASSERT_EQ(g_manifest_n, 1);
    EXPECT_EQ(g_manifest[0].addr, 0x1234);
    EXPECT_EQ(g_manifest[0].sig, 0xDEADBEEFu);

    // Windows line ends, wide values (low bits kept) and duplicates are taken as they are.
    ASSERT_TRUE(write_text("dispatch_manifest.txt",
                           "1234 00 01 02 DEADBEEF\r\n"
                           "12345 100 01 FF 1CAFEF00D\r\n"
                           "1234 00 01 02 DEADBEEF\r\n"));
    glue_init(0, 0);
    ASSERT_EQ(g_manifest_n, 3);
    EXPECT_EQ(g_manifest[1].addr, 0x2345);
    EXPECT_EQ(g_manifest[1].bank[0], 0);
    EXPECT_EQ(g_manifest[1].bank[2], 0xFF);
    EXPECT_EQ(g_manifest[1].sig, 0xCAFEF00Du);

    // Text after a line's fifth number begins no record: that line's record is taken and the
    // reload ends there, as a scan of five numbers at a time would end at it.
    ASSERT_TRUE(write_text("dispatch_manifest.txt",
                           "1234 00 01 02 DEADBEEF\n"
                           "2345 00 01 02 CAFEF00D extra\n"
                           "3456 00 01 02 CAFEF00D\n"));
    glue_init(0, 0);
    ASSERT_EQ(g_manifest_n, 2);
    EXPECT_EQ(g_manifest[1].addr, 0x2345);
    EXPECT_EQ(g_manifest[1].sig, 0xCAFEF00Du);

    // Within a line the numbers are read as the scanner reads them: a line of any length, signs
    // (a minus giving the value's complement), a "0x" before a number, and a number too wide
    // for 64 bits.
    ASSERT_TRUE(write_text("dispatch_manifest.txt",
                           "1234 00 01 02 DEADBEEF\n" + std::string(300, ' ') + std::string(100, '0') +
                               "5678 00 01 02 DEADBEEF\n"
                               "+6789 -1 01 0x02 -2\n"
                               "789A 00 01 02 123456789ABCDEF0123\n"));
    glue_init(0, 0);
    ASSERT_EQ(g_manifest_n, 4);
    EXPECT_EQ(g_manifest[1].addr, 0x5678);
    EXPECT_EQ(g_manifest[2].addr, 0x6789);
    EXPECT_EQ(g_manifest[2].bank[0], 0xFF);
    EXPECT_EQ(g_manifest[2].bank[2], 2);
    EXPECT_EQ(g_manifest[2].sig, 0xFFFFFFFEu);
    EXPECT_EQ(g_manifest[3].addr, 0x789A);
    EXPECT_EQ(g_manifest[3].sig, 0xFFFFFFFFu);  // beyond 64 bits: all ones

    // Blank lines hold no record: the records after them still load (a manifest edited by
    // hand and then appended to would otherwise grow by the same lines at every run).
    ASSERT_TRUE(write_text("dispatch_manifest.txt",
                           "1234 00 01 02 DEADBEEF\n"
                           "\n"
                           "  \r\n"
                           "4567 00 01 03 CAFEF00D\n"));
    glue_init(0, 0);
    ASSERT_EQ(g_manifest_n, 2);
    EXPECT_EQ(g_manifest[1].addr, 0x4567);
    EXPECT_EQ(g_manifest[1].bank[2], 3);

    // A reloaded entry suppresses its line.
    const std::string before = read_text("dispatch_manifest.txt");
    run_to_miss_at(0x1234);
    EXPECT_EQ(read_text("dispatch_manifest.txt"), before);
}

TEST_F(MissTest, ManifestHoldsAtMost4096Entries) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += manifest_line(static_cast<uint16_t>(i), 0, 1, 2, 0x11111111);
    ASSERT_TRUE(write_text("dispatch_manifest.txt", text));
    glue_init(0, 0);
    EXPECT_EQ(g_manifest_n, 4096);
    std::string err = run_to_miss_at(0xC000);
    EXPECT_NE(err.find("[dispatch] miss 0xC000"), std::string::npos);  // still reported
    EXPECT_EQ(read_text("dispatch_manifest.txt"), text);                // but not listed
}

TEST_F(MissTest, MissStatisticsRecordEveryEvent) {
    const int32_t saved = g_mb_on;
    g_mb_on = 1;
    const uint32_t pos = g_mb_pos;
    g_frame = 5;
    for (int i = 0; i < 3; ++i) run_to_miss_at(0x3000);
    EXPECT_EQ(g_mb_pos, pos + 3);
    const miss_event &ev = g_mb_ring[(pos + 2) % SMS_MISS_RING];
    EXPECT_EQ(ev.frame, 5u);
    EXPECT_EQ(ev.addr, 0x3000);
    EXPECT_EQ(ev.bank[2], 2);
    EXPECT_EQ(ev.sig, signature_of(0x3000));
    EXPECT_EQ(glue_dispatch_miss_count(), 1);
    g_mb_on = saved;
}

TEST_F(MissTest, UnwritableFilesDoNotStopTheHandler) {
    // The manifest name taken by a folder: the entry stays in memory only.
#ifdef _WIN32
    ASSERT_EQ(_mkdir("dispatch_manifest.txt"), 0);
#else
    ASSERT_EQ(mkdir("dispatch_manifest.txt", 0755), 0);
#endif
    glue_init(0, 0);
    EXPECT_EQ(g_manifest_n, 0);
    run_to_miss_at(0x1111);
    EXPECT_EQ(g_manifest_n, 1);
    EXPECT_EQ(glue_dispatch_miss_count(), 1);
#ifdef _WIN32
    _rmdir("dispatch_manifest.txt");
#else
    rmdir("dispatch_manifest.txt");
#endif
}

}  // namespace
