// Frame diagnostics, dump files and their PNG picture, the video write record and watch.
#include <sys/stat.h>

#include <cstring>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime_test_util.h"

#ifdef QUIVRA_HAVE_ZLIB
#include <zlib.h>
#endif
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

// The environment switches are read once per process, so they are set before any test runs.
struct DiagnosticEnvironment {
    // The object s_environment at namespace scope runs this constructor during static
    // initialization, before main, so the values hold for the whole process and not for single
    // tests. The tests below depend on them: the trail dump test runs to frame 5, and the watch
    // test writes address 3F00 in frame 7. Change a value here and its test must change too.
    DiagnosticEnvironment() {
#ifdef _WIN32
        set_env("SMS_IC_TRACE", "1");  // an empty value would remove the variable here
#else
        set_env("SMS_IC_TRACE", "");  // presence alone switches the line on
#endif
        set_env("SMS_RING_DUMP_FRAME", "5");
        set_env("SMS_VRAM_WATCH", "13F00");
        set_env("SMS_VRAM_WATCH_FRAME", "7");
    }
} s_environment;

using DiagTest = RuntimeTest;

// Reads a big-endian word, the byte order of PNG lengths, sizes and CRCs. There is no bounds
// check: at + 3 must lie inside v.
uint32_t be32(const std::vector<uint8_t> &v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}

// Image data of a PNG row by row: filter byte 0, then R, G, B.
std::vector<uint8_t> raw_rows(const uint32_t *pixels, int w, int h) {
    // The top byte of a pixel (alpha) is dropped, so a row takes 1 + 3 * w bytes. For 256 x 192
    // that is 769 * 192 = 147,648 bytes.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixels[y * w + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    return raw;
}

// Checks the PNG of a 256 x 192 picture byte for byte and returns its IDAT data.
std::vector<uint8_t> check_png_bytes(const std::vector<uint8_t> &f, const uint32_t *pixels) {
    const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature 8, IHDR chunk 25 (13 data bytes and 12 for length, type and CRC), 12 around the
    // IDAT data, and 12 for an empty IEND. The 147,669 data bytes are 2 of zlib header, 3 block
    // headers of 5, 147,648 of rows and 4 of Adler-32.
    EXPECT_EQ(f.size(), 8u + 25 + 12 + 147669 + 12);
    // EXPECT_EQ does not stop the function, and ASSERT_EQ cannot be used in one that returns a
    // value. This return keeps the fixed offsets below from reading outside a short or missing
    // file.
    if (f.size() != 8u + 25 + 12 + 147669 + 12) return {};
    EXPECT_EQ(std::memcmp(f.data(), sig, 8), 0);

    EXPECT_EQ(be32(f, 8), 13u);
    EXPECT_EQ(std::memcmp(&f[12], "IHDR", 4), 0);
    EXPECT_EQ(be32(f, 16), 256u);
    EXPECT_EQ(be32(f, 20), 192u);
    // 8 bits per channel, colour type 2 (RGB without alpha), then the compression, filter and
    // interlace methods, all 0.
    const uint8_t ihdr_tail[5] = {8, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&f[24], ihdr_tail, 5), 0);
    // A chunk's CRC covers its type and data but not its length, hence 4 + 13 = 17 bytes from
    // offset 12.
    EXPECT_EQ(be32(f, 29), quivra_crc32(&f[12], 17));

    const size_t idat = 33;
    EXPECT_EQ(be32(f, idat), 147669u);
    EXPECT_EQ(std::memcmp(&f[idat + 4], "IDAT", 4), 0);
    std::vector<uint8_t> z(f.begin() + idat + 8, f.begin() + idat + 8 + 147669);
    EXPECT_EQ(be32(f, idat + 8 + 147669), quivra_crc32(&f[idat + 4], 4 + 147669));

    // zlib header, then stored blocks of 65,535, 65,535 and 16,578 bytes, then Adler-32.
    std::vector<uint8_t> raw = raw_rows(pixels, 256, 192);
    EXPECT_EQ(raw.size(), 147648u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    size_t at = 2, done = 0;
    // A stored block has a 16-bit length, so 65,535 bytes is its limit; 147,648 - 2 * 65,535
    // leaves 16,578 for the last.
    const uint32_t lens[3] = {65535, 65535, 16578};
    for (int b = 0; b < 3; ++b) {
        // Bit 0 marks the final block and the two type bits are 0 for stored data. The rest of the
        // byte is padding, so the header byte is 1 on the last block and 0 before it.
        EXPECT_EQ(z[at], b == 2 ? 1 : 0) << "block " << b;
        // Deflate stores the length low byte first, unlike the PNG fields around it, followed by
        // its complement: 16,578 is 40C2, so the second word is BF3D.
        uint32_t len = z[at + 1] | (z[at + 2] << 8), nlen = z[at + 3] | (z[at + 4] << 8);
        EXPECT_EQ(len, lens[b]);
        EXPECT_EQ(nlen, (~lens[b]) & 0xFFFF);
        EXPECT_EQ(std::memcmp(&z[at + 5], &raw[done], lens[b]), 0) << "block " << b;
        at += 5 + lens[b];
        done += lens[b];
    }
    // Adler-32 runs over the uncompressed rows, filter bytes included. The first sum starts at 1,
    // both are kept modulo 65,521, and the second sum goes in the high half. After the three
    // blocks the position is 2 + 15 + 147,648, where the last four bytes begin.
    uint32_t a = 1, s = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        s = (s + a) % 65521;
    }
    EXPECT_EQ(be32(z, at), (s << 16) | a);

    const size_t iend = idat + 12 + 147669;
    // An empty chunk has no data to vary, so its CRC, taken over the four type letters, is a
    // constant.
    const uint8_t iend_chunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(std::memcmp(&f[iend], iend_chunk, 12), 0);
    return z;
}

