// The plan reader: what it accepts, and errors that name the line.
#include <gtest/gtest.h>

#include <map>

#include "recompiler/plan.h"
#include "recompiler/plan_check.h"

using namespace qrc;

namespace {

// The fixed path "t.plan" is what each expected message in the tables below starts with. No reader
// is handed over, so an include line in a text parsed here would be looked up in the file system;
// tests that need included files go through parse_files instead.
bool parse(const std::string& text, Plan& p, std::string& err) { return parse_plan(text, "t.plan", p, err); }

// A plan in several files, by path: `top` is read, the others are there to be included.
bool parse_files(const std::string& top, const std::map<std::string, std::string>& files, Plan& p, std::string& err) {
  // Stands in for the file system. The parser joins the name in an include line to the folder of
  // the including file before it asks, so the keys of the map are joined paths: "b.plan" named in
  // a/top.plan is looked up as "a/b.plan".
  const PlanFileReader reader = [&](const std::string& file, std::string& text, std::string& why) {
    auto f = files.find(file);
    if (f == files.end()) {
      // The parser puts the place of the include line in front of this text, giving for example
      // "a/top.plan:2: a/none.plan: cannot open the included plan". The wording is the same as for
      // a file missing on disk, so one form of message covers both sources.
      why = file + ": cannot open the included plan";
      return false;
    }
    text = f->second;
    return true;
  };
  // The top file's text is passed in directly and does not go through the reader. A map without
  // the key `top` makes at() throw std::out_of_range, so each table row has to supply its top
  // file.
  return parse_plan(files.at(top), top, p, err, reader);
}

}  // namespace

// One plan that uses a broad set of statements at plan, bank and window level, then checks where
// each of them was stored. Statements attach to the block opened last, so the same word lands in
// different places: the first note goes to the plan, the second to window 3.
TEST(Plan, ReadsEveryStatement) {
  const char* text =
      "# a comment\n"
      "plan \"sample\"\n"
      "crc 01D67C0B\n"
      "chain single\n"
      "slot2-entries 8000 8001\n"
      "slot2-entries 9F3E\n"
      "expect total-cases 100\n"
      "note \"on the whole translation\"\n"
      "bank 0\n"
      "  expect unit-cases 50\n"
      "  window 3 exhaustive chain full  # trailing comment\n"
      "    expect cases 1024\n"
      "    expect lengths 1 2 3 4\n"
      "    expect family \"8-bit loads\" 7\n"
      "    expect form \"LD r,r'\" 3\n"
      "    expect helpers sms_read16 z80_add8\n"
      "    note \"a note, with words\"\n"
      "  windows 32-47 sparse\n"
      "bank 14\n"
      "  entries A1FA a00e\n"
      "  window 40 filler\n"
      "  override A0FF no-case\n"
      "  override A000 chain single\n";
  Plan p;
  std::string err;
  // ASSERT rather than EXPECT: the checks below use at() and fixed indexes, which would throw or
  // read past the end if the plan had not been read.
  ASSERT_TRUE(parse(text, p, err)) << err;
  EXPECT_EQ(p.name, "sample");
  EXPECT_TRUE(p.has_crc);
  EXPECT_EQ(p.crc, 0x01D67C0Bu);
  EXPECT_EQ(p.chain, ChainRule::Single);
  // Two slot2-entries lines build one list, in the order written, so a long list can be split over
  // several lines.
  EXPECT_EQ(p.slot2_entries, (std::vector<uint16_t>{0x8000, 0x8001, 0x9F3E}));
  ASSERT_EQ(p.expects.size(), 1u);
  EXPECT_EQ(p.notes, std::vector<std::string>{"on the whole translation"});
  EXPECT_EQ(p.banks[0].expects.size(), 1u);
  const WindowPlan& w3 = p.windows.at({0, 3});
  EXPECT_EQ(w3.kind, WindowKind::Exhaustive);
  EXPECT_TRUE(w3.has_chain);
  EXPECT_EQ(w3.chain, ChainRule::Full);
  // The five are cases, lengths, family, form and helpers. The note in the same block is kept in
  // its own list and does not count as a figure.
  EXPECT_EQ(w3.expects.size(), 5u);
  EXPECT_EQ(w3.notes, std::vector<std::string>{"a note, with words"});
  // windows 32-47 of bank 0 skip window 44, which unit 0 cannot hold.
  EXPECT_EQ(p.windows.count({0, 44}), 0u);
  EXPECT_EQ(p.windows.count({0, 43}), 1u);
  // Both ends of a run belong to it: 47 is the last window of "32-47" and takes the run's kind,
  // just as if it had a line of its own.
  EXPECT_EQ(p.windows.at({0, 47}).kind, WindowKind::Sparse);
  // Addresses are read in either letter case, and the list keeps the written order, not the
  // numeric one: A1FA stays ahead of a00e. Both lie in window 40, since A000-A3FF is the block
  // numbered A000 / 400 = 28 hexadecimal, which is 40. Entries in a window the bank does not
  // translate would be refused.
  EXPECT_EQ(p.banks[14].entries, (std::vector<uint16_t>{0xA1FA, 0xA00E}));
  EXPECT_EQ(p.windows.at({14, 40}).kind, WindowKind::Filler);
  ASSERT_EQ(p.overrides.size(), 2u);
  EXPECT_EQ(p.overrides[0].kind, Override::NoCase);
  EXPECT_EQ(p.overrides[1].chain, ChainRule::Single);
  // The line is kept with the override so that later messages can point to it, as the "first at
  // line N" messages do for a repeated override.
  EXPECT_EQ(p.overrides[1].line, 23);
}

