/*
 * Holds the catalogue of figures a plan can state and the text rules for them. Each row of
 * figure_kinds names a figure with its scope, key, value shape and meaning, and may point to one
 * of the key checks defined before it. The lookups return pointers into that table, and
 * figure_table prints it as documentation. figure_key, figure_value and routine_figure_key turn a
 * stated figure into one fixed spelling, so that it can be compared with a generated figure as
 * plain text. figure_key and figure_value expect arguments whose number and form were checked
 * before the call.
 */
#include "recompiler/figures.h"
#include "recompiler/text.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include "recompiler/decode.h"
#include "recompiler/forms.h"
#include "common/number.h"

namespace qrc {

// Seven names, the number the prefix-group row of the catalogue carries too; a name added or
// dropped here means changing that row and its message. A chain such as DD FD has no name of its
// own, as it counts by its first byte.
bool is_prefix_group(const std::string& g) {
  return g == "none" || g == "CB" || g == "ED" || g == "DD" || g == "FD" || g == "DDCB" || g == "FDCB";
}
bool is_lead_byte(const std::string& g) { return g == "none" || g == "CB" || g == "ED" || g == "DD" || g == "FD"; }
bool is_region(const std::string& g) {
  return g == "window" || g == "slot0" || g == "slot1" || g == "slot2" || g == "ram";
}

// Reads a port key into an inclusive range: 7E gives lo = hi = 126 and 40-7F gives 64 to 127. C
// gives 256, one past the highest port byte, so it can never fall inside a written port range. lo
// and hi count only when the result is true, because a key such as 40-ZZ sets lo before it fails.
bool parse_port_key(const std::string& k, int& lo, int& hi) {
  if (k == "C") {
    lo = hi = 256;
    return true;
  }
  // The length test makes both digits compulsory, so 7 and 07F are refused; v stays as it was when
  // the text is refused.
  auto hex2 = [](const std::string& t, int& v) {
    uint64_t x = 0;
    if (t.size() != 2 || quivra::parse_unsigned(t, 16, 0xFF, x) != quivra::number_status::ok) return false;
    v = static_cast<int>(x);
    return true;
  };
  const size_t dash = k.find('-');
  if (dash == std::string::npos) {
    if (!hex2(k, lo)) return false;
    hi = lo;
    return true;
  }
  // A second dash stays in the right-hand part and fails its length test, so 10-20-30 is refused.
  // The last condition refuses a reversed range such as 7F-40 but takes a single port written as
  // 40-40.
  return hex2(k.substr(0, dash), lo) && hex2(k.substr(dash + 1), hi) && lo <= hi;
}

// Accepts one cost or two costs around a slash, each of one to three decimal digits: 7 and 7/12
// pass, while 7/, /12 and 7/12/3 fail. The digit limit also keeps the later std::stol in
// figure_key within range.
bool is_cost_key(const std::string& k) {
  const size_t slash = k.find('/');
  auto digits = [](const std::string& t) {
    if (t.empty() || t.size() > 3) return false;
    for (char c : t)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (slash == std::string::npos) return digits(k);
  return digits(k.substr(0, slash)) && digits(k.substr(slash + 1));
}

// The keys overlap: a case of kind next, repeat or halt is also one that goes on, and jp-indirect
// cases are terminal as well. So the counts over all keys can add up to more than the cases.
bool is_control_key(const std::string& g) {
  return g == "next" || g == "repeat" || g == "halt" || g == "jp-indirect" || g == "terminal" || g == "goes-on";
}
bool is_transfer_key(const std::string& g) { return g == "return" || is_region(g); }
// The first three names hold for both directions; the rest depend on out, because the same port
// can reach one device when written and another when read. A name from the wrong direction is
// refused, so sound is no key of port-in-device.
bool is_port_device(const std::string& g, bool out) {
  if (g == "control" || g == "video-data" || g == "video-control") return true;
  return out ? g == "sound" || g == "joypad" : g == "vcounter" || g == "hcounter" || g == "pad-a" || g == "pad-b";
}
bool is_continuation(const std::string& g) { return g == "RST" || g == "HALT" || g == "CALL"; }
// Here zero means displacement 0, a target right after the instruction, while self is displacement
// -2, since the two-byte instruction counts from its end. A self target is counted as backward
// too.
bool is_relative_key(const std::string& g) { return g == "backward" || g == "self" || g == "zero"; }
bool is_sign_key(const std::string& g) { return g == "negative" || g == "zero" || g == "positive"; }
// Only the spelling is checked, not whether such a function exists: a prefix sms_ or z80_, at
// least one more character, and nothing but lower-case letters, digits and underscores.
bool is_function_name(const std::string& f) {
  return (f.compare(0, 4, "sms_") == 0 || f.compare(0, 4, "z80_") == 0) && f.size() > 4 &&
         f.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

// Bits 6 and 7 pick one of four blocks of 64 ports, and bit 0 picks the device where a block has
// two: 7E is block 1 and even, so a read gives vcounter and a write gives sound. port has to be 0
// to 255; the 256 that stands for C in parse_port_key would land in the default case, so that form
// must be sorted out before the call.
std::string port_device(int port, bool out) {
  switch (port >> 6) {
    case 0: return "control";
    case 1: return out ? "sound" : (port & 1) ? "hcounter" : "vcounter";
    case 2: return (port & 1) ? "video-control" : "video-data";
    default: return out ? "joypad" : (port & 1) ? "pad-b" : "pad-a";
  }
}
// True for 3E and for C0 but not for 3F. These ports still have a name in port_device (control
// below 40, joypad from C0 up), so having a device name does not mean that the write reaches a
// device.
bool port_out_no_device(int port) { return port >= 0xC0 || (port < 0x40 && !(port & 1)); }

// Splits k at each plus sign and asks member about each part: DD+FD gives two members. A lone
// member, a repeated one or one that member refuses gives false, and out may then hold the parts
// read so far. An empty part, as in DD+, reaches member as an empty string, so member has to
// refuse it.
bool parse_plus_key(const std::string& k, bool (*member)(const std::string&), std::vector<std::string>& out) {
  out.clear();
  size_t from = 0;
  for (;;) {
    const size_t plus = k.find('+', from);
    const std::string m = k.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    if (!member(m)) return false;
    // Without this, DD+DD would pass the size test at the end as two members.
    for (const std::string& o : out)
      if (o == m) return false;
    out.push_back(m);
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  return out.size() >= 2;
}

// Tries the masks 1, 2, 4 up to 128 one at a time, so the accepted names come from departure_names
// itself. A ninth departure bit would need a longer loop, and the message of the departure row
// lists the names by hand, so it has to be kept in step.
bool is_departure(const std::string& g) {
  for (int k = 0; k < 8; ++k)
    if (departure_names(1u << k) == g) return true;
  return false;
}

std::string routine_port_text(int port) { return port == kPortRegC ? "(C)" : hx(static_cast<uint32_t>(port), 2); }

// Reads back the text form of a routine's port: (C) or two hexadecimal digits in capitals;
// anything else gives -1, 7f included. The digits are tested before std::stoul because that
// function takes a leading blank or sign and throws when it finds no digit.
int parse_routine_port(const std::string& t) {
  if (t == "(C)") return kPortRegC;
  auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  if (t.size() != 2 || !digit(t[0]) || !digit(t[1])) return -1;
  return static_cast<int>(std::stoul(t, nullptr, 16));
}

// Lists names in the order of the helper numbers, whatever order they were stated in, so equal
// sets give equal text. Bits from H_COUNT up are ignored, and an empty mask gives none.
std::string helper_list(uint32_t mask) {
  std::string s;
  for (int h = 0; h < H_COUNT; ++h)
    if (mask & (1u << h)) s += (s.empty() ? "" : " ") + std::string(helper_name(h));
  return s.empty() ? "none" : s;
}

namespace {

// Key checks of the catalogue's entries that the predicates above do not give as they stand.
bool is_port_key(const std::string& k) {
  int lo, hi;
  return parse_port_key(k, lo, hi);
}
bool is_in_device(const std::string& k) { return is_port_device(k, false); }
bool is_out_device(const std::string& k) { return is_port_device(k, true); }
// Takes letters of either case, as figure_key later writes a stores-to address in capitals. The
// cast keeps std::isxdigit defined for bytes above 7F, which can be negative as char.
bool is_address_key(const std::string& k) {
  return k.size() == 4 && std::all_of(k.begin(), k.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}
bool is_prefix_groups(const std::string& k) {
  std::vector<std::string> members;
  return parse_plus_key(k, [](const std::string& g) { return is_prefix_group(g); }, members);
}
bool is_family_key(const std::string& k) { return family_by_name(k) >= 0; }
bool is_form_key(const std::string& k) { return form_of_census_name(k) != nullptr; }
bool is_variant_key(const std::string& k) { return is_variant_name(k); }
// A plus sign is no legal character of a function name, so the split cannot cut a name in two.
bool is_function_sum(const std::string& k) {
  std::vector<std::string> members;
  return parse_plus_key(k, [](const std::string& f) { return is_function_name(f); }, members);
}

}  // namespace

// The table is built on the first call and never changes after, so pointers and references to its
// rows stay valid while the program runs; figure_kind and the map in plan_figure_kind rely on
// that. Both lookups take the first row that fits, so a second row with the same name in the same
// scope would never be found.
const std::vector<FigureKind>& figure_kinds() {
  using S = FigureScope;
  using K = FigureKey;
  using V = FigureValue;
  using C = FigureSource;
  using B = FigureBound;
  // Each row gives name, scope, key, value shape, syntax, meaning and source, then the bound, a
  // number of keys, a figure the bound refers to, the key check and its message, which many rows
  // leave out. An empty meaning joins a row to the one before it in figure_table, so the order of
  // rows matters: port-in must stay right behind port-out. The texts go into a Markdown table as
  // they are, so a vertical bar in one would split its cell.
  static const std::vector<FigureKind> kinds = {
      {"cases", S::Window, K::None, V::Count, "",
       "cases in the window",
       C::Layout},
      {"without-case", S::Window, K::None, V::Count, "",
       "addresses of the window without a case (1,024 − cases)",
       C::Layout},
      {"holes", S::Window, K::None, V::Count, "",
       "addresses without a case between the first and the last case",
       C::Layout},
      {"first", S::Window, K::None, V::Address, "",
       "first and last case address, within the window (`none` for an empty window)",
       C::Layout},
      {"last", S::Window, K::None, V::Address, "",
       "",
       C::Layout},
      {"compared", S::Window, K::None, V::Count, "",
       "bytes compared by all byte checks together",
       C::Layout},
      {"covered", S::Window, K::None, V::Count, "",
       "distinct addresses covered by the window's cases' bytes (bytes past the window included)",
       C::Layout},
      {"lengths", S::Window, K::None, V::Lengths, "a b c d [e ...]",
       "cases by instruction length 1, 2, 3, 4 (5 ...) bytes; trailing zeros may be left out",
       C::Layout},
      {"inside", S::Window, K::None, V::Count, "",
       "cases whose address lies inside the bytes of an earlier case of the same unit",
       C::Layout, B::Cases},
      {"past-end", S::Window, K::None, V::Count, "",
       "cases whose instruction runs past the window's last address",
       C::Layout, B::Cases},
      {"port-out", S::Window, K::None, V::Count, "",
       "cases that write, read a port",
       C::Ports, B::Cases},
      {"port-in", S::Window, K::None, V::Count, "",
       "",
       C::Ports, B::Cases},
      {"two-cost", S::Window, K::None, V::Count, "",
       "cases with two costs (taken / not taken, repeating / done)",
       C::Census, B::Cases},
      {"r2", S::Window, K::None, V::Count, "",
       "cases whose R step is 2 or more",
       C::Census, B::Cases},
      {"entries", S::Window, K::None, V::Count, "",
       "entry addresses that lie in the window",
       C::Layout},
      {"helpers", S::Window, K::None, V::Helpers, "h ...",
       "the helper copies the window's cases call (`none` for none)",
       C::Census},
      {"family", S::Window, K::Quoted, V::Count, "\"NAME\" N",
       "cases of a family (names below)",
       C::Census, B::KeysToCases, F_COUNT, nullptr, is_family_key, "unknown family"},
      {"form", S::Window, K::Quoted, V::Count, "\"NAME\" N",
       "cases of one form, named as the renderings name them: `\"LD r,r'\"`, `\"ADD (IY+d)\"`, `\"JR cc,e\"`, `\"BIT b,(HL)\"`, `\"SLA (IX+d) with a register copy\"`, ...; a DD or FD prefix on a form that does not use HL is `\"prefix + FORM\"`, a chain `\"chain + FORM\"`. The names are the rows of the recompiler's form table (`quivra-recompiler --forms` lists them); any other name fails at its line",
       C::Census, B::KeysToCases, 0, nullptr, is_form_key, "unknown form"},
      {"filler-not-rst", S::Window, K::None, V::Count, "",
       "filler window: addresses not holding FF",
       C::Census},
      {"variant", S::Window, K::Quoted, V::Count, "\"NAME\" N",
       "cases of one variant: the form name with its register, pair, condition, bit and restart fields filled in, as the decoder writes them: `\"JR NZ,e\"`, `\"RST 38h\"`, `\"LD B,(IY+d)\"`, `\"ADD B\"` (ALU forms leave out the accumulator, as the form names do), `\"PUSH AF\"`, `\"BIT 7,(HL)\"`, `\"prefix + POP BC\"`, `\"chain + prefix + LD BC,nn\"`, `\"LD IXH,IXL\"`, `\"RLC (IX+d),B\"`. Immediates stay `n`, `nn`, `e`, `d`. A name the decoder never gives fails at its line",
       C::Census, B::KeysToCases, 0, nullptr, is_variant_key, "unknown variant"},
      {"distinct-forms", S::Window, K::None, V::Count, "",
       "how many different forms, variants the window's cases are",
       C::Census, B::Cases},
      {"distinct-variants", S::Window, K::None, V::Count, "",
       "",
       C::Census, B::Cases},
      {"class", S::Window, K::Class, V::Count, "\"NAME\" N",
       "cases of a census class defined by `class` (members: forms or variants)",
       C::Census},
      {"class-variants", S::Window, K::Class, V::Count, "\"NAME\" N",
       "how many different variants the class's cases are",
       C::Census},
      {"conditional", S::Window, K::None, V::Count, "",
       "cases of a conditional form: JR cc, JP cc, CALL cc, RET cc, DJNZ (two paths; block repeats are not counted, unlike `two-cost`)",
       C::Census, B::Cases},
      {"departure", S::Window, K::Word, V::Count, "D N",
       "cases of a form with departure D from the chip (`quivra-recompiler --forms` lists them per form): `chip-wz` (WZ kept where the chip sets it), `push-order` (a pushed word written low byte first), `xy-from-h`, `xy-no-q`, `repeat-xy`, `repeat-hpv`, `port-time`, `im-ignored`",
       C::Census, B::None, 0, nullptr, is_departure, "departure must be chip-wz, xy-from-h, xy-no-q, repeat-xy, repeat-hpv, push-order, port-time or im-ignored"},
      {"calls", S::Window, K::Word, V::Count, "FUNCTION N",
       "cases whose code calls FUNCTION (`sms_read8`, `sms_write16`, `sms_io_out`, `z80_add8`, ...) at least once; the byte check's reads are not counted",
       C::Calls, B::None, 0, nullptr, is_function_name, "figure \"calls\" names a function sms_... or z80_..."},
      {"call-sites", S::Window, K::Word, V::Count, "FUNCTION N",
       "calls of FUNCTION written in the cases' code (a case that reads twice counts 2)",
       C::Calls, B::None, 0, nullptr, is_function_name, "figure \"call-sites\" names a function sms_... or z80_..."},
      {"t-states", S::Window, K::Word, V::Count, "T[/T2] N",
       "cases whose cost is T (one cost), or T on the path that goes on and T2 on the path that jumps or repeats (`7/12` JR cc, `5/11` RET cc, `16/21` LDIR)",
       C::Census, B::KeysToCases, 0, nullptr, is_cost_key, "t-states takes T or T/T2"},
      {"form-t", S::Window, K::Quoted, V::Costs, "\"FORM\" K ...",
       "the costs (`T` or `T/T2`) of the cases of that form, each once: the taken and not-taken counts of a form",
       C::Census, B::None, 0, nullptr, is_form_key, "unknown form"},
      {"prefix-group", S::Window, K::Word, V::Count, "G N",
       "cases by their leading bytes: `none`, `CB`, `ED`, `DD`, `FD`, `DDCB`, `FDCB` (a chain by its first byte)",
       C::Census, B::KeysToCases, 7, nullptr, is_prefix_group, "prefix group must be none, CB, ED, DD, FD, DDCB or FDCB"},
      {"lead-byte", S::Window, K::Word, V::Count, "G N",
       "cases by their first byte only: `none`, `CB`, `ED`, `DD`, `FD` (DD CB counts as DD)",
       C::Census, B::KeysToCases, 5, nullptr, is_lead_byte, "lead byte must be none, CB, ED, DD or FD"},
      {"covered-inside", S::Window, K::None, V::Count, "",
       "distinct addresses of the window itself covered by its cases' bytes (`covered` without the bytes past the window)",
       C::Layout},
      {"covered-ranges", S::Window, K::None, V::RangeList, "LO-HI ...",
       "the maximal runs of covered addresses (bytes past the window included), or `none`",
       C::Layout},
      {"covered-range-count", S::Window, K::None, V::Count, "",
       "how many such runs",
       C::Layout},
      {"inside-window", S::Window, K::None, V::Count, "",
       "cases whose address lies inside the bytes of another case of the same window",
       C::Layout, B::Cases},
      {"inside-at", S::Window, K::None, V::AddressList, "A ...",
       "the addresses of the `inside` cases, or `none`",
       C::Layout},
      {"runs", S::Window, K::None, V::Count, "",
       "runs of cases: a run starts at a case that no case of the window goes on into (a case that goes on into it ends exactly there); the starts, or `none`",
       C::Layout, B::Cases},
      {"run-starts", S::Window, K::None, V::AddressList, "A ...",
       "",
       C::Layout},
      {"straight-on", S::Window, K::None, V::Count, "",
       "cases met by decoding instruction after instruction from the window's first address, over the window's cases, until an address without a case or past the window",
       C::Layout, B::Cases},
      {"straight-next", S::Window, K::None, V::Address, "A",
       "the address where that straight decode stops (the address after its last instruction)",
       C::Layout},
      {"straight-inside", S::Window, K::None, V::Count, "",
       "cases of the window that start inside an instruction of that straight decode",
       C::Layout, B::Cases},
      {"entries-inside", S::Window, K::None, V::Count, "",
       "entry addresses of the window that lie inside the bytes of another case of the unit",
       C::Layout},
      {"no-predecessor", S::Window, K::None, V::Count, "",
       "cases that no case of the unit goes on into or names as a static target (roots)",
       C::Layout, B::Cases},
      {"entered-from-outside", S::Window, K::None, V::Count, "",
       "cases that a case of another window of the unit goes on into or names as its target",
       C::Layout, B::Cases},
      {"targets", S::Window, K::Word, V::Count, "R N",
       "cases whose static target (JR, JR cc, DJNZ, JP, JP cc, CALL, CALL cc) lies in region R: `window` (this window), `slot0` (0000-3FFF), `slot1` (4000-7FFF), `slot2` (8000-BFFF outside this window), `ram` (C000-FFFF)",
       C::Flow, B::None, 0, nullptr, is_region, "region must be window, slot0, slot1, slot2 or ram"},
      {"distinct-targets", S::Window, K::Word, V::Count, "R N",
       "distinct target addresses in region R",
       C::Flow, B::None, 0, nullptr, is_region, "region must be window, slot0, slot1, slot2 or ram"},
      {"port-in-at", S::Window, K::Word, V::Count, "P N",
       "port cases by port: P is `XX` (IN A,(n), OUT (n),A to that port), `XX-YY` (a range of such ports) or `C` (the forms that take the port from C: IN r,(C), OUT (C),r, INI, OUTI and their kin)",
       C::Ports, B::None, 0, nullptr, is_port_key, "port must be C, XX or XX-YY (hexadecimal)"},
      {"port-out-at", S::Window, K::Word, V::Count, "P N",
       "",
       C::Ports, B::None, 0, nullptr, is_port_key, "port must be C, XX or XX-YY (hexadecimal)"},
      {"control", S::Window, K::Word, V::Count, "K N",
       "cases by the kind of control they have: `next` (no transfer: goes on with the next instruction; a text's \"falls through\"), `repeat` (block repeats, LDIR and kin), `halt` (HALT), `jp-indirect` (JP (HL), JP (IX), JP (IY)), `terminal` (never goes on: JP nn, JR e, RET, RETI, RETN, JP (HL/IX/IY); a text's \"unconditional transfer\" or \"terminal transfer\"), `goes-on` (every other case: it can continue at the next address, also after a condition, a call, a restart, a halt or a repeat). `goes-on` + `terminal` = cases",
       C::Flow, B::Cases, 0, nullptr, is_control_key, "control kind must be next, repeat, halt, jp-indirect, terminal or goes-on"},
      {"transfers", S::Window, K::Word, V::Count, "R N",
       "cases that transfer control, each counted once by its destination (a conditional one by its target): R is a region of `targets` for the static target of JR, JR cc, DJNZ, JP, JP cc, CALL, CALL cc and for the vector of RST p (`slot0`, unlike `targets`), or `return` for RET, RET cc, RETI, RETN. JP (HL) counts nowhere",
       C::Flow, B::KeysToCases, 0, nullptr, is_transfer_key, "transfers go to window, slot0, slot1, slot2, ram or return"},
      {"relative", S::Window, K::Word, V::Count, "K N",
       "relative transfers (JR e, JR cc,e, DJNZ e) by target: `backward` (at or before the case's own address), `self` (the case's own address), `zero` (displacement 0: the address right after it)",
       C::Flow, B::Cases, 0, nullptr, is_relative_key, "relative takes backward, self or zero"},
      {"displacements", S::Window, K::Word, V::Count, "K N",
       "cases with an (IX+d) or (IY+d) operand by the sign of d: `negative`, `zero`, `positive`",
       C::Flow, B::Cases, 0, nullptr, is_sign_key, "displacements takes negative, zero or positive"},
      {"uncased-operand", S::Window, K::None, V::Count, "",
       "addresses of the window without a case that a case of the window covers (operand bytes of multi-byte cases that start no case)",
       C::Layout},
      {"uncased-gap", S::Window, K::None, V::Count, "",
       "addresses of the window that no case of the window covers (`uncased-operand` + `uncased-gap` = `without-case`)",
       C::Layout},
      {"gaps", S::Window, K::None, V::Count, "",
       "the maximal stretches of `uncased-gap` addresses: how many, their sizes in address order (`none`), the longest (0 without one)",
       C::Layout},
      {"gap-sizes", S::Window, K::None, V::CountList, "N ...",
       "",
       C::Layout},
      {"longest-gap", S::Window, K::None, V::Count, "",
       "",
       C::Layout},
      {"covered-run-sizes", S::Window, K::None, V::CountList, "N ...",
       "the sizes of the `covered-ranges`, in address order (`none`)",
       C::Layout},
      {"last-byte", S::Window, K::None, V::Address, "A",
       "the highest address the window's cases cover (their byte checks read), `none` without cases",
       C::Layout},
      {"past-end-bytes", S::Window, K::None, V::Count, "",
       "bytes compared past the window's last address, by all its cases together",
       C::Layout},
      {"wz-writes", S::Window, K::None, V::Count, "",
       "cases whose form writes WZ (16-bit ADD, ADC, SBC; EX (SP),HL/IX/IY)",
       C::Census, B::Cases},
      {"prefix-groups", S::Window, K::Word, V::Count, "G+G... N",
       "cases of any of the prefix groups joined by `+` (`DD+FD`, `DDCB+FDCB`): a text that does not split DD from FD",
       C::Census, B::Cases, 0, nullptr, is_prefix_groups, "prefix-groups takes two or more prefix groups joined by +, as DD+FD"},
      {"port-in-device", S::Window, K::Word, V::Count, "D N",
       "IN A,(n) and OUT (n),A cases by the device their port reaches in the runtime's port map: `control` (00-3F; reads answer FF), `vcounter`, `hcounter` (reads of 40-7F, even, odd), `sound` (writes of 40-7F), `video-data`, `video-control` (80-BF, even, odd: the data port, the control port or status register), `pad-a`, `pad-b` (reads of C0-FF, even, odd), `joypad` (writes of C0-FF). Port cases that take the port from C count nowhere",
       C::Ports, B::KeysWithin, 0, "port-in", is_in_device, "port-in-device must be control, vcounter, hcounter, video-data, video-control, pad-a or pad-b"},
      {"port-out-device", S::Window, K::Word, V::Count, "D N",
       "",
       C::Ports, B::KeysWithin, 0, "port-out", is_out_device, "port-out-device must be control, sound, video-data, video-control or joypad"},
      {"port-out-no-device", S::Window, K::None, V::Count, "",
       "OUT (n),A cases whose write reaches no device (an even port of 00-3F, a port of C0-FF): a text's \"selects no device\", \"ignored\", \"only counted\"",
       C::Ports, B::Cases},
      {"roots", S::Window, K::None, V::Count, "",
       "decode roots: cases at an address that is the fall-through address of no case of the unit (every root starts a run, so `roots` ≤ `runs`)",
       C::Layout, B::Cases},
      {"targeted", S::Window, K::None, V::Count, "",
       "cases that a case of the unit names as its static target (JR, JR cc, DJNZ, JP, JP cc, CALL, CALL cc): a text's \"static transfer targets within the bank\"",
       C::Layout, B::Cases},
      {"targeted-from-outside", S::Window, K::None, V::Count, "",
       "cases that a case of another window of the unit (outside the group, in a group block) names as its static target",
       C::Layout, B::Cases},
      {"stores-to", S::Window, K::Word, V::Count, "A N",
       "cases that store to the fixed address A (four hexadecimal digits): LD (nn),A at nn, a 16-bit LD (nn),rr at nn and nn + 1 (`stores-to FFFF 3`: stores to the slot-2 mapper register)",
       C::Flow, B::Cases, 0, nullptr, is_address_key, "stores-to takes an address of four hexadecimal digits"},
      {"goes-on-uncased", S::Window, K::None, V::Count, "",
       "cases that can go on (`control goes-on`) to an address where the unit has no case",
       C::Layout, B::Cases},
      {"only-after", S::Window, K::Word, V::Count, "K N",
       "sparse and filler windows: cases of the decoding from the entries that exist only through the continuation after K (`RST` for RST p, `HALT`, `CALL` for CALL nn): the decoding that does not follow the next address after K does not reach them",
       C::Layout, B::Cases, 0, nullptr, is_continuation, "only-after takes RST, HALT or CALL"},
      {"tail-calls", S::Window, K::Word, V::Count, "FUNCTION N",
       "cases whose operation ends with a call of FUNCTION (its last act, inside the form's block too: the store of a single-byte store and the write-back of INC (HL), SET b,(IX+d), RLC (HL), ...; the compare of every CP). A call followed by a register or flag assignment (RLD, the forms with a register copy) or assigned itself (ADD, LD r,(HL)) ends nothing",
       C::Calls, B::Cases, 0, nullptr, is_function_name, "figure \"tail-calls\" names a function sms_... or z80_..."},
      {"family-calls", S::Window, K::FamilyFunction, V::Count, "\"FAMILY\" FUNCTION N",
       "cases of a family whose code calls FUNCTION (as `calls`): `family-calls \"8-bit loads\" sms_read8 54`",
       C::Calls, B::Cases, 0, nullptr, is_family_key, "unknown family"},
      {"calls-any", S::Window, K::Word, V::Count, "F+F... N",
       "cases whose code calls at least one of the functions joined by `+` (`sms_read8+sms_read16`: the cases that read memory beyond their byte check)",
       C::Calls, B::Cases, 0, nullptr, is_function_sum, "calls-any takes two or more functions joined by +, as sms_read8+sms_read16"},
      {"unit-cases", S::Unit, K::None, V::Count, "",
       "cases of the unit",
       C::UnitCount},
      {"unit-windows", S::Unit, K::None, V::Count, "",
       "window functions of the unit",
       C::UnitCount},
      {"unit-helpers", S::Unit, K::None, V::Helpers, "h ...",
       "the helper copies the unit carries (those its cases call)",
       C::UnitCount},
      {"unit-exhaustive-windows", S::Unit, K::None, V::Count, "",
       "exhaustive windows of the unit, and their cases",
       C::UnitCount},
      {"unit-exhaustive-cases", S::Unit, K::None, V::Count, "",
       "",
       C::UnitCount},
      {"unit-sparse-windows", S::Unit, K::None, V::Count, "",
       "sparse and filler windows of the unit, and their cases",
       C::UnitCount},
      {"unit-sparse-cases", S::Unit, K::None, V::Count, "",
       "",
       C::UnitCount},
      {"unit-filler-windows", S::Unit, K::None, V::Count, "",
       "filler windows of the unit",
       C::UnitCount},
      {"unit-dispatch-entries", S::Unit, K::None, V::Count, "",
       "entries of the unit's dispatch table: one per window from its first (0, 16 or 32) to 47",
       C::UnitCount},
      {"unit-dispatch-misses", S::Unit, K::None, V::Count, "",
       "entries of that table without a window function",
       C::UnitCount},
      {"total-cases", S::Translation, K::None, V::Count, "",
       "cases, window functions of all sixteen units",
       C::Totals},
      {"total-windows", S::Translation, K::None, V::Count, "",
       "",
       C::Totals},
      {"unit-table", S::Translation, K::None, V::Counts16, "N0 ... N15",
       "the cases of each unit, bank order",
       C::UnitCount},
      {"total-exhaustive-windows", S::Translation, K::None, V::Count, "",
       "exhaustive windows, and their cases",
       C::Totals},
      {"total-exhaustive-cases", S::Translation, K::None, V::Count, "",
       "",
       C::Totals},
      {"total-sparse-windows", S::Translation, K::None, V::Count, "",
       "sparse and filler windows, and their cases",
       C::Totals},
      {"total-sparse-cases", S::Translation, K::None, V::Count, "",
       "",
       C::Totals},
      {"total-filler-windows", S::Translation, K::None, V::Count, "",
       "filler windows",
       C::Totals},
      {"total-inside-exhaustive", S::Translation, K::None, V::Count, "",
       "cases of exhaustive windows, of sparse and filler windows, that begin inside the bytes of an instruction that begins at a lower address of the same unit: the windows' `inside` summed by kind",
       C::Totals},
      {"total-inside-sparse", S::Translation, K::None, V::Count, "",
       "",
       C::Totals},
      {"total-full-sparse-windows", S::Translation, K::None, V::Count, "",
       "sparse and filler windows with a case at each of their 1,024 addresses",
       C::Totals},
      {"total-helper-copies", S::Translation, K::None, V::Count, "",
       "helper copies of all units (the sizes of the sixteen `unit-helpers` lists)",
       C::Totals},
      {"first-shared-01", S::Translation, K::None, V::Count, "",
       "slot-2 windows (32-47) that banks 0 and 1 both translate and whose first cases lie at the same address in both",
       C::Totals},
      {"first-at-shared", S::Translation, K::None, V::Count, "",
       "windows of banks 2-15 whose first case lies at one of those addresses, past the window's first address (a window that begins at its first address, as every exhaustive window does, begins there whatever the entries, and is not counted)",
       C::Totals},
      {"instructions", S::Routine, K::None, V::Count, "N",
       "instructions rendered (an inline copy of another routine's code counts)",
       C::RoutineBody},
      {"call-instructions", S::Routine, K::None, V::Count, "N",
       "CALL nn, CALL cc,nn and RST p instructions (each a native call and the unwinding check)",
       C::RoutineBody},
      {"rst-38", S::Routine, K::None, V::Count, "N",
       "RST 38 instructions",
       C::RoutineBody},
      {"tail-jumps", S::Routine, K::None, V::Count, "N",
       "JP nn and JP cc,nn to another routine's entry, and JP (HL) in tail form",
       C::RoutineBody},
      {"jp-hl-calls", S::Routine, K::None, V::Count, "N",
       "JP (HL) in call form",
       C::RoutineBody},
      {"call-targets", S::Routine, K::None, V::SiteNames, "NAME ... or `none`",
       "the routines called natively, one name per call site, any order (`vec_irq` for RST 38, `call_by_address` for JP (HL) in call form)",
       C::RoutineBody},
      {"callees", S::Routine, K::None, V::Names, "NAME ... or `none`",
       "the same, each routine once",
       C::RoutineBody},
      {"calls-to", S::Routine, K::None, V::NameCount, "NAME N",
       "the call sites that call NAME",
       C::RoutineBody},
      {"tails", S::Routine, K::None, V::Names, "NAME ... or `none`",
       "the routines ended in by a tail call, each once (`call_by_address` for JP (HL))",
       C::RoutineBody},
      {"ports-in", S::Routine, K::None, V::Ports, "P ... or `none`",
       "the ports its instructions read / write: two hex digits, `(C)` for the port in register C",
       C::RoutineBody},
      {"ports-out", S::Routine, K::None, V::Ports, "P ... or `none`",
       "",
       C::RoutineBody},
      {"port-in-sites", S::Routine, K::None, V::PortCount, "P N",
       "the instructions that read / write port P",
       C::RoutineBody},
      {"port-out-sites", S::Routine, K::None, V::PortCount, "P N",
       "",
       C::RoutineBody},
      {"inside-routine", S::Routine, K::None, V::Name, "NAME",
       "the entry lies in the code of routine NAME (on one of its instructions or in one of its bytes)",
       C::RoutineBody},
      {"path", S::Routine, K::None, V::Path, "I C \"label\"",
       "a run from the entry to an exit (RET, RET cc, RETN, a tail call, the unwinding check's return) of I instructions in C cycles, taking each loop whose head lies on its way any number of times; I or C may be `-` (any number), not both",
       C::RoutineBody},
      {"loop", S::Routine, K::None, V::Path, "I C \"label\"",
       "one more pass of a loop takes I instructions and C cycles",
       C::RoutineBody},
      {"routines", S::Routines, K::None, V::Count, "",
       "routine statements",
       C::RoutineSet},
      {"subsystem-routines", S::Routines, K::Quoted, V::Count, "\"NAME\" N",
       "routines of the subsystem NAME (`subsystem`)",
       C::RoutineSet},
      {"renderings", S::Routines, K::None, V::Count, "",
       "the routines' `instructions` added up",
       C::RoutineSet, B::RoutineSum, 0, "instructions"},
      {"distinct-addresses", S::Routines, K::None, V::Count, "",
       "addresses rendered at least once",
       C::RoutineSet},
      {"routine-call-sites", S::Routines, K::None, V::Count, "",
       "the routines' `call-instructions` added up",
       C::RoutineSet, B::RoutineSum, 0, "call-instructions"},
      {"rst-38-sites", S::Routines, K::None, V::Count, "",
       "the routines' `rst-38` added up",
       C::RoutineSet, B::RoutineSum, 0, "rst-38"},
      {"jp-hl-call-sites", S::Routines, K::None, V::Count, "",
       "the routines' `jp-hl-calls` added up",
       C::RoutineSet, B::RoutineSum, 0, "jp-hl-calls"},
      {"tail-call-sites", S::Routines, K::None, V::Count, "",
       "the routines' `tail-jumps` added up",
       C::RoutineSet, B::RoutineSum, 0, "tail-jumps"},
      {"tail-routines", S::Routines, K::None, V::Count, "",
       "routines with a JP (HL) in tail form (`tails` names `call_by_address`)",
       C::RoutineSet},
  };
  return kinds;
}

namespace {

// These two scopes are kept out of plan_figure_kind and have lookups of their own, so a name such
// as path or routines gives null there.
bool routine_scope(FigureScope s) { return s == FigureScope::Routines || s == FigureScope::Routine; }

}  // namespace

const FigureKind* figure_kind(const std::string& name, FigureScope scope) {
  for (const FigureKind& k : figure_kinds())
    if (k.scope == scope && name == k.name) return &k;
  return nullptr;
}

// Finds a figure by name alone, in any scope but the two routine ones; routine names and unknown
// names give null.
const FigureKind* plan_figure_kind(const std::string& name) {
  // Asked once or more for every figure a plan states (tens of thousands): looked up by name.
  static const std::unordered_map<std::string, const FigureKind*> by_name = [] {
    // The map stores addresses of catalogue rows, which works because figure_kinds returns a
    // reference to one static table; returning a copy there would leave these pointers dangling.
    std::unordered_map<std::string, const FigureKind*> m;
    for (const FigureKind& k : figure_kinds())
      if (!routine_scope(k.scope)) m.emplace(k.name, &k);  // the first of a name, as a search finds
    return m;
  }();
  const auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

const FigureKind* routine_figure_kind(const std::string& name) { return figure_kind(name, FigureScope::Routine); }
const FigureKind* routines_figure_kind(const std::string& name) { return figure_kind(name, FigureScope::Routines); }

// Goes through the rows of one scope and gathers names until a row with its own meaning starts;
// the gathered group is then written as one table line. So port-out and port-in become one line
// with both names and the shared meaning.
std::string figure_table(FigureScope scope) {
  const bool routine = scope == FigureScope::Routine;
  std::string t = routine ? "| figure | values | the body's |\n|---|---|---|\n" : "| figure | value |\n|---|---|\n";
  std::string names, syntax, meaning;
  // Writes the group gathered so far. With no names yet, as before the first group, it does
  // nothing; clearing names afterwards opens the next group, while syntax and meaning are replaced
  // when that group starts.
  auto row = [&]() {
    if (names.empty()) return;
    t += "| " + names + " | " + (routine ? syntax + " | " : std::string()) + meaning + " |\n";
    names.clear();
  };
  for (const FigureKind& k : figure_kinds()) {
    if (k.scope != scope) continue;
    // A non-empty meaning starts a new group, so the old one has to be written before syntax and
    // meaning are overwritten. A row with an empty meaning skips this and joins the open group,
    // and in the routine table its own syntax is not shown.
    if (*k.meaning) {
      row();
      syntax = k.syntax;
      meaning = k.meaning;
    }
    // In the routine table the syntax has a column of its own, so a name stands alone there;
    // elsewhere it follows the name inside the same code marks, as in t-states T[/T2] N.
    const std::string shown = routine || !*k.syntax ? std::string(k.name) : std::string(k.name) + " " + k.syntax;
    names += (names.empty() ? "`" : ", `") + shown + "`";
  }
  // No further row follows to write the last group, so it is written here.
  row();
  return t;
}

// Builds the text under which a generated figure is looked up: the name alone, or the name and its
// key, without the stated value. A stated port-in-at bf 3 gives port-in-at BF, and t-states 07/12
// 2 gives t-states 7/12. A keyed figure must have its key among the arguments, as args[0] is read
// without a test; an unknown name gives the name alone.
std::string figure_key(const Expect& e) {
  const FigureKind* kind = plan_figure_kind(e.name);
  if (!kind || kind->key == FigureKey::None) return e.name;
  std::string k = e.args[0];
  // Keys in the generated figures' own spelling: ports in capitals, costs without leading zeros.
  if (e.name == "port-in-at" || e.name == "port-out-at" || e.name == "stores-to")
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each cost goes through a number so that 011 and 11 give the same key. std::stol throws on text
  // without a number, so the key must have passed is_cost_key.
  if (e.name == "t-states") {
    const size_t d = k.find('/');
    k = d == std::string::npos ? std::to_string(std::stol(k))
                               : std::to_string(std::stol(k.substr(0, d))) + "/" + std::to_string(std::stol(k.substr(d + 1)));
  }
  // family-calls has a two-part key: the family, then the function, joined by a blank. The count
  // follows as a third argument and stays out.
  if (kind->key == FigureKey::FamilyFunction && e.args.size() > 1) k += " " + e.args[1];
  return e.name + " " + k;
}

namespace {

std::string address_list(const std::set<int>& s) {
  std::string out;
  for (int a : s) out += (out.empty() ? "" : " ") + h4(static_cast<uint32_t>(a));
  return out.empty() ? "none" : out;
}

}  // namespace

// Writes the stated value in the spelling of the generated one, so that changed_figures can
// compare text: a count of 007 becomes 7. The key arguments are cut off first, then the value's
// shape decides the rule. At least one value argument must remain for the count and address
// shapes, which read v[0]. A name that plan_figure_kind does not know is treated as a count.
std::string figure_value(const Expect& e) {
  const FigureKind* kind = plan_figure_kind(e.name);
  std::vector<std::string> v = e.args;
  // The first argument of a keyed figure is its key. For family-calls with the arguments family,
  // function and 54, this removal and the next leave just 54.
  if (kind && kind->key != FigureKey::None) v.erase(v.begin());
  if (kind && kind->key == FigureKey::FamilyFunction && v.size() > 1) v.erase(v.begin());
  auto joined = [](const std::vector<std::string>& x) {
    std::string s;
    for (const auto& a : x) s += (s.empty() ? "" : " ") + a;
    return s;
  };
  switch (kind ? kind->value : FigureValue::Count) {
    case FigureValue::Helpers: {
      // A mask takes out repeats and order, and the word none adds no bit, so it comes back as
      // none. Each name must be known to helper_by_name, as its result is used as a shift count.
      uint32_t m = 0;
      for (const auto& a : v)
        if (a != "none") m |= 1u << helper_by_name(a);
      return helper_list(m);
    }
    case FigureValue::Address:
      // The word none has to be caught before the conversion, as std::stoul throws when a text
      // starts with no hexadecimal digit. Letters of either case are read, so 3f and 3F give the
      // same text.
      if (v[0] == "none") return "none";
      return h4(static_cast<uint32_t>(std::stoul(v[0], nullptr, 16)));
    case FigureValue::AddressList: {
      if (v.size() == 1 && v[0] == "none") return "none";
      // Collecting the addresses in a set sorts them and drops repeats, so a plan may state them
      // in any order: 0040 0010 0010 comes out as 0010 0040.
      std::set<int> s;
      for (const auto& a : v) s.insert(static_cast<int>(std::stoul(a, nullptr, 16)));
      return address_list(s);
    }
    case FigureValue::RangeList: {
      if (v.size() == 1 && v[0] == "none") return "none";
      // Pairs sort by low end, then by high end. Touching ranges are not joined: 0000-000F
      // 0010-001F stays two ranges, so a plan has to state the maximal runs to match the generated
      // list.
      std::set<std::pair<int, int>> s;
      for (const auto& a : v) {
        // Without a dash d is npos and d + 1 wraps to 0, so both ends read the whole text and 0040
        // gives 0040-0040.
        const size_t d = a.find('-');
        s.insert({static_cast<int>(std::stoul(a.substr(0, d), nullptr, 16)), static_cast<int>(std::stoul(a.substr(d + 1), nullptr, 16))});
      }
      std::string out;
      for (const auto& r : s) out += (out.empty() ? "" : " ") + h4(static_cast<uint32_t>(r.first)) + "-" + h4(static_cast<uint32_t>(r.second));
      return out;
    }
    case FigureValue::Costs: {
      // The set orders the costs as text and not by size, so 7 and 11 come out as 11 7. The value
      // it is compared with has to be in the same order to be equal.
      std::set<std::string> s;
      for (const auto& a : v) {
        const size_t d = a.find('/');
        s.insert(d == std::string::npos ? std::to_string(std::stol(a))
                                        : std::to_string(std::stol(a.substr(0, d))) + "/" + std::to_string(std::stol(a.substr(d + 1))));
      }
      return joined(std::vector<std::string>(s.begin(), s.end()));
    }
    case FigureValue::Lengths: {
      // The position is the instruction length, so a zero between other counts is kept and only
      // zeros at the end go: 5 0 2 0 becomes 5 0 2. A list of zeros alone becomes 0.
      std::vector<long> n;
      for (const auto& a : v) n.push_back(std::stol(a));
      while (!n.empty() && n.back() == 0) n.pop_back();
      std::string s;
      for (size_t i = 0; i < n.size(); ++i) s += (i ? " " : "") + std::to_string(n[i]);
      return s.empty() ? "0" : s;
    }
    case FigureValue::CountList: {
      if (v.size() == 1 && v[0] == "none") return "none";
      // Order and repeats are kept, because the sizes stand in address order and two gaps may have
      // the same size; the step through a number only evens out the spelling.
      std::vector<std::string> n;
      for (const auto& a : v) n.push_back(std::to_string(std::stol(a)));
      return joined(n);
    }
    case FigureValue::Counts16: {
      // The position is the bank, so nothing is sorted or dropped here, not even zeros at the end.
      std::vector<std::string> n;
      for (const auto& a : v) n.push_back(std::to_string(std::stol(a)));
      return joined(n);
    }
    default:
      // Going through a number drops leading zeros. std::stol throws when the text starts with no
      // number, so the argument has to be checked before.
      return std::to_string(std::stol(v[0]));
  }
}

// Gives the key of a routine figure without its value: calls-to func_0100 2 gives calls-to
// func_0100. The set-wide names are tried first, then those of a single routine. Unlike figure_key
// it accepts missing arguments, giving the name alone, and it leaves the spelling of the key as
// stated.
std::string routine_figure_key(const Expect& e) {
  const FigureKind* kind = routines_figure_kind(e.name);
  // Among the set-wide figures only a keyed one, such as subsystem-routines, takes its first
  // argument into the key; for the others that argument is the value.
  if (kind) return kind->key != FigureKey::None && !e.args.empty() ? e.name + " " + e.args[0] : e.name;
  kind = routine_figure_kind(e.name);
  // Shapes that are one list as a whole, such as callees or ports-in, fall to the default, since
  // their arguments are all value; so does an unknown name.
  switch (kind ? kind->value : FigureValue::Count) {
    case FigureValue::NameCount:
    case FigureValue::PortCount:
    case FigureValue::Name:
      return e.args.empty() ? e.name : e.name + " " + e.args[0];
    // The label comes third, after the instruction and cycle counts, and tells several paths of
    // one routine apart: with the arguments 12, 140 and exit the key is path exit.
    case FigureValue::Path:
      return e.args.size() < 3 ? e.name : e.name + " " + e.args[2];
    default:
      return e.name;
  }
}

}  // namespace qrc
