// Line and frame timeline: sound catch-up, scan lines, frame completion and its callbacks.
#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime/machine.h"

uint32_t g_fb[256 * 192];

enum { AUDIO_BLOCK_FRAMES = 2048 };

static void frame_completed() {
    ++g_frame;
    sms_diag_ic_line();
    g_frame_ic = 0;

    if (g_input_cb) {
        uint8_t p = g_input_cb(g_frame);
        if ((p & GLUE_PAD_PAUSE) && !(g_pad1 & GLUE_PAD_PAUSE)) g_console_nmi_pending = 1;
        g_pad1 = p;
    }

    const bool unseen = g_frame < g_unseen_until;
    if (g_audio_sink && (unseen || g_psg_unheard)) {
        // Generated unheard (or partly so, when the host moved the limit inside the frame).
        psg_discard();
        g_psg_unheard = 0;
    } else if (g_audio_sink) {
        int16_t block[AUDIO_BLOCK_FRAMES * 2];
        for (;;) {
            uint64_t n = psg_render(block, AUDIO_BLOCK_FRAMES);
            if (n == 0) break;
            g_audio_sink(block, n);
        }
    }

    sms_diag_frame_end();

    if (g_frame_cb) {
        if (!unseen) vdp_render_frame(g_fb);
        if (g_frame_cb(g_fb, 256, 192) != 0) sms_quit_run();
    }
    if (g_frame_limit != 0 && g_frame >= g_frame_limit) sms_quit_run();
}

// Generates the sound from g_psg_cyc to `target`: unheard when it belongs to a frame that is
// not heard (the one after g_frame is the frame being played).
static void generate_sound(uint64_t target) {
    const uint32_t elapsed = static_cast<uint32_t>(target - g_psg_cyc);
    if (g_frame + 1 < g_unseen_until) {
        psg_advance_unheard(elapsed);
        g_psg_unheard = 1;
    } else {
        psg_advance(elapsed);
    }
    g_psg_cyc = target;
}

void sms_sound_catch_up() {
    if (g_audio_sink && g_diff_freeze == 0 && g_psg_due > g_psg_cyc) generate_sound(g_psg_due);
}

// Ends the scan lines up to `target`. The sound owed is generated before the last line of a
// frame ends, so the frame's samples are all there when it completes.
static void step_lines(uint64_t target) {
    while (target >= g_next_line_cyc) {
        if (g_vdp.line == static_cast<int32_t>(SMS_LINES_PER_FRAME) - 1) sms_sound_catch_up();
        vdp_step_line();
        g_next_line_cyc += SMS_CYCLES_PER_LINE;
        if (g_vdp.line == 0) frame_completed();
    }
}

void advance_vdp(uint64_t target) {
    if (g_diff_freeze != 0) return;
    if (g_audio_sink && target > g_psg_cyc) generate_sound(target);
    step_lines(target);
}

void sms_advance_lines(uint64_t target) {
    if (g_diff_freeze != 0) return;
    g_psg_due = target;
    step_lines(target);
}

uint64_t sms_set_sync_deadline() {
    g_sync_deadline = vdp_irq_asserted() ? g_z80.cycles + 1 : g_next_line_cyc;
    return g_sync_deadline;
}
