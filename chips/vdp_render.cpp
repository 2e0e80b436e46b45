// Video display processor: whole-frame renderer for mode 4 (background layer and 64 sprites).
//
// Runs once per completed frame and draws from the registers and memories as they stand then;
// mid-frame changes are not reproduced.
//
// A pattern row (four bit-plane bytes) is decoded eight pixels at a time: a table turns each
// plane byte into eight one-bit pixels, one per nibble of a 32-bit word, and the four words
// are merged with shifts, so a word holds the row's eight 4-bit pixel values; colours are then
// written two pixels at a time from a table of pixel pairs. The background is drawn tile by
// tile over bands of screen rows that show one row of tiles, each tile row landing at its
// scrolled place in its screen row; sprites draw only their rows and columns that fall on the
// screen.
#include <cstddef>
#include <cstring>

#include "chips/vdp.h"

uint8_t bg_prio[VDP_SCREEN_W * VDP_SCREEN_H];

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "two colours stored as one 64-bit value: the left pixel's in the low half");

// Plane byte to eight one-bit pixels, one per 4-bit group (nibble) of a 32-bit word: nibble k
// of `plain` holds bit 7 - k (column k from the left), nibble k of `mirrored` holds bit k (the
// horizontally flipped row).
struct plane_tables {
    uint32_t plain[256];
    uint32_t mirrored[256];
};

constexpr plane_tables make_plane_tables() {
    plane_tables t{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t k = 0; k < 8; ++k) {
            if (b & (0x80u >> k)) t.plain[b] |= 1u << (4 * k);
            if (b & (1u << k)) t.mirrored[b] |= 1u << (4 * k);
        }
    return t;
}

constexpr plane_tables kPlanes = make_plane_tables();

// Eight bits to eight bytes: byte k is bit k.
struct byte_table {
    uint64_t of[256];
};

constexpr byte_table make_byte_table() {
    byte_table t{};
    for (uint32_t m = 0; m < 256; ++m)
        for (uint32_t k = 0; k < 8; ++k)
            if (m & (1u << k)) t.of[m] |= uint64_t{1} << (8 * k);
    return t;
}

constexpr byte_table kBytes = make_byte_table();

// The eight 4-bit pixels of the pattern row whose four plane bytes start at `row`, column k in
// nibble k.
inline uint32_t decode_row(const uint8_t *row, const uint32_t *table) {
    return table[row[0]] | (table[row[1]] << 1) | (table[row[2]] << 2) | (table[row[3]] << 3);
}

// Eight bytes, 1 where the pixel value is not 0.
inline uint64_t opaque_bytes(uint32_t pixels) {
    uint32_t m = (pixels | (pixels >> 1) | (pixels >> 2) | (pixels >> 3)) & 0x11111111u;
    m = (m | (m >> 3)) & 0x03030303u;  // gather the eight bits: pairs, then fours, then eight
    m = (m | (m >> 6)) & 0x000F000Fu;
    m = (m | (m >> 12)) & 0xFFu;
    return kBytes.of[m];
}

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

// Colours of pixel pairs: entry (right << 4) | left of half h holds the colour of palette
// index 16h + left in its low 32 bits and of 16h + right in its high 32 bits.
struct pair_palette {
    uint64_t half[2][256];
};

// Writes the colours of eight pixels (pairs of one palette half) to out[0..7].
inline void put8(uint32_t *out, const uint64_t *pairs, uint32_t pixels) {
    const uint64_t a = pairs[pixels & 0xFF], b = pairs[(pixels >> 8) & 0xFF];
    const uint64_t c = pairs[(pixels >> 16) & 0xFF], d = pairs[pixels >> 24];
    std::memcpy(out, &a, 8);
    std::memcpy(out + 2, &b, 8);
    std::memcpy(out + 4, &c, 8);
    std::memcpy(out + 6, &d, 8);
}

