// The cartridge image of the structured rules' tests (structured_rules.plan lists its
// routines; quivra-recompiler writes the unit from both at build time). One tiny routine per
// rule:
//
//   0038 vec_irq      POP HL; PUSH HL; LD (C102),HL; RET: records the interrupted address
//   0066 vec_nmi      POP HL; PUSH HL; LD (C100),HL; RETN: the same, run only when the switch
//                     is given 0066 (no sync point takes the pause NMI)
//   0100 func_0100    RET
//   0110 func_0110    JR Z,0112; NOP; RET
//   0120 func_0120    CALL NZ,0130; RET
//   0130 func_0130    NOP; RET
//   0140 func_0140    OTIR; RET
//   0150 func_0150    NOP; RET
//   0160 func_0160    EI; NOP; NOP; RET
//   0170 func_0170    CALL 0180; LD (C000),A; RET
//   0180 func_0180    CALL 0190; LD (C001),A; RET
//   0190 func_0190    POP HL; RET: drops its return address
//   01A0 func_01A0    CALL 0130; LD (C002),A; RET
//   01B0 func_01B0    LD HL,1234; JP (HL): no routine there
//   01C0 func_01C0    HALT; RET
//   0200 func_0200    LD HL,0210; PUSH HL; LD HL,(C020); JP (HL): a pushed continuation (0210:
//                     LD A,11; LD (C031),A; RET) that is not the next address (0208: LD A,EE;
//                     LD (C030),A; RET, which no path reaches)
//   0220 func_0220    LD A,05; LD (C032),A; RET: a handler that returns
//   0228 func_0228    POP HL; RET: a handler that drops the continuation
//   0230 func_0230    POP HL; POP HL; RET: ... and its caller's return address
//   0240 func_0240    CALL 0200; LD A,22; LD (C033),A; RET
//   0260 func_0260    LD HL,0270; PUSH HL; LD A,(C021); OR A; JP 0280, where code no routine
//                     owns ends in RET NZ and RET that pop the continuation (0280: LD (C035),A;
//                     RET NZ; LD A,44; LD (C036),A; RET; 0270: LD A,33; LD (C034),A; RET)
//   0290 func_0290    LD HL,02A0; PUSH HL three times; JP 02B0 (02A0: LD A,55; LD (C037),A; RET)
//   02B0 func_02B0    LD A,66; LD (C038),A; POP HL; POP HL; RET
//   Routines set aside (each does not fit the image in one way), and their callers:
//   0300 func_0300    CALL 0308 (no routine there; 0308: LD A,71; RET); LD (C040),A; RET
//   0310 func_0310    LD A,72; LD (C042),A; RET, whose plan says it falls into 0318 (func_0318: RET)
//   0320 func_0320    LD A,73; NOP, running into func_0323 (LD (C043),A; RET) without a note
//   0330 func_0330    LD A,74; JP 8020, into slot 2, whose bank it does not name (bank 2:
//                     LD (C044),A; RET)
//   0340 func_0340    LD A,75; RET, whose plan marks a jp-hl-call at 0340
//   0348 func_0348    LD A,76; RET, whose plan says it pushes a continuation
//   0380-03A0         CALL 0300, 0310, 0320, 0330, 0340; LD (C050-C054),A; RET
//   03A8 func_03A8    JP 0348 (tail call)
//   8040 func_8040_b6 LD A,77; CALL 9000 (no routine there; bank 6's 9000: RET); RET
//   8030 func_8030_b6 CALL 8040; LD (C055),A; RET    (bank 6: the set-aside routine of its bank)
//   8000 func_8000_b2 LD A,02; LD (C010),A; RET     (bank 2; the only routine at 8000)
//   bank 3's 8000      LD A,03; LD (C010),A; RET     (no routine: the switch runs bank 2's)
//   8010 func_8010_b2 CALL 8000; RET                (bank 2: its own bank's routine)
//   8100 func_8100_b4 LD A,04; LD (C011),A; RET     (bank 4, alone at its address)
#pragma once

#include <cstdint>
#include <vector>

// The image (262,144 bytes).
std::vector<uint8_t> structured_rules_image();