// Each row is a whole small plan with one fault, next to the full message it must give. The
// comparison is exact, so a change of wording in the parser, or of a list of allowed words that a
// message spells out, has to be made here too.
TEST(Plan, ErrorsNameTheLine) {
  struct Row { const char* text; const char* message; } rows[] = {
      {"plan \"x\"\nfrobnicate 3\n", "t.plan:2: unknown statement \"frobnicate\""},
      {"window 0 exhaustive\n", "t.plan:1: window outside a bank block"},
      {"bank 2\n  window 5 exhaustive\n", "t.plan:2: bank 2 has no window 5"},
      {"bank 0\n\n  window 44 sparse\n", "t.plan:3: bank 0 has no window 44"},
      {"bank 16\n", "t.plan:1: bank \"16\" out of range"},
      {"bank 0\n  window 0 dense\n", "t.plan:2: window kind must be exhaustive, sparse or filler, not \"dense\""},
      {"bank 0\n  window 0 exhaustive\n  window 0 sparse\n", "t.plan:3: window 0 of bank 0 given twice"},
      {"bank 0\n  window 0 exhaustive\n    expect casez 3\n", "t.plan:3: unknown figure \"casez\""},
      {"bank 0\n  expect cases 3\n", "t.plan:2: window figure \"cases\" outside a window block"},
      {"bank 0\n  window 0 exhaustive\n    expect family \"9-bit loads\" 3\n", "t.plan:3: unknown family \"9-bit loads\""},
      {"bank 0\n  window 0 exhaustive\n    expect form \"LD r,s\" 3\n", "t.plan:3: unknown form \"LD r,s\""},
      {"bank 0\n  window 0 exhaustive\n    expect form \"prefix + chain + NOP\" 3\n", "t.plan:3: unknown form \"prefix + chain + NOP\""},
      {"bank 0\n  window 0 exhaustive\n    expect helpers z80_mul8\n", "t.plan:3: unknown helper \"z80_mul8\""},
      {"bank 0\n  window 0 exhaustive\n    expect cases many\n", "t.plan:3: bad count \"many\" (decimal expected)"},
      {"bank 0\n  window 0 exhaustive\n    expect first 12G4\n", "t.plan:3: bad address \"12G4\" (hexadecimal expected)"},
      {"slot2-entries 8000 1FFFF\n", "t.plan:1: address \"1FFFF\" out of range"},
      {"bank 1\nslot2-entries 8000\n", "t.plan:2: slot2-entries belongs before the first bank block"},
      {"plan \"unterminated\n", "t.plan:1: unterminated quoted text"},
      {"chain double\n", "t.plan:1: chain rule must be \"full\" or \"single\", not \"double\""},
      {"bank 0\n  window 0 exhaustive\n  override 0500 no-case\n",
       "t.plan:3: override at an address of a window that the plan does not translate"},
      {"bank 0\n  window 0 exhaustive\n    expect unit-cases 3\n",
       "t.plan:3: unit figure \"unit-cases\" belongs in a bank block before its windows"},
      // A unit figure after a run of windows, even once the run has closed the window block.
      {"bank 0\n  windows 0-3 exhaustive\n  expect unit-cases 3\n",
       "t.plan:3: unit figure \"unit-cases\" belongs in a bank block before its windows"},
      // Runs of windows the unit cannot hold; window 44 of banks 0 and 1 is passed over only
      // inside a run that holds other windows.
      {"bank 2\n  windows 0-31 sparse\n", "t.plan:2: bank 2 has no window 0 (it holds windows 32-47)"},
      {"bank 2\n  windows 48-63 sparse\n", "t.plan:2: bank 2 has no window 48 (it holds windows 32-47)"},
      {"bank 0\n  windows 12-20 exhaustive\n", "t.plan:2: bank 0 has no window 16 (it holds windows 0-15, 32-43 and 45-47)"},
      {"bank 1\n  windows 44-44 sparse\n", "t.plan:2: bank 1 has no window 44"},
      {"bank 0\n  window 0 exhaustive\n    expect form \"LD r,q\" 3\n", "t.plan:3: unknown form \"LD r,q\""},
      {"plan \"a\"\ncrc 01D67C0B\nplan \"b\"\n", "t.plan:3: plan given twice (first at line 1)"},
      {"crc 01D67C0B\n\ncrc 12345678\n", "t.plan:3: crc given twice (first at line 1)"},
      {"chain full\nchain single\n", "t.plan:2: chain given twice (first at line 1)"},
      {"bank 0\n  window 0 exhaustive chain full\n    chain single\n",
       "t.plan:3: window 0 of bank 0 already has a chain rule"},
      {"bank 0\n  window 0 exhaustive\n  override 0010 chain full\n  override 0010 chain single\n",
       "t.plan:4: override at 0010 of bank 0 given twice (first at line 3)"},
      {"bank 0\n  window 0 exhaustive\n  override 0010 no-case\n  override 0010 chain full\n",
       "t.plan:4: override at 0010 of bank 0 given twice (first at line 3)"},
      {"bank 0\n  window 0 exhaustive\n  entries C000\n", "t.plan:3: entry C000 lies outside the cartridge's 0000-BFFF"},
      {"slot2-entries 8000 4000\n", "t.plan:1: slot-2 entry 4000 lies outside 8000-BFFF"},
      {"bank 3\n  entries 8000\n  entries 8400\n  window 32 sparse\n",
       "t.plan:3: entry 8400 lies in window 33, which bank 3 does not translate"},
      {"slot2-entries 8000\nslot2-entries 8400\nbank 3\n  window 32 sparse\n",
       "t.plan:2: slot-2 entry 8400 lies in window 33, which no bank that decodes from the slot-2 list translates"},
      {"bank 0\n  window 0 exhaustive\n    expect first 0400\n",
       "t.plan:3: figure \"first\" 0400 lies outside window 0 (0000-03FF)"},
      {"bank 0\n  window 1 exhaustive\n    expect last 03FF\n",
       "t.plan:3: figure \"last\" 03FF lies outside window 1 (0400-07FF)"},
      {"translate nothing\nbank 0\n  window 0 exhaustive\n",
       "t.plan:3: window in a plan that says \"translate nothing\" (line 1)"},
      {"bank 0\ntranslate nothing\n", "t.plan:2: translate nothing belongs before the first bank block"},
      {"translate everything\n", "t.plan:1: translate takes \"nothing\""},
      {"bank 0\n  window 0 exhaustive\n    expect cases 3\n    expect holes 0\n    expect cases 4\n",
       "t.plan:5: figure cases given twice (first at line 3)"},
      {"bank 0\n  window 0 exhaustive\n    expect form \"NOP\" 3\n    expect form \"NOP\" 4\n",
       "t.plan:4: figure form \"NOP\" given twice (first at line 3)"},
      // A plan without windows, unless it says so.
      {"", "t.plan: the plan translates no window (is it empty, all comments, or the wrong file?); a plan that means "
           "it says \"translate nothing\""},
      {"# just\n  # comments\nplan \"x\"\n",
       "t.plan: the plan translates no window (is it empty, all comments, or the wrong file?); a plan that means "
       "it says \"translate nothing\""},
      // Line ends: CR alone counts lines like LF and CR LF.
      {"# one\rplan \"x\"\rbank 0\r  window 0 exhaustive\r    expect casez 3\r", "t.plan:5: unknown figure \"casez\""},
      {"# one\r\nbank 0\r\n  window 0 exhaustive\r\n    expect casez 3\r\n", "t.plan:4: unknown figure \"casez\""},
      // Numbers are digits only.
      {"bank +1\n", "t.plan:1: bad bank \"+1\" (decimal expected)"},
      {"bank 0\n  window 0 exhaustive\n    expect cases 99999999999999999999999\n",
       "t.plan:3: count \"99999999999999999999999\" out of range"},
      // The figures and generation facts beyond cases and families.
      {"bank 0\n  window 0 exhaustive\n    expect variant \"JR NQ,e\" 3\n", "t.plan:3: unknown variant \"JR NQ,e\""},
      {"bank 0\n  window 0 exhaustive\n    expect class \"calls\" 3\n",
       "t.plan:3: class \"calls\" is not defined (class \"NAME\" FORMS ...)"},
      {"class \"x\" \"CALL nn\" \"CALL nm\"\n", "t.plan:1: unknown form or variant \"CALL nm\""},
      {"class \"x\" \"RST 38h\" \"RST 38h\"\n", "t.plan:1: class member \"RST 38h\" given twice"},
      {"bank 0\nclass \"x\" \"NOP\"\n", "t.plan:2: class belongs before the first bank block or in a window block"},
      {"bank 0\n  window 0 exhaustive\n    expect departure wz 3\n",
       "t.plan:3: departure must be chip-wz, xy-from-h, xy-no-q, repeat-xy, repeat-hpv, push-order, port-time or "
       "im-ignored, not \"wz\""},
      {"bank 0\n  window 0 exhaustive\n    class \"x\" \"NOP\"\n  window 1 exhaustive\n    expect class \"x\" 3\n",
       "t.plan:5: class \"x\" is not defined (class \"NAME\" FORMS ...)"},
      {"bank 0\n  window 0 exhaustive\n    expect port-in-at 1G 3\n",
       "t.plan:3: port must be C, XX or XX-YY (hexadecimal), not \"1G\""},
      {"bank 0\n  window 0 exhaustive\n    expect port-out-at C0-3F 3\n",
       "t.plan:3: port must be C, XX or XX-YY (hexadecimal), not \"C0-3F\""},
      {"bank 0\n  window 0 exhaustive\n    expect t-states 7-12 3\n", "t.plan:3: t-states takes T or T/T2, not \"7-12\""},
      {"bank 0\n  window 0 exhaustive\n    expect form-t \"JR cc,e\" 7:12\n", "t.plan:3: cost must be T or T/T2, not \"7:12\""},
      {"bank 0\n  window 0 exhaustive\n    expect prefix-group IX 3\n",
       "t.plan:3: prefix group must be none, CB, ED, DD, FD, DDCB or FDCB, not \"IX\""},
      {"bank 0\n  window 0 exhaustive\n    expect lead-byte DDCB 3\n",
       "t.plan:3: lead byte must be none, CB, ED, DD or FD, not \"DDCB\""},
      {"bank 0\n  window 0 exhaustive\n    expect targets vram 3\n",
       "t.plan:3: region must be window, slot0, slot1, slot2 or ram, not \"vram\""},
      {"bank 0\n  window 0 exhaustive\n    expect calls read8 3\n",
       "t.plan:3: figure \"calls\" names a function sms_... or z80_..., not \"read8\""},
      {"bank 0\n  window 0 exhaustive\n    expect calls sms_read8 3\n    expect calls sms_read8 4\n",
       "t.plan:4: figure calls sms_read8 given twice (first at line 3)"},
      {"bank 0\n  window 0 exhaustive\n    expect run-starts 0000 0G00\n", "t.plan:3: bad address \"0G00\" (hexadecimal expected)"},
      {"bank 0\n  window 0 exhaustive\n    expect covered-ranges 0010-0000\n", "t.plan:3: empty range \"0010-0000\""},
      {"expect unit-table 1 2 3\n", "t.plan:1: figure \"unit-table\" takes 16 value(s)"},
      {"bank 2\n  decode-from \"mine\"\n", "t.plan:2: no entry-list \"mine\" before this line"},
      {"bank 2\n  decode-from all\n", "t.plan:2: decode-from takes a quoted list name, shared or none, not \"all\""},
      {"bank 2\n  decode-from none\n  decode-from shared\n", "t.plan:3: decode-from given twice (first at line 2)"},
      {"entry-list \"x\" 8000\nbank 2\n  window 32 sparse\n",
       "t.plan:1: no bank decodes from entry-list \"x\" (decode-from \"x\")"},
      {"entry-list \"x\" 8000 8400\nbank 2\n  decode-from \"x\"\n  window 32 sparse\n",
       "t.plan:1: slot-2 entry 8400 lies in window 33, which no bank that decodes from list \"x\" translates"},
      {"entry-list \"none\" 8000\n", "t.plan:1: entry-list name must not be empty, \"none\" or \"shared\""},
      {"bank 2\n  window 32 sparse\n    coverage linear\n    coverage range 8000-8100\n",
       "t.plan:4: coverage given twice (first at line 3)"},
      {"bank 2\n  coverage straight\n", "t.plan:2: coverage takes closure, linear or range LO-HI"},
      {"bank 2\n  window 32 sparse\n  expect control falls 3\n",
       "t.plan:3: control kind must be next, repeat, halt, jp-indirect, terminal or goes-on, not \"falls\""},
      {"bank 2\n  window 32 sparse\n  expect transfers rom 3\n",
       "t.plan:3: transfers go to window, slot0, slot1, slot2, ram or return, not \"rom\""},
      {"bank 2\n  window 32 sparse\n  expect port-out-device hcounter 1\n",
       "t.plan:3: port-out-device must be control, sound, video-data, video-control or joypad, not \"hcounter\""},
      {"bank 2\n  window 32 sparse\n  expect port-in-device sound 1\n",
       "t.plan:3: port-in-device must be control, vcounter, hcounter, video-data, video-control, pad-a or pad-b, not \"sound\""},
      {"bank 2\n  window 32 sparse\n  expect only-after JP 1\n", "t.plan:3: only-after takes RST, HALT or CALL, not \"JP\""},
      {"bank 2\n  window 32 sparse\n  expect prefix-groups DD+DD 1\n",
       "t.plan:3: prefix-groups takes two or more prefix groups joined by +, as DD+FD, not \"DD+DD\""},
      {"bank 2\n  window 32 sparse\n  expect prefix-groups DD 1\n",
       "t.plan:3: prefix-groups takes two or more prefix groups joined by +, as DD+FD, not \"DD\""},
      {"bank 2\n  window 32 sparse\n  expect calls-any sms_read8+read16 1\n",
       "t.plan:3: calls-any takes two or more functions joined by +, as sms_read8+sms_read16, not \"sms_read8+read16\""},
      {"bank 2\n  window 32 sparse\n  expect gap-sizes 3 x\n", "t.plan:3: bad count \"x\" (decimal expected)"},
      {"bank 2\n  window 32 sparse\n  group 32-33\n  override 8000 no-case\n",
       "t.plan:4: override does not belong in a group block (group at line 3)"},
      {"bank 2\n  window 32 sparse\n  group 33-32\n", "t.plan:3: a group takes two or more windows, FIRST-LAST with FIRST below LAST"},
      {"bank 2\n  window 32 sparse\n  group 31-33\n", "t.plan:3: bank 2 has no window 31"},
      {"bank 2\n  window 32 sparse\n  group 40-41\n", "t.plan:3: group 40-41 holds no window that bank 2 translates"},
      {"bank 2\n  window 32 sparse\n  group 32-33\n  expect first 8800\n",
       "t.plan:4: figure \"first\" 8800 lies outside windows 32-33 (8000-87FF)"},
      {"group 32-33\n", "t.plan:1: group outside a bank block"},
      {"bank 2\n  window 32 sparse\n  expect stores-to FFF 1\n",
       "t.plan:3: stores-to takes an address of four hexadecimal digits, not \"FFF\""},
      {"bank 2\n  window 32 sparse\n  expect family-calls \"8-bit loads\" 3\n",
       "t.plan:3: figure \"family-calls\" takes a family, a function and a count"},
      {"bank 2\n  window 32 sparse\n  expect family-calls \"8-bit loads\" read8 3\n",
       "t.plan:3: figure \"family-calls\" names a function sms_... or z80_..., not \"read8\""},
      {"bank 2\n  window 32 sparse\n  expect relative forward 1\n", "t.plan:3: relative takes backward, self or zero, not \"forward\""},
      {"bank 2\n  coverage range 8100-8000\n", "t.plan:2: empty coverage range"},
      {"bank 2\n  window 32 sparse\n  override 8000 length 0\n", "t.plan:3: override length must be 1 to 16"},
      {"bank 2\n  window 32 sparse\n  override 8000 cost 14\n  override 8000 cost 15\n",
       "t.plan:4: override at 8000 of bank 2 given twice (first at line 3)"},
      {"bank 2\n  window 32 sparse\n  override 8000 pc 3\n",
       "t.plan:3: override takes an address and \"no-case\", \"chain full|single\", \"length N\", \"cost T [T2]\" or \"r N\""},
  };
  // Every row gets a new plan and a new message, so nothing read for one row can cause or hide the
  // fault of the next. EXPECT lets the loop go on after a mismatch, and the plan text printed with
  // it tells which row failed.
  for (const Row& r : rows) {
    Plan p;
    std::string err;
    EXPECT_FALSE(parse(r.text, p, err)) << r.text;
    EXPECT_EQ(err, r.message) << r.text;
  }
}

