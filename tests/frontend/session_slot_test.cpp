// The recording and the slot file: golden bytes, every refusal of a damaged file, writes that
// fail without touching the previous slot, and the rebuild check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/slot.h"
#include "runtime/glue.h"
#include "session_test_util.h"

#ifndef _WIN32
#include <sys/syscall.h>
#include <unistd.h>

// Every file this test program forces to disk, by the name it has at that moment: the slot
// code's calls of fsync come here and go on to the system.
std::vector<std::string> g_synced;

extern "C" int fsync(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) g_synced.emplace_back(target, static_cast<size_t>(n));
    return static_cast<int>(syscall(SYS_fsync, fd));
}
#endif

using namespace session_test;

namespace {

// Entries 00 00 01 41 10 saved at frame 6 with hash 0123456789ABCDEF.
const std::vector<uint8_t> kGolden = {
    0x51, 0x56, 0x52, 0x41, 0x50, 0x4C, 0x59, 0x31,  // "QVRAPLY1"
    0x03, 0x00, 0x00, 0x00, 0x0B, 0x7C, 0xD6, 0x01,  // version 3, cartridge CRC-32
    0x00, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00,  // cartridge size, 5 entries
    0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // target frame 6
    0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,  // state hash
    0x0A, 0xF3, 0x35, 0x33, 0x3B, 0x25, 0x48, 0x8E,  // CRC-32 of entries, of bytes 0-43
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x41, 0x10,                    // the entries
};
const uint8_t kEntries[] = {0x00, 0x00, 0x01, 0x41, 0x10};
const uint64_t kHash = 0x0123456789ABCDEFull;

replay make_recording(const uint8_t* bytes, size_t n) {
    replay rec = {};
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(replay_append(&rec, bytes[i]), 1);
    return rec;
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
    for (int i = 0; i < 8; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// Makes the header CRC right again after a change, so that only the check under test fails.
void reseal(std::vector<uint8_t>& v) { put32(v, 44, quivra_crc32(v.data(), 44)); }

uint64_t hash_zero() { return 0; }
uint64_t hash_golden() { return kHash; }

}  // namespace

TEST(SessionReplay, AppendGrowsAndRefuses) {
    replay rec = {};
    EXPECT_EQ(replay_append(&rec, 0x80), 0);
    EXPECT_EQ(rec.length, 0u);
    EXPECT_EQ(replay_append(&rec, 0x7F), 1);
    EXPECT_EQ(rec.capacity, 4096u);
    for (int i = 1; i < 4097; ++i) ASSERT_EQ(replay_append(&rec, 0x01), 1);
    EXPECT_EQ(rec.length, 4097u);
    EXPECT_EQ(rec.capacity, 8192u);
    EXPECT_EQ(rec.entries[0], 0x7F);
    replay_free(&rec);
    EXPECT_EQ(rec.entries, nullptr);
    EXPECT_EQ(rec.length | rec.capacity, 0u);
    EXPECT_EQ(rec.target_frame | rec.target_hash, 0u);
    EXPECT_EQ(replay_append(&rec, 0x00), 1);
    EXPECT_EQ(rec.capacity, 4096u);
    replay_free(&rec);
}

TEST(SessionReplay, FullRecordingRefusesTheNextByte) {
    replay rec = {};
    for (uint32_t i = 0; i < REPLAY_MAX_ENTRIES; ++i) ASSERT_EQ(replay_append(&rec, 0x00), 1);
    EXPECT_EQ(rec.capacity, REPLAY_MAX_ENTRIES);  // 8,388,608 then capped
    EXPECT_EQ(replay_append(&rec, 0x00), 0);
    EXPECT_EQ(rec.length, REPLAY_MAX_ENTRIES);
    replay_free(&rec);
}

TEST(SessionSlot, GoldenBytesAndReadBack) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    EXPECT_EQ(path, dir + kSep + L"slot-1.qsave");
    remove_file(path);
    replay rec = make_recording(kEntries, sizeof kEntries);
    ASSERT_EQ(replay_save(path.c_str(), &rec, 6, kHash), 1);
    EXPECT_EQ(read_bytes(path), kGolden);
    EXPECT_FALSE(exists(path + L".tmp"));

    replay back = {};
    ASSERT_EQ(replay_load(path.c_str(), &back), 1);
    ASSERT_EQ(back.length, 5u);
    EXPECT_EQ(back.capacity, 5u);
    EXPECT_EQ(std::memcmp(back.entries, kEntries, 5), 0);
    EXPECT_EQ(back.target_frame, 6u);
    EXPECT_EQ(back.target_hash, kHash);
    // Recording goes on after the loaded entries.
    EXPECT_EQ(replay_append(&back, 0x02), 1);
    EXPECT_EQ(back.length, 6u);
    replay_free(&back);
    replay_free(&rec);
}

TEST(SessionSlot, SaveAtTheFirstFrameHoldsOnlyTheHeader) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    remove_file(path);
    replay empty = {};
    ASSERT_EQ(replay_save(path.c_str(), &empty, 1, 42), 1);
    std::vector<uint8_t> bytes = read_bytes(path);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes[20], 0);                          // entry count 0
    EXPECT_EQ(bytes[24], 1);                          // target frame 1
    EXPECT_EQ(bytes[40] | bytes[41] | bytes[42] | bytes[43], 0);  // data CRC 0
    replay back = {};
    ASSERT_EQ(replay_load(path.c_str(), &back), 1);
    EXPECT_EQ(back.length, 0u);
    EXPECT_EQ(back.target_frame, 1u);
    EXPECT_EQ(back.target_hash, 42u);
    replay_free(&back);
}

