/*
 * Keeps the cartridge image, RAM and mapper registers in globals, and logs each bus call with the
 * cycle count and PC that g_z80 holds at that moment. Reads take their byte from peek, which
 * applies the mapper, while RAM writes at the top three addresses change it. A test fills rom
 * first and calls map_code again after a bank change.
 */
#include "test_bus.h"

#include <cstdio>

z80_regs g_z80;
uint64_t g_sync_deadline;
uint64_t g_frame_ic;
uint16_t g_dbg_pc;

namespace tbus {

std::vector<uint8_t> rom;
uint8_t ram[0x4000];
uint8_t bank[3] = {0, 1, 2};
std::vector<Event> events;
bool record_reads = true;
uint8_t in_seed = 0;
uint32_t in_count = 0;

uint8_t peek(uint16_t a) {
  if (a >= 0xC000) return ram[a - 0xC000];
  if (rom.empty()) return 0xFF;
  uint32_t off;
  // The first 1 KiB ignores bank[0]. With bank[0] = 5, 03FF reads image offset 03FF but 0400 reads
  // 14400.
  if (a < 0x0400) off = a;
  else off = static_cast<uint32_t>(bank[a >> 14]) * 0x4000u + (a & 0x3FFFu);
  // Banks past the end wrap: bank 15 of a 32 KiB image reads bank 1.
  return rom[off % rom.size()];
}

void map_code() {
  const uint8_t* r = rom.data();
  g_code_map.base[0] = rom.size() >= 0x0400 ? r : nullptr;
  for (int s = 0; s < 3; ++s) {
    const size_t start = static_cast<size_t>(bank[s]) * 0x4000u;
    g_code_map.base[1 + s] = start + 0x4000u <= rom.size() ? r + start : nullptr;
  }
  g_code_map.base[4] = nullptr;
}

void unmap_code() { g_code_map = sms_code_map{}; }

void clear_events() { events.clear(); }

int misses() {
  int n = 0;
  for (const Event& e : events) n += e.kind == kMiss;
  return n;
}

std::string describe(const Event& e) {
  static const char* const k[] = {"read", "write", "in", "out", "miss"};
  char b[64];
  std::snprintf(b, sizeof b, "%s %04X %02X", k[e.kind], e.addr, e.value);
  return b;
}

}  // namespace tbus

using namespace tbus;

uint8_t sms_read8(uint32_t addr) {
  const uint16_t a = static_cast<uint16_t>(addr);
  const uint8_t v = peek(a);
  if (record_reads) events.push_back({kRead, a, v, g_z80.cycles, g_z80.pc});
  return v;
}

void sms_write8(uint32_t addr, uint32_t value) {
  const uint16_t a = static_cast<uint16_t>(addr);
  const uint8_t v = static_cast<uint8_t>(value);
  events.push_back({kWrite, a, v, g_z80.cycles, g_z80.pc});
  if (a < 0xC000) return;
  ram[a - 0xC000] = v;
  // FFFD, FFFE and FFFF set slots 0, 1 and 2. RAM keeps the whole byte, the register its low four
  // bits.
  if (a >= 0xFFFD) bank[a - 0xFFFD] = static_cast<uint8_t>(v & 0x0F);
}

uint32_t sms_slot_bank(uint32_t addr) {
  const uint16_t a = static_cast<uint16_t>(addr);
  return a >= 0xC000 ? 0xFFFFFFFFu : bank[a >> 14];
}

uint8_t sms_io_in(uint8_t port) {
  // The counter makes repeated reads of one port differ: port 1 with seed 0 gives 37, then 138.
  const uint8_t v = static_cast<uint8_t>((port * 37u + in_seed * 11u + in_count * 101u) ^ (in_count >> 3));
  ++in_count;
  events.push_back({kIn, port, v, g_z80.cycles, g_z80.pc});
  return v;
}

void sms_io_out(uint8_t port, uint8_t value) { events.push_back({kOut, port, value, g_z80.cycles, g_z80.pc}); }

void sms_dispatch_miss(uint16_t addr) { events.push_back({kMiss, addr, 0, g_z80.cycles, g_z80.pc}); }