// Decodes the IDAT data with zlib and compares the pixels (zlib is built for the native
// tree only).
void check_png_decodes(const std::vector<uint8_t> &z, const uint32_t *pixels) {
#ifdef QUIVRA_HAVE_ZLIB
    // The 16 spare bytes let a stream that is slightly too long decode fully and fail on the
    // length comparison, with the actual length shown.
    std::vector<uint8_t> out(147648 + 16);
    uLongf out_len = out.size();
    ASSERT_EQ(uncompress(out.data(), &out_len, z.data(), z.size()), Z_OK);
    ASSERT_EQ(out_len, 147648u);
    for (int y = 0; y < 192; ++y) {
        // A row is 769 bytes: the filter byte, then 256 * 3 colour bytes.
        ASSERT_EQ(out[y * 769], 0) << "row " << y;
        for (int x = 0; x < 256; ++x) {
            const uint8_t *p = &out[y * 769 + 1 + x * 3];
            uint32_t rgb = (uint32_t(p[0]) << 16) | (p[1] << 8) | p[2];
            ASSERT_EQ(rgb, pixels[y * 256 + x] & 0xFFFFFF) << x << "," << y;
        }
    }
#else
    (void)z;
    (void)pixels;
#endif
}

TEST_F(DiagTest, PngOfAFrameIsStoredDeflateWithAdler32) {
    std::vector<uint32_t> pixels(256 * 192, 0xFF102030u);
    // The comma operator makes the write finish before the file is read; as two separate arguments
    // their order would not be fixed.
    std::vector<uint8_t> z = check_png_bytes((png_write_argb("flat.png", pixels.data(), 256, 192),
                                              read_file("flat.png")),
                                             pixels.data());
    check_png_decodes(z, pixels.data());

    // One flat colour cannot reveal swapped or shifted pixels, so each pixel now gets scattered
    // bits: pixel 1 has R, G, B = 9E, 37, 79. The top byte is nonzero and must leave no trace in
    // the file.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xAB000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_TRUE(png_write_argb("noise.png", pixels.data(), 256, 192));
    z = check_png_bytes(read_file("noise.png"), pixels.data());
    check_png_decodes(z, pixels.data());
}

