// Input recording and save slots: the recording, the slot file and the rebuild check.
#include "frontend/slot.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "runtime/glue.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include "common/system_error.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Keeps the pad recording in memory and turns it into a checked slot file and back. Bytes arrive
// through replay_append; slot_save_game obtains the state hash and hands both to replay_save,
// which adds a header with two checksums and puts the file in place through a temporary.
// replay_load accepts a file only after checking header and entries, and its non-zero target_frame
// then marks a rebuild as pending. Until replay_finish_rebuild finds equal hashes and clears that
// field, slot_save_game refuses to save.
replay movie;

const wchar_t SLOT_TEXT_INVALID[] = L"Slot vazio, corrompido ou incompatível com esta versão.";
const wchar_t SLOT_TEXT_SAVE_FAILED[] = L"Não foi possível salvar. O slot anterior foi preservado.";
const wchar_t SLOT_TEXT_SAVE_REFUSED[] =
    L"Inicie o jogo e aguarde a reconstrução terminar antes de salvar.";
const wchar_t REPLAY_TEXT_DIVERGED[] =
    L"A reconstrução divergiu do save. O carregamento foi interrompido; o arquivo foi preservado.";
const wchar_t REPLAY_TEXT_FULL[] =
    L"Limite de gravação da sessão atingido. A execução será encerrada.";

namespace {

// Eight bytes with no terminating zero, so it is copied and compared by length, not as a string.
const uint8_t kMagic[8] = {'Q', 'V', 'R', 'A', 'P', 'L', 'Y', '1'};

// Shifting out one byte at a time gives little-endian order on any machine: 300 (0x12C) is stored
// as 2C 01 00 00.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Starts at the highest byte, so that each shift makes room for the next lower one; the inverse of
// put32.
uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// ---- the recording ----

void replay_free(replay* rec) {
    // free accepts null and the pointer is cleared next, so an empty recording may be freed, even
    // twice, and appended to afterwards.
    std::free(rec->entries);
    rec->entries = nullptr;
    rec->length = 0;
    rec->capacity = 0;
    rec->target_frame = 0;
    rec->target_hash = 0;
}

int32_t replay_append(replay* rec, uint8_t byte) {
    // replay_load rejects a file holding a byte of 0x80 or more, so such a byte must not get into
    // a recording.
    if (rec->length >= REPLAY_MAX_ENTRIES || (byte & 0x80) != 0) return 0;
    if (rec->length == rec->capacity) {
        // Doubles from the length, starting at 4096. Above half the maximum it goes straight to
        // the maximum, so doubling cannot overshoot it. A loaded recording has no spare room: with
        // 100 entries, its first append grows it to 200.
        uint32_t grown = rec->length == 0 ? 4096u
                         : rec->length > REPLAY_MAX_ENTRIES / 2 ? REPLAY_MAX_ENTRIES
                                                                : 2 * rec->length;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid, and `rec` must keep owning it.
        void* p = std::realloc(rec->entries, grown);
        if (p == nullptr) return 0;
        rec->entries = static_cast<uint8_t*>(p);
        rec->capacity = grown;
    }
    rec->entries[rec->length++] = byte;
    return 1;
}

// ---- the slot header ----

slot_header slot_header_make(const uint8_t* entries, uint32_t length, uint64_t frame,
                             uint64_t hash) {
    slot_header h;
    // Leaves the reserved bytes zero, as slot_header_check demands, and header_crc32 zero for the
    // first encoding below.
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, 8);
    h.version = SLOT_VERSION;
    h.rom_crc32 = GLUE_ROM_CRC32;
    h.rom_size = GLUE_ROM_SIZE;
    h.entry_count = length;
    h.target_frame = frame;
    h.target_hash = hash;
    // The checksum is skipped for an empty recording, whose entries may be null; replay_load
    // applies the same rule.
    h.data_crc32 = length == 0 ? 0 : quivra_crc32(entries, length);
    uint8_t bytes[SLOT_HEADER_SIZE];
    // Encoded once just to compute the header checksum. It covers the 44 bytes before its own
    // field, so the zero still standing there has no influence.
    slot_header_encode(h, bytes);
    h.header_crc32 = quivra_crc32(bytes, 44);
    return h;
}

