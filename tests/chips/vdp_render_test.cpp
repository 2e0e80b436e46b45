// Video chip: whole-frame renderer (colours, background with scroll, flips and priority,
// sprites, left-column blanking, display enable).
#include "chips/vdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int W = VDP_SCREEN_W;
constexpr int H = VDP_SCREEN_H;
constexpr uint32_t kNameBase = 0x3800;  // register 2 = 0xFF
constexpr uint32_t kSatBase = 0x3F00;   // register 5 = 0xFF

uint32_t ms_colour(uint8_t c) {
    return 0xFF000000u | ((c & 3u) * 0x55u) << 16 | (((c >> 2) & 3u) * 0x55u) << 8 | ((c >> 4) & 3u) * 0x55u;
}

class VdpRender : public ::testing::Test {
protected:
    std::vector<uint32_t> fb = std::vector<uint32_t>(W * H, 0);

    void SetUp() override {
        vdp_set_write_observer(nullptr);
        vdp_reset(0);
        g_vdp_force_display = 0;
        g_vdp.regs[1] = 0x40;  // display on
        g_vdp.regs[6] = 0xFF;  // sprite patterns from the upper 256
        // 32 distinct Master System colours, so every palette index is recognisable.
        for (int i = 0; i < 32; ++i) g_vdp.cram[i] = static_cast<uint8_t>(i * 2 + 1);
    }
    void TearDown() override { g_vdp_force_display = 0; }

    uint32_t pal(int index) const { return ms_colour(g_vdp.cram[index]); }
    uint32_t at(int x, int y) const { return fb[y * W + x]; }
    void render() { vdp_render_frame(fb.data()); }

    static void set_pixel(uint32_t pattern, int row, int col, int value) {
        for (int plane = 0; plane < 4; ++plane) {
            uint8_t &b = g_vdp.vram[pattern * 32 + row * 4 + plane];
            const uint8_t bit = static_cast<uint8_t>(0x80 >> col);
            b = (value >> plane) & 1 ? (b | bit) : (b & ~bit);
        }
    }
    static void fill_pattern(uint32_t pattern, int value) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) set_pixel(pattern, r, c, value);
    }
    // Pattern whose pixel (row, col) has value row + 1 when by_row, else col + 1.
    static void ramp_pattern(uint32_t pattern, bool by_row) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) set_pixel(pattern, r, c, (by_row ? r : c) + 1);
    }
    static void set_tile(int tile_row, int tile_col, uint32_t pattern, uint8_t flags = 0) {
        const uint32_t a = kNameBase + (tile_row * 32 + tile_col) * 2;
        g_vdp.vram[a] = static_cast<uint8_t>(pattern & 0xFF);
        g_vdp.vram[a + 1] = static_cast<uint8_t>(flags | ((pattern >> 8) & 1));
    }
    static void set_sprite(int n, uint8_t y, uint8_t x, uint8_t pattern) {
        g_vdp.vram[kSatBase + n] = y;
        g_vdp.vram[kSatBase + 128 + 2 * n] = x;
        g_vdp.vram[kSatBase + 129 + 2 * n] = pattern;
    }
    static void end_sprites(int n) { g_vdp.vram[kSatBase + n] = 0xD0; }
    // Sprite pattern p (upper half) filled with one value.
    static void sprite_pattern(uint32_t p, int value) { fill_pattern(256 + p, value); }
};

TEST_F(VdpRender, ColourConversion) {
    struct Case {
        uint8_t byte;
        uint32_t argb;
    };
    const Case cases[] = {{0x3F, 0xFFFFFFFF}, {0x01, 0xFF550000}, {0x04, 0xFF005500},
                          {0x10, 0xFF000055}, {0x00, 0xFF000000}, {0x2A, 0xFFAAAAAA}};
    g_vdp.regs[1] = 0x00;  // display off: every pixel is the backdrop
    for (const Case &c : cases) {
        g_vdp.regs[7] = 0x03;
        g_vdp.cram[16 + 3] = c.byte;
        render();
        EXPECT_EQ(at(100, 100), c.argb) << "colour byte " << int(c.byte);
    }

    // Game Gear pair: first byte red (low) and green (high), second byte blue.
    vdp_reset(1);
    g_vdp.regs[7] = 0x02;
    g_vdp.cram[2 * 18] = 0xF0;
    g_vdp.cram[2 * 18 + 1] = 0x0F;
    render();
    EXPECT_EQ(at(0, 0), 0xFF00FFFFu);
    g_vdp.cram[2 * 18] = 0x21;
    g_vdp.cram[2 * 18 + 1] = 0x03;
    render();
    EXPECT_EQ(at(0, 0), 0xFF112233u);
}

