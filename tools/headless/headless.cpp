// quivra-headless: runs a cartridge image for a number of frames without a window, printing
// the machine's state hash and a CRC-32 of the frame image (per frame or at the end) and the
// frames per second. A test and benchmark tool.
//
// Two builds of this file:
//   quivra-headless         linked with the generated translation: instructions run natively;
//                           with --hybrid, untranslated code runs on the interpreter instead of
//                           ending the run.
//   quivra-headless-interp  linked with the interpreter instead: every instruction runs in the
//                           Z80 interpreter, one per step of the stepping driver (which takes
//                           the interrupts and the pause NMI as for translated code); with
//                           --hybrid, nothing is translated and every step reaches the miss
//                           handler, whose hybrid run interprets the code.
//
// Exit status: 0 when all frames ran (and, natively, without a miss), 1 when the run ended
// early or missed, 2 on bad arguments or an image that cannot be loaded.
#include <chrono>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "chips/psg.h"
#include "chips/vdp.h"
#include "common/crc32.h"
#include "runtime/machine.h"
#include "runtime/glue.h"
#include "tools/headless/pad_script.h"
#include "common/number.h"
#ifdef QUIVRA_HEADLESS_INTERP
#include "tools/headless/interp_step.h"
#else
#include "reference/reference.h"
#endif

