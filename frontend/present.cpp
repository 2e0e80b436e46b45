// Framing and toning of the console picture.
#include "frontend/present.h"

namespace {
constexpr int32_t kPictureW = 256;
constexpr int32_t kPictureH = 192;
}  // namespace

// Computes a * b / c through 64 bits, so the product cannot overflow, and rounds to nearest: 5 * 1
// / 2 gives 3 and -5 * 1 / 2 gives -3. A zero divisor yields -1.
int32_t video_mul_div(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t den = c;
    bool negative = (num < 0) != (den < 0);
    uint64_t n = static_cast<uint64_t>(num < 0 ? -num : num);
    uint64_t d = static_cast<uint64_t>(den < 0 ? -den : den);
    uint64_t q = (n + d / 2) / d;  // halves away from zero
    int64_t r = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    return static_cast<int32_t>(r);
}

video_rect video_destination(video_rect* dst, int32_t w, int32_t h, int32_t aspect,
                             int32_t scale, video_rect* src) {
    video_rect d = {0, 0, 0, 0};
    video_rect s = {0, 0, kPictureW, kPictureH};
    if (w > 0 && h > 0) {
        // n / den is the height of the box divided by its width: 3/4 by default, 4/5 for aspect 1
        // and 9/16 for aspect 2.
        int32_t n = 3, den = 4;
        if (aspect == 1) {
            n = 4;
            den = 5;
        } else if (aspect == 2) {
            n = 9;
            den = 16;
        }
        int32_t bw = w;
        int32_t bh = video_mul_div(w, n, den);
        // The box takes the full width first and is refitted to the height if too tall. A 1280 x
        // 720 area at 3/4 would need 960 rows, so it becomes 960 x 720 with ox = 160.
        if (bh > h) {
            bw = video_mul_div(h, den, n);
            bh = h;
        }
        int32_t ox = (w - bw) / 2;
        int32_t oy = (h - bh) / 2;

        int32_t pw, ph;
        if (scale == 2) {
            pw = bw;
            ph = bh;
            // Scale 2 fills the box and crops the picture instead. For a 1280 x 720 box the box is
            // the wider shape, so 144 of the 192 rows are kept, from 24 to 168.
            if (static_cast<int64_t>(bw) * kPictureH > static_cast<int64_t>(bh) * kPictureW) {
                int32_t e = video_mul_div(kPictureW, bh, bw);
                s.top = (kPictureH - e) / 2;
                s.bottom = s.top + e;
            } else {
                int32_t e = video_mul_div(kPictureH, bw, bh);
                s.left = (kPictureW - e) / 2;
                s.right = s.left + e;
            }
        } else if (scale == 1 && bh >= kPictureH && bw >= kPictureW) {
            // The largest whole multiple that fits both ways: a 960 x 720 box gives k = 3, a
            // picture of 768 x 576. Boxes smaller than the picture take the fitting branch below.
            int32_t k = bh / kPictureH < bw / kPictureW ? bh / kPictureH : bw / kPictureW;
            pw = kPictureW * k;
            ph = kPictureH * k;
        } else {
            pw = bw;
            ph = video_mul_div(bw, 3, 4);
            if (ph > bh) {
                pw = video_mul_div(bh, 4, 3);
                ph = bh;
            }
        }
        d.left = ox + (bw - pw) / 2;
        d.top = oy + (bh - ph) / 2;
        d.right = ox + (bw + pw) / 2;
        d.bottom = oy + (bh + ph) / 2;
    }
    if (dst != nullptr) *dst = d;
    if (src != nullptr) *src = s;
    return d;
}

void present_tone(const uint32_t* in, uint32_t* out, int32_t brightness, int32_t scanlines) {
    for (int32_t y = 0; y < kPictureH; ++y) {
        int32_t factor = brightness;
        // Only odd rows are darkened: at brightness 100 the factor becomes 80 for scanlines 1 and
        // 55 for any other non-zero value.
        if ((y & 1) != 0 && scanlines != 0)
            factor = brightness * (scanlines == 1 ? 80 : 55) / 100;
        const uint32_t* row = in + y * kPictureW;
        uint32_t* dst = out + y * kPictureW;
        for (int32_t x = 0; x < kPictureW; ++x) {
            uint32_t p = row[x];
            uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
            for (uint32_t& v : c) {
                int64_t t = static_cast<int64_t>(v) * factor / 100;
                // Brightness above 100 can exceed a byte: 200 at 150 percent is 300 and is held at
                // 255, so it cannot spill into the neighbouring channel.
                v = t > 255 ? 255u : t < 0 ? 0u : static_cast<uint32_t>(t);
            }
            dst[x] = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
        }
    }
}
