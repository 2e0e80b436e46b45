// Frame diagnostics: instruction-count line, video trace, entry-trail dump, sound-write log
// and the frame dump with its PNG picture.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "common/crc32.h"
#include "runtime/machine.h"

// Reports machine state through independent switches: the glue_set_* functions store a path or
// open a file, and two environment variables are read on first use. At the end of a frame
// sms_diag_frame_end checks the switches and writes a trace row, the entry trail or a whole dump.
// The dump's files share one pattern: write, close with a check, delete what could not be
// finished. The PNG part needs no compression library, since it wraps the pixels in stored deflate
// blocks and computes the checksums around them.
uint64_t g_dump_frame = ~0ull;
const char *g_dump_path;
// Null means the trace is off; sms_diag_frame_end tests nothing else before it writes a row.
FILE *g_vdp_trace;
FILE *g_psg_log;

// Remembered environment switches of the frame end.
static int32_t s_ic_armed = -1;   // "SMS_IC_TRACE": -1 unread, then 1 or 0
static long s_ring_frame = -2;    // "SMS_RING_DUMP_FRAME": -2 unread, -1 unset

enum { DUMP_NAME_MAX = 512 };

static bool is_set(const char *s) { return s && *s; }

// Removes a partly written file, but only a regular file (never a device or a folder).
static void remove_partial(const char *path) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) std::remove(path);
}

