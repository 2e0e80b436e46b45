// The rendering rules of the generated cases, run on units generated from the synthetic image
// (synth_layout.h) with synth.plan, over the recording test bus.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "synth_layout.h"
#include "test_bus.h"

namespace {

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream f(SYNTH_IMAGE, std::ios::binary);
    ASSERT_TRUE(f) << SYNTH_IMAGE;
    tbus::rom.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    ASSERT_EQ(tbus::rom.size(), 262144u);
    std::memset(&g_z80, 0, sizeof g_z80);
    std::memset(tbus::ram, 0, sizeof tbus::ram);
    tbus::bank[0] = 0;
    tbus::bank[1] = 1;
    tbus::bank[2] = 2;
    tbus::record_reads = true;
    tbus::in_count = 0;
    g_z80.sp = 0xDFF0;
    g_z80.cycles = 1000;
    tbus::unmap_code();
  }
  void TearDown() override { tbus::unmap_code(); }
  // Runs one step at pc and returns the events.
  std::vector<tbus::Event> run(uint16_t pc) {
    g_z80.pc = pc;
    tbus::clear_events();
    tbus::step();
    return tbus::events;
  }
  static std::vector<tbus::Event> of_kind(const std::vector<tbus::Event>& ev, tbus::EventKind k) {
    std::vector<tbus::Event> out;
    for (const auto& e : ev)
      if (e.kind == k) out.push_back(e);
    return out;
  }
};

TEST_F(Render, RStepKeepsBitSeven) {
  struct Row { uint16_t pc; uint8_t before, after; } rows[] = {
      {0x0100, 0x7E, 0x7F}, {0x0100, 0x7F, 0x00}, {0x0100, 0xFE, 0xFF}, {0x0100, 0xFF, 0x80},  // NOP
      {0x0101, 0x7E, 0x00}, {0x0101, 0x7F, 0x01}, {0x0101, 0xFE, 0x80}, {0x0101, 0xFF, 0x81},  // RLC B
      {0x0115, 0x7E, 0x01}, {0x0115, 0xFF, 0x82},  // FD FD LD BC,nn, full rule: R + 3
      {0x3C00, 0x7E, 0x00}, {0x3C00, 0xFF, 0x81},  // the same chain, single rule: R + 2
  };
  for (const Row& r : rows) {
    SetUp();
    g_z80.r = r.before;
    run(r.pc);
    EXPECT_EQ(g_z80.r, r.after) << std::hex << "pc " << r.pc << " r " << int(r.before);
  }
}

TEST_F(Render, TwoCostFormsChargeThePathTaken) {
  struct Row {
    const char* what;
    uint16_t pc;
    std::function<void()> setup;
    uint64_t cost;
    uint16_t next;
    size_t writes;
  } rows[] = {
      {"JR NZ taken", 0x0103, [] { g_z80.f = 0x00; }, 12, 0x0115, 0},
      {"JR NZ not taken", 0x0103, [] { g_z80.f = 0x40; }, 7, 0x0105, 0},
      {"DJNZ B=1 falls through", 0x0105, [] { g_z80.b = 1; }, 8, 0x0107, 0},
      {"DJNZ B=0 jumps", 0x0105, [] { g_z80.b = 0; }, 13, 0x0105, 0},
      {"CALL NZ taken", 0x0107, [] { g_z80.f = 0x00; }, 17, 0x2000, 2},
      {"CALL NZ not taken", 0x0107, [] { g_z80.f = 0x40; }, 10, 0x010A, 0},
      {"RET NZ taken", 0x010A, [] { g_z80.f = 0x00; }, 11, 0x0000, 0},
      {"RET NZ not taken", 0x010A, [] { g_z80.f = 0x40; }, 5, 0x010B, 0},
      {"JP Z taken", 0x010B, [] { g_z80.f = 0x40; }, 10, 0x3000, 0},
      {"JP Z not taken", 0x010B, [] { g_z80.f = 0x00; }, 10, 0x010E, 0},
      {"FD JR NZ taken", 0x011A, [] { g_z80.f = 0x00; }, 16, 0x012D, 0},
      {"FD JR NZ not taken", 0x011A, [] { g_z80.f = 0x40; }, 11, 0x011D, 0},
  };
  for (const Row& r : rows) {
    SetUp();
    r.setup();
    const auto ev = run(r.pc);
    EXPECT_EQ(g_z80.cycles - 1000, r.cost) << r.what;
    EXPECT_EQ(g_z80.pc, r.next) << r.what;
    const auto w = of_kind(ev, tbus::kWrite);
    EXPECT_EQ(w.size(), r.writes) << r.what;
    for (const auto& e : w) EXPECT_EQ(e.cycles - 1000, r.cost) << r.what << ": a push sees the full cost";
  }
}

