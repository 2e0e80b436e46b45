// Host interface of the machine runtime.
//
// A host loads the cartridge image, resets the machine, registers up to three callbacks,
// sets the pad bytes, runs the machine with glue_run_step and reads counters and the state
// hash. Everything runs on one thread; the callbacks are called nested inside glue_run_step.
//
//   glue_load_rom_wide(path);        // validated load (262,144 bytes, CRC-32 01D67C0B)
//   glue_init(0, 0);                 // power-on
//   glue_require_native(1);          // a dispatch miss ends the run
//   glue_set_audio_sink(sink);
//   glue_set_frame_callback(frame);  // return non-zero from it to end the run
//   glue_run_step();                 // returns when the run has ended
#pragma once

#include <cstdint>

// Frame image: 256 x 192 pixels 0xFFRRGGBB, rows from the top. Valid during the call only.
// Return 0 to go on, non-zero to end the run.
typedef int32_t (*frame_callback)(const uint32_t *pixels, int32_t width, int32_t height);
// Interleaved stereo frames (left, right) of signed 16-bit samples; valid during the call.
typedef void (*audio_sink_callback)(const int16_t *frames, uint64_t count);
// Called with the number of the frame just completed; returns the new player-1 pad byte.
typedef uint8_t (*input_callback)(uint64_t frame);

// Character type of UTF-16 paths: wchar_t on Windows, char16_t elsewhere.
#ifdef _WIN32
typedef wchar_t glue_path_char;
#else
typedef char16_t glue_path_char;
#endif

// Pad byte bits (player 1): Up 0x01, Down 0x02, Left 0x04, Right 0x08, Button 1 0x10,
// Button 2 0x20, console pause 0x40 (raises the pause NMI on its rising edge), 0x80 unused.
enum { GLUE_PAD_PAUSE = 0x40 };

// Size and CRC-32 of the one cartridge image the program accepts.
enum : uint32_t { GLUE_ROM_SIZE = 262144, GLUE_ROM_CRC32 = 0x01D67C0Bu };

// Validated load: true when the file has exactly 262,144 bytes with CRC-32 01D67C0B and is
// now the image. On failure the previous image stays. Writes nothing.
bool glue_load_rom_wide(const glue_path_char *path);
// Unvalidated load of a whole file (any size above 0): 1 when the file was read completely
// and is now the image, else 0. A file that cannot be opened or is empty keeps the previous
// image; past that the previous image is released at once: without memory for the new one
// the machine has no image, and a short read leaves the bytes read as the image. Reports
// failures on stderr.
int glue_load_rom(const char *path);
// Bytes in the loaded image, 0 before any load.
uint64_t glue_rom_size();
// Power-on reset. gg_mode's low byte selects Game Gear mode; frame_limit 0 = no limit.
// Loaded image, callbacks and native-only mode are kept. The result is not meaningful.
int glue_init(int32_t gg_mode, uint64_t frame_limit);
// 1: a dispatch miss ends the run; 0: the missed code runs in the interpreter.
void glue_require_native(uint8_t on);

void glue_set_frame_callback(frame_callback cb);
// Installing a sink starts sound generation at the current cycle count.
void glue_set_audio_sink(audio_sink_callback cb);
void glue_set_input_cb(input_callback cb);
// Frames numbered below `frame` (glue_frame_count() in their frame callback) are neither drawn
// nor heard: the frame callback gets the frame image as it was (an earlier picture), and their
// sound is generated only as the generator's state, nothing handed to the sink. The machine
// state, the state hash included, is what it would be otherwise. For a host that replays
// input it does not show (rebuilding a save). 0 = none; glue_init sets 0.
void glue_set_unseen_until(uint64_t frame);
void glue_set_pad1(uint8_t pad);
void glue_set_pad2(uint8_t pad);

// Runs the machine until the run ends (frame callback result, frame limit, native-only miss).
void glue_run_step();

uint64_t glue_frame_count();          // frames completed since power-on
uint32_t glue_console_pause_count();  // pause NMIs taken since power-on
int32_t glue_dispatch_miss_count();   // distinct addresses that missed since power-on
int32_t glue_audio_sample_rate();     // 223,721
double glue_frame_rate();             // 59.92274340431231
// 64-bit digest of the machine state (saves compare it after a rebuild); 0 on failure.
uint64_t glue_state_hash();

// Diagnostics a host may switch on (the shipped front end does not).
// Dump files at frame `frame` under base name `path` (kept by reference; nullptr or "" = off).
void glue_set_dump(uint64_t frame, const char *path);
// Per-frame video trace file (nullptr or "" closes it).
void glue_set_vdp_trace(const char *path);
// Log of every byte written to the sound port (nullptr or "" closes it).
void glue_set_psg_log(const char *path);
void glue_psg_log_close();

// Checksums. quivra_hash: 64-bit FNV-1a from `seed`. quivra_crc32: standard CRC-32 (IEEE).
uint64_t quivra_hash(const void *data, uint64_t len, uint64_t seed);
uint32_t quivra_crc32(const void *data, uint64_t len);

// FNV-1a 64-bit offset basis.
enum : uint64_t { QUIVRA_FNV64_BASIS = 0xCBF29CE484222325ull };
