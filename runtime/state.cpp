// Machine state, cartridge loading and power-on.
#include <cstdlib>
#include <cstring>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime/machine.h"

// Holds the machine's global state, returns it to power-on values and loads the cartridge image.
// glue_init resets state but does not itself assign g_rom, so loading is a separate step. The
// wide-path loader accepts one exact image, checked by length and CRC, and keeps the old image on
// failure. glue_load_rom takes a file of any non-zero length and gives up the old image before
// reading. Both hand their buffer to install_image, which frees the previous one.
z80_regs g_z80;
uint64_t g_sync_deadline;
uint64_t g_frame_ic;
uint16_t g_dbg_pc;

uint8_t g_ram[SMS_RAM_SIZE];
uint8_t *g_rom;
uint64_t g_rom_size;
uint32_t g_bank[3] = {0, 1, 2};
uint8_t g_io_control = 0xFF;
uint8_t g_pad1, g_pad2;
uint8_t g_is_gg;
uint8_t g_native_only;

// Cycle count at which the current scan line ends; step_lines moves it on by SMS_CYCLES_PER_LINE
// for each line.
uint64_t g_next_line_cyc;
// Sound is generated up to this cycle. g_psg_due may run ahead of it, since sms_advance_lines only
// notes the debt and sms_sound_catch_up pays it.
uint64_t g_psg_cyc;
uint64_t g_psg_due;
uint64_t g_frame;
// Zero means no limit; otherwise frame_completed quits once g_frame reaches it.
uint64_t g_frame_limit;
uint64_t g_unseen_until;
uint8_t g_psg_unheard;
uint8_t g_step_irq_pending;
uint8_t g_console_nmi_pending;
uint32_t g_console_nmi_count;
uint64_t g_irq_taken;
uint64_t g_io_in_count[256];
uint64_t g_io_out_count[256];

uint8_t g_running;
jmp_buf g_quit_env;
frame_callback g_frame_cb;
audio_sink_callback g_audio_sink;
input_callback g_input_cb;

void sms_quit_run() {
    // The jump needs the setjmp caller's stack frame to be still live. With bit 0 of g_running
    // clear this simply returns, so callers must cope with carrying on.
    if (g_running & 1) longjmp(g_quit_env, 1);
}

int glue_init(int32_t gg_mode, uint64_t frame_limit) {
    std::memset(&g_z80, 0, 40);  // every register and the zero bytes; `cycles` below
    std::memset(g_ram, 0, sizeof g_ram);
    g_bank[0] = 0;
    g_bank[1] = 1;
    g_bank[2] = 2;
    g_z80.sp = 0xDFF0;
    g_z80.cycles = 0;
    g_next_line_cyc = SMS_CYCLES_PER_LINE;
    g_sync_deadline = SMS_CYCLES_PER_LINE;
    g_frame = 0;
    g_frame_limit = frame_limit;
    g_unseen_until = 0;
    g_psg_unheard = 0;

    g_miss_count = 0;
    std::free(g_miss_seen);
    g_miss_seen = static_cast<uint8_t *>(std::calloc(65536, 1));
    std::remove("dispatch_misses.log");
    sms_manifest_reload();

    g_is_gg = static_cast<uint8_t>(gg_mode & 0xFF);
    vdp_reset(gg_mode);
    // Restarting the count also hides earlier records, because sms_vdpw_listing reads no more
    // entries than this.
    g_vdpw_pos = 0;
    vdp_set_write_observer(vdp_write_obs);
    psg_init();
    g_psg_cyc = 0;
    g_psg_due = 0;
    g_pad2 = 0;
    // frame_completed compares the next pad byte with this one, so pause already held on the first
    // frame counts as a new press.
    g_pad1 = 0;
    g_hybrid_calls = 0;
    g_hybrid_cyc = 0;
    g_hybrid_live = 0;
    g_step_irq_pending = 0;
    g_console_nmi_pending = 0;
    g_console_nmi_count = 0;
    g_io_control = 0xFF;
    return glue_diff_init();
}