TEST_F(DiagTest, EmptyChunkIsLengthTypeAndCrc) {
    FILE *f = std::fopen("iend.bin", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(png_write_chunk(f, "IEND", nullptr, 0));
    // Closing flushes the buffered bytes; read before this, the file could still be empty.
    std::fclose(f);
    const std::vector<uint8_t> want = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(read_file("iend.bin"), want);
}

// Something on screen: a tile pattern, colours and a sprite, display on.
void paint_screen() {
    // i * 37 alone repeats every 256 bytes. The added i >> 7 shifts each repeat, so byte 0 is 0
    // and byte 256 is 2, and data read from a wrong page shows up.
    for (int i = 0; i < 16384; ++i) g_vdp.vram[i] = uint8_t(i * 37 + (i >> 7));
    // The dump test relies on these values: colour 1 is 05, binary 00 01 01, reported as 1,1,0.
    for (int i = 0; i < 32; ++i) g_vdp.cram[i] = uint8_t(i * 5);
    // The report checked in the dump test depends on these registers: bit 6 of register 1 gives
    // disp=1, 0E in register 2 gives base=3800, and 13 in register 9 gives vscroll=19.
    g_vdp.regs[1] = 0x40;
    g_vdp.regs[2] = 0x0E;
    g_vdp.regs[7] = 0x03;
    g_vdp.regs[8] = 0x21;
    g_vdp.regs[9] = 0x13;
}

TEST_F(DiagTest, FrameDumpWritesEveryFileAndReports) {
    // The frame limit of 1 ends the run at the end of the frame that is dumped, so the state
    // compared below is still the dumped one.
    glue_init(0, 1);
    seam_set_default(nop_in_bank0);
    paint_screen();
    glue_set_dump(1, "shot");
    testing::internal::CaptureStderr();
    glue_run_step();
    std::string err = testing::internal::GetCapturedStderr();
    // Switches the dump off again, with a frame number no run reaches, so that the request does
    // not outlast this test.
    glue_set_dump(~0ull, nullptr);

    EXPECT_EQ(read_file("shot.vram"), std::vector<uint8_t>(g_vdp.vram, g_vdp.vram + 16384));
    EXPECT_EQ(read_file("shot.cram"), std::vector<uint8_t>(g_vdp.cram, g_vdp.cram + 64));
    EXPECT_EQ(read_file("shot.regs"), std::vector<uint8_t>(g_vdp.regs, g_vdp.regs + 16));
    EXPECT_EQ(read_file("shot.ram"), std::vector<uint8_t>(g_ram, g_ram + 8192));
    std::string cpu = read_text("shot.cpu");
    EXPECT_EQ(cpu.rfind("a=0\nf=0\n", 0), 0u);
    // The CPU file is decimal: 57328 is DFF0.
    EXPECT_NE(cpu.find("\nsp=57328\npc=" + std::to_string(g_dbg_pc) + "\n"), std::string::npos);
    EXPECT_NE(cpu.find("\nhalted=0\n"), std::string::npos);
    EXPECT_EQ(read_text("shot.psg"),
              "tone0_period=1\ntone1_period=1\ntone2_period=1\ntone0_vol=15\ntone1_vol=15\n"
              "tone2_vol=15\nnoise_vol=15\nnoise_ctrl=0\nlfsr=32768\ngg_panning=255\n");

    std::vector<uint32_t> frame(256 * 192);
    // The expected picture is rendered afresh from the unchanged video state and must match the
    // file named by the base, without a suffix.
    vdp_render_frame(frame.data());
    std::vector<uint8_t> z = check_png_bytes(read_file("shot"), frame.data());
    check_png_decodes(z, frame.data());

    EXPECT_NE(err.find("[vdp] dump@1 disp=1 r0=00 r1=40 r2=0E r5=FF r6=00 r7=03 r8=21 r9=13 r10=00 "
                       "| vram_nz="),
              std::string::npos);
    // The background line is (y + vscroll) % 224 and the row is that divided by 8. For y = 0 this
    // is 19 and row 2; for y = 184 it is 203 and row 25.
    EXPECT_NE(err.find("[nt] base=3800 vscroll=19  y->row map (192-line, %224):\n  y=  0 by= 19 row= 2\n"),
              std::string::npos);
    EXPECT_NE(err.find("  y=184 by=203 row=25\n[nt] horizon rows 0..9 FULL entries"), std::string::npos);
    EXPECT_NE(err.find("[cram] 32 entries (idx: raw -> R,G,B 0..3):\n   0: 00 -> 0,0,0      1: 05 -> 1,1,0"),
              std::string::npos);
    EXPECT_NE(err.find("[tile 0FC] pattern (palette index 0..F per pixel):\n   "), std::string::npos);
    EXPECT_NE(err.find("[vdpw] frame 0: total reg/cram writes=0"), std::string::npos);
    EXPECT_NE(err.find("[vdp] entry order ("), std::string::npos);
    EXPECT_NE(err.find("[runner] dumped frame 1 -> shot\n"), std::string::npos);
}

TEST_F(DiagTest, DumpNamesThatWouldBeCutAreSkippedAndTheRestWritten) {
    // Bases in folders that exist, so long that some names would be cut in a 512-byte buffer.
    // At 507 characters the five-letter suffixes would be cut (base ".vra" holding video RAM);
    // at 509 all six, and cut names meet: ".regs" and ".ram" would both be base ".r", the RAM
    // overwriting the registers. The names that would be cut are skipped and reported; the other
    // files, the report and the picture (named by the base itself) are written, and the dump
    // says it is incomplete.
    const struct {
        // A 512-byte buffer holds 511 characters and the terminator. 507 + 4 = 511 just fits, 507
        // + 5 does not; with a base of 509 even a four-character suffix gives 513, while the base
        // alone still fits.
        size_t length;
        std::vector<const char *> skipped, written;
        std::vector<const char *> never;  // what the cut names would have been
    } cases[] = {
        {507, {".vram", ".cram", ".regs"}, {".ram", ".cpu", ".psg"}, {".vra", ".cra", ".reg"}},
        {509, {".vram", ".cram", ".regs", ".ram", ".cpu", ".psg"}, {}, {".v", ".c", ".r", ".p"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        std::string dir;
#ifdef _WIN32
        std::string base(c.length, 'n');  // longer than a name may be here: no file can be made
#else
        for (int i = 0; i < 3; ++i) {
            // Three folders of 151 characters each, slash included, make 453. The last part is
            // then 54 or 56 characters, so the path is long while each name in it stays short
            // enough for usual file systems.
            dir += std::string(150, 'd') + "/";
            // The second case finds the folders made by the first, where mkdir fails, so an
            // existing folder is accepted.
            ASSERT_TRUE(mkdir(dir.c_str(), 0755) == 0 || file_exists(dir));
        }
        std::string base = dir + std::string(c.length - dir.size(), 'n');
#endif
        ASSERT_EQ(base.size(), c.length);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sms_frame_dump(base.c_str()));
        std::string err = testing::internal::GetCapturedStderr();
        for (const char *suffix : c.skipped)
            EXPECT_NE(err.find("[runner] dump file name too long, not written: " + base + suffix + "\n"),
                      std::string::npos)
                << suffix;
        for (const char *cut : c.never) EXPECT_FALSE(file_exists(base + cut)) << cut;
        EXPECT_NE(err.find("[vdp] dump@"), std::string::npos);  // the report
        EXPECT_EQ(err.find("dumped frame"), std::string::npos);
#ifndef _WIN32
        for (const char *suffix : c.written) {
            EXPECT_TRUE(file_exists(base + suffix)) << suffix;
            EXPECT_EQ(err.find(base + suffix + "\n"), std::string::npos) << suffix;  // no complaint
        }
        if (!c.written.empty()) {
            EXPECT_EQ(read_file(base + ".ram"), std::vector<uint8_t>(g_ram, g_ram + 8192));
            EXPECT_EQ(read_text(base + ".psg").rfind("tone0_period=", 0), 0u);
        }
        std::vector<uint32_t> frame(256 * 192);
        vdp_render_frame(frame.data());
        check_png_bytes(read_file(base), frame.data());
        std::remove(base.c_str());
#endif
    }
}

#ifndef _WIN32
TEST_F(DiagTest, WriteErrorsRemoveThePartialFilesAndFailTheDump) {
    // A file size limit makes every file above 12,000 bytes fail part-way.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write return an error, which is the case under test.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = saved;
    // Lowering just the soft limit lets the process raise it back afterwards without privileges.
    lim.rlim_cur = 12000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    testing::internal::CaptureStderr();
    bool ok = sms_frame_dump("lim");
    std::string err = testing::internal::GetCapturedStderr();
    // The limit applies to the whole process, so it is restored before any check can fail and
    // leave the test. Nothing between setting and restoring it may return early.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(file_exists("lim.vram"));  // 16,384 bytes
    EXPECT_FALSE(file_exists("lim"));       // the PNG
    // Colour memory (64 bytes) and RAM (8,192 bytes) are below the limit: a file that fails must
    // not stop the others.
    EXPECT_TRUE(file_exists("lim.cram"));
    EXPECT_TRUE(file_exists("lim.ram"));
    EXPECT_NE(err.find("[runner] cannot write dump file lim.vram\n"), std::string::npos);
    EXPECT_NE(err.find("[runner] cannot write dump picture lim\n"), std::string::npos);
    EXPECT_EQ(err.find("dumped frame"), std::string::npos);
}
#endif

TEST_F(DiagTest, VideoTraceHasAHeaderAndOneRowPerFrame) {
    glue_set_vdp_trace("trace.csv");
    g_vdp.regs[8] = 0x12;
    // A frame is 262 lines of 228 cycles, 59,736 in all. Advancing the video chip directly ends
    // frames without running any instruction, so memory changes just where the test changes it.
    advance_vdp(2 * 59736);
    // Changed between the second and third frame ends, so the RAM hash must differ in row 3 alone.
    g_ram[100] = 1;
    advance_vdp(3 * 59736);
    glue_set_vdp_trace("");
    std::string t = read_text("trace.csv");

    const uint64_t b = QUIVRA_FNV64_BASIS;
    auto hex = [](uint64_t v) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
        return std::string(buf);
    };
    std::string vram = hex(quivra_hash(g_vdp.vram, 16384, b)), cram = hex(quivra_hash(g_vdp.cram, 64, b)),
                regs = hex(quivra_hash(g_vdp.regs, 16, b));
    std::vector<uint8_t> ram0(g_ram, g_ram + 8192);
    // Rebuilds the RAM of the first two frames for their hash; this relies on byte 100 having been
    // 0 before the test set it.
    ram0[100] = 0;
    std::string before = hex(quivra_hash(ram0.data(), 8192, b)), after = hex(quivra_hash(g_ram, 8192, b));
    std::string tail = ",12,00,00,00,DFF0\n";
    EXPECT_EQ(t, "frame,vram_h,cram_h,reg_h,ram_h,r8,r9,r0,r1,sp\n"
                 "1," + vram + "," + cram + "," + regs + "," + before + tail +
                 "2," + vram + "," + cram + "," + regs + "," + before + tail +
                 "3," + vram + "," + cram + "," + regs + "," + after + tail);

    testing::internal::CaptureStderr();
    glue_set_vdp_trace("no-such-folder/trace.csv");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[runner] cannot open vdp-trace no-such-folder/trace.csv\n");
}

TEST_F(DiagTest, SoundWriteLog) {
    glue_set_psg_log("psg.csv");
    g_z80.cycles = 1000;
    sms_io_out(0x7F, 0x9F);
    sms_io_out(0x3F, 0x9F);  // not a sound port
    g_z80.cycles = 1004;
    // Port 40 reaches the sound chip as 7F does, while 3F does not. The log holds the CPU cycle
    // count at the write and the value in decimal, 9F as 159.
    sms_io_out(0x40, 0x01);
    glue_psg_log_close();
    // Comes after the close, so it must add no row.
    sms_io_out(0x7F, 0x9F);
    EXPECT_EQ(read_text("psg.csv"), "cyc,val\n1000,159\n1004,1\n");
}

TEST_F(DiagTest, InstructionCountLineAndTrailDump) {
    glue_init(0, 5);
    seam_set_default(nop_in_bank0);
    // Pushed oldest first; the dump lists the newest first, so they come out reversed.
    for (uint16_t a : {0x0AAA, 0x0BBB, 0x0CCC}) sms_trail_push(a);
    testing::internal::CaptureStderr();
    glue_run_step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("IC 1 14934\n"), std::string::npos);  // 59,736 cycles of 4-cycle NOPs
    EXPECT_NE(err.find("IC 5 "), std::string::npos) << err;
    EXPECT_NE(err.find("[ring] frame 5 last 40 entries (newest first): 0CCC 0BBB 0AAA"), std::string::npos);
    EXPECT_EQ(err.find("[ring] frame 4"), std::string::npos);
}

