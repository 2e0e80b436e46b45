// The structured-run driver and its end-of-run reports (misses, interrupt timing, share of
// interpreted cycles, port usage).
#include <cstdio>
#include <cstdlib>

#include "reference/reference.h"

// True when slot j (j < i) holds the same address as slot i.
static bool address_seen_before(uint32_t i) {
    // Only slots before i are compared, so the first slot of an address gives false and every
    // later one true. miss_report relies on this to print one line per address.
    for (uint32_t j = 0; j < i; ++j)
        if (g_mb_ring[j].addr == g_mb_ring[i].addr) return true;
    return false;
}

// True when an earlier slot with slot i's address has the same banks and signature.
static bool combination_seen_before(uint32_t i) {
    // A change in one bank is enough to make an event new: banks 00/01/02 and then 00/01/05 at the
    // same address with equal signatures are two combinations.
    const miss_event &e = g_mb_ring[i];
    for (uint32_t j = 0; j < i; ++j) {
        const miss_event &o = g_mb_ring[j];
        if (o.addr == e.addr && o.bank[0] == e.bank[0] && o.bank[1] == e.bank[1] &&
            o.bank[2] == e.bank[2] && o.sig == e.sig)
            return true;
    }
    return false;
}

// Groups the recorded misses by address, ranks addresses by interpreted cycles and, on request,
// lists the events of one address. The ranking uses up entries of g_interp_cyc, so a second call
// would not print the same list.
static void miss_report() {
    long focus = -1;
    const char *mb = std::getenv("SMS_MISSBANK");
    // An empty value, or one that starts with 1, leaves focus at -1 and the last section is not
    // printed. Other text is read as hexadecimal, so 8A3F selects address 0x8A3F.
    if (mb && mb[0] != '\0' && mb[0] != '1') focus = std::strtol(mb, nullptr, 16);

    std::fprintf(stderr, "[missbank] %u events recorded (ring cap %u)\n", g_mb_pos,
                 static_cast<unsigned>(SMS_MISS_RING));
    // The event count may be larger than the ring, so it is clamped before it limits the slot
    // index.
    const uint32_t n = g_mb_pos < SMS_MISS_RING ? g_mb_pos : SMS_MISS_RING;
    for (uint32_t i = 0; i < n; ++i) {
        if (address_seen_before(i)) continue;
        const uint16_t addr = g_mb_ring[i].addr;
        unsigned hits = 0, distinct = 0;
        // Slot i is the first with this address, so starting there loses no event. Three events
        // with combinations X, X and Y give hits=3 and distinct_sig=2.
        for (uint32_t j = i; j < n; ++j) {
            if (g_mb_ring[j].addr != addr) continue;
            ++hits;
            if (!combination_seen_before(j)) ++distinct;
        }
        std::fprintf(stderr, "[missbank] addr=%04X hits=%u distinct_sig=%u  banks[b0/b1/b2 crc]:",
                     addr, hits, distinct);
        for (uint32_t j = i; j < n; ++j) {
            const miss_event &e = g_mb_ring[j];
            // The same test as in the count above, so the number of combinations printed equals
            // distinct_sig.
            if (e.addr != addr || combination_seen_before(j)) continue;
            std::fprintf(stderr, " %02X/%02X/%02X:%08X", e.bank[0], e.bank[1], e.bank[2],
                         static_cast<unsigned>(e.sig));
        }
        std::fprintf(stderr, "\n");
    }

    std::fprintf(stderr, "[missbank] top interp-cycle consumers (addr: cyc):\n");
    for (int k = 0; k < 12; ++k) {
        // Each pass finds the largest remaining count. The strict comparison gives a tie to the
        // lower address and never picks an address with no cycles.
        uint32_t best = 0;
        uint64_t best_cyc = 0;
        for (uint32_t a = 0; a < 65536; ++a)
            if (g_interp_cyc[a] > best_cyc) {
                best_cyc = g_interp_cyc[a];
                best = a;
            }
        if (best_cyc == 0) break;
        std::fprintf(stderr, "  %04X: %llu\n", best, static_cast<unsigned long long>(best_cyc));
        // Clearing the winner lets the next pass find the runner-up.
        g_interp_cyc[best] = 0;
    }

    if (focus >= 0) {
        std::fprintf(stderr, "[missbank] chronological for %04lX (frame: b0/b1/b2 crc):\n", focus);
        for (uint32_t i = 0; i < n; ++i) {
            const miss_event &e = g_mb_ring[i];
            if (e.addr != static_cast<uint16_t>(focus)) continue;
            std::fprintf(stderr, "  f=%llu %02X/%02X/%02X %08X\n",
                         static_cast<unsigned long long>(e.frame), e.bank[0], e.bank[1], e.bank[2],
                         static_cast<unsigned>(e.sig));
        }
    }
}