TEST_F(Render, PushWritesLowByteFirstThroughTheMapperRegisters) {
  // PUSH BC with SP = 0000: C to FFFE (slot 1's register), then B to FFFF (slot 2's).
  g_z80.sp = 0x0000;
  g_z80.b = 0x07;
  g_z80.c = 0x05;
  auto w = of_kind(run(0x010E), tbus::kWrite);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].addr, 0xFFFE);
  EXPECT_EQ(w[0].value, 0x05);
  EXPECT_EQ(w[1].addr, 0xFFFF);
  EXPECT_EQ(w[1].value, 0x07);
  EXPECT_EQ(g_z80.sp, 0xFFFE);
  EXPECT_EQ(tbus::bank[1], 5);
  EXPECT_EQ(tbus::bank[2], 7);

  // CALL 2000 with SP = 0001: return address 0128, low byte to FFFF, then high byte to 0000;
  // the bus sees PC at the return address and the cycle count at +17.
  SetUp();
  g_z80.sp = 0x0001;
  w = of_kind(run(0x0125), tbus::kWrite);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].addr, 0xFFFF);
  EXPECT_EQ(w[0].value, 0x28);
  EXPECT_EQ(w[1].addr, 0x0000);
  EXPECT_EQ(w[1].value, 0x01);
  EXPECT_EQ(w[0].pc, 0x0128);
  EXPECT_EQ(w[0].cycles, 1017u);
  EXPECT_EQ(g_z80.sp, 0xFFFF);
  EXPECT_EQ(g_z80.pc, 0x2000);
}

TEST_F(Render, OutiSeesItsCostOtirDoesNot) {
  g_z80.b = 2;
  g_z80.h = 0xC0;
  auto out = of_kind(run(0x010F), tbus::kOut);  // OUTI
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].cycles, 1016u);
  EXPECT_EQ(out[0].pc, 0x0111);

  SetUp();
  g_z80.b = 2;
  g_z80.h = 0xC0;
  out = of_kind(run(0x0111), tbus::kOut);  // OTIR, B 2 -> 1: repeats
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].cycles, 1000u);
  EXPECT_EQ(g_z80.cycles, 1021u);
  EXPECT_EQ(g_z80.pc, 0x0111);

  SetUp();
  g_z80.b = 1;
  g_z80.h = 0xC0;
  out = of_kind(run(0x0111), tbus::kOut);  // OTIR, B 1 -> 0: done
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(g_z80.cycles, 1016u);
  EXPECT_EQ(g_z80.pc, 0x0113);
  EXPECT_EQ(g_z80.b, 0);

  // OUT (n),A: the port sees PC at the next instruction and the full 11 T-states.
  SetUp();
  g_z80.a = 0x5A;
  out = of_kind(run(0x011D), tbus::kOut);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].addr, 0xBE);
  EXPECT_EQ(out[0].value, 0x5A);
  EXPECT_EQ(out[0].cycles, 1011u);
  EXPECT_EQ(out[0].pc, 0x011F);
}

TEST_F(Render, LdirOneIterationPerStep) {
  // BC = 1: one byte, P/V clear, 16 T, PC on.
  g_z80.b = 0; g_z80.c = 1;
  g_z80.h = 0xC1; g_z80.l = 0x00;
  g_z80.d = 0xC2; g_z80.e = 0x00;
  tbus::ram[0x0100] = 0xAB;
  g_z80.f = 0x04;
  auto w = of_kind(run(0x0113), tbus::kWrite);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].addr, 0xC200);
  EXPECT_EQ(w[0].value, 0xAB);
  EXPECT_EQ(w[0].cycles, 1000u) << "LDIR adds its cost after the transfer";
  EXPECT_EQ(g_z80.b << 8 | g_z80.c, 0);
  EXPECT_EQ(g_z80.f & 0x04, 0);
  EXPECT_EQ(g_z80.cycles, 1016u);
  EXPECT_EQ(g_z80.pc, 0x0115);
  // BC = 0: BC becomes FFFF, P/V set, 21 T, PC stays.
  SetUp();
  g_z80.h = 0xC1;
  g_z80.d = 0xC2;
  run(0x0113);
  EXPECT_EQ(g_z80.b << 8 | g_z80.c, 0xFFFF);
  EXPECT_EQ(g_z80.f & 0x04, 0x04);
  EXPECT_EQ(g_z80.cycles, 1021u);
  EXPECT_EQ(g_z80.pc, 0x0113);
}

