// Interpreter speed: runs a full zexdoc (or the .COM given) through the CP/M shim on one core
// and prints instructions and T-states per second.
//   z80_bench [program.com] [max-instructions]
#include "tests/support/cpm_shim.h"

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : QUIVRA_TESTDATA "/zex/zexdoc.com";
  uint64_t limit = argc > 2 ? strtoull(argv[2], nullptr, 10) : 0;
  auto m = std::make_unique<cpm_machine>();
  interp_state z;
  if (!cpm_load(*m, z, path)) {
    fprintf(stderr, "z80_bench: cannot load %s\n", path);
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  std::clock_t c0 = std::clock();
  bool ended = cpm_run(*m, z, limit);
  std::clock_t c1 = std::clock();
  auto t1 = std::chrono::steady_clock::now();
  double wall = std::chrono::duration<double>(t1 - t0).count();
  // Processor time of this process: the figure that other load on the machine disturbs least.
  double s = (double)(c1 - c0) / CLOCKS_PER_SEC;
  if (s <= 0) s = wall;
  bool error = m->console.find("ERROR") != std::string::npos;
  printf("%s: %s%s\n", path, ended ? "finished" : "stopped at the instruction limit",
         error ? ", with ERROR" : "");
  printf("instructions   %llu\n", (unsigned long long)m->instructions);
  printf("T-states       %llu\n", (unsigned long long)m->tstates);
  printf("seconds        %.3f processor, %.3f wall\n", s, wall);
  printf("instructions/s %.1f million (processor time)\n", (double)m->instructions / s / 1e6);
  printf("T-states/s     %.1f million (processor time), %.1f million (wall)\n", (double)m->tstates / s / 1e6,
         (double)m->tstates / wall / 1e6);
  return error ? 1 : 0;
}
