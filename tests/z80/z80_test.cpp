// Unit tests of the Z80 interpreter: small programs whose cycles, registers and flags are
// checked after each step, and the interrupt machinery (IM 0/1/2, NMI, EI delay, HALT).
// The exhaustive per-opcode check is z80-conformance on the real-chip vectors; these tests pin
// the behaviour the rest of the program relies on and run on every platform.
#include "z80/z80.h"
#include "z80/z80_alu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

struct PortEvent {
  char dir;
  uint8_t port, value;
  bool operator==(const PortEvent &o) const { return dir == o.dir && port == o.port && value == o.value; }
};

struct Bus {
  uint8_t mem[65536];
  std::vector<PortEvent> ports;
  uint8_t in_value = 0x5A;
};

uint8_t bus_read(void *u, uint16_t a) { return static_cast<Bus *>(u)->mem[a]; }
void bus_write(void *u, uint16_t a, uint8_t v) { static_cast<Bus *>(u)->mem[a] = v; }
Bus *g_bus;  // the port callbacks get the record, not the user pointer
uint8_t bus_in(interp_state *, uint8_t p) {
  g_bus->ports.push_back({'r', p, g_bus->in_value});
  return g_bus->in_value;
}
void bus_out(interp_state *, uint8_t p, uint8_t v) { g_bus->ports.push_back({'w', p, v}); }

class Z80Test : public ::testing::Test {
 protected:
  Bus bus;
  interp_state z;
  void SetUp() override {
    memset(bus.mem, 0, sizeof bus.mem);
    g_bus = &bus;
    z80_init(&z);
    z.mem_read = bus_read;
    z.mem_write = bus_write;
    z.io_in = bus_in;
    z.io_out = bus_out;
    z.user = &bus;
    z.sp = 0xF000;
    z80_set_f(&z, 0);
  }
  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) bus.mem[at++] = b;
  }
  // Runs one step and returns its T-states.
  uint32_t step() {
    uint32_t before = z.cycles;
    z80_step(&z);
    return z.cycles - before;
  }
  uint8_t f() const { return z80_get_f(&z); }
  uint16_t hl() const { return (uint16_t)((z.h << 8) | z.l); }
  uint16_t bc() const { return (uint16_t)((z.b << 8) | z.c); }
  uint16_t word(uint16_t a) const { return (uint16_t)(bus.mem[a] | (bus.mem[(uint16_t)(a + 1)] << 8)); }
};

using namespace z80alu;

TEST(Z80Record, FlagBitsAreTheMainFReversed) {
  struct { uint8_t f, bits; } cases[] = {{0x01, 0x80}, {0x40, 0x02}, {0xD7, 0xEB}, {0x00, 0x00}, {0xFF, 0xFF}};
  for (auto &c : cases) {
    EXPECT_EQ(z80_flag_reverse(c.f), c.bits);
    EXPECT_EQ(z80_flag_reverse(c.bits), c.f);
    interp_state z;
    z80_init(&z);
    z80_set_f(&z, c.f);
    EXPECT_EQ(z.flags, c.bits);
    EXPECT_EQ(z80_get_f(&z), c.f);
  }
  // The named bits sit where the record's layout puts them.
  interp_state z;
  z80_init(&z);
  z80_set_f(&z, FS);
  EXPECT_EQ(z.flags, Z80_FL_S);
  z80_set_f(&z, FC);
  EXPECT_EQ(z.flags, Z80_FL_C);
  z80_set_f(&z, F5);
  EXPECT_EQ(z.flags, Z80_FL_5);
}

TEST(Z80Record, InitResetsEverythingIncludingCallbacks) {
  interp_state z;
  memset(&z, 0xA5, sizeof z);
  z80_init(&z);
  EXPECT_EQ(z.mem_read, nullptr);
  EXPECT_EQ(z.mem_write, nullptr);
  EXPECT_EQ(z.io_in, nullptr);
  EXPECT_EQ(z.io_out, nullptr);
  EXPECT_EQ(z.user, nullptr);
  EXPECT_EQ(z.pc, 0);
  EXPECT_EQ(z.cycles, 0u);
  EXPECT_EQ(z.state, 0);
  EXPECT_EQ(z.im, 0);
  EXPECT_EQ(z.ei_delay, 0);
}

// One instruction from a given A, F, BC, DE, HL; expected A, F, PC and T-states.
struct OneCase {
  const char *what;
  std::vector<uint8_t> code;
  uint8_t a, f;
  uint16_t bc, de, hl;
  uint8_t want_a, want_f;
  uint16_t want_pc;
  uint32_t want_cycles;
};

