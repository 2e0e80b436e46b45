// The figures a plan can state beyond cases and families, and the generation facts (entry
// lists, coverage rules, rendering overrides), each on a small image whose value is known by
// construction; and the plan check that needs no image.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "recompiler/output.h"
#include "recompiler/plan_check.h"
#include "recompiler/translate.h"

using namespace qrc;

namespace {

struct Image2 {
  Image img;
  Plan plan;
  Image2() {
    img.path = "test.sms";
    img.data.assign(kImageSize, 0x00);
  }
  // Puts bytes at a Z80 address of a bank's slot (the image offset bank * 4000 + low 14 bits).
  void put(int bank, uint32_t addr, std::vector<uint8_t> b) {
    for (size_t k = 0; k < b.size(); ++k) img.data[static_cast<size_t>(bank) * 0x4000 + ((addr + k) & 0x3FFF)] = b[k];
  }
  Translation run(const std::string& text) {
    std::string err;
    EXPECT_TRUE(parse_plan(text, "t.plan", plan, err)) << err;
    img.crc = crc32(img.data.data(), img.data.size());
    return translate(img, plan);
  }
  static const Window* window(const Translation& t, int bank, int w) {
    for (const Window& x : t.units[static_cast<size_t>(bank)].windows)
      if (x.window == w) return &x;
    return nullptr;
  }
  Figures figures(const Translation& t, int bank, int w) {
    const Window* x = window(t, bank, w);
    EXPECT_NE(x, nullptr);
    return x ? window_figures(t.units[static_cast<size_t>(bank)], *x, &plan) : Figures();
  }
};

std::vector<uint16_t> addresses(const Window* w) {
  std::vector<uint16_t> v;
  if (w)
    for (const auto& c : w->cases) v.push_back(c.first);
  return v;
}

}  // namespace

// Two sparse windows of bank 2, decoded from the shared list:
//   8000 JR NZ,8004 | 8002 OUT (BF),A | 8004 IN A,(DC) | 8006 CALL 8400 | 8009 RST 38h
//   800A CALL 0100 | 800D JP C000
//   8400 OTIR | 8401 (an entry inside OTIR: B3 = OR E) | 8402 LD IY,0000 | 8406 BIT 0,(IX+5) | 840A RET
TEST(Figures, EveryKindOnASparsePair) {
  Image2 f;
  f.put(2, 0x8000, {0x20, 0x02, 0xD3, 0xBF, 0xDB, 0xDC, 0xCD, 0x00, 0x84, 0xFF, 0xCD, 0x00, 0x01, 0xC3, 0x00, 0xC0});
  f.put(2, 0x8400, {0xED, 0xB3, 0xFD, 0x21, 0x00, 0x00, 0xDD, 0xCB, 0x05, 0x46, 0xC9});
  const Translation t = f.run(
      "class \"calls and restarts\" \"CALL nn\" \"CALL cc,nn\" \"RST p\"\n"
      "class \"zero tests\" \"JR Z,e\" \"JR NZ,e\" \"JP Z,nn\"\n"
      "slot2-entries 8000 8401\nbank 2\n window 32 sparse\n"
      "  expect port-in-at c0-ff 1\n  expect port-out-at 00-3F 0\n window 33 sparse\n"
      "  class \"zero tests\" \"OR E\" \"RET\"\n");  // a class of this window alone, over the plan's
  ASSERT_EQ(addresses(Image2::window(t, 2, 32)),
            (std::vector<uint16_t>{0x8000, 0x8002, 0x8004, 0x8006, 0x8009, 0x800A, 0x800D}));
  ASSERT_EQ(addresses(Image2::window(t, 2, 33)), (std::vector<uint16_t>{0x8400, 0x8401, 0x8402, 0x8406, 0x840A}));
  struct Row { int window; const char* key; const char* value; } rows[] = {
      {32, "runs", "1"},
      {32, "run-starts", "8000"},
      {32, "no-predecessor", "1"},
      {32, "entered-from-outside", "0"},
      {32, "straight-on", "7"},
      {32, "straight-next", "8010"},
      {32, "covered", "16"},
      {32, "covered-inside", "16"},
      {32, "covered-ranges", "8000-800F"},
      {32, "covered-range-count", "1"},
      {32, "targets window", "1"},
      {32, "targets slot2", "1"},
      {32, "targets slot0", "1"},
      {32, "targets ram", "1"},
      {32, "distinct-targets slot0", "1"},
      {32, "port-out-at BF", "1"},
      {32, "port-in-at DC", "1"},
      {32, "port-in-at C0-FF", "1"},   // a range the plan names (in small letters there)
      {32, "port-out-at 00-3F", "0"},
      {32, "t-states 7/12", "1"},
      {32, "t-states 11", "3"},
      {32, "t-states 17", "2"},
      {32, "t-states 10", "1"},
      {32, "form-t \"JR cc,e\"", "7/12"},
      {32, "variant \"JR NZ,e\"", "1"},
      {32, "variant \"RST 38h\"", "1"},
      {32, "variant \"OUT (n),A\"", "1"},
      {32, "distinct-forms", "6"},
      {32, "distinct-variants", "6"},
      {32, "class \"calls and restarts\"", "3"},
      {32, "class \"zero tests\"", "1"},
      {32, "class-variants \"calls and restarts\"", "2"},  // CALL nn, RST 38h
      {32, "conditional", "1"},
      {32, "departure push-order", "3"},
      {33, "class \"zero tests\"", "2"},
      {32, "prefix-group none", "7"},
      {32, "calls sms_io_out", "1"},
      {32, "calls sms_io_in", "1"},
      {32, "calls sms_write16", "3"},  // the pushes of CALL, CALL and RST
      {32, "call-sites sms_io_out", "1"},
      {32, "entries", "1"},
      {32, "inside", "0"},
      {33, "prefix-group ED", "1"},
      {33, "prefix-group FD", "1"},
      {33, "prefix-group DDCB", "1"},
      {33, "prefix-group none", "2"},
      {33, "lead-byte DD", "1"},
      {33, "lead-byte none", "2"},  // not cut to "no" as the four-letter groups are
      {33, "lead-byte FD", "1"},
      {33, "port-out-at C", "1"},
      {33, "variant \"BIT 0,(IX+d)\"", "1"},
      {33, "variant \"OR E\"", "1"},
      {33, "inside", "1"},
      {33, "inside-at", "8401"},
      {33, "inside-window", "1"},
      {33, "entries-inside", "1"},
      {33, "runs", "2"},
      {33, "run-starts", "8400 8401"},
      {33, "no-predecessor", "1"},
      {33, "entered-from-outside", "1"},  // 8400, the target of the CALL in window 32
      {33, "covered-ranges", "8400-840A"},
      {33, "two-cost", "1"},
  };
  const Figures w32 = f.figures(t, 2, 32), w33 = f.figures(t, 2, 33);
  for (const Row& r : rows) {
    const Figures& g = r.window == 32 ? w32 : w33;
    auto it = g.find(r.key);
    ASSERT_NE(it, g.end()) << "window " << r.window << ": no figure " << r.key;
    EXPECT_EQ(it->second, r.value) << "window " << r.window << ": " << r.key;
  }
}

