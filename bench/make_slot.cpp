// make_slot: a save of the demo cartridge, as the program writes it, for timing a load.
//
//   make_slot [--frames N] image.sms slot.qsave
//
// Plays the image from power-on with the demo's pad script for N frames (default 36,000: ten
// minutes) as the program plays (the sound generated and dropped by a sink, the byte sampled in
// the callback of frame n recorded as entry n and acting during frame n + 1), then writes the
// slot file with the program's own code at frame N + 1: N entries and the state hash there.
// With N = 0 the slot holds no entries and is verified in the first frame.
//
// Exit status 0, 1 when the run stopped early or the file could not be written, 2 on bad use.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/slot.h"
#include "runtime/glue.h"
#include "tools/headless/pad_script.h"

namespace {

std::vector<headless::pad_step> s_script;
replay s_rec;
uint64_t s_frames = 36000;
std::wstring s_path;
int32_t s_saved = 0;
uint64_t s_hash = 0;

void drop_sound(const int16_t*, uint64_t) {}

int32_t frame(const uint32_t*, int32_t, int32_t) {
    const uint64_t f = glue_frame_count();
    if (f == s_frames + 1) {
        s_hash = glue_state_hash();
        s_saved = s_hash != 0 && replay_save(s_path.c_str(), &s_rec, f, s_hash);
        return 1;
    }
    if (!replay_append(&s_rec, headless::pad_at(s_script, f))) return 1;
    glue_set_pad1(s_rec.entries[s_rec.length - 1]);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: make_slot [--frames N] image.sms slot.qsave\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* image = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            char* end = nullptr;
            s_frames = std::strtoull(argv[++i], &end, 10);
            if (!end || *end || s_frames >= 10000000) return usage();
        } else if (argv[i][0] != '-' && !image) {
            image = argv[i];
        } else if (argv[i][0] != '-' && !out) {
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (!image || !out) return usage();
    s_path.assign(out, out + std::strlen(out));
    std::string error;
    if (!headless::parse_pad_script(headless::kDemoScript, s_script, error)) return 2;
    if (!glue_load_rom(image)) return 2;

    glue_init(0, 0);
    glue_require_native(1);
    glue_set_audio_sink(drop_sound);
    glue_set_frame_callback(frame);
    glue_run_step();
    if (!s_saved) {
        std::fprintf(stderr, "make_slot: no slot written (the run ended at frame %" PRIu64 ")\n", glue_frame_count());
        return 1;
    }
    std::printf("%s: %" PRIu64 " entries, target frame %" PRIu64 ", state hash %016" PRIX64 "\n", out, s_frames,
                s_frames + 1, s_hash);
    return 0;
}