TEST_F(DiagTest, WriteRecordListsActiveDisplayWrites) {
    g_vdp.line = 100;
    // Port BF takes two bytes: the value, then 80 plus the register number, so 10 and 88 set
    // register 8 to 10.
    sms_io_out(0xBF, 0x10);
    sms_io_out(0xBF, 0x88);  // register 8 = 0x10 on line 100
    g_vdp.line = 200;
    sms_io_out(0xBF, 0x20);
    sms_io_out(0xBF, 0x88);  // register 8 in the blanking
    g_vdp.line = 50;
    // 05 then C0 selects colour address 5 and the byte to port BE is the write. Selecting an
    // address is not recorded, which leaves three entries: two register writes and one colour.
    sms_io_out(0xBF, 0x05);
    sms_io_out(0xBF, 0xC0);
    sms_io_out(0xBE, 0x3F);  // colour 5 on line 50
    sms_io_out(0xBF, 0x00);
    sms_io_out(0xBF, 0x40);
    sms_io_out(0xBE, 0x77);  // video RAM: not recorded
    EXPECT_EQ(g_vdpw_pos, 3u);
    EXPECT_EQ(g_vdpw[0].frame, 0u);
    EXPECT_EQ(g_vdpw[0].line, 100);

    g_frame = 1;
    testing::internal::CaptureStderr();
    sms_vdpw_listing();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[vdpw] active-display reg/CRAM writes in frame 0 (line 0..191):\n"
              "   line 100 REG  08 = 10\n"
              "   line  50 CRAM 05 = 3F\n"
              "[vdpw] frame 0: total reg/cram writes=3 (vblank=1) | ACTIVE r8=1 r9=0 cram=1 "
              "otherReg=0\n");

    // More than the ring holds: only the newest 8,192 count; at most 200 are listed.
    glue_init(0, 0);
    g_vdp.line = 10;
    // 9,000 writes overrun the ring by 808, which overwrite the oldest. The summary still counts
    // all 8,192 held, though the listing stops at 200.
    for (int i = 0; i < 9000; ++i) {
        sms_io_out(0xBF, uint8_t(i));
        sms_io_out(0xBF, 0x89);
    }
    g_frame = 1;
    testing::internal::CaptureStderr();
    sms_vdpw_listing();
    std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Searching on from p + 1 keeps the same match from being found again.
    for (size_t p = err.find("   line"); p != std::string::npos; p = err.find("   line", p + 1)) ++lines;
    EXPECT_EQ(lines, 200u);
    EXPECT_NE(err.find("total reg/cram writes=8192 (vblank=0) | ACTIVE r8=0 r9=8192 cram=0 otherReg=0\n"),
              std::string::npos);
}

