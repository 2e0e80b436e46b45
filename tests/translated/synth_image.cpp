// quivra-synth-image <out.sms>: writes the synthetic image of the rendering tests.
#include <cstdio>
#include <vector>

#include "synth_layout.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quivra-synth-image <out.sms>\n");
    return 2;
  }
  std::vector<unsigned char> img(262144, 0x00);
  for (const synth_piece& p : kSynth)
    for (unsigned k = 0; k < p.count; ++k) img[p.offset + k] = p.bytes[k];
  FILE* f = std::fopen(argv[1], "wb");
  // The tests run left to right, so a failed open never reaches fwrite. fclose counts too, because
  // buffered bytes may only be written then and a full disk can first show there.
  if (!f || std::fwrite(img.data(), 1, img.size(), f) != img.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "quivra-synth-image: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
