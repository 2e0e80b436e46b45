// Video write record (register and colour RAM writes with frame and line) and the
// video-memory watch.
#include <cstdlib>

#include "chips/vdp.h"
#include "runtime/machine.h"

// Keeps the latest register and colour RAM writes in a ring, and can trace writes to one video RAM
// address on stderr. glue_init installs vdp_write_obs as the chip's observer, which stamps each
// record with the current frame and line. sms_vdpw_listing later picks one frame's records out of
// the ring and summarises them.
vdp_write_record g_vdpw[SMS_VDPW_RING];
uint32_t g_vdpw_pos;

void vdp_write_obs(int32_t kind, uint16_t index, uint8_t value) {
    // Watch settings, read at the first video RAM write of the process.
    static int32_t armed = -1;   // "SMS_VRAM_WATCH": -1 unread, then 1 or 0
    static uint16_t waddr;       // watched address
    static int32_t wframe = -1;  // "SMS_VRAM_WATCH_FRAME": the only frame reported, -1 any
    if (kind == 0 || kind == 1) {
        // g_vdpw_pos counts writes and is reduced only here, so a full ring overwrites its oldest
        // record.
        vdp_write_record &w = g_vdpw[g_vdpw_pos % SMS_VDPW_RING];
        w.frame = static_cast<uint32_t>(g_frame);
        w.line = static_cast<int16_t>(g_vdp.line);
        w.kind = static_cast<uint8_t>(kind);
        w.index = index;
        w.value = value;
        ++g_vdpw_pos;
        return;
    }
    if (kind != 2) return;
    if (armed == -1) {
        const char *a = std::getenv("SMS_VRAM_WATCH");
        armed = a ? 1 : 0;
        if (a) {
            waddr = static_cast<uint16_t>(std::strtoul(a, nullptr, 16));
            const char *f = std::getenv("SMS_VRAM_WATCH_FRAME");
            wframe = f ? static_cast<int32_t>(std::strtol(f, nullptr, 10)) : -1;
        }
    }
    if (armed != 1 || index != waddr) return;
    if (wframe >= 0 && static_cast<uint32_t>(wframe) != static_cast<uint32_t>(g_frame))
        return;
    std::fprintf(stderr, "[vramwatch] frame=%llu addr=%04X val=%02X chain:",
                 static_cast<unsigned long long>(g_frame), index, value);
    sms_trail_write(stderr, 8);
    std::fprintf(stderr, "\n");
}

void sms_vdpw_listing() {
    // frame_completed has already raised g_frame when a frame ends, so the last finished frame is
    // one below it.
    const uint32_t f = static_cast<uint32_t>(g_frame) - 1;
    std::fprintf(stderr, "[vdpw] active-display reg/CRAM writes in frame %u (line 0..191):\n", f);
    const uint32_t n = g_vdpw_pos < SMS_VDPW_RING ? g_vdpw_pos : SMS_VDPW_RING;
    int total = 0, vblank = 0, r8 = 0, r9 = 0, cram = 0, other = 0, listed = 0;
    // Walks from oldest to newest: with 5 records in a larger ring, k runs 5 to 1 and visits slots
    // 0 to 4.
    for (uint32_t k = n; k >= 1; --k) {
        const vdp_write_record &w = g_vdpw[(g_vdpw_pos - k) % SMS_VDPW_RING];
        if (w.frame != f) continue;
        ++total;
        // Lines from 192 on are outside the picture; their writes are counted but not printed.
        if (w.line >= 192) {
            ++vblank;
            continue;
        }
        if (w.kind == 1)
            ++cram;
        else if (w.index == 8)
            ++r8;
        else if (w.index == 9)
            ++r9;
        else
            ++other;
        // The cap limits only the printed lines; the counters above still cover the whole frame.
        if (listed < 200) {
            ++listed;
            std::fprintf(stderr, "   line %3d %s %02X = %02X\n", w.line, w.kind == 1 ? "CRAM" : "REG ",
                         w.index, w.value);
        }
    }
    std::fprintf(stderr,
                 "[vdpw] frame %u: total reg/cram writes=%d (vblank=%d) | ACTIVE r8=%d r9=%d "
                 "cram=%d otherReg=%d\n",
                 f, total, vblank, r8, r9, cram, other);
}