TEST_F(VdpRender, DisplayOffShowsBackdropOnly) {
    fill_pattern(1, 3);
    for (int r = 0; r < 28; ++r)
        for (int c = 0; c < 32; ++c) set_tile(r, c, 1);
    sprite_pattern(0, 5);
    set_sprite(0, 50, 50, 0);
    end_sprites(1);
    g_vdp.regs[1] = 0x00;
    g_vdp.regs[7] = 0x05;
    render();
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(fb[i], pal(21)) << "pixel " << i;

    // With the display off the priority table is left alone.
    std::fill(bg_prio, bg_prio + W * H, uint8_t{7});
    render();
    EXPECT_TRUE(std::all_of(bg_prio, bg_prio + W * H, [](uint8_t b) { return b == 7; }));

    // Forced display draws the layers although the enable bit is clear.
    g_vdp_force_display = 1;
    render();
    EXPECT_EQ(at(0, 0), pal(3));
    EXPECT_EQ(at(53, 53), pal(16 + 5));
}

TEST_F(VdpRender, BackgroundTileFlipsPaletteAndPatternBit8) {
    ramp_pattern(1, false);       // columns 1..8
    ramp_pattern(0x101, true);    // rows 1..8, reached through bit 8 of the pattern number
    set_tile(0, 0, 1);
    set_tile(0, 1, 1, 0x02);      // horizontal flip
    set_tile(1, 0, 0x101);
    set_tile(1, 1, 0x101, 0x04);  // vertical flip
    set_tile(2, 0, 1, 0x08);      // sprite palette
    render();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(at(k, 3), pal(k + 1)) << "column " << k;
        EXPECT_EQ(at(8 + k, 3), pal(8 - k)) << "flipped column " << k;
        EXPECT_EQ(at(2, 8 + k), pal(k + 1)) << "row " << k;
        EXPECT_EQ(at(10, 8 + k), pal(8 - k)) << "flipped row " << k;
        EXPECT_EQ(at(k, 16), pal(16 + k + 1)) << "sprite palette column " << k;
    }
    // Pixel value 0 draws palette entry 0, not the backdrop.
    g_vdp.regs[7] = 0x07;
    render();
    EXPECT_EQ(at(100, 100), pal(0));
}

TEST_F(VdpRender, VerticalScrollWrapsAt224) {
    ramp_pattern(1, true);
    set_tile(0, 0, 1);
    g_vdp.regs[9] = 230;  // screen row 0 shows background row 6
    render();
    EXPECT_EQ(at(0, 0), pal(7));
    EXPECT_EQ(at(0, 1), pal(8));
    EXPECT_EQ(at(0, 2), pal(0));

    ramp_pattern(2, true);
    set_tile(23, 0, 2);
    g_vdp.regs[9] = 0;
    render();
    EXPECT_EQ(at(0, 191), pal(8));  // background row 191

    // Tile rows 28 and beyond (background rows 224+) are never shown.
    fill_pattern(3, 9);
    for (int c = 0; c < 32; ++c) {
        set_tile(28, c, 3);
        set_tile(31, c, 3);
    }
    for (int v : {0, 32, 100, 200, 223, 255}) {
        g_vdp.regs[9] = static_cast<uint8_t>(v);
        render();
        for (int i = 0; i < W * H; ++i) ASSERT_NE(fb[i], pal(9)) << "vscroll " << v << " pixel " << i;
    }
}

