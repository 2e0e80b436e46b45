// The runtime's manifest reload on an arbitrary "dispatch_manifest.txt": records are read up
// to the first damaged line, never more than the manifest holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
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
    return 0;
}