namespace {

#ifdef QUIVRA_HEADLESS_INTERP
constexpr bool kInterpreterBuild = true;
#else
constexpr bool kInterpreterBuild = false;
#endif

struct options {
  uint64_t frames = 600;
  bool every = false;
  bool hybrid = false;
  bool audio = false;
  bool unvalidated = false;
  bool no_video = false;
  bool structured = false;
  bool state = false;
  uint64_t stack_kib = 0;  // --thread-stack: run on a thread with this stack (KiB)
  std::vector<uint16_t> check;  // entries the checker is armed over (--check)
  std::string input;
  std::string shot;
  std::string image;
};

// Run state seen by the callbacks.
bool s_every = false;
bool s_state = false;  // --state: the comparable machine state after every frame
uint64_t s_frames = 0;  // the frame limit: the last frame's image is always checksummed
uint32_t s_last_fb_crc = 0;
std::vector<uint32_t> s_last_fb;  // the last frame's pixels, kept for --shot
uint32_t s_audio_crc = 0;  // running CRC-32 register of every sample byte (pre-inverted)
uint64_t s_audio_frames = 0;
std::vector<headless::pad_step> s_script;

// The frame is rendered for every frame (as the program does); the checksums cost more than a
// fast frame, so they are taken only where printed.
// The machine state that the three forms (interpreter, per-address, structured) must agree on
// at the end of a frame, field by field. Left out: pc (a structured routine runs natively and
// leaves it alone), WZ (an internal latch no program reads), ei_delay (the point inside a step
// where the frame ends differs between the step driver and a sync point), and the sync
// deadline, which each driver keeps in its own way. R is printed; a comparison with the
// structured form leaves it out (see tests/tools/compare_state.cmake).
void print_state(uint64_t frame) {
  // The frame can end inside a hybrid run of the structured form: its state is the live one.
  const z80_regs z = sms_live_regs();
  uint8_t psg_block[PSG_STATE_BYTES];
  psg_save_state_mem(psg_block, sizeof psg_block);
  std::printf("state %" PRIu64 " af %02X%02X bc %02X%02X de %02X%02X hl %02X%02X af' %02X%02X bc' %02X%02X"
              " de' %02X%02X hl' %02X%02X ix %04X iy %04X sp %04X i %02X r %02X iff %u%u im %u halt %u cyc %" PRIu64
              " ram %016" PRIx64 " bank %02X%02X%02X vdp %016" PRIx64 " psg %016" PRIx64 "\n",
              frame, z.a, z.f, z.b, z.c, z.d, z.e, z.h, z.l, z.a_, z.f_, z.b_, z.c_, z.d_, z.e_, z.h_, z.l_,
              z.ix, z.iy, z.sp, z.i, z.r, z.iff1, z.iff2, z.im, z.halted, z.cycles,
              quivra_hash(g_ram, sizeof g_ram, QUIVRA_FNV64_BASIS), g_bank[0], g_bank[1], g_bank[2],
              quivra_hash(&g_vdp, sizeof g_vdp, QUIVRA_FNV64_BASIS),
              quivra_hash(psg_block, sizeof psg_block, QUIVRA_FNV64_BASIS));
  std::fflush(stdout);
}

int32_t on_frame(const uint32_t* pixels, int32_t width, int32_t height) {
  const uint64_t frame = glue_frame_count();
  if (s_state) print_state(frame);
  if (!s_every && frame != s_frames) return 0;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  s_last_fb_crc = quivra_crc32(pixels, count * 4);
  if (frame == s_frames) s_last_fb.assign(pixels, pixels + count);
  if (s_every) {
    std::printf("frame %" PRIu64 " hash %016" PRIx64 " fb %08" PRIx32 "\n", frame,
                glue_state_hash(), s_last_fb_crc);
    std::fflush(stdout);  // keeps the lines in order with the runtime's messages on stderr
  }
  return 0;
}

uint8_t on_input(uint64_t frame) { return headless::pad_at(s_script, frame); }

// CRC-32 continued over the blocks as they come: the whole sample stream's CRC at the end.
void on_audio(const int16_t* frames, uint64_t count) {
  s_audio_crc = ~quivra::crc32_update(~s_audio_crc, frames, static_cast<size_t>(count) * 4);
  s_audio_frames += count;
}

// The last frame as a binary PPM picture (256 x 192).
bool write_ppm(const std::string& path) {
  if (s_last_fb.size() != 256u * 192u) {
    std::fprintf(stderr, "no frame to write to %s\n", path.c_str());
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return false;
  }
  std::fprintf(f, "P6\n256 192\n255\n");
  std::vector<uint8_t> rgb;
  rgb.reserve(s_last_fb.size() * 3);
  for (uint32_t p : s_last_fb) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

void usage() {
  std::fprintf(stderr,
               "usage: %s [options] <image.sms>\n"
               "  --frames N     frames to run (default 600)\n"
               "  --every        print the hash and frame CRC after every frame\n"
               "  --hybrid       %s\n"
               "  --input S      pad script: FRAME=HEX,... (pad byte from that frame on), 'demo'\n"
               "                 or 'demo-no-pause' (the same without the pause presses)\n"
               "  --audio        generate sound and print the CRC-32 of all samples\n"
               "  --unvalidated  load any image (no size or CRC check)\n"
               "  --shot FILE    write the last frame as a PPM picture\n"
               "  --no-video     render no pictures (no frame CRC): the processor's speed alone\n"
               "  --state        print the machine state (without pc, R, WZ) after every frame\n"
               "  --thread-stack K  run the machine on a thread whose stack holds K KiB\n"
               "  --structured   run the structured routines (quivra-headless only)\n"
               "  --check A,...  with --structured: check the routines entered at these hexadecimal\n"
               "                 addresses against the interpreter at every entry\n",
               kInterpreterBuild ? "quivra-headless-interp" : "quivra-headless",
               kInterpreterBuild ? "run through the miss handler's hybrid run instead"
                                 : "run untranslated code on the interpreter instead of stopping");
}

bool parse(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    auto next = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (!std::strcmp(a, "--frames")) {
      const char* v = next(a);
      if (!v) return false;
      uint64_t n = 0;
      const quivra::number_status st = quivra::parse_unsigned(v, 10, UINT64_MAX, n);
      if (st == quivra::number_status::too_large) {
        std::fprintf(stderr, "--frames: '%s' is out of range (at most %" PRIu64 ")\n", v, UINT64_MAX);
        return false;
      }
      if (st != quivra::number_status::ok || n == 0) {
        std::fprintf(stderr, "--frames wants a positive number in decimal digits, not '%s'\n", v);
        return false;
      }
      o.frames = n;
    } else if (!std::strcmp(a, "--every")) {
      o.every = true;
    } else if (!std::strcmp(a, "--hybrid")) {
      o.hybrid = true;
    } else if (!std::strcmp(a, "--audio")) {
      o.audio = true;
    } else if (!std::strcmp(a, "--no-video")) {
      o.no_video = true;
    } else if (!std::strcmp(a, "--thread-stack")) {
      const char* v = next(a);
      if (!v) return false;
      if (quivra::parse_unsigned(v, 10, 1u << 20, o.stack_kib) != quivra::number_status::ok || o.stack_kib < 64) {
        std::fprintf(stderr, "--thread-stack wants KiB in decimal digits, 64 to 1048576, not '%s'\n", v);
        return false;
      }
    } else if (!std::strcmp(a, "--state")) {
      o.state = true;
    } else if (!std::strcmp(a, "--structured")) {
      o.structured = true;
    } else if (!std::strcmp(a, "--check")) {
      const char* v = next(a);
      if (!v) return false;
      std::string list = v;
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        const std::string tok = list.substr(pos, comma - pos);
        uint64_t addr = 0;
        if (quivra::parse_unsigned(tok, 16, 0xFFFF, addr) != quivra::number_status::ok) {
          std::fprintf(stderr, "--check wants hexadecimal addresses 0-FFFF separated by commas, not '%s'\n",
                       tok.c_str());
          return false;
        }
        o.check.push_back(static_cast<uint16_t>(addr));
        pos = comma + 1;
      }
    } else if (!std::strcmp(a, "--unvalidated")) {
      o.unvalidated = true;
    } else if (!std::strcmp(a, "--input")) {
      const char* v = next(a);
      if (!v) return false;
      o.input = v;
    } else if (!std::strcmp(a, "--shot")) {
      const char* v = next(a);
      if (!v) return false;
      o.shot = v;
    } else if (a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "unknown option %s\n", a);
      return false;
    } else if (o.image.empty()) {
      o.image = a;
    } else {
      std::fprintf(stderr, "only one image, please\n");
      return false;
    }
  }
  if (o.image.empty()) {
    std::fprintf(stderr, "no image given\n");
    return false;
  }
  if (o.structured && (kInterpreterBuild || o.hybrid)) {
    std::fprintf(stderr, "--structured runs in quivra-headless only, without --hybrid\n");
    return false;
  }
  if (!o.check.empty() && !o.structured) {
    std::fprintf(stderr, "--check arms the checker of the structured form: give --structured too\n");
    return false;
  }
  if (o.check.size() > 256) {
    std::fprintf(stderr, "--check takes at most 256 addresses\n");
    return false;
  }
  if (o.no_video && (o.every || o.state || !o.shot.empty())) {
    std::fprintf(stderr, "--no-video renders nothing for --every or --shot\n");
    return false;
  }
  return true;
}