TEST_F(Z80Test, SingleInstructionsFlagsAndTiming) {
  const OneCase cases[] = {
      {"LD A,n", {0x3E, 0x42}, 0, 0, 0, 0, 0, 0x42, 0x00, 2, 7},
      {"ADD A,n signed overflow", {0xC6, 0x01}, 0x7F, 0, 0, 0, 0, 0x80, FS | FH | FPV, 2, 7},
      {"ADD A,n carry and zero", {0xC6, 0x01}, 0xFF, 0, 0, 0, 0, 0x00, FZ | FH | FC, 2, 7},
      {"ADC A,B uses carry", {0x88}, 0x10, FC, 0x2000, 0, 0, 0x31, F5, 1, 4},
      {"SUB n borrow", {0xD6, 0x01}, 0x00, 0, 0, 0, 0, 0xFF, FS | F5 | FH | F3 | FN | FC, 2, 7},
      {"CP n takes bits 5/3 from the operand", {0xFE, 0x28}, 0x50, 0, 0, 0, 0, 0x50, F5 | FH | F3 | FN, 2, 7},
      {"AND n sets H and parity", {0xE6, 0x0F}, 0x3C, FC, 0, 0, 0, 0x0C, FH | F3 | FPV, 2, 7},
      {"XOR A", {0xAF}, 0x77, 0xFF, 0, 0, 0, 0x00, FZ | FPV, 1, 4},
      {"INC A keeps carry", {0x3C}, 0x7F, FC, 0, 0, 0, 0x80, FS | FH | FPV | FC, 1, 4},
      {"DEC B to zero", {0x05}, 0, 0, 0x0100, 0, 0, 0, FZ | FN, 1, 4},
      {"DAA after BCD add 0x15+0x27", {0x27}, 0x3C, 0, 0, 0, 0, 0x42, FH | FPV, 1, 4},
      {"NEG", {0xED, 0x44}, 0x01, 0, 0, 0, 0, 0xFF, FS | F5 | FH | F3 | FN | FC, 2, 8},
      {"CPL", {0x2F}, 0x0F, 0, 0, 0, 0, 0xF0, F5 | FH | FN, 1, 4},
      {"RLCA", {0x07}, 0x81, FS | FZ | FPV, 0, 0, 0, 0x03, FS | FZ | FPV | FC, 1, 4},
      {"BIT 7,H set", {0xCB, 0x7C}, 0, 0, 0, 0, 0x8000, 0, FS | FH, 2, 8},
      {"BIT 0,B clear", {0xCB, 0x40}, 0, FC, 0x0200, 0, 0, 0, FZ | FH | FPV | FC, 2, 8},
      {"SRL A", {0xCB, 0x3F}, 0x01, 0, 0, 0, 0, 0x00, FZ | FPV | FC, 2, 8},
      {"SLL B (undocumented) shifts in a 1", {0xCB, 0x30}, 0, 0, 0x8000, 0, 0, 0, FC, 2, 8},
      {"ADD HL,BC carry from bit 15, H from bit 11", {0x09}, 0, FZ, 0x0800, 0, 0xF800, 0, FZ | FH | FC, 1, 11},
      {"SBC HL,DE to zero", {0xED, 0x52}, 0, FC, 0, 0x1233, 0x1234, 0, FZ | FN, 2, 15},
      {"LD A,(BC)", {0x0A}, 0, 0, 0x0000, 0, 0, 0x0A, 0, 1, 7},
      {"JP nn", {0xC3, 0x00, 0x80}, 0, 0, 0, 0, 0, 0, 0, 0x8000, 10},
      {"JR -2", {0x18, 0xFE}, 0, 0, 0, 0, 0, 0, 0, 0x0000, 12},
      {"JR NZ not taken", {0x20, 0x10}, 0, FZ, 0, 0, 0, 0, FZ, 2, 7},
      {"DJNZ taken", {0x10, 0x05}, 0, 0, 0x0200, 0, 0, 0, 0, 7, 13},
      {"unused ED opcode is an 8 T-state no-op", {0xED, 0x00}, 0x12, 0x34, 0, 0, 0, 0x12, 0x34, 2, 8},
      {"DD before a non-index opcode adds 4 T-states", {0xDD, 0x3E, 0x09}, 0, 0, 0, 0, 0, 0x09, 0, 3, 11},
  };
  for (const OneCase &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (size_t i = 0; i < c.code.size(); ++i) bus.mem[i] = c.code[i];
    z.a = c.a;
    z80_set_f(&z, c.f);
    z.b = (uint8_t)(c.bc >> 8); z.c = (uint8_t)c.bc;
    z.d = (uint8_t)(c.de >> 8); z.e = (uint8_t)c.de;
    z.h = (uint8_t)(c.hl >> 8); z.l = (uint8_t)c.hl;
    EXPECT_EQ(step(), c.want_cycles);
    EXPECT_EQ(z.a, c.want_a);
    EXPECT_EQ(f(), c.want_f);
    EXPECT_EQ(z.pc, c.want_pc);
  }
}