// Written field by field, so that neither struct padding nor the machine's byte order reaches the
// file. The offsets must match those in slot_header_decode.
void slot_header_encode(const slot_header& h, uint8_t out[SLOT_HEADER_SIZE]) {
    std::memcpy(out, h.magic, 8);
    put32(out + 8, h.version);
    put32(out + 12, h.rom_crc32);
    put32(out + 16, h.rom_size);
    put32(out + 20, h.entry_count);
    put64(out + 24, h.target_frame);
    put64(out + 32, h.target_hash);
    put32(out + 40, h.data_crc32);
    put32(out + 44, h.header_crc32);
    std::memcpy(out + 48, h.reserved, 16);
}

// Only unpacks the fields; whether they are acceptable is decided by slot_header_check.
slot_header slot_header_decode(const uint8_t in[SLOT_HEADER_SIZE]) {
    slot_header h;
    std::memcpy(h.magic, in, 8);
    h.version = get32(in + 8);
    h.rom_crc32 = get32(in + 12);
    h.rom_size = get32(in + 16);
    h.entry_count = get32(in + 20);
    h.target_frame = get64(in + 24);
    h.target_hash = get64(in + 32);
    h.data_crc32 = get32(in + 40);
    h.header_crc32 = get32(in + 44);
    std::memcpy(h.reserved, in + 48, 16);
    return h;
}

int32_t slot_header_check(const uint8_t bytes[SLOT_HEADER_SIZE]) {
    slot_header h = slot_header_decode(bytes);
    if (std::memcmp(h.magic, kMagic, 8) != 0 || h.version != SLOT_VERSION ||
        h.rom_crc32 != GLUE_ROM_CRC32 || h.rom_size != GLUE_ROM_SIZE)
        return 0;
    if (h.header_crc32 != quivra_crc32(bytes, 44)) return 0;
    for (uint8_t b : h.reserved)
        if (b != 0) return 0;
    // Also bounds the memory replay_load then allocates from this count.
    if (h.entry_count > REPLAY_MAX_ENTRIES) return 0;
    if (h.target_frame != static_cast<uint64_t>(h.entry_count) + 1) return 0;
    return 1;
}

// ---- files written through a temporary ----