// Every damaged or foreign file is refused: the recording keeps what it held and the file stays
// as it was. The player then sees the one notice of an unusable slot.
TEST(SessionSlot, DamagedFilesAreRefusedAndChangeNothing) {
    EXPECT_EQ(std::wstring(SLOT_TEXT_INVALID),
              L"Slot vazio, corrompido ou incompatível com esta versão.");
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const std::vector<Case> cases = {
        {"magic", [](std::vector<uint8_t>& v) { v[7] = '2'; reseal(v); }},
        {"version", [](std::vector<uint8_t>& v) { put32(v, 8, 2); reseal(v); }},
        {"cartridge crc", [](std::vector<uint8_t>& v) { put32(v, 12, 0x01D67C0C); reseal(v); }},
        {"cartridge size", [](std::vector<uint8_t>& v) { put32(v, 16, 262143); reseal(v); }},
        {"header crc", [](std::vector<uint8_t>& v) { v[44] ^= 0x01; }},
        {"header crc after a field change", [](std::vector<uint8_t>& v) { v[34] ^= 0x01; }},
        {"reserved byte", [](std::vector<uint8_t>& v) { v[63] = 1; reseal(v); }},
        {"entry count above the limit",
         [](std::vector<uint8_t>& v) {
             put32(v, 20, REPLAY_MAX_ENTRIES + 1);
             put64(v, 24, REPLAY_MAX_ENTRIES + 2ull);
             reseal(v);
         }},
        {"target frame count + 2", [](std::vector<uint8_t>& v) { put64(v, 24, 7); reseal(v); }},
        {"target frame count", [](std::vector<uint8_t>& v) { put64(v, 24, 5); reseal(v); }},
        {"short header", [](std::vector<uint8_t>& v) { v.resize(63); }},
        {"empty file", [](std::vector<uint8_t>& v) { v.clear(); }},
        {"truncated body", [](std::vector<uint8_t>& v) { v.pop_back(); }},
        {"header only", [](std::vector<uint8_t>& v) { v.resize(64); }},
        {"byte after the entries", [](std::vector<uint8_t>& v) { v.push_back(0); }},
        {"data crc", [](std::vector<uint8_t>& v) { v[66] = 0x02; }},
        {"entry 0x80",
         [](std::vector<uint8_t>& v) {
             v[68] = 0x90;
             put32(v, 40, quivra_crc32(v.data() + 64, 5));
             reseal(v);
         }},
    };
    std::wstring dir = fresh_folder();
    std::wstring path = dir + kSep + L"damaged.qsave";
    const uint8_t held[] = {0x11, 0x22};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = kGolden;
        c.damage(bytes);
        write_bytes(path, bytes);
        replay rec = make_recording(held, sizeof held);
        rec.target_frame = 99;
        rec.target_hash = 7;
        uint8_t* before = rec.entries;
        EXPECT_EQ(replay_load(path.c_str(), &rec), 0);
        EXPECT_EQ(slot_is_loadable(path.c_str()), 0);
        EXPECT_EQ(rec.entries, before);
        EXPECT_EQ(rec.length, 2u);
        EXPECT_EQ(rec.entries[1], 0x22);
        EXPECT_EQ(rec.target_frame, 99u);
        EXPECT_EQ(rec.target_hash, 7u);
        EXPECT_EQ(read_bytes(path), bytes);
        replay_free(&rec);
    }
    // The undamaged file passes the same checks (the table tests one fault at a time).
    write_bytes(path, kGolden);
    EXPECT_EQ(slot_is_loadable(path.c_str()), 1);
    remove_file(path);
    EXPECT_EQ(slot_is_loadable(path.c_str()), 0);  // missing
}