TEST_F(Z80Test, ScfAndCcfTakeBits5And3FromAOrFDependingOnThePreviousInstruction) {
  // After an instruction that wrote F, bits 5/3 come from A alone.
  load(0, {0xB7, 0x37});  // OR A ; SCF
  z.a = 0x00;
  z80_set_f(&z, 0);
  step();
  // Poke A and F between the steps (the record's Q bit stays as OR A left it): since the last
  // instruction wrote F, SCF takes bits 5/3 from A alone and ignores F's bit 5.
  z.a = 0x08;
  z80_set_f(&z, z80_get_f(&z) | F5);
  step();
  EXPECT_EQ(f() & F53, F3);
  // After an instruction that left F alone (LD A,n), F's own bits are ORed in.
  SetUp();
  load(0, {0x3E, 0x08, 0x3F});  // LD A,8 ; CCF
  z80_set_f(&z, F5 | FC);
  step();
  step();
  EXPECT_EQ(f(), F5 | F3 | FH);
}

TEST_F(Z80Test, RefreshRegisterCountsOpcodeFetchesInItsLowSevenBits) {
  load(0, {0x00, 0xCB, 0x00, 0xDD, 0xCB, 0x00, 0x06, 0xED, 0x4F});  // NOP; RLC B; RLC (IX+0); LD R,A
  z.r = 0xFE;
  z.ix = 0x4000;
  step();
  EXPECT_EQ(z.r, 0xFF);
  step();
  EXPECT_EQ(z.r, 0x81);  // bit 7 kept, low bits wrapped
  step();
  EXPECT_EQ(z.r, 0x83);  // DD CB d op: two opcode fetches
  z.a = 0x7F;
  step();
  EXPECT_EQ(z.r, 0x7F);  // LD R,A writes all eight bits after the fetches
}

TEST_F(Z80Test, MemptrFollowsTheChip) {
  load(0, {0x3A, 0x34, 0x12,        // LD A,(1234h)     WZ = 1235
           0x02,                    // LD (BC),A        WZ = A:(C+1)
           0xDD, 0x7E, 0xFE,        // LD A,(IX-2)      WZ = IX-2
           0xCB, 0x46});            // BIT 0,(HL): bits 5/3 from WZ's high byte
  z.b = 0x40; z.c = 0xFF;
  z.ix = 0x3000;
  step();
  EXPECT_EQ(z.wz, 0x1235);
  z.a = 0x77;
  step();
  EXPECT_EQ(z.wz, 0x7700);
  step();
  EXPECT_EQ(z.wz, 0x2FFE);
  z.h = 0x50; z.l = 0;
  bus.mem[0x5000] = 0xFF;
  z.wz = 0x2800;
  step();
  EXPECT_EQ(f() & F53, F5 | F3);
}

TEST_F(Z80Test, IndexedPrefixesAndUndocumentedForms) {
  load(0, {0xDD, 0x26, 0x12,        // LD IXH,12h
           0xDD, 0x2E, 0x34,        // LD IXL,34h
           0xDD, 0x66, 0x01,        // LD H,(IX+1): the real H
           0xFD, 0x21, 0x00, 0x50,  // LD IY,5000h
           0xFD, 0xCB, 0x02, 0x00,  // RLC (IY+2),B: result also lands in B
           0xFD, 0xE9});            // JP (IY)
  bus.mem[0x1235] = 0xAB;
  bus.mem[0x5002] = 0x81;
  EXPECT_EQ(step(), 11u);
  EXPECT_EQ(step(), 11u);
  EXPECT_EQ(z.ix, 0x1234);
  EXPECT_EQ(step(), 19u);
  EXPECT_EQ(z.h, 0xAB);
  EXPECT_EQ(z.ix, 0x1234);
  EXPECT_EQ(step(), 14u);
  EXPECT_EQ(step(), 23u);
  EXPECT_EQ(bus.mem[0x5002], 0x03);
  EXPECT_EQ(z.b, 0x03);
  EXPECT_EQ(f() & FC, FC);
  EXPECT_EQ(step(), 8u);
  EXPECT_EQ(z.pc, 0x5000);
}

