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

void psg_advance(uint32_t elapsed) {
    ensure_init();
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