// Settings made at one level and replaced at a lower one: which list of slot-2 entries a bank
// decodes from, and how a window is covered. Banks 2, 3 and 4 show the three cases of a named
// list, no list, and nothing said.
TEST(Plan, ReadsGenerationFacts) {
  Plan p;
  std::string err;
  ASSERT_TRUE(parse("slot2-entries 8000\nentry-list \"own\" 8001 8002\nentry-list \"own\" 8003\n"
                    "class \"zero\" \"JR Z,e\" \"JR NZ,e\"\n"
                    "bank 2\n  decode-from \"own\"\n  coverage linear\n  window 32 sparse\n    coverage range 8000-83FF\n"
                    "  override 8001 length 5\n  override 8001 cost 9 15\n  override 8001 r 2\n"
                    "bank 3\n  decode-from none\n  entries 8000\n  window 32 sparse\n"
                    "bank 4\n  window 32 sparse\n",
                    p, err))
      << err;
  // A second entry-list line with the same name adds to the list instead of being refused as a
  // repeat, as plan, crc and chain lines are.
  EXPECT_EQ(p.entry_lists.at("own"), (std::vector<uint16_t>{0x8001, 0x8002, 0x8003}));
  EXPECT_EQ(p.classes.at("zero"), (std::vector<std::string>{"JR Z,e", "JR NZ,e"}));
  EXPECT_EQ(bank_slot2_list(p, 2), p.entry_lists.at("own"));
  // "none" gives bank 3 an empty list although the plan has a slot2-entries line. The bank's own
  // "entries 8000" is kept apart and does not show up in this list.
  EXPECT_TRUE(bank_slot2_list(p, 3).empty());
  // Bank 4 has no decode-from line and so falls back to the shared slot2-entries list.
  EXPECT_EQ(bank_slot2_list(p, 4), (std::vector<uint16_t>{0x8000}));
  // The narrowest setting wins. Window 32 has a coverage line of its own, which replaces the
  // bank's "linear"; window 33 has none and takes the bank's; bank 4 says nothing at either level
  // and gets Closure. Window 33 is not opened in the plan at all, so the lookup has to work for a
  // window without an entry.
  EXPECT_EQ(window_coverage(p, 2, 32).kind, Coverage::Range);
  EXPECT_EQ(window_coverage(p, 2, 33).kind, Coverage::Linear);
  EXPECT_EQ(window_coverage(p, 4, 32).kind, Coverage::Closure);
  // Three overrides at one address stand side by side because each sets something different:
  // length, cost and r. Two cost lines at one address are refused, and so are no-case and chain
  // together, as rows of ErrorsNameTheLine show.
  EXPECT_EQ(p.overrides.size(), 3u);
  // Index 1 is the cost line, the second override written. Its two numbers, 9 and 15, are the T
  // and T2 of "cost T [T2]".
  EXPECT_EQ(p.overrides[1].value, 9);
  EXPECT_EQ(p.overrides[1].value2, 15);
}

