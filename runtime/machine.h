// Machine runtime internals: the console state behind the buses, run control, the timeline,
// miss bookkeeping and diagnostics. For the runtime's own files, for the other drivers
// (structured run, reference run, differential checker) and for tests; hosts use glue.h and
// translated code uses sms.h.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "runtime/glue.h"
#include "runtime/sms.h"

// ---- Console state (power-on values: glue_init) ----
constexpr uint32_t SMS_RAM_SIZE = 8192, SMS_BANK_SIZE = 16384;
constexpr uint32_t SMS_CYCLES_PER_LINE = 228, SMS_LINES_PER_FRAME = 262,
                   SMS_CYCLES_PER_FRAME = 59736;

extern uint8_t g_ram[SMS_RAM_SIZE];   // work RAM, C000-DFFF mirrored at E000-FFFF
extern uint8_t *g_rom;                // cartridge image, nullptr until a load succeeds
extern uint64_t g_rom_size;           // bytes in the image
extern uint32_t g_bank[3];            // mapper registers of slots 0, 1, 2 (0-255, unmasked)
extern uint8_t g_io_control;          // I/O port control register (pad TR/TH lines)
extern uint8_t g_pad1, g_pad2;        // pad bytes
extern uint8_t g_is_gg;               // Game Gear mode
extern uint8_t g_native_only;         // 1: a dispatch miss ends the run

extern uint64_t g_next_line_cyc;      // cycle count at which the current scan line ends
extern uint64_t g_psg_cyc;            // cycle count up to which the sound generator ran
extern uint64_t g_psg_due;            // cycle count up to which it is owed (stepping driver)
extern uint64_t g_frame;              // frames completed since power-on
extern uint64_t g_frame_limit;        // frame count that ends a run; 0 = none
extern uint8_t g_step_irq_pending;    // maskable interrupt latched by the stepper
extern uint8_t g_console_nmi_pending; // pause NMI waiting to be taken
extern uint32_t g_console_nmi_count;  // pause NMIs taken since power-on
extern uint64_t g_irq_taken;          // maskable interrupts taken (whole process)
extern uint64_t g_io_in_count[256];   // port reads by port number (whole process)
extern uint64_t g_io_out_count[256];  // port writes by port number (whole process)

// ---- Run control and host callbacks ----
extern uint8_t g_running;             // bit 0: a driver's g_quit_env is valid
extern jmp_buf g_quit_env;            // where the non-local exit of the running driver lands
extern frame_callback g_frame_cb;
extern audio_sink_callback g_audio_sink;
extern input_callback g_input_cb;
// Frames below this number are neither drawn nor heard (glue_set_unseen_until); 0 = none.
extern uint64_t g_unseen_until;
// Set when sound was generated unheard since the buffer was last emptied: that frame's sound
// is dropped, not handed to the sink.
extern uint8_t g_psg_unheard;

// Set by the buses when the stepping driver must look again before its next step: a write to
// a mapper register (the code map and the window lookup follow the mapper), an access of a
// video port (the chip's interrupt line may have changed). The driver also looks again at the
// start of a run and after every timeline advance, which covers changes made by other means
// (a restored state, a loaded image, the host's callbacks).
inline uint8_t g_map_stale = 1;
inline uint8_t g_vdp_irq_stale = 1;

// Ends the run in progress: jumps to g_quit_env with 1 when bit 0 of g_running is set,
// otherwise returns and nothing happens.
void sms_quit_run();

// ---- Timeline ----
extern uint32_t g_fb[256 * 192];      // frame image, 0xFFRRGGBB, rows from the top

// Brings sound, lines and frames up to cycle count `target`; may end the run at a frame end.
void advance_vdp(uint64_t target);
// The stepping driver's timeline: as advance_vdp, but the sound stays owed up to `target`
// (g_psg_due) and is generated only before a frame completes.
void sms_advance_lines(uint64_t target);
// Brings the sound generator up to g_psg_due while a sink is registered. The stepping driver
// leaves the sound of its steps owed (the generator's registers change only through the sound
// ports, so one call for many steps ticks exactly as one call per step would); the debt is
// settled before each write to the sound chip, before the last line of a frame ends, and when
// the driver's run ends.
void sms_sound_catch_up();
// g_sync_deadline = cycles + 1 while the video chip asserts its interrupt, else the line end.
uint64_t sms_set_sync_deadline();

// ---- Dispatch-miss bookkeeping ----
constexpr uint32_t SMS_TRAIL_SIZE = 1024, SMS_MISS_RING = 8192;
constexpr int32_t SMS_MANIFEST_MAX = 4096;

