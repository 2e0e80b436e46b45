// Dispatch-miss handling: entry trail, first-miss report, manifest, miss statistics and the
// native-only stop. The hybrid run itself is in hybrid.cpp.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/machine.h"

uint16_t g_enter_ring[SMS_TRAIL_SIZE];
uint32_t g_enter_pos;

uint8_t *g_miss_seen;
int32_t g_miss_count;

manifest_entry g_manifest[SMS_MANIFEST_MAX];
int32_t g_manifest_n;

int32_t g_mb_on = -1;
miss_event g_mb_ring[SMS_MISS_RING];
uint32_t g_mb_pos;
uint64_t g_interp_cyc[65536];
uint64_t g_hybrid_calls;
uint64_t g_hybrid_cyc;

static const char kManifestFile[] = "dispatch_manifest.txt";
static const char kMissLogFile[] = "dispatch_misses.log";

void sms_trail_push(uint16_t addr) {
    g_enter_ring[g_enter_pos % SMS_TRAIL_SIZE] = addr;
    ++g_enter_pos;
}

uint32_t sms_code_signature(uint16_t addr) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t k = 0; k < 256; ++k) {
        h ^= sms_read8((addr + k) & 0xFFFF);
        h *= 0x01000193u;
    }
    return h;
}

uint32_t sms_trail_count() { return g_enter_pos < SMS_TRAIL_SIZE ? g_enter_pos : SMS_TRAIL_SIZE; }

void sms_trail_write(FILE *f, uint32_t max, bool oldest_first) {
    uint32_t n = sms_trail_count();
    if (n > max) n = max;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = oldest_first ? n - i : i + 1;  // k-th newest entry
        std::fprintf(f, " %04X", g_enter_ring[(g_enter_pos - k) % SMS_TRAIL_SIZE]);
    }
}

// The manifest is read as a scanner's "%x %x %x %x %x" reads records, but one line at a time,
// character by character (a line may be of any length): white space before each number, an
// optional sign and "0x", a value wider than its field keeping its low bits (one beyond 64 bits
// reads as all ones, as strtoull gives it).
enum manifest_line { LINE_RECORD, LINE_RECORD_THEN_TEXT, LINE_BLANK, LINE_DAMAGED, LINE_END_OF_FILE };

// Skips white space within the line; returns the first other character, the line end or EOF.
static int skip_blanks(FILE *f) {
    int c;
    do c = std::getc(f);
    while (c != EOF && c != '\n' && std::isspace(c));
    return c;
}

static int hex_digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one number beginning at `c`. false when none begins there. `more_text` is set when the
// number is followed by text that begins no further number ("0x" with no digit after it is 0
// followed by "x").
static bool read_hex(FILE *f, int c, unsigned long long *value, bool *more_text) {
    *more_text = false;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    if (hex_digit(c) < 0) return false;
    if (c == '0') {
        c = std::getc(f);
        if (c == 'x' || c == 'X') {
            c = std::getc(f);
            if (hex_digit(c) < 0) {
                *value = 0;
                *more_text = true;
                return true;
            }
        } else {
            std::ungetc(c, f);
            c = '0';
        }
    }
    unsigned long long v = 0;
    bool overflow = false;
    for (int d; (d = hex_digit(c)) >= 0; c = std::getc(f)) {
        if (v > (~0ull - static_cast<unsigned>(d)) / 16) overflow = true;
        v = v * 16 + static_cast<unsigned>(d);
    }
    std::ungetc(c, f);  // the character after the number (nothing at EOF)
    *value = overflow ? ~0ull : negative ? 0 - v : v;
    return true;
}

