// Video chip: the fast renderer against the reference renderer on random video states: random
// memories and registers, sprites at every edge (end marker, off the bottom, the last visible
// rows, the left and right edges, shifted left, 8 x 16), sparse patterns so that transparency
// and background priority matter, all scroll and lock settings, the three colour modes and the
// forced display. Pictures and priority tables must be identical.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "chips/vdp.h"
#include "tests/support/vdp_render_reference.h"

namespace {

constexpr int W = VDP_SCREEN_W;
constexpr int H = VDP_SCREEN_H;

struct random_state {
    std::mt19937 rng;
    explicit random_state(uint32_t seed) : rng(seed) {}
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <size_t N>
    uint8_t pick(const uint8_t (&values)[N]) { return values[below(N)]; }
};

// Vertical positions around the screen's edges: 0xD0 ends the table; 0xFF puts the first row
// on screen row 0; 0xBE the first row on 191; 0xBF and beyond draw nothing; 0xB0-0xB8 cut 8 x 16
// sprites at the bottom.
const uint8_t kSpriteY[] = {0x00, 0x01, 0x07, 0x08, 0x50, 0xAF, 0xB0, 0xB3, 0xB7, 0xB8, 0xB9,
                            0xBD, 0xBE, 0xBF, 0xC0, 0xCF, 0xD1, 0xEF, 0xF0, 0xF7, 0xF8, 0xFE, 0xFF};
// Horizontal positions around the left and right edges (with and without the 8-pixel shift).
const uint8_t kSpriteX[] = {0x00, 0x01, 0x03, 0x07, 0x08, 0x09, 0x0F, 0x10,
                            0x80, 0xF7, 0xF8, 0xF9, 0xFC, 0xFE, 0xFF};
const uint8_t kScroll[] = {0, 1, 7, 8, 9, 16, 100, 191, 192, 200, 216, 223, 224, 225, 248, 255};

// A random video state; returns a one-line description for failure messages.
std::string randomise(random_state &r) {
    const uint8_t modes[] = {0, 0, 0, 0, 1, 2, 0xFF};
    vdp_reset(r.pick(modes));
    g_vdp_force_display = r.chance(10) ? 1 : 0;
    for (uint8_t &b : g_vdp.vram) b = r.byte();
    // Sparse patterns: many zero pixels, so that transparency and priority are exercised.
    const int sparse = static_cast<int>(r.below(3));
    if (sparse > 0)
        for (uint8_t &b : g_vdp.vram) b &= sparse == 1 ? r.byte() : static_cast<uint8_t>(r.byte() & r.byte());
    for (uint8_t &b : g_vdp.cram) b = r.byte();
    for (uint8_t &b : g_vdp.regs) b = r.byte();
    if (r.chance(90)) g_vdp.regs[1] |= 0x40;  // mostly with the display on
    if (r.chance(50)) g_vdp.regs[8] = r.pick(kScroll);
    if (r.chance(50)) g_vdp.regs[9] = r.pick(kScroll);

    // The sprite table, with positions at the edges and the end marker somewhere or nowhere.
    const uint32_t sat = (g_vdp.regs[5] & 0x7Eu) * 128u;
    const int end = r.chance(30) ? static_cast<int>(r.below(64)) : 64;
    for (int n = 0; n < 64; ++n) {
        uint8_t y = r.chance(60) ? r.pick(kSpriteY) : r.byte();
        if (y == 0xD0) y = 0xD1;
        g_vdp.vram[sat + n] = n == end ? 0xD0 : y;
        g_vdp.vram[sat + 128 + 2 * n] = r.chance(60) ? r.pick(kSpriteX) : r.byte();
    }
    std::ostringstream s;
    s << "mode " << int(g_vdp.gg_mode) << " forced " << g_vdp_force_display << " regs";
    for (int i = 0; i < 11; ++i) s << ' ' << std::hex << int(g_vdp.regs[i]);
    s << " end marker " << std::dec << end;
    return s.str();
}

// Renders the current state with both renderers; "" when pictures and priorities agree.
std::string compare_current() {
    std::vector<uint32_t> fast(W * H, 0x12345678u), reference(W * H, 0x9ABCDEF0u);
    // Both priority tables start equal: with the display off neither may touch its table.
    for (int i = 0; i < W * H; ++i) bg_prio[i] = reference_bg_prio[i] = static_cast<uint8_t>(i * 7);
    vdp_render_frame(fast.data());
    vdp_render_frame_reference(reference.data());
    for (int i = 0; i < W * H; ++i) {
        if (fast[i] == reference[i] && bg_prio[i] == reference_bg_prio[i]) continue;
        std::ostringstream s;
        if (fast[i] != reference[i])
            s << "pixel (" << i % W << ", " << i / W << "): " << std::hex << fast[i] << " against "
              << reference[i];
        else
            s << "priority (" << i % W << ", " << i / W << "): " << int(bg_prio[i]) << " against "
              << int(reference_bg_prio[i]);
        return s.str();
    }
    return "";
}

TEST(VdpRenderCompare, RandomStatesDrawAsTheReference) {
    random_state r(20261217);
    for (int i = 0; i < 1500; ++i) {
        const std::string state = randomise(r);
        const std::string diff = compare_current();
        ASSERT_EQ(diff, "") << "state " << i << ": " << state;
    }
    g_vdp_force_display = 0;
}

// Every sprite position on both axes, 8 x 8 and 8 x 16, shifted or not, over a background with
// priority tiles: each sprite alone, so that a misplaced row or column cannot hide under another.
TEST(VdpRenderCompare, EverySpritePositionDrawsAsTheReference) {
    random_state r(7);
    vdp_reset(0);
    g_vdp_force_display = 0;
    for (uint8_t &b : g_vdp.vram) b = static_cast<uint8_t>(r.byte() & r.byte());
    for (uint8_t &b : g_vdp.cram) b = r.byte();
    g_vdp.regs[2] = 0xFF;
    g_vdp.regs[5] = 0xFF;
    g_vdp.regs[6] = 0xFF;
    const uint32_t sat = 0x3F00;
    // Around the bottom edge (8 x 16 included), the top edge and the end marker; around the left
    // edge (shifted or not) and the right edge.
    const int ys[] = {0x00, 0x01, 0x07, 0x08, 0x50, 0xAE, 0xAF, 0xB0, 0xB1, 0xB6, 0xB7, 0xB8,
                      0xB9, 0xBD, 0xBE, 0xBF, 0xC0, 0xCF, 0xD1, 0xEF, 0xF0, 0xF1, 0xF7, 0xF8, 0xFE, 0xFF};
    const int xs[] = {0x00, 0x01, 0x04, 0x07, 0x08, 0x09, 0x80, 0xF7, 0xF8, 0xF9, 0xFC, 0xFF};
    for (int tall = 0; tall < 2; ++tall)
        for (int shifted = 0; shifted < 2; ++shifted)
            for (int y : ys)
                for (int x : xs) {
                    g_vdp.regs[0] = static_cast<uint8_t>(shifted ? 0x08 : 0x00);
                    g_vdp.regs[1] = static_cast<uint8_t>(tall ? 0x42 : 0x40);
                    g_vdp.vram[sat] = static_cast<uint8_t>(y);
                    g_vdp.vram[sat + 1] = 0xD0;
                    g_vdp.vram[sat + 128] = static_cast<uint8_t>(x);
                    g_vdp.vram[sat + 129] = static_cast<uint8_t>(x * 3 + y);
                    const std::string diff = compare_current();
                    ASSERT_EQ(diff, "") << "sprite at (" << x << ", " << y << ") tall " << tall
                                        << " shifted " << shifted;
                }
}

}  // namespace