TEST(Plan, MissingFileIsNamed) {
  Plan p;
  std::string err;
  // read_plan works on real paths. When the plan itself cannot be opened there is no line to name,
  // so the message holds the path alone.
  EXPECT_FALSE(read_plan("/nonexistent/dir/x.plan", p, err));
  EXPECT_EQ(err, "/nonexistent/dir/x.plan: cannot open the plan");
  // QUIVRA_SOURCE_DIR has to be defined by the build as a string literal holding the root of the
  // source tree. A real folder is needed here: on Linux a folder can be opened like a file and
  // fails only when it is read, so it needs a check of its own and gets its own message.
  const std::string folder = std::string(QUIVRA_SOURCE_DIR) + "/plans";
  EXPECT_FALSE(read_plan(folder, p, err));
  EXPECT_EQ(err, folder + ": is a folder, not the plan");
}

// What editors on other systems write: a UTF-8 byte-order mark, CR or CR LF line ends. And a
// plan that translates nothing on purpose.
TEST(Plan, AcceptsOtherLineEndsAByteOrderMarkAndTranslateNothing) {
  const char* texts[] = {
      "\xEF\xBB\xBFplan \"x\"\nbank 0\n  window 0 exhaustive\n  window 1 sparse\n",
      "plan \"x\"\rbank 0\r  window 0 exhaustive\r  window 1 sparse",
      "plan \"x\"\r\nbank 0\r\n  window 0 exhaustive\r\n\r\n  window 1 sparse\r\n",
  };
  for (const char* text : texts) {
    Plan p;
    std::string err;
    ASSERT_TRUE(parse(text, p, err)) << err;
    // The name shows that the byte-order mark was dropped: had it stayed in front of "plan", the
    // first statement would have been an unknown word.
    EXPECT_EQ(p.name, "x");
    EXPECT_EQ(p.windows.size(), 2u);
    EXPECT_EQ(p.windows.at({0, 1}).line, text[0] == 'p' && text[8] == '\r' && text[9] == '\n' ? 5 : 4);
  }
  Plan p;
  std::string err;
  ASSERT_TRUE(parse("plan \"none\"\ntranslate nothing\n", p, err)) << err;
  // The flag is what tells a plan that is empty on purpose from one that lists no windows by
  // mistake; the latter is refused with a message that suggests this statement.
  EXPECT_TRUE(p.translates_nothing);
  EXPECT_TRUE(p.windows.empty());
}

// Form names are those the decoder gives, with their prefix and chain variants.
TEST(Plan, FormNamesAreTheDecodersOwn) {
  // The last two names carry a "prefix + " or "chain + " in front of a plain form. One such word
  // is accepted but not both together: "prefix + chain + NOP" is an unknown form in the table of
  // errors.
  for (const char* form : {"LD r,r'", "ADD (IY+d)", "JR cc,e", "BIT b,(HL)", "prefix + NOP", "chain + LD r,(IX+d)"}) {
    Plan p;
    std::string err;
    // The lines are indented by one and two spaces here and differently elsewhere. Indentation has
    // no meaning to the parser; the lines before a statement decide which block it belongs to.
    EXPECT_TRUE(parse(std::string("bank 0\n window 0 exhaustive\n  expect form \"") + form + "\" 1\n", p, err)) << err;
  }
}

TEST(Plan, TheRepositoryPlansRead) {
  // These plans are read from the source tree with their included files, so a statement the parser
  // stops accepting shows here as a failure with file and line. They are only read; their figures
  // are not compared with any image.
  for (const char* rel :
       {"/plans/game/game.plan", "/democart/demo.plan", "/tests/translated/random.plan", "/tests/translated/synth.plan"}) {
    Plan p;
    std::string err;
    EXPECT_TRUE(read_plan(std::string(QUIVRA_SOURCE_DIR) + rel, p, err)) << err;
  }
  Plan game;
  std::string err;
  ASSERT_TRUE(read_plan(std::string(QUIVRA_SOURCE_DIR) + "/plans/game/game.plan", game, err));
  // The sum behind the number: bank 0 holds windows 0-15, 32-43 and 45-47, which is 31, bank 1
  // likewise has 31 with windows 16-31 in place of 0-15, and the other fourteen banks hold windows
  // 32-47, 16 each. 31 + 31 + 14 * 16 = 286.
  EXPECT_EQ(game.windows.size(), 286u) << "every window function of the sixteen units";
  // This count and the two below describe the present contents of the game's plan. A deliberate
  // change of its entries or window kinds has to be matched here.
  EXPECT_EQ(game.slot2_entries.size(), 87u);
  int filler = 0, exhaustive = 0;
  for (const auto& kv : game.windows) {
    // A comparison counts as 0 or 1 when added to an int, so each line adds one for a window of
    // that kind.
    filler += kv.second.kind == WindowKind::Filler;
    exhaustive += kv.second.kind == WindowKind::Exhaustive;
  }
  // With 48 exhaustive windows, 286 - 18 - 48 = 220 are left, and these are the sparse ones.
  EXPECT_EQ(filler, 18);
  EXPECT_EQ(exhaustive, 48);  // bank 3 windows 39-42 are sparse: decoding gives them every address
}

// The game's figures agree with one another where a window states them all: lengths add up to
// the cases, lengths weighted by size to the compared bytes, families to the cases. A slip in
// transcribing a window's figures shows here, before any image is at hand.
TEST(Plan, GameFiguresAreConsistent) {
  Plan game;
  std::string err;
  ASSERT_TRUE(read_plan(std::string(QUIVRA_SOURCE_DIR) + "/plans/game/game.plan", game, err)) << err;
  int checked = 0;
  for (const auto& kv : game.windows) {
    // -1 means that the window does not state the figure. Zero cannot serve for that, since a plan
    // may state a count of 0.
    long cases = -1, compared = -1, by_len = 0, weighted = 0, families = 0;
    int family_lines = 0;
    bool has_lengths = false;
    for (const Expect& e : kv.second.expects) {
      if (e.name == "cases") cases = std::stol(e.args[0]);
      if (e.name == "compared") compared = std::stol(e.args[0]);
      if (e.name == "lengths") {
        has_lengths = true;
        for (size_t k = 0; k < e.args.size(); ++k) {
          by_len += std::stol(e.args[k]);
          // The value at position k counts the cases that are k + 1 bytes long. "lengths 1 2 3 4"
          // therefore gives 1 + 2 + 3 + 4 = 10 cases and 1*1 + 2*2 + 3*3 + 4*4 = 30 bytes; the
          // first sum is held against "cases", the second against "compared".
          weighted += static_cast<long>(k + 1) * std::stol(e.args[k]);
        }
      }
      if (e.name == "family") {
        // A family figure carries the family's name first and the count second, so the number is
        // args[1] here, unlike the figures above.
        families += std::stol(e.args[1]);
        ++family_lines;
      }
    }
    // Both the lengths and the families are compared with the cases, so a window without that
    // figure is passed over and not counted as checked.
    if (cases < 0) continue;
    ++checked;
    const std::string w = "bank " + std::to_string(kv.first.first) + " window " + std::to_string(kv.first.second);
    if (has_lengths) {
      EXPECT_EQ(by_len, cases) << w;
    }
    if (has_lengths && compared >= 0) {
      EXPECT_EQ(weighted, compared) << w;
    }
    // The sum is compared only when the window has as many family lines as there are families. A
    // window that lists just some of them says nothing about the rest, and its sum may rightly
    // stay below the cases.
    if (family_lines == F_COUNT) {
      EXPECT_EQ(families, cases) << w;
    }
  }
  // Keeps the test from passing without having compared anything: if the figures were renamed or
  // moved out of the windows, the loop would skip every window and report no mismatch.
  EXPECT_GE(checked, 4);
}

