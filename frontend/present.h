// Framing and toning of the console picture in the game view (pure computations; the drawing
// itself is the main window's).
#pragma once

#include <cstdint>

// A rectangle: left, top, right, bottom, right and bottom exclusive.
struct video_rect {
    int32_t left, top, right, bottom;
};

// a × b / c rounded to nearest, halves away from zero (as the system's MulDiv); -1 when c is 0.
int32_t video_mul_div(int32_t a, int32_t b, int32_t c);

// Where the 256 × 192 picture goes in a client area of width × height, and which part of it is
// shown. aspect: 0 4:3, 1 5:4, 2 16:9 (any other value 4:3) shapes the frame box, centred in the
// client area. scale: 0 the largest 4:3 picture in the box; 1 a whole multiple of 256 × 192 when
// the box holds one, else as 0; 2 the box filled, the picture cropped to the box's shape.
// `dst` and `src` (when not null) receive the rectangles; the result is dst. A width or height
// that is not positive gives an empty dst and the whole picture as src.
video_rect video_destination(video_rect* dst, int32_t width, int32_t height, int32_t aspect,
                             int32_t scale, video_rect* src);

// Tones a 256 × 192 picture of 0xAARRGGBB pixels into `out`: every channel × factor / 100,
// capped at 255, alpha 0xFF. The factor is `brightness` (percent), on odd rows with scanlines
// 1 brightness × 80 / 100 and with any other non-zero scanlines brightness × 55 / 100.
void present_tone(const uint32_t* in, uint32_t* out, int32_t brightness, int32_t scanlines);