// Reads the counters without clearing them. A run that ends before its first frame or cycle would
// divide by zero, so those ratios are printed as 0.
static void timing_exec_port_reports() {
    const double frames = static_cast<double>(g_frame);
    std::fprintf(stderr,
                 "[timing] frames=%llu irq_taken=%llu (reentrant=%llu) irq/frame=%.2f "
                 "sync_maxdepth=%d\n",
                 static_cast<unsigned long long>(g_frame),
                 static_cast<unsigned long long>(g_irq_taken),
                 static_cast<unsigned long long>(g_irq_reentrant),
                 g_frame ? static_cast<double>(g_irq_taken) / frames : 0.0,
                 static_cast<int>(g_sync_maxdepth));

    const uint64_t cyc = g_z80.cycles;
    // With 250 of 1,000 cycles interpreted, the line shows 25.000% and 75.000%. The subtraction
    // below is unsigned and needs g_hybrid_cyc to be no larger than the total.
    const double interp = cyc ? 100.0 * static_cast<double>(g_hybrid_cyc) / static_cast<double>(cyc) : 0.0;
    const double stat = cyc ? 100.0 * static_cast<double>(cyc - g_hybrid_cyc) / static_cast<double>(cyc) : 0.0;
    std::fprintf(stderr, "[exec] hybrid(interp): %llu calls, %llu of %llu Z80 cyc = %.3f%% interp / %.3f%% static\n",
                 static_cast<unsigned long long>(g_hybrid_calls),
                 static_cast<unsigned long long>(g_hybrid_cyc),
                 static_cast<unsigned long long>(cyc), interp, stat);

    // These count distinct ports, not accesses: a port written 500 times adds 1 to outs.
    int outs = 0, ins = 0;
    for (int p = 0; p < 256; ++p) {
        if (g_io_out_count[p]) ++outs;
        if (g_io_in_count[p]) ++ins;
    }
    std::fprintf(stderr,
                 "[mmio] OUT ports=%d IN ports=%d | $3E.out=%llu $3F.out=%llu (unmodelled gap; 0 "
                 "=> not exercised by this title)\n",
                 outs, ins, static_cast<unsigned long long>(g_io_out_count[0x3E]),
                 static_cast<unsigned long long>(g_io_out_count[0x3F]));
    std::fprintf(stderr, "[mmio] OUT:");
    for (int p = 0; p < 256; ++p)
        if (g_io_out_count[p])
            std::fprintf(stderr, " %02X=%llu", p, static_cast<unsigned long long>(g_io_out_count[p]));
    std::fprintf(stderr, "\n[mmio] IN :");
    for (int p = 0; p < 256; ++p)
        if (g_io_in_count[p])
            std::fprintf(stderr, " %02X=%llu", p, static_cast<unsigned long long>(g_io_in_count[p]));
    std::fprintf(stderr, "\n");
}

// Needs g_quit_env armed before the first routine runs, because the end of a run jumps through it.
// The second return of setjmp is non-zero, so the game is not started again.
void glue_run() {
    g_running = 1;
    // Every structured routine active when the run ends is unwound by the runtime's jump
    // back here; nothing between owns a resource.
    if (setjmp(g_quit_env) == 0) call_by_address(0x0000);
    // Reached both after the jump and when the routine at 0x0000 simply returns.
    if (g_mb_on > 0) miss_report();
    g_running = 0;
    timing_exec_port_reports();
}