// The straight decode of an exhaustive window: 1,022 NOPs, then LD BC,nn at 03FE that takes
// the first byte of window 1.
TEST(Figures, StraightDecodeAndBytesInsideTheWindow) {
  Image2 f;
  f.put(0, 0x03FE, {0x01});
  const Translation t = f.run("bank 0\n window 0 exhaustive\n");
  const Figures g = f.figures(t, 0, 0);
  EXPECT_EQ(g.at("straight-on"), "1023");
  EXPECT_EQ(g.at("straight-next"), "0401");
  EXPECT_EQ(g.at("covered"), "1025");
  EXPECT_EQ(g.at("covered-inside"), "1024");
  EXPECT_EQ(g.at("covered-ranges"), "0000-0400");
  EXPECT_EQ(g.at("inside-at"), "03FF");
  EXPECT_EQ(g.at("straight-inside"), "1");
  EXPECT_EQ(g.at("runs"), "2");  // 0000 and 03FF (inside LD BC,nn, after nothing that goes on into it)
}

// Control kinds, transfers by destination, the addresses without a case, ports by device and
// the continuations, on one sparse window of bank 2 decoded from 8000 and 8020:
//   8000 LD A,5 | 8002 OUT (BE),A | 8004 OUT (3E),A | 8006 IN A,(7F) | 8008 ADD HL,BC
//   8009 RST 38h | 800A HALT | 800B CALL 0100 | 800E LD A,(IX-2) | 8011 DJNZ 8011
//   8013 JR 8015 | 8015 RET Z | 8016 JP C000 | 8019-801F nothing | 8020 JP (HL) | 8021-83FF nothing
TEST(Figures, FlowGapsPortsAndContinuations) {
  Image2 f;
  f.put(2, 0x8000, {0x3E, 0x05, 0xD3, 0xBE, 0xD3, 0x3E, 0xDB, 0x7F, 0x09, 0xFF, 0x76, 0xCD, 0x00, 0x01,
                    0xDD, 0x7E, 0xFE, 0x10, 0xFE, 0x18, 0x00, 0xC8, 0xC3, 0x00, 0xC0});
  f.put(2, 0x8020, {0xE9});
  const Translation t = f.run(
      "slot2-entries 8000 8020\nbank 2\n window 32 sparse\n"
      "  expect prefix-groups DD+FD 1\n  expect prefix-groups none+CB+ED 13\n"
      "  expect calls-any sms_io_in+sms_io_out 3\n");
  ASSERT_EQ(addresses(Image2::window(t, 2, 32)),
            (std::vector<uint16_t>{0x8000, 0x8002, 0x8004, 0x8006, 0x8008, 0x8009, 0x800A, 0x800B, 0x800E, 0x8011,
                                   0x8013, 0x8015, 0x8016, 0x8020}));
  struct Row { const char* key; const char* value; } rows[] = {
      // Kinds of control: six cases without a transfer, three that never go on.
      {"control next", "6"},
      {"control halt", "1"},
      {"control repeat", "0"},
      {"control jp-indirect", "1"},
      {"control terminal", "3"},   // JR e, JP nn, JP (HL)
      {"control goes-on", "11"},
      // Each transfer once, by destination: the restart and the call into slot 0, DJNZ and JR
      // inside the window, RET Z a return, JP C000 into RAM; JP (HL) names none.
      {"transfers slot0", "2"},
      {"transfers window", "2"},
      {"transfers return", "1"},
      {"transfers ram", "1"},
      {"transfers slot1", "0"},
      {"transfers slot2", "0"},
      {"relative backward", "1"},  // the DJNZ to itself
      {"relative self", "1"},
      {"relative zero", "1"},      // JR to the address after it
      {"displacements negative", "1"},
      {"wz-writes", "1"},          // ADD HL,BC
      {"targeted", "2"},           // 8011 (the DJNZ to itself) and 8015
      // Decode roots: the entries and 8015, reached only as the JR's target.
      {"roots", "3"},
      {"runs", "3"},
      {"goes-on-uncased", "0"},
      // 1,024 addresses: 14 cases, 12 operand bytes, 7 + 991 gap addresses.
      {"uncased-operand", "12"},
      {"uncased-gap", "998"},
      {"gaps", "2"},
      {"gap-sizes", "7 991"},
      {"longest-gap", "991"},
      {"covered-run-sizes", "25 1"},
      {"last-byte", "8020"},
      {"past-end-bytes", "0"},
      {"port-out-device video-data", "1"},
      {"port-out-device control", "1"},
      {"port-out-no-device", "1"},  // an even port of 00-3F
      {"port-in-device hcounter", "1"},
      {"tail-calls sms_io_out", "2"},
      {"prefix-groups DD+FD", "1"},
      {"prefix-groups none+CB+ED", "13"},
      {"calls-any sms_io_in+sms_io_out", "3"},
      {"family-calls \"Port input and output\" sms_io_out", "2"},
      {"family-calls \"8-bit loads\" sms_read8", "1"},  // LD A,(IX-2)
      // Without the next address after RST the decoding stops at 8009: the seven cases from the
      // HALT on exist only through it; after HALT, six; after CALL, the five from 800E.
      {"only-after RST", "7"},
      {"only-after HALT", "6"},
      {"only-after CALL", "5"},
  };
  const Figures g = f.figures(t, 2, 32);
  for (const Row& r : rows) {
    auto it = g.find(r.key);
    ASSERT_NE(it, g.end()) << "no figure " << r.key;
    EXPECT_EQ(it->second, r.value) << r.key;
  }
  // The decoding itself is the same with the continuations counted.
  EXPECT_EQ(t.units[2].decoded.size(), 14u);
}