TEST_F(VdpRender, HorizontalScrollAndTopRowLock) {
    ramp_pattern(1, false);
    fill_pattern(2, 9);
    for (int r : {0, 1, 2}) {
        set_tile(r, 0, 1);
        set_tile(r, 31, 2);
    }
    g_vdp.regs[8] = 8;
    render();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(at(8 + k, 0), pal(k + 1)) << "screen column " << 8 + k;
        EXPECT_EQ(at(k, 0), pal(9)) << "screen column " << k << " shows background column 248+";
    }

    // Register 0 bit 6: rows 0-15 are not scrolled horizontally, row 16 on is.
    g_vdp.regs[0] = 0x40;
    render();
    EXPECT_EQ(at(0, 0), pal(1));
    EXPECT_EQ(at(0, 15), pal(1));  // last unscrolled row
    EXPECT_EQ(at(0, 16), pal(9));
    EXPECT_EQ(at(8, 16), pal(1));
}

TEST_F(VdpRender, RightColumnsVerticalLock) {
    fill_pattern(1, 4);
    set_tile(0, 23, 1);  // screen columns 184-191
    set_tile(0, 24, 1);  // screen columns 192-199
    g_vdp.regs[9] = 8;
    g_vdp.regs[0] = 0x80;
    render();
    EXPECT_EQ(at(192, 0), pal(4)) << "column 192 ignores the vertical scroll";
    EXPECT_EQ(at(255, 0), pal(0));
    EXPECT_EQ(at(191, 0), pal(0)) << "column 191 is scrolled";
    g_vdp.regs[0] = 0x00;
    render();
    EXPECT_EQ(at(192, 0), pal(0));
}

TEST_F(VdpRender, SpritesPlacedFromAttributeTable) {
    sprite_pattern(1, 6);
    set_sprite(0, 0xFF, 20, 1);  // vertical 0xFF: first row on screen row 0
    set_sprite(1, 99, 40, 1);    // first row 100
    set_sprite(2, 190, 60, 1);   // first row 191: only one row visible
    set_sprite(3, 0xF0, 80, 1);  // first row 241: not drawn, not wrapped
    set_sprite(4, 50, 252, 1);   // right edge: columns 252-255 only
    end_sprites(5);
    render();
    EXPECT_EQ(at(20, 0), pal(22));
    EXPECT_EQ(at(27, 7), pal(22));
    EXPECT_EQ(at(28, 7), pal(0));
    EXPECT_EQ(at(20, 8), pal(0));
    EXPECT_EQ(at(40, 99), pal(0));
    EXPECT_EQ(at(40, 100), pal(22));
    EXPECT_EQ(at(60, 191), pal(22));
    for (int y = 0; y < 16; ++y) EXPECT_EQ(at(80, y), pal(0)) << "row " << y;
    EXPECT_EQ(at(255, 51), pal(22));
    EXPECT_EQ(at(0, 51), pal(0)) << "sprites do not wrap horizontally";
}

TEST_F(VdpRender, EndMarkerStopsTable) {
    sprite_pattern(1, 6);
    for (int n = 0; n < 8; ++n) set_sprite(n, 9, static_cast<uint8_t>(n * 10), 1);
    g_vdp.vram[kSatBase + 5] = 0xD0;
    render();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(at(n * 10, 10), n < 5 ? pal(22) : pal(0)) << "entry " << n;
    g_vdp.vram[kSatBase + 0] = 0xD0;
    render();
    EXPECT_EQ(at(0, 10), pal(0));
    EXPECT_EQ(at(10, 10), pal(0));
}

TEST_F(VdpRender, SpriteShiftLeftClipsColumns) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) set_pixel(256 + 1, r, c, c + 1);
    set_sprite(0, 9, 4, 1);
    end_sprites(1);
    g_vdp.regs[0] = 0x08;
    render();
    // Left column 4 - 8 = -4: pixel columns 0-3 fall off, column 4 lands on screen column 0.
    EXPECT_EQ(at(0, 10), pal(16 + 5));
    EXPECT_EQ(at(3, 10), pal(16 + 8));
    EXPECT_EQ(at(4, 10), pal(0));
}

TEST_F(VdpRender, LaterEntryCoversEarlierAndNoLineLimit) {
    sprite_pattern(1, 6);
    sprite_pattern(2, 7);
    set_sprite(0, 19, 30, 1);
    set_sprite(1, 19, 34, 2);  // overlaps entry 0 at columns 34-37
    for (int n = 2; n < 14; ++n) set_sprite(n, 59, static_cast<uint8_t>(n * 16), 1);
    end_sprites(14);
    render();
    EXPECT_EQ(at(33, 20), pal(22));
    EXPECT_EQ(at(34, 20), pal(23));
    EXPECT_EQ(at(41, 20), pal(23));
    for (int n = 2; n < 14; ++n) EXPECT_EQ(at(n * 16 + 3, 60), pal(22)) << "entry " << n;
}

