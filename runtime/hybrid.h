// The interpreter bridge shared by the hybrid run, the differential checker and the
// reference run: one interpreter record whose bus callbacks reach the runtime's buses, and
// the copies of the processor state between g_z80 and that record.
#pragma once

#include <cstdint>

#include "runtime/sms.h"
#include "z80/z80.h"

extern interp_state g_hz;   // the program's one interpreter record
extern uint8_t g_hz_init;   // 1 once g_hz has been reset and its callbacks set

uint8_t hyb_read(void *user, uint16_t addr);                   // = sms_read8
void hyb_write(void *user, uint16_t addr, uint8_t value);      // = sms_write8
uint8_t hyb_in(interp_state *z, uint8_t port);                 // = sms_io_in
void hyb_out(interp_state *z, uint8_t port, uint8_t value);    // = sms_io_out

// Resets g_hz and points its callbacks at the buses, once per process.
void hyb_setup();
// The same, every time it is called (a run of the interpreter alone starts from reset).
void hyb_reset();
// g_z80 -> g_hz with the given start address; request bits cleared, cycle count 0.
void hyb_copy_in(uint16_t start);
// g_hz -> g_z80; cycles = base + the record's cycle count; g_z80.pc is not written.
void hyb_copy_out(uint64_t base);
