// A small machine for tests of generated units: the buses that the units call, over a
// cartridge image with the three-slot mapper, 16 KiB of RAM at C000-FFFF (no mirror), and a
// record of every bus event. Defines g_z80 and the bus functions of runtime/sms.h, so a test
// links the generated units with this instead of the runtime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/sms.h"

namespace tbus {

enum EventKind : uint8_t { kRead, kWrite, kIn, kOut, kMiss };

struct Event {
  EventKind kind;
  uint16_t addr;   // address, or port
  uint8_t value;
  uint64_t cycles;  // g_z80.cycles when the event happened
  uint16_t pc;      // g_z80.pc when the event happened
  bool operator==(const Event& o) const {
    return kind == o.kind && addr == o.addr && value == o.value;
  }
};

extern std::vector<uint8_t> rom;   // the image (any multiple of 16 KiB)
extern uint8_t ram[0x4000];        // C000-FFFF
extern uint8_t bank[3];            // mapper registers of slots 0-2
extern std::vector<Event> events;  // every bus call since the last clear
extern bool record_reads;          // also record memory reads (off: only writes, ports, misses)
extern uint8_t in_seed;            // port reads return a value derived from this, the port and a counter
extern uint32_t in_count;

// Byte that a read of addr sees without recording anything.
uint8_t peek(uint16_t addr);
// Calls the dispatcher of the unit that the mapper selects for g_z80.pc (what the runtime's
// quivra_step does); a PC in RAM misses.
void step();
void clear_events();
// Points g_code_map at the image as the runtime's driver does for its mapper (a slot whose
// whole bank lies inside the image; C000-FFFF never), so the byte checks compare without
// calling sms_read8 (no read events). unmap_code clears it: every check reads through the bus.
// The map is not kept in step with the mapper: set it again after changing `bank`.
void map_code();
void unmap_code();
// Number of sms_dispatch_miss calls recorded.
int misses();
std::string describe(const Event& e);

}  // namespace tbus