TEST_F(DiagTest, VideoMemoryWatchReportsTheWatchedAddressInItsFrame) {
    // Sets a video RAM write address, low byte first, then writes one byte: 3F00 sends 00, 7F and
    // the value. The address must be below 4000, or its upper bits would change the 40 command.
    auto write_vram = [](uint16_t addr, uint8_t v) {
        sms_io_out(0xBF, uint8_t(addr));
        sms_io_out(0xBF, uint8_t(0x40 | (addr >> 8)));
        sms_io_out(0xBE, v);
    };
    const uint32_t pos = g_enter_pos;
    sms_trail_push(0x0123);
    testing::internal::CaptureStderr();
    g_frame = 7;
    write_vram(0x3F00, 0xAB);  // "13F00": the low 16 bits are watched
    write_vram(0x3F01, 0xCD);
    g_frame = 6;
    write_vram(0x3F00, 0xEF);  // another frame
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[vramwatch] frame=7 addr=3F00 val=AB chain: 0123", 0), 0u);
    EXPECT_EQ(err.find("val=CD"), std::string::npos);
    EXPECT_EQ(err.find("val=EF"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The single push made above is the whole change: reporting the chain must not move the
    // trail's position.
    EXPECT_EQ(g_enter_pos, pos + 1);
}

}  // namespace
