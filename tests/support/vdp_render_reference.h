// The reference renderer: the first, pixel-by-pixel whole-frame renderer, against which the
// fast one is checked (random video states, the demo's frames) and measured (bench/).
#pragma once

#include <cstdint>

#include "chips/vdp.h"

// Per-pixel background priority of the reference's last frame (its own, not bg_prio).
extern uint8_t reference_bg_prio[VDP_SCREEN_W * VDP_SCREEN_H];

// Draws the frame from g_vdp as vdp_render_frame does.
void vdp_render_frame_reference(uint32_t *pixels);
