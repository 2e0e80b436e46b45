// The runtime's manifest reload on an arbitrary "dispatch_manifest.txt": records are read up
// to the first damaged line, never more than the manifest holds, and they are those of a plain
// reading of the same text: line by line, five numbers each read by strtoull with base 16.
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "runtime/machine.h"

namespace {

// The manifest is read from the working folder: each input is read in a folder of our own,
// and the folder the program started in is restored after it (libFuzzer's paths are relative
// to it).
char s_folder[] = "/tmp/quivra-manifest-fuzz-XXXXXX";
std::string s_file;
int s_home = -1;

void remove_folder() {
    std::remove(s_file.c_str());
    rmdir(s_folder);
}

// The plain reading: each line whole, its five numbers by strtoull (which stops at a zero
// byte, as the reader does at any character that begins no number), blank lines passed over,
// the reload ended by a damaged line or by text after a line's fifth number.
std::vector<manifest_entry> plain_reading(const uint8_t* data, size_t size) {
    std::vector<manifest_entry> out;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        const std::string line(reinterpret_cast<const char*>(data) + at, end - at);
        at = end + 1;
        auto blank = [&](size_t from) {
            for (size_t k = from; k < line.size(); ++k)
                if (!std::isspace(static_cast<unsigned char>(line[k]))) return false;
            return true;
        };
        if (blank(0)) continue;
        unsigned long long v[5];
        const char* p = line.c_str();
        bool damaged = false;
        for (int i = 0; i < 5 && !damaged; ++i) {
            char* stop = nullptr;
            v[i] = std::strtoull(p, &stop, 16);
            damaged = stop == p;
            p = stop;
        }
        if (damaged) break;
        manifest_entry e;
        e.addr = static_cast<uint16_t>(v[0]);
        e.bank[0] = static_cast<uint8_t>(v[1]);
        e.bank[1] = static_cast<uint8_t>(v[2]);
        e.bank[2] = static_cast<uint8_t>(v[3]);
        e.sig = static_cast<uint32_t>(v[4]);
        if (out.size() < SMS_MANIFEST_MAX) out.push_back(e);
        if (!blank(static_cast<size_t>(p - line.c_str()))) break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_home = open(".", O_RDONLY | O_DIRECTORY);
    if (s_home < 0 || mkdtemp(s_folder) == nullptr) {
        std::perror("manifest fuzz: working folder");
        std::abort();
    }
    s_file = std::string(s_folder) + "/dispatch_manifest.txt";
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(s_file.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    if (chdir(s_folder) != 0) std::abort();
    sms_manifest_reload();
    if (fchdir(s_home) != 0) std::abort();
    if (g_manifest_n < 0 || g_manifest_n > SMS_MANIFEST_MAX) std::abort();
    const std::vector<manifest_entry> expected = plain_reading(data, size);
    if (static_cast<size_t>(g_manifest_n) != expected.size()) std::abort();
    for (size_t i = 0; i < expected.size(); ++i) {
        const manifest_entry& a = g_manifest[i];
        const manifest_entry& b = expected[i];
        if (a.addr != b.addr || std::memcmp(a.bank, b.bank, 3) != 0 || a.sig != b.sig) std::abort();
    }
    return 0;
}