// Closes `f` and reports whether everything written to it reached the file.
static bool close_checked(FILE *f, bool ok) {
    // The stream's error flag is sticky, so this also catches an earlier fprintf whose result
    // nobody checked. It must be read before fclose, which ends the stream's life.
    if (std::ferror(f)) ok = false;
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

void glue_set_dump(uint64_t frame, const char *path) {
    g_dump_frame = frame;
    // Only the pointer is stored: the caller's string must stay alive and unchanged until the dump
    // frame has ended.
    g_dump_path = path;
}

void glue_set_vdp_trace(const char *path) {
    // The old file is closed first, so a failed open below leaves the trace off, not running on
    // into the old file.
    if (g_vdp_trace) {
        std::fclose(g_vdp_trace);
        g_vdp_trace = nullptr;
    }
    if (!is_set(path)) return;
    g_vdp_trace = std::fopen(path, "w");
    if (!g_vdp_trace) {
        std::fprintf(stderr, "[runner] cannot open vdp-trace %s\n", path);
        return;
    }
    std::fprintf(g_vdp_trace, "frame,vram_h,cram_h,reg_h,ram_h,r8,r9,r0,r1,sp\n");
}

void glue_psg_log_close() {
    if (g_psg_log) {
        std::fclose(g_psg_log);
        g_psg_log = nullptr;
    }
}

void glue_set_psg_log(const char *path) {
    // Closing first makes a repeated call replace the log without leaking the handle.
    glue_psg_log_close();
    if (!is_set(path)) return;
    g_psg_log = std::fopen(path, "w");
    if (g_psg_log) std::fprintf(g_psg_log, "cyc,val\n");
}

void sms_diag_ic_line() {
    // Only the variable's presence counts: SMS_IC_TRACE=0 arms the line as well.
    if (s_ic_armed == -1) s_ic_armed = std::getenv("SMS_IC_TRACE") ? 1 : 0;
    if (s_ic_armed == 1)
        std::fprintf(stderr, "IC %llu %llu\n", static_cast<unsigned long long>(g_frame),
                     static_cast<unsigned long long>(g_frame_ic));
}

static void trace_row() {
    // Each region is hashed from the same start value, so a column depends on its own region only
    // and equal contents give equal hashes in different frames or runs.
    const uint64_t b = QUIVRA_FNV64_BASIS;
    std::fprintf(g_vdp_trace, "%llu,%016llx,%016llx,%016llx,%016llx,%02X,%02X,%02X,%02X,%04X\n",
                 static_cast<unsigned long long>(g_frame),
                 static_cast<unsigned long long>(quivra_hash(g_vdp.vram, sizeof g_vdp.vram, b)),
                 static_cast<unsigned long long>(quivra_hash(g_vdp.cram, sizeof g_vdp.cram, b)),
                 static_cast<unsigned long long>(quivra_hash(g_vdp.regs, sizeof g_vdp.regs, b)),
                 static_cast<unsigned long long>(quivra_hash(g_ram, sizeof g_ram, b)),
                 g_vdp.regs[8], g_vdp.regs[9], g_vdp.regs[0], g_vdp.regs[1], g_z80.sp);
    // Flushed per row, so the finished rows survive if the process dies later.
    std::fflush(g_vdp_trace);
}

static void ring_dump() {
    std::fprintf(stderr, "[ring] frame %ld last 40 entries (newest first):", s_ring_frame);
    sms_trail_write(stderr, 40);
    std::fprintf(stderr, "\n");
}

void sms_diag_frame_end() {
    if (g_vdp_trace) trace_row();
    if (s_ring_frame == -2) {
        const char *v = std::getenv("SMS_RING_DUMP_FRAME");
        // Text that is not a number parses as 0 and so selects frame 0.
        s_ring_frame = v ? std::strtol(v, nullptr, 10) : -1;
    }
    // The sign test comes first because the cast would turn -1 into a huge frame number. Only the
    // low 32 bits of g_frame are compared.
    if (s_ring_frame >= 0 && static_cast<uint64_t>(s_ring_frame) == (g_frame & 0xFFFFFFFFu))
        ring_dump();
    if (is_set(g_dump_path) && g_frame == g_dump_frame) sms_frame_dump(g_dump_path);
}

// ---- Dump files ----

// Writes `size` raw bytes to `name`; on failure removes the partial file and says so.
static bool dump_raw(const char *name, const void *data, size_t size) {
    FILE *f = std::fopen(name, "wb");
    // The write runs first, as an argument; close_checked then closes the file even after a short
    // write.
    bool ok = f && close_checked(f, std::fwrite(data, 1, size, f) == size);
    if (!ok) {
        // If the open failed, nothing was written here, so a file already under that name is left
        // alone.
        if (f) remove_partial(name);
        std::fprintf(stderr, "[runner] cannot write dump file %s\n", name);
    }
    return ok;
}

static void write_cpu_text(FILE *f) {
    const z80_regs &z = g_z80;
    std::fprintf(f, "a=%u\nf=%u\nb=%u\nc=%u\nd=%u\ne=%u\nh=%u\nl=%u\n", z.a, z.f, z.b, z.c, z.d,
                 z.e, z.h, z.l);
    std::fprintf(f, "a_=%u\nf_=%u\nb_=%u\nc_=%u\nd_=%u\ne_=%u\nh_=%u\nl_=%u\n", z.a_, z.f_, z.b_,
                 z.c_, z.d_, z.e_, z.h_, z.l_);
    // pc comes from g_dbg_pc, which the run loop sets before each instruction. It names the
    // instruction last started, while z.pc may already be past it or at an interrupt entry.
    std::fprintf(f,
                 "ix=%u\niy=%u\nsp=%u\npc=%u\nwz=%u\ni=%u\nr=%u\niff1=%u\niff2=%u\nim=%u\n"
                 "halted=%u\n",
                 z.ix, z.iy, z.sp, g_dbg_pc, z.wz, z.i, z.r, z.iff1, z.iff2, z.im, z.halted);
}

// Writes a text file through `writer`; on failure removes the partial file and says so.
static bool dump_text(const char *name, void (*writer)(FILE *)) {
    FILE *f = std::fopen(name, "w");
    bool ok = false;
    if (f) {
        writer(f);
        // The writer returns nothing, so its failures are found through the stream's error flag.
        ok = close_checked(f, true);
    }
    if (!ok) {
        if (f) remove_partial(name);
        std::fprintf(stderr, "[runner] cannot write dump file %s\n", name);
    }
    return ok;
}

static void dump_report() {
    const uint8_t *r = g_vdp.regs;
    int vram_nz = 0, cram_nz = 0;
    for (uint8_t b : g_vdp.vram) vram_nz += b != 0;
    for (uint8_t b : g_vdp.cram) cram_nz += b != 0;
    std::fprintf(stderr,
                 "[vdp] dump@%llu disp=%d r0=%02X r1=%02X r2=%02X r5=%02X r6=%02X r7=%02X "
                 "r8=%02X r9=%02X r10=%02X | vram_nz=%d cram_nz=%d line=%d\n",
                 static_cast<unsigned long long>(g_frame), (r[1] >> 6) & 1, r[0], r[1], r[2],
                 r[5], r[6], r[7], r[8], r[9], r[10], vram_nz, cram_nz,
                 static_cast<int>(g_vdp.line));

    // Bits 1-3 of register 2 choose the name table in 2 KB steps: r2=FF gives 14 * 1024 = 3800
    // hex.
    const unsigned nt = (r[2] & 0x0E) * 1024u;
    std::fprintf(stderr, "[nt] base=%04X vscroll=%d  y->row map (192-line, %%224):\n", nt, r[9]);
    for (int y = 0; y < 192; y += 8) {
        // The map has 28 rows of 8 lines, so scrolling wraps at 224: with r9=200, y=32 gives 232 %
        // 224 = 8, row 1.
        int by = (r[9] + y) % 224;
        std::fprintf(stderr, "  y=%3d by=%3d row=%2d\n", y, by, by / 8);
    }
    std::fprintf(stderr, "[nt] horizon rows 0..9 FULL entries (T=tile P=pal bit11 R=prio bit12):\n");
    for (int row = 0; row < 10; ++row) {
        std::fprintf(stderr, "  r%02d:", row);
        for (int col = 0; col < 16; ++col) {
            // Entries are two bytes, 32 to a row, of which the first 16 are printed. The masks
            // wrap the address at 4000 hex.
            unsigned a = (nt + (row * 32 + col) * 2) & 0x3FFF;
            uint8_t lo = g_vdp.vram[a], hi = g_vdp.vram[(a + 1) & 0x3FFF];
            // Bit 0 of the high byte is bit 8 of the tile number: lo=2C, hi=09 prints 12CP.
            std::fprintf(stderr, " %03X%c%c", lo + 256u * (hi & 1), (hi & 0x08) ? 'P' : '.',
                         (hi & 0x10) ? 'R' : '.');
        }
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "[cram] 32 entries (idx: raw -> R,G,B 0..3):\n");
    for (int i = 0; i < 32; ++i) {
        uint8_t c = g_vdp.cram[i];
        // Two bits per channel, red lowest: 1B gives 3,2,1.
        std::fprintf(stderr, "  %2d: %02X -> %d,%d,%d%s", i, c, c & 3, (c >> 2) & 3, (c >> 4) & 3,
                     (i % 4 == 3) ? "\n" : "   ");
    }
    static const unsigned tiles[] = {0xFC, 0xFD, 0xFE, 0xFF, 0x7B, 0x8C};
    for (unsigned t : tiles) {
        std::fprintf(stderr, "[tile %03X] pattern (palette index 0..F per pixel):\n", t);
        for (unsigned row = 0; row < 8; ++row) {
            // A tile takes 32 bytes, four per row: tile 7B, row 3 starts at F60 + C = F6C.
            const uint8_t *p = &g_vdp.vram[t * 32 + row * 4];
            std::fprintf(stderr, "   ");
            for (int x = 0; x < 8; ++x) {
                int bit = 7 - x;
                // Each of the four bytes holds one bit of every pixel, leftmost in bit 7: bytes 80
                // 00 80 00 make the first pixel 1 + 4 = 5.
                unsigned v = ((p[0] >> bit) & 1) | (((p[1] >> bit) & 1) << 1) |
                             (((p[2] >> bit) & 1) << 2) | (((p[3] >> bit) & 1) << 3);
                std::fprintf(stderr, "%X", v);
            }
            std::fprintf(stderr, "\n");
        }
    }
    sms_vdpw_listing();
    std::fprintf(stderr, "[vdp] entry order (%u):", static_cast<unsigned>(sms_trail_count()));
    sms_trail_write(stderr, SMS_TRAIL_SIZE, true);
    std::fprintf(stderr, "\n");
}

// Builds base + suffix in `name`; false when the name would be cut there. A cut name is the
// wrong file (base ".vra" holding video RAM), and from a base of 509 characters cut names meet:
// ".regs" and ".ram" both become base ".r", the RAM overwriting the registers. Such a file is
// skipped and reported.
static bool dump_name(char (&name)[DUMP_NAME_MAX], const char *base, const char *suffix) {
    // snprintf returns the length it needed without the terminator: a base of 506 characters plus
    // ".vram" is 511 and fits, 507 gives 512 and is refused.
    const int n = std::snprintf(name, sizeof name, "%s%s", base, suffix);
    if (n >= 0 && static_cast<size_t>(n) < sizeof name) return true;
    std::fprintf(stderr, "[runner] dump file name too long, not written: %s%s\n", base, suffix);
    return false;
}

// A failed part does not stop the others; the result is true only when all side files and the
// picture were written.
bool sms_frame_dump(const char *base) {
    struct dump_file {
        const char *suffix;
        const void *data;           // raw bytes, or
        size_t size;
        void (*text)(FILE *);       // a text writer
    };
    const dump_file files[] = {
        {".vram", g_vdp.vram, sizeof g_vdp.vram, nullptr},
        {".cram", g_vdp.cram, sizeof g_vdp.cram, nullptr},
        {".regs", g_vdp.regs, sizeof g_vdp.regs, nullptr},
        {".ram", g_ram, sizeof g_ram, nullptr},
        {".cpu", nullptr, 0, write_cpu_text},
        {".psg", nullptr, 0, psg_dump_state_text},
    };
    char name[DUMP_NAME_MAX];
    bool ok = true;
    for (const dump_file &f : files) {
        if (!dump_name(name, base, f.suffix)) {
            ok = false;
            continue;
        }
        // &= evaluates its right side even when ok is already false, so later files are still
        // written.
        ok &= f.text ? dump_text(name, f.text) : dump_raw(name, f.data, f.size);
    }

    dump_report();

    vdp_render_frame(g_fb);
    // The picture gets the base name itself, without a suffix.
    if (!png_write_argb(base, g_fb, 256, 192)) {
        std::fprintf(stderr, "[runner] cannot write dump picture %s\n", base);
        ok = false;
    }
    if (ok)
        std::fprintf(stderr, "[runner] dumped frame %llu -> %s\n",
                     static_cast<unsigned long long>(g_frame), base);
    return ok;
}

// ---- PNG ----

static void put_be32(uint8_t *p, uint32_t v) {
    // PNG stores integers with the high byte first, whatever the host's byte order: 256 becomes 00
    // 00 01 00.
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool png_write_chunk(FILE *file, const char *type, const uint8_t *data, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    std::memcpy(head + 4, type, 4);
    // The CRC covers type and data but not the length. It starts at all ones and is inverted once
    // at the end, so both updates continue one running value.
    uint32_t crc = quivra::crc32_update(0xFFFFFFFFu, head + 4, 4);
    // data may be null when length is 0, as for IEND.
    if (length) crc = quivra::crc32_update(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc ^ 0xFFFFFFFFu);
    bool ok = std::fwrite(head, 1, 8, file) == 8;
    if (length) ok = ok && std::fwrite(data, 1, length, file) == length;
    return ok && std::fwrite(tail, 1, 4, file) == 4;
}

// Expects width * height pixels without row padding and drops their alpha. A false result can
// leave a partial file, which png_write_argb removes.
static bool png_write_stream(FILE *file, const uint32_t *pixels, uint32_t width, uint32_t height) {
    static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t ihdr[13];
    put_be32(ihdr, width);
    put_be32(ihdr + 4, height);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // filter method 0
    ihdr[12] = 0;  // no interlace
    if (std::fwrite(sig, 1, 8, file) != 8) return false;
    if (!png_write_chunk(file, "IHDR", ihdr, 13)) return false;

    const uint64_t raw_len = static_cast<uint64_t>(height) * (1 + 3ull * width);
    // A stored block holds at most 65535 bytes. For 256 x 192, raw_len is 192 * 769 = 147648,
    // which needs 3 blocks.
    const uint64_t blocks = raw_len ? (raw_len + 65534) / 65535 : 1;
    // Two header bytes, five per block header and four for Adler-32: here 2 + 15 + 147648 + 4 =
    // 147669. put does not check bounds, so this size must match what is written.
    const uint64_t z_len = 2 + blocks * 5 + raw_len + 4;
    // PNG limits a chunk length to 2^31 - 1; this also keeps the 32-bit cast for IDAT lossless.
    if (z_len > 0x7FFFFFFFull) return false;
    uint8_t *z = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(z_len)));
    if (!z) return false;

    // Image data (filter byte 0 and R, G, B per pixel), cut into stored deflate blocks.
    uint8_t *o = z;
    *o++ = 0x78;
    *o++ = 0x01;
    uint32_t a = 1, b = 0;  // Adler-32
    uint64_t left_in_block = 0;
    uint64_t written = 0;
    auto put = [&](uint8_t v) {
        if (left_in_block == 0) {
            // The example splits into 65535, 65535 and 16578 bytes; only the last block gets the
            // final flag 1. The length follows low byte first, then its complement: C2 40 3D BF
            // for 16578.
            uint64_t len = raw_len - written < 65535 ? raw_len - written : 65535;
            *o++ = (written + len == raw_len) ? 1 : 0;
            *o++ = static_cast<uint8_t>(len);
            *o++ = static_cast<uint8_t>(len >> 8);
            *o++ = static_cast<uint8_t>(~len);
            *o++ = static_cast<uint8_t>(~len >> 8);
            left_in_block = len;
        }
        *o++ = v;
        --left_in_block;
        ++written;
        a = (a + v) % 65521;
        // Uses the a just updated, so these two lines must keep their order.
        b = (b + a) % 65521;
    };
    for (uint32_t y = 0; y < height; ++y) {
        // The filter byte goes through put like pixel data, as it counts in raw_len and the
        // checksum.
        put(0);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<uint64_t>(y) * width + x];
            put(static_cast<uint8_t>(p >> 16));
            put(static_cast<uint8_t>(p >> 8));
            put(static_cast<uint8_t>(p));
        }
    }
    // put opens a block only when a byte arrives, so without rows no block exists yet, and deflate
    // data needs a final one.
    if (raw_len == 0) {  // one empty final block
        *o++ = 1;
        *o++ = 0;
        *o++ = 0;
        *o++ = 0xFF;
        *o++ = 0xFF;
    }
    // Adler-32 is stored high byte first, unlike the block lengths.
    put_be32(o, (b << 16) | a);
    o += 4;
    bool ok = png_write_chunk(file, "IDAT", z, static_cast<uint32_t>(o - z));
    std::free(z);
    return ok && png_write_chunk(file, "IEND", nullptr, 0);
}

bool png_write_argb(const char *path, const uint32_t *pixels, uint32_t width, uint32_t height) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = close_checked(f, png_write_stream(f, pixels, width, height));
    if (!ok) remove_partial(path);
    return ok;
}
