// democart-pack: joins the sixteen assembled banks of the demo cartridge into one image and
// rewrites its last four bytes so that the image's CRC-32 is the one the runtime accepts.
//   democart-pack <image.sms> <bank00.bin> ... <bank15.bin>
#include <cstdio>
#include <string>
#include <vector>

#include "layout.h"
#include "common/crc32.h"
#include "common/utf8_files.h"

namespace {

bool read_bank(const std::string& path, int n, uint8_t* dst) {
  std::FILE* f = quivra::open_file(path, "rb");
  if (!f) {
    std::fprintf(stderr, "democart-pack: cannot open %s\n", path.c_str());
    return false;
  }
  const size_t got = std::fread(dst, 1, democart::kBankSize, f);
  const bool more = std::fgetc(f) != EOF;
  std::fclose(f);
  if (got != democart::kBankSize || more) {
    std::fprintf(stderr, "democart-pack: %s: bank %d must be exactly %zu bytes\n", path.c_str(), n,
                 democart::kBankSize);
    return false;
  }
  if (!democart::trailer_ok(dst, n)) {
    std::fprintf(stderr, "democart-pack: %s: no trailer of bank %d at offset 3FF0\n", path.c_str(), n);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** raw_argv) {
  // File names as UTF-8, on Windows too (a project folder such as C:\Users\João\...).
  const std::vector<std::string> argv = quivra::utf8_args(argc, raw_argv);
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
  std::FILE* f = quivra::open_file(tmp, "wb");
  if (!f) {
    std::fprintf(stderr, "democart-pack: cannot create %s\n", tmp.c_str());
    return 1;
  }
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (std::fclose(f) != 0 || !ok) {
    quivra::remove_file(tmp);
    std::fprintf(stderr, "democart-pack: cannot write %s\n", tmp.c_str());
    return 1;
  }
  quivra::remove_file(out);
  std::error_code ec;
  std::filesystem::rename(quivra::fs_path(tmp), quivra::fs_path(out), ec);
  if (ec) {
    quivra::remove_file(tmp);
    std::fprintf(stderr, "democart-pack: cannot rename %s to %s\n", tmp.c_str(), out.c_str());
    return 1;
  }
  return 0;
}
