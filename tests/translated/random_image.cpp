// quivra-random-image <out.sms> <seed> [<crc>]: a random cartridge image for the differential
// test. A quarter of the bytes are prefix bytes (CB, DD, ED, FD), so that prefixed forms, index
// forms and prefix chains occur often; the rest are uniform. With a CRC-32 (hexadecimal), the
// last four bytes are chosen so that the image has it: a plan that names that CRC then takes
// the image for its own.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/crc32.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quivra-random-image <out.sms> <seed> [<crc>]\n");
    return 2;
  }
  std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)));
  static const unsigned char prefix[4] = {0xCB, 0xDD, 0xED, 0xFD};
  std::vector<unsigned char> img(262144);
  for (auto& b : img) b = (rng() % 4 == 0) ? prefix[rng() % 4] : static_cast<unsigned char>(rng());
  if (argc == 4) quivra::crc32_force(img.data(), img.size(), static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16)));
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(img.data(), 1, img.size(), f) != img.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "quivra-random-image: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
