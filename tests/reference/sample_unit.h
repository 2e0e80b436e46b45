// A small structured unit written by hand the way generated units look, over a small
// cartridge image holding the same Z80 code, and the switch table that the unit defines.
//
//   0000 vec_reset  DI; IM 1; JP 0100
//   0038 vec_irq    PUSH AF; IN A,(BF); LD A,(C000); INC A; LD (C000),A; POP AF; EI; RET
//   0100 func_0100  LD SP,DFF0; frame interrupt on; EI; loop: CALL 0200; CALL 0230; JR loop
//   0200 func_0200  adds 3 to the eight bytes at C010; C020 + 1; sound writes to port 7F
//   0230 func_0230  LD A,(C020); CP 80; RET NC; RET
//   0250 func_0250  JR 0250 (never returns)
//   0260 func_0260  JP (HL)
//   0270 func_0270  HALT; RET
//   0300 (no routine) LD A,(C000); INC A; LD (C000),A; RET: reached as a miss
//   8CFE func_8CFE_b10  RET (a routine of slot 2, whatever bank the slot holds)
#pragma once

#include <cstdint>
#include <vector>

// The cartridge image (262,144 bytes) with the unit's code.
std::vector<uint8_t> test_unit_image();

// Deliberate faults of the unit's renderings, for the checker's tests.
extern bool g_break_0200;  // func_0200 adds 4 instead of 3
// func_0230: 1 its RET NC ticks 4 instead of 5; 2 its CP flips F bits 5 and 3; 3 its CP flips S
extern int g_break_0230;
extern bool g_reset_returns;  // vec_reset returns at once (a run of no instructions)

// Calls of each routine (prologues run), by entry address.
extern uint64_t g_unit_entries[0x10000];

void vec_reset();
void vec_irq();
void func_0100();
void func_0200();
void func_0230();
void func_0250();
void func_0260();
void func_0270();
void func_8CFE_b10();
