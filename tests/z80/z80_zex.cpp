// Runs a CP/M instruction exerciser (zexdoc / zexall) on the interpreter and fails when it
// reports an error or does not finish.
//   z80-zex <file.com>
#include "tests/support/cpm_shim.h"

#include <memory>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <program.com>\n", argv[0]);
    return 2;
  }
  auto m = std::make_unique<cpm_machine>();
  interp_state z;
  if (!cpm_load(*m, z, argv[1])) {
    fprintf(stderr, "z80-zex: cannot load %s\n", argv[1]);
    return 2;
  }
  m->echo = stdout;
  bool ended = cpm_run(*m, z);
  printf("\n%llu instructions, %llu T-states\n", (unsigned long long)m->instructions,
         (unsigned long long)m->tstates);
  if (!ended) return 1;
  if (m->console.find("ERROR") != std::string::npos) {
    printf("z80-zex: the exerciser reported an error\n");
    return 1;
  }
  if (m->console.find("Tests complete") == std::string::npos) {
    printf("z80-zex: the exerciser did not report completion\n");
    return 1;
  }
  return 0;
}
