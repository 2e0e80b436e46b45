// Sound generator: the event-driven generation against the reference, tick-by-tick one on
// random generator states: periods of 0 and 1 and long ones, counters beyond their periods or
// below 1, silent and loud channels, every panning, white and periodic noise at every rate
// (tone 2's period included), filters at and beyond their limits, leftover cycles, calls of
// every length, the buffer filling up. Registers, counters, noise register, filters, leftover
// cycles, the samples and the number of frames must all be identical. The unheard generation
// (no samples) must leave everything but the samples as the reference does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "chips/psg.h"
#include "tests/support/psg_reference.h"

namespace {

struct random_source {
    std::mt19937 rng;
    explicit random_source(uint32_t seed) : rng(seed) {}
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    int32_t between(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
};

int32_t random_counter(random_source &r, int32_t period) {
    switch (r.below(6)) {
    case 0: return r.between(-3, 1);
    case 1: return r.between(1, 3);
    case 2: return period + r.between(-2, 2);
    case 3: return r.between(0, 2000);
    case 4: return r.chance(50) ? 0x7FFFFFF0 : -0x7FFFFFF0;
    default: return r.between(1, period > 1 ? period : 2);
    }
}

int32_t random_filter_value(random_source &r) {
    switch (r.below(5)) {
    case 0: return r.between(-32768, 32767);
    case 1: return r.chance(50) ? 32767 : -32768;
    case 2: return r.between(-40000, 40000);
    case 3: return 0;
    default: return r.between(-200, 200);
    }
}

void randomise(random_source &r) {
    psg_init();
    sn_state &s = s_sn;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t kind = r.below(5);
        s.tone_period[ch] = static_cast<uint16_t>(kind == 0   ? r.below(3)
                                                  : kind == 1 ? r.below(16)
                                                  : kind == 2 ? r.below(1024)
                                                  : kind == 3 ? 0x3FF
                                                              : r.below(65536));
        s.tone_counter[ch] = random_counter(r, s.tone_period[ch] ? s.tone_period[ch] : 1);
        s.tone_output[ch] = static_cast<uint8_t>(r.chance(90) ? r.below(2) : r.below(256));
    }
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t kind = r.below(4);
        s.vol[ch] = static_cast<uint8_t>(kind == 0 ? 15 : kind == 1 ? 0 : kind == 2 ? r.below(16) : r.below(256));
    }
    s.noise_ctrl = static_cast<uint8_t>(r.chance(90) ? r.below(8) : r.below(256));
    s.noise_counter = random_counter(r, 64);
    s.lfsr = static_cast<uint16_t>(r.chance(20) ? 0x8000 : r.below(65536));
    s.noise_output = static_cast<uint8_t>(r.chance(90) ? r.below(2) : r.below(256));
    s.latch = static_cast<uint8_t>(r.below(8));
    const uint8_t pans[] = {0xFF, 0x0F, 0xF0, 0x00, 0x11, 0x88, 0x5A};
    s.gg_panning = static_cast<uint8_t>(r.chance(70) ? pans[r.below(7)] : r.below(256));
    s.left_out = random_filter_value(r);
    s.left_prev = random_filter_value(r);
    if (r.chance(50)) {  // the usual case: both sides alike
        s.right_out = s.left_out;
        s.right_prev = s.left_prev;
    } else {
        s.right_out = random_filter_value(r);
        s.right_prev = random_filter_value(r);
    }
    s_leftover_z80_cycles = r.chance(95) ? r.below(16) : 0xFFFFFFFFu - r.below(16);
    s_scratch_write = r.chance(70) ? 0 : r.below(PSG_SCRATCH_FRAMES + 1);
    s_scratch_read = 0;
}

uint32_t random_elapsed(random_source &r) {
    switch (r.below(7)) {
    case 0: return r.below(17);
    case 1: return 228;
    case 2: return 59736;
    case 3: return r.below(70000);
    case 4: return 200000;
    case 5: return 0xFFFFFFF0u;
    default: return 16 * r.below(300);
    }
}

struct snapshot {
    std::vector<uint8_t> block = std::vector<uint8_t>(PSG_STATE_BYTES);
    uint64_t write = 0;
    std::vector<int16_t> samples;
    bool operator==(const snapshot &o) const {
        return block == o.block && write == o.write && samples == o.samples;
    }
};

snapshot take(uint64_t from) {
    snapshot s;
    // The record is copied as it stands (save_state_mem would initialise nothing here).
    std::memcpy(s.block.data(), &s_sn, sizeof s_sn);
    std::memcpy(s.block.data() + sizeof s_sn, &s_leftover_z80_cycles, 4);
    s.write = s_scratch_write;
    s.samples.assign(s_scratch + from * 2, s_scratch + s_scratch_write * 2);
    return s;
}