TEST_F(Render, PrefixChainIsOneCase) {
  struct Row { uint16_t pc; uint64_t cost; } rows[] = {{0x0115, 18}, {0x3C00, 14}};  // full, single
  for (const Row& r : rows) {
    SetUp();
    const auto reads = of_kind(run(r.pc), tbus::kRead);
    ASSERT_EQ(reads.size(), 5u) << "all five bytes are compared";
    for (int k = 0; k < 5; ++k) EXPECT_EQ(reads[k].addr, r.pc + k);
    EXPECT_EQ(g_z80.b << 8 | g_z80.c, 0x1234);
    EXPECT_EQ(g_z80.pc, r.pc + 5);
    EXPECT_EQ(g_z80.cycles - 1000, r.cost);
  }
}

TEST_F(Render, InstructionAt3FFFReadsItsOperandThroughSlotOne) {
  tbus::bank[1] = 1;
  auto reads = of_kind(run(0x3FFF), tbus::kRead);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[1].addr, 0x4000);
  EXPECT_EQ(g_z80.a, 0x77);
  EXPECT_EQ(g_z80.pc, 0x4001);
  // Another bank in slot 1 holds another byte at 4000: the case misses.
  SetUp();
  tbus::bank[1] = 3;
  g_z80.pc = 0x3FFF;
  const z80_regs before = g_z80;
  run(0x3FFF);
  EXPECT_EQ(tbus::misses(), 1);
  EXPECT_EQ(std::memcmp(&before, &g_z80, sizeof before), 0);
}

TEST_F(Render, PatchedByteMissesAfterReadingUpToIt) {
  // JP 1234 at 011F; patch each of its three bytes in turn.
  for (int k = 0; k < 3; ++k) {
    SetUp();
    tbus::rom[0x011F + k] ^= 0xFF;
    g_z80.pc = 0x011F;
    z80_regs before = g_z80;
    const auto ev = run(0x011F);
    const auto reads = of_kind(ev, tbus::kRead);
    ASSERT_EQ(reads.size(), static_cast<size_t>(k + 1)) << "byte " << k;
    for (int j = 0; j <= k; ++j) EXPECT_EQ(reads[j].addr, 0x011F + j);
    ASSERT_EQ(ev.size(), static_cast<size_t>(k + 2)) << "reads, then the miss, nothing else";
    EXPECT_EQ(ev.back().kind, tbus::kMiss);
    EXPECT_EQ(ev.back().addr, 0x011F);
    EXPECT_EQ(std::memcmp(&before, &g_z80, sizeof before), 0);
  }
}