// Routines are plan-level blocks of their own, so they can be read in a plan that translates
// nothing. The closing "bank 0" line also shows that such a plan may still open a bank block; what
// it may not do is open a window.
TEST(Plan, ReadsRoutineStatements) {
  const char* text =
      "plan \"r\"\n"
      "translate nothing\n"
      "routine 0000 vec_reset\n"
      "routine 0038 vec_irq\n"
      "routine 0267 func_0267_b0\n"
      "  falls-into 0038\n"
      "  jp-hl-call 0270\n"
      "  jp-hl-call 0290\n"
      "routine 43D1 func_43D1_b1\n"
      "  pushed-continuation\n"
      "routine 96CC func_96CC_b10\n"
      "  pushed-continuation 9769\n"
      "bank 0\n";
  Plan p;
  std::string err;
  ASSERT_TRUE(parse(text, p, err)) << err;
  ASSERT_EQ(p.routines.size(), 5u);
  EXPECT_EQ(p.routines[0].name, "vec_reset");
  // -1 means that the name has no _bN suffix, as with the two vec_ names. It is not yet a bank
  // number; routine_bank turns it into one from the address.
  EXPECT_EQ(p.routines[0].bank, -1);
  EXPECT_EQ(routine_bank(0x0000, -1), 0);
  const RoutinePlan& r = p.routines[2];
  EXPECT_EQ(r.entry, 0x0267);
  // Here the bank comes from the suffix _b0. For entries in slots 0 and 1 the suffix may be left
  // out, but when given it must agree with the bank that the slot holds.
  EXPECT_EQ(r.bank, 0);
  EXPECT_EQ(r.line, 5);
  // The maps go from an address to the line that named it, which lets a second mention of the same
  // address be refused with the place of the first.
  EXPECT_EQ(r.falls_into, (std::map<uint16_t, int>{{0x0038, 6}}));
  EXPECT_EQ(r.jp_hl_calls, (std::map<uint16_t, int>{{0x0270, 7}, {0x0290, 8}}));
  // Lines count from 1, so 0 is free to mean that the routine has no pushed-continuation
  // statement.
  EXPECT_EQ(r.continuation_line, 0);
  EXPECT_EQ(p.routines[3].bank, 1);
  EXPECT_EQ(p.routines[3].continuation_line, 10);
  EXPECT_EQ(p.routines[3].continuation, -1);
  EXPECT_EQ(p.routines[4].bank, 10);
  EXPECT_EQ(p.routines[4].continuation, 0x9769);
  // In slot 2 the address alone does not settle the bank, so the suffix is handed through. In
  // slots 0 and 1 it does: 43D1 lies in slot 1, which holds bank 1. That is why the parser insists
  // on a suffix for 96CC but not for 0100.
  EXPECT_EQ(routine_bank(0x96CC, 10), 10);
  EXPECT_EQ(routine_bank(0x43D1, -1), 1);
}

TEST(Plan, RoutineErrorsNameTheLine) {
  // Entry addresses may be written in lower case but names may not: "00fd" is read as 00FD, while
  // func_00fd is refused. An address may have one routine whatever its bank, so func_8000_b2 and
  // func_8000_b3 clash. A figure counts as repeated when its name and subject match, even with
  // other numbers, as the two path figures labelled "a" show. In a path figure "-" leaves out one
  // of the two counts; a loop figure needs its instructions.
  struct Row { const char* text; const char* message; } rows[] = {
      {"routine 0100\n", "t.plan:1: routine takes an entry address and a name"},
      {"routine 0100 func_0101\n", "t.plan:1: the routine at 0100 is named func_0100 (with an optional _bN)"},
      {"routine 0100 func_0100x\n", "t.plan:1: the routine at 0100 is named func_0100 (with an optional _bN)"},
      {"routine 0100 func_100\n", "t.plan:1: the routine at 0100 is named func_0100 (with an optional _bN)"},
      {"routine 00fd func_00fd\n", "t.plan:1: the routine at 00FD is named func_00FD (with an optional _bN)"},
      {"routine 0038 func_0038\n", "t.plan:1: the routine at 0038 is named vec_irq"},
      {"routine 0040 vec_irq\n", "t.plan:1: vec_irq is the routine at 0038, not 0040"},
      {"routine 96CC func_96CC\n", "t.plan:1: entry 96CC lies in slot 2: its name needs the bank suffix _bN"},
      {"routine 0267 func_0267_b1\n", "t.plan:1: entry 0267 lies in slot 0, which holds bank 0, not 1"},
      {"routine 43D1 func_43D1_b0\n", "t.plan:1: entry 43D1 lies in slot 1, which holds bank 1, not 0"},
      {"routine 96CC func_96CC_b16\n", "t.plan:1: bank suffix \"_b16\" names no bank (0-15)"},
      {"routine 96CC func_96CC_b010\n", "t.plan:1: bank suffix \"_b010\" names no bank (0-15)"},
      {"routine C000 func_C000\n", "t.plan:1: entry C000 lies in RAM (C000-FFFF)"},
      {"routine 0100 func_0100\nroutine 0100 func_0100_b0\n", "t.plan:2: routine at 0100 given twice (first at line 1)"},
      {"routine 8000 func_8000_b2\nroutine 8000 func_8000_b3\n",
       "t.plan:2: routine at 8000 given twice (first at line 1)"},
      {"jp-hl-call 0100\n", "t.plan:1: jp-hl-call belongs in a routine block"},
      {"bank 0\n  falls-into 0100\n", "t.plan:2: falls-into belongs in a routine block"},
      {"routine 0100 func_0100\n  jp-hl-call 0105 0106\n", "t.plan:2: jp-hl-call takes one address"},
      {"routine 0100 func_0100\n  jp-hl-call 0105\n  jp-hl-call 0105\n",
       "t.plan:3: jp-hl-call 0105 given twice (first at line 2)"},
      {"routine 0100 func_0100\n  falls-into 0100\n", "t.plan:2: falls-into names the routine's own entry"},
      {"pushed-continuation\n", "t.plan:1: pushed-continuation belongs in a routine block"},
      {"routine 0100 func_0100\n  pushed-continuation 0105 0106\n",
       "t.plan:2: pushed-continuation takes at most one address"},
      {"routine 0100 func_0100\n  pushed-continuation\n  pushed-continuation 0105\n",
       "t.plan:3: pushed-continuation given twice (first at line 2)"},
      {"routine 0100 func_0100\n  window 3 exhaustive\n",
       "t.plan:2: window does not belong in a routine block (routine at line 1)"},
      {"routine 0100 func_0100\nexpect total-cases 3\n", "t.plan:2: unknown routine figure \"total-cases\""},
      {"routine 0100 func_0100\n  subsystem x\n", "t.plan:2: subsystem takes one quoted name"},
      {"routine 0100 func_0100\n  subsystem \"a\"\n  subsystem \"b\"\n", "t.plan:3: subsystem given twice (first at line 2)"},
      {"subsystem \"a\"\n", "t.plan:1: subsystem belongs in a routine block"},
      {"routine 0100 func_0100\n  jp-hl-call every\n  jp-hl-call every\n",
       "t.plan:3: jp-hl-call every given twice (first at line 2)"},
      {"routine 0100 func_0100\n  expect instructions\n", "t.plan:2: expect takes a figure name and its values"},
      {"routine 0100 func_0100\n  expect instructions 4 5\n", "t.plan:2: figure instructions takes one count"},
      {"routine 0100 func_0100\n  expect call-targets func_0200 none\n",
       "t.plan:2: figure call-targets takes routine names or none, not none"},
      {"routine 0100 func_0100\n  expect callees func_0200 func_0200\n", "t.plan:2: figure callees names func_0200 twice"},
      {"routine 0100 func_0100\n  expect tails sms_sync\n", "t.plan:2: figure tails takes routine names or none, not sms_sync"},
      {"routine 0100 func_0100\n  expect calls-to func_0200\n",
       "t.plan:2: figure calls-to takes a routine name and a count"},
      {"routine 0100 func_0100\n  expect ports-out be\n",
       "t.plan:2: figure ports-out takes ports (two upper-case hex digits or (C)) or none, not be"},
      {"routine 0100 func_0100\n  expect ports-out BE (C) BE\n", "t.plan:2: figure ports-out names port BE twice"},
      {"routine 0100 func_0100\n  expect port-out-sites C 2\n",
       "t.plan:2: figure port-out-sites takes a port (two upper-case hex digits or (C)) and a count"},
      {"routine 0100 func_0100\n  expect inside-routine func_0100\n", "t.plan:2: figure inside-routine names the routine itself"},
      {"routine 0100 func_0100\n  expect path 3 20\n", "t.plan:2: figure path takes instructions, cycles and a quoted label"},
      {"routine 0100 func_0100\n  expect path - - \"x\"\n", "t.plan:2: figure path gives neither instructions nor cycles"},
      {"routine 0100 func_0100\n  expect loop - 20 \"x\"\n", "t.plan:2: bad instructions \"-\" (decimal expected)"},
      {"routine 0100 func_0100\n  expect path 3 20 \"a\"\n  expect path 4 30 \"a\"\n",
       "t.plan:3: figure path \"a\" given twice (first at line 2)"},
      {"routine 0100 func_0100\n  expect calls-to func_0200 1\n  expect calls-to func_0200 2\n",
       "t.plan:3: figure calls-to func_0200 given twice (first at line 2)"},
      {"bank 0\n window 0 exhaustive\nexpect routines 3\n", "t.plan:3: figure \"routines\" belongs before the first bank block"},
      {"expect subsystem-routines 3\n", "t.plan:1: figure subsystem-routines takes a quoted subsystem name and a count"},
      {"expect routines 3\nexpect routines 3\n", "t.plan:2: figure routines given twice (first at line 1)"},
  };
  // As in ErrorsNameTheLine, a new plan and message for each row keep the rows independent, and
  // the plan text in the output identifies the row that failed.
  for (const Row& row : rows) {
    Plan p;
    std::string err;
    EXPECT_FALSE(parse(row.text, p, err)) << row.text;
    EXPECT_EQ(err, row.message) << row.text;
  }
}

