// A minimal CP/M machine for running .COM programs (the instruction exercisers) on the Z80
// interpreter: flat 64 KiB RAM, the program at 0100, BDOS console output (function 2: the
// character in E; function 9: the '$'-terminated string at DE) through a call to 0005, and the
// warm boot (a jump to 0000) ending the run.
#ifndef QUIVRA_TESTS_Z80_CPM_SHIM_H
#define QUIVRA_TESTS_Z80_CPM_SHIM_H

#include "z80/z80.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

struct cpm_machine {
  uint8_t mem[65536];
  std::string console;       // everything the program printed
  FILE *echo = nullptr;      // also written here as it is printed, when set
  uint64_t instructions = 0;  // z80_step calls
  uint64_t tstates = 0;       // T-states, 64-bit
};

inline uint8_t cpm_read(void *u, uint16_t a) { return static_cast<cpm_machine *>(u)->mem[a]; }
inline void cpm_write(void *u, uint16_t a, uint8_t v) { static_cast<cpm_machine *>(u)->mem[a] = v; }
inline uint8_t cpm_in(interp_state *, uint8_t) { return 0xFF; }
inline void cpm_out(interp_state *, uint8_t, uint8_t) {}

// Loads a .COM image; false when the file cannot be read or does not fit.
inline bool cpm_load(cpm_machine &m, interp_state &z, const char *path) {
  memset(m.mem, 0, sizeof m.mem);
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  size_t n = fread(m.mem + 0x100, 1, 0xE000, f);
  bool ok = n > 0 && !ferror(f);
  fclose(f);
  if (!ok) return false;
  // 0005: RET, run after cpm_run has served the call; the word at 0006 is the top of the
  // program area, which the exercisers take as their stack.
  m.mem[0x0005] = 0xC9;
  m.mem[0x0006] = 0x00;
  m.mem[0x0007] = 0xF0;
  z80_init(&z);
  z.mem_read = cpm_read;
  z.mem_write = cpm_write;
  z.io_in = cpm_in;
  z.io_out = cpm_out;
  z.user = &m;
  z.pc = 0x0100;
  z.sp = 0xF000;
  return true;
}

inline void cpm_putc(cpm_machine &m, char ch) {
  m.console += ch;
  if (m.echo) {
    fputc(ch, m.echo);
    if (ch == '\n') fflush(m.echo);
  }
}

// Runs until the program jumps to 0000 or max_instructions steps have run (0: no limit);
// adds to m.instructions and m.tstates (the record's cycle count is moved into the latter).
// Returns true when the program ended by itself.
inline bool cpm_run(cpm_machine &m, interp_state &z, uint64_t max_instructions = 0) {
  uint64_t n = 0;
  bool ended = false;
  const uint64_t limit = max_instructions ? max_instructions : ~(uint64_t)0;
  for (;;) {
    uint16_t pc = z.pc;
    if (pc <= 0x0005) {
      if (pc == 0x0000) {
        ended = true;
        break;
      }
      if (pc == 0x0005) {
        // The BDOS call is served here; the RET at 0005 then runs as a normal instruction.
        if (z.c == 2) {
          cpm_putc(m, (char)z.e);
        } else if (z.c == 9) {
          uint16_t a = (uint16_t)((z.d << 8) | z.e);
          for (int k = 0; k < 65536 && m.mem[a] != '$'; ++k, ++a) cpm_putc(m, (char)m.mem[a]);
        }
      }
    }
    if (n >= limit) break;
    z80_step(&z);
    ++n;
    // The record's count is 32 bits; fold it into the 64-bit total long before it can wrap.
    if ((n & 0xFFFFF) == 0) {
      m.tstates += z.cycles;
      z.cycles = 0;
    }
  }
  m.instructions += n;
  m.tstates += z.cycles;
  z.cycles = 0;
  return ended;
}

#endif
