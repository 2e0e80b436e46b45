// Dispatch-miss handling: entry trail, first-miss report, manifest, miss statistics and the
// native-only stop. The hybrid run itself is in hybrid.cpp.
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

// Parses one manifest line: five hexadecimal numbers separated by blanks. false when the
// line does not hold five numbers. `rest` is set to what follows the fifth number.
static bool parse_manifest_line(const char *line, manifest_entry *e, const char **rest) {
    unsigned long long v[5];
    const char *p = line;
    for (int i = 0; i < 5; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!std::strchr("0123456789abcdefABCDEF", *p) || *p == '\0') return false;
        char *end = nullptr;
        v[i] = std::strtoull(p, &end, 16);
        if (end == p) return false;
        p = end;
    }
    e->addr = static_cast<uint16_t>(v[0]);
    e->bank[0] = static_cast<uint8_t>(v[1]);
    e->bank[1] = static_cast<uint8_t>(v[2]);
    e->bank[2] = static_cast<uint8_t>(v[3]);
    e->sig = static_cast<uint32_t>(v[4]);
    *rest = p;
    return true;
}

// True when the text holds nothing but white space (spaces, tabs, line ends).
static bool is_blank(const char *text) {
    for (; *text; ++text)
        if (!std::strchr(" \t\r\n\v\f", *text)) return false;
    return true;
}

void sms_manifest_reload() {
    g_manifest_n = 0;
    FILE *f = std::fopen(kManifestFile, "r");
    if (!f) return;
    // Line by line: a damaged line ends the reload, it never shifts the records after it.
    // Blank lines hold no record and are passed over, as white space between records. Text
    // after a line's fifth number is where the next record would begin, and it is no record:
    // the line's own record is taken and the reload ends there.
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n' && !std::feof(f)) break;  // overlong
        if (is_blank(line)) continue;
        manifest_entry e;
        const char *rest = nullptr;
        if (!parse_manifest_line(line, &e, &rest)) break;
        if (g_manifest_n < SMS_MANIFEST_MAX) g_manifest[g_manifest_n++] = e;
        if (!is_blank(rest)) break;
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