TEST(SessionSlot, RefusedSavesLeaveTheOldSlot) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    write_bytes(path, kGolden);
    replay rec = make_recording(kEntries, 3);
    EXPECT_EQ(replay_save(path.c_str(), &rec, 0, kHash), 0);  // frame 0
    EXPECT_EQ(replay_save(path.c_str(), &rec, 3, kHash), 0);  // frame is not length + 1
    EXPECT_EQ(replay_save(path.c_str(), &rec, 5, kHash), 0);
    std::wstring long_path = dir + kSep + std::wstring(SLOT_PATH_LIMIT, L'x');
    EXPECT_EQ(replay_save(long_path.c_str(), &rec, 4, kHash), 0);
    EXPECT_EQ(read_bytes(path), kGolden);
    EXPECT_FALSE(exists(path + L".tmp"));
    replay_free(&rec);
}

#ifndef _WIN32
// The bytes of a save reach the disk while the file still has its temporary name: a move that
// is durable over bytes still in the system's cache could leave, after a power loss, an empty
// or short file in the slot's place and the previous save gone.
TEST(SessionSlot, TheSaveIsOnDiskBeforeItTakesTheSlotsName) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    write_bytes(path, kGolden);
    replay rec = make_recording(kEntries, 3);
    g_synced.clear();
    ASSERT_EQ(replay_save(path.c_str(), &rec, 4, kHash), 1);
    const std::string temporary = "/slot-1.qsave.tmp";
    bool synced = false;
    for (const std::string& name : g_synced)
        synced = synced || (name.size() >= temporary.size() &&
                            name.compare(name.size() - temporary.size(), temporary.size(), temporary) == 0);
    EXPECT_TRUE(synced) << "the temporary file was moved over the slot without being forced to disk";
    replay_free(&rec);
}
#endif

// A directory where the temporary file must go: nothing can be written, the old slot stays and
// the directory is not removed.
TEST(SessionSlot, DirectoryInPlaceOfTheTemporaryKeepsTheOldSlot) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    write_bytes(path, kGolden);
    make_dir(path + L".tmp");
    replay rec = make_recording(kEntries, 3);
    EXPECT_EQ(replay_save(path.c_str(), &rec, 4, kHash), 0);
    EXPECT_EQ(read_bytes(path), kGolden);
    EXPECT_TRUE(is_dir(path + L".tmp"));
    remove_dir(path + L".tmp");
    replay_free(&rec);
}

// A directory where the slot must go: the move fails and the temporary file is removed.
TEST(SessionSlot, DirectoryInPlaceOfTheSlotLeavesNoTemporary) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 2);
    remove_file(path + L".tmp");
    make_dir(path);
    std::wstring inside = path + kSep + L"keep.txt";
    write_bytes(inside, {1, 2, 3});
    replay rec = make_recording(kEntries, 3);
    EXPECT_EQ(replay_save(path.c_str(), &rec, 4, kHash), 0);
    EXPECT_TRUE(is_dir(path));
    EXPECT_EQ(read_bytes(inside), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(exists(path + L".tmp"));
    replay_free(&rec);
}

// A data folder that does not accept writes: the old slot stays and no temporary remains.
// The test run prepares such a folder, holding the golden slot, and names it in
// SESSION_READONLY_DIR (an immutable folder refuses changes even to an administrator).
// Skipped where no folder could be made read-only.
TEST(SessionSlot, ReadOnlyDataFolderKeepsTheOldSlot) {
    const char* given = std::getenv("SESSION_READONLY_DIR");
    if (given == nullptr || given[0] == 0) GTEST_SKIP() << "SESSION_READONLY_DIR is not set";
    std::wstring dir = widen(given);
#ifdef _WIN32
    if (dir[0] == L'/') dir = L"Z:" + dir;  // a Unix path seen through Wine's drive Z:
    for (wchar_t& c : dir)
        if (c == L'/') c = L'\\';
#endif
    std::wstring path = slot_path(dir.c_str(), 1);
    ASSERT_EQ(read_bytes(path), kGolden);
    std::wstring probe = dir + kSep + L"probe";
    FILE* f = open(probe, L"wb");
    if (f != nullptr) {
        std::fclose(f);
        remove_file(probe);
        GTEST_SKIP() << "the folder could not be made read-only here";
    }
    replay rec = make_recording(kEntries, 3);
    EXPECT_EQ(replay_save(path.c_str(), &rec, 4, kHash), 0);
    std::wstring notice;
    EXPECT_EQ(slot_save_game(path.c_str(), 1, 1, &rec, 4, hash_golden, &notice), 0);
    EXPECT_EQ(notice, L"Não foi possível salvar. O slot anterior foi preservado.");
    EXPECT_EQ(read_bytes(path), kGolden);
    EXPECT_FALSE(exists(path + L".tmp"));
    replay_free(&rec);
}

