// Window functions and dispatchers of a translation entered with a PC that is not theirs: every
// window function, reached through its unit's table, with a PC just below and just above its
// window, 0000, FFFF and addresses of another slot that shows the same bank (so the bytes there
// are the window's own), and every dispatcher with a PC in each window outside its table. Each
// call takes the miss path with that PC, leaves g_z80 byte for byte as it was and reads nothing
// from the bus. Linked with the units of the image named by GUARD_IMAGE.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_bus.h"

namespace {

struct UnitTable {
  quivra_window_fn const* windows;
  int first;  // the window of entry 0; the tables end at window 47
  void (*dispatcher)();
};

const UnitTable kUnits[16] = {
    {quivra_bank00_windows, 0, quivra_bank00},   {quivra_bank01_windows, 16, quivra_bank01},
    {quivra_bank02_windows, 32, quivra_bank02},  {quivra_bank03_windows, 32, quivra_bank03},
    {quivra_bank04_windows, 32, quivra_bank04},  {quivra_bank05_windows, 32, quivra_bank05},
    {quivra_bank06_windows, 32, quivra_bank06},  {quivra_bank07_windows, 32, quivra_bank07},
    {quivra_bank08_windows, 32, quivra_bank08},  {quivra_bank09_windows, 32, quivra_bank09},
    {quivra_bank10_windows, 32, quivra_bank10},  {quivra_bank11_windows, 32, quivra_bank11},
    {quivra_bank12_windows, 32, quivra_bank12},  {quivra_bank13_windows, 32, quivra_bank13},
    {quivra_bank14_windows, 32, quivra_bank14},  {quivra_bank15_windows, 32, quivra_bank15},
};

bool load_image() {
  std::FILE* f = std::fopen(GUARD_IMAGE, "rb");
  if (!f) return false;
  tbus::rom.assign(262144, 0);
  const size_t got = std::fread(tbus::rom.data(), 1, tbus::rom.size(), f);
  std::fclose(f);
  return got == tbus::rom.size();
}

// A register file with every field set, so that any change shows.
z80_regs filled(uint16_t pc) {
  z80_regs r;
  std::memset(&r, 0, sizeof r);
  r.a = 0x12; r.f = 0xD7; r.b = 0x34; r.c = 0x56; r.d = 0x78; r.e = 0x9A; r.h = 0xC1; r.l = 0x23;
  r.a_ = 0x45; r.f_ = 0x67; r.b_ = 0x89; r.c_ = 0xAB; r.d_ = 0xCD; r.e_ = 0xEF; r.h_ = 0x13; r.l_ = 0x57;
  r.ix = 0xC2F0; r.iy = 0xC310; r.sp = 0xDFF0; r.wz = 0x2468; r.i = 0x3C; r.r = 0x7F;
  r.iff1 = 1; r.iff2 = 1; r.im = 1; r.halted = 0; r.ei_delay = 0;
  r.cycles = 0x123456789ull;
  r.pc = pc;
  return r;
}

// Calls fn with PC = pc, once with the code map unset (every byte read goes through the bus and
// is recorded) and once with it set, and says what went wrong ("" when nothing did).
std::string enter(void (*fn)(), uint16_t pc) {
  std::string fault;
  for (int mapped = 0; mapped < 2; ++mapped) {
    if (mapped) tbus::map_code();
    else tbus::unmap_code();
    g_z80 = filled(pc);
    const z80_regs before = g_z80;
    tbus::clear_events();
    fn();
    const char* how = mapped ? " (code map set)" : " (bytes read through the bus)";
    if (std::memcmp(&before, &g_z80, sizeof g_z80) != 0) fault += std::string(" g_z80 changed") + how + ";";
    int reads = 0, misses = 0, others = 0;
    for (const tbus::Event& e : tbus::events) {
      if (e.kind == tbus::kRead) ++reads;
      else if (e.kind == tbus::kMiss && e.addr == pc) ++misses;
      else ++others;
    }
    if (reads) fault += " " + std::to_string(reads) + " bus read(s)" + how + ";";
    if (misses != 1 || others) fault += " not one miss at PC" + std::string(how) + ";";
  }
  return fault;
}

std::string hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

}  // namespace

TEST(WindowGuard, EveryWindowFunctionMissesOutsideItsWindowWithoutARead) {
  ASSERT_TRUE(load_image()) << GUARD_IMAGE;
  tbus::record_reads = true;
  int calls = 0, failed = 0;
  std::string first_faults;
  for (int b = 0; b < 16; ++b) {
    const UnitTable& u = kUnits[b];
    for (int w = u.first; w < 48; ++w) {
      void (*fn)() = u.windows[w - u.first];
      const unsigned base = static_cast<unsigned>(w) * 0x400u;
      // The slot that shows the window, and another slot (never C000-FFFF) mapped to the same
      // bank: its addresses hold the window's own bytes.
      const int slot = static_cast<int>(base >> 14);
      const int other = slot == 0 ? 1 : slot - 1;
      const unsigned alias = base + 0x4000u * static_cast<unsigned>(other) - 0x4000u * static_cast<unsigned>(slot);
      tbus::bank[0] = 0;
      tbus::bank[1] = 1;
      tbus::bank[2] = static_cast<uint8_t>(b);
      tbus::bank[slot] = static_cast<uint8_t>(b);
      tbus::bank[other] = static_cast<uint8_t>(b);
      const unsigned pcs[] = {base - 1u, base + 0x400u, 0x0000u, 0xFFFFu, alias, alias + 0x155u, alias + 0x2AAu, alias + 0x3FFu};
      for (unsigned p : pcs) {
        const uint16_t pc = static_cast<uint16_t>(p);
        if (static_cast<uint16_t>(pc - base) <= 0x3FF) continue;  // inside the window
        ++calls;
        const std::string fault = enter(fn, pc);
        if (!fault.empty() && ++failed <= 12)
          first_faults += "  bank " + std::to_string(b) + " window " + std::to_string(w) + " at " + hex4(pc) + ":" + fault + "\n";
      }
    }
  }
  EXPECT_EQ(failed, 0) << failed << " of " << calls << " calls did not miss cleanly; the first:\n" << first_faults;
  EXPECT_GT(calls, 16 * 16 * 6);
}

// A dispatcher entered with a PC whose window its table does not hold (bank 0 above window 47,
// bank 1 below 16, banks 2-15 below 32, and C000-FFFF for all) misses at that PC.
TEST(WindowGuard, EveryDispatcherMissesOutsideItsTable) {
  ASSERT_TRUE(load_image()) << GUARD_IMAGE;
  tbus::record_reads = true;
  std::string faults;
  for (int b = 0; b < 16; ++b) {
    tbus::bank[0] = tbus::bank[1] = tbus::bank[2] = static_cast<uint8_t>(b);
    for (int w = 0; w < 64; ++w) {
      if (w >= kUnits[b].first && w < 48) continue;
      for (unsigned off : {0x000u, 0x1FFu, 0x3FFu}) {
        const uint16_t pc = static_cast<uint16_t>(w * 0x400 + off);
        const std::string fault = enter(kUnits[b].dispatcher, pc);
        if (!fault.empty()) faults += "  bank " + std::to_string(b) + " at " + hex4(pc) + ":" + fault + "\n";
      }
    }
  }
  EXPECT_EQ(faults, "");
}
