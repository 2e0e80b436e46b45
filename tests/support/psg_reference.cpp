// The first sound generation, tick by tick: the reference that the event-driven psg_advance
// (chips/psg.cpp) is compared with. Unchanged but for its name.
#include "tests/support/psg_reference.h"

namespace {

constexpr uint32_t kCyclesPerTick = 16;

// One-pole low-pass on a channel sum. The products exceed 32 bits at the negative extreme
// (sums near -32,764 with the output at -32,768), so the whole expression is 64-bit;
// division truncates toward zero.
int32_t filter(int32_t x, int32_t &prev, int32_t &out) {
    int64_t y = ((static_cast<int64_t>(x) + prev) * 2517 + static_cast<int64_t>(out) * 60504) / 65536;
    if (y < -32768) y = -32768;
    if (y > 32767) y = 32767;
    prev = x;
    out = static_cast<int32_t>(y);
    return out;
}

// Counts a down-counter one tick; returns true (and reloads it) when it reaches 0 or less.
bool count_down(int32_t &counter, int32_t reload) {
    if (counter <= 1) {
        counter = reload;
        return true;
    }
    --counter;
    return false;
}

}  // namespace

void psg_advance_reference(uint32_t elapsed) {
    if (!s_inited) psg_init();
    if (elapsed == 0) return;
    const uint64_t sum = static_cast<uint64_t>(elapsed) + s_leftover_z80_cycles;
    uint64_t ticks = sum / kCyclesPerTick;
    s_leftover_z80_cycles = static_cast<uint32_t>(sum % kCyclesPerTick);
    if (ticks == 0) return;

    int32_t period[3];
    for (int ch = 0; ch < 3; ++ch) period[ch] = s_sn.tone_period[ch] ? s_sn.tone_period[ch] : 1;
    int32_t amp[4];
    for (int ch = 0; ch < 4; ++ch) amp[ch] = SN_VOL[s_sn.vol[ch] & 0x0F];
    const uint8_t pan = s_sn.gg_panning;

    while (ticks > 0) {
        if (s_scratch_write >= PSG_SCRATCH_FRAMES) break;  // full: the rest of this call is dropped
        uint64_t run = PSG_SCRATCH_FRAMES - s_scratch_write;
        if (run > ticks) run = ticks;
        int16_t *out = s_scratch + s_scratch_write * 2;
        for (uint64_t t = 0; t < run; ++t) {
            for (int ch = 0; ch < 3; ++ch)
                if (count_down(s_sn.tone_counter[ch], period[ch])) s_sn.tone_output[ch] ^= 1;

            static const int32_t kNoiseReload[3] = {16, 32, 64};
            const int rate = s_sn.noise_ctrl & 3;
            if (count_down(s_sn.noise_counter, rate == 3 ? period[2] : kNoiseReload[rate])) {
                const uint16_t old = s_sn.lfsr;
                uint16_t feed = old & 1;
                if (s_sn.noise_ctrl & 4) feed ^= (old >> 3) & 1;
                s_sn.lfsr = static_cast<uint16_t>((old >> 1) | (feed << 15));
                s_sn.noise_output = s_sn.lfsr & 1;
            }

            int32_t contrib[4];
            for (int ch = 0; ch < 3; ++ch) contrib[ch] = s_sn.tone_output[ch] ? amp[ch] : -amp[ch];
            contrib[3] = s_sn.noise_output ? amp[3] : -amp[3];

            int32_t left = 0, right = 0;
            for (int ch = 0; ch < 4; ++ch) {
                if (pan & (0x10 << ch)) left += contrib[ch];
                if (pan & (0x01 << ch)) right += contrib[ch];
            }
            out[2 * t] = static_cast<int16_t>(filter(left, s_sn.left_prev, s_sn.left_out));
            out[2 * t + 1] = static_cast<int16_t>(filter(right, s_sn.right_prev, s_sn.right_out));
        }
        s_scratch_write += run;
        ticks -= run;
    }
}