// An include line reads the file in place: its statements carry on the blocks open at the
// include line, and every line keeps its file and number in messages, in the plan check's
// problems and in the lines the report names.
TEST(Plan, IncludedFilesKeepTheirNamesAndLines) {
  // The top file never says "bank 0". Its "window 2" stands in the block that bank0.plan opened,
  // window 5 in more.plan does too, and the note on the last line of the top file goes to window
  // 5. The order of the include lines therefore carries meaning. The name "sub/more.plan" is taken
  // from folder a, where the including file lies.
  const std::map<std::string, std::string> files = {
      {"a/top.plan", "plan \"split\"\nexpect total-windows 2\ninclude \"bank0.plan\"\n  window 2 exhaustive\n"
                     "include \"sub/more.plan\"\nnote \"on window 5\"\n"},
      {"a/bank0.plan", "# bank 0\nbank 0\n  window 1 exhaustive\n    expect cases 1024\n"},
      {"a/sub/more.plan", "  window 5 exhaustive\n    expect lengths 1\n    expect cases 1024\n"},
  };
  Plan p;
  std::string err;
  ASSERT_TRUE(parse_files("a/top.plan", files, p, err)) << err;
  EXPECT_EQ(p.path, "a/top.plan");
  EXPECT_EQ(p.windows.size(), 3u);
  EXPECT_EQ(p.windows.at({0, 5}).notes, std::vector<std::string>{"on window 5"});
  // A stored line is one number that identifies both file and line over all the files read, not
  // the line within its own file. It has to go through where() or line_ref() before it is shown to
  // anyone.
  EXPECT_EQ(p.where(p.expects[0].line), "a/top.plan:2");
  EXPECT_EQ(p.where(p.windows.at({0, 1}).expects[0].line), "a/bank0.plan:4");
  EXPECT_EQ(p.where(p.windows.at({0, 2}).line), "a/top.plan:4");
  EXPECT_EQ(p.where(p.windows.at({0, 5}).expects[1].line), "a/sub/more.plan:3");
  // line_ref leaves out the file name for lines of the top file and adds it for lines of included
  // files, so plans in a single file keep their short messages.
  EXPECT_EQ(p.line_ref(p.expects[0].line), "line 2");
  EXPECT_EQ(p.line_ref(p.windows.at({0, 5}).expects[1].line), "line 3 of a/sub/more.plan");
  // Window 5 states one case in its lengths but 1024 in its cases, and the plan expects 2 windows
  // where three are opened. Window 1 gives no lengths and so raises nothing. The problem of the
  // window comes first although the total stands earlier in the plan, and the comparison of the
  // two lists depends on that order.
  EXPECT_EQ(check_plan(p), (std::vector<std::string>{"a/sub/more.plan:2: lengths of window 5 of bank 0 add up to 1, not 1024",
                                                      "a/top.plan:2: total-windows 2: the plan lists 3 windows"}));

  // Each row brings its own set of files. In the second cycle row the path goes through "c/..":
  // the cycle is found because the paths are reduced before they are compared, while the message
  // shows the path as the include line built it. The chain of names runs from the top file to the
  // one that closes the circle.
  struct Row { std::map<std::string, std::string> files; const char* message; } rows[] = {
      // Faults inside an included file name it; those after the include line name the includer.
      {{{"a/top.plan", "plan \"x\"\ninclude \"b.plan\"\n"}, {"a/b.plan", "bank 0\n  window 99 sparse\n"}},
       "a/b.plan:2: window \"99\" out of range"},
      {{{"a/top.plan", "include \"b.plan\"\n\nfrobnicate\n"}, {"a/b.plan", "bank 0\n"}},
       "a/top.plan:3: unknown statement \"frobnicate\""},
      {{{"a/top.plan", "plan \"x\"\ninclude \"b.plan\"\n"}, {"a/b.plan", "\n\nplan \"y\"\n"}},
       "a/b.plan:3: plan given twice (first at line 1)"},
      {{{"a/top.plan", "include \"b.plan\"\nplan \"y\"\n"}, {"a/b.plan", "plan \"x\"\n"}},
       "a/top.plan:2: plan given twice (first at line 1 of a/b.plan)"},
      // Faults of the include line itself.
      {{{"a/top.plan", "plan \"x\"\ninclude \"none.plan\"\n"}}, "a/top.plan:2: a/none.plan: cannot open the included plan"},
      {{{"a/top.plan", "include \"top.plan\"\n"}}, "a/top.plan:1: include cycle: a/top.plan includes a/top.plan"},
      {{{"a/top.plan", "include \"b.plan\"\n"}, {"a/b.plan", "include \"c/../top.plan\"\n"}},
       "a/b.plan:1: include cycle: a/top.plan includes a/b.plan includes a/c/../top.plan"},
      {{{"a/top.plan", "include b.plan\n"}}, "a/top.plan:1: include takes one quoted file name"},
      {{{"a/top.plan", "include \"b.plan\" \"c.plan\"\n"}}, "a/top.plan:1: include takes one quoted file name"},
      {{{"a/top.plan", "include \"\"\n"}},
       "a/top.plan:1: include takes a file relative to this file's folder, folders separated by /, not \"\""},
      {{{"a/top.plan", "include \"/etc/b.plan\"\n"}},
       "a/top.plan:1: include takes a file relative to this file's folder, folders separated by /, not \"/etc/b.plan\""},
      {{{"a/top.plan", "include \"sub\\b.plan\"\n"}},
       "a/top.plan:1: include takes a file relative to this file's folder, folders separated by /, not \"sub\\b.plan\""},
      {{{"a/top.plan", "include \"C:b.plan\"\n"}},
       "a/top.plan:1: include takes a file relative to this file's folder, folders separated by /, not \"C:b.plan\""},
  };
  // `err` is shared by all rows and with the checks above, so each comparison relies on the parser
  // replacing the old message when it fails.
  for (const Row& r : rows) {
    Plan q;
    EXPECT_FALSE(parse_files("a/top.plan", r.files, q, err)) << r.message;
    EXPECT_EQ(err, r.message);
  }
  // Without a reader, included files come from the file system, beside the including file.
  EXPECT_FALSE(parse_plan("include \"b.plan\"\n", "/nonexistent/dir/t.plan", p, err));
  // The parser has put /nonexistent/dir/ in front of "b.plan", which shows that the default reader
  // gets the joined path too. No such folder exists, so the result does not depend on the working
  // directory.
  EXPECT_EQ(err, "/nonexistent/dir/t.plan:1: /nonexistent/dir/b.plan: cannot open the included plan");
}