// Stores to fixed addresses: 8000 LD (FFFF),A | 8003 LD (FFFE),HL | 8006 LD (FFFF),BC (ED) |
// 800A LD (BC),A (no fixed address) | 800B RET. The plan may spell the address in small letters.
TEST(Figures, StoresToFixedAddresses) {
  Image2 f;
  f.put(2, 0x8000, {0x32, 0xFF, 0xFF, 0x22, 0xFE, 0xFF, 0xED, 0x43, 0xFF, 0xFF, 0x02, 0xC9});
  const Translation t = f.run("slot2-entries 8000\nbank 2\n window 32 sparse\n  expect stores-to ffff 3\n  expect stores-to 0000 1\n");
  const Figures g = f.figures(t, 2, 32);
  EXPECT_EQ(g.at("stores-to FFFF"), "3");
  EXPECT_EQ(g.at("stores-to FFFE"), "1");
  EXPECT_EQ(g.at("stores-to 0000"), "1");  // the high byte of LD (FFFF),BC wraps
  int differences = -1;
  render_report(t, f.img, f.plan, differences);
  EXPECT_EQ(differences, 0);
}

// The call a case's operation ends with, one case at 8000 (then RET): the forms whose last act
// is a write or a compare inside a block of their own (read, operate, write back) count it like
// the plain store and CP; a form whose write or call is followed by a register or flag
// assignment counts nothing.
TEST(Figures, TailCallsLookIntoBlocks) {
  struct Row { std::vector<uint8_t> bytes; const char* form; const char* tail; } rows[] = {
      {{0x34}, "INC (HL)", "sms_write8"},
      {{0x35}, "DEC (HL)", "sms_write8"},
      {{0xBE}, "CP (HL)", "z80_cp8"},
      {{0xDD, 0x34, 0x02}, "INC (IX+d)", "sms_write8"},
      {{0xDD, 0x35, 0xFE}, "DEC (IX+d)", "sms_write8"},
      {{0xDD, 0xBE, 0x00}, "CP (IX+d)", "z80_cp8"},
      {{0xFD, 0x34, 0x7F}, "INC (IY+d)", "sms_write8"},
      {{0xFD, 0x35, 0x80}, "DEC (IY+d)", "sms_write8"},
      {{0xFD, 0xBE, 0x01}, "CP (IY+d)", "z80_cp8"},
      {{0xDD, 0xDD, 0x34, 0x03}, "chain + INC (IX+d)", "sms_write8"},
      {{0xCB, 0x06}, "RLC (HL)", "sms_write8"},
      {{0xCB, 0x0E}, "RRC (HL)", "sms_write8"},
      {{0xCB, 0x16}, "RL (HL)", "sms_write8"},
      {{0xCB, 0x1E}, "RR (HL)", "sms_write8"},
      {{0xCB, 0x26}, "SLA (HL)", "sms_write8"},
      {{0xCB, 0x2E}, "SRA (HL)", "sms_write8"},
      {{0xCB, 0x36}, "SLL (HL)", "sms_write8"},
      {{0xCB, 0x3E}, "SRL (HL)", "sms_write8"},
      {{0xCB, 0x86}, "RES b,(HL)", "sms_write8"},
      {{0xCB, 0xFE}, "SET b,(HL)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x06}, "RLC (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x0E}, "RRC (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x16}, "RL (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x1E}, "RR (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x26}, "SLA (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x2E}, "SRA (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x36}, "SLL (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x3E}, "SRL (IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0x8E}, "RES b,(IX+d)", "sms_write8"},
      {{0xDD, 0xCB, 0x01, 0xC6}, "SET b,(IX+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x06}, "RLC (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x0E}, "RRC (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x16}, "RL (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x1E}, "RR (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x26}, "SLA (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x2E}, "SRA (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x36}, "SLL (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0x3E}, "SRL (IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0xB6}, "RES b,(IY+d)", "sms_write8"},
      {{0xFD, 0xCB, 0xFF, 0xD6}, "SET b,(IY+d)", "sms_write8"},
      // Unchanged: the plain store and compare, and the block forms that end otherwise.
      {{0x77}, "LD (HL),r", "sms_write8"},
      {{0xFE, 0x10}, "CP n", "z80_cp8"},
      {{0xDD, 0xCB, 0x01, 0x00}, "RLC (IX+d) with a register copy", ""},  // then B = the result
      {{0xFD, 0xCB, 0xFF, 0xC7}, "SET b,(IY+d) with a register copy", ""},
      {{0xED, 0x6F}, "RLD", ""},       // the write, then A and F
      {{0xCB, 0x46}, "BIT b,(HL)", ""},  // F from z80_bit
      {{0x86}, "ADD (HL)", ""},        // A from z80_add8
      {{0xED, 0xB0}, "LDIR", ""},
  };
  for (const Row& r : rows) {
    Image2 f;
    std::vector<uint8_t> code = r.bytes;
    code.push_back(0xC9);
    f.put(2, 0x8000, code);
    const Translation t = f.run("slot2-entries 8000\nbank 2\n window 32 sparse\n");
    const Window* w = Image2::window(t, 2, 32);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->cases.size(), 2u) << r.form;
    EXPECT_EQ(w->cases.at(0x8000).form, r.form);
    std::map<std::string, std::string> tails;
    for (const auto& kv : f.figures(t, 2, 32))
      if (kv.first.compare(0, 11, "tail-calls ") == 0) tails[kv.first] = kv.second;
    std::map<std::string, std::string> want;
    if (*r.tail) want[std::string("tail-calls ") + r.tail] = "1";
    EXPECT_EQ(tails, want) << r.form;
  }
}

// Ports by device, each port of the runtime's map; writes to the even ports of 00-3F and to
// C0-FF reach no device.
TEST(Figures, PortDevices) {
  struct Row { int port; const char* in; const char* out; bool none; } rows[] = {
      {0x00, "control", "control", true},        {0x3F, "control", "control", false},
      {0x7E, "vcounter", "sound", false},        {0x7F, "hcounter", "sound", false},
      {0xBE, "video-data", "video-data", false}, {0x81, "video-control", "video-control", false},
      {0xDC, "pad-a", "joypad", true},           {0xDD, "pad-b", "joypad", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(port_device(r.port, false), r.in) << r.port;
    EXPECT_EQ(port_device(r.port, true), r.out) << r.port;
    EXPECT_EQ(port_out_no_device(r.port), r.none) << r.port;
    EXPECT_TRUE(is_port_device(r.in, false) && is_port_device(r.out, true));
  }
}

// Bytes compared past the window's end and the cases that go on where the unit has none: an
// exhaustive window of NOPs with LD BC,nn at 03FE; windows 1 and up are not translated.
TEST(Figures, PastTheEndAndGoingOnIntoNothing) {
  Image2 f;
  f.put(0, 0x03FE, {0x01});
  const Translation t = f.run("bank 0\n window 0 exhaustive\n");
  const Figures g = f.figures(t, 0, 0);
  EXPECT_EQ(g.at("past-end-bytes"), "1");
  EXPECT_EQ(g.at("last-byte"), "0400");
  EXPECT_EQ(g.at("goes-on-uncased"), "2");  // to 0400 and to 0401
  EXPECT_EQ(g.at("uncased-operand"), "0");
  EXPECT_EQ(g.at("gap-sizes"), "none");
  EXPECT_EQ(g.at("covered-run-sizes"), "1025");
  EXPECT_EQ(g.at("roots"), "2");  // 0000 and 03FF, inside LD BC,nn
  EXPECT_EQ(g.count("only-after RST"), 0u);  // no decoding in an exhaustive window
}

// A group of windows counts as one window spanning them: 83FF NOP goes on into 8400 JR 83FF.
// Seen alone, window 33's JR leads into slot 2 elsewhere and 8400 starts a run; in the group
// 32-33 it leads inside and the group has one run.
TEST(Figures, GroupOfWindows) {
  Image2 f;
  f.put(2, 0x83FF, {0x00, 0x18, 0xFD});
  const Translation t = f.run(
      "slot2-entries 83FF\nbank 2\n window 32 sparse\n window 33 sparse\n group 32-33\n  expect cases 2\n"
      "  note \"the NOP and the JR\"\n");
  const Unit& u = t.units[2];
  const Figures g = window_figures(u, group_window(u, 32, 33), &f.plan);
  const Figures w33 = f.figures(t, 2, 33);
  EXPECT_EQ(g.at("cases"), "2");
  EXPECT_EQ(g.at("without-case"), "2046");
  EXPECT_EQ(g.at("first"), "83FF");
  EXPECT_EQ(g.at("last"), "8400");
  EXPECT_EQ(g.at("transfers window"), "1");
  EXPECT_EQ(w33.at("transfers slot2"), "1");
  EXPECT_EQ(g.at("runs"), "1");
  EXPECT_EQ(w33.at("runs"), "1");
  EXPECT_EQ(g.at("roots"), "1");
  EXPECT_EQ(g.at("gap-sizes"), "1023 1022");
  EXPECT_EQ(g.at("covered-run-sizes"), "3");
  EXPECT_EQ(g.count("entered-from-outside"), 0u);  // "another window" means nothing inside a group
  EXPECT_EQ(g.at("targeted"), "1");                // 83FF, the JR's target
  EXPECT_EQ(g.at("targeted-from-outside"), "0");
  const Figures w32 = f.figures(t, 2, 32);
  EXPECT_EQ(w32.at("targeted-from-outside"), "1");  // named by the JR of window 33
  // The report sets the group's stated figures beside the generated ones, with its notes.
  int differences = -1;
  const std::string report = render_report(t, f.img, f.plan, differences);
  EXPECT_EQ(differences, 0);
  EXPECT_NE(report.find("windows 32-33 together 8000-87FF\n  note: the NOP and the JR\n  cases"), std::string::npos) << report;
}

// The successor rule, per bank and per window:
//   8000 JR Z,8006 | 8002 JP 8010 | 8006 RET | 8010 RET; 83FE NOP, 83FF NOP (then window 33).
TEST(Coverage, RulesPerBankAndWindow) {
  // Linear decoding stops at the window's last address; the closure goes on into window 33;
  // the range keeps every successor inside it (83FE, an entry, is decoded, 83FF is not).
  struct Row { const char* rules; std::vector<uint16_t> w32; size_t w33; } rows[] = {
      {"", {0x8000, 0x8002, 0x8006, 0x8010, 0x83FE, 0x83FF}, 1},
      {" coverage linear\n", {0x8000, 0x8002, 0x83FE, 0x83FF}, 0},
      {" coverage range 8000-8007\n", {0x8000, 0x8002, 0x8006, 0x83FE}, 0},
      // A window's own rule over its bank's.
      {" coverage linear\n window 32 sparse\n  coverage closure\n", {0x8000, 0x8002, 0x8006, 0x8010, 0x83FE, 0x83FF}, 1},
  };
  for (const Row& r : rows) {
    Image2 f;
    f.put(3, 0x8000, {0x28, 0x04, 0xC3, 0x10, 0x80, 0x00, 0xC9});
    f.put(3, 0x8010, {0xC9});
    for (uint32_t a = 0x8011; a < 0x8400; ++a) f.put(3, a, {0xC9});
    f.put(3, 0x83FE, {0x00, 0x00});
    for (uint32_t a = 0x8400; a < 0x8800; ++a) f.put(3, a, {0xC9});
    std::string text = "slot2-entries 8000 83FE\nbank 3\n";
    const std::string rules = r.rules;
    if (rules.find("window 32") == std::string::npos) text += " window 32 sparse\n" + rules;
    else text += rules;
    text += " window 33 sparse\n";
    const Translation t = f.run(text);
    EXPECT_EQ(addresses(Image2::window(t, 3, 32)), r.w32) << r.rules;
    EXPECT_EQ(Image2::window(t, 3, 33)->cases.size(), r.w33) << r.rules;
    int diff = 0;
    const std::string report = render_report(t, f.img, f.plan, diff);
    const std::string rule = rules.find("window 32") != std::string::npos ? "closure"
                             : rules.empty()                          ? "closure"
                             : rules.find("linear") != std::string::npos ? "linear"
                                                                         : "range 8000-8007";
    EXPECT_NE(report.find("window 32 bank03_chunk32 8000-83FF sparse, chain rule full, coverage " + rule + "\n"),
              std::string::npos)
        << report.substr(0, 2000);
  }
}

// A bank's own entry set instead of the shared list, and the report that sets each list beside
// the rule-derived one.
TEST(Coverage, EntryListPerBank) {
  Image2 f;
  f.put(2, 0x8000, {0xC9});
  f.put(3, 0x8000, {0xC9});
  f.put(3, 0x8006, {0xC9});
  f.put(4, 0x8010, {0xC9});
  f.put(0, 0x0000, {0xCD, 0x06, 0x80});  // CALL 8006: the fixed code names 8006
  const Translation t = f.run(
      "slot2-entries 8000\nentry-list \"bank 3's own\" 8006\n"
      "bank 0\n window 0 exhaustive\n"
      "bank 2\n window 32 sparse\n"
      "bank 3\n decode-from \"bank 3's own\"\n window 32 sparse\n"
      "bank 4\n decode-from none\n entries 8010\n window 32 sparse\n");
  EXPECT_EQ(addresses(Image2::window(t, 2, 32)), (std::vector<uint16_t>{0x8000}));
  EXPECT_EQ(addresses(Image2::window(t, 3, 32)), (std::vector<uint16_t>{0x8006}));
  EXPECT_EQ(addresses(Image2::window(t, 4, 32)), (std::vector<uint16_t>{0x8010}));
  int diff = 0;
  const std::string report = render_report(t, f.img, f.plan, diff);
  EXPECT_NE(report.find("slot-2 entry list \"bank 3's own\": 1 listed, 1 named by transfers decoded in windows 0-31"),
            std::string::npos) << report;
  EXPECT_NE(report.find("slot-2 entry list shared (slot2-entries): 1 listed, 1 named"), std::string::npos);
  EXPECT_NE(report.find("  listed only: 8000\n  derived only: 8006"), std::string::npos);
  EXPECT_NE(report.find("  bank 03: \"bank 3's own\", 1 addresses"), std::string::npos);
  EXPECT_NE(report.find("  bank 04: none, 0 addresses"), std::string::npos);
}

// Rendering overrides: the bytes a case compares (so its next PC), its cost and its R step.
TEST(Coverage, RenderingOverrides) {
  Image2 f;
  f.put(4, 0xA000, {0xFD, 0xFD, 0x01, 0x11, 0x22, 0xC9});
  const Translation t = f.run(
      "slot2-entries A000\nbank 4\n window 40 sparse\n"
      "  override A000 length 5\n  override A000 cost 14\n  override A000 r 2\n  override A005 cost 5 11\n");
  const Window* w = Image2::window(t, 4, 40);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(addresses(w), (std::vector<uint16_t>{0xA000, 0xA005}));
  const Insn& in = w->cases.at(0xA000);
  EXPECT_EQ(in.len(), 5);
  EXPECT_EQ(in.bytes, (std::vector<uint8_t>{0xFD, 0xFD, 0x01, 0x11, 0x22}));
  EXPECT_EQ(in.t, 14);
  EXPECT_EQ(in.rstep, 2);
  EXPECT_EQ(w->cases.at(0xA005).t, 5);
  EXPECT_EQ(w->cases.at(0xA005).t_taken, 11);
  // A shorter length than the instruction's: the case compares fewer bytes and goes on there.
  Image2 g;
  g.put(4, 0xA000, {0x01, 0xC9, 0xC9});
  const Translation u = g.run("slot2-entries A000\nbank 4\n window 40 sparse\n  override A000 length 1\n");
  EXPECT_EQ(addresses(Image2::window(u, 4, 40)), (std::vector<uint16_t>{0xA000, 0xA001}));
}

// The figures of the units and of the whole translation, on four units whose values are known
// by construction (shared slot-2 entries 8801, 8802 and 9000):
//   bank 0: window 0 exhaustive, 0000 LD BC,0000 (0001 and 0002 start inside it), 03FF LD BC,nn
//           whose operand is 0400-0401 (window 1, exhaustive: both start inside it); window 34
//           sparse, 8801 LD A,C9 and 8803 RET, with the entry 8802 inside the load; window 35
//           sparse, its own entry 8C10 RET; window 36 sparse, 9000 RET;
//   bank 1: window 16 exhaustive (NOPs); windows 34 and 36 as bank 0's, 35 its own entry 8C20 RET;
//   bank 2: window 34 sparse, 1,024 NOPs from its own entry 8800 (every address a case);
//           window 36 sparse, 9000 RET; window 47 filler;
//   bank 3: window 34 sparse, 8801 RET and 8802 RET.
// Banks 0 and 1 begin windows 34 (8801) and 36 (9000) at the same address and window 35 at
// different ones. Of the other banks only bank 3's window 34 begins at one of those addresses
// past its window's first address: bank 2 begins window 36 at 9000, its first address.
TEST(Figures, UnitsAndWholeTranslation) {
  Image2 f;
  f.put(0, 0x0000, {0x01, 0x00, 0x00});
  f.put(0, 0x03FF, {0x01});
  for (int b : {0, 1}) {
    f.put(b, 0x8801, {0x3E, 0xC9, 0xC9});
    f.put(b, b == 0 ? 0x8C10 : 0x8C20, {0xC9});
  }
  for (int b : {0, 1, 2}) f.put(b, 0x9000, {0xC9});
  f.put(3, 0x8801, {0xC9, 0xC9});
  const std::string units =
      "bank 0\n entries 8C10\n windows 0-1 exhaustive\n windows 34-36 sparse\n"
      "bank 1\n entries 8C20\n window 16 exhaustive\n windows 34-36 sparse\n"
      "bank 2\n entries 8800\n window 34 sparse\n window 36 sparse\n window 47 filler\n"
      "bank 3\n window 34 sparse\n";
  const Translation t = f.run("slot2-entries 8801 8802 9000\n" + units);
  struct Row { int bank; const char* key; const char* value; } rows[] = {
      {0, "unit-windows", "5"},
      {0, "unit-exhaustive-windows", "2"},
      {0, "unit-exhaustive-cases", "2048"},
      {0, "unit-sparse-windows", "3"},
      {0, "unit-sparse-cases", "5"},
      {0, "unit-filler-windows", "0"},
      {0, "unit-dispatch-entries", "48"},
      {0, "unit-dispatch-misses", "43"},
      {0, "unit-helpers", "sms_read16"},
      {1, "unit-exhaustive-cases", "1024"},
      {1, "unit-sparse-cases", "5"},
      {1, "unit-dispatch-entries", "32"},
      {1, "unit-dispatch-misses", "28"},
      {2, "unit-sparse-windows", "3"},
      {2, "unit-filler-windows", "1"},
      {2, "unit-sparse-cases", "2049"},
      {2, "unit-dispatch-entries", "16"},
      {2, "unit-dispatch-misses", "13"},
      {3, "unit-sparse-cases", "2"},
      {3, "unit-helpers", "sms_read16"},
      {-1, "total-windows", "13"},
      {-1, "total-exhaustive-windows", "3"},
      {-1, "total-exhaustive-cases", "3072"},
      {-1, "total-sparse-windows", "10"},
      {-1, "total-sparse-cases", "2061"},
      {-1, "total-filler-windows", "1"},
      {-1, "total-cases", "5133"},
      {-1, "total-inside-exhaustive", "4"},  // 0001, 0002, and 0400, 0401 across the window edge
      {-1, "total-inside-sparse", "2"},      // 8802 of banks 0 and 1
      {-1, "total-full-sparse-windows", "2"},
      {-1, "total-helper-copies", "4"},      // sms_read16 in each unit
      {-1, "first-shared-01", "2"},
      {-1, "first-at-shared", "1"},
  };
  const Figures whole = total_figures(t);
  for (const Row& r : rows) {
    const Figures g = r.bank < 0 ? whole : unit_figures(t.units[static_cast<size_t>(r.bank)]);
    auto it = g.find(r.key);
    ASSERT_NE(it, g.end()) << "bank " << r.bank << ": no figure " << r.key;
    EXPECT_EQ(it->second, r.value) << "bank " << r.bank << ": " << r.key;
  }
  // The window figure "inside" is what the totals add up, window by window.
  EXPECT_EQ(f.figures(t, 0, 1).at("inside"), "2");
  EXPECT_EQ(f.figures(t, 1, 34).at("inside"), "1");

  // The report compares the stated figures and prints the notes on the whole translation.
  Image2 g = f;
  std::string err;
  ASSERT_TRUE(parse_plan("slot2-entries 8801 8802 9000\nexpect total-inside-exhaustive 4\nexpect first-at-shared 3\n"
                         "note \"first-at-shared: bank 3\"\n" + units,
                         "t.plan", g.plan, err))
      << err;
  int diff = 0;
  const std::string report = render_report(translate(g.img, g.plan), g.img, g.plan, diff);
  EXPECT_EQ(diff, 1) << report.substr(0, 3000);
  EXPECT_NE(report.find("translation: first-at-shared: generated 1, plan 3 (plan line 3)"), std::string::npos);
  EXPECT_NE(report.find("  note: first-at-shared: bank 3\n"), std::string::npos);
}

// The plan check, without an image: each row a plan and the problem it must report (or none).
TEST(CheckPlan, FiguresThatContradictEachOther) {
  struct Row { const char* text; const char* problem; } rows[] = {
      {"bank 0\n window 0 exhaustive\n  expect cases 1024\n  expect without-case 0\n  expect lengths 1000 24\n"
       "  expect first 0000\n  expect last 03FF\n  expect holes 0\n",
       nullptr},
      {"bank 0\n window 0 exhaustive\n  expect cases 1024\n  expect lengths 1000 24\n  expect compared 1049\n",
       "t.plan:5: compared 1049 of window 0 of bank 0: the lengths make 1048 bytes"},
      {"bank 0\n window 0 exhaustive\n  expect cases 1024\n  expect lengths 1000 20\n",
       "t.plan:4: lengths of window 0 of bank 0 add up to 1020, not 1024"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect without-case 1000\n",
       "t.plan:4: cases 10 and without-case 1000 of window 32 of bank 2 do not add up to 1024"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect first 8000\n  expect last 8010\n  expect holes 3\n",
       "t.plan:6: holes 3: 8000-8010 with 10 cases leaves 7"},
      {"bank 2\n window 32 sparse\n  expect cases 30\n  expect first 8000\n  expect last 8010\n",
       "t.plan:3: 30 cases do not fit between 8000 and 8010"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect family \"8-bit loads\" 8\n  expect family \"Exchanges\" 3\n",
       "t.plan:5: the family figures of window 32 of bank 2 add up to 11, not the 10 cases (line 3)"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect prefix-group none 4\n  expect prefix-group CB 1\n"
       "  expect prefix-group ED 1\n  expect prefix-group DD 1\n  expect prefix-group FD 1\n  expect prefix-group DDCB 1\n"
       "  expect prefix-group FDCB 0\n",
       "t.plan:10: the prefix-group figures of window 32 of bank 2 add up to 9, not the 10 cases (line 3)"},
      {"bank 0\n window 0 exhaustive\n  expect cases 1000\n",
       "t.plan:3: window 0 of bank 0 is exhaustive: it has 1024 cases, the plan says 1000 (is its kind right?)"},
      {"bank 0\n window 0 exhaustive\n  expect cases 1023\n override 0005 no-case\n", nullptr},
      {"slot2-entries 8000 8400\nbank 2\n window 32 sparse\n  expect entries 2\n window 33 sparse\n",
       "t.plan:4: entries 2: the plan's entry lists put 1 entry addresses in window 32 of bank 2"},
      {"bank 2\n expect unit-cases 20\n window 32 sparse\n  expect cases 10\n window 33 sparse\n  expect cases 9\n",
       "t.plan:2: unit-cases 20 of bank 2: its windows state 19"},
      {"expect unit-table 0 0 5 0 0 0 0 0 0 0 0 0 0 0 0 0\nexpect total-cases 6\nbank 2\n window 32 sparse\n  expect cases 5\n",
       "t.plan:2: total-cases 6 is not the sum of the unit-table, 5"},
      {"expect unit-table 0 0 5 0 0 0 0 0 0 0 0 0 0 0 0 0\nbank 2\n window 32 sparse\n  expect cases 4\n",
       "t.plan:1: unit-table gives bank 2 5 cases, its windows state 4"},
      {"expect unit-table 1024 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nexpect total-cases 1024\nbank 0\n window 0 exhaustive\n", nullptr},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect runs 2\n  expect run-starts 8000 8010 8020\n",
       "t.plan:5: run-starts lists 3 addresses, runs says 2"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect covered 12\n  expect covered-ranges 8000-8009\n",
       "t.plan:5: covered-ranges hold 10 bytes, covered says 12"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect uncased-operand 4\n  expect uncased-gap 1000\n",
       "t.plan:5: uncased-operand 4 and uncased-gap 1000 of window 32 of bank 2 do not add up to the 1014 addresses "
       "without a case (1024 less the cases)"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect uncased-gap 1012\n  expect gaps 2\n  expect gap-sizes 10 1000\n"
       "  expect longest-gap 1000\n",
       "t.plan:6: gap-sizes add up to 1010, uncased-gap says 1012"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect gaps 3\n  expect gap-sizes 10 1000\n",
       "t.plan:5: gap-sizes lists 2 gaps, gaps says 3"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect gap-sizes 10 900\n  expect longest-gap 1000\n",
       "t.plan:5: longest-gap 1000: the longest of gap-sizes is 900"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect covered 20\n  expect covered-run-sizes 5 10\n",
       "t.plan:5: covered-run-sizes add up to 15, covered says 20"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect control goes-on 8\n  expect control terminal 3\n",
       "t.plan:5: control goes-on 8 and terminal 3 of window 32 of bank 2 do not add up to the 10 cases (line 3)"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect control next 8\n  expect control halt 3\n",
       "t.plan:5: the control figures next, repeat, halt and jp-indirect of window 32 of bank 2 add up to 11, more than "
       "the 10 cases"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect transfers slot0 6\n  expect transfers return 5\n",
       "t.plan:5: the transfers figures of window 32 of bank 2 add up to 11, not the 10 cases (line 3)"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n window 33 sparse\n  expect cases 5\n group 32-33\n  expect cases 16\n",
       "t.plan:7: cases 16 of windows 32-33 of bank 2: its windows state 15"},
      {"bank 2\n window 32 sparse\n window 33 sparse\n group 32-33\n  expect cases 15\n  expect without-case 2000\n",
       "t.plan:6: cases 15 and without-case 2000 of windows 32-33 of bank 2 do not add up to 2048"},
      {"bank 2\n window 32 sparse\n window 33 sparse\n group 32-33\n  expect cases 15\n  expect uncased-gap 2040\n",
       "t.plan:6: uncased-gap 2040 exceeds the 2033 addresses without a case"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect only-after RST 11\n",
       "t.plan:4: only-after RST 11 exceeds the 10 cases"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect runs 2\n  expect roots 3\n",
       "t.plan:5: roots 3 exceeds runs 2 (each root starts a run)"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect past-end 0\n  expect past-end-bytes 2\n",
       "t.plan:5: past-end-bytes 2 does not fit 0 cases running past the window's end"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect port-out 2\n  expect port-out-device sound 2\n"
       "  expect port-out-device joypad 1\n",
       "t.plan:6: the port-out-device figures of window 32 of bank 2 add up to 3, more than port-out 2"},
      {"bank 2\n window 32 sparse\n  expect cases 10\n  expect uncased-operand 4\n  expect uncased-gap 1010\n"
       "  expect gaps 2\n  expect gap-sizes 10 1000\n  expect longest-gap 1000\n  expect control goes-on 7\n"
       "  expect control terminal 3\n  expect runs 4\n  expect roots 4\n  expect past-end 1\n  expect past-end-bytes 2\n",
       nullptr},
      // Unit figures against the windows the plan lists and the cases they state.
      {"bank 0\n expect unit-windows 3\n expect unit-exhaustive-windows 2\n expect unit-sparse-windows 1\n"
       " expect unit-filler-windows 0\n expect unit-dispatch-entries 48\n expect unit-dispatch-misses 45\n"
       " expect unit-exhaustive-cases 2047\n expect unit-sparse-cases 7\n expect unit-cases 2054\n"
       " windows 0-1 exhaustive\n window 32 sparse\n  expect cases 7\n override 0005 no-case\n",
       nullptr},
      {"bank 1\n expect unit-dispatch-misses 30\n window 16 exhaustive\n",
       "t.plan:2: unit-dispatch-misses 30: the windows the plan lists leave 31 misses in the dispatch table of bank 1"},
      {"bank 2\n expect unit-windows 3\n windows 32-33 sparse\n",
       "t.plan:2: unit-windows 3: the plan lists 2 windows in bank 2"},
      {"bank 2\n expect unit-filler-windows 0\n window 32 sparse\n window 47 filler\n",
       "t.plan:2: unit-filler-windows 0: the plan lists 1 filler windows in bank 2"},
      // A filler window counts 1,024 cases; a sparse window without cases leaves a range.
      {"bank 2\n expect unit-sparse-cases 1000\n window 32 sparse\n window 47 filler\n",
       "t.plan:2: unit-sparse-cases 1000: the sparse and filler windows of bank 2 hold at least 1024 cases"},
      {"bank 2\n expect unit-sparse-cases 3000\n window 32 sparse\n window 47 filler\n",
       "t.plan:2: unit-sparse-cases 3000: the sparse and filler windows of bank 2 hold at most 2048 cases"},
      {"bank 2\n expect unit-exhaustive-cases 0\n expect unit-sparse-cases 10\n expect unit-cases 11\n window 32 sparse\n",
       "t.plan:4: unit-cases 11 of bank 2: its exhaustive and sparse cases make 10"},
      // Unit cases with windows still unstated: the stated ones must fit.
      {"bank 2\n expect unit-cases 5\n window 32 sparse\n  expect cases 6\n window 33 sparse\n",
       "t.plan:2: unit-cases 5 of bank 2: its windows state at least 6"},
      // Helpers: a window's helper outside the unit's, and a unit list beyond its windows' union.
      {"bank 2\n expect unit-helpers sms_read16\n window 32 sparse\n  expect helpers sms_read16 z80_add8\n",
       "t.plan:4: helper z80_add8 of window 32 of bank 2 is not among the unit-helpers (line 2)"},
      {"bank 2\n expect unit-helpers sms_read16 z80_neg\n window 32 sparse\n  expect helpers sms_read16\n",
       "t.plan:2: unit-helpers of bank 2: its windows' helpers make 1, the unit names 2"},
      {"expect total-helper-copies 3\nbank 2\n expect unit-helpers sms_read16 z80_neg\n window 32 sparse\n",
       "t.plan:1: total-helper-copies 3: the units' helpers make 2 copies"},
      // The translation's figures against the windows by kind.
      {"expect total-windows 3\nexpect total-exhaustive-windows 1\nexpect total-sparse-windows 2\n"
       "expect total-filler-windows 1\nexpect total-exhaustive-cases 1024\nexpect total-sparse-cases 1034\n"
       "expect total-cases 2058\nexpect total-full-sparse-windows 1\n"
       "bank 0\n window 0 exhaustive\nbank 2\n window 32 sparse\n  expect cases 10\n window 47 filler\n",
       nullptr},
      {"expect total-exhaustive-cases 1024\nexpect total-sparse-cases 10\nexpect total-cases 1030\n"
       "bank 0\n window 0 exhaustive\nbank 2\n window 32 sparse\n",
       "t.plan:3: total-cases 1030: the exhaustive and sparse cases make 1034"},
      {"expect total-sparse-cases 11\nbank 2\n window 32 sparse\n  expect cases 10\n",
       "t.plan:1: total-sparse-cases 11: the units hold 10 sparse and filler cases"},
      {"expect total-full-sparse-windows 4\nbank 2\n window 32 sparse\n  expect cases 1024\n window 33 sparse\n"
       " window 47 filler\n",
       "t.plan:1: total-full-sparse-windows 4: the plan has at most 3 sparse and filler windows with 1024 cases"},
      {"expect total-inside-exhaustive 40\nbank 0\n window 0 exhaustive\n  expect inside 30\n window 1 exhaustive\n"
       "  expect inside 12\n",
       "t.plan:1: total-inside-exhaustive 40: the exhaustive windows' inside figures make 42"},
      {"expect total-inside-sparse 2\nbank 2\n window 32 sparse\n  expect inside 3\n window 33 sparse\n",
       "t.plan:1: total-inside-sparse 2: the sparse and filler windows' inside figures make at least 3"},
      // First cases: banks 0 and 1 agree in window 32 and differ in window 33; bank 2 begins
      // window 32 at their address.
      {"expect first-shared-01 2\nexpect first-at-shared 1\n"
       "bank 0\n window 32 sparse\n  expect first 8000\n window 33 sparse\n  expect first 8400\n"
       "bank 1\n window 32 sparse\n  expect first 8000\n window 33 sparse\n  expect first 8401\n"
       "bank 2\n window 32 sparse\n  expect first 8000\n",
       "t.plan:1: first-shared-01 2: the first figures of banks 0 and 1 agree in 1 slot-2 windows"},
      {"expect first-at-shared 2\n"
       "bank 0\n window 32 sparse\n  expect first 8010\nbank 1\n window 32 sparse\n  expect first 8010\n"
       "bank 2\n window 32 sparse\n  expect first 8010\nbank 3\n window 32 sparse\n",
       nullptr},
      {"expect first-at-shared 3\n"
       "bank 0\n window 32 sparse\n  expect first 8010\nbank 1\n window 32 sparse\n  expect first 8010\n"
       "bank 2\n window 32 sparse\n  expect first 8010\nbank 3\n window 32 sparse\n",
       "t.plan:1: first-at-shared 3: the first figures put at most 2 windows of banks 2-15 at those addresses"},
      // A window that begins at its first address is not counted, even where banks 0 and 1 do.
      {"expect first-at-shared 1\n"
       "bank 0\n window 32 sparse\n  expect first 8000\nbank 1\n window 32 sparse\n  expect first 8000\n"
       "bank 2\n window 32 sparse\n  expect first 8000\n",
       "t.plan:1: first-at-shared 1: the first figures put 0 windows of banks 2-15 at those addresses"},
  };
  for (const Row& r : rows) {
    Plan p;
    std::string err;
    ASSERT_TRUE(parse_plan(r.text, "t.plan", p, err)) << err;
    const std::vector<std::string> problems = check_plan(p);
    if (!r.problem) {
      EXPECT_TRUE(problems.empty()) << r.text << (problems.empty() ? "" : problems[0]);
      continue;
    }
    ASSERT_FALSE(problems.empty()) << r.text;
    EXPECT_EQ(problems[0], r.problem);
  }
}

// The figure catalogue: plans/README.md's tables are its own, a name is one kind whatever the
// scope, and every window figure the collectors write is a kind of the catalogue.
TEST(Catalogue, ReadmeTablesAndNames) {
  std::ifstream in(std::string(QUIVRA_SOURCE_DIR) + "/plans/README.md", std::ios::binary);
  std::stringstream readme;
  readme << in.rdbuf();
  for (FigureScope s : {FigureScope::Window, FigureScope::Unit, FigureScope::Translation, FigureScope::Routine,
                        FigureScope::Routines})
    EXPECT_NE(readme.str().find(figure_table(s)), std::string::npos)
        << "plans/README.md lacks this table of the catalogue (paste it in place of the old one):\n"
        << figure_table(s);
  std::set<std::string> names;
  for (const FigureKind& k : figure_kinds()) EXPECT_TRUE(names.insert(k.name).second) << k.name << " is two kinds";
}

// The plan fuzz target's dictionary holds every kind's name, so that its mutations reach every
// figure the reader knows.
TEST(Catalogue, FuzzDictionaryHoldsEveryKind) {
  std::ifstream in(std::string(QUIVRA_SOURCE_DIR) + "/fuzz/plan.dict", std::ios::binary);
  ASSERT_TRUE(in) << "fuzz/plan.dict";
  std::set<std::string> words;
  std::string line;
  while (std::getline(in, line))
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') words.insert(line.substr(1, line.size() - 2));
  std::string missing;
  for (const FigureKind& k : figure_kinds())
    if (!words.count(k.name)) missing += "\"" + std::string(k.name) + "\"\n";
  EXPECT_EQ(missing, "") << "fuzz/plan.dict lacks these kinds of the catalogue (add the lines):\n" << missing;
}

TEST(Catalogue, WindowFiguresAreItsKinds) {
  Image2 f;
  f.put(2, 0x8000, {0x20, 0x02, 0xD3, 0xBF, 0xDB, 0xDC, 0xCD, 0x00, 0x84, 0xFF, 0xCD, 0x00, 0x01, 0xC3, 0x00, 0xC0});
  f.put(2, 0x8400, {0xED, 0xB3, 0xFD, 0x21, 0x00, 0x00, 0xDD, 0xCB, 0x05, 0x46, 0x32, 0x00, 0x90, 0xC9});
  const Translation t = f.run(
      "class \"calls\" \"CALL nn\"\nslot2-entries 8000 8401\nbank 2\n window 32 sparse\n"
      "  expect prefix-groups DD+FD 0\n  expect calls-any sms_read8+sms_write8 0\n window 33 sparse\n");
  std::set<std::string> written;
  for (int w : {32, 33})
    for (const auto& kv : f.figures(t, 2, w)) {
      const std::string name = kv.first.substr(0, kv.first.find(' '));
      const FigureKind* kind = figure_kind(name, FigureScope::Window);
      ASSERT_NE(kind, nullptr) << kv.first;
      EXPECT_EQ(kind->key != FigureKey::None, kv.first.find(' ') != std::string::npos) << kv.first;
      written.insert(name);
    }
  for (const FigureKind& k : figure_kinds()) {
    if (k.scope == FigureScope::Window) {
      EXPECT_TRUE(written.count(k.name)) << "no window figure " << k.name;
    }
  }
}