// The path as the validated loader wants it (UTF-16).
std::basic_string<glue_path_char> wide_path(const std::string& path) {
  std::basic_string<glue_path_char> out;
#ifdef _WIN32
  const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
  }
#else
  // UTF-8 to UTF-16.
  for (size_t i = 0; i < path.size();) {
    const uint8_t c = static_cast<uint8_t>(path[i]);
    uint32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
    else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
    else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
    ++i;
    for (int k = 0; k < extra && i < path.size(); ++k, ++i)
      cp = (cp << 6) | (static_cast<uint8_t>(path[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<glue_path_char>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<glue_path_char>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<glue_path_char>(cp));
    }
  }
#endif
  return out;
}

bool s_run_structured = false;

void run_machine() {
#ifndef QUIVRA_HEADLESS_INTERP
  if (s_run_structured) {
    glue_run();
    return;
  }
#endif
  glue_run_step();
}

#ifdef _WIN32
DWORD WINAPI machine_thread(LPVOID) {
  run_machine();
  return 0;
}
#else
void* machine_thread(void*) {
  run_machine();
  return nullptr;
}
#endif

// Runs the machine on a thread with a stack of the given size: the native stack the structured
// form needs stays bounded (its tail calls are compiled as jumps).
bool run_on_thread(uint64_t kib) {
  const size_t bytes = static_cast<size_t>(kib) * 1024;
#ifdef _WIN32
  HANDLE t = CreateThread(nullptr, bytes, machine_thread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!t) return false;
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  return true;
#else
  pthread_attr_t attr;
  pthread_t t;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool ok = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                  pthread_create(&t, &attr, machine_thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  pthread_join(t, nullptr);
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) {
    usage();
    return 2;
  }
  if (!o.input.empty()) {
    std::string error;
    const char* named = headless::named_pad_script(o.input);
    if (!headless::parse_pad_script(named ? named : o.input, s_script, error)) {
      std::fprintf(stderr, "bad --input: %s\n", error.c_str());
      return 2;
    }
  }

  if (o.unvalidated) {
    // The runtime's load names only a file it cannot open or an empty one; anything else it
    // cannot take (a folder, a failed read) is said here.
    if (!glue_load_rom(o.image.c_str())) {
      std::fprintf(stderr, "cannot load %s\n", o.image.c_str());
      return 2;
    }
  } else if (!glue_load_rom_wide(wide_path(o.image).c_str())) {
    std::fprintf(stderr, "cannot load %s: it must be a file of %u bytes with CRC-32 %08X\n",
                 o.image.c_str(), static_cast<unsigned>(GLUE_ROM_SIZE),
                 static_cast<unsigned>(GLUE_ROM_CRC32));
    return 2;
  }

  s_every = o.every;
  s_state = o.state;
  s_frames = o.frames;
  glue_init(0, o.frames);
#ifdef QUIVRA_HEADLESS_INTERP
  if (o.hybrid)
    headless::interp_remove();
  else
    headless::interp_install();
#endif
  glue_require_native(kInterpreterBuild || o.hybrid || o.structured ? 0 : 1);
  glue_set_frame_callback(o.no_video ? nullptr : on_frame);
  if (!s_script.empty()) glue_set_input_cb(on_input);
  if (o.audio) glue_set_audio_sink(on_audio);

#ifndef QUIVRA_HEADLESS_INTERP
  if (!o.check.empty()) {
    // Every entry of a listed routine is checked, for the whole run.
    g_diff_active = 1;
    g_diff_ntargets = static_cast<int32_t>(o.check.size());
    for (size_t k = 0; k < o.check.size(); ++k) g_diff_targets[k] = o.check[k];
    g_diff_lo = -1;
    g_diff_max = INT32_MAX;
  }
#endif

  const auto t0 = std::chrono::steady_clock::now();
  s_run_structured = o.structured;
  if (o.stack_kib == 0) {
    run_machine();
  } else if (!run_on_thread(o.stack_kib)) {
    std::fprintf(stderr, "cannot start a thread with a stack of %" PRIu64 " KiB\n", o.stack_kib);
    return 1;
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  const uint64_t frames = glue_frame_count();
  const int32_t misses = glue_dispatch_miss_count();
  char fb[16] = "none";
  if (!o.no_video) std::snprintf(fb, sizeof fb, "%08" PRIx32, s_last_fb_crc);
  std::printf("frames %" PRIu64 " hash %016" PRIx64 " fb %s misses %" PRId32 " pauses %" PRIu32
              "\n",
              frames, glue_state_hash(), fb, misses, glue_console_pause_count());
  if (o.audio)
    std::printf("audio %" PRIu64 " frames crc %08" PRIx32 "\n", s_audio_frames, s_audio_crc);
#ifndef QUIVRA_HEADLESS_INTERP
  if (!o.check.empty())
    std::printf("checks ok %" PRIu64 " diverged %" PRIu64 "\n", g_diff_ok_count, g_diff_diverge_count);
#endif
  std::printf("mode %s seconds %.3f fps %.1f\n",
              o.structured ? "structured" : o.hybrid ? "hybrid" : (kInterpreterBuild ? "interpreter" : "native"), secs,
              secs > 0 ? static_cast<double>(frames) / secs : 0.0);

  if (!o.shot.empty() && frames == o.frames && !write_ppm(o.shot)) return 1;
  if (frames < o.frames) {
    std::fprintf(stderr, "run ended after %" PRIu64 " of %" PRIu64 " frames\n", frames, o.frames);
    return 1;
  }
  if (!kInterpreterBuild && !o.hybrid && !o.structured && misses != 0) return 1;
#ifndef QUIVRA_HEADLESS_INTERP
  if (g_diff_diverge_count != 0) return 1;
#endif
  return 0;
}
