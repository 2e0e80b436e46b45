// The first whole-frame renderer for mode 4, kept as the reference that the fast renderer
// (chips/vdp_render.cpp) is compared with: pixel by pixel, each pixel's four bit planes read
// one at a time. Unchanged but for its name and its own priority table.
#include "tests/support/vdp_render_reference.h"

uint8_t reference_bg_prio[VDP_SCREEN_W * VDP_SCREEN_H];

namespace {

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// Colour of palette index i (0-31): Master System 2-bit channels, or Game Gear 4-bit channels.
uint32_t colour(uint32_t i, bool game_gear) {
    const uint8_t *cram = g_vdp.cram;
    if (game_gear) {
        const uint8_t lo = cram[(2 * i) & 0x3F];
        const uint8_t hi = cram[(2 * i + 1) & 0x3F];
        return rgb((lo & 0x0Fu) * 17u, (lo >> 4) * 17u, (hi & 0x0Fu) * 17u);
    }
    const uint8_t c = cram[i & 0x1F];
    return rgb((c & 3u) * 0x55u, ((c >> 2) & 3u) * 0x55u, ((c >> 4) & 3u) * 0x55u);
}

// 4-bit value of pixel column col (0 = left) in the pattern row whose four bytes start at
// row_addr: byte 0 gives bit 0, byte 3 bit 3.
uint32_t pattern_pixel(uint32_t row_addr, uint32_t col) {
    const uint8_t *vram = g_vdp.vram;
    const uint32_t bit = 7 - col;
    uint32_t p = 0;
    for (uint32_t plane = 0; plane < 4; ++plane)
        p |= ((vram[(row_addr + plane) & 0x3FFF] >> bit) & 1u) << plane;
    return p;
}

}  // namespace

void vdp_render_frame_reference(uint32_t *pixels) {
    const uint8_t r0 = g_vdp.regs[0], r1 = g_vdp.regs[1], r2 = g_vdp.regs[2];
    const uint8_t r5 = g_vdp.regs[5], r6 = g_vdp.regs[6], r7 = g_vdp.regs[7];
    const uint8_t r8 = g_vdp.regs[8], r9 = g_vdp.regs[9];
    const uint8_t gg = g_vdp.gg_mode;
    const uint8_t *vram = g_vdp.vram;

    // The backdrop takes the Game Gear form only in mode 1; layer pixels in any non-zero mode.
    const uint32_t backdrop = colour(16u + (r7 & 0x0Fu), gg == 1);
    const bool gg_pixels = gg != 0;

    if ((r1 & 0x40) == 0 && g_vdp_force_display == 0) {
        for (int i = 0; i < VDP_SCREEN_W * VDP_SCREEN_H; ++i) pixels[i] = backdrop;
        return;
    }

    uint32_t palette[32];
    for (uint32_t i = 0; i < 32; ++i) palette[i] = colour(i, gg_pixels);

    // Background.
    const uint32_t name_base = (r2 & 0x0Eu) * 1024u;
    for (int y = 0; y < VDP_SCREEN_H; ++y) {
        const uint32_t h = ((r0 & 0x40) && y < 16) ? 0u : r8;
        uint32_t *out = pixels + y * VDP_SCREEN_W;
        uint8_t *prio = reference_bg_prio + y * VDP_SCREEN_W;
        for (int x = 0; x < VDP_SCREEN_W; ++x) {
            const uint32_t v = ((r0 & 0x80) && x >= 192) ? 0u : r9;
            const uint32_t bg_row = (static_cast<uint32_t>(y) + v) % 224u;
            const uint32_t bg_col = (static_cast<uint32_t>(x) - h) & 0xFFu;
            const uint32_t entry_addr = (name_base + ((bg_row / 8) * 32 + bg_col / 8) * 2) & 0x3FFF;
            const uint8_t lo = vram[entry_addr];
            const uint8_t hi = vram[(entry_addr + 1) & 0x3FFF];
            const uint32_t pattern = lo | ((hi & 1u) << 8);
            const uint32_t prow = (hi & 0x04) ? 7 - (bg_row & 7) : (bg_row & 7);
            const uint32_t pcol = (hi & 0x02) ? 7 - (bg_col & 7) : (bg_col & 7);
            const uint32_t p = pattern_pixel(pattern * 32 + prow * 4, pcol);
            out[x] = palette[(hi & 0x08) ? p + 16 : p];
            prio[x] = ((hi & 0x10) && p != 0) ? 1 : 0;
        }
    }

    // Left column shown in the backdrop; the background's priorities stay.
    if (r0 & 0x20) {
        for (int y = 0; y < VDP_SCREEN_H; ++y)
            for (int x = 0; x < 8; ++x) pixels[y * VDP_SCREEN_W + x] = backdrop;
    }

    // Sprites, in table order, so a later entry covers an earlier one.
    const int height = (r1 & 0x02) ? 16 : 8;
    const uint32_t pattern_offset = (r6 & 0x04) ? 256u : 0u;
    const int shift = (r0 & 0x08) ? 8 : 0;
    const uint32_t sat = (r5 & 0x7Eu) * 128u;
    for (uint32_t n = 0; n < 64; ++n) {
        const uint8_t ypos = vram[(sat + n) & 0x3FFF];
        if (ypos == 0xD0) break;  // end-of-table marker
        const int top = (ypos + 1) & 0xFF;
        const int left = static_cast<int>(vram[(sat + 128 + 2 * n) & 0x3FFF]) - shift;
        uint32_t pattern = vram[(sat + 129 + 2 * n) & 0x3FFF];
        if (height == 16) pattern &= ~1u;
        pattern += pattern_offset;
        for (int k = 0; k < height; ++k) {
            const int sy = top + k;
            if (sy > VDP_SCREEN_H - 1) continue;  // sprites do not wrap to the top
            const uint32_t row_addr = ((pattern + static_cast<uint32_t>(k) / 8) % 512u) * 32u +
                                      (static_cast<uint32_t>(k) & 7u) * 4u;
            for (int i = 0; i < 8; ++i) {
                const int sx = left + i;
                if (sx < 0 || sx >= VDP_SCREEN_W) continue;
                const uint32_t p = pattern_pixel(row_addr, static_cast<uint32_t>(i));
                if (p == 0 || reference_bg_prio[sy * VDP_SCREEN_W + sx]) continue;
                pixels[sy * VDP_SCREEN_W + sx] = palette[16 + p];
            }
        }
    }
}
