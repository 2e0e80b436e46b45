// frame_bench: the cost of a frame's picture and of rebuilding a save, on the demo cartridge,
// natively (the generated translation). Everything is measured in this one run:
//
//   pictures  the video states of every frame of a played run, each drawn by the renderer and
//             by the reference renderer (the first, pixel-by-pixel one, tests/chips/), in
//             alternating order: microseconds per frame and their ratio; the pictures must agree.
//   rebuild   the recorded pad bytes replayed from power-on as the program rebuilds a save: the
//             frame callback feeds the byte of each frame (nothing else), the frames before the
//             target are unseen (glue_set_unseen_until: not drawn, the sound generated unheard);
//             the state hash at the target frame must equal the played one. Frames per second,
//             and the time of a one-hour save (216,000 frames); against the same replay with
//             every frame drawn and its sound generated and dropped by the sink (the rebuild as
//             it was), and without pictures or sound (the processor alone).
//
//   frame_bench [--frames N] [--repeat K] [--only pictures|rebuild] image.sms
//
// --only: one of the two parts (for a profiler).
//
// Exit status 0, or 1 when a picture or a rebuilt state differs.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/vdp.h"
#include "runtime/glue.h"
#include "tests/support/vdp_render_reference.h"
#include "tools/headless/pad_script.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- the played run: pad bytes, video states, the target hash ----

std::vector<headless::pad_step> s_script;
std::vector<uint8_t> s_entries;       // entry n of the recording at index n - 1
std::vector<vdp_state> s_states;      // video state of every played frame
uint64_t s_target_frame = 0;          // frames recorded + 1, where the hash is compared
uint64_t s_target_hash = 0;
uint64_t s_rebuilt_hash = 0;

void drop_sound(const int16_t*, uint64_t) {}

// Records this frame's byte (the demo script's) and the video state, as the program records
// the pad; at the target frame takes the hash and ends the run.
int32_t play_frame(const uint32_t*, int32_t, int32_t) {
    const uint64_t frame = glue_frame_count();
    if (frame == s_target_frame) {
        s_target_hash = glue_state_hash();
        return 1;
    }
    s_states.push_back(g_vdp);
    s_entries.push_back(headless::pad_at(s_script, frame));
    glue_set_pad1(s_entries.back());
    return 0;
}

// The program's rebuild path: the recorded byte of this frame, until the target frame.
int32_t rebuild_frame(const uint32_t*, int32_t, int32_t) {
    const uint64_t frame = glue_frame_count();
    if (frame < s_target_frame) {
        glue_set_pad1(s_entries[frame - 1]);
        return 0;
    }
    s_rebuilt_hash = glue_state_hash();
    return 1;
}

// The same bytes without a frame callback (nothing rendered): through the input callback, which
// sets the pad at the same point of each frame.
uint8_t replay_input(uint64_t frame) { return frame < s_target_frame ? s_entries[frame - 1] : 0; }

void play(uint64_t frames) {
    s_target_frame = frames + 1;
    s_entries.clear();
    s_states.clear();
    s_states.reserve(frames);
    glue_init(0, 0);
    glue_require_native(1);
    glue_set_input_cb(nullptr);
    glue_set_audio_sink(drop_sound);
    glue_set_frame_callback(play_frame);
    glue_run_step();
}

enum class rebuild_kind { unseen, drawn, bare };

// One rebuild; seconds, and whether the hash at the target frame matched.
double rebuild(rebuild_kind kind, bool& same) {
    const bool pictures_and_sound = kind != rebuild_kind::bare;
    glue_init(0, pictures_and_sound ? 0 : s_target_frame);
    if (kind == rebuild_kind::unseen) glue_set_unseen_until(s_target_frame);
    glue_require_native(1);
    glue_set_input_cb(pictures_and_sound ? nullptr : replay_input);
    glue_set_audio_sink(pictures_and_sound ? drop_sound : nullptr);
    glue_set_frame_callback(pictures_and_sound ? rebuild_frame : nullptr);
    s_rebuilt_hash = 0;
    const auto t0 = clock_type::now();
    glue_run_step();
    const double s = seconds_since(t0);
    if (!pictures_and_sound) s_rebuilt_hash = glue_state_hash();
    // Without sound the generator stands still, so only the run with sound reproduces the hash.
    same = !pictures_and_sound || (glue_frame_count() == s_target_frame && s_rebuilt_hash == s_target_hash);
    return s;
}