void restore(const sn_state &record, uint32_t leftover, uint64_t write) {
    s_sn = record;
    s_leftover_z80_cycles = leftover;
    s_scratch_write = write;
    s_scratch_read = 0;
}

std::string describe(const sn_state &s, uint32_t leftover, uint64_t write, uint32_t elapsed) {
    std::ostringstream o;
    o << "periods " << s.tone_period[0] << ' ' << s.tone_period[1] << ' ' << s.tone_period[2] << " counters "
      << s.tone_counter[0] << ' ' << s.tone_counter[1] << ' ' << s.tone_counter[2] << " outputs "
      << int(s.tone_output[0]) << ' ' << int(s.tone_output[1]) << ' ' << int(s.tone_output[2]) << " vol "
      << int(s.vol[0]) << ' ' << int(s.vol[1]) << ' ' << int(s.vol[2]) << ' ' << int(s.vol[3]) << " noise "
      << int(s.noise_ctrl) << ' ' << s.noise_counter << ' ' << s.lfsr << ' ' << int(s.noise_output) << " pan "
      << int(s.gg_panning) << " filters " << s.left_prev << ' ' << s.left_out << ' ' << s.right_prev << ' '
      << s.right_out << " leftover " << leftover << " written " << write << " elapsed " << elapsed;
    return o.str();
}

TEST(PsgCompare, RandomStatesGenerateAsTheReference) {
    random_source r(20261217);
    for (int i = 0; i < 3000; ++i) {
        randomise(r);
        // A few calls in a row from the same start, the buffer drained now and then.
        for (int call = 0; call < 4; ++call) {
            const sn_state record = s_sn;
            const uint32_t leftover = s_leftover_z80_cycles;
            const uint64_t write = s_scratch_write;
            const uint32_t elapsed = random_elapsed(r);
            psg_advance(elapsed);
            const snapshot fast = take(write);
            restore(record, leftover, write);
            psg_advance_reference(elapsed);
            const snapshot reference = take(write);
            ASSERT_TRUE(fast == reference) << "state " << i << " call " << call << ": "
                                           << describe(record, leftover, write, elapsed);
            // Unheard: the same state and frame count, the samples left alone.
            restore(record, leftover, write);
            psg_advance_unheard(elapsed);
            const snapshot unheard = take(write);
            ASSERT_TRUE(unheard.block == reference.block && unheard.write == reference.write)
                << "unheard, state " << i << " call " << call << ": " << describe(record, leftover, write, elapsed);
            if (r.chance(50)) s_scratch_write = 0;
        }
    }
}

// A song-like sequence: register writes between calls of a scan line's length (now and then a
// frame's), as the machine makes them, over many frames.
TEST(PsgCompare, WritesBetweenShortCallsGenerateAsTheReference) {
    random_source r(99);
    for (int song = 0; song < 20; ++song) {
        psg_init();
        sn_state fast_record = s_sn, reference_record = s_sn, unheard_record = s_sn;
        uint32_t fast_leftover = 0, reference_leftover = 0, unheard_leftover = 0;
        std::vector<int16_t> fast_samples, reference_samples;
        for (int step = 0; step < 3000; ++step) {
            const uint32_t elapsed = r.chance(20) ? r.below(16) : r.chance(5) ? 59736 : 228 + r.below(300);
            const uint8_t value = static_cast<uint8_t>(r.below(256));
            const bool write = r.chance(15);
            // Side 2 generates the sound unheard: no samples, the same state.
            for (int side = 0; side < 3; ++side) {
                sn_state &record = side == 2 ? unheard_record : side ? reference_record : fast_record;
                uint32_t &leftover = side == 2 ? unheard_leftover : side ? reference_leftover : fast_leftover;
                restore(record, leftover, 0);
                if (write) psg_write(value);
                if (side == 2)
                    psg_advance_unheard(elapsed);
                else if (side == 1)
                    psg_advance_reference(elapsed);
                else
                    psg_advance(elapsed);
                if (side < 2) {
                    std::vector<int16_t> &samples = side ? reference_samples : fast_samples;
                    samples.insert(samples.end(), s_scratch, s_scratch + s_scratch_write * 2);
                }
                record = s_sn;
                leftover = s_leftover_z80_cycles;
            }
            ASSERT_EQ(std::memcmp(&fast_record, &reference_record, sizeof fast_record), 0)
                << "song " << song << " step " << step;
            ASSERT_EQ(std::memcmp(&unheard_record, &reference_record, sizeof unheard_record), 0)
                << "unheard, song " << song << " step " << step;
            ASSERT_EQ(fast_leftover, reference_leftover);
            ASSERT_EQ(unheard_leftover, reference_leftover);
        }
        ASSERT_TRUE(fast_samples == reference_samples) << "song " << song;
    }
    s_scratch_write = 0;
}

}  // namespace
