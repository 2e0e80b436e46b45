// Host interface: callbacks, pads, counters.
#include "chips/psg.h"
#include "runtime/machine.h"

void glue_require_native(uint8_t on) { g_native_only = on; }
void glue_set_frame_callback(frame_callback cb) { g_frame_cb = cb; }

void glue_set_audio_sink(audio_sink_callback cb) {
    sms_sound_catch_up();  // the old sink's sound up to the last step, as it was generated
    g_audio_sink = cb;
    g_psg_cyc = g_z80.cycles;  // no backlog for the time without a sink
}

void glue_set_input_cb(input_callback cb) { g_input_cb = cb; }
void glue_set_unseen_until(uint64_t frame) { g_unseen_until = frame; }

void glue_set_pad1(uint8_t pad) {
    if ((pad & GLUE_PAD_PAUSE) && !(g_pad1 & GLUE_PAD_PAUSE)) g_console_nmi_pending = 1;
    g_pad1 = pad;
}

void glue_set_pad2(uint8_t pad) { g_pad2 = pad; }

uint64_t glue_frame_count() { return g_frame; }
uint32_t glue_console_pause_count() { return g_console_nmi_count; }
int32_t glue_dispatch_miss_count() { return g_miss_count; }
int32_t glue_audio_sample_rate() { return static_cast<int32_t>(psg_sample_rate()); }
double glue_frame_rate() { return 59.92274340431231; }
