// Writes the image of structured_rules_image.h to the file its argument names (a build step).
#include <cstdio>

#include "structured_rules_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: structured_rules_image <file.sms>\n");
        return 2;
    }
    const std::vector<uint8_t> rom = structured_rules_image();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(rom.data(), 1, rom.size(), f) != rom.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "structured_rules_image: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