// A class set: the class lines that several windows share, written once; a window that names it
// counts the same classes as with the lines written in its block.
TEST(Plan, ClassSetsStandForTheirClassLines) {
  // The plan has a class "jumps" of its own, with other members than the "jumps" of the set below.
  // A set whose classes leaked into the plan's, or the other way round, would make the comparisons
  // fail.
  const std::string top = "class \"jumps\" \"JP nn\"\nclass \"loads\" \"LD r,n\"\n";
  // "jumps" is given on two lines with "calls" in between. Class lines of one name add up, so the
  // members must be gathered over both lines and keep their order.
  const std::string set_lines = "  class \"jumps\" \"JP nn\" \"JR e\"\n  class \"calls\" \"CALL nn\"\n  class \"jumps\" \"DJNZ e\"\n";
  Plan with_set, written_out;
  std::string err;
  // Window 0 names the set and then extends one of its classes, window 1 names it alone, and
  // window 2 not at all. The second plan below has the same lines written out in windows 0 and 1.
  ASSERT_TRUE(parse(top + "class-set \"flow\"\n" + set_lines +
                        "bank 0\n  window 0 exhaustive\n    classes \"flow\"\n    class \"calls\" \"RST p\"\n"
                        "    expect class \"jumps\" 3\n  window 1 exhaustive\n    classes \"flow\"\n"
                        "  window 2 exhaustive\n",
                    with_set, err))
      << err;
  ASSERT_TRUE(parse(top + "bank 0\n  window 0 exhaustive\n" + set_lines + "    class \"calls\" \"RST p\"\n"
                        "  window 1 exhaustive\n" + set_lines + "  window 2 exhaustive\n",
                    written_out, err))
      << err;
  // The classes at plan level are compared as well, since a set must add nothing to them.
  EXPECT_EQ(with_set.classes, written_out.classes);
  for (int w = 0; w < 3; ++w) EXPECT_EQ(with_set.windows.at({0, w}).classes, written_out.windows.at({0, w}).classes) << w;
  EXPECT_EQ(with_set.windows.at({0, 0}).classes.at("jumps"), (std::vector<std::string>{"JP nn", "JR e", "DJNZ e"}));
  // The window's own member comes after those of the set because its line stands after the
  // "classes" line.
  EXPECT_EQ(with_set.windows.at({0, 0}).classes.at("calls"), (std::vector<std::string>{"CALL nn", "RST p"}));
  // The two classes of the plan are not copied into windows, so a window without class lines and
  // without a set has an empty map.
  EXPECT_TRUE(with_set.windows.at({0, 2}).classes.empty());
  // A statement other than a class line ends the set's block: a class line after it is the plan's.
  ASSERT_TRUE(parse("class-set \"s\"\n  class \"a\" \"NOP\"\nplan \"x\"\nclass \"b\" \"HALT\"\n"
                    "bank 0\n  window 0 exhaustive\n    classes \"s\"\n",
                    with_set, err))
      << err;
  EXPECT_EQ(with_set.classes.count("b"), 1u);
  // The set holds "a" alone. "b" stands after the plan line that closed the set, and so it must
  // not reach the window that names the set.
  EXPECT_EQ(with_set.windows.at({0, 0}).classes.count("b"), 0u);
  // Several sets on one line stand for their lines in the order named.
  const std::string sets = "class-set \"s\"\n  class \"a\" \"NOP\"\nclass-set \"u\"\n  class \"a\" \"HALT\"\n  class \"b\" \"DI\"\n";
  // The sets are defined in the order s, u but named in the order u, s, so the result tells which
  // order counts. Both plans are used again here and already hold window 0 of bank 0 from above;
  // the test relies on parse_plan starting from an empty plan rather than adding to the old one.
  ASSERT_TRUE(parse(sets + "bank 0\n  window 0 exhaustive\n    classes \"u\" \"s\"\n", with_set, err)) << err;
  ASSERT_TRUE(parse(sets + "bank 0\n  window 0 exhaustive\n    classes \"u\"\n    classes \"s\"\n", written_out, err)) << err;
  EXPECT_EQ(with_set.windows.at({0, 0}).classes, written_out.windows.at({0, 0}).classes);
  // HALT comes from u, named first, and NOP from s. Following the order of definition would give
  // NOP first.
  EXPECT_EQ(with_set.windows.at({0, 0}).classes.at("a"), (std::vector<std::string>{"HALT", "NOP"}));

  const std::string use = "bank 0\n  window 0 exhaustive\n    classes \"s\"\n";
  // The text is a std::string, not a pointer as in the other tables, because rows join `use` to
  // literals. A member may come only once into a class, whether the repeat lies within a set,
  // between two sets, or between a set and the window's own line. Sets that are empty or that no
  // window names are refused at the line that opens them.
  struct Row { std::string text; const char* message; } rows[] = {
      {"bank 0\n  window 0 exhaustive\n    classes \"s\"\n", "t.plan:3: no class-set \"s\" before this line"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\nbank 0\n  classes \"s\"\n", "t.plan:4: classes belongs in a window block"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\n" + use + "    classes \"s\"\n",
       "t.plan:6: class-set \"s\" given twice in this window (first at line 5)"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\n" + use + "  window 1 exhaustive\n    class \"a\" \"HALT\" \"NOP\"\n    classes \"s\"\n",
       "t.plan:8: class-set \"s\" gives class \"a\" the member \"NOP\", which the window's class already has"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\nclass-set \"s\"\n", "t.plan:3: class-set \"s\" given twice (first at line 1)"},
      {"class-set \"s\"\n  class \"a\" \"NOP\" \"NOP\"\n", "t.plan:2: class member \"NOP\" given twice"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\n  class \"a\" \"NOP\"\n", "t.plan:3: class member \"NOP\" given twice"},
      {"class-set \"s\"\n  class \"a\" \"NOPE\"\n", "t.plan:2: unknown form or variant \"NOPE\""},
      {"class-set s\n", "t.plan:1: class-set takes one quoted name"},
      {"class-set \"\"\n", "t.plan:1: class-set takes one quoted name"},
      {"bank 0\nclass-set \"s\"\n", "t.plan:2: class-set belongs before the first bank block"},
      {"class-set \"s\"\n" + use, "t.plan:1: class-set \"s\" holds no class"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\nbank 0\n  window 0 exhaustive\n", "t.plan:1: no window names class-set \"s\" (classes \"s\")"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\n" + use + "    classes s\n",
       "t.plan:6: classes takes one or more quoted class-set names, not s"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\nbank 0\n  window 0 exhaustive\n    classes \"s\" \"s\"\n",
       "t.plan:5: class-set \"s\" given twice in this window (first at line 5)"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\nclass-set \"u\"\n  class \"a\" \"NOP\"\nbank 0\n  window 0 exhaustive\n"
       "    classes \"s\" \"u\"\n",
       "t.plan:7: class-set \"u\" gives class \"a\" the member \"NOP\", which the window's class already has"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\n" + use + "    classes\n",
       "t.plan:6: classes takes one or more quoted class-set names"},
      {"class-set \"s\"\n  class \"a\" \"NOP\"\n" + use + "  group 0-1\n    classes \"s\"\n",
       "t.plan:7: classes does not belong in a group block (group at line 6)"},
  };
  // The plan of each row is new, while `err` is carried over from the parses above and overwritten
  // by each failure.
  for (const Row& r : rows) {
    Plan p;
    EXPECT_FALSE(parse(r.text, p, err)) << r.text;
    EXPECT_EQ(err, r.message) << r.text;
  }
  // The set in a file of its own, named from another: each fault at its file and line.
  Plan p;
  EXPECT_FALSE(parse_files("p/top.plan", {{"p/top.plan", "include \"classes.plan\"\ninclude \"bank0.plan\"\n"},
                            {"p/classes.plan", "class-set \"s\"\n  class \"a\" \"NOP\"\n"},
                            {"p/bank0.plan", "bank 0\n  window 0 exhaustive\n    classes \"s\"\n    classes \"s\"\n"}},
                           p, err));
  // The first mention is in the same file as the repeat, yet its file is named: the short form
  // without a file is kept for lines of the top file, here p/top.plan.
  EXPECT_EQ(err, "p/bank0.plan:4: class-set \"s\" given twice in this window (first at line 3 of p/bank0.plan)");
}