TEST_F(Z80Test, BlockTransferRepeatsWithItsTimingAndFlags) {
  load(0, {0xED, 0xB0});  // LDIR
  load(0x4000, {1, 2, 3});
  z.h = 0x40; z.l = 0x00; z.d = 0x50; z.e = 0x00; z.b = 0; z.c = 3;
  EXPECT_EQ(step(), 21u);
  EXPECT_EQ(z.pc, 0);       // repeats: PC back on the instruction
  EXPECT_EQ(z.wz, 1);
  EXPECT_EQ(f() & FPV, FPV);
  // Bits 5 and 3 of a repeating step come from PC's high byte (here 00).
  EXPECT_EQ(f() & F53, 0);
  EXPECT_EQ(step(), 21u);
  EXPECT_EQ(step(), 16u);
  EXPECT_EQ(z.pc, 2);
  EXPECT_EQ(bc(), 0);
  EXPECT_EQ(f() & FPV, 0);
  EXPECT_EQ(bus.mem[0x5000], 1);
  EXPECT_EQ(bus.mem[0x5002], 3);
  EXPECT_EQ(hl(), 0x4003);
}

TEST_F(Z80Test, CompareRepeatStopsOnAMatch) {
  load(0, {0xED, 0xB1});  // CPIR
  load(0x4000, {9, 8, 7, 6});
  z.a = 7;
  z.h = 0x40; z.l = 0; z.b = 0; z.c = 10;
  EXPECT_EQ(step(), 21u);
  EXPECT_EQ(step(), 21u);
  EXPECT_EQ(step(), 16u);
  EXPECT_EQ(z.pc, 2);
  EXPECT_EQ(f() & FZ, FZ);
  EXPECT_EQ(bc(), 7);
  EXPECT_EQ(hl(), 0x4003);
}

TEST_F(Z80Test, PortsUseTheLowByteAndBlockOutputDecrementsBFirst) {
  load(0, {0xDB, 0xFE,    // IN A,(FEh)
           0xD3, 0x7F,    // OUT (7Fh),A
           0xED, 0x78,    // IN A,(C)
           0xED, 0xA3});  // OUTI
  z.a = 0x12;
  z.b = 0x02; z.c = 0xBE;
  z.h = 0x40; z.l = 0x00;
  bus.mem[0x4000] = 0x99;
  bus.in_value = 0x80;
  EXPECT_EQ(step(), 11u);
  EXPECT_EQ(z.a, 0x80);
  EXPECT_EQ(z.wz, 0x12FF);
  EXPECT_EQ(step(), 11u);
  EXPECT_EQ(step(), 12u);
  EXPECT_EQ(f(), FS);  // IN r,(C): sign, odd parity
  EXPECT_EQ(step(), 16u);
  EXPECT_EQ(z.b, 0x01);
  EXPECT_EQ(hl(), 0x4001);
  std::vector<PortEvent> want = {{'r', 0xFE, 0x80}, {'w', 0x7F, 0x80}, {'r', 0xBE, 0x80}, {'w', 0xBE, 0x99}};
  EXPECT_EQ(bus.ports, want);
}

TEST_F(Z80Test, CallReturnAndPushWriteHighByteFirst) {
  load(0, {0xCD, 0x00, 0x10});  // CALL 1000h
  load(0x1000, {0xC9});         // RET
  EXPECT_EQ(step(), 17u);
  EXPECT_EQ(z.sp, 0xEFFE);
  EXPECT_EQ(word(0xEFFE), 0x0003);
  EXPECT_EQ(z.pc, 0x1000);
  EXPECT_EQ(step(), 10u);
  EXPECT_EQ(z.pc, 0x0003);
  EXPECT_EQ(z.sp, 0xF000);
}

