// The save-slot reader on an arbitrary file. Input: one byte of options, then the file. Option
// bit 0 fills in the CRC of the entries and bit 1 then the header's CRC, so that mutations get
// past the checksums to the checks behind them. A load either takes the file whole or leaves
// the recording as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/slot.h"
#include "runtime/glue.h"

namespace {

char s_folder[] = "/tmp/quivra-slot-fuzz-XXXXXX";
std::wstring s_path;

void remove_folder() {
    slot_remove(s_path.c_str());
    rmdir(s_folder);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (mkdtemp(s_folder) == nullptr) {
        std::perror("slot fuzz: folder");
        std::abort();
    }
    std::string path = std::string(s_folder) + "/slot-1.qsave";
    s_path.assign(path.begin(), path.end());
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = size > 0 ? data[0] : 0;
    std::vector<uint8_t> file(size > 0 ? data + 1 : data, data + size);
    if (file.size() >= SLOT_HEADER_SIZE) {
        const uint32_t n = static_cast<uint32_t>(file.size() - SLOT_HEADER_SIZE);
        if (options & 1) put32(&file[40], n == 0 ? 0 : quivra_crc32(&file[SLOT_HEADER_SIZE], n));
        if (options & 2) put32(&file[44], quivra_crc32(file.data(), 44));
    }
    FILE* f = slot_fopen(s_path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (!file.empty() && std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
    if (std::fclose(f) != 0) std::abort();

    // A recording already there, to see that a refused file leaves it alone.
    replay rec = {};
    replay_append(&rec, 0x11);
    rec.target_hash = 0x1234;
    const int32_t loaded = replay_load(s_path.c_str(), &rec);
    if (slot_is_loadable(s_path.c_str()) != loaded) std::abort();
    if (loaded) {
        slot_header h = slot_header_decode(file.data());
        if (rec.length != h.entry_count || file.size() != SLOT_HEADER_SIZE + rec.length ||
            rec.target_frame != rec.length + 1ull || rec.target_hash != h.target_hash)
            std::abort();
        if (rec.length > 0 && std::memcmp(rec.entries, &file[SLOT_HEADER_SIZE], rec.length) != 0)
            std::abort();
        for (uint32_t i = 0; i < rec.length; ++i)
            if (rec.entries[i] >= 0x80) std::abort();
    } else if (rec.length != 1 || rec.entries[0] != 0x11 || rec.target_hash != 0x1234 ||
               rec.target_frame != 0) {
        std::abort();
    }
    replay_free(&rec);
    return 0;
}