uint64_t glue_rom_size() { return g_rom_size; }

// Replaces the image with `buf` (ownership passes to the runtime).
static void install_image(uint8_t *buf, uint64_t size) {
    std::free(g_rom);
    g_rom = buf;
    g_rom_size = size;
}

// Reads a whole cartridge file from an open stream and validates it; closes the stream.
static bool load_validated(FILE *f) {
    uint8_t *buf = static_cast<uint8_t *>(std::malloc(GLUE_ROM_SIZE));
    if (!buf) {
        std::fclose(f);
        return false;
    }
    size_t got = std::fread(buf, 1, GLUE_ROM_SIZE, f);
    // A full buffer alone would also match a longer file, so one more read must hit the end; feof
    // tells that from a read error.
    bool at_end = got == GLUE_ROM_SIZE && std::fgetc(f) == EOF && std::feof(f);
    std::fclose(f);
    // The CRC runs only when at_end holds, so it never covers bytes that fread left unfilled.
    if (at_end && quivra_crc32(buf, GLUE_ROM_SIZE) == GLUE_ROM_CRC32) {
        install_image(buf, GLUE_ROM_SIZE);
        return true;
    }
    std::free(buf);
    return false;
}

#ifdef _WIN32
bool glue_load_rom_wide(const glue_path_char *path) {
    if (!path) return false;
    FILE *f = _wfopen(path, L"rb");
    if (!f) return false;
    return load_validated(f);
}
#else
// UTF-16 to UTF-8; false on an unpaired surrogate. `out` must hold 3 bytes per unit + 1.
static bool utf16_to_utf8(const char16_t *s, char *out) {
    char *o = out;
    for (; *s; ++s) {
        uint32_t c = *s;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // At the end of the string this is the terminator 0, which the range test rejects, so
            // nothing past it is read.
            uint32_t lo = s[1];
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            ++s;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *o = '\0';
    return true;
}

bool glue_load_rom_wide(const glue_path_char *path) {
    if (!path) return false;
    size_t n = 0;
    while (path[n]) ++n;
    // A single unit needs at most 3 bytes, and a surrogate pair needs 4 for its two units, so this
    // bound covers both.
    char *utf8 = static_cast<char *>(std::malloc(n * 3 + 1));
    if (!utf8) return false;
    FILE *f = utf16_to_utf8(path, utf8) ? std::fopen(utf8, "rb") : nullptr;
    std::free(utf8);
    if (!f) return false;
    return load_validated(f);
}
#endif

// File length by seeking to the end (64-bit offsets: `long` is 32 bits on Windows).
static int64_t file_length(FILE *f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    int64_t len = _ftelli64(f);
    if (_fseeki64(f, 0, SEEK_SET) != 0) return -1;
#else
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    int64_t len = ftello(f);
    // Back to the start, or the caller's fread would begin at the end and get nothing.
    if (fseeko(f, 0, SEEK_SET) != 0) return -1;
#endif
    return len;
}

int glue_load_rom(const char *path) {
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "[runner] cannot open ROM %s\n", path ? path : "");
        return 0;
    }
    int64_t len = file_length(f);
    // A failed seek (-1) ends here too, so the size_t casts below see only positive lengths.
    if (len <= 0) {
        std::fclose(f);
        std::fprintf(stderr, "[runner] empty ROM\n");
        return 0;
    }
    // The new buffer is the image at once; without memory the machine has no image.
    install_image(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(len))), 0);
    if (!g_rom) {
        std::fclose(f);
        return 0;
    }
    size_t got = std::fread(g_rom, 1, static_cast<size_t>(len), f);
    std::fclose(f);
    g_rom_size = got;
    return got == static_cast<uint64_t>(len) ? 1 : 0;
}