// `rows` screen rows of the background (1-8) from one row of tiles: background rows `bg_row`
// to `bg_row` + rows - 1, all in the same row of tiles, scrolled right by `h` pixels (screen
// column x shows background column (x - h) mod 256), into rows of 256 colours and 256 priority
// bytes. Tile by tile, so each name table entry is read and decoded once for all its rows.
void background_rows(uint32_t name_base, uint32_t bg_row, uint32_t rows, uint32_t h,
                     const pair_palette &pairs, uint32_t *out, uint8_t *prio) {
    const uint8_t *vram = g_vdp.vram;
    const uint8_t *names = vram + ((name_base + (bg_row / 8) * 64) & 0x3FFF);
    const uint32_t fine = bg_row & 7;
    for (uint32_t t = 0; t < 32; ++t) {
        const uint8_t lo = names[2 * t];
        const uint8_t hi = names[2 * t + 1];
        const uint32_t pattern = lo | ((hi & 1u) << 8);
        // Pattern rows top down, or bottom up with the vertical flip.
        const uint8_t *row = vram + pattern * 32 + ((hi & 0x04) ? (7 - fine) * 4 : fine * 4);
        const ptrdiff_t row_step = (hi & 0x04) ? -4 : 4;
        const uint32_t *planes = (hi & 0x02) ? kPlanes.mirrored : kPlanes.plain;
        const bool in_front = (hi & 0x10) != 0;
        const uint64_t *pal = pairs.half[(hi >> 3) & 1];
        const uint32_t x = (8 * t + h) & 0xFF;
        uint32_t *o = out + x;
        uint8_t *p = prio + x;
        if (x <= 248) {
            for (uint32_t k = 0; k < rows; ++k, row += row_step, o += VDP_SCREEN_W, p += VDP_SCREEN_W) {
                const uint32_t pixels = decode_row(row, planes);
                const uint64_t front = in_front ? opaque_bytes(pixels) : 0;
                put8(o, pal, pixels);
                std::memcpy(p, &front, 8);
            }
        } else {
            // The tile crossing the right edge continues at the left edge.
            const uint32_t right = 256 - x;
            for (uint32_t k = 0; k < rows; ++k, row += row_step, o += VDP_SCREEN_W, p += VDP_SCREEN_W) {
                const uint32_t pixels = decode_row(row, planes);
                const uint64_t front = in_front ? opaque_bytes(pixels) : 0;
                uint32_t colours[8];
                uint8_t fronts[8];
                put8(colours, pal, pixels);
                std::memcpy(fronts, &front, 8);
                std::memcpy(o, colours, right * 4);
                std::memcpy(o - x, colours + right, (8 - right) * 4);
                std::memcpy(p, fronts, right);
                std::memcpy(p - x, fronts + right, 8 - right);
            }
        }
    }
}

void sprites(uint32_t *pixels, const uint32_t *palette, uint8_t r0, uint8_t r1, uint8_t r5,
             uint8_t r6) {
    const uint8_t *vram = g_vdp.vram;
    const int height = (r1 & 0x02) ? 16 : 8;
    const uint32_t pattern_offset = (r6 & 0x04) ? 256u : 0u;
    const int shift = (r0 & 0x08) ? 8 : 0;
    const uint32_t sat = (r5 & 0x7Eu) * 128u;
    const uint32_t *pal = palette + 16;
    // Table order, so a later entry covers an earlier one.
    for (uint32_t n = 0; n < 64; ++n) {
        const uint8_t ypos = vram[(sat + n) & 0x3FFF];
        if (ypos == 0xD0) break;  // end-of-table marker
        const int top = (ypos + 1) & 0xFF;
        if (top >= VDP_SCREEN_H) continue;  // sprites do not wrap to the top
        const int left = static_cast<int>(vram[(sat + 128 + 2 * n) & 0x3FFF]) - shift;
        if (left <= -8) continue;  // wholly left of the screen
        uint32_t pattern = vram[(sat + 129 + 2 * n) & 0x3FFF];
        if (height == 16) pattern &= ~1u;
        pattern += pattern_offset;
        // Columns 0-7 of the sprite that fall on the screen.
        const int first = left < 0 ? -left : 0;
        const int last = left > VDP_SCREEN_W - 8 ? VDP_SCREEN_W - 1 - left : 7;
        const int rows = VDP_SCREEN_H - top < height ? VDP_SCREEN_H - top : height;
        for (int k = 0; k < rows; ++k) {
            const uint32_t row_addr = ((pattern + static_cast<uint32_t>(k) / 8) % 512u) * 32u +
                                      (static_cast<uint32_t>(k) & 7u) * 4u;
            const uint32_t row = decode_row(vram + row_addr, kPlanes.plain);
            if (row == 0) continue;
            const int sy = top + k;
            uint32_t *out = pixels + sy * VDP_SCREEN_W + left;
            const uint8_t *prio = bg_prio + sy * VDP_SCREEN_W + left;
            for (int i = first; i <= last; ++i) {
                const uint32_t p = (row >> (4 * i)) & 0x0F;
                if (p == 0 || prio[i]) continue;
                out[i] = pal[p];
            }
        }
    }
}

}  // namespace