std::string slot_utf8(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        uint32_t c = static_cast<uint32_t>(*p);
        // Where wchar_t is 16 bits, a surrogate pair is joined into one code point: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80. Looking at p[1]
        // stays within the text, as at worst it is the terminator.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 &&
            p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form: 0xE3 becomes C3 A3.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

#ifdef _WIN32

FILE* slot_fopen(const wchar_t* path, const char* mode) {
    wchar_t wmode[8] = {0};
    // Copies at most seven characters, so the last element stays zero and ends the string.
    for (int i = 0; i < 7 && mode[i] != 0; ++i) wmode[i] = static_cast<wchar_t>(mode[i]);
    return _wfopen(path, wmode);
}

int32_t slot_flush_to_disk(FILE* f) {
    // The C library's buffer must reach the system first; flushing the system's buffers alone
    // would miss what is still held in the stream.
    if (std::fflush(f) != 0) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (h == INVALID_HANDLE_VALUE) return 0;
    return FlushFileBuffers(h) ? 1 : 0;
}

int32_t slot_move_over(const wchar_t* from, const wchar_t* to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void slot_remove(const wchar_t* path) { DeleteFileW(path); }

std::string system_error_text(uint32_t code) { return quivra::system_error_text(code); }

std::string slot_failure_reason(int32_t c_library) {
    // Both codes are fetched before anything else, because building the text may itself change
    // them.
    const int e = errno;
    const DWORD code = GetLastError();
    if (c_library) return std::string(std::strerror(e)) + " (errno " + std::to_string(e) + ")";
    return system_error_text(code);
}

#else

FILE* slot_fopen(const wchar_t* path, const char* mode) {
    return std::fopen(slot_utf8(path).c_str(), mode);
}

int32_t slot_flush_to_disk(FILE* f) {
    if (std::fflush(f) != 0) return 0;
    return fsync(fileno(f)) == 0 ? 1 : 0;
}

int32_t slot_move_over(const wchar_t* from, const wchar_t* to) {
    std::string target = slot_utf8(to);
    if (std::rename(slot_utf8(from).c_str(), target.c_str()) != 0) return 0;
    // The rename is durable once the folder that holds the name is on disk.
    std::string::size_type cut = target.find_last_of('/');
    // The folder is "." for a bare name, "/" for a file directly under the root, and "/data" for
    // "/data/slot-1.qsave".
    std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : target.substr(0, cut);
    int fd = open(folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 1;
}

void slot_remove(const wchar_t* path) { std::remove(slot_utf8(path).c_str()); }

std::string slot_failure_reason(int32_t) {
    const int e = errno;
    return std::string(std::strerror(e)) + " (errno " + std::to_string(e) + ")";
}

#endif

// ---- the slot file ----

int32_t replay_save(const wchar_t* path, const replay* rec, uint64_t frame, uint64_t hash) {
    // A recording of 300 entries can be saved only at frame 301. A mismatch is refused before any
    // file is touched, since slot_header_check would reject the result.
    if (frame == 0 || rec->length > REPLAY_MAX_ENTRIES ||
        frame != static_cast<uint64_t>(rec->length) + 1)
        return 0;
    uint8_t header[SLOT_HEADER_SIZE];
    slot_header_encode(slot_header_make(rec->entries, rec->length, frame, hash), header);
    if (std::wcslen(path) > SLOT_PATH_LIMIT) return 0;
    std::wstring temporary = std::wstring(path) + L".tmp";

    // The player is told that the save failed; why (a full disk, a folder that refuses writes)
    // goes to the log, in the system's words.
    const char* step = nullptr;
    std::string reason;
    // Keeps only the first failure, and takes its reason at once, before the later close and
    // delete can overwrite the system's error codes.
    auto failed = [&](const char* what, int32_t c_library) {
        if (step) return;
        step = what;
        reason = slot_failure_reason(c_library);
    };
    FILE* f = slot_fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        failed("create", 1);
    } else {
        if (std::fwrite(header, 1, SLOT_HEADER_SIZE, f) != SLOT_HEADER_SIZE ||
            (rec->length > 0 && std::fwrite(rec->entries, 1, rec->length, f) != rec->length))
            failed("write", 1);
        // On disk before the move: a power loss must never leave an empty file in the slot's
        // place.
        if (!step && std::fflush(f) != 0) failed("write", 1);
        // The stream was already flushed above, where a failure is reported from errno; what is
        // left to fail here is chiefly the system's flush, hence the other error source.
        if (!step && !slot_flush_to_disk(f)) failed("flush", 0);
        // Closed even after a failure, and before the move or delete, which Windows can refuse
        // while the file is open.
        if (std::fclose(f) != 0) failed("close", 1);
        if (!step && !slot_move_over(temporary.c_str(), path)) failed("move into place", 0);
        if (step) slot_remove(temporary.c_str());
    }
    if (step) {
        std::fprintf(stderr, "[slot] saving %s failed: could not %s %s: %s\n", slot_utf8(path).c_str(), step,
                     slot_utf8(temporary.c_str()).c_str(), reason.c_str());
        std::fflush(stderr);
        return 0;
    }
    return 1;
}

int32_t replay_load(const wchar_t* path, replay* rec) { return replay_load(path, rec, nullptr); }

int32_t replay_load(const wchar_t* path, replay* rec, std::string* why) {
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return 0;
    };
    FILE* f = slot_fopen(path, "rb");
    if (f == nullptr) return refuse(slot_failure_reason(0));
    uint8_t header[SLOT_HEADER_SIZE];
    if (std::fread(header, 1, SLOT_HEADER_SIZE, f) != SLOT_HEADER_SIZE ||
        !slot_header_check(header)) {
        std::fclose(f);
        return refuse("it is not a save of this program for this cartridge (its header is missing, damaged or "
                      "of another version or cartridge)");
    }
    slot_header h = slot_header_decode(header);
    // malloc(0) may return null, which would be mistaken for a lack of memory, so an empty
    // recording asks for one byte.
    uint8_t* entries = static_cast<uint8_t*>(std::malloc(h.entry_count == 0 ? 1 : h.entry_count));
    if (entries == nullptr) {
        std::fclose(f);
        return refuse("no memory for its " + std::to_string(h.entry_count) + " recorded frames");
    }
    // fgetc must find the end of the file, so trailing bytes are refused; it also returns EOF on a
    // read error, which ferror tells apart.
    bool ok = std::fread(entries, 1, h.entry_count, f) == h.entry_count &&
              std::fgetc(f) == EOF && !std::ferror(f);
    if (ok) ok = (h.entry_count == 0 ? 0 : quivra_crc32(entries, h.entry_count)) == h.data_crc32;
    for (uint32_t i = 0; ok && i < h.entry_count; ++i)
        if (entries[i] >= 0x80) ok = false;
    std::fclose(f);
    if (!ok) {
        std::free(entries);
        return refuse("its recording is damaged (another length, checksum or content than its header gives)");
    }
    // Nothing can fail from here on, so the old entries are released only now and `rec` takes over
    // the new block.
    std::free(rec->entries);
    rec->entries = entries;
    rec->length = h.entry_count;
    rec->capacity = h.entry_count;
    rec->target_frame = h.target_frame;
    rec->target_hash = h.target_hash;
    return 1;
}

std::wstring slot_path(const wchar_t* root, int32_t slot) {
    return std::wstring(root) + SLOT_SEPARATOR L"slot-" + std::to_wstring(slot) + L".qsave";
}

int32_t slot_save_game(const wchar_t* path, int32_t slot, int32_t running, const replay* rec,
                       uint64_t last_frame, uint64_t (*state_hash)(), std::wstring* notice) {
    // A non-zero target_frame means a loaded recording is still being rebuilt, so the machine has
    // not yet reached the state it would be saved as.
    if (!running || rec->target_frame != 0) {
        *notice = SLOT_TEXT_SAVE_REFUSED;
        return 0;
    }
    // A hash of 0 counts as failure: no file is written, and the player gets the same notice as
    // for a failed write.
    uint64_t hash = state_hash();
    if (hash != 0 && replay_save(path, rec, last_frame, hash)) {
        *notice = L"Slot " + std::to_wstring(slot) + L" salvo no quadro " +
                  std::to_wstring(last_frame) +
                  L".\nO carregamento reconstrói a sessão desde o início.";
        return 1;
    }
    *notice = SLOT_TEXT_SAVE_FAILED;
    return 0;
}

int32_t slot_is_loadable(const wchar_t* path) {
    // Loads into a recording of its own, so the one in play is untouched. After a failed load it
    // is still empty, and freeing it does no harm.
    replay probe = {};
    int32_t ok = replay_load(path, &probe);
    replay_free(&probe);
    return ok;
}

// ---- the rebuild ----

int32_t replay_finish_rebuild(replay* rec, uint64_t frame, uint64_t hash) {
    if (hash == rec->target_hash) {
        // Ends the rebuild and lets slot_save_game accept saves again; the entries stay, so new
        // input is appended after them.
        rec->target_frame = 0;
        return 1;
    }
    std::fprintf(stderr,
                 "[replay] rebuild diverged at frame %" PRIu64 " (target frame %" PRIu64
                 ", %" PRIu32 " recorded entries): saved hash %016" PRIX64
                 ", rebuilt hash %016" PRIX64 "\n",
                 frame, rec->target_frame, rec->length, rec->target_hash, hash);
    std::fflush(stderr);
    return 0;
}