#ifdef _WIN32
// A slot held open by another program (no sharing of deletion) cannot be replaced: the save
// fails, the old slot stays and the temporary is removed.
TEST(SessionSlot, LockedSlotKeepsTheOldSlot) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    write_bytes(path, kGolden);
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    replay rec = make_recording(kEntries, 3);
    EXPECT_EQ(replay_save(path.c_str(), &rec, 4, kHash), 0);
    CloseHandle(held);
    EXPECT_EQ(read_bytes(path), kGolden);
    EXPECT_FALSE(exists(path + L".tmp"));
    replay_free(&rec);
}
#endif

TEST(SessionSlot, SaveGameNotices) {
    std::wstring dir = fresh_folder();
    std::wstring path = slot_path(dir.c_str(), 1);
    remove_file(path);
    replay rec = make_recording(kEntries, 5);
    std::wstring notice;

    EXPECT_EQ(slot_save_game(path.c_str(), 1, 0, &rec, 6, hash_golden, &notice), 0);
    EXPECT_EQ(notice, L"Inicie o jogo e aguarde a reconstrução terminar antes de salvar.");
    rec.target_frame = 9;  // a rebuild under way
    EXPECT_EQ(slot_save_game(path.c_str(), 1, 1, &rec, 6, hash_golden, &notice), 0);
    EXPECT_EQ(notice, L"Inicie o jogo e aguarde a reconstrução terminar antes de salvar.");
    rec.target_frame = 0;
    EXPECT_FALSE(exists(path));

    EXPECT_EQ(slot_save_game(path.c_str(), 1, 1, &rec, 6, hash_zero, &notice), 0);
    EXPECT_EQ(notice, L"Não foi possível salvar. O slot anterior foi preservado.");
    EXPECT_FALSE(exists(path));

    EXPECT_EQ(slot_save_game(path.c_str(), 1, 1, &rec, 6, hash_golden, &notice), 1);
    EXPECT_EQ(notice,
              L"Slot 1 salvo no quadro 6.\nO carregamento reconstrói a sessão desde o início.");
    EXPECT_EQ(read_bytes(path), kGolden);

    replay more = make_recording(kEntries, 4);  // frame does not match: the old slot stays
    EXPECT_EQ(slot_save_game(path.c_str(), 1, 1, &more, 6, hash_golden, &notice), 0);
    EXPECT_EQ(notice, L"Não foi possível salvar. O slot anterior foi preservado.");
    EXPECT_EQ(read_bytes(path), kGolden);
    replay_free(&more);
    replay_free(&rec);
}

TEST(SessionRebuild, MatchEndsTheRebuild) {
    replay rec = make_recording(kEntries, 5);
    rec.target_frame = 6;
    rec.target_hash = kHash;
    EXPECT_EQ(replay_finish_rebuild(&rec, 6, kHash), 1);
    EXPECT_EQ(rec.target_frame, 0u);
    EXPECT_EQ(rec.length, 5u);
    replay_free(&rec);
}

TEST(SessionRebuild, DivergenceIsLogged) {
    replay rec = make_recording(kEntries, 5);
    rec.target_frame = 6;
    rec.target_hash = kHash;
    testing::internal::CaptureStderr();
    EXPECT_EQ(replay_finish_rebuild(&rec, 6, 0xFEDCBA9876543210ull), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[replay] rebuild diverged at frame 6 (target frame 6, 5 recorded entries): "
              "saved hash 0123456789ABCDEF, rebuilt hash FEDCBA9876543210\n");
    EXPECT_EQ(rec.target_frame, 6u);
    EXPECT_EQ(std::wstring(REPLAY_TEXT_DIVERGED),
              L"A reconstrução divergiu do save. O carregamento foi interrompido; o arquivo foi "
              L"preservado.");
    replay_free(&rec);
}
