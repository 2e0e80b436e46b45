// democart-pack: joins the sixteen assembled banks of the demo cartridge into one image and
// rewrites its last four bytes so that the image's CRC-32 is the one the runtime accepts.
//   democart-pack <image.sms> <bank00.bin> ... <bank15.bin>
#include <cstdio>
#include <string>
#include <vector>

#include "layout.h"
#include "common/crc32.h"

namespace {

bool read_bank(const char* path, int n, uint8_t* dst) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "democart-pack: cannot open %s\n", path);
    return false;
  }
  const size_t got = std::fread(dst, 1, democart::kBankSize, f);
  const bool more = std::fgetc(f) != EOF;
  std::fclose(f);
  if (got != democart::kBankSize || more) {
    std::fprintf(stderr, "democart-pack: %s: bank %d must be exactly %zu bytes\n", path, n,
                 democart::kBankSize);
    return false;
  }
  if (!democart::trailer_ok(dst, n)) {
    std::fprintf(stderr, "democart-pack: %s: no trailer of bank %d at offset 3FF0\n", path, n);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 + democart::kBankCount) {
    std::fprintf(stderr, "usage: democart-pack <image.sms> <bank00.bin> ... <bank15.bin>\n");
    return 2;
  }
  std::vector<uint8_t> image(democart::kImageSize);
  for (int n = 0; n < democart::kBankCount; ++n)
    if (!read_bank(argv[2 + n], n, image.data() + n * democart::kBankSize)) return 1;

  quivra::crc32_force(image.data(), image.size(), democart::kImageCrc);
  if (quivra::crc32(image.data(), image.size()) != democart::kImageCrc) {
    std::fprintf(stderr, "democart-pack: CRC patch failed\n");
    return 1;
  }

  // Written to a temporary name and renamed, so a failed write never leaves a half image.
  const std::string out = argv[1];
  const std::string tmp = out + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "democart-pack: cannot create %s\n", tmp.c_str());
    return 1;
  }
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "democart-pack: cannot write %s\n", tmp.c_str());
    return 1;
  }
  std::remove(out.c_str());
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "democart-pack: cannot rename %s to %s\n", tmp.c_str(), out.c_str());
    return 1;
  }
  return 0;
}