namespace {

// The figures of a plan as text, without their lines: what a data move must keep.
std::string figures_of(const Plan& p) {
  std::string s;
  // Writes one line for each figure, such as "window 0/1 expect class c 0". The order of the list
  // is kept, so two plans with the same figures in another order within a block count as
  // different.
  auto expects = [&](const std::string& where, const std::vector<Expect>& list) {
    for (const Expect& e : list) {
      s += where + " expect " + e.name;
      for (const std::string& a : e.args) s += " " + a;
      s += "\n";
    }
  };
  auto notes = [&](const std::string& where, const std::vector<std::string>& list) {
    for (const std::string& n : list) s += where + " note " + n + "\n";
  };
  // The classes sit in a map and come out sorted by name, so the order of the class lines does not
  // matter. The order of the members within a class does.
  auto classes = [&](const std::string& where, const std::map<std::string, std::vector<std::string>>& list) {
    for (const auto& kv : list) {
      s += where + " class " + kv.first;
      for (const std::string& m : kv.second) s += " " + m;
      s += "\n";
    }
  };
  expects("plan", p.expects);
  // Routine figures given at plan level are kept in a list apart from the plan's other figures. A
  // plan may therefore mix the two kinds of lines in different ways and still give the same text.
  expects("routines", p.routine_expects);
  notes("plan", p.notes);
  classes("plan", p.classes);
  for (const auto& b : p.banks) {
    expects("bank " + std::to_string(b.first), b.second.expects);
    notes("bank " + std::to_string(b.first), b.second.notes);
  }
  // The key is the pair of bank and window, written as "bank/window". Since the map is ordered,
  // windows opened in a different order or from different files come out alike.
  for (const auto& w : p.windows) {
    const std::string where = "window " + std::to_string(w.first.first) + "/" + std::to_string(w.first.second);
    expects(where, w.second.expects);
    notes(where, w.second.notes);
    classes(where, w.second.classes);
  }
  // Groups and routines are lists, not maps, so they appear in the order in which the plan gives
  // them, and that order is part of the comparison.
  for (const GroupPlan& g : p.groups) {
    const std::string where = "group " + std::to_string(g.bank) + "/" + std::to_string(g.first) + "-" + std::to_string(g.last);
    expects(where, g.expects);
    notes(where, g.notes);
  }
  for (const RoutinePlan& r : p.routines) {
    expects(r.name, r.expects);
    notes(r.name, r.notes);
  }
  return s;
}

}  // namespace

// A figures file holds the figures, classes and notes of blocks that the plan's other files
// open: the plan means the same as with those lines in the blocks, and anything else there is
// refused at its line.
TEST(Plan, FiguresFilesHoldOnlyFigures) {
  // The whole plan in one text. It is split below into the lines that say what to translate and
  // those that say what to expect, and both ways of writing it must give the same figures.
  const std::string inline_plan =
      "plan \"p\"\nexpect total-windows 2\nexpect routines 1\nnote \"on the whole\"\nclass-set \"s\"\n  class \"a\" \"NOP\"\n"
      "bank 0\n  expect unit-windows 2\n  note \"unit\"\n"
      "  window 0 exhaustive\n    classes \"s\"\n    class \"b\" \"HALT\"\n    expect cases 1024\n    note \"w0\"\n"
      "  window 1 sparse\n    coverage linear\n    class \"c\" \"DI\"\n    expect class \"c\" 0\n"
      "  group 0-1\n    expect cases 1024\n    note \"g\"\n"
      "routine 0000 vec_reset\n  subsystem \"start\"\n  expect instructions 3\n  note \"r\"\n";
  // The blocks are opened here without their figures, and the figures line comes last. It has to
  // follow the blocks, since a figures file can only name blocks that the plan has already opened.
  const std::string directives =
      "plan \"p\"\nbank 0\n  window 0 exhaustive\n  window 1 sparse\n    coverage linear\n"
      "routine 0000 vec_reset\n  subsystem \"start\"\nfigures \"f/figures.plan\"\n";
  // Blocks are named, not opened: a window line has its number without a kind, and a routine line
  // has the routine's name without an address. Class sets may be defined here as well, before the
  // windows that name them.
  const std::string figures =
      "# figures\nexpect total-windows 2\nnote \"on the whole\"\nclass-set \"s\"\n  class \"a\" \"NOP\"\n"
      "expect routines 1\nbank 0\n  expect unit-windows 2\n  note \"unit\"\n"
      "  window 0\n    classes \"s\"\n    class \"b\" \"HALT\"\n    expect cases 1024\n    note \"w0\"\n"
      "  window 1\n    class \"c\" \"DI\"\n    expect class \"c\" 0\n  group 0-1\n    expect cases 1024\n    note \"g\"\n"
      "routine vec_reset\n  expect instructions 3\n  note \"r\"\n";
  Plan one, two;
  std::string err;
  ASSERT_TRUE(parse(inline_plan, one, err)) << err;
  ASSERT_TRUE(parse_files("t.plan", {{"t.plan", directives}, {"f/figures.plan", figures}}, two, err)) << err;
  // Lines are left out of the compared text on purpose, as they must differ between the two ways
  // of writing the plan.
  EXPECT_EQ(figures_of(one), figures_of(two));
  // figures_of does not show coverage, so this checks separately that naming window 1 again in the
  // figures file left its coverage as the directives set it.
  EXPECT_EQ(two.windows.at({0, 1}).coverage.kind, Coverage::Linear);
  ASSERT_EQ(two.figures_files.size(), 1u);
  EXPECT_EQ(two.figures_files[0].path, "f/figures.plan");
  EXPECT_EQ(two.where(two.windows.at({0, 0}).expects[0].line), "f/figures.plan:13");
  // The block open at the figures line goes on after it.
  ASSERT_TRUE(parse_files("t.plan",
                          {{"t.plan", "bank 0\n  window 0 exhaustive\nfigures \"g.plan\"\n    expect cases 1024\n"},
                           {"g.plan", "bank 0\n  window 0\n    note \"n\"\n"}},
                          two, err))
      << err;
  // The one figure is the "cases" line that stands after the figures line in t.plan. The note from
  // g.plan is kept with the notes and is not counted here.
  EXPECT_EQ(two.windows.at({0, 0}).expects.size(), 1u);

  // The routine block is still open at the figures line, but the file does not inherit it: "window
  // 0" is reported as outside a bank block and "expect cases 3" as outside a window block, not as
  // misplaced in a routine. This differs from an include, whose statements carry on the open
  // blocks.
  const std::string top = "bank 0\n  window 0 exhaustive\n  window 1 sparse\nroutine 0000 vec_reset\nfigures \"g.plan\"\n";
  // Window 2 does exist in bank 0 and is refused only because `top` does not open it; the same
  // holds for bank 3 and func_0100. Each message names g.plan, not the figures line of the plan
  // that led to it.
  struct Row { std::string figures; const char* message; } rows[] = {
      {"bank 0\n  window 0\n    coverage linear\n", "g.plan:3: coverage does not belong in a figures file: it holds expect, note, class, class-set and classes lines, under bank, window, group and routine lines that name where they stand"},
      {"bank 0\n  window 2 sparse\n", "g.plan:2: window in a figures file takes the window number alone"},
      {"bank 0\n  window 2\n", "g.plan:2: bank 0 translates no window 2 (a figures file opens none)"},
      {"bank 3\n", "g.plan:1: bank 3 has no block in the plan (a figures file opens none)"},
      {"window 0\n", "g.plan:1: window outside a bank block"},
      {"routine func_0100\n", "g.plan:1: no routine func_0100 in the plan (a figures file opens none)"},
      {"routine vec_reset\n  falls-into 0008\n", "g.plan:2: falls-into does not belong in a figures file: it holds expect, note, class, class-set and classes lines, under bank, window, group and routine lines that name where they stand"},
      {"bank 0\n  override 0000 no-case\n", "g.plan:2: override does not belong in a figures file: it holds expect, note, class, class-set and classes lines, under bank, window, group and routine lines that name where they stand"},
      {"include \"h.plan\"\n", "g.plan:1: include does not belong in a figures file"},
      {"expect cases 3\n", "g.plan:1: window figure \"cases\" outside a window block"},
  };
  // The plan around the figures stays the same for all rows and is accepted up to its figures
  // line, so the fault must come from the row's own text.
  for (const Row& r : rows) {
    Plan p;
    EXPECT_FALSE(parse_files("t.plan", {{"t.plan", top}, {"g.plan", r.figures}}, p, err)) << r.figures;
    EXPECT_EQ(err, r.message) << r.figures;
  }
}
