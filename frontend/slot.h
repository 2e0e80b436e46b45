// Input recording and save slots.
//
// A save is the run's input, not the machine: the pad byte of every frame since power-on, the
// frame at which the save was made and the state hash of the machine at that frame. Loading
// replays the bytes from power-on and accepts the rebuilt machine only when its hash matches.
//
// Slot file "slot-<n>.qsave" (little-endian): a 64-byte header, then one pad byte per frame.
//   0 magic "QVRAPLY1"   8 version 3          12 cartridge CRC-32 0x01D67C0B
//  16 cartridge size     20 entry count N     24 target frame N + 1 (64-bit)
//  32 state hash (64)    40 CRC-32 of the entries (0 for none)
//  44 CRC-32 of bytes 0-43                    48 16 reserved zero bytes
//  64 N entries, each below 0x80; nothing after them.
//
// Files are written to "<name>.tmp", flushed to disk and only then moved over the target, so
// a failure or a power loss leaves the previous file as it was.
//
// Paths are wchar_t text: UTF-16 on Windows; elsewhere (tests) wide text converted to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The recording: entry n of the run (from 1) at index n - 1.
struct replay {
    uint8_t* entries;       // owned; null when empty
    uint32_t length;        // entries recorded
    uint32_t capacity;      // bytes allocated
    uint64_t target_frame;  // 0, or while a loaded recording is rebuilt: the frame to verify at
    uint64_t target_hash;   // state hash expected at target_frame
};

// The front end's one recording.
extern replay movie;

enum : uint32_t {
    REPLAY_MAX_ENTRIES = 10000000u,  // about 46 hours at 59.92 frames per second
    SLOT_HEADER_SIZE = 64,
    SLOT_VERSION = 3,
    SLOT_PATH_LIMIT = 32000,         // longest slot path accepted, in wchar_t units
};

// Texts the player sees.
extern const wchar_t SLOT_TEXT_INVALID[];         // "Slot vazio, corrompido ou incompatível ..."
extern const wchar_t SLOT_TEXT_SAVE_FAILED[];     // "Não foi possível salvar. ..."
extern const wchar_t SLOT_TEXT_SAVE_REFUSED[];    // "Inicie o jogo e aguarde ..."
extern const wchar_t REPLAY_TEXT_DIVERGED[];      // "A reconstrução divergiu do save. ..."
extern const wchar_t REPLAY_TEXT_FULL[];          // "Limite de gravação da sessão atingido. ..."

// ---- the recording ----

// Frees the entries and zeroes all five fields.
void replay_free(replay* rec);
// Appends one pad byte: 1, or 0 (nothing changed) at 10,000,000 entries, for a byte with 0x80
// set, or when memory runs out.
int32_t replay_append(replay* rec, uint8_t byte);

// ---- the slot file ----

// Header of a slot file, decoded.
struct slot_header {
    uint8_t magic[8];
    uint32_t version;
    uint32_t rom_crc32;
    uint32_t rom_size;
    uint32_t entry_count;
    uint64_t target_frame;
    uint64_t target_hash;
    uint32_t data_crc32;
    uint32_t header_crc32;
    uint8_t reserved[16];
};

// The header of a save of `length` entries made at `frame` with state hash `hash`, both CRCs
// filled in.
slot_header slot_header_make(const uint8_t* entries, uint32_t length, uint64_t frame,
                             uint64_t hash);
void slot_header_encode(const slot_header& h, uint8_t out[SLOT_HEADER_SIZE]);
slot_header slot_header_decode(const uint8_t in[SLOT_HEADER_SIZE]);
// The header checks of a load, in order: magic, version, cartridge CRC and size, header CRC,
// reserved bytes zero, entry count at most 10,000,000, target frame = entry count + 1.
// 1 when all pass.
int32_t slot_header_check(const uint8_t bytes[SLOT_HEADER_SIZE]);

// Writes `rec` as a slot file whose target is `frame` and `hash` (frame must be length + 1).
// 1 on success; 0 on failure, and then the file at `path` is unchanged and no ".tmp" remains.
int32_t replay_save(const wchar_t* path, const replay* rec, uint64_t frame, uint64_t hash);
// Validates the slot file at `path` in every respect and only then replaces the contents of
// `rec` with it (target_frame and target_hash from the header). 1 on success; 0 with `rec`
// unchanged otherwise.
int32_t replay_load(const wchar_t* path, replay* rec);
// The same; on failure `why` (when not null) receives the reason, for the log.
int32_t replay_load(const wchar_t* path, replay* rec, std::string* why);

// Separator between the data folder and a file name in it.
#ifdef _WIN32
#define SLOT_SEPARATOR L"\\"
#else
#define SLOT_SEPARATOR L"/"
#endif

// "<root>\slot-<slot>.qsave".
std::wstring slot_path(const wchar_t* root, int32_t slot);

// "Salvar progresso" after the command has paused the run: writes `rec` to `path` with the
// frame `last_frame` and the hash `state_hash`() (glue_state_hash in the program). Refuses while
// no run is going or a rebuild is under way. Returns 1 when the slot was written; `notice`
// receives in every case the text the player must be shown.
int32_t slot_save_game(const wchar_t* path, int32_t slot, int32_t running, const replay* rec,
                       uint64_t last_frame, uint64_t (*state_hash)(), std::wstring* notice);
// First step of "Continuar" / "Carregar progresso": 1 when the slot file at `path` would load.
// Nothing is kept. On 0 the player is shown SLOT_TEXT_INVALID.
int32_t slot_is_loadable(const wchar_t* path);

// ---- the rebuild ----

// The target frame of a rebuild has been reached with the machine's state hash `hash`. When it
// equals the saved hash the rebuild is over: target_frame becomes 0 and the result is 1 (the
// recording simply goes on). Otherwise the frame, the target and both hashes are written to
// standard error (which the program sends to "runtime.log") and the result is 0; the front end
// then shows REPLAY_TEXT_DIVERGED and ends. The slot file is not touched.
int32_t replay_finish_rebuild(replay* rec, uint64_t frame, uint64_t hash);

// ---- files written through a temporary (shared with the input route) ----

// fopen for a wide path ("wb", "rb", "w", "r").
FILE* slot_fopen(const wchar_t* path, const char* mode);
// Flushes the stream and the system's buffers for it to the disk. 1 on success.
int32_t slot_flush_to_disk(FILE* f);
// Moves `from` over `to`, replacing it, and returns only when the move is on disk. 1 on success.
int32_t slot_move_over(const wchar_t* from, const wchar_t* to);
// Deletes a file; a missing file is not an error.
void slot_remove(const wchar_t* path);
// UTF-8 form of a wide path, for log lines.
std::string slot_utf8(const wchar_t* text);
// The system's reason for the call that has just failed, as text with its number: from errno
// after a C library call (`c_library` non-zero), else from the system's own last error (the same
// errno on POSIX). For log lines.
std::string slot_failure_reason(int32_t c_library);
#ifdef _WIN32
// The system's text for a Windows error code, with the code, for log lines.
std::string system_error_text(uint32_t code);
#endif