// With the code map set (as the runtime's driver keeps it), a case compares its bytes in
// place: every byte still counts, a changed one misses and changes nothing, and an
// instruction across a slot boundary (3FFF) still sees the bank now in slot 1.
TEST_F(Render, MappedByteCheckComparesEveryByte) {
  struct Row { uint16_t pc; int len; uint16_t next; } rows[] = {
      {0x011F, 3, 0x1234},  // JP 1234
      {0x0115, 5, 0x011A},  // FD FD LD BC,1234: the longest check
      {0x03FE, 3, 0x0401},  // LD HL,nn across the first kilobyte and the rest of slot 0
      {0x3FFF, 2, 0x4001},  // LD A,n across slots 0 and 1
  };
  for (const Row& r : rows) {
    for (int k = -1; k < r.len; ++k) {  // -1: nothing patched
      SetUp();
      const uint32_t off = r.pc + k < 0x4000 ? r.pc + k : 0x4000 + ((r.pc + k) & 0x3FFF);  // banks 0, 1
      if (k >= 0) tbus::rom[off] ^= 0x20;
      tbus::map_code();
      g_z80.pc = r.pc;
      const z80_regs before = g_z80;
      const auto ev = run(r.pc);
      if (k < 0) {
        EXPECT_EQ(tbus::misses(), 0) << std::hex << r.pc;
        EXPECT_EQ(g_z80.pc, r.next) << std::hex << r.pc;
        EXPECT_TRUE(of_kind(ev, tbus::kRead).empty()) << "the check reads in place " << std::hex << r.pc;
      } else {
        ASSERT_EQ(ev.size(), 1u) << std::hex << r.pc << " byte " << k;
        EXPECT_EQ(ev[0].kind, tbus::kMiss);
        EXPECT_EQ(ev[0].addr, r.pc);
        EXPECT_EQ(std::memcmp(&before, &g_z80, sizeof before), 0) << std::hex << r.pc << " byte " << k;
      }
    }
  }
  // Another bank in slot 1: the operand of the instruction at 3FFF differs.
  SetUp();
  tbus::bank[1] = 3;
  tbus::map_code();
  run(0x3FFF);
  EXPECT_EQ(tbus::misses(), 1);
  // A slot that the map does not have is read through the bus, byte by byte.
  SetUp();
  tbus::map_code();
  g_code_map.base[0] = nullptr;
  const auto reads = of_kind(run(0x011F), tbus::kRead);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(g_z80.pc, 0x1234);
}

TEST_F(Render, DispatchSelectsWindowsAndMissesOutsideThem) {
  struct Row { const char* what; uint16_t pc; uint8_t b0, b1, b2; bool miss; } rows[] = {
      {"window 0 whatever slot 0 holds", 0x0100, 7, 1, 2, false},
      {"window 1 not translated", 0x0400, 0, 1, 2, true},
      {"bank 5 in slot 1: unit 5 has no window 16", 0x4000, 0, 5, 2, true},
      {"bank 0 in slot 2 at B000", 0xB000, 0, 1, 0, true},
      {"bank 2 sparse: entry", 0x8000, 0, 1, 2, false},
      {"bank 2 sparse: after a JR, no case", 0x8004, 0, 1, 2, true},
      {"bank 2 sparse: JR target", 0x8008, 0, 1, 2, false},
      {"bank 2 sparse: above the last case", 0x8100, 0, 1, 2, true},
      {"RAM", 0xC000, 0, 1, 2, true},
  };
  for (const Row& r : rows) {
    SetUp();
    tbus::bank[0] = r.b0;
    tbus::bank[1] = r.b1;
    tbus::bank[2] = r.b2;
    g_z80.pc = r.pc;
    const z80_regs before = g_z80;
    run(r.pc);
    EXPECT_EQ(tbus::misses(), r.miss ? 1 : 0) << r.what;
    if (r.miss) {
      EXPECT_EQ(std::memcmp(&before, &g_z80, sizeof before), 0) << r.what;
    }
  }
}

TEST_F(Render, CasesDecodeFromTheirOwnAddress) {
  run(0x0123);  // inside LD BC,053E: decodes LD A,05
  EXPECT_EQ(g_z80.a, 0x05);
  EXPECT_EQ(g_z80.pc, 0x0125);
  EXPECT_EQ(g_z80.cycles, 1007u);
  // LD HL,nn at 03FE compares the first byte of window 1.
  SetUp();
  const auto reads = of_kind(run(0x03FE), tbus::kRead);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[2].addr, 0x0400);
  EXPECT_EQ(g_z80.h << 8 | g_z80.l, 0x8000);
}

TEST_F(Render, LdARAndBitHl) {
  g_z80.r = 0x7F;
  g_z80.iff2 = 1;
  g_z80.f = 0x01;
  run(0x0128);
  EXPECT_EQ(g_z80.a, 0x01);
  EXPECT_EQ(g_z80.f, 0x05) << "P/V from IFF2, carry kept, H and N clear";
  // BIT 0,(HL): bits 5 and 3 from H whatever the byte.
  SetUp();
  g_z80.h = 0x28;
  run(0x012A);
  EXPECT_EQ(g_z80.f & 0x28, 0x28);
  SetUp();
  g_z80.h = 0xD7;
  run(0x012A);
  EXPECT_EQ(g_z80.f & 0x28, 0x00);
}

}  // namespace