static manifest_line read_manifest_line(FILE *f, manifest_entry *e) {
    int c = skip_blanks(f);
    if (c == EOF) return LINE_END_OF_FILE;
    if (c == '\n') return LINE_BLANK;
    unsigned long long v[5];
    bool more_text = false;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            if (more_text) return LINE_DAMAGED;
            c = skip_blanks(f);
        }
        if (!read_hex(f, c, &v[i], &more_text)) return LINE_DAMAGED;
    }
    e->addr = static_cast<uint16_t>(v[0]);
    e->bank[0] = static_cast<uint8_t>(v[1]);
    e->bank[1] = static_cast<uint8_t>(v[2]);
    e->bank[2] = static_cast<uint8_t>(v[3]);
    e->sig = static_cast<uint32_t>(v[4]);
    if (more_text) return LINE_RECORD_THEN_TEXT;
    c = skip_blanks(f);
    return c == '\n' || c == EOF ? LINE_RECORD : LINE_RECORD_THEN_TEXT;
}

void sms_manifest_reload() {
    g_manifest_n = 0;
    FILE *f = std::fopen(kManifestFile, "r");
    if (!f) return;
    // Line by line: a damaged line ends the reload, it never shifts the records after it.
    // Blank lines hold no record and are passed over, as white space between records. Text
    // after a line's fifth number is where the next record would begin, and it is no record:
    // the line's own record is taken and the reload ends there.
    for (;;) {
        manifest_entry e;
        const manifest_line line = read_manifest_line(f, &e);
        if (line == LINE_BLANK) continue;
        if (line == LINE_DAMAGED || line == LINE_END_OF_FILE) break;
        if (g_manifest_n < SMS_MANIFEST_MAX) g_manifest[g_manifest_n++] = e;
        if (line == LINE_RECORD_THEN_TEXT) break;
    }
    std::fclose(f);
}

void sms_dispatch_miss(uint16_t addr) {
    if (g_mb_on == -1) g_mb_on = std::getenv("SMS_MISSBANK") ? 1 : 0;
    uint8_t b0 = static_cast<uint8_t>(g_bank[0]);
    uint8_t b1 = static_cast<uint8_t>(g_bank[1]);
    uint8_t b2 = static_cast<uint8_t>(g_bank[2]);

    if (g_mb_on == 1) {
        miss_event &ev = g_mb_ring[g_mb_pos % SMS_MISS_RING];
        ev.frame = g_frame;
        ev.addr = addr;
        ev.bank[0] = b0;
        ev.bank[1] = b1;
        ev.bank[2] = b2;
        ev.sig = sms_code_signature(addr);
        ++g_mb_pos;
    }

    bool listed = false;
    for (int32_t i = 0; i < g_manifest_n && !listed; ++i) {
        const manifest_entry &e = g_manifest[i];
        listed = e.addr == addr && e.bank[0] == b0 && e.bank[1] == b1 && e.bank[2] == b2;
    }
    if (!listed && g_manifest_n < SMS_MANIFEST_MAX) {
        manifest_entry &e = g_manifest[g_manifest_n++];
        e.addr = addr;
        e.bank[0] = b0;
        e.bank[1] = b1;
        e.bank[2] = b2;
        e.sig = sms_code_signature(addr);
        if (FILE *f = std::fopen(kManifestFile, "a")) {
            std::fprintf(f, "%04X %02X %02X %02X %08X\n", addr, b0, b1, b2,
                         static_cast<unsigned>(e.sig));
            std::fclose(f);
        }
    }

    bool first = !(g_miss_seen && g_miss_seen[addr]);
    if (first) {
        if (g_miss_seen) g_miss_seen[addr] = 1;
        ++g_miss_count;
        std::fprintf(stderr, "[dispatch] miss 0x%04X (frame %llu) -> hybrid\n", addr,
                     static_cast<unsigned long long>(g_frame));
        std::fprintf(stderr, "  entry trail (newest->oldest):");
        sms_trail_write(stderr, 12);
        std::fprintf(stderr, "\n");
        if (FILE *f = std::fopen(kMissLogFile, "a")) {
            std::fprintf(f, "0x%04X  ; from", addr);
            sms_trail_write(f, 4);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }

    if (g_native_only == 1 && (g_running & 1)) longjmp(g_quit_env, 1);
    sms_hybrid_run(addr);
}