TEST_F(VdpRender, TransparentSpritePixelsShowBackground) {
    fill_pattern(1, 3);
    set_tile(2, 2, 1);
    set_pixel(256 + 1, 0, 0, 6);  // only the top-left pixel is set
    set_sprite(0, 15, 16, 1);
    end_sprites(1);
    render();
    EXPECT_EQ(at(16, 16), pal(22));
    EXPECT_EQ(at(17, 16), pal(3));
}

TEST_F(VdpRender, TallSpritesUseEvenPatternPair) {
    fill_pattern(256 + 4, 2);
    fill_pattern(256 + 5, 3);
    set_sprite(0, 29, 50, 5);  // odd number: bit 0 is cleared in 8x16 mode
    end_sprites(1);
    g_vdp.regs[1] = 0x42;
    render();
    EXPECT_EQ(at(50, 30), pal(18));
    EXPECT_EQ(at(50, 37), pal(18));
    EXPECT_EQ(at(50, 38), pal(19));
    EXPECT_EQ(at(50, 45), pal(19));
    EXPECT_EQ(at(50, 46), pal(0));

    g_vdp.regs[1] = 0x40;  // 8x8 takes the odd pattern itself
    render();
    EXPECT_EQ(at(50, 30), pal(19));
    EXPECT_EQ(at(50, 38), pal(0));
}

TEST_F(VdpRender, SpritePatternsFromLowerHalf) {
    fill_pattern(7, 4);        // lower half
    fill_pattern(256 + 7, 5);  // upper half
    set_sprite(0, 99, 100, 7);
    end_sprites(1);
    g_vdp.regs[6] = 0x00;
    render();
    EXPECT_EQ(at(100, 100), pal(20));
    g_vdp.regs[6] = 0x04;
    render();
    EXPECT_EQ(at(100, 100), pal(21));
}

TEST_F(VdpRender, BackgroundPriorityOnlyWhereTilePixelIsSet) {
    // Tile with priority: left half value 0, right half value 3.
    for (int r = 0; r < 8; ++r)
        for (int c = 4; c < 8; ++c) set_pixel(1, r, c, 3);
    set_tile(5, 5, 1, 0x10);
    sprite_pattern(1, 6);
    set_sprite(0, 39, 40, 1);  // exactly over the tile (40-47, 40-47)
    end_sprites(1);
    render();
    EXPECT_EQ(at(41, 41), pal(22)) << "tile pixel 0: sprite shows";
    EXPECT_EQ(at(45, 41), pal(3)) << "tile pixel set with priority: background covers sprite";
    EXPECT_EQ(bg_prio[41 * W + 41], 0);
    EXPECT_EQ(bg_prio[41 * W + 45], 1);

    // Without the priority bit the sprite covers everything.
    set_tile(5, 5, 1, 0x00);
    render();
    EXPECT_EQ(at(45, 41), pal(22));
    EXPECT_EQ(bg_prio[41 * W + 45], 0);
}

TEST_F(VdpRender, LeftColumnBlanking) {
    fill_pattern(1, 3);
    set_tile(0, 0, 1, 0x10);
    set_tile(1, 0, 1);
    set_tile(0, 1, 1);
    sprite_pattern(1, 6);
    set_sprite(0, 7, 0, 1);  // rows 8-15, columns 0-7
    end_sprites(1);
    g_vdp.regs[0] = 0x20;
    g_vdp.regs[7] = 0x0A;
    render();
    EXPECT_EQ(at(0, 0), pal(26));
    EXPECT_EQ(at(7, 191), pal(26));
    EXPECT_EQ(at(8, 0), pal(3));
    EXPECT_EQ(at(3, 10), pal(22)) << "sprites are drawn over the blanked column";
    EXPECT_EQ(bg_prio[0], 1) << "priorities keep the background's values";
}

