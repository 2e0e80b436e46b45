// Framing of the picture in the client area, and its toning.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/present.h"

namespace {
// Checks where a 256 x 192 picture lands in the client area and how its pixels are toned. Framing
// is table-driven: a row holds the client size, the aspect and scale choices and the two
// rectangles expected back, destination and source, compared edge by edge. The rounded division
// gets its own test, as does toning, which runs on whole frames with a percentage and a
// row-darkening mode.
struct Framing {
    int32_t w, h, aspect, scale;
    video_rect dst, src;
};
void expect_rect(const video_rect& r, const video_rect& e) {
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
}
const video_rect kWhole = {0, 0, 256, 192};
}  // namespace

TEST(SessionPresent, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(video_mul_div(1350, 3, 4), 1013);   // 1012.5
    EXPECT_EQ(video_mul_div(-1350, 3, 4), -1013);
    EXPECT_EQ(video_mul_div(1920, 4, 5), 1536);
    EXPECT_EQ(video_mul_div(10, 1, 3), 3);
    // A zero divisor yields -1 instead of a division fault.
    EXPECT_EQ(video_mul_div(5, 1, 0), -1);
}

TEST(SessionPresent, WorkedFramings) {
    // The left edge 127 at 1024 x 640 fits two truncated halvings: the 4:3 box is 853 wide and
    // starts at 171 / 2 = 85, then the 768-wide picture sits 85 / 2 = 42 further in. Centring in
    // one step would give 128.
    const Framing cases[] = {
        {1920, 1080, 0, 0, {240, 0, 1680, 1080}, kWhole},
        {1920, 1080, 2, 1, {320, 60, 1600, 1020}, kWhole},      // factor 5
        {1920, 1080, 2, 2, {0, 0, 1920, 1080}, {0, 24, 256, 168}},
        {1920, 1080, 1, 0, {285, 33, 1635, 1046}, kWhole},
        {1920, 1080, 1, 2, {285, 0, 1635, 1080}, {8, 0, 248, 192}},
        {1024, 640, 0, 1, {127, 32, 895, 608}, kWhole},         // factor 3
        {400, 300, 0, 1, {72, 54, 328, 246}, kWhole},           // factor 1, centred
        {200, 150, 0, 1, {0, 0, 200, 150}, kWhole},             // box below 256 x 192: as scale 0
        {1920, 1080, 2, 0, {240, 0, 1680, 1080}, kWhole},       // pillar bars inside 16:9
        {1920, 1080, 7, 9, {240, 0, 1680, 1080}, kWhole},       // unknown values: 4:3, fit
        {0, 1080, 0, 0, {0, 0, 0, 0}, kWhole},
        {1920, -5, 0, 0, {0, 0, 0, 0}, kWhole},
    };
    for (const Framing& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " aspect " << c.aspect
                                        << " scale " << c.scale);
        // No expected edge is negative, so a rectangle left unwritten fails, even for an empty
        // client area, where the source must still be whole.
        video_rect dst = {-1, -1, -1, -1}, src = {-1, -1, -1, -1};
        video_rect r = video_destination(&dst, c.w, c.h, c.aspect, c.scale, &src);
        expect_rect(dst, c.dst);
        expect_rect(r, c.dst);
        expect_rect(src, c.src);
    }
}

TEST(SessionPresent, Toning) {
    std::vector<uint32_t> in(256 * 192), out(256 * 192);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    present_tone(in.data(), out.data(), 100, 0);
    EXPECT_EQ(out, in);

    std::fill(in.begin(), in.end(), 0xFFC86432u);  // 200, 100, 50
    present_tone(in.data(), out.data(), 150, 0);
    EXPECT_EQ(out[0], 0xFFFF964Bu);                // 255 (capped), 150, 75

    present_tone(in.data(), out.data(), 100, 1);
    EXPECT_EQ(out[0], 0xFFC86432u);                // even row unchanged
    EXPECT_EQ(out[256], 0xFFA05028u);              // odd row at 80 %: 160, 80, 40
    present_tone(in.data(), out.data(), 100, 2);
    // Row 191 is odd and the last one, so this also shows that darkening reaches the bottom; 50 at
    // 55 % is 27.5, truncated to 27.
    EXPECT_EQ(out[256 * 191 + 5], 0xFF6E371Bu);    // 55 %: 110, 55, 27
    EXPECT_EQ(out[256 * 190 + 5], 0xFFC86432u);

    std::fill(in.begin(), in.end(), 0x00FFFFFFu);  // alpha is always FF
    present_tone(in.data(), out.data(), 50, 0);
    EXPECT_EQ(out[7], 0xFF7F7F7Fu);
}