TEST_F(Z80Test, Im1InterruptIsTakenAfterTheInstructionAndClearsBothFlipFlops) {
  load(0, {0xED, 0x56, 0xFB, 0x00, 0x00});  // IM 1 ; EI ; NOP ; NOP
  step();
  EXPECT_EQ(z.im, 1);
  z80_gen_int(&z, 0xFF);
  EXPECT_EQ(z.state & (Z80_INT_REQ | Z80_IFF1), Z80_INT_REQ);
  // EI: both flip-flops set, but nothing is accepted at the end of EI's own step.
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(z.state & (Z80_IFF1 | Z80_IFF2), Z80_IFF1 | Z80_IFF2);
  EXPECT_NE(z.ei_delay, 0);
  EXPECT_EQ(z.pc, 3);
  // The NOP after EI runs, then the interrupt: 4 + 13 T-states.
  EXPECT_EQ(step(), 17u);
  EXPECT_EQ(z.ei_delay, 0);
  EXPECT_EQ(z.pc, 0x0038);
  EXPECT_EQ(z.wz, 0x0038);
  EXPECT_EQ(word(z.sp), 0x0004);
  EXPECT_EQ(z.state & (Z80_IFF1 | Z80_IFF2 | Z80_INT_REQ), 0);
}

TEST_F(Z80Test, MaskableRequestWaitsWhileInterruptsAreDisabled) {
  load(0, {0x00, 0x00, 0xFB, 0x00});  // NOP ; NOP ; EI ; NOP
  z.im = 1;
  z80_gen_int(&z, 0xFF);
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(z.pc, 2);
  EXPECT_EQ(z.state & Z80_INT_REQ, Z80_INT_REQ);
  step();               // EI
  EXPECT_EQ(step(), 17u);  // NOP + acceptance
  EXPECT_EQ(z.pc, 0x38);
}

TEST_F(Z80Test, Im2ReadsTheVectorFromIAndTheDataByte) {
  load(0, {0x00});
  load(0x80FE, {0x34, 0x12});
  z.i = 0x80;
  z.im = 2;
  z.state = Z80_IFF1 | Z80_IFF2;
  z80_gen_int(&z, 0xFE);
  EXPECT_EQ(step(), 4u + 19u);
  EXPECT_EQ(z.pc, 0x1234);
  EXPECT_EQ(word(z.sp), 0x0001);
}

TEST_F(Z80Test, Im0ExecutesTheDataByteAsAnInstruction) {
  load(0, {0x00});
  z.im = 0;
  z.state = Z80_IFF1 | Z80_IFF2;
  z80_gen_int(&z, 0xFF);  // RST 38h on the bus
  EXPECT_EQ(step(), 4u + 13u);
  EXPECT_EQ(z.pc, 0x0038);
  EXPECT_EQ(word(z.sp), 0x0001);
}

TEST_F(Z80Test, NmiIgnoresIff1KeepsIff2AndRetnRestoresIt) {
  load(0, {0x00});
  load(0x66, {0xED, 0x45});  // RETN
  z.state = Z80_IFF2;        // IFF1 clear: maskable off, NMI still taken
  z.r = 0;
  z80_gen_nmi(&z);
  EXPECT_EQ(step(), 4u + 11u);
  EXPECT_EQ(z.pc, 0x0066);
  EXPECT_EQ(z.state & (Z80_IFF1 | Z80_IFF2 | Z80_NMI_REQ), Z80_IFF2);
  EXPECT_EQ(z.r, 2);  // the acceptance counts as an opcode fetch
  z.state |= Z80_IFF1;  // (an NMI clears IFF1; set it to see RETN copy IFF2 over it)
  z.state &= (uint8_t)~Z80_IFF2;
  EXPECT_EQ(step(), 14u);
  EXPECT_EQ(z.pc, 0x0001);
  EXPECT_EQ(z.state & Z80_IFF1, 0);
}

TEST_F(Z80Test, NmiTakesPriorityOverAPendingMaskableInterrupt) {
  load(0, {0x00, 0x00});
  z.im = 1;
  z.state = Z80_IFF1 | Z80_IFF2;
  z80_gen_int(&z, 0xFF);
  z80_gen_nmi(&z);
  step();
  EXPECT_EQ(z.pc, 0x0066);
  EXPECT_EQ(z.state & Z80_INT_REQ, Z80_INT_REQ);  // still pending, but IFF1 is now clear
  EXPECT_EQ(z.state & Z80_IFF1, 0);
}

