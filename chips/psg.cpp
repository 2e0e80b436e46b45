// Programmable sound generator: registers, tick generation, output filter, sample buffer and
// state block.
#include "chips/psg.h"

#include <cstring>

sn_state s_sn;
int16_t s_scratch[PSG_SCRATCH_FRAMES * 2];
uint64_t s_scratch_write = 0;
uint64_t s_scratch_read = 0;
uint32_t s_leftover_z80_cycles = 0;
uint8_t s_inited = 0;

// Amplitude per attenuation step: -2 dB per step from 8,191; 15 is silent.
const int16_t SN_VOL[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                            1298, 1031, 819,  650,  516,  410,  326,  0};

namespace {

constexpr uint32_t kCyclesPerTick = 16;
constexpr uint16_t kLfsrReset = 0x8000;
constexpr size_t kRecordBytes = sizeof(sn_state);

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

void ensure_init() {
    if (!s_inited) psg_init();
}

void empty_buffer() {
    s_scratch_write = 0;
    s_scratch_read = 0;
}

void write_noise_ctrl(uint8_t value) {
    s_sn.noise_ctrl = value & 7;
    s_sn.lfsr = kLfsrReset;
}

void put_le32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Counts a down-counter `ticks` ticks in one go, as that many ticks would (each tick reloads it
// when it is at 1 or less, else decreases it); returns how many times it reloaded. `reload` is
// at least 1.
uint64_t count_down_many(int32_t &counter, int32_t reload, uint64_t ticks) {
    if (ticks == 0) return 0;
    const uint64_t first = counter <= 1 ? 1 : static_cast<uint64_t>(counter);  // tick of the first reload
    if (ticks < first) {
        counter -= static_cast<int32_t>(ticks);
        return 0;
    }
    const uint64_t after = ticks - first;
    counter = reload - static_cast<int32_t>(after % static_cast<uint64_t>(reload));
    return 1 + after / static_cast<uint64_t>(reload);
}

// One step of the noise shift register: bit 0 (XOR bit 3 for white noise) fed into bit 15.
void shift_noise() {
    const uint16_t old = s_sn.lfsr;
    uint16_t feed = old & 1;
    if (s_sn.noise_ctrl & 4) feed ^= (old >> 3) & 1;
    s_sn.lfsr = static_cast<uint16_t>((old >> 1) | (feed << 15));
    s_sn.noise_output = s_sn.lfsr & 1;
}

// `count` ticks of one side's filter with its raw sum held at x, each sample written at
// samples[2t]. Once a tick leaves the filter as it was (the previous sum already x and the
// output unchanged), every later tick of the run does the same: the rest is filled.
void filter_run(int32_t x, int32_t &prev, int32_t &out, int16_t *samples, uint64_t count) {
    for (uint64_t t = 0; t < count; ++t) {
        const int32_t before = out;
        const bool settled = prev == x;
        const int32_t y = filter(x, prev, out);
        if (settled && y == before) {
            for (; t < count; ++t) samples[2 * t] = static_cast<int16_t>(y);
            return;
        }
        samples[2 * t] = static_cast<int16_t>(y);
    }
}

// filter_run for both sides at once when they hold the same values and get the same sum: one
// filter computed, each sample written to both sides.
void filter_run_both(int32_t x, int32_t &prev, int32_t &out, int16_t *samples, uint64_t count) {
    for (uint64_t t = 0; t < count; ++t) {
        const int32_t before = out;
        const bool settled = prev == x;
        const int16_t y = static_cast<int16_t>(filter(x, prev, out));
        if (settled && y == before) {
            for (; t < count; ++t) samples[2 * t] = samples[2 * t + 1] = y;
            return;
        }
        samples[2 * t] = samples[2 * t + 1] = y;
    }
}
}  // namespace

void psg_init() {
    std::memset(&s_sn, 0, sizeof s_sn);
    for (int ch = 0; ch < 3; ++ch) {
        s_sn.tone_period[ch] = 1;
        s_sn.tone_counter[ch] = 1;
    }
    for (int ch = 0; ch < 4; ++ch) s_sn.vol[ch] = 15;
    s_sn.noise_counter = 16;
    s_sn.lfsr = kLfsrReset;
    s_sn.gg_panning = 0xFF;
    empty_buffer();
    s_leftover_z80_cycles = 0;
    s_inited = 1;
}

void psg_write(uint8_t value) {
    ensure_init();
    if (value & 0x80) {
        s_sn.latch = (value >> 4) & 7;
        const int ch = (value >> 5) & 3;
        if (value & 0x10) {
            s_sn.vol[ch] = value & 0x0F;
        } else if (ch == 3) {
            write_noise_ctrl(value);
        } else {
            s_sn.tone_period[ch] = static_cast<uint16_t>((s_sn.tone_period[ch] & 0x3F0) | (value & 0x0F));
        }
        return;
    }
    // A latch byte keeps `latch` below 8; one loaded from a state block may not, and the mask
    // keeps the channel inside the arrays.
    const int ch = (s_sn.latch >> 1) & 3;
    if (s_sn.latch & 1) {
        s_sn.vol[ch] = value & 0x0F;
    } else if (ch == 3) {
        write_noise_ctrl(value);
    } else {
        s_sn.tone_period[ch] = static_cast<uint16_t>((s_sn.tone_period[ch] & 0x00F) | ((value & 0x3F) << 4));
    }
}

void psg_write_stereo(uint8_t value) {
    ensure_init();
    s_sn.gg_panning = value;
}

namespace {

// One tick of a filter whose previous raw sum equals the current one (c = 2 x 2,517), clamped.
int64_t settled_step(int64_t c, int64_t y) {
    const int64_t v = (c + y * 60504) / 65536;
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// `count` ticks of a filter whose previous raw sum is already x (every tick after the first of
// a run): y' = trunc((c + 60504 y) / 65536) with c = 2 x 2,517, clamped. Returns y afterwards.
// The sequence moves monotonically from y towards the fixed points of that map and stops on
// one. While the numerator cannot change sign (y on the side of c) the truncation is a plain
// shift (mirrored for negative values), and when c / 5,032 lies inside the sample range no
// clamp can act (the sequence stays between y and it); otherwise the general step is taken.
int32_t settle(int32_t x, int32_t out, uint64_t count) {
    const int64_t c = 2 * static_cast<int64_t>(x) * 2517;
    int64_t y = out;
    const bool in_range = c <= 32767LL * 5032 && c >= -32767LL * 5032;
    if (in_range) {
        for (; count != 0 && y != 0 && (y < 0) != (c < 0); --count) {
            const int64_t v = (c + y * 60504) / 65536;
            if (v == y) return static_cast<int32_t>(y);
            y = v;
        }
        const bool negative = c < 0;
        const int64_t cc = negative ? -c : c;
        int64_t z = negative ? -y : y;
        for (; count != 0; --count) {
            const int64_t v = (cc + z * 60504) >> 16;
            if (v == z) break;
            z = v;
        }
        return static_cast<int32_t>(negative ? -z : z);
    }
    for (; count != 0; --count) {
        const int64_t v = settled_step(c, y);
        if (v == y) break;
        y = v;
    }
    return static_cast<int32_t>(y);
}

// `count` ticks of one side's filter with its raw sum held at x, keeping no samples: only the
// filter's values afterwards, exactly as filter_run leaves them.
void filter_skip(int32_t x, int32_t &prev, int32_t &out, uint64_t count) {
    if (count == 0) return;
    filter(x, prev, out);  // the first tick still sees the previous sum
    out = settle(x, out, count - 1);
}

// filter_skip on two starting outputs at once, lo <= hi, with the same previous sum. The
// filter is monotonic in its output (a larger one never gives a smaller next one), so every
// output started between lo and hi stays between them; once they meet, the output is known
// whatever it was.
void filter_skip_pair(int32_t x, int32_t &prev, int32_t &lo, int32_t &hi, uint64_t count) {
    if (count == 0) return;
    if (lo == hi) {
        filter_skip(x, prev, lo, count);
        hi = lo;
        return;
    }
    int32_t prev_hi = prev;
    filter(x, prev, lo);
    filter(x, prev_hi, hi);
    const int64_t c = 2 * static_cast<int64_t>(x) * 2517;
    int64_t l = lo, h = hi;
    for (--count; count != 0 && l != h; --count) {
        const int64_t nl = settled_step(c, l), nh = settled_step(c, h);
        if (nl == l && nh == h) break;  // both stand still
        l = nl;
        h = nh;
    }
    if (l == h && count != 0) l = h = settle(x, static_cast<int32_t>(l), count);
    lo = static_cast<int32_t>(l);
    hi = static_cast<int32_t>(h);
}

// The raw sums of both sides: each channel's amplitude on that side, positive while its output
// is high.
void side_sums(const int32_t left_amp[4], const int32_t right_amp[4], int32_t &left, int32_t &right) {
    const bool level[4] = {s_sn.tone_output[0] != 0, s_sn.tone_output[1] != 0, s_sn.tone_output[2] != 0,
                           s_sn.noise_output != 0};
    left = right = 0;
    for (int ch = 0; ch < 4; ++ch) {
        left += level[ch] ? left_amp[ch] : -left_amp[ch];
        right += level[ch] ? right_amp[ch] : -right_amp[ch];
    }
}

// The ticks of one call after the buffer check: the channels' counters, outputs and noise
// register, and for each stretch of ticks over which the raw sums stand still,
// on_stretch(left, right, ticks, done) with the sums, the stretch's length and the ticks before
// it. With `filtered` false no stretch is reported and every channel runs in closed form.
//
// Channels that reach neither side (silent, or panned away) add nothing to the sums: their
// counters, outputs and the noise register are run for the whole call at once. The others
// make the sums change only on the ticks where one of them reloads; between those ticks the
// sums stand still. The heard channels' counters are counted here in `count`; the others stand
// at a value no call reaches.
template <typename OnStretch>
void run_ticks(uint64_t run, const int32_t reload[4], const int32_t amp[4], uint8_t pan, bool filtered,
               OnStretch &&on_stretch) {
    int32_t *const counter[4] = {&s_sn.tone_counter[0], &s_sn.tone_counter[1], &s_sn.tone_counter[2],
                                 &s_sn.noise_counter};
    constexpr int32_t kNever = 0x7FFFFFFF;
    int32_t count[4];
    int32_t left_amp[4], right_amp[4];  // a channel's amplitude on each side, 0 where not heard
    bool heard[4];
    for (int ch = 0; ch < 4; ++ch) {
        heard[ch] = filtered && amp[ch] != 0 && (pan & (0x11 << ch)) != 0;
        left_amp[ch] = heard[ch] && (pan & (0x10 << ch)) ? amp[ch] : 0;
        right_amp[ch] = heard[ch] && (pan & (0x01 << ch)) ? amp[ch] : 0;
        if (heard[ch]) {
            count[ch] = *counter[ch];
            continue;
        }
        count[ch] = kNever;
        const uint64_t reloads = count_down_many(*counter[ch], reload[ch], run);
        if (ch < 3) {
            s_sn.tone_output[ch] ^= static_cast<uint8_t>(reloads & 1);
        } else {
            for (uint64_t k = 0; k < reloads; ++k) shift_noise();
        }
    }
    if (!filtered) return;

    int32_t left = 0, right = 0;
    auto sums = [&]() { side_sums(left_amp, right_amp, left, right); };

    sums();
    for (uint64_t done = 0; done < run;) {
        // Ticks on which no heard channel reloads.
        int32_t first = count[0];
        for (int ch = 1; ch < 4; ++ch) first = count[ch] < first ? count[ch] : first;
        uint64_t quiet = first <= 1 ? 0 : static_cast<uint64_t>(first) - 1;
        if (quiet > run - done) quiet = run - done;
        if (quiet == 0) {
            // A tick on which at least one heard channel reloads.
            for (int ch = 0; ch < 4; ++ch) {
                if (count[ch] <= 1) {
                    count[ch] = reload[ch];
                    if (ch < 3)
                        s_sn.tone_output[ch] ^= 1;
                    else
                        shift_noise();
                } else {
                    --count[ch];
                }
            }
            sums();
            quiet = 1;
        } else {
            for (int ch = 0; ch < 4; ++ch) count[ch] -= heard[ch] ? static_cast<int32_t>(quiet) : 0;
        }
        on_stretch(left, right, quiet, done);
        done += quiet;
    }
    for (int ch = 0; ch < 4; ++ch)
        if (heard[ch]) *counter[ch] = count[ch];
}

// Ticks at the end of an unheard call over which the filter's output is sought from both ends
// of its range (unheard_tail).
constexpr uint64_t kTailTicks = 384;

// An unheard call of `run` ticks, more than kTailTicks: the channels run in closed form up to
// the last kTailTicks ticks, and the filter only over those, started from both ends of its
// range at once. The filter forgets where it started: when both ends meet, the output is the
// one the whole run gives, and true is returned with everything done. Otherwise (the sums stood
// still too long for the ends to meet) false, with the generator as it was.
bool unheard_tail(uint64_t run, const int32_t reload[4], const int32_t amp[4], uint8_t pan) {
    const sn_state before = s_sn;
    run_ticks(run - kTailTicks, reload, amp, pan, false, [](int32_t, int32_t, uint64_t, uint64_t) {});
    // The filters' previous sums: the sums of the last tick before the tail, which the outputs
    // show as they stand.
    int32_t left_amp[4], right_amp[4];
    for (int ch = 0; ch < 4; ++ch) {
        left_amp[ch] = (pan & (0x10 << ch)) ? amp[ch] : 0;
        right_amp[ch] = (pan & (0x01 << ch)) ? amp[ch] : 0;
    }
    int32_t left = 0, right = 0;
    side_sums(left_amp, right_amp, left, right);
    const bool same_sides = (pan >> 4) == (pan & 0x0F);
    int32_t left_lo = -32768, left_hi = 32767, right_lo = -32768, right_hi = 32767;
    run_ticks(kTailTicks, reload, amp, pan, true, [&](int32_t l, int32_t r, uint64_t ticks, uint64_t) {
        filter_skip_pair(l, left, left_lo, left_hi, ticks);
        if (!same_sides) filter_skip_pair(r, right, right_lo, right_hi, ticks);
    });
    if (same_sides) {
        right = left;
        right_lo = left_lo;
        right_hi = left_hi;
    }
    if (left_lo != left_hi || right_lo != right_hi) {
        s_sn = before;
        return false;
    }
    s_sn.left_prev = left;
    s_sn.left_out = left_lo;
    s_sn.right_prev = right;
    s_sn.right_out = right_lo;
    return true;
}

// The generation of psg_advance; with kSamples false the samples are not computed (the buffer
// positions are taken as if they had been written) and everything else ends the same.
template <bool kSamples>
void advance(uint32_t elapsed) {
    ensure_init();
    if (elapsed == 0) return;
    const uint64_t sum = static_cast<uint64_t>(elapsed) + s_leftover_z80_cycles;
    uint64_t ticks = sum / kCyclesPerTick;
    s_leftover_z80_cycles = static_cast<uint32_t>(sum % kCyclesPerTick);
    if (ticks == 0) return;

    int32_t period[3];
    for (int ch = 0; ch < 3; ++ch) period[ch] = s_sn.tone_period[ch] ? s_sn.tone_period[ch] : 1;
    int32_t amp[4];
    // Register writes keep `vol` below 16; one loaded from a state block may not.
    for (int ch = 0; ch < 4; ++ch) amp[ch] = SN_VOL[s_sn.vol[ch] & 0x0F];
    const uint8_t pan = s_sn.gg_panning;
    static const int32_t kNoiseReload[4] = {16, 32, 64, 0};
    const int rate = s_sn.noise_ctrl & 3;
    const int32_t noise_reload = rate == 3 ? period[2] : kNoiseReload[rate];
    const int32_t reload[4] = {period[0], period[1], period[2], noise_reload};

    if (s_scratch_write >= PSG_SCRATCH_FRAMES) return;  // full: the ticks of this call are dropped
    const uint64_t run = ticks < PSG_SCRATCH_FRAMES - s_scratch_write ? ticks : PSG_SCRATCH_FRAMES - s_scratch_write;
    int16_t *out = s_scratch + s_scratch_write * 2;
    s_scratch_write += run;

    // Unheard, a long call needs the filter only near its end.
    if (!kSamples && run > 2 * kTailTicks && unheard_tail(run, reload, amp, pan)) return;

    // Both sides run the same filter on the same sums when the panning is symmetric and their
    // filters hold the same values: then one side is computed and copied.
    const bool same_sides = (pan >> 4) == (pan & 0x0F) && s_sn.left_prev == s_sn.right_prev &&
                            s_sn.left_out == s_sn.right_out;
    run_ticks(run, reload, amp, pan, true, [&](int32_t left, int32_t right, uint64_t quiet, uint64_t done) {
        if (!kSamples) {
            filter_skip(left, s_sn.left_prev, s_sn.left_out, quiet);
            if (!same_sides) filter_skip(right, s_sn.right_prev, s_sn.right_out, quiet);
        } else if (same_sides) {
            filter_run_both(left, s_sn.left_prev, s_sn.left_out, out + 2 * done, quiet);
        } else {
            filter_run(left, s_sn.left_prev, s_sn.left_out, out + 2 * done, quiet);
            filter_run(right, s_sn.right_prev, s_sn.right_out, out + 2 * done + 1, quiet);
        }
    });
    if (same_sides) {
        s_sn.right_prev = s_sn.left_prev;
        s_sn.right_out = s_sn.left_out;
    }
}

}  // namespace

void psg_advance(uint32_t elapsed) { advance<true>(elapsed); }

void psg_advance_unheard(uint32_t elapsed) { advance<false>(elapsed); }

void psg_discard() { empty_buffer(); }

uint64_t psg_render(int16_t *dst, uint64_t max_frames) {
    if (!dst || max_frames == 0) return 0;
    uint64_t count = s_scratch_write - s_scratch_read;
    if (count > max_frames) count = max_frames;
    std::memcpy(dst, s_scratch + s_scratch_read * 2, static_cast<size_t>(count) * 2 * sizeof(int16_t));
    s_scratch_read += count;
    if (s_scratch_read >= s_scratch_write) empty_buffer();  // linear buffer: start over
    return count;
}

uint64_t psg_frames_available() { return s_scratch_write - s_scratch_read; }

uint32_t psg_sample_rate() { return PSG_SAMPLE_RATE; }

void psg_reset_leftover() { s_leftover_z80_cycles = 0; }

int psg_save_state_mem(uint8_t *dst, size_t size) {
    if (!dst || size < PSG_STATE_BYTES) return 0;
    ensure_init();
    std::memcpy(dst, &s_sn, kRecordBytes);
    put_le32(dst + kRecordBytes, s_leftover_z80_cycles);
    return 1;
}

int psg_load_state_mem(const uint8_t *src, size_t size) {
    if (!src || size < PSG_STATE_BYTES) return 0;
    ensure_init();
    std::memcpy(&s_sn, src, kRecordBytes);
    s_leftover_z80_cycles = get_le32(src + kRecordBytes);
    empty_buffer();
    return 1;
}

int psg_save_state(std::FILE *file) {
    ensure_init();
    if (!file) return 0;
    uint8_t block[PSG_STATE_BYTES];
    psg_save_state_mem(block, sizeof block);
    const bool record_ok = std::fwrite(block, 1, kRecordBytes, file) == kRecordBytes;
    const bool leftover_ok = std::fwrite(block + kRecordBytes, 1, 4, file) == 4;
    return record_ok && leftover_ok ? 1 : 0;
}

int psg_load_state(std::FILE *file) {
    ensure_init();
    if (!file) return 0;
    // Read the whole block before taking any of it, so a short file leaves the state intact.
    uint8_t block[PSG_STATE_BYTES];
    if (std::fread(block, 1, kRecordBytes, file) != kRecordBytes) return 0;
    if (std::fread(block + kRecordBytes, 1, 4, file) != 4) return 0;
    return psg_load_state_mem(block, sizeof block);
}

void psg_dump_state_text(std::FILE *file) {
    if (!file) return;
    std::fprintf(file, "tone0_period=%u\n", static_cast<unsigned>(s_sn.tone_period[0]));
    std::fprintf(file, "tone1_period=%u\n", static_cast<unsigned>(s_sn.tone_period[1]));
    std::fprintf(file, "tone2_period=%u\n", static_cast<unsigned>(s_sn.tone_period[2]));
    std::fprintf(file, "tone0_vol=%u\n", static_cast<unsigned>(s_sn.vol[0]));
    std::fprintf(file, "tone1_vol=%u\n", static_cast<unsigned>(s_sn.vol[1]));
    std::fprintf(file, "tone2_vol=%u\n", static_cast<unsigned>(s_sn.vol[2]));
    std::fprintf(file, "noise_vol=%u\n", static_cast<unsigned>(s_sn.vol[3]));
    std::fprintf(file, "noise_ctrl=%u\n", static_cast<unsigned>(s_sn.noise_ctrl));
    std::fprintf(file, "lfsr=%u\n", static_cast<unsigned>(s_sn.lfsr));
    std::fprintf(file, "gg_panning=%u\n", static_cast<unsigned>(s_sn.gg_panning));
}