TEST_F(VdpRender, GameGearColoursForLayers) {
    vdp_reset(1);
    g_vdp.regs[1] = 0x40;
    g_vdp.regs[6] = 0xFF;
    fill_pattern(1, 3);
    set_tile(0, 0, 1);
    sprite_pattern(1, 6);
    set_sprite(0, 99, 100, 1);
    end_sprites(1);
    g_vdp.cram[2 * 3] = 0x21;
    g_vdp.cram[2 * 3 + 1] = 0x03;
    g_vdp.cram[2 * 22] = 0x0F;
    g_vdp.cram[2 * 22 + 1] = 0x00;
    render();
    EXPECT_EQ(at(0, 0), 0xFF112233u);
    EXPECT_EQ(at(100, 100), 0xFFFF0000u);
}

// Mode values other than 0 and 1: the layers take the Game Gear colour form, the backdrop the
// Master System form.
TEST_F(VdpRender, ModeTwoMixesColourForms) {
    vdp_reset(2);
    g_vdp.regs[6] = 0xFF;
    g_vdp.regs[7] = 0x01;  // backdrop: palette index 17
    g_vdp.cram[17] = 0x01;  // Master System form: red 0x55
    g_vdp.cram[2 * 17] = 0x0F;
    g_vdp.cram[2 * 17 + 1] = 0x0F;
    fill_pattern(1, 3);
    set_tile(0, 0, 1);
    set_tile(0, 1, 1);
    g_vdp.cram[2 * 3] = 0x21;
    g_vdp.cram[2 * 3 + 1] = 0x03;
    g_vdp.regs[0] = 0x20;  // left column in the backdrop
    g_vdp.regs[1] = 0x40;
    render();
    EXPECT_EQ(at(0, 0), 0xFF550000u) << "backdrop";
    EXPECT_EQ(at(8, 0), 0xFF112233u) << "background";
    g_vdp.regs[1] = 0x00;
    render();
    EXPECT_EQ(at(100, 100), 0xFF550000u) << "display off";
}

// Name table and sprite table bases move with registers 2 and 5; the unused bits are ignored.
TEST_F(VdpRender, TableBasesFollowRegisters) {
    struct Case {
        uint8_t r2, r5;
        uint32_t name_base, sat_base;
    };
    const Case cases[] = {{0xFF, 0xFF, 0x3800, 0x3F00}, {0xF7, 0xC1, 0x1800, 0x2000},
                          {0x02, 0x7E, 0x0800, 0x3F00}, {0xF1, 0x80, 0x0000, 0x0000}};
    for (const Case &c : cases) {
        vdp_reset(0);
        for (int i = 0; i < 32; ++i) g_vdp.cram[i] = static_cast<uint8_t>(i * 2 + 1);
        g_vdp.regs[1] = 0x40;
        g_vdp.regs[2] = c.r2;
        g_vdp.regs[5] = c.r5;
        fill_pattern(0x1C0, 4);  // far from every table tried here
        fill_pattern(0x1C1, 5);
        g_vdp.vram[c.name_base + (2 * 32 + 3) * 2] = 0xC0;  // tile row 2, column 3
        g_vdp.vram[c.name_base + (2 * 32 + 3) * 2 + 1] = 0x01;
        g_vdp.vram[c.sat_base + 1] = 99;  // entry 1: first row 100
        g_vdp.vram[c.sat_base + 128 + 2] = 120;
        g_vdp.vram[c.sat_base + 129 + 2] = 0xC1;
        g_vdp.vram[c.sat_base + 2] = 0xD0;
        g_vdp.regs[6] = 0x04;
        render();
        EXPECT_EQ(at(25, 17), pal(4)) << "register 2 = " << int(c.r2);
        EXPECT_EQ(at(121, 101), pal(21)) << "register 5 = " << int(c.r5);
    }
}

TEST_F(VdpRender, EveryPixelWrittenWithOpaqueAlpha) {
    std::fill(fb.begin(), fb.end(), 0x12345678u);
    for (int i = 0; i < 0x3800; ++i) g_vdp.vram[i] = static_cast<uint8_t>(i * 13 + 7);
    for (int i = 0x3800; i < 0x4000; ++i) g_vdp.vram[i] = static_cast<uint8_t>(i * 5);
    g_vdp.regs[8] = 3;
    g_vdp.regs[9] = 77;
    render();
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(fb[i] >> 24, 0xFFu) << "pixel " << i;
}

}  // namespace