TEST_F(Z80Test, HaltIdlesOnTheNextAddressUntilAnInterrupt) {
  load(0, {0x76, 0x00});  // HALT
  z.im = 1;
  z.state = Z80_IFF1 | Z80_IFF2;
  z.r = 0;
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(z.state & Z80_HALTED, Z80_HALTED);
  EXPECT_EQ(z.pc, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(z.pc, 1);
  }
  EXPECT_EQ(z.r, 4);  // refresh keeps counting while halted
  z80_gen_int(&z, 0xFF);
  EXPECT_EQ(step(), 4u + 13u);
  EXPECT_EQ(z.state & Z80_HALTED, 0);
  EXPECT_EQ(z.pc, 0x0038);
  EXPECT_EQ(word(z.sp), 0x0001);  // returns to the instruction after HALT
}

TEST_F(Z80Test, LdAIFollowedByAnInterruptReadsPVAsZero) {
  load(0, {0xED, 0x57, 0xED, 0x57});  // LD A,I twice
  z.im = 1;
  z.state = Z80_IFF1 | Z80_IFF2;
  step();
  EXPECT_EQ(f() & FPV, FPV);  // P/V = IFF2
  z80_gen_int(&z, 0xFF);
  z.pc = 2;
  step();
  EXPECT_EQ(z.pc, 0x38);
  EXPECT_EQ(f() & FPV, 0);
}

TEST_F(Z80Test, PrefixFollowedByPrefixIsItsOwnUninterruptibleStep) {
  load(0, {0xDD, 0xFD, 0x21, 0x34, 0x12});  // DD (ignored) ; LD IY,1234h
  z.im = 1;
  z.state = Z80_IFF1 | Z80_IFF2;
  z.r = 0;
  z80_gen_int(&z, 0xFF);
  EXPECT_EQ(step(), 4u);  // the lone DD
  EXPECT_EQ(z.pc, 1);
  EXPECT_EQ(z.r, 1);
  EXPECT_EQ(z.state & Z80_INT_REQ, Z80_INT_REQ);  // not accepted after a prefix
  EXPECT_EQ(step(), 14u + 13u);                   // LD IY,nn, then the interrupt
  EXPECT_EQ(z.iy, 0x1234);
  EXPECT_EQ(z.ix, 0);
  EXPECT_EQ(z.r, 4);
}

TEST_F(Z80Test, CycleCounterIs32BitsAndWraps) {
  load(0, {0x00});
  z.cycles = 0xFFFFFFFEu;
  step();
  EXPECT_EQ(z.cycles, 2u);
}

TEST_F(Z80Test, LibraryStateBitsSurviveOnlyAsTheLibraryLeavesThem) {
  // The request bits are plain bits of `state`: a host that clears them (as the bridge does on
  // copy-in) cancels the requests.
  load(0, {0x00});
  z.im = 1;
  z.state = Z80_IFF1 | Z80_IFF2;
  z80_gen_int(&z, 0xFF);
  z80_gen_nmi(&z);
  z.state &= (uint8_t)~(Z80_INT_REQ | Z80_NMI_REQ);
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(z.pc, 1);
}

TEST(Z80Alu, PureFunctionsMatchTheChip) {
  EXPECT_EQ(z80_add8(0x0F, 0x01, 0).f, FH);
  EXPECT_EQ(z80_sub8(0x10, 0x01, 0).v, 0x0F);
  EXPECT_EQ(z80_sub8(0x10, 0x01, 0).f, FH | F3 | FN);
  EXPECT_EQ(z80_sub8(0x80, 0x01, 0).f, FH | FPV | FN | F5 | F3);
  EXPECT_EQ(z80_daa(0x9A, 0).v, 0x00);
  EXPECT_EQ(z80_daa(0x9A, 0).f, FZ | FH | FPV | FC);
  EXPECT_EQ(z80_daa(0x0F, FN).v, 0x09);  // after 0x10 - 0x01
  EXPECT_EQ(z80_inc8(0xFF, FC).f, FZ | FH | FC);
  EXPECT_EQ(z80_dec8(0x80, 0).f, FH | FPV | FN | F5 | F3);
  EXPECT_EQ(z80_adc16(0x7FFF, 0x0000, 1).f, FS | FH | FPV);
  EXPECT_EQ(z80_bit(3, 0x00, 0x28, 0), FZ | FPV | FH | F5 | F3);
  EXPECT_EQ(z80_ldi_flags(0x02, 0x08, 1, 0), FPV | F5 | F3);  // v + A = 0x0A: bit 1 -> F5, bit 3 -> F3
  EXPECT_EQ(z80_parity_even(0x03), 1);
  EXPECT_EQ(z80_parity_even(0x07), 0);
}

}  // namespace