extern uint16_t g_enter_ring[SMS_TRAIL_SIZE];  // entry trail of routine entry addresses
extern uint32_t g_enter_pos;                   // pushes since the process started
// Pushes a routine entry address onto the trail.
void sms_trail_push(uint16_t addr);
// Entries the trail holds (pushes so far, at most SMS_TRAIL_SIZE).
uint32_t sms_trail_count();
// Writes " %04X" for each of the up to `max` newest trail entries: newest first, or with
// `oldest_first` the same entries from the oldest on.
void sms_trail_write(FILE *f, uint32_t max, bool oldest_first = false);

extern uint8_t *g_miss_seen;          // 65,536 first-miss flags; nullptr before glue_init
extern int32_t g_miss_count;          // first misses since glue_init

struct manifest_entry {
    uint16_t addr;       // missed address
    uint8_t bank[3];     // low bytes of the three mapper registers at the miss
    uint32_t sig;        // code signature (FNV-1a 32 over 256 bytes from addr)
};
extern manifest_entry g_manifest[SMS_MANIFEST_MAX];
extern int32_t g_manifest_n;
// Empties the in-memory manifest and reloads it from "dispatch_manifest.txt".
void sms_manifest_reload();

struct miss_event {
    uint64_t frame;
    uint16_t addr;
    uint8_t bank[3];
    uint32_t sig;
};
extern int32_t g_mb_on;               // "SMS_MISSBANK": -1 unread, then 1 or 0
extern miss_event g_mb_ring[SMS_MISS_RING];
extern uint32_t g_mb_pos;
extern uint64_t g_interp_cyc[65536];  // hybrid-run cycles by start address
extern uint64_t g_hybrid_calls;       // hybrid runs since glue_init
extern uint64_t g_hybrid_cyc;         // cycles taken by them

// FNV-1a 32-bit over the 256 bytes the memory bus shows from addr (wrapping at FFFF).
uint32_t sms_code_signature(uint16_t addr);
// Runs the code at addr in the interpreter until its routine returns (see hybrid.cpp).
void sms_hybrid_run(uint16_t addr);
// Where the last hybrid run's interpreter stopped (the routine's return address).
uint16_t sms_hybrid_resume_pc();
// Set while a hybrid run is in progress (the processor's state is then in the interpreter's
// record, and g_z80 holds it as it was when the run began); cleared by glue_init after a run
// that ended inside one.
extern uint8_t g_hybrid_live;
// The processor's state as it is now: g_z80, or during a hybrid run the interpreter's state
// copied out (cycles included). For observers called from inside the timeline.
z80_regs sms_live_regs();

// ---- Differential checker (defined by the reference module, or by runtime_diff_off) ----
extern int32_t g_diff_active;
extern int32_t g_diff_freeze;
int glue_diff_init();
void sms_diff_enter(uint16_t addr);

// ---- Frame diagnostics and dump files ----
extern uint64_t g_dump_frame;         // frame at which to dump (all ones: never)
extern const char *g_dump_path;       // base name of the dump files (kept by reference)
extern FILE *g_vdp_trace;             // open video trace, or nullptr
extern FILE *g_psg_log;               // open sound-write log, or nullptr

// Called by the timeline at each frame completion (after the audio hand-over).
void sms_diag_ic_line();              // "IC frame count" when SMS_IC_TRACE is set
void sms_diag_frame_end();            // video trace row, trail dump, frame dump
// Writes the frame dump for base name `base` now; true when every file was written.
bool sms_frame_dump(const char *base);

// PNG writer: one chunk (length, type, data, CRC-32 of type and data).
bool png_write_chunk(FILE *file, const char *type, const uint8_t *data, uint32_t length);
// Writes pixels (0xAARRGGBB, rows from the top) as an RGB PNG with stored deflate blocks.
// true when the whole picture was written; a failed file is removed.
bool png_write_argb(const char *path, const uint32_t *pixels, uint32_t width, uint32_t height);

// ---- Video write record and video-memory watch ----
struct vdp_write_record {
    uint32_t frame;      // low 32 bits of g_frame at the write
    int16_t line;        // video chip's line at the write
    uint8_t kind;        // 0 register, 1 colour RAM
    uint16_t index;      // register number or colour RAM position
    uint8_t value;
};
constexpr uint32_t SMS_VDPW_RING = 8192;
extern vdp_write_record g_vdpw[SMS_VDPW_RING];
extern uint32_t g_vdpw_pos;
// The runtime's write observer of the video chip (installed by glue_init).
void vdp_write_obs(int32_t kind, uint16_t index, uint8_t value);
// The record listing of the frame dump, to stderr.
void sms_vdpw_listing();