void vdp_render_frame(uint32_t *pixels) {
    const uint8_t r0 = g_vdp.regs[0], r1 = g_vdp.regs[1], r2 = g_vdp.regs[2];
    const uint8_t r5 = g_vdp.regs[5], r6 = g_vdp.regs[6], r7 = g_vdp.regs[7];
    const uint8_t r8 = g_vdp.regs[8], r9 = g_vdp.regs[9];
    const uint8_t gg = g_vdp.gg_mode;

    // The backdrop takes the Game Gear form only in mode 1; layer pixels in any non-zero mode.
    const uint32_t backdrop = colour(16u + (r7 & 0x0Fu), gg == 1);
    const bool gg_pixels = gg != 0;

    if ((r1 & 0x40) == 0 && g_vdp_force_display == 0) {
        for (int i = 0; i < VDP_SCREEN_W * VDP_SCREEN_H; ++i) pixels[i] = backdrop;
        return;
    }

    uint32_t palette[32];
    for (uint32_t i = 0; i < 32; ++i) palette[i] = colour(i, gg_pixels);
    pair_palette pairs;
    for (uint32_t h = 0; h < 2; ++h)
        for (uint32_t i = 0; i < 256; ++i)
            pairs.half[h][i] = palette[16 * h + (i & 0x0F)] | (uint64_t{palette[16 * h + (i >> 4)]} << 32);

    // Background, in bands of screen rows that show one row of tiles with one horizontal
    // scroll.
    const uint32_t name_base = (r2 & 0x0Eu) * 1024u;
    const bool top_locked = (r0 & 0x40) != 0;
    for (uint32_t y = 0; y < VDP_SCREEN_H;) {
        const uint32_t bg_row = (y + r9) % 224u;
        uint32_t rows = 8 - (bg_row & 7);
        if (rows > VDP_SCREEN_H - y) rows = VDP_SCREEN_H - y;
        if (top_locked && y < 16 && rows > 16 - y) rows = 16 - y;
        const uint32_t h = (top_locked && y < 16) ? 0u : r8;
        background_rows(name_base, bg_row, rows, h, pairs, pixels + y * VDP_SCREEN_W, bg_prio + y * VDP_SCREEN_W);
        y += rows;
    }
    // Columns 192-255 take vertical scroll 0 when register 0 bit 7 is set: that part of a row
    // is drawn again from its own background row where the two rows differ.
    if (r0 & 0x80) {
        for (uint32_t y = 0; y < VDP_SCREEN_H; ++y) {
            if ((y + r9) % 224u == y) continue;
            const uint32_t h = (top_locked && y < 16) ? 0u : r8;
            uint32_t colours[VDP_SCREEN_W];
            uint8_t fronts[VDP_SCREEN_W];
            background_rows(name_base, y, 1, h, pairs, colours, fronts);
            std::memcpy(pixels + y * VDP_SCREEN_W + 192, colours + 192, 64 * 4);
            std::memcpy(bg_prio + y * VDP_SCREEN_W + 192, fronts + 192, 64);
        }
    }

    // Left column shown in the backdrop; the background's priorities stay.
    if (r0 & 0x20) {
        for (int y = 0; y < VDP_SCREEN_H; ++y)
            for (int x = 0; x < 8; ++x) pixels[y * VDP_SCREEN_W + x] = backdrop;
    }

    sprites(pixels, palette, r0, r1, r5, r6);
}
