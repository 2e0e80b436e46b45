// The cartridge image of the generated structured unit's tests (gen_unit.plan lists its
// routines; quivra-recompiler writes the unit from both at build time):
//
//   0000 vec_reset  DI; IM 1; LD SP,DFF0; JP 0100 (tail call)
//   0038 vec_irq    EX AF,AF'; IN A,(BF); LD A,(C000); INC A; LD (C000),A; EX AF,AF'; EI; RET
//   0100 func_0100  frame interrupt on; EI; loop: CALL 0200, 0230; LD HL,0260; CALL 0250, 0280,
//                   02C0, 02E0, 0300; JR loop
//   0200 func_0200  a DJNZ loop adding 3 to the eight bytes at C010
//   0230 func_0230  C020 + 1; CP 80; RET NC; C021 - 1; RET
//   0250 func_0250  JP (HL) (tail form)
//   0260 func_0260  C030 + 5; RET
//   0280 func_0280  LDIR of 8 bytes; OTIR of 4 bytes to port 7F (and of 256 with B = 0 when
//                   C020 bit 2 is set); CALL NZ,0260; JP Z,0260 (conditional tail call); RET
//   02C0 func_02C0  PUSH of the address after its JP (HL), which the plan marks a call; then
//                   C031 = C030; RET
//   02E0 func_02E0  LD A,(C030), falling into 02E3 func_02E3: LD (C040),A; RET
//   0300 func_0300  CALL 0310 (which drops its return address); C050 = 1; RET
//   0310 func_0310  POP HL; RET
//   0320 func_0320  LDIR; RET (not called: HL, DE and BC come from the test)
//   8000 func_8000_b10 (bank 10) C060 + 1; RET
#pragma once

#include <cstdint>
#include <vector>

// The image (262,144 bytes).
std::vector<uint8_t> gen_unit_image();
// The address of the immediate operand of ADD A,05 in func_0260: changing it in the loaded
// image makes the interpreter disagree with the unit (a broken routine).
constexpr uint32_t kGenAddImmediate = 0x0264;