// Pictures: every played frame's video state, both renderers, alternating which goes first.
// False when a picture differs.
bool measure_pictures(int repeat, double& fast_per_frame) {
    std::vector<uint32_t> fast(256 * 192), reference(256 * 192);
    std::vector<double> fast_us, reference_us;
    size_t differing = 0;
    for (int round = 0; round < repeat; ++round) {
        double f = 0, r = 0;
        for (size_t i = 0; i < s_states.size(); ++i) {
            g_vdp = s_states[i];
            for (int k = 0; k < 2; ++k) {
                const bool fast_now = (k == 0) == ((i + round) % 2 == 0);
                const auto t0 = clock_type::now();
                if (fast_now)
                    vdp_render_frame(fast.data());
                else
                    vdp_render_frame_reference(reference.data());
                (fast_now ? f : r) += seconds_since(t0);
            }
            if (round == 0 && fast != reference) ++differing;
        }
        fast_us.push_back(f * 1e6 / static_cast<double>(s_states.size()));
        reference_us.push_back(r * 1e6 / static_cast<double>(s_states.size()));
    }
    const double f_us = median(fast_us), r_us = median(reference_us);
    fast_per_frame = f_us;
    std::printf("pictures: %zu frames of the demo, median of %d rounds\n", s_states.size(), repeat);
    std::printf("  renderer %8.2f us/frame   reference %8.2f us/frame   ratio %.1f\n", f_us, r_us, r_us / f_us);
    if (differing != 0) std::printf("  FAILED: %zu pictures differ from the reference\n", differing);
    return differing == 0;
}

// Rebuild: unseen (as the program), drawn with the sound dropped by the sink, and without
// pictures or sound, alternately. False when a rebuilt state hash differs from the played one.
bool measure_rebuild(uint64_t frames, int repeat, double picture_us) {
    std::vector<double> unseen, drawn, bare;
    bool all_same = true;
    for (int round = 0; round < repeat; ++round) {
        bool same = true;
        unseen.push_back(rebuild(rebuild_kind::unseen, same));
        all_same = all_same && same;
        drawn.push_back(rebuild(rebuild_kind::drawn, same));
        all_same = all_same && same;
        bare.push_back(rebuild(rebuild_kind::bare, same));
    }
    const double n = static_cast<double>(frames);
    const double unseen_fps = n / median(unseen), drawn_fps = n / median(drawn), bare_fps = n / median(bare);
    std::printf("rebuild: %" PRIu64 " recorded frames, median of %d runs\n", frames, repeat);
    std::printf("  as the program (unseen: no pictures, sound unheard) %9.0f fps   one-hour save (216,000 frames) %5.1f s\n",
                unseen_fps, 216000.0 / unseen_fps);
    std::printf("  every frame drawn, sound dropped by the sink        %9.0f fps   one-hour save %5.1f s\n",
                drawn_fps, 216000.0 / drawn_fps);
    std::printf("  without pictures or sound                           %9.0f fps   one-hour save %5.1f s\n",
                bare_fps, 216000.0 / bare_fps);
    std::printf("  per frame: processor %.1f us, unheard sound and the rest %.1f us, drawn and heard %.1f us",
                1e6 / bare_fps, 1e6 / unseen_fps - 1e6 / bare_fps, 1e6 / drawn_fps - 1e6 / bare_fps);
    if (picture_us > 0) std::printf(" (pictures alone %.1f us)", picture_us);
    std::printf("\n");
    if (!all_same) std::printf("  FAILED: the rebuilt state hash differs from the played one\n");
    return all_same;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t frames = 3000;
    int repeat = 5;
    const char* image = nullptr;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (argv[i][0] != '-' && !image)
            image = argv[i];
        else {
            std::fprintf(stderr, "usage: frame_bench [--frames N] [--repeat K] [--only pictures|rebuild] image.sms\n");
            return 2;
        }
    }
    if (!image || frames == 0 || repeat <= 0 || (only != "" && only != "pictures" && only != "rebuild")) {
        std::fprintf(stderr, "usage: frame_bench [--frames N] [--repeat K] [--only pictures|rebuild] image.sms\n");
        return 2;
    }
    if (!glue_load_rom(image)) return 2;
    std::string error;
    if (!headless::parse_pad_script(headless::kDemoScript, s_script, error)) return 2;

    play(frames);
    if (s_entries.size() != frames) {
        std::fprintf(stderr, "the played run ended after %zu of %" PRIu64 " frames\n", s_entries.size(), frames);
        return 1;
    }
    int status = 0;
    double picture_us = 0;
    if (only != "rebuild" && !measure_pictures(repeat, picture_us)) status = 1;
    if (only != "pictures" && !measure_rebuild(frames, repeat, picture_us)) status = 1;

    return status;
}
