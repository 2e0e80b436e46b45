// Machine state, power-on and cartridge loading.
#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime_test_util.h"

namespace {

using StateTest = RuntimeTest;

// A field that glue_init skipped would keep its dirty value and fail its check below; the fill
// bytes 0xA5 and 0x5A are nonzero, so they cannot pass for cleared memory.
TEST_F(StateTest, PowerOnGivesTheFixedStartingState) {
    // Dirty everything power-on resets first.
    std::memset(&g_z80, 0xA5, sizeof g_z80);
    std::memset(g_ram, 0x5A, sizeof g_ram);
    g_bank[0] = 9;
    g_io_control = 0;
    g_pad1 = 0x7F;
    g_pad2 = 0x3F;
    g_step_irq_pending = g_console_nmi_pending = 1;
    g_console_nmi_count = 4;
    g_frame = 77;
    g_psg_cyc = 1234;
    g_hybrid_calls = g_hybrid_cyc = 3;
    g_vdpw_pos = 99;
    g_miss_count = 6;

    glue_init(0, 5);

    const uint8_t *image = reinterpret_cast<const uint8_t *>(&g_z80);
    // The first 40 bytes are tested raw, which covers the fields without naming them. Bytes 20 and
    // 21 hold sp, which starts at 0xDFF0 and not at zero, so they are left out here and checked by
    // name after the loop.
    for (int i = 0; i < 40; ++i) {
        if (i == 20 || i == 21) continue;  // sp
        EXPECT_EQ(image[i], 0) << "register image byte " << i;
    }
    EXPECT_EQ(g_z80.sp, 0xDFF0);
    EXPECT_EQ(g_z80.pc, 0);
    EXPECT_EQ(g_z80.cycles, 0u);
    for (uint8_t b : g_ram) ASSERT_EQ(b, 0);
    EXPECT_EQ(g_bank[0], 0u);
    EXPECT_EQ(g_bank[1], 1u);
    EXPECT_EQ(g_bank[2], 2u);
    EXPECT_EQ(g_io_control, 0xFF);
    EXPECT_EQ(g_pad1, 0);
    EXPECT_EQ(g_pad2, 0);
    EXPECT_EQ(g_next_line_cyc, 228u);
    EXPECT_EQ(g_sync_deadline, 228u);
    EXPECT_EQ(g_frame, 0u);
    EXPECT_EQ(g_frame_limit, 5u);
    EXPECT_EQ(g_psg_cyc, 0u);
    EXPECT_EQ(g_step_irq_pending, 0);
    EXPECT_EQ(g_console_nmi_pending, 0);
    EXPECT_EQ(g_console_nmi_count, 0u);
    EXPECT_EQ(g_hybrid_calls, 0u);
    EXPECT_EQ(g_hybrid_cyc, 0u);
    EXPECT_EQ(g_vdpw_pos, 0u);
    EXPECT_EQ(g_miss_count, 0);
    ASSERT_NE(g_miss_seen, nullptr);
    EXPECT_EQ(g_vdp_obs, &vdp_write_obs);
    EXPECT_EQ(g_vdp.regs[2], 0xFF);
    EXPECT_EQ(g_vdp.line_counter, 255);
    // On the SN76489 a volume value of 15 is full attenuation, so the channel starts silent.
    EXPECT_EQ(s_sn.vol[0], 15);
    EXPECT_EQ(g_is_gg, 0);

    // Both rates follow from a 3,579,545 Hz clock: divided by 59,736 cycles per frame (262 lines
    // of 228) it gives 59.9227, and divided by 16 it gives 223,721.56, expected here as the
    // integer 223,721.
    EXPECT_EQ(glue_frame_rate(), 59.92274340431231);
    EXPECT_EQ(glue_audio_sample_rate(), 223721);

    glue_init(0x101, 0);  // only the low byte selects Game Gear mode
    EXPECT_EQ(g_is_gg, 1);
    EXPECT_EQ(g_vdp.gg_mode, 1);
}

TEST_F(StateTest, PowerOnKeepsProcessCountersCallbacksAndMode) {
    // SetUp turned native-only on, so a glue_init that switched it on again would be caught by the
    // check for 0.
    glue_require_native(0);
    g_irq_taken = 41;
    g_io_in_count[0xBF] = 7;
    g_io_out_count[0x7F] = 8;
    g_frame_ic = 12;
    g_dbg_pc = 0x1234;
    auto cb = [](const uint32_t *, int32_t, int32_t) -> int32_t { return 0; };
    glue_set_frame_callback(cb);
    glue_init(0, 0);
    EXPECT_EQ(g_native_only, 0);
    EXPECT_EQ(g_irq_taken, 41u);
    EXPECT_EQ(g_io_in_count[0xBF], 7u);
    EXPECT_EQ(g_io_out_count[0x7F], 8u);
    EXPECT_EQ(g_frame_ic, 12u);
    EXPECT_EQ(g_dbg_pc, 0x1234);
    EXPECT_EQ(g_frame_cb, cb);
}

TEST_F(StateTest, TwoPowerOnsGiveIdenticalStateAndHash) {
    install_image(make_image(GLUE_ROM_SIZE, 3));
    glue_init(0, 0);
    const uint64_t h1 = glue_state_hash();
    z80_regs regs1 = g_z80;
    // A byte copy, so that the later memcmp covers the whole struct, any padding included.
    std::vector<uint8_t> vdp1(reinterpret_cast<uint8_t *>(&g_vdp),
                              reinterpret_cast<uint8_t *>(&g_vdp) + sizeof g_vdp);

    // Run a little and change machine state in between.
    seam_set_default(nop_in_bank0);
    // The limit of two frames is what makes glue_run_step return; the NOP handler gives it code to
    // run until then.
    glue_init(0, 2);
    // Two writes to the control port form one VDP command: 0x81 has top bits 10, a register write,
    // and low bits 1, so register 1 receives 0x34.
    sms_io_out(0xBF, 0x34);
    sms_io_out(0xBF, 0x81);
    sms_write8(0xC123, 0x77);
    sms_io_out(0x7F, 0x90);
    glue_set_pad1(0x40);
    glue_run_step();
    // Shows that the hash reacts to the changes; without this the equality after the last power-on
    // would prove little.
    EXPECT_NE(glue_state_hash(), h1);

    glue_init(0, 0);
    EXPECT_EQ(std::memcmp(&regs1, &g_z80, sizeof g_z80), 0);
    EXPECT_EQ(std::memcmp(vdp1.data(), &g_vdp, sizeof g_vdp), 0);
    EXPECT_EQ(glue_state_hash(), h1);
}

// Writes `bytes` under a file name with characters outside ASCII and loads it by its UTF-16
// name.
static bool load_wide(const std::vector<uint8_t> &bytes) {
#ifdef _WIN32
    const wchar_t *wide = L"cartucho-\u00e7\u00e3o-\u65e5\u672c.sms";
    FILE *f = _wfopen(wide, L"wb");
#else
    const char16_t *wide = u"cartucho-\u00e7\u00e3o-\u65e5\u672c.sms";
    // The file is created under the UTF-8 bytes of the name (U+00E7 is C3 A7), so the load
    // succeeds if the loader turns the UTF-16 name into those same bytes.
    FILE *f = std::fopen("cartucho-\xc3\xa7\xc3\xa3o-\xe6\x97\xa5\xe6\x9c\xac.sms", "wb");
#endif
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return glue_load_rom_wide(wide);
}

TEST_F(StateTest, ValidatedLoadAcceptsOnlyTheRightSizeAndChecksum) {
    std::vector<uint8_t> good = make_image(GLUE_ROM_SIZE, 11);
    force_crc32(good, GLUE_ROM_CRC32);
    ASSERT_EQ(quivra_crc32(good.data(), good.size()), 0x01D67C0Bu);

    // A previous image that every refused load must leave in place.
    std::vector<uint8_t> previous = make_image(1000, 5);
    install_image(previous);

    std::vector<uint8_t> short_by_one(good.begin(), good.end() - 1);
    std::vector<uint8_t> long_by_one = good;
    long_by_one.push_back(0);
    std::vector<uint8_t> wrong_crc = good;
    // One flipped bit always changes a CRC-32, and the size stays right, so the checksum alone can
    // refuse this image.
    wrong_crc[100] ^= 1;
    struct Case {
        const char *what;
        const std::vector<uint8_t> *bytes;
    } refused[] = {{"262,143 bytes", &short_by_one},
                   {"262,145 bytes", &long_by_one},
                   {"wrong CRC", &wrong_crc}};
    for (const Case &c : refused) {
        EXPECT_FALSE(load_wide(*c.bytes)) << c.what;
        EXPECT_EQ(glue_rom_size(), 1000u) << c.what;
        EXPECT_EQ(std::memcmp(g_rom, previous.data(), previous.size()), 0) << c.what;
    }

    // A missing file is refused without a message here, unlike in glue_load_rom, which reports it
    // on stderr.
    testing::internal::CaptureStderr();
#ifdef _WIN32
    EXPECT_FALSE(glue_load_rom_wide(L"missing.sms"));
#else
    EXPECT_FALSE(glue_load_rom_wide(u"missing.sms"));
#endif
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(glue_rom_size(), 1000u);

    EXPECT_TRUE(load_wide(good));
    EXPECT_EQ(glue_rom_size(), 262144u);
    EXPECT_EQ(std::memcmp(g_rom, good.data(), good.size()), 0);
}

TEST_F(StateTest, UnvalidatedLoadReplacesTheImageBeforeReading) {
    std::vector<uint8_t> previous = make_image(3000, 8);
    install_image(previous);

    // Refused before anything is allocated: the previous image stays.
    ASSERT_TRUE(write_file("empty.bin", {}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(glue_load_rom("empty.bin"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[runner] empty ROM\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(glue_load_rom("no-such-file.sms"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[runner] cannot open ROM no-such-file.sms\n");

    EXPECT_EQ(glue_rom_size(), 3000u);
    EXPECT_EQ(std::memcmp(g_rom, previous.data(), previous.size()), 0);

    // Any size is taken, without a checksum test, and becomes the image whole.
    std::vector<uint8_t> odd = make_image(12345, 9);
    ASSERT_TRUE(write_file("odd.bin", odd));
    EXPECT_EQ(glue_load_rom("odd.bin"), 1);
    EXPECT_EQ(glue_rom_size(), 12345u);
    EXPECT_EQ(std::memcmp(g_rom, odd.data(), odd.size()), 0);

#ifndef _WIN32
    // A length no allocation can hold (a sparse file of 1 TiB): the previous image is released
    // first, so the machine is left without one and reads FF.
    const char *huge = "huge.bin";
    FILE *f = std::fopen(huge, "wb");
    ASSERT_NE(f, nullptr);
    // ftruncate sets the length to 2 to the power 40 bytes without writing data; where the file
    // system refuses that, the block below is skipped.
    const bool sparse = ftruncate(fileno(f), static_cast<off_t>(1) << 40) == 0;
    std::fclose(f);
    if (sparse) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(glue_load_rom(huge), 0);
        // Taken outside the conditional check, because the capture must be ended in either build.
        const std::string said = testing::internal::GetCapturedStderr();
#ifndef __SANITIZE_ADDRESS__
        // (AddressSanitizer writes its own line about the refused allocation.)
        EXPECT_EQ(said, "");
#endif
        EXPECT_EQ(glue_rom_size(), 0u);
        EXPECT_EQ(g_rom, nullptr);
        EXPECT_EQ(sms_read8(0x0100), 0xFF);
    }
    std::remove(huge);
#endif
}

}  // namespace
