// The synthetic cartridge image of the rendering tests: a few instructions at chosen places of
// an image that is otherwise NOP (00). quivra-synth-image writes it; the tests read the same
// table to know what lies where.
#pragma once

#include <cstdint>

struct synth_piece {
  uint32_t offset;      // image offset (bank x 16384 + address within the bank)
  uint8_t bytes[8];
  uint8_t count;
};

// Z80 addresses below are in bank 0 (0000-3FFF, slot 0), bank 1 (4000-7FFF, slot 1) or bank 2
// through slot 2 (8000-BFFF at image offset 8000).
static const synth_piece kSynth[] = {
    {0x0100, {0x00}, 1},                            // NOP
    {0x0101, {0xCB, 0x00}, 2},                      // RLC B (R step 2)
    {0x0103, {0x20, 0x10}, 2},                      // JR NZ,0115
    {0x0105, {0x10, 0xFE}, 2},                      // DJNZ 0105
    {0x0107, {0xC4, 0x00, 0x20}, 3},                // CALL NZ,2000
    {0x010A, {0xC0}, 1},                            // RET NZ
    {0x010B, {0xCA, 0x00, 0x30}, 3},                // JP Z,3000
    {0x010E, {0xC5}, 1},                            // PUSH BC
    {0x010F, {0xED, 0xA3}, 2},                      // OUTI
    {0x0111, {0xED, 0xB3}, 2},                      // OTIR
    {0x0113, {0xED, 0xB0}, 2},                      // LDIR
    {0x0115, {0xFD, 0xFD, 0x01, 0x34, 0x12}, 5},    // FD FD LD BC,1234 (chain)
    {0x011A, {0xFD, 0x20, 0x10}, 3},                // FD JR NZ,012D
    {0x011D, {0xD3, 0xBE}, 2},                      // OUT (BE),A
    {0x011F, {0xC3, 0x34, 0x12}, 3},                // JP 1234
    {0x0122, {0x01, 0x3E, 0x05}, 3},                // LD BC,053E; at 0123: LD A,05
    {0x0125, {0xCD, 0x00, 0x20}, 3},                // CALL 2000
    {0x0128, {0xED, 0x5F}, 2},                      // LD A,R
    {0x012A, {0xCB, 0x46}, 2},                      // BIT 0,(HL)
    {0x03FE, {0x21, 0x00}, 2},                      // LD HL,nn: its last byte is 0400 (window 1)
    {0x0400, {0x80}, 1},
    {0x3C00, {0xFD, 0xFD, 0x01, 0x34, 0x12}, 5},    // the same chain in a "single"-rule window
    {0x3FFF, {0x3E}, 1},                            // LD A,n: n is the first byte of bank 1
    {0x4000, {0x77}, 1},                            //   (image offset 4000, read through slot 1)
    {0x8000 + 0x0000, {0x3E, 0x11}, 2},             // bank 2, 8000: LD A,11 (entry)
    {0x8000 + 0x0002, {0x18, 0x04}, 2},             // 8002: JR 8008 (8004-8007 not reached)
    {0x8000 + 0x0008, {0xC9}, 1},                   // 8008: RET
};
