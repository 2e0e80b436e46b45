// The form table against the decoder and the interpreter: every opcode of the Z80 decodes to
// one row, every row is some opcode, and each row's costs, ports and WZ departure are what the
// interpreter does.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "opcodes.h"
#include "recompiler/decode.h"
#include "z80/z80.h"

using namespace qrc;

namespace {

// A flat 64 KiB memory and recording ports for the interpreter.
struct Machine {
  uint8_t mem[0x10000];
  int ins = 0, outs = 0;
};
uint8_t rd(void* u, uint16_t a) { return static_cast<Machine*>(u)->mem[a]; }
void wr(void* u, uint16_t a, uint8_t v) { static_cast<Machine*>(u)->mem[a] = v; }
uint8_t pin(interp_state* z, uint8_t) { ++static_cast<Machine*>(z->user)->ins; return 0x5A; }
void pout(interp_state* z, uint8_t, uint8_t) { ++static_cast<Machine*>(z->user)->outs; }

struct Outcome {
  int cycles;
  bool wz_changed;
  int ins, outs;
};

// One instruction at 1000 on the interpreter from a state chosen by `setup`: F all clear or all
// set (so each condition holds in one of them), and counts that end or repeat block forms and
// DJNZ.
Outcome run(const std::vector<uint8_t>& bytes, int setup) {
  static Machine m;
  std::memset(m.mem, 0, sizeof m.mem);
  m.ins = m.outs = 0;
  for (size_t k = 0; k < bytes.size(); ++k) m.mem[0x1000 + k] = bytes[k];
  m.mem[0x8000] = 0x33;  // the byte HL points at, unequal to A: CPIR finds no match
  static interp_state z;
  z80_init(&z);
  z.mem_read = rd; z.mem_write = wr; z.io_in = pin; z.io_out = pout; z.user = &m;
  static const uint8_t bcs[3][2] = {{0, 1}, {1, 1}, {2, 2}};
  z.pc = 0x1000;
  z.sp = 0xD000;
  z.a = 0x11;
  z.b = bcs[setup % 3][0];
  z.c = bcs[setup % 3][1];
  z.d = 0x90; z.e = 0x00; z.h = 0x80; z.l = 0x00;
  z.ix = 0x8000; z.iy = 0x8000;
  z80_set_f(&z, setup < 3 ? 0x00 : 0xFF);
  z.wz = 0xA5A5;
  z.cycles = 0;
  z80_step(&z);
  return {static_cast<int>(z.cycles), z.wz != 0xA5A5, m.ins, m.outs};
}

}  // namespace

TEST(Forms, NamesAreUniqueAndIdsIndexTheTable) {
  std::set<std::string> names;
  for (size_t i = 0; i < forms().size(); ++i) {
    const Form& f = forms()[i];
    EXPECT_EQ(f.id, static_cast<int>(i));
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_EQ(form_named(f.name), &f);
    EXPECT_NE(f.family, F_PREFIX_NOOP);  // those two families belong to prefixes, not to rows
    EXPECT_NE(f.family, F_CHAIN);
  }
  EXPECT_EQ(form_named("prefix + NOP"), nullptr);
}

TEST(Forms, EveryOpcodeIsOneRowAndEveryRowSomeOpcode) {
  std::vector<int> hits(forms().size(), 0);
  for (const auto& bytes : every_opcode()) {
    const Insn in = dec(bytes);
    ASSERT_NE(in.base, nullptr);
    EXPECT_EQ(in.base, &forms()[static_cast<size_t>(in.base->id)]);
    EXPECT_FALSE(in.prefix_noop && in.chain) << in.dis;
    if (in.prefix_noop) {
      EXPECT_EQ(in.form, "prefix + " + in.base->name);
      continue;
    }
    EXPECT_EQ(in.chain, 0) << in.dis;
    EXPECT_EQ(in.form, in.base->name) << in.dis;
    EXPECT_EQ(in.family, in.base->family) << in.dis;
    EXPECT_EQ(in.t, in.base->t) << in.dis;
    EXPECT_EQ(in.rstep, (bytes[0] == 0xCB || bytes[0] == 0xED || bytes[0] == 0xDD || bytes[0] == 0xFD) ? 2 : 1) << in.dis;
    ++hits[static_cast<size_t>(in.base->id)];
  }
  for (const Form& f : forms()) EXPECT_GT(hits[static_cast<size_t>(f.id)], 0) << "no opcode decodes to " << f.name;
}

// The costs of every row, its ports and whether the chip writes WZ, as the interpreter has them.
TEST(Forms, CostsPortsAndWzAgreeWithTheInterpreter) {
  for (const auto& bytes : every_opcode()) {
    const Insn in = dec(bytes);
    if (in.prefix_noop) continue;
    const Form& f = *in.base;
    std::set<int> seen;
    bool wz_changed = false;
    int ins = 0, outs = 0;
    for (int setup = 0; setup < 6; ++setup) {
      const Outcome r = run(bytes, setup);
      seen.insert(r.cycles);
      wz_changed = wz_changed || r.wz_changed;
      ins += r.ins;
      outs += r.outs;
    }
    std::set<int> want = {f.t};
    if (f.t_taken >= 0) want.insert(f.t_taken);
    EXPECT_EQ(seen, want) << in.dis << " (" << f.name << ")";
    EXPECT_EQ(ins > 0, f.port_in) << in.dis;
    EXPECT_EQ(outs > 0, f.port_out) << in.dis;
    // The chip writes WZ exactly where the row says so: either the translation writes it too
    // (and the differential tester compares it) or the row names the departure.
    const bool chip_writes = f.wz != WzEffect::Kept || (f.departures & D_CHIP_WZ);
    EXPECT_EQ(wz_changed, chip_writes) << in.dis << " (" << f.name << ")";
  }
}

TEST(Forms, DepartureMasks) {
  EXPECT_EQ(flags_compared(*form_named("ADD r"), false), 0xFF);
  EXPECT_EQ(flags_compared(*form_named("BIT b,(HL)"), false), 0xD7);
  EXPECT_EQ(flags_compared(*form_named("SCF"), false), 0xD7);
  EXPECT_EQ(flags_compared(*form_named("LDIR"), false), 0xFF);
  EXPECT_EQ(flags_compared(*form_named("LDIR"), true), 0xD7);
  EXPECT_EQ(flags_compared(*form_named("OTIR"), true), 0xC3);
  EXPECT_EQ(flags_compared(*form_named("BIT b,(IX+d)"), false), 0xFF);
}
