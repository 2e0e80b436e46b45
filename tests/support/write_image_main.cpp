// Writes a test's cartridge image to the file its argument names (a build step). The image
// comes from the function QUIVRA_IMAGE_FUNCTION, declared in QUIVRA_IMAGE_HEADER; the build
// names both (quivra_structured_test_unit in cmake/Quivra.cmake).
#include <cstdint>
#include <cstdio>
#include <vector>

#include QUIVRA_IMAGE_HEADER

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.sms>\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> rom = QUIVRA_IMAGE_FUNCTION();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(rom.data(), 1, rom.size(), f) != rom.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 2;
    }
    return 0;
}
