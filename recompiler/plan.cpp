/*
 * Reads a plan into a Plan and checks it in two stages. Parser takes the text line by line,
 * follows include lines, keeps track of the open block and stores each statement there; parse_plan
 * then makes the checks that need the whole plan. check_plan is a separate step that compares the
 * stated figures with each other, without an image. The first stage stops at the first error, the
 * second collects every contradiction. Plan lines are numbered on through included files, and
 * Plan::where and Plan::line_ref turn such a number back into a file and its own line.
 */
#include "recompiler/plan.h"
#include "recompiler/text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "recompiler/files.h"
#include "recompiler/translate.h"
#include "tools/number.h"

namespace qrc {

// These are the words that the window statement accepts, so a message or report names a kind as
// the plan writes it.
const char* kind_name(WindowKind k) {
  switch (k) {
    case WindowKind::Exhaustive: return "exhaustive";
    case WindowKind::Sparse: return "sparse";
    default: return "filler";
  }
}

// Counts the figures of the whole translation, the banks, the windows and the groups. The
// routines' figures are left to stated_routine_figures, because a run compares one set or the
// other and gives this number as its total.
size_t stated_translation_figures(const Plan& plan) {
  size_t n = plan.expects.size();
  for (const auto& b : plan.banks) n += b.second.expects.size();
  for (const auto& w : plan.windows) n += w.second.expects.size();
  for (const auto& g : plan.groups) n += g.expects.size();
  return n;
}

size_t stated_routine_figures(const Plan& plan) {
  size_t n = plan.routine_expects.size();
  for (const auto& r : plan.routines) n += r.expects.size();
  return n;
}

// A window is 0x400 bytes, so 0-15 are slot 0, 16-31 slot 1 and 32-47 slot 2. Slot 0 belongs to
// bank 0 and slot 1 to bank 1, while every bank has slot-2 windows, except window 44 in banks 0
// and 1. Window 20 is therefore allowed for bank 1 and refused for bank 2.
bool window_allowed(int bank, int window) {
  if (bank < 0 || bank > 15 || window < 0 || window > 47) return false;
  if (window >= 32) return !(bank <= 1 && window == 44);
  if (bank == 0) return window < 16;
  if (bank == 1) return window >= 16;
  return false;
}

// One row per figure of the translation: its name, the block that may state it, whether its first
// argument is a key, and the shape of its value. Parser::statement goes by the scope and
// check_expect by the key and the value, so a new row is enough for the name to be accepted; rules
// on particular keys still have to be written in check_expect.
const std::vector<FigureDef>& figure_defs() {
  using S = FigureDef;
  using V = FigureValue;
  // Being static, the table is built once and stays in place, so the pointers that figure_def
  // gives out remain valid.
  static const std::vector<FigureDef> defs = {
      {"cases", S::Window, S::NoKey, V::Count},
      {"without-case", S::Window, S::NoKey, V::Count},
      {"holes", S::Window, S::NoKey, V::Count},
      {"first", S::Window, S::NoKey, V::Address},
      {"last", S::Window, S::NoKey, V::Address},
      {"compared", S::Window, S::NoKey, V::Count},
      {"covered", S::Window, S::NoKey, V::Count},
      {"covered-inside", S::Window, S::NoKey, V::Count},
      {"covered-ranges", S::Window, S::NoKey, V::RangeList},
      {"covered-range-count", S::Window, S::NoKey, V::Count},
      {"lengths", S::Window, S::NoKey, V::Lengths},
      {"inside", S::Window, S::NoKey, V::Count},
      {"inside-window", S::Window, S::NoKey, V::Count},
      {"inside-at", S::Window, S::NoKey, V::AddressList},
      {"past-end", S::Window, S::NoKey, V::Count},
      {"runs", S::Window, S::NoKey, V::Count},
      {"run-starts", S::Window, S::NoKey, V::AddressList},
      {"straight-on", S::Window, S::NoKey, V::Count},
      {"straight-next", S::Window, S::NoKey, V::Address},
      {"straight-inside", S::Window, S::NoKey, V::Count},
      {"entries", S::Window, S::NoKey, V::Count},
      {"entries-inside", S::Window, S::NoKey, V::Count},
      {"no-predecessor", S::Window, S::NoKey, V::Count},
      {"entered-from-outside", S::Window, S::NoKey, V::Count},
      {"port-out", S::Window, S::NoKey, V::Count},
      {"port-in", S::Window, S::NoKey, V::Count},
      {"port-out-at", S::Window, S::WordKey, V::Count},
      {"port-in-at", S::Window, S::WordKey, V::Count},
      {"two-cost", S::Window, S::NoKey, V::Count},
      {"r2", S::Window, S::NoKey, V::Count},
      {"t-states", S::Window, S::WordKey, V::Count},
      {"form-t", S::Window, S::QuotedKey, V::Costs},
      {"helpers", S::Window, S::NoKey, V::Helpers},
      {"calls", S::Window, S::WordKey, V::Count},
      {"call-sites", S::Window, S::WordKey, V::Count},
      {"family", S::Window, S::QuotedKey, V::Count},
      {"form", S::Window, S::QuotedKey, V::Count},
      {"variant", S::Window, S::QuotedKey, V::Count},
      {"class", S::Window, S::QuotedKey, V::Count},
      {"class-variants", S::Window, S::QuotedKey, V::Count},
      {"conditional", S::Window, S::NoKey, V::Count},
      {"departure", S::Window, S::WordKey, V::Count},
      {"distinct-forms", S::Window, S::NoKey, V::Count},
      {"distinct-variants", S::Window, S::NoKey, V::Count},
      {"prefix-group", S::Window, S::WordKey, V::Count},
      {"lead-byte", S::Window, S::WordKey, V::Count},
      {"targets", S::Window, S::WordKey, V::Count},
      {"distinct-targets", S::Window, S::WordKey, V::Count},
      {"filler-not-rst", S::Window, S::NoKey, V::Count},
      {"control", S::Window, S::WordKey, V::Count},
      {"transfers", S::Window, S::WordKey, V::Count},
      {"uncased-operand", S::Window, S::NoKey, V::Count},
      {"uncased-gap", S::Window, S::NoKey, V::Count},
      {"gaps", S::Window, S::NoKey, V::Count},
      {"gap-sizes", S::Window, S::NoKey, V::CountList},
      {"longest-gap", S::Window, S::NoKey, V::Count},
      {"covered-run-sizes", S::Window, S::NoKey, V::CountList},
      {"last-byte", S::Window, S::NoKey, V::Address},
      {"past-end-bytes", S::Window, S::NoKey, V::Count},
      {"wz-writes", S::Window, S::NoKey, V::Count},
      {"prefix-groups", S::Window, S::WordKey, V::Count},
      {"port-in-device", S::Window, S::WordKey, V::Count},
      {"port-out-device", S::Window, S::WordKey, V::Count},
      {"port-out-no-device", S::Window, S::NoKey, V::Count},
      {"roots", S::Window, S::NoKey, V::Count},
      {"only-after", S::Window, S::WordKey, V::Count},
      {"goes-on-uncased", S::Window, S::NoKey, V::Count},
      {"relative", S::Window, S::WordKey, V::Count},
      {"displacements", S::Window, S::WordKey, V::Count},
      {"tail-calls", S::Window, S::WordKey, V::Count},
      {"calls-any", S::Window, S::WordKey, V::Count},
      {"family-calls", S::Window, S::QuotedKey, V::Count},
      {"targeted", S::Window, S::NoKey, V::Count},
      {"targeted-from-outside", S::Window, S::NoKey, V::Count},
      {"stores-to", S::Window, S::WordKey, V::Count},
      {"unit-cases", S::Unit, S::NoKey, V::Count},
      {"unit-windows", S::Unit, S::NoKey, V::Count},
      {"unit-helpers", S::Unit, S::NoKey, V::Helpers},
      {"unit-exhaustive-windows", S::Unit, S::NoKey, V::Count},
      {"unit-sparse-windows", S::Unit, S::NoKey, V::Count},
      {"unit-filler-windows", S::Unit, S::NoKey, V::Count},
      {"unit-exhaustive-cases", S::Unit, S::NoKey, V::Count},
      {"unit-sparse-cases", S::Unit, S::NoKey, V::Count},
      {"unit-dispatch-entries", S::Unit, S::NoKey, V::Count},
      {"unit-dispatch-misses", S::Unit, S::NoKey, V::Count},
      {"total-cases", S::Whole, S::NoKey, V::Count},
      {"total-windows", S::Whole, S::NoKey, V::Count},
      {"unit-table", S::Whole, S::NoKey, V::Counts16},
      {"total-exhaustive-windows", S::Whole, S::NoKey, V::Count},
      {"total-sparse-windows", S::Whole, S::NoKey, V::Count},
      {"total-filler-windows", S::Whole, S::NoKey, V::Count},
      {"total-exhaustive-cases", S::Whole, S::NoKey, V::Count},
      {"total-sparse-cases", S::Whole, S::NoKey, V::Count},
      {"total-inside-exhaustive", S::Whole, S::NoKey, V::Count},
      {"total-inside-sparse", S::Whole, S::NoKey, V::Count},
      {"total-full-sparse-windows", S::Whole, S::NoKey, V::Count},
      {"total-helper-copies", S::Whole, S::NoKey, V::Count},
      {"first-shared-01", S::Whole, S::NoKey, V::Count},
      {"first-at-shared", S::Whole, S::NoKey, V::Count},
  };
  return defs;
}

// Gives null for a name outside the table, which the parser reports as an unknown figure at the
// plan's line.
const FigureDef* figure_def(const std::string& name) {
  for (const FigureDef& f : figure_defs())
    if (name == f.name) return &f;
  return nullptr;
}

// Seven keys. Checker passes that number to keyed_sum to know when every prefix group is stated,
// so a group added here has to be counted there too.
bool is_prefix_group(const std::string& g) {
  return g == "none" || g == "CB" || g == "ED" || g == "DD" || g == "FD" || g == "DDCB" || g == "FDCB";
}
// Five keys, the number Checker passes to keyed_sum for lead-byte.
bool is_lead_byte(const std::string& g) { return g == "none" || g == "CB" || g == "ED" || g == "DD" || g == "FD"; }
bool is_region(const std::string& g) {
  return g == "window" || g == "slot0" || g == "slot1" || g == "slot2" || g == "ram";
}

// Turns a port key into an inclusive range: "BE" gives BE to BE, "40-7F" gives 64 to 127, and "C"
// gives 256, which no 8-bit port number equals. On failure `lo` or `hi` may already be set, so
// they count only when the result is true.
bool parse_port_key(const std::string& k, int& lo, int& hi) {
  if (k == "C") {
    lo = hi = 256;
    return true;
  }
  auto hex2 = [](const std::string& t, int& v) {
    uint64_t x = 0;
    // The length test refuses "7" and "0BE", which would otherwise be read as numbers.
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
  return hex2(k.substr(0, dash), lo) && hex2(k.substr(dash + 1), hi) && lo <= hi;
}

// Takes one cost or two around a slash, as "7" or "7/12", each of one to three digits. In "7/12/3"
// the second half is "12/3", and its slash fails the digit test.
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

// The keys overlap: goes-on and terminal divide the cases between them, and next, repeat, halt and
// jp-indirect are counted beside them. Checker::flow therefore does not add all six together.
bool is_control_key(const std::string& g) {
  return g == "next" || g == "repeat" || g == "halt" || g == "jp-indirect" || g == "terminal" || g == "goes-on";
}
bool is_transfer_key(const std::string& g) { return g == "return" || is_region(g); }
// Accepts the names that port_device can return for the same direction; the two lists have to
// change together, or a plan could not state a figure for a device.
bool is_port_device(const std::string& g, bool out) {
  if (g == "control" || g == "video-data" || g == "video-control") return true;
  return out ? g == "sound" || g == "joypad" : g == "vcounter" || g == "hcounter" || g == "pad-a" || g == "pad-b";
}
bool is_continuation(const std::string& g) { return g == "RST" || g == "HALT" || g == "CALL"; }
bool is_relative_key(const std::string& g) { return g == "backward" || g == "self" || g == "zero"; }
bool is_sign_key(const std::string& g) { return g == "negative" || g == "zero" || g == "positive"; }

// Bits 7 and 6 of the port choose a pair of devices and bit 0 the one within it. Port BE gives 2
// and an even number, so video-data; reading 7F gives 1 and an odd number, so hcounter. Writes to
// 40-7F go to sound whatever bit 0 is.
std::string port_device(int port, bool out) {
  switch (port >> 6) {
    case 0: return "control";
    case 1: return out ? "sound" : (port & 1) ? "hcounter" : "vcounter";
    case 2: return (port & 1) ? "video-control" : "video-data";
    default: return out ? "joypad" : (port & 1) ? "pad-b" : "pad-a";
  }
}
// True for writes to C0-FF and to the even ports below 40: 3E counts, 3F does not. port_device
// still gives such ports a name, so this count overlaps the per-device ones.
bool port_out_no_device(int port) { return port >= 0xC0 || (port < 0x40 && !(port & 1)); }

// Splits a key such as "DD+FD" at each plus sign and tests every part with `member`. An empty
// part, as in "DD+", is refused when `member` refuses empty text, as both callers' tests do. A
// repeated part and a lone one are refused too, and on failure `out` may hold the parts read so
// far.
bool parse_plus_key(const std::string& k, bool (*member)(const std::string&), std::vector<std::string>& out) {
  out.clear();
  size_t from = 0;
  for (;;) {
    const size_t plus = k.find('+', from);
    const std::string m = k.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    if (!member(m)) return false;
    for (const std::string& o : out)
      if (o == m) return false;
    out.push_back(m);
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  return out.size() >= 2;
}

// Asks departure_names for the name of each of the eight single bits, so the names stay in one
// place. The bound has to follow the number of departure bits; a ninth would be unknown to the
// plan.
bool is_departure(const std::string& g) {
  for (int k = 0; k < 8; ++k)
    if (departure_names(1u << k) == g) return true;
  return false;
}

namespace {

// Addresses whose routines have a fixed name. check_routine_name uses the table in both
// directions: such an address demands its name, and such a name demands its address.
const struct {
  const char* name;
  uint16_t addr;
} kVectors[] = {{"vec_reset", 0x0000}, {"rst_08", 0x0008}, {"rst_10", 0x0010}, {"rst_18", 0x0018},
                {"rst_20", 0x0020},    {"rst_28", 0x0028}, {"rst_30", 0x0030}, {"vec_irq", 0x0038},
                {"vec_nmi", 0x0066}};

}  // namespace

// Gives the argument shape of a figure stated in a routine block. Some names, such as inside and
// call-sites, are also window figures with other arguments; the block that is open decides which
// table is asked, so the two do not collide.
RoutineFigure routine_figure_kind(const std::string& n) {
  using K = RoutineFigure;
  static const std::map<std::string, K> kinds = {
      {"instructions", K::Count}, {"call-sites", K::Count},       {"rst-38", K::Count},
      {"tail-calls", K::Count},   {"jp-hl-calls", K::Count},      {"calls", K::Names},
      {"callees", K::Names},      {"tails", K::Names},            {"calls-to", K::NameCount},
      {"ports-in", K::Ports},     {"ports-out", K::Ports},        {"port-in-sites", K::PortCount},
      {"port-out-sites", K::PortCount}, {"inside", K::Name},      {"path", K::Path},
      {"loop", K::Path},
  };
  auto it = kinds.find(n);
  return it == kinds.end() ? K::None : it->second;
}

// These are figures on all the routines together. Parser::statement tests for them before it looks
// in figure_defs, which has no row for them.
bool is_routines_figure(const std::string& n) {
  return n == "routines" || n == "subsystem-routines" || n == "renderings" || n == "distinct-addresses" ||
         n == "routine-call-sites" || n == "rst-38-sites" || n == "tail-routines" || n == "jp-hl-call-sites";
}

// Names the figure without its value, so that two statements of the same thing have equal keys.
// "calls-to func_1234 3" gives "calls-to func_1234", and a path is told apart by its quoted label,
// its third argument, so a routine may state several paths.
std::string routine_figure_key(const Expect& e) {
  if (e.name == "subsystem-routines" && !e.args.empty()) return e.name + " " + e.args[0];
  switch (routine_figure_kind(e.name)) {
    case RoutineFigure::NameCount:
    case RoutineFigure::PortCount:
    case RoutineFigure::Name:
      return e.args.empty() ? e.name : e.name + " " + e.args[0];
    case RoutineFigure::Path:
      return e.args.size() < 3 ? e.name : e.name + " " + e.args[2];
    default:
      return e.name;
  }
}

std::string routine_port_text(int port) { return port == kPortRegC ? "(C)" : hx(static_cast<uint32_t>(port), 2); }

// Reads back what routine_port_text writes: "(C)" or two hex digits. Lower-case digits give -1, so
// each port has one spelling and keys can be compared as text. Callers take a negative result as
// failure, which is why kPortRegC must not be negative.
int parse_routine_port(const std::string& t) {
  if (t == "(C)") return kPortRegC;
  auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  if (t.size() != 2 || !digit(t[0]) || !digit(t[1])) return -1;
  return static_cast<int>(std::stoul(t, nullptr, 16));
}

// A bank named by the suffix wins. Otherwise an entry below 4000 is in bank 0 and one below 8000
// in bank 1; from 8000 on the address does not settle the bank and the result is -1.
int routine_bank(uint16_t entry, int suffix_bank) {
  if (suffix_bank >= 0) return suffix_bank;
  if (entry < 0x4000) return 0;
  if (entry < 0x8000) return 1;
  return -1;
}

// Splits off an optional bank suffix, compares the rest with the name the address demands, then
// checks that bank and slot agree. "func_8123_b5" at 8123 gives bank 5. `bank` stays -1 when the
// name has no suffix, and routine_bank can then tell it from the address.
bool check_routine_name(const std::string& name, uint16_t entry, int& bank, std::string& why) {
  bank = -1;
  std::string base = name;
  const size_t suffix = name.rfind("_b");
  // Only "_b" followed by digits to the very end is a suffix. Anything else stays in the base name
  // and fails the comparison below.
  if (suffix != std::string::npos && suffix + 2 < name.size() &&
      name.find_first_not_of("0123456789", suffix + 2) == std::string::npos) {
    const std::string digits = name.substr(suffix + 2);
    // The length is tested before stoi, so a long row of digits cannot overflow it. "05" is
    // refused because bank 5 would then have two spellings.
    if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') || std::stoi(digits) > 15) {
      why = "bank suffix \"_b" + digits + "\" names no bank (0-15)";
      return false;
    }
    bank = std::stoi(digits);
    base = name.substr(0, suffix);
  }
  const char* vector = nullptr;
  for (const auto& v : kVectors)
    if (v.addr == entry) vector = v.name;
  if (vector) {
    if (base != vector) {
      why = "the routine at " + h4(entry) + " is named " + vector;
      return false;
    }
  } else if (base != "func_" + h4(entry)) {
    // A fixed name at another address gets a message that says where that name belongs, instead of
    // the general one about func_ names.
    for (const auto& v : kVectors)
      if (base == v.name) {
        why = std::string(v.name) + " is the routine at " + h4(v.addr) + ", not " + h4(entry);
        return false;
      }
    why = "the routine at " + h4(entry) + " is named func_" + h4(entry) + " (with an optional _bN)";
    return false;
  }
  // The top two address bits are the slot: 8123 gives 2, and C000 and above give 3, which is RAM.
  const int slot = entry >> 14;
  if (slot == 3) {
    why = "entry " + h4(entry) + " lies in RAM (C000-FFFF)";
    return false;
  }
  if (slot == 2 && bank < 0) {
    why = "entry " + h4(entry) + " lies in slot 2: its name needs the bank suffix _bN";
    return false;
  }
  // In slots 0 and 1 a suffix is allowed but has to repeat the bank that the slot holds:
  // func_4100_b1 passes, func_4100_b3 does not.
  if (slot < 2 && bank >= 0 && bank != slot) {
    why = "entry " + h4(entry) + " lies in slot " + std::to_string(slot) + ", which holds bank " +
          std::to_string(slot) + ", not " + std::to_string(bank);
    return false;
  }
  return true;
}

namespace {

// The windows a unit can hold, as text for messages.
std::string held_windows(int bank) {
  // States in words what window_allowed decides, so the two have to change together.
  if (bank == 0) return "windows 0-15, 32-43 and 45-47";
  if (bank == 1) return "windows 16-43 and 45-47";
  return "windows 32-47";
}

// The lines of a plan: ended by LF, CR LF or a lone CR (a plan saved with old Mac line ends
// would otherwise read as one line, and a first-line comment would swallow the whole plan).
std::vector<std::string> plan_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  // A UTF-8 byte-order mark, as some editors on Windows write it, is not part of the text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  std::string cur;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(cur);
      cur.clear();
      // CR LF is taken as one line end; counted as two, every line number in a message would run
      // ahead of the one an editor shows.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // A last line without a line end is kept. Text that ends with a line end adds no empty line
  // after it.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Reads statements in order and files each one under the block that is open. The indices bank,
// window, routine and group are -1 when no such block is open, and opening one block closes those
// it cannot stand inside. The methods return false with `error` set at the first mistake, and the
// callers pass that straight up, so the state after a failure is not used again. The plan, the
// error text and the file reader are held by reference and have to outlive the parser.
struct Parser {
  Parser(Plan& pl, std::string& e, const PlanFileReader& r) : plan(pl), error(e), read_file(r) {}
  Plan& plan;
  std::string& error;
  const PlanFileReader& read_file;
  int line = 0;  // the plan line being read (numbered on through the included files)
  // The files being read, the plan's own first: each as its messages name it, and as compared
  // to find an include cycle.
  struct Reading {
    // `key` is the path in normal form, so that two spellings of one file compare equal, while
    // `path` keeps the spelling for messages.
    std::string path, key;
  };
  std::vector<Reading> reading;
  // Class sets (class-set "NAME" and its class lines), and the one whose block is open.
  struct ClassSet {
    std::map<std::string, std::vector<std::string>> classes;
    int line = 0;
    bool named = false;  // a window names it
  };
  std::map<std::string, ClassSet> class_sets;
  // Empty when no class-set block is open, which is why a class-set may not have an empty name.
  std::string open_set;
  std::map<std::pair<int, int>, std::map<std::string, int>> window_sets;  // the sets each window names, and where
  // For code at plan level this is -1, but a routine block sets it to -1 as well; `routine` tells
  // the two apart.
  int bank = -1;     // current bank block
  int window = -1;   // current window block within it
  int routine = -1;  // current routine block (index into plan.routines)
  int group = -1;    // current group block (index into plan.groups)
  // Lines of the statements that a plan states once (0: not yet).
  int plan_line = 0, crc_line = 0, chain_line = 0, nothing_line = 0;
  std::set<int> banks_with_windows;  // a unit figure must come before the unit's windows
  struct Entry {
    int bank;  // -1: a slot-2 list (list: "" the shared one, else its name)
    uint16_t addr;
    int line;
    std::string list;
  };
  std::string list_name;  // the entry list that addresses() is reading
  std::vector<Entry> entry_lines;  // checked against the translated windows at the end

  // Puts the file and line of the current statement before the message and returns false, so that
  // a check can end with "return fail(...)". The checks at the end of parse_plan set `line` first,
  // to point at the statement they complain about.
  bool fail(const std::string& msg) {
    error = plan.where(line) + ": " + msg;
    return false;
  }

  // Reads the lines of one file: the plan's own, or one that an include line brings in, whose
  // statements stand where the include line stands (blocks open there go on into it, and those
  // it leaves open go on after it).
  bool read_text(const std::string& text, const std::string& file) {
    reading.push_back({file, std::filesystem::path(file).lexically_normal().generic_string()});
    plan.sources.push_back({line + 1, file, 1});
    int file_line = 0;
    for (const std::string& s : plan_lines(text)) {
      // Two counts run side by side: `line` goes on through all files and orders the statements,
      // `file_line` starts again in each file and is what the return to this file needs.
      ++line;
      ++file_line;
      std::vector<std::string> tok;
      std::string why;
      if (!split(s, tok, why)) return fail(why);
      if (tok.empty()) continue;
      if (tok[0] == "include") {
        if (!include(tok, file)) return false;
        // The included file has advanced `line`, so the next line of this file needs a record of
        // its own; without it, later messages would name the included file.
        plan.sources.push_back({line + 1, file, file_line + 1});
        continue;
      }
      if (!statement(tok)) return false;
    }
    // Taken off only on success, so that the same file can be included again later. After a
    // failure parsing stops and the stack no longer matters.
    reading.pop_back();
    return true;
  }

  // include "FILE": FILE relative to the including file's folder.
  bool include(const std::vector<std::string>& t, const std::string& from) {
    if (t.size() != 2 || !quoted(t[1])) return fail("include takes one quoted file name");
    const std::string name = unquote(t[1]);
    // Absolute paths, backslashes and colons are refused, which also excludes drive letters, so
    // that a plan reads the same on every system. A name with ".." is accepted.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
      return fail("include takes a file relative to this file's folder, folders separated by /, not " + t[1]);
    // The folder is that of the including file, not the working folder: "banks/b2.plan" named in
    // "plans/main.plan" becomes "plans/banks/b2.plan".
    const size_t slash = from.find_last_of("/\\");
    const std::string file = (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + name;
    // The normal form is made from the text alone, without asking the disk: "plans/x/../a.plan"
    // and "plans/a.plan" give the same key.
    const std::string key = std::filesystem::path(file).lexically_normal().generic_string();
    // Only files still being read are compared, so one file may be included twice in a row but not
    // from within itself. Without this test a cycle would recurse without end.
    for (size_t i = 0; i < reading.size(); ++i)
      if (reading[i].key == key) {
        // The message walks from the first reading of the file to the present one, as "a.plan
        // includes b.plan includes a.plan".
        std::string cycle;
        for (size_t j = i; j < reading.size(); ++j) cycle += reading[j].path + " includes ";
        return fail("include cycle: " + cycle + file);
      }
    std::string text, why;
    // A reader given by the caller takes the place of the disk, for included files only; the text
    // of the plan itself is handed to parse_plan.
    if (!(read_file ? read_file(file, text, why) : read_input_file(file, "the included plan", text, why)))
      return fail(why);
    return read_text(text, file);
  }

  // Cuts a line into tokens at blanks and tabs, and drops what follows a # outside quotes. The
  // line note "a # b" # c gives two tokens, note and the quoted text with its #. Quoted text ends
  // at the next quote mark, and there is no way to write a quote mark inside it.
  static bool split(const std::string& s, std::vector<std::string>& out, std::string& why) {
    size_t i = 0;
    while (i < s.size()) {
      if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r') { ++i; continue; }
      if (s[i] == '#') break;
      if (s[i] == '"') {
        size_t j = s.find('"', i + 1);
        if (j == std::string::npos) { why = "unterminated quoted text"; return false; }
        out.push_back(s.substr(i, j - i + 1));  // keeps the quotes: marks quoted tokens
        i = j + 1;
        continue;
      }
      // An unquoted token ends at a blank or a #, not at a quote mark, so quotes have to start a
      // token to group words.
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '#') ++j;
      out.push_back(s.substr(i, j - i));
      i = j;
    }
    return true;
  }

  // The front is enough to test: split makes a token that begins with a quote mark only together
  // with its closing one. Statements use this to tell a name from a keyword, as "none" in quotes
  // from none.
  static bool quoted(const std::string& t) { return t.size() >= 2 && t.front() == '"'; }
  static std::string unquote(const std::string& t) { return quoted(t) ? t.substr(1, t.size() - 2) : t; }

  // Reads a whole token as a number of at most `max` and turns each way of failing into a message
  // that names the value by `what`. `v` is to be used only when the result is true.
  bool number(const std::string& t, unsigned base, uint64_t max, uint64_t& v, const char* what) {
    switch (quivra::parse_unsigned(t, base, max, v)) {
      case quivra::number_status::ok: return true;
      case quivra::number_status::too_large: return fail(std::string(what) + " \"" + t + "\" out of range");
      case quivra::number_status::empty: return fail(std::string("bad ") + what + " \"" + t + "\"");
      default:
        return fail(std::string("bad ") + what + " \"" + t + "\" (" + (base == 16 ? "hexadecimal" : "decimal") +
                    " expected)");
    }
  }
  bool hex(const std::string& t, uint32_t max, uint32_t& v, const char* what) {
    uint64_t x = 0;
    if (!number(t, 16, max, x, what)) return false;
    v = static_cast<uint32_t>(x);
    return true;
  }
  // `max` must not be negative, since it is widened to an unsigned limit. The result fits an int
  // because it is no larger than `max`.
  bool dec(const std::string& t, int max, int& v, const char* what) {
    uint64_t x = 0;
    if (!number(t, 10, static_cast<uint64_t>(max), x, what)) return false;
    v = static_cast<int>(x);
    return true;
  }
  bool chain_rule(const std::string& t, ChainRule& r) {
    if (t == "full") r = ChainRule::Full;
    else if (t == "single") r = ChainRule::Single;
    else return fail("chain rule must be \"full\" or \"single\", not \"" + t + "\"");
    return true;
  }
  // Entry addresses: code the coverage decodes from, so within 0000-BFFF (C000-FFFF is RAM);
  // the shared slot-2 list within slot 2 (8000-BFFF).
  bool addresses(const std::vector<std::string>& tok, size_t from, std::vector<uint16_t>& out, bool slot2) {
    if (tok.size() <= from) return fail("addresses expected");
    for (size_t i = from; i < tok.size(); ++i) {
      uint32_t a;
      // Each address is added to `out` as it is read, so a second line of the same kind extends
      // the list instead of replacing it.
      if (!hex(tok[i], 0xFFFF, a, "address")) return false;
      // The slot-2 test comes first so that an address such as C000 in a slot-2 list gets the
      // narrower message.
      if (slot2 && (a < 0x8000 || a > 0xBFFF)) return fail("slot-2 entry " + tok[i] + " lies outside 8000-BFFF");
      if (a > 0xBFFF) return fail("entry " + tok[i] + " lies outside the cartridge's 0000-BFFF");
      out.push_back(static_cast<uint16_t>(a));
      // Whether an entry lies in a translated window cannot be told yet, because the window lines
      // may follow. The address is noted with its line and its bank or list, and parse_plan checks
      // it at the end.
      entry_lines.push_back({slot2 ? -1 : bank, static_cast<uint16_t>(a), line, slot2 ? list_name : std::string()});
    }
    return true;
  }

  static std::string h4(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
  }
  // `first` is the plan line of the earlier statement; line_ref adds the file name when it stands
  // in another file than the plan's own.
  bool twice(const char* what, int first) {
    return fail(std::string(what) + " given twice (first at " + plan.line_ref(first) + ")");
  }

  // Checks the arguments of a figure so that a typo fails here, at its line.
  bool check_expect(const Expect& e, const FigureDef& def) {
    // Works in two steps: the key, if the figure takes one, is checked and taken off, then what
    // remains is checked against the value's shape. Checker later converts these arguments with
    // stol and without tests of its own, so every form that gets past here has to be one it can
    // convert.
    const std::string& n = e.name;
    // A copy, because the key is removed from it while the expectation keeps all its arguments.
    std::vector<std::string> vals = e.args;
    if (def.key != FigureDef::NoKey) {
      if (vals.empty()) return fail("figure \"" + n + "\" takes a name and its value");
      const std::string k = vals.front();
      vals.erase(vals.begin());
      if (def.key == FigureDef::QuotedKey) {
        if (!quoted(k)) return fail("figure \"" + n + "\" takes a quoted name and its value");
        const std::string u = unquote(k);
        if ((n == "family" || n == "family-calls") && family_by_name(u) < 0) return fail("unknown family " + k);
        if (n == "family-calls") {
          // family-calls "FAMILY" FUNCTION N: the function is a second key.
          if (vals.size() != 2) return fail("figure \"family-calls\" takes a family, a function and a count");
          if (!((vals[0].compare(0, 4, "sms_") == 0 || vals[0].compare(0, 4, "z80_") == 0) &&
                vals[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos))
            return fail("figure \"family-calls\" names a function sms_... or z80_..., not \"" + vals[0] + "\"");
          // The function is removed like the family before it, so that only the count is left:
          // family-calls "FAMILY" sms_read8 12 reaches the value check as 12.
          vals.erase(vals.begin());
        }
        if ((n == "form" || n == "form-t") && !form_of_census_name(u)) return fail("unknown form " + k);
        if (n == "variant" && !is_variant_name(u)) return fail("unknown variant " + k);
        // A class has to be defined before a figure counts it, for the whole plan or in this
        // window. In a group no window is open, so only the plan's classes serve there. The window
        // is looked up only when one is open, since the brackets would otherwise create an entry
        // for window -1.
        if ((n == "class" || n == "class-variants") && !plan.classes.count(u) &&
            !(window >= 0 && plan.windows[{bank, window}].classes.count(u)))
          return fail("class " + k + " is not defined (class \"NAME\" FORMS ...)");
      } else {
        int lo, hi;
        if ((n == "calls" || n == "call-sites") &&
            !((k.compare(0, 4, "sms_") == 0 || k.compare(0, 4, "z80_") == 0) &&
              k.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos))
          return fail("figure \"" + n + "\" names a function sms_... or z80_..., not \"" + k + "\"");
        if (n == "t-states" && !is_cost_key(k)) return fail("t-states takes T or T/T2, not \"" + k + "\"");
        if (n == "prefix-group" && !is_prefix_group(k))
          return fail("prefix group must be none, CB, ED, DD, FD, DDCB or FDCB, not \"" + k + "\"");
        if (n == "lead-byte" && !is_lead_byte(k)) return fail("lead byte must be none, CB, ED, DD or FD, not \"" + k + "\"");
        if (n == "departure" && !is_departure(k))
          return fail("departure must be chip-wz, xy-from-h, xy-no-q, repeat-xy, repeat-hpv, push-order, port-time or "
                      "im-ignored, not \"" + k + "\"");
        if ((n == "targets" || n == "distinct-targets") && !is_region(k))
          return fail("region must be window, slot0, slot1, slot2 or ram, not \"" + k + "\"");
        if ((n == "port-in-at" || n == "port-out-at") && !parse_port_key(k, lo, hi))
          return fail("port must be C, XX or XX-YY (hexadecimal), not \"" + k + "\"");
        std::vector<std::string> members;
        if (n == "control" && !is_control_key(k))
          return fail("control kind must be next, repeat, halt, jp-indirect, terminal or goes-on, not \"" + k + "\"");
        if (n == "transfers" && !is_transfer_key(k))
          return fail("transfers go to window, slot0, slot1, slot2, ram or return, not \"" + k + "\"");
        if (n == "port-in-device" && !is_port_device(k, false))
          return fail("port-in-device must be control, vcounter, hcounter, video-data, video-control, pad-a or pad-b, not \"" + k + "\"");
        if (n == "port-out-device" && !is_port_device(k, true))
          return fail("port-out-device must be control, sound, video-data, video-control or joypad, not \"" + k + "\"");
        uint32_t at;
        // Four digits are demanded so that one address has one spelling; C0 and 00C0 would
        // otherwise be two figures to the check for repeated ones.
        if (n == "stores-to" && k.size() != 4) return fail("stores-to takes an address of four hexadecimal digits, not \"" + k + "\"");
        if (n == "stores-to" && !hex(k, 0xFFFF, at, "address")) return false;
        if (n == "only-after" && !is_continuation(k)) return fail("only-after takes RST, HALT or CALL, not \"" + k + "\"");
        if (n == "relative" && !is_relative_key(k)) return fail("relative takes backward, self or zero, not \"" + k + "\"");
        if (n == "displacements" && !is_sign_key(k))
          return fail("displacements takes negative, zero or positive, not \"" + k + "\"");
        if (n == "prefix-groups" && !parse_plus_key(k, [](const std::string& g) { return is_prefix_group(g); }, members))
          return fail("prefix-groups takes two or more prefix groups joined by +, as DD+FD, not \"" + k + "\"");
        // Demands at least one character after the prefix, which the tests for calls and
        // call-sites above do not.
        auto function = [](const std::string& f) {
          return (f.compare(0, 4, "sms_") == 0 || f.compare(0, 4, "z80_") == 0) && f.size() > 4 &&
                 f.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
        };
        if (n == "calls-any" && !parse_plus_key(k, function, members))
          return fail("calls-any takes two or more functions joined by +, as sms_read8+sms_read16, not \"" + k + "\"");
        if (n == "tail-calls" && !function(k))
          return fail("figure \"tail-calls\" names a function sms_... or z80_..., not \"" + k + "\"");
      }
    }
    // Counts what is left after the key. It reports the error itself, so a caller only has to
    // return false.
    auto count_args = [&](size_t k) {
      return vals.size() == k ? true : fail("figure \"" + n + "\" takes " + std::to_string(k) + " value(s)");
    };
    int v;
    uint32_t h;
    switch (def.value) {
      case FigureValue::Address: {
        if (!count_args(1)) return false;
        if (vals[0] == "none") return true;
        if (!hex(vals[0], 0xFFFF, h, "address")) return false;
        // A first or last case has to lie within the block that states it. Windows 32-33 span
        // 8000-87FF: from 32 times 400 up to 33 times 400 plus 3FF.
        if ((n == "first" || n == "last") && group >= 0) {
          const GroupPlan& g = plan.groups[static_cast<size_t>(group)];
          const uint32_t lo = static_cast<uint32_t>(g.first) * 0x400, hi = static_cast<uint32_t>(g.last) * 0x400 + 0x3FF;
          if (h < lo || h > hi)
            return fail("figure \"" + n + "\" " + vals[0] + " lies outside windows " + std::to_string(g.first) + "-" +
                        std::to_string(g.last) + " (" + h4(lo) + "-" + h4(hi) + ")");
        } else if (n == "first" || n == "last") {
          // Window 32 allows 8000 to 83FF. `window` is not -1 here, since a figure of window scope
          // is accepted only in a window or a group.
          const uint32_t lo = static_cast<uint32_t>(window) * 0x400;
          if (h < lo || h > lo + 0x3FF)
            return fail("figure \"" + n + "\" " + vals[0] + " lies outside window " + std::to_string(window) + " (" +
                        h4(lo) + "-" + h4(lo + 0x3FF) + ")");
        }
        return true;
      }
      case FigureValue::AddressList:
        if (vals.empty()) return fail("figure \"" + n + "\" takes addresses or none");
        // The word none stands alone for an empty list; among other values it fails as a bad
        // address.
        if (vals.size() == 1 && vals[0] == "none") return true;
        for (auto& a : vals)
          if (!hex(a, 0xFFFF, h, "address")) return false;
        return true;
      case FigureValue::RangeList:
        if (vals.empty()) return fail("figure \"" + n + "\" takes ranges LO-HI or none");
        if (vals.size() == 1 && vals[0] == "none") return true;
        for (auto& a : vals) {
          const size_t dash = a.find('-');
          uint32_t lo, hi;
          // Both ends are inclusive, so a range of one byte is written with the same address
          // twice.
          if (dash == std::string::npos) return fail("figure \"" + n + "\" takes ranges LO-HI, not \"" + a + "\"");
          if (!hex(a.substr(0, dash), 0xFFFF, lo, "address") || !hex(a.substr(dash + 1), 0xFFFF, hi, "address")) return false;
          if (lo > hi) return fail("empty range \"" + a + "\"");
        }
        return true;
      case FigureValue::Lengths:
        // The position is the instruction length: the first count is for one-byte instructions,
        // the second for two-byte ones, and so on. Checker::window relies on this order to work
        // out the bytes compared.
        if (vals.empty() || vals.size() > 40) return fail("figure \"lengths\" takes 1 to 40 counts");
        for (auto& a : vals)
          if (!dec(a, 1 << 20, v, "count")) return false;
        return true;
      case FigureValue::Helpers:
        // An empty list passes as well as none, and code that reads these names skips the word
        // none wherever it stands.
        for (auto& a : vals)
          if (a != "none" && helper_by_name(a) < 0) return fail("unknown helper \"" + a + "\"");
        return true;
      case FigureValue::Costs:
        if (vals.empty()) return fail("figure \"" + n + "\" takes costs T or T/T2");
        for (auto& a : vals)
          if (!is_cost_key(a)) return fail("cost must be T or T/T2, not \"" + a + "\"");
        return true;
      case FigureValue::CountList:
        if (vals.empty()) return fail("figure \"" + n + "\" takes counts or none");
        if (vals.size() == 1 && vals[0] == "none") return true;
        for (auto& a : vals)
          if (!dec(a, 1 << 20, v, "count")) return false;
        return true;
      case FigureValue::Counts16:
        // One count per bank in bank order, 0 to 15; Checker indexes the list by bank number.
        if (!count_args(16)) return false;
        for (auto& a : vals)
          if (!dec(a, 1 << 24, v, "count")) return false;
        return true;
      default:
        // A plain count. The limit of 2 to the 24th keeps sums over many figures far from overflow
        // when Checker adds them up.
        if (!count_args(1)) return false;
        return dec(vals[0], 1 << 24, v, "count");
    }
  }

  // expect FIGURE values in a routine block.
  bool routine_expect(RoutinePlan& r, const std::vector<std::string>& t) {
    // Every routine figure has at least one value, so the case for each kind below can read the
    // first one without a test for an empty list.
    if (t.size() < 3) return fail("expect takes a figure name and its values");
    Expect e;
    e.name = t[1];
    e.args.assign(t.begin() + 2, t.end());
    e.line = line;
    const std::vector<std::string>& v = e.args;
    int n;
    // Tests only how a name begins. Whether the plan has such a routine is left to RoutineChecker,
    // because the routine may be stated further down.
    auto name_ok = [&](const std::string& x) {
      return x == "call_by_address" || x.rfind("func_", 0) == 0 || x.rfind("vec_", 0) == 0 || x.rfind("rst_", 0) == 0;
    };
    switch (routine_figure_kind(e.name)) {
      case RoutineFigure::None:
        return fail("unknown routine figure \"" + e.name + "\"");
      case RoutineFigure::Count:
        if (v.size() != 1) return fail("figure " + e.name + " takes one count");
        if (!dec(v[0], 1 << 20, n, "count")) return false;
        break;
      case RoutineFigure::Names:
        if (v.size() == 1 && v[0] == "none") break;
        for (const std::string& x : v)
          if (x == "none" || !name_ok(x)) return fail("figure " + e.name + " takes routine names or none, not " + x);
        // calls lists one name per call site, so a routine called twice appears twice. callees and
        // tails name distinct routines, and a repeated name there is refused.
        if (e.name != "calls") {
          std::set<std::string> seen;
          for (const std::string& x : v)
            if (!seen.insert(x).second) return fail("figure " + e.name + " names " + x + " twice");
        }
        break;
      case RoutineFigure::NameCount:
        if (v.size() != 2 || !name_ok(v[0])) return fail("figure " + e.name + " takes a routine name and a count");
        if (!dec(v[1], 1 << 20, n, "count")) return false;
        break;
      case RoutineFigure::Ports: {
        if (v.size() == 1 && v[0] == "none") break;
        // Compares ports by number, so the set needs no rule for spelling; (C) counts as a port of
        // its own.
        std::set<int> seen;
        for (const std::string& x : v) {
          const int p = parse_routine_port(x);
          if (p < 0) return fail("figure " + e.name + " takes ports (two upper-case hex digits or (C)) or none, not " + x);
          if (!seen.insert(p).second) return fail("figure " + e.name + " names port " + x + " twice");
        }
        break;
      }
      case RoutineFigure::PortCount:
        if (v.size() != 2 || parse_routine_port(v[0]) < 0)
          return fail("figure " + e.name + " takes a port (two upper-case hex digits or (C)) and a count");
        if (!dec(v[1], 1 << 20, n, "count")) return false;
        break;
      case RoutineFigure::Name:
        // call_by_address passes the general name test but is no single routine that this one
        // could lie inside.
        if (v.size() != 1 || !name_ok(v[0]) || v[0] == "call_by_address")
          return fail("figure " + e.name + " takes one routine name");
        if (v[0] == r.name) return fail("figure inside names the routine itself");
        break;
      case RoutineFigure::Path:
        if (v.size() != 3 || !quoted(v[2]) || unquote(v[2]).empty())
          return fail("figure " + e.name + " takes instructions, cycles and a quoted label");
        // A path may leave out its instructions or its cycles ("-"), not both.
        if (e.name == "path" && v[0] == "-" && v[1] == "-") return fail("figure path gives neither instructions nor cycles");
        // Only path may replace one of its two numbers by a dash; loop has to give both. path 12 -
        // "LABEL" passes, loop 12 - "LABEL" fails here as a bad number.
        if (!(e.name == "path" && v[0] == "-") && !dec(v[0], 1 << 24, n, "instructions")) return false;
        if (!(e.name == "path" && v[1] == "-") && !dec(v[1], 1 << 28, n, "cycles")) return false;
        break;
    }
    // Two figures of one name are allowed when their keys differ, as calls-to for two routines;
    // the same key twice is refused, even with equal values.
    for (const Expect& other : r.expects)
      if (routine_figure_key(other) == routine_figure_key(e))
        return fail("figure " + routine_figure_key(e) + " given twice (first at " + plan.line_ref(other.line) + ")");
    r.expects.push_back(e);
    return true;
  }

  // expect FIGURE values on all the routines together, before the first bank block.
  bool routines_expect(const Expect& e) {
    // An expect line inside a routine block does not come here, since statement hands it to
    // routine_statement first, so these figures stand before the routines as well as before the
    // banks.
    if (bank >= 0) return fail("figure \"" + e.name + "\" belongs before the first bank block");
    int n;
    const bool keyed = e.name == "subsystem-routines";
    if (e.args.size() != (keyed ? 2u : 1u) || (keyed && (!quoted(e.args[0]) || unquote(e.args[0]).empty())))
      return fail("figure " + e.name + (keyed ? " takes a quoted subsystem name and a count" : " takes one count"));
    // The count is the last argument whether or not a quoted subsystem name comes before it.
    if (!dec(e.args.back(), 1 << 24, n, "count")) return false;
    const std::string key = routine_figure_key(e);
    for (const Expect& other : plan.routine_expects)
      if (routine_figure_key(other) == key)
        return fail("figure " + key + " given twice (first at " + plan.line_ref(other.line) + ")");
    plan.routine_expects.push_back(e);
    return true;
  }

  // routine ENTRY NAME, and the annotations of its block.
  bool routine_statement(const std::vector<std::string>& t) {
    const std::string& k = t[0];
    if (k == "routine") {
      if (t.size() != 3) return fail("routine takes an entry address and a name");
      uint32_t a;
      if (!hex(t[1], 0xFFFF, a, "address")) return false;
      RoutinePlan r;
      r.entry = static_cast<uint16_t>(a);
      r.name = t[2];
      r.line = line;
      std::string why;
      // Also fills r.bank: the suffix's number, or -1 without one. Slot-2 names are refused
      // without a suffix, so the comparison of banks below has a real bank on both sides.
      if (!check_routine_name(r.name, r.entry, r.bank, why)) return fail(why);
      // A slot-2 address may be the entry of one routine per bank; any other address of one.
      for (const RoutinePlan& o : plan.routines) {
        if (o.entry == r.entry && (r.entry < 0x8000 || o.bank == r.bank))
          return fail("routine at " + h4(r.entry) + (r.entry < 0x8000 ? "" : " of bank " + std::to_string(r.bank)) +
                      " given twice (first at " + plan.line_ref(o.line) + ")");
      }
      plan.routines.push_back(r);
      routine = static_cast<int>(plan.routines.size()) - 1;
      // Ends any bank block, so that the lines that follow cannot be filed under a window by
      // mistake. From here only routine lines, their annotations or a bank line are accepted.
      bank = window = -1;
      return true;
    }
    // subsystem "NAME" / jp-hl-call A|every / falls-into A / pushed-continuation [A] / expect / note
    if (routine < 0) return fail(k + " belongs in a routine block");
    // The reference stays valid for the rest of the call, because nothing below adds to
    // plan.routines.
    RoutinePlan& r = plan.routines[static_cast<size_t>(routine)];
    if (k == "subsystem") {
      if (t.size() != 2 || !quoted(t[1]) || unquote(t[1]).empty()) return fail("subsystem takes one quoted name");
      // The line number doubles as the mark that the statement was given, which an address or a
      // text could not do for every value.
      if (r.subsystem_line) return twice("subsystem", r.subsystem_line);
      r.subsystem = unquote(t[1]);
      r.subsystem_line = line;
      return true;
    }
    if (k == "note") {
      if (t.size() != 2 || !quoted(t[1])) return fail("note takes one quoted text");
      r.notes.push_back(unquote(t[1]));
      return true;
    }
    if (k == "expect") return routine_expect(r, t);
    // The address is optional; continuation_line records the statement even without one, and
    // RoutineChecker reads it to decide whether the number of JP (HL) calls is known.
    if (k == "pushed-continuation") {
      if (t.size() > 2) return fail("pushed-continuation takes at most one address");
      if (r.continuation_line) return twice("pushed-continuation", r.continuation_line);
      if (t.size() == 2) {
        uint32_t a;
        if (!hex(t[1], 0xFFFF, a, "address")) return false;
        r.continuation = static_cast<int>(a);
      }
      r.continuation_line = line;
      return true;
    }
    // Only jp-hl-call and falls-into are left at this point, and both take one argument.
    if (t.size() != 2) return fail(k + " takes one address");
    if (k == "jp-hl-call" && t[1] == "every") {
      // The field holds the line of the statement, so it serves both as the flag and as the place
      // that a repeated statement is reported against.
      if (r.jp_hl_call_every) return twice("jp-hl-call every", r.jp_hl_call_every);
      r.jp_hl_call_every = line;
      return true;
    }
    uint32_t a;
    if (!hex(t[1], 0xFFFF, a, "address")) return false;
    // Both statements keep a map from address to plan line. It refuses a repeated address and lets
    // later checks name the line of each one.
    std::map<uint16_t, int>& notes = k == "jp-hl-call" ? r.jp_hl_calls : r.falls_into;
    const auto it = notes.find(static_cast<uint16_t>(a));
    if (it != notes.end()) return fail(k + " " + h4(a) + " given twice (first at " + plan.line_ref(it->second) + ")");
    if (k == "falls-into" && a == r.entry) return fail("falls-into names the routine's own entry");
    notes[static_cast<uint16_t>(a)] = line;
    return true;
  }

  bool statement(const std::vector<std::string>& t) {
    // The order of the tests matters. A class-set and a group are closed first when the line
    // cannot belong to them, then an open routine takes its own lines, and only then are the plan,
    // bank and window statements tried. Tried earlier, an expect or note of a routine would be
    // filed under the plan.
    const std::string& k = t[0];
    // A class-set block holds only class lines; any other line ends it.
    if (!open_set.empty() && k != "class") open_set.clear();
    // A group block holds only its figures and notes; a window, bank, routine or another group
    // line ends it.
    if (group >= 0) {
      // The block words end the group and are then handled as usual; an expect or note stays in
      // it, and anything else is refused instead of silently ending it.
      if (k == "window" || k == "windows" || k == "bank" || k == "routine" || k == "group") group = -1;
      else if (k != "expect" && k != "note")
        return fail(k + " does not belong in a group block (group at " +
                    plan.line_ref(plan.groups[static_cast<size_t>(group)].line) + ")");
    }
    if (k == "group") {
      // group W1-W2: figures of windows W1 to W2 of the bank taken together.
      if (bank < 0) return fail("group outside a bank block");
      if (t.size() != 2) return fail("group takes a range of windows FIRST-LAST");
      const size_t dash = t[1].find('-');
      int a, b;
      if (dash == std::string::npos) return fail("group takes a range of windows FIRST-LAST");
      // The limit of 63 only keeps the number in bounds; window_allowed makes the real decision
      // just below.
      if (!dec(t[1].substr(0, dash), 63, a, "window") || !dec(t[1].substr(dash + 1), 63, b, "window")) return false;
      if (a >= b) return fail("a group takes two or more windows, FIRST-LAST with FIRST below LAST");
      // Only the two ends are tested, and the message names the one that fails. A window between
      // them may be one the bank lacks, such as 44; parse_plan asks for at least one translated
      // window in the group.
      if (!window_allowed(bank, a) || !window_allowed(bank, b))
        return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(window_allowed(bank, a) ? b : a));
      for (const GroupPlan& g : plan.groups)
        if (g.bank == bank && g.first == a && g.last == b)
          return fail("group " + t[1] + " of bank " + std::to_string(bank) + " given twice (first at " + plan.line_ref(g.line) + ")");
      GroupPlan g;
      g.bank = bank;
      g.first = a;
      g.last = b;
      g.line = line;
      plan.groups.push_back(g);
      group = static_cast<int>(plan.groups.size()) - 1;
      // With no window open, expect and note lines go to the group. Going back to a window's
      // figures is not possible, since each window may be opened once.
      window = -1;
      return true;
    }
    // These words lead to the routine code even outside a routine block, so that a stray one is
    // reported as belonging there instead of as unknown.
    if (k == "routine" || k == "jp-hl-call" || k == "falls-into" || k == "subsystem" || k == "pushed-continuation" ||
        (routine >= 0 && (k == "expect" || k == "note")))
      return routine_statement(t);
    // A routine block holds only its annotations, figures and notes; a bank line ends it.
    if (routine >= 0 && k != "bank") return fail(k + " does not belong in a routine block (routine at " +
                                                 plan.line_ref(plan.routines[static_cast<size_t>(routine)].line) + ")");
    if (k == "plan") {
      if (t.size() != 2 || !quoted(t[1])) return fail("plan takes a quoted name");
      if (plan_line) return twice("plan", plan_line);
      plan_line = line;
      plan.name = unquote(t[1]);
      return true;
    }
    if (k == "crc") {
      uint32_t v;
      if (t.size() != 2) return fail("crc takes one CRC-32 in hexadecimal");
      if (!hex(t[1], 0xFFFFFFFFu, v, "CRC-32")) return false;
      if (crc_line) return twice("crc", crc_line);
      crc_line = line;
      plan.has_crc = true;
      plan.crc = v;
      return true;
    }
    // The rule belongs to the open window, or to the whole plan before the first bank. A window
    // that carried a rule on its own line cannot be given a second one here.
    if (k == "chain") {
      if (t.size() != 2) return fail("chain takes \"full\" or \"single\"");
      ChainRule r = ChainRule::Full;
      if (!chain_rule(t[1], r)) return false;
      if (window >= 0) {
        WindowPlan& w = plan.windows[{bank, window}];
        if (w.has_chain)
          return fail("window " + std::to_string(window) + " of bank " + std::to_string(bank) +
                      " already has a chain rule");
        w.has_chain = true;
        w.chain = r;
      } else if (bank < 0) {
        if (chain_line) return twice("chain", chain_line);
        chain_line = line;
        plan.chain = r;
      } else {
        return fail("chain inside a bank block must follow a window line");
      }
      return true;
    }
    if (k == "translate") {
      if (t.size() != 2 || t[1] != "nothing") return fail("translate takes \"nothing\"");
      // Only the placement is checked here. The contradiction with a window is found at the window
      // line, which can only come later.
      if (bank >= 0) return fail("translate nothing belongs before the first bank block");
      if (nothing_line) return twice("translate nothing", nothing_line);
      nothing_line = line;
      plan.translates_nothing = true;
      return true;
    }
    if (k == "slot2-entries") {
      if (bank >= 0) return fail("slot2-entries belongs before the first bank block");
      // An empty list name marks the entries as those of the shared list, the same way an empty
      // decode_from marks a bank that uses it.
      list_name.clear();
      return addresses(t, 1, plan.slot2_entries, true);
    }
    if (k == "entry-list") {
      // entry-list "NAME" A A ...: a slot-2 list of its own, for the banks that decode from it.
      if (bank >= 0) return fail("entry-list belongs before the first bank block");
      if (t.size() < 3 || !quoted(t[1])) return fail("entry-list takes a quoted name and addresses");
      list_name = unquote(t[1]);
      // These three have a meaning of their own: decode_from is empty for the shared list and
      // "none" for no list, and the report shows the shared list under "shared".
      if (list_name.empty() || list_name == "none" || list_name == "shared")
        return fail("entry-list name must not be empty, \"none\" or \"shared\"");
      // Several lines may add to one list. The first is kept for the message about a list that no
      // bank uses.
      if (!plan.entry_list_lines.count(list_name)) plan.entry_list_lines[list_name] = line;
      return addresses(t, 2, plan.entry_lists[list_name], true);
    }
    if (k == "decode-from") {
      // decode-from "NAME" | shared | none: the slot-2 list this bank decodes from.
      if (bank < 0 || window >= 0) return fail("decode-from belongs in a bank block, before its windows' figures");
      if (t.size() != 2) return fail("decode-from takes a list name, shared or none");
      BankPlan& bp = plan.banks[bank];
      if (bp.decode_from_line) return twice("decode-from", bp.decode_from_line);
      // The quotes decide: none without them means no list, while "none" in quotes looks for a
      // list of that name and fails, since no list can have it.
      if (quoted(t[1])) {
        bp.decode_from = unquote(t[1]);
        if (!plan.entry_lists.count(bp.decode_from))
          return fail("no entry-list " + t[1] + " before this line");
      } else if (t[1] == "shared") {
        bp.decode_from.clear();
      } else if (t[1] == "none") {
        bp.decode_from = "none";
      } else {
        return fail("decode-from takes a quoted list name, shared or none, not \"" + t[1] + "\"");
      }
      bp.decode_from_line = line;
      return true;
    }
    if (k == "coverage") {
      // coverage closure | linear | range LO-HI: in a window block for the window, else for the bank.
      if (bank < 0) return fail("coverage belongs in a bank or window block");
      Coverage c;
      // A line other than 0 marks the coverage as stated. window_coverage goes by it, because the
      // kind alone could not tell a stated closure from an absent one.
      c.line = line;
      if (t.size() == 2 && t[1] == "closure") c.kind = Coverage::Closure;
      else if (t.size() == 2 && t[1] == "linear") c.kind = Coverage::Linear;
      else if (t.size() == 3 && t[1] == "range") {
        c.kind = Coverage::Range;
        const size_t dash = t[2].find('-');
        uint32_t lo, hi;
        if (dash == std::string::npos) return fail("coverage range takes LO-HI");
        if (!hex(t[2].substr(0, dash), 0xFFFF, lo, "address") || !hex(t[2].substr(dash + 1), 0xFFFF, hi, "address"))
          return false;
        if (lo > hi) return fail("empty coverage range");
        c.lo = static_cast<uint16_t>(lo);
        c.hi = static_cast<uint16_t>(hi);
      } else {
        return fail("coverage takes closure, linear or range LO-HI");
      }
      // In a window block this is the window's own coverage, otherwise the bank's, which serves as
      // the default for its windows. The window exists already, so the brackets only look it up.
      Coverage& into = window >= 0 ? plan.windows[{bank, window}].coverage : plan.banks[bank].coverage;
      if (into.line) return twice("coverage", into.line);
      into = c;
      return true;
    }
    if (k == "class-set") {
      // class-set "NAME": opens the block of a set of classes that windows name (classes "NAME").
      if (bank >= 0) return fail("class-set belongs before the first bank block");
      if (t.size() != 2 || !quoted(t[1]) || unquote(t[1]).empty()) return fail("class-set takes one quoted name");
      const std::string name = unquote(t[1]);
      auto it = class_sets.find(name);
      if (it != class_sets.end()) return fail("class-set " + t[1] + " given twice (first at " + plan.line_ref(it->second.line) + ")");
      // The brackets create the set, with no classes yet; parse_plan refuses one that is still
      // empty at the end.
      class_sets[name].line = line;
      open_set = name;
      return true;
    }
    if (k == "classes") {
      // classes "NAME": the set's classes are the window's own, as if its class lines stood here.
      if (window < 0) return fail("classes belongs in a window block");
      if (t.size() != 2 || !quoted(t[1])) return fail("classes takes one quoted class-set name");
      auto set = class_sets.find(unquote(t[1]));
      // The set is complete by now: its block closes at the first line that is no class line, and
      // the name cannot be opened again. Copying its classes here therefore loses nothing.
      if (set == class_sets.end()) return fail("no class-set " + t[1] + " before this line");
      std::map<std::string, int>& named = window_sets[{bank, window}];
      if (named.count(set->first))
        return fail("class-set " + t[1] + " given twice in this window (first at " + plan.line_ref(named[set->first]) + ")");
      named[set->first] = line;
      set->second.named = true;
      // The classes are copied into the window, so lines that follow can add members to the
      // window's class without changing the set.
      std::map<std::string, std::vector<std::string>>& classes = plan.windows[{bank, window}].classes;
      for (const auto& cl : set->second.classes) {
        std::vector<std::string>& members = classes[cl.first];
        for (const std::string& m : cl.second) {
          // A member that the window's class has already, from a class line or from another set,
          // is refused, so a class holds each member once.
          if (std::find(members.begin(), members.end(), m) != members.end())
            return fail("class-set " + t[1] + " gives class \"" + cl.first + "\" the member \"" + m +
                        "\", which the window's class already has");
          members.push_back(m);
        }
      }
      return true;
    }
    if (k == "class") {
      // class "NAME" "MEMBER" ...: a census class, counted as the cases of its member forms or
      // variants; before the first bank for the whole plan, in a window block for that window,
      // in a class-set block for the windows that name the set.
      if (bank >= 0 && window < 0) return fail("class belongs before the first bank block or in a window block");
      if (t.size() < 3 || !quoted(t[1])) return fail("class takes a quoted name and quoted member forms or variants");
      // An open class-set comes first, then the open window, then the plan. A set is open only
      // before the first bank, as any other line closes it. Several class lines of one name extend
      // the same class.
      std::vector<std::string>& members = !open_set.empty() ? class_sets[open_set].classes[unquote(t[1])]
                                          : window >= 0      ? plan.windows[{bank, window}].classes[unquote(t[1])]
                                                             : plan.classes[unquote(t[1])];
      for (size_t i = 2; i < t.size(); ++i) {
        if (!quoted(t[i])) return fail("class members are quoted form or variant names, not " + t[i]);
        const std::string m = unquote(t[i]);
        if (!form_of_census_name(m) && !is_variant_name(m)) return fail("unknown form or variant " + t[i]);
        for (const std::string& o : members)
          if (o == m) return fail("class member " + t[i] + " given twice");
        members.push_back(m);
      }
      return true;
    }
    if (k == "bank") {
      int b;
      if (t.size() != 2) return fail("bank takes a bank number");
      // A bank may be opened again later in the plan; what it holds is kept, and only the position
      // within it starts afresh.
      if (!dec(t[1], 15, b, "bank")) return false;
      bank = b;
      window = -1;
      routine = -1;
      plan.banks[b].bank = b;
      return true;
    }
    if (k == "entries") {
      if (bank < 0) return fail("entries outside a bank block");
      return addresses(t, 1, plan.banks[bank].entries, false);
    }
    if (k == "window") {
      if (bank < 0) return fail("window outside a bank block");
      int w;
      if (t.size() < 3) return fail("window takes a number and a kind");
      if (!dec(t[1], 63, w, "window")) return false;
      if (!window_allowed(bank, w))
        return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w));
      // The windows are stored by bank and number, so a window given once alone and once in a run
      // is found here as well.
      if (plan.windows.count({bank, w})) return fail("window " + std::to_string(w) + " of bank " + std::to_string(bank) + " given twice");
      if (nothing_line) return fail("window in a plan that says \"translate nothing\" (" + plan.line_ref(nothing_line) + ")");
      WindowPlan wp;
      wp.bank = bank;
      wp.window = w;
      wp.line = line;
      if (t[2] == "exhaustive") wp.kind = WindowKind::Exhaustive;
      else if (t[2] == "sparse") wp.kind = WindowKind::Sparse;
      else if (t[2] == "filler") wp.kind = WindowKind::Filler;
      else return fail("window kind must be exhaustive, sparse or filler, not \"" + t[2] + "\"");
      // Counts tokens, so "window 32 sparse chain full" has five and a plain window line three.
      // Any other number fails.
      if (t.size() == 5 && t[3] == "chain") {
        wp.has_chain = true;
        if (!chain_rule(t[4], wp.chain)) return false;
      } else if (t.size() != 3) {
        return fail("window takes a number, a kind and optionally \"chain full|single\"");
      }
      plan.windows[{bank, w}] = wp;
      // From now on figures of this unit are refused, even if the bank is closed and opened again,
      // because the set is not cleared.
      banks_with_windows.insert(bank);
      window = w;
      return true;
    }
    if (k == "windows") {
      // windows FIRST-LAST KIND: a run of windows of one kind, without figures.
      if (bank < 0) return fail("windows outside a bank block");
      if (t.size() != 3 && !(t.size() == 5 && t[3] == "chain"))
        return fail("windows takes a range FIRST-LAST, a kind and optionally \"chain full|single\"");
      bool has_chain = false;
      ChainRule rule = ChainRule::Full;
      if (t.size() == 5) {
        has_chain = true;
        if (!chain_rule(t[4], rule)) return false;
      }
      size_t dash = t[1].find('-');
      if (dash == std::string::npos) return fail("windows takes a range FIRST-LAST");
      int a, b;
      if (!dec(t[1].substr(0, dash), 63, a, "window") || !dec(t[1].substr(dash + 1), 63, b, "window")) return false;
      if (a > b) return fail("empty window range");
      WindowKind kind = WindowKind::Exhaustive;
      if (t[2] == "exhaustive") kind = WindowKind::Exhaustive;
      else if (t[2] == "sparse") kind = WindowKind::Sparse;
      else if (t[2] == "filler") kind = WindowKind::Filler;
      else return fail("window kind must be exhaustive, sparse or filler, not \"" + t[2] + "\"");
      if (nothing_line) return fail("windows in a plan that says \"translate nothing\" (" + plan.line_ref(nothing_line) + ")");
      // Every window of the run must be one the unit can hold; only window 44 of banks 0 and 1
      // is passed over, and only inside a run that holds other windows.
      bool any = false;
      // All windows of the run are tested before the second loop stores any. For bank 0, 40-47
      // passes over window 44 and takes the other seven.
      for (int w = a; w <= b; ++w) {
        const bool skipped = bank <= 1 && w == 44;
        if (!skipped && !window_allowed(bank, w))
          return fail("bank " + std::to_string(bank) + " has no window " + std::to_string(w) + " (it holds " +
                      held_windows(bank) + ")");
        // Stays false only for the run 44-44 of bank 0 or 1, which would otherwise be accepted and
        // add nothing.
        any = any || !skipped;
      }
      if (!any) return fail("bank " + std::to_string(bank) + " has no window 44");
      for (int w = a; w <= b; ++w) {
        if (!window_allowed(bank, w)) continue;  // window 44 of banks 0 and 1
        if (plan.windows.count({bank, w})) return fail("window " + std::to_string(w) + " of bank " + std::to_string(bank) + " given twice");
        WindowPlan wp;
        wp.bank = bank;
        wp.window = w;
        wp.kind = kind;
        wp.line = line;
        wp.has_chain = has_chain;
        wp.chain = rule;
        plan.windows[{bank, w}] = wp;
      }
      banks_with_windows.insert(bank);
      // No single window is open after a run, so a window figure on the next line is refused
      // instead of going to the last window.
      window = -1;
      return true;
    }
    if (k == "override") {
      if (bank < 0) return fail("override outside a bank block");
      if (t.size() < 3) return fail("override takes an address and \"chain full|single\" or \"no-case\"");
      uint32_t a;
      if (!hex(t[1], 0xFFFF, a, "address")) return false;
      Override o;
      // Which override it is follows from the third token and the number of tokens together, so a
      // value too many falls through to the usage message.
      o.bank = bank;
      o.addr = static_cast<uint16_t>(a);
      o.line = line;
      const char* usage =
          "override takes an address and \"no-case\", \"chain full|single\", \"length N\", \"cost T [T2]\" or \"r N\"";
      if (t[2] == "no-case" && t.size() == 3) {
        o.kind = Override::NoCase;
      } else if (t[2] == "chain" && t.size() == 4) {
        o.kind = Override::Chain;
        if (!chain_rule(t[3], o.chain)) return false;
      } else if (t[2] == "length" && t.size() == 4) {
        o.kind = Override::Length;
        if (!dec(t[3], 16, o.value, "length")) return false;
        if (o.value < 1) return fail("override length must be 1 to 16");
      } else if (t[2] == "cost" && (t.size() == 4 || t.size() == 5)) {
        o.kind = Override::Cost;
        if (!dec(t[3], 255, o.value, "T-states")) return false;
        // The second cost is optional; when it is left out, value2 keeps its default.
        if (t.size() == 5 && !dec(t[4], 255, o.value2, "T-states")) return false;
      } else if (t[2] == "r" && t.size() == 4) {
        o.kind = Override::RStep;
        if (!dec(t[3], 127, o.value, "R step")) return false;
      } else {
        return fail(usage);
      }
      // Different kinds may meet at one address, as a length and a cost. The same kind twice is
      // refused, and no-case goes with nothing else, since an address without a case has nothing
      // to adjust.
      for (const Override& other : plan.overrides)
        if (other.bank == bank && other.addr == o.addr &&
            (other.kind == o.kind || other.kind == Override::NoCase || o.kind == Override::NoCase))
          return fail("override at " + h4(o.addr) + " of bank " + std::to_string(bank) +
                      " given twice (first at " + plan.line_ref(other.line) + ")");
      plan.overrides.push_back(o);
      return true;
    }
    if (k == "note") {
      if (t.size() != 2 || !quoted(t[1])) return fail("note takes one quoted text");
      // A note goes to the innermost open block. The group is asked first, as a group leaves its
      // bank open.
      if (group >= 0) plan.groups[static_cast<size_t>(group)].notes.push_back(unquote(t[1]));
      else if (window >= 0) plan.windows[{bank, window}].notes.push_back(unquote(t[1]));
      else if (bank >= 0) plan.banks[bank].notes.push_back(unquote(t[1]));
      else plan.notes.push_back(unquote(t[1]));  // a note on the whole translation
      return true;
    }
    if (k == "expect") {
      if (t.size() < 2) return fail("expect takes a figure name and its values");
      Expect e;
      e.name = t[1];
      e.args.assign(t.begin() + 2, t.end());
      e.line = line;
      // Asked first, because these names have no row in figure_defs and would be reported as
      // unknown.
      if (is_routines_figure(e.name)) return routines_expect(e);
      const FigureDef* def = figure_def(e.name);
      if (!def) return fail("unknown figure \"" + e.name + "\"");
      if (def->scope == FigureDef::Window) {
        if (window < 0 && group < 0) return fail("window figure \"" + e.name + "\" outside a window block");
      } else if (def->scope == FigureDef::Unit) {
        // Unit figures come before the windows of their bank. The set of banks with windows is
        // needed besides `window`, since a run of windows leaves no window open.
        if (bank < 0 || window >= 0 || banks_with_windows.count(bank))
          return fail("unit figure \"" + e.name + "\" belongs in a bank block before its windows");
      } else {
        if (bank >= 0) return fail("figure \"" + e.name + "\" belongs before the first bank block");
      }
      if (!check_expect(e, *def)) return false;
      // The same choice as for notes. Each block has a list of its own, so a group and its windows
      // may state the same figure side by side.
      std::vector<Expect>& list = group >= 0    ? plan.groups[static_cast<size_t>(group)].expects
                                  : window >= 0 ? plan.windows[{bank, window}].expects
                                  : bank >= 0 ? plan.banks[bank].expects
                                              : plan.expects;
      // The report keeps one value per figure: a second one would silently replace the first.
      for (const Expect& other : list)
        if (figure_key(other) == figure_key(e))
          return fail("figure " + figure_key(e) + " given twice (first at " + plan.line_ref(other.line) + ")");
      list.push_back(e);
      return true;
    }
    return fail("unknown statement \"" + k + "\"");
  }
};

}  // namespace

bool parse_plan(const std::string& text, const std::string& path, Plan& plan, std::string& error,
                const PlanFileReader& read_file) {
  // Starts from an empty plan, so nothing of an earlier parse remains. When the result is false
  // the plan holds what was read up to the error and is not meant to be used. The checks after
  // read_text wait until here because they compare statements that may stand in any order.
  plan = Plan();
  plan.path = path;
  Parser p(plan, error, read_file);
  if (!p.read_text(text, path)) return false;
  // A class set that holds no class, or that no window names, is a slip (a class line that
  // went elsewhere, a misspelt classes line).
  for (const auto& kv : p.class_sets) {
    p.line = kv.second.line;
    if (kv.second.classes.empty()) return p.fail("class-set \"" + kv.first + "\" holds no class");
    if (!kv.second.named) return p.fail("no window names class-set \"" + kv.first + "\" (classes \"" + kv.first + "\")");
  }
  for (const Override& o : plan.overrides) {
    // Shifting by 10 divides by the 1024 bytes of a window: address 8123 lies in window 32. An
    // override may stand before its window line, so it is checked only now.
    const int w = o.addr >> 10;
    if (!plan.windows.count({o.bank, w})) {
      p.line = o.line;
      return p.fail("override at an address of a window that the plan does not translate");
    }
  }
  // A group of windows that the plan does not translate has no figures to compare.
  for (const GroupPlan& g : plan.groups) {
    bool any = false;
    // One translated window is enough. A group may span windows that the plan leaves out.
    for (int w = g.first; w <= g.last; ++w) any = any || plan.windows.count({g.bank, w});
    if (!any) {
      p.line = g.line;
      return p.fail("group " + std::to_string(g.first) + "-" + std::to_string(g.last) + " holds no window that bank " +
                    std::to_string(g.bank) + " translates");
    }
  }
  // A named list that no bank decodes from is a slip (a misspelt decode-from, a forgotten one).
  for (const auto& kv : plan.entry_lists) {
    bool used = false;
    for (const auto& b : plan.banks) used = used || b.second.decode_from == kv.first;
    if (!used) {
      // The parser's line was left at the end of the plan, so it is set back to the first line of
      // the list for the message.
      p.line = plan.entry_list_lines[kv.first];
      return p.fail("no bank decodes from entry-list \"" + kv.first + "\" (decode-from \"" + kv.first + "\")");
    }
  }
  // Entries decode nothing outside the translated windows: a bank's own entries must lie in
  // one of its windows; a slot-2 entry in a window of a bank that decodes from its list.
  for (const Parser::Entry& e : p.entry_lines) {
    // A bank's own entry is looked up in that bank. A slot-2 entry belongs to a list, so it is
    // enough that one bank translates its window and decodes from that list.
    const int w = e.addr >> 10;
    bool in = false;
    if (e.bank >= 0) {
      in = plan.windows.count({e.bank, w}) != 0;
    } else {
      for (int b = 0; b < 16 && !in; ++b) {
        if (!plan.windows.count({b, w})) continue;
        auto bp = plan.banks.find(b);
        // A bank without a block of its own has an empty name here, as has one that says shared,
        // and both match entries of the shared list, whose name is empty as well.
        const std::string from = bp == plan.banks.end() ? std::string() : bp->second.decode_from;
        // A bank with only exhaustive slot-2 windows decodes from no list, the rule that
        // bank_slot2_list follows too; such a bank does not justify an entry.
        bool sparse_slot2 = false;
        for (const auto& kv : plan.windows)
          if (kv.first.first == b && kv.first.second >= 32 && kv.second.kind != WindowKind::Exhaustive) sparse_slot2 = true;
        in = sparse_slot2 && from == e.list;
      }
    }
    if (!in) {
      p.line = e.line;
      const std::string list = e.list.empty() ? std::string("the slot-2 list") : "list \"" + e.list + "\"";
      return p.fail(std::string(e.bank >= 0 ? "entry " : "slot-2 entry ") + Parser::h4(e.addr) + " lies in window " +
                    std::to_string(w) + ", which " +
                    (e.bank >= 0 ? "bank " + std::to_string(e.bank) + " does not translate"
                                 : "no bank that decodes from " + list + " translates"));
    }
  }
  // The message is built from the path alone, since no single line is at fault. It keeps an empty
  // or wrong file from passing as a plan that translates nothing.
  if (plan.windows.empty() && !plan.translates_nothing) {
    error = path +
            ": the plan translates no window (is it empty, all comments, or the wrong file?); a plan that means "
            "it says \"translate nothing\"";
    return false;
  }
  return true;
}

// Gives the slot-2 entries that a bank decodes from. The result is empty when its slot-2 windows
// are all exhaustive or it has none, and when it says none; without a decode-from, or with shared,
// it is the shared list. The report, Checker::entries and the decode-from rules in parse_plan rest
// on this same choice.
std::vector<uint16_t> bank_slot2_list(const Plan& plan, int bank) {
  bool sparse_slot2 = false;
  for (const auto& kv : plan.windows)
    if (kv.first.first == bank && kv.first.second >= 32 && kv.second.kind != WindowKind::Exhaustive) sparse_slot2 = true;
  if (!sparse_slot2) return {};
  auto bp = plan.banks.find(bank);
  if (bp == plan.banks.end() || bp->second.decode_from.empty()) return plan.slot2_entries;
  if (bp->second.decode_from == "none") return {};
  auto l = plan.entry_lists.find(bp->second.decode_from);
  return l == plan.entry_lists.end() ? std::vector<uint16_t>() : l->second;
}

// The nearest statement wins: the window's coverage, else the bank's, else the default. With
// "coverage linear" on a bank and "coverage closure" on its window 33, window 33 gives closure and
// its other windows linear.
Coverage window_coverage(const Plan& plan, int bank, int window) {
  auto w = plan.windows.find({bank, window});
  if (w != plan.windows.end() && w->second.coverage.line) return w->second.coverage;
  auto b = plan.banks.find(bank);
  if (b != plan.banks.end() && b->second.coverage.line) return b->second.coverage;
  return Coverage();
}

namespace {

// The source that holds plan line `line`, or nullptr for a plan made without its text.
const PlanSource* source_of(const std::vector<PlanSource>& sources, int line) {
  auto it = std::upper_bound(sources.begin(), sources.end(), line,
                             [](int l, const PlanSource& s) { return l < s.first_line; });
  return it == sources.begin() ? nullptr : &*(it - 1);
}

}  // namespace

std::string Plan::where(int line) const {
  const PlanSource* s = source_of(sources, line);
  if (!s) return path + ":" + std::to_string(line);
  return s->path + ":" + std::to_string(line - s->first_line + s->file_line);
}

// The short form for use inside a message that where() has already opened with a file; the file is
// named only when it is not the plan's own.
std::string Plan::line_ref(int line) const {
  const PlanSource* s = source_of(sources, line);
  if (!s) return "line " + std::to_string(line);
  const std::string n = "line " + std::to_string(line - s->first_line + s->file_line);
  return s->path == path ? n : n + " of " + s->path;
}

// Reads the plan's file from disk and leaves `read_file` at its default. If the file cannot be
// read, `plan` is left as it was.
bool read_plan(const std::string& path, Plan& plan, std::string& error) {
  std::string text;
  if (!read_input_file(path, "the plan", text, error)) return false;
  return parse_plan(text, path, plan, error);
}

namespace {

// Compares the stated figures of windows, groups, units and the whole translation with each other.
// A check runs only when the figures it needs are stated, so a plan with few figures yields few
// problems, not errors about absent ones. It works on a plan that parse_plan accepted: argument
// counts, numbers and helper names are not tested again.
struct Checker {
  const Plan& plan;
  std::vector<std::string> problems;
  void problem(int line, const std::string& msg) { problems.push_back(plan.where(line) + ": " + msg); }

  // Gives the first figure of that name, or null. For figures with a key use keyed, as this would
  // return whichever key comes first.
  static const Expect* find(const std::vector<Expect>& list, const std::string& name) {
    for (const Expect& e : list)
      if (e.name == name) return &e;
    return nullptr;
  }
  // The count is the last argument, so this serves figures with and without keys alike. The parser
  // has checked it as a decimal number.
  static long count(const Expect& e) { return std::stol(e.args.back()); }
  std::string group_label;  // set while a group block is checked
  std::string where(const WindowPlan& w) const {
    if (!group_label.empty()) return group_label;
    return "window " + std::to_string(w.window) + " of bank " + std::to_string(w.bank);
  }
  // Keyed counts (families, forms, ...) must add up to the cases: never more, and exactly when
  // every key of the kind is stated.
  void keyed_sum(const WindowPlan& w, long cases, int cases_line, const std::string& name, size_t all_keys) {
    // `all_keys` is the number of possible keys, or 0 when it is open. Below 0 or with some keys
    // unstated only too large a sum is wrong. For prefix-group with 1000 cases, sums of 600 and
    // 500 are reported at once, while 600 and 300 are reported only if all seven groups are
    // stated.
    long sum = 0;
    size_t keys = 0;
    int line = 0;
    for (const Expect& e : w.expects)
      if (e.name == name) {
        sum += count(e);
        ++keys;
        // The last line of the kind is kept, so the message points at the figure that completes
        // the sum.
        line = e.line;
      }
    if (!keys) return;
    if (sum > cases || (all_keys && keys == all_keys && sum != cases))
      problem(line, "the " + name + " figures of " + where(w) + " add up to " + std::to_string(sum) + ", not the " +
                        std::to_string(cases) + " cases (" + plan.line_ref(cases_line) + ")");
  }

  void window(const WindowPlan& w) {
    // Looks up the figures that several checks share, then goes from the cases and their span to
    // the lists that have to agree with a count. Everything after the test for absent cases
    // measures against them.
    const Expect* cases = find(w.expects, "cases");
    const Expect* without = find(w.expects, "without-case");
    const Expect* first = find(w.expects, "first");
    const Expect* last = find(w.expects, "last");
    const Expect* holes = find(w.expects, "holes");
    if (cases && without && count(*cases) + count(*without) != 1024)
      problem(without->line, "cases " + cases->args[0] + " and without-case " + without->args[0] + " of " + where(w) +
                                 " do not add up to 1024");
    if (cases && count(*cases) > 1024) problem(cases->line, where(w) + " cannot hold " + cases->args[0] + " cases");
    // An exhaustive or filler window has a case at every address but those overridden to none.
    if (cases && w.kind != WindowKind::Sparse) {
      // Starts from one case per address and takes off each no-case override in this window: with
      // two of them 1022 cases are expected. A stated number far from this often means that the
      // kind is the wrong one, hence the question in the message.
      long expected = 1024;
      for (const Override& o : plan.overrides)
        if (o.kind == Override::NoCase && o.bank == w.bank && (o.addr >> 10) == w.window) --expected;
      if (count(*cases) != expected)
        problem(cases->line, where(w) + " is " + kind_name(w.kind) + ": it has " + std::to_string(expected) +
                                 " cases, the plan says " + cases->args[0] + " (is its kind right?)");
    }
    // -1 stands both for a figure that is not stated and for none; the checks below run only with
    // real addresses.
    long f = -1, l = -1;
    if (first && first->args[0] != "none") f = std::stol(first->args[0], nullptr, 16);
    if (last && last->args[0] != "none") l = std::stol(last->args[0], nullptr, 16);
    if (f >= 0 && l >= 0 && f > l) problem(last->line, "last " + last->args[0] + " lies before first " + first->args[0]);
    if (cases && f >= 0 && l >= 0) {
      // From 8000 to 800F is a span of 16. With 14 cases that leaves 2 holes, and 17 cases would
      // not fit. The holes are looked at only when the cases do fit.
      const long span = l - f + 1;
      if (count(*cases) > span)
        problem(cases->line, std::to_string(count(*cases)) + " cases do not fit between " + first->args[0] + " and " +
                                 last->args[0]);
      else if (holes && span - count(*cases) != count(*holes))
        problem(holes->line, "holes " + holes->args[0] + ": " + first->args[0] + "-" + last->args[0] + " with " +
                                 cases->args[0] + " cases leaves " + std::to_string(span - count(*cases)));
    }
    if (cases && (first || last) && count(*cases) == 0 && ((first && f >= 0) || (last && l >= 0)))
      problem(cases->line, "a window without cases has first and last none");
    // Without a number of cases there is nothing to hold the remaining figures against, so
    // covered, runs and inside are not compared either.
    if (!cases) return;
    const long n = count(*cases);
    if (const Expect* len = find(w.expects, "lengths")) {
      long sum = 0;
      for (const auto& a : len->args) sum += std::stol(a);
      if (sum != n) problem(len->line, "lengths of " + where(w) + " add up to " + std::to_string(sum) + ", not " + std::to_string(n));
      // Every case compares the bytes of its instruction: compared is the lengths' weighted sum.
      if (const Expect* cmp = find(w.expects, "compared")) {
        long weighted = 0;
        // The count at index k is for instructions of k + 1 bytes: lengths 10 5 make 15 cases and
        // 10 + 2 times 5 = 20 bytes compared.
        for (size_t k = 0; k < len->args.size(); ++k) weighted += static_cast<long>(k + 1) * std::stol(len->args[k]);
        if (weighted != count(*cmp))
          problem(cmp->line, "compared " + cmp->args[0] + " of " + where(w) + ": the lengths make " + std::to_string(weighted) + " bytes");
      }
    }
    // Families, prefix groups and lead bytes have a fixed number of keys, so a full set of them
    // has to make up the cases exactly. The others are open-ended and can only be too large.
    keyed_sum(w, n, cases->line, "family", F_COUNT);
    keyed_sum(w, n, cases->line, "form", 0);
    keyed_sum(w, n, cases->line, "variant", 0);
    keyed_sum(w, n, cases->line, "prefix-group", 7);
    keyed_sum(w, n, cases->line, "lead-byte", 5);
    keyed_sum(w, n, cases->line, "t-states", 0);
    // Each of these counts some of the cases, or things of which a case gives at most one, so none
    // can exceed the cases.
    for (const char* c : {"inside", "inside-window", "past-end", "port-out", "port-in", "two-cost", "r2", "runs",
                          "straight-on", "straight-inside", "conditional", "no-predecessor", "entered-from-outside", "distinct-forms", "distinct-variants"})
      if (const Expect* e = find(w.expects, c))
        if (count(*e) > n) problem(e->line, std::string(c) + " " + e->args[0] + " exceeds the " + std::to_string(n) + " cases");
    const Expect* runs = find(w.expects, "runs");
    const Expect* starts = find(w.expects, "run-starts");
    if (runs && starts) {
      // The word none is one argument but means no address, so it is told apart before the
      // arguments are counted.
      const long k = starts->args[0] == "none" ? 0 : static_cast<long>(starts->args.size());
      if (k != count(*runs)) problem(starts->line, "run-starts lists " + std::to_string(k) + " addresses, runs says " + runs->args[0]);
    }
    const Expect* inside = find(w.expects, "inside");
    const Expect* at = find(w.expects, "inside-at");
    if (inside && at) {
      const long k = at->args[0] == "none" ? 0 : static_cast<long>(at->args.size());
      if (k != count(*inside)) problem(at->line, "inside-at lists " + std::to_string(k) + " addresses, inside says " + inside->args[0]);
    }
    const Expect* covered = find(w.expects, "covered");
    const Expect* ranges = find(w.expects, "covered-ranges");
    if (covered && ranges && ranges->args[0] != "none") {
      long sum = 0;
      for (const auto& r : ranges->args) {
        const size_t d = r.find('-');
        // Both ends belong to the range, hence the 1: 8000-800F holds 16 bytes.
        sum += std::stol(r.substr(d + 1), nullptr, 16) - std::stol(r.substr(0, d), nullptr, 16) + 1;
      }
      if (sum != count(*covered)) problem(ranges->line, "covered-ranges hold " + std::to_string(sum) + " bytes, covered says " + covered->args[0]);
    }
    const Expect* inner = find(w.expects, "covered-inside");
    if (inner && covered && count(*inner) > count(*covered))
      problem(inner->line, "covered-inside exceeds covered");
    if (inner && count(*inner) > 1024) problem(inner->line, "covered-inside exceeds the window's 1024 bytes");
    // The control flow and gap checks are shared with groups, so the number of addresses is passed
    // in; one window has 1024.
    flow(w, n, cases->line, without, 1024);
  }

  // A group's cases against its windows', and its counts against its cases.
  void group(const GroupPlan& g) {
    // Dresses the group up as a window so that keyed_sum and flow can be used for it unchanged.
    // Only its figures, bank and first window are filled in, and the kind is not to be relied on.
    WindowPlan w;
    w.bank = g.bank;
    w.window = g.first;
    w.expects = g.expects;
    group_label = "windows " + std::to_string(g.first) + "-" + std::to_string(g.last) + " of bank " + std::to_string(g.bank);
    const Expect* cases = find(g.expects, "cases");
    long sum = 0;
    // Becomes false when a translated window of the group states no cases; the sum would then be
    // too small to compare. Windows that the plan does not translate add nothing.
    bool known = true;
    for (const auto& kv : plan.windows) {
      if (kv.first.first != g.bank || kv.first.second < g.first || kv.first.second > g.last) continue;
      if (const Expect* c = find(kv.second.expects, "cases")) sum += count(*c);
      else known = false;
    }
    if (cases && known && sum != count(*cases))
      problem(cases->line, "cases " + cases->args[0] + " of " + group_label + ": its windows state " + std::to_string(sum));
    if (cases) {
      const long n = count(*cases);
      for (const char* k : {"form", "variant", "t-states"}) keyed_sum(w, n, cases->line, k, 0);
      // A group of windows 32-34 has 3 times 1024 = 3072 addresses.
      const long span = (g.last - g.first + 1) * 1024L;
      if (const Expect* without = find(w.expects, "without-case"))
        if (n + count(*without) != span)
          problem(without->line, "cases " + cases->args[0] + " and without-case " + without->args[0] + " of " + group_label +
                                     " do not add up to " + std::to_string(span));
      keyed_sum(w, n, cases->line, "family", F_COUNT);
      keyed_sum(w, n, cases->line, "prefix-group", 7);
      keyed_sum(w, n, cases->line, "lead-byte", 5);
      for (const char* c : {"inside", "inside-window", "past-end", "port-out", "port-in", "two-cost", "r2", "runs",
                            "conditional", "no-predecessor"})
        if (const Expect* e = find(w.expects, c))
          if (count(*e) > n) problem(e->line, std::string(c) + " " + e->args[0] + " exceeds the " + std::to_string(n) + " cases");
      flow(w, n, cases->line, find(w.expects, "without-case"), (g.last - g.first + 1) * 1024L);
    }
    // The label has to go, or where() would name this group in the messages of the checks that
    // follow.
    group_label.clear();
  }

  static long list_count(const Expect& e) { return e.args[0] == "none" ? 0 : static_cast<long>(e.args.size()); }
  // Adds up the list and, when `most` is given, also finds its largest entry. For none both are 0.
  static long list_sum(const Expect& e, long* most = nullptr) {
    long sum = 0;
    if (most) *most = 0;
    if (e.args[0] == "none") return 0;
    for (const auto& a : e.args) {
      sum += std::stol(a);
      if (most && std::stol(a) > *most) *most = std::stol(a);
    }
    return sum;
  }
  // `key` is compared with the argument as the plan writes it, so the key of a quoted figure would
  // need its quotes.
  const Expect* keyed(const WindowPlan& w, const std::string& name, const std::string& key) {
    for (const Expect& e : w.expects)
      if (e.name == name && e.args[0] == key) return &e;
    return nullptr;
  }

  // Control kinds, transfers, the addresses without a case and the gaps, counted per case.
  void flow(const WindowPlan& w, long n, int cases_line, const Expect* without, long span) {
    // `n` is the number of cases and `span` the number of addresses of the window or group. What
    // remains is divided between addresses inside an operand and addresses in gaps, and the checks
    // go from that division to the gaps themselves, then to the covered runs and to how control
    // leaves each case.
    const Expect* operand = find(w.expects, "uncased-operand");
    const Expect* gap = find(w.expects, "uncased-gap");
    const long uncased = span - n;
    for (const Expect* e : {operand, gap})
      if (e && count(*e) > uncased)
        problem(e->line, e->name + " " + e->args[0] + " exceeds the " + std::to_string(uncased) + " addresses without a case");
    // Together the two have to account for every address without a case: 1000 cases in a window
    // leave 24, so an operand count of 20 needs a gap count of 4.
    if (operand && gap && count(*operand) + count(*gap) != uncased)
      problem(gap->line, "uncased-operand " + operand->args[0] + " and uncased-gap " + gap->args[0] + " of " + where(w) +
                             " do not add up to the " + std::to_string(uncased) + " addresses without a case" +
                             (without ? "" : " (" + std::to_string(span) + " less the cases)"));
    const Expect* gaps = find(w.expects, "gaps");
    const Expect* sizes = find(w.expects, "gap-sizes");
    const Expect* longest = find(w.expects, "longest-gap");
    // With the sizes stated, three figures follow from them: gap-sizes 3 1 5 means 3 gaps, 9
    // addresses in gaps and a longest gap of 5.
    if (sizes) {
      long most = 0;
      const long sum = list_sum(*sizes, &most);
      if (gaps && list_count(*sizes) != count(*gaps))
        problem(sizes->line, "gap-sizes lists " + std::to_string(list_count(*sizes)) + " gaps, gaps says " + gaps->args[0]);
      if (gap && sum != count(*gap))
        problem(sizes->line, "gap-sizes add up to " + std::to_string(sum) + ", uncased-gap says " + gap->args[0]);
      if (longest && most != count(*longest))
        problem(longest->line, "longest-gap " + longest->args[0] + ": the longest of gap-sizes is " + std::to_string(most));
    }
    // These two hold without the sizes as well, since each gap takes at least one address.
    if (gap && longest && count(*longest) > count(*gap)) problem(longest->line, "longest-gap exceeds uncased-gap");
    if (gaps && gap && count(*gaps) > count(*gap)) problem(gaps->line, "gaps " + gaps->args[0] + " exceeds uncased-gap " + gap->args[0]);
    const Expect* runs = find(w.expects, "covered-run-sizes");
    const Expect* ranges = find(w.expects, "covered-range-count");
    const Expect* covered = find(w.expects, "covered");
    // The same pattern for covered bytes: the list has one size per range, and the sizes add up to
    // the bytes covered.
    if (runs && ranges && list_count(*runs) != count(*ranges))
      problem(runs->line, "covered-run-sizes lists " + std::to_string(list_count(*runs)) + " runs, covered-range-count says " + ranges->args[0]);
    if (runs && covered && list_sum(*runs) != count(*covered))
      problem(runs->line, "covered-run-sizes add up to " + std::to_string(list_sum(*runs)) + ", covered says " + covered->args[0]);
    // Every case goes on or not: goes-on and terminal part the cases; next, repeat, halt and
    // jp-indirect are kinds of one case each.
    const Expect* on = keyed(w, "control", "goes-on");
    const Expect* term = keyed(w, "control", "terminal");
    if (on && term && count(*on) + count(*term) != n)
      problem(term->line, "control goes-on " + on->args[1] + " and terminal " + term->args[1] + " of " + where(w) +
                              " do not add up to the " + std::to_string(n) + " cases (" + plan.line_ref(cases_line) + ")");
    // A case is of one of these kinds at most, so their sum is bounded by the cases. Cases of
    // other kinds are not named, which is why a smaller sum is no contradiction.
    long kinds = 0;
    int kinds_line = 0;
    for (const char* k : {"next", "repeat", "halt", "jp-indirect"})
      if (const Expect* e = keyed(w, "control", k)) {
        kinds += count(*e);
        kinds_line = e->line;
      }
    if (kinds > n) problem(kinds_line, "the control figures next, repeat, halt and jp-indirect of " + where(w) + " add up to " +
                                           std::to_string(kinds) + ", more than the " + std::to_string(n) + " cases");
    keyed_sum(w, n, cases_line, "transfers", 0);
    for (const Expect& e : w.expects) {
      // Figures that count a case once at most, each tested by itself. Keyed ones are not added
      // together here, because one case may count under several keys, as an instruction in two
      // sets of prefix groups does.
      static const std::set<std::string> per_case = {"control", "transfers", "prefix-groups", "port-in-device",
                                                     "port-out-device", "port-out-no-device", "roots", "only-after",
                                                     "goes-on-uncased", "relative", "displacements", "tail-calls",
                                                     "calls-any", "wz-writes", "family-calls", "targeted",
                                                     "targeted-from-outside", "stores-to"};
      if (per_case.count(e.name) && count(e) > n)
        problem(e.line, e.name + (e.args.size() > 1 ? " " + e.args[0] : std::string()) + " " + e.args.back() +
                            " exceeds the " + std::to_string(n) + " cases");
    }
    // A root is a case that no case of the unit goes on into, so it starts a run of the window.
    const Expect* roots = find(w.expects, "roots");
    const Expect* run_count = find(w.expects, "runs");
    if (roots && run_count && count(*roots) > count(*run_count))
      problem(roots->line, "roots " + roots->args[0] + " exceeds runs " + run_count->args[0] + " (each root starts a run)");
    // Bytes compared past the window's end belong to the cases that run past it (1 to 15 each).
    const Expect* past = find(w.expects, "past-end");
    const Expect* past_bytes = find(w.expects, "past-end-bytes");
    // Three such cases can compare from 3 to 45 bytes past the end; a number outside that is a
    // contradiction.
    if (past && past_bytes && (count(*past_bytes) < count(*past) || count(*past_bytes) > 15 * count(*past)))
      problem(past_bytes->line, "past-end-bytes " + past_bytes->args[0] + " does not fit " + past->args[0] +
                                    " cases running past the window's end");
    const Expect* pout = find(w.expects, "port-out");
    const Expect* none = find(w.expects, "port-out-no-device");
    if (pout && none && count(*none) > count(*pout)) problem(none->line, "port-out-no-device exceeds port-out");
    // Builds the names port-in and port-in-device, then port-out and port-out-device. The devices
    // need not all be stated, so only a sum above the port count is wrong.
    for (const char* dir : {"in", "out"}) {
      const Expect* all = find(w.expects, std::string("port-") + dir);
      long sum = 0;
      int line = 0;
      for (const Expect& e : w.expects)
        if (e.name == std::string("port-") + dir + "-device") {
          sum += count(e);
          line = e.line;
        }
      if (all && sum > count(*all))
        problem(line, std::string("the port-") + dir + "-device figures of " + where(w) + " add up to " + std::to_string(sum) +
                          ", more than port-" + dir + " " + all->args[0]);
    }
  }

  // The entries of each window against the plan's entry lists.
  void entries() {
    // Counts entry addresses per bank and window: the slot-2 list that the bank decodes from, then
    // the bank's own entries. An address in both, or given twice, counts twice. A window with no
    // entry gets 0 on its first lookup, so a stated 0 agrees.
    std::map<std::pair<int, int>, long> per;
    for (int b = 0; b < 16; ++b) {
      std::vector<uint16_t> list = bank_slot2_list(plan, b);
      auto bp = plan.banks.find(b);
      if (bp != plan.banks.end()) list.insert(list.end(), bp->second.entries.begin(), bp->second.entries.end());
      for (uint16_t a : list) ++per[{b, a >> 10}];
    }
    for (const auto& kv : plan.windows)
      if (const Expect* e = find(kv.second.expects, "entries"))
        if (count(*e) != per[kv.first])
          problem(e->line, "entries " + e->args[0] + ": the plan's entry lists put " + std::to_string(per[kv.first]) +
                               " entry addresses in " + where(kv.second));
  }

  // Unit cases against the windows and the per-unit table; the total against the table.
  void totals() {
    // Cases are stated at three levels: by window, by unit, in unit-cases or the unit-table, and
    // in total. Each level is compared with the one below it, exactly where everything is known
    // and as a lower bound where a sparse window states no cases.
    const Expect* table = find(plan.expects, "unit-table");
    const Expect* total = find(plan.expects, "total-cases");
    long table_sum = 0;
    if (table)
      for (const auto& a : table->args) table_sum += std::stol(a);
    if (table && total && table_sum != count(*total))
      problem(total->line, "total-cases " + total->args[0] + " is not the sum of the unit-table, " + std::to_string(table_sum));
    long all = 0;
    bool all_known = true;
    for (int b = 0; b < 16; ++b) {
      long sum = 0;
      bool known = true;
      for (const auto& kv : plan.windows) {
        if (kv.first.first != b) continue;
        const Expect* c = find(kv.second.expects, "cases");
        if (c) {
          sum += count(*c);
        } else if (kv.second.kind != WindowKind::Sparse) {
          // An exhaustive or filler window needs no figure: its cases follow from its kind and the
          // no-case overrides. Only a sparse window without a figure leaves the unit's sum open.
          sum += 1024;  // every address, but those overridden to no case
          for (const Override& o : plan.overrides)
            if (o.kind == Override::NoCase && o.bank == b && (o.addr >> 10) == kv.first.second) --sum;
        } else {
          known = false;
        }
      }
      auto bp = plan.banks.find(b);
      const Expect* unit = bp == plan.banks.end() ? nullptr : find(bp->second.expects, "unit-cases");
      // -1 when there is no table; the comparisons with it first test that there is one.
      const long tv = table ? std::stol(table->args[static_cast<size_t>(b)]) : -1;
      if (unit && known && sum != count(*unit))
        problem(unit->line, "unit-cases " + unit->args[0] + " of bank " + std::to_string(b) + ": its windows state " + std::to_string(sum));
      if (unit && table && count(*unit) != tv)
        problem(unit->line, "unit-cases " + unit->args[0] + " of bank " + std::to_string(b) + ": the unit-table says " + std::to_string(tv));
      // Without unit-cases the table is compared directly with the windows. With it, the table has
      // just been compared with that figure, and a second message would repeat the first.
      if (!unit && table && known && sum != tv)
        problem(table->line, "unit-table gives bank " + std::to_string(b) + " " + std::to_string(tv) + " cases, its windows state " + std::to_string(sum));
      // Windows that state no cases yet: the stated ones must still fit in the unit's cases.
      if (unit && !known && sum > count(*unit))
        problem(unit->line, "unit-cases " + unit->args[0] + " of bank " + std::to_string(b) + ": its windows state at least " + std::to_string(sum));
      if (!unit && table && !known && sum > tv)
        problem(table->line, "unit-table gives bank " + std::to_string(b) + " " + std::to_string(tv) + " cases, its windows state at least " + std::to_string(sum));
      // Takes the best number for the unit: the full sum of its windows, else its stated cases,
      // else the part that is known. In the last case the total becomes a lower bound.
      if (known) all += sum;
      else if (unit) all += count(*unit);
      else {
        all_known = false;
        all += sum;
      }
    }
    if (total && all_known && all != count(*total))
      problem(total->line, "total-cases " + total->args[0] + ": the units state " + std::to_string(all));
    if (total && !all_known && all > count(*total))
      problem(total->line, "total-cases " + total->args[0] + ": the units state at least " + std::to_string(all));
  }

  // A figure against what the windows state: exactly `known` when they state everything it
  // counts, else at least `known` (what is stated so far) and at most `most`. In `what`, "#"
  // stands for the number the plan's windows give.
  void bounded(const Expect* e, const std::string& what, long known, bool complete, long most) {
    // An absent figure is no problem, so callers pass the result of find without a test. `most`
    // matters only when `complete` is false.
    if (!e) return;
    const long v = count(*e);
    std::string n;
    // With 300 known and one window open that could add 1024, a stated 200 is reported with "at
    // least 300" and 1400 with "at most 1324"; anything between them passes.
    if (complete && v != known) n = std::to_string(known);
    else if (!complete && v < known) n = "at least " + std::to_string(known);
    else if (!complete && v > most) n = "at most " + std::to_string(most);
    else return;
    std::string text = what;
    // Only the first # is replaced, and `what` has to contain one, since replace would otherwise
    // be given a position that does not exist.
    text.replace(text.find('#'), 1, n);
    problem(e->line, e->name + " " + e->args[0] + ": " + text);
  }
  static size_t helper_count(const Expect& e) {
    // Skips the word none, so an empty list and none both give 0.
    size_t n = 0;
    for (const auto& a : e.args) n += a != "none";
    return n;
  }

  // What the plan states of the windows of each unit, summed: its kinds, its cases by kind,
  // its helpers; and the translation's figures against those sums.
  void kinds() {
    // What the windows of one unit give. `sparse_windows` includes the filler ones, which are also
    // counted alone. Each sum that may be incomplete has a count of the windows that leave it
    // open, from which bounded gets its upper limit.
    struct Sum {
      long windows = 0, ex_windows = 0, sparse_windows = 0, filler_windows = 0;
      long ex_cases = 0;
      long sparse_known = 0, sparse_unknown = 0;  // sparse windows without stated cases
      long inside_ex = 0, inside_ex_unknown = 0, inside_sp = 0, inside_sp_unknown = 0;
      long full = 0, full_unknown = 0;  // sparse and filler windows with all 1,024 cases
      uint32_t helpers = 0;
      bool helpers_all = true;
    };
    Sum all;
    long ex_cases_total = 0, sparse_total = 0, helper_total = 0;
    bool sparse_total_known = true, helpers_known = true;
    for (int b = 0; b < 16; ++b) {
      Sum u;
      for (const auto& kv : plan.windows) {
        if (kv.first.first != b) continue;
        const WindowPlan& w = kv.second;
        ++u.windows;
        // -1 only for a sparse window that states no cases. Exhaustive windows are thus known,
        // which is why ex_cases needs no count of open windows.
        long n = -1;
        if (const Expect* c = find(w.expects, "cases")) n = count(*c);
        else if (w.kind != WindowKind::Sparse) {
          n = 1024;
          for (const Override& o : plan.overrides)
            if (o.kind == Override::NoCase && o.bank == b && (o.addr >> 10) == w.window) --n;
        }
        const Expect* inside = find(w.expects, "inside");
        if (w.kind == WindowKind::Exhaustive) {
          ++u.ex_windows;
          u.ex_cases += n;
          if (inside) u.inside_ex += count(*inside);
          else ++u.inside_ex_unknown;
        } else {
          ++u.sparse_windows;
          u.filler_windows += w.kind == WindowKind::Filler;
          if (n >= 0) u.sparse_known += n;
          else ++u.sparse_unknown;
          if (inside) u.inside_sp += count(*inside);
          else ++u.inside_sp_unknown;
          // A window counts as full with exactly 1024 cases. One of unknown size may or may not be
          // full, so it raises only the upper limit.
          if (n < 0) ++u.full_unknown;
          else u.full += n == 1024;
        }
        if (const Expect* h = find(w.expects, "helpers")) {
          // Gathers the helpers as bits, so one named by several windows counts once, as a unit
          // carries a single copy of each. The names were checked when the plan was read, so
          // helper_by_name gives no negative shift here.
          for (const auto& a : h->args)
            if (a != "none") u.helpers |= 1u << helper_by_name(a);
        } else {
          u.helpers_all = false;
        }
      }
      auto bp = plan.banks.find(b);
      static const std::vector<Expect> none;
      const std::vector<Expect>& ex = bp == plan.banks.end() ? none : bp->second.expects;
      const std::string bs = std::to_string(b), of = " of bank " + bs;
      bounded(find(ex, "unit-windows"), "the plan lists # windows in bank " + bs, u.windows, true, 0);
      bounded(find(ex, "unit-exhaustive-windows"), "the plan lists # exhaustive windows in bank " + bs, u.ex_windows, true, 0);
      bounded(find(ex, "unit-sparse-windows"), "the plan lists # sparse and filler windows in bank " + bs, u.sparse_windows, true, 0);
      bounded(find(ex, "unit-filler-windows"), "the plan lists # filler windows in bank " + bs, u.filler_windows, true, 0);
      // The dispatch table covers every window from the unit's first to its last, listed or not.
      // Those the plan does not list are the misses, so entries less windows gives their number.
      const long entries = unit_last_window(b) - unit_first_window(b) + 1;
      bounded(find(ex, "unit-dispatch-entries"), "the dispatch table of bank " + bs + " has # entries", entries, true, 0);
      bounded(find(ex, "unit-dispatch-misses"), "the windows the plan lists leave # misses in the dispatch table of bank " + bs, entries - u.windows, true, 0);
      bounded(find(ex, "unit-exhaustive-cases"), "the exhaustive windows of bank " + bs + " hold # cases", u.ex_cases, true, 0);
      // Each sparse window without stated cases can hold up to 1024 more, which sets the upper
      // limit.
      bounded(find(ex, "unit-sparse-cases"), "the sparse and filler windows of bank " + bs + " hold # cases", u.sparse_known,
              u.sparse_unknown == 0, u.sparse_known + 1024 * u.sparse_unknown);
      const Expect* ue = find(ex, "unit-exhaustive-cases");
      const Expect* us = find(ex, "unit-sparse-cases");
      const Expect* uc = find(ex, "unit-cases");
      if (ue && us && uc && count(*ue) + count(*us) != count(*uc))
        problem(uc->line, "unit-cases " + uc->args[0] + of + ": its exhaustive and sparse cases make " +
                              std::to_string(count(*ue) + count(*us)));
      // The unit's helper copies: every window's helpers among them, and their union when every
      // window states its own.
      if (const Expect* uh = find(ex, "unit-helpers")) {
        // Two tests on the unit's helpers: each window's helpers have to be among them, and when
        // every window states its own, nothing may be left over.
        uint32_t unit = 0;
        for (const auto& a : uh->args)
          if (a != "none") unit |= 1u << helper_by_name(a);
        for (const auto& kv : plan.windows) {
          if (kv.first.first != b) continue;
          const Expect* h = find(kv.second.expects, "helpers");
          if (!h) continue;
          for (const auto& a : h->args)
            if (a != "none" && !(unit & (1u << helper_by_name(a))))
              problem(h->line, "helper " + a + " of " + where(kv.second) + " is not among the unit-helpers (" +
                                   plan.line_ref(uh->line) + ")");
        }
        // A bank without windows keeps helpers_all true without having stated anything, so it is
        // left out of the comparison.
        if (u.helpers_all && u.windows && unit != u.helpers)
          problem(uh->line, "unit-helpers" + of + ": its windows' helpers make " + std::to_string(__builtin_popcount(u.helpers)) +
                                ", the unit names " + std::to_string(helper_count(*uh)));
        // The total of helper copies adds each unit's own number, since every unit carries its own
        // copy. The unit's figure is preferred to the union of its windows; without either the
        // total is not compared.
        helper_total += static_cast<long>(helper_count(*uh));
      } else if (u.helpers_all) {
        helper_total += __builtin_popcount(u.helpers);
      } else {
        helpers_known = false;
      }
      // The unit's sparse cases for the translation: from its windows, else from its figures.
      ex_cases_total += u.ex_cases;
      const Expect* table = find(plan.expects, "unit-table");
      // Takes the first source that settles the number: all the windows, the unit's sparse figure,
      // or its cases or table entry less the exhaustive cases. With a unit of 5000 cases and 4096
      // exhaustive ones, 904 are sparse.
      if (u.sparse_unknown == 0) sparse_total += u.sparse_known;
      else if (us) sparse_total += count(*us);
      else if (uc) sparse_total += count(*uc) - u.ex_cases;
      else if (table) sparse_total += std::stol(table->args[static_cast<size_t>(b)]) - u.ex_cases;
      else sparse_total_known = false;
      all.windows += u.windows;
      all.ex_windows += u.ex_windows;
      all.sparse_windows += u.sparse_windows;
      all.filler_windows += u.filler_windows;
      all.inside_ex += u.inside_ex;
      all.inside_ex_unknown += u.inside_ex_unknown;
      all.inside_sp += u.inside_sp;
      all.inside_sp_unknown += u.inside_sp_unknown;
      all.full += u.full;
      all.full_unknown += u.full_unknown;
    }
    const std::vector<Expect>& t = plan.expects;
    // The plan itself lists its windows, so these sums are complete and the figures have to match
    // exactly.
    bounded(find(t, "total-windows"), "the plan lists # windows", all.windows, true, 0);
    bounded(find(t, "total-exhaustive-windows"), "the plan lists # exhaustive windows", all.ex_windows, true, 0);
    bounded(find(t, "total-sparse-windows"), "the plan lists # sparse and filler windows", all.sparse_windows, true, 0);
    bounded(find(t, "total-filler-windows"), "the plan lists # filler windows", all.filler_windows, true, 0);
    bounded(find(t, "total-exhaustive-cases"), "the exhaustive windows hold # cases", ex_cases_total, true, 0);
    if (sparse_total_known) bounded(find(t, "total-sparse-cases"), "the units hold # sparse and filler cases", sparse_total, true, 0);
    const Expect* te = find(t, "total-exhaustive-cases");
    const Expect* ts = find(t, "total-sparse-cases");
    const Expect* tc = find(t, "total-cases");
    if (te && ts && tc && count(*te) + count(*ts) != count(*tc))
      problem(tc->line, "total-cases " + tc->args[0] + ": the exhaustive and sparse cases make " +
                            std::to_string(count(*te) + count(*ts)));
    // Built like the limits per unit: what is stated, plus 1024 for every window that does not
    // state its inside figure.
    const long ex_most = all.inside_ex + 1024 * all.inside_ex_unknown;
    bounded(find(t, "total-inside-exhaustive"), "the exhaustive windows' inside figures make #", all.inside_ex,
            all.inside_ex_unknown == 0, ex_most);
    bounded(find(t, "total-inside-sparse"), "the sparse and filler windows' inside figures make #", all.inside_sp,
            all.inside_sp_unknown == 0, all.inside_sp + 1024 * all.inside_sp_unknown);
    bounded(find(t, "total-full-sparse-windows"), "the plan has # sparse and filler windows with 1024 cases", all.full,
            all.full_unknown == 0, all.full + all.full_unknown);
    if (helpers_known) bounded(find(t, "total-helper-copies"), "the units' helpers make # copies", helper_total, true, 0);
    first_cases();
  }

  // The first cases of the slot-2 windows of banks 0 and 1, and of the other banks' windows
  // that begin at one of the addresses where those two agree, past the window's first address.
  void first_cases() {
    // Tells an unstated first figure (-1) from a window that is absent or has no case (-2). The
    // first leaves the comparison open, the second settles it as no match.
    auto first = [&](int b, int w) -> long {  // -1: unknown, -2: no such window or no case
      auto it = plan.windows.find({b, w});
      if (it == plan.windows.end()) return -2;
      const Expect* f = find(it->second.expects, "first");
      if (!f) return -1;
      return f->args[0] == "none" ? -2 : std::stol(f->args[0], nullptr, 16);
    };
    // `same`, `differ` and `pairs` serve the figure on banks 0 and 1; `at` is what is known to
    // match in banks 2-15 and `at_most` what still could.
    long same = 0, differ = 0, pairs = 0, at = 0, at_most = 0;
    bool complete = true;
    for (int w = 32; w <= 47; ++w) {
      const long a = first(0, w), b = first(1, w);
      // Only windows that both banks translate are compared.
      if (!plan.windows.count({0, w}) || !plan.windows.count({1, w})) continue;
      ++pairs;
      long others = 0, others_at = 0, others_not = 0;
      for (int k = 2; k < 16; ++k) {
        const long f = first(k, w);
        if (!plan.windows.count({k, w})) continue;
        ++others;
        // Every other bank's window is one of three: unknown, beginning at bank 0's address, or
        // beginning elsewhere. The result is used only further down, once bank 0's address is
        // known to be a real one that bank 1 shares.
        if (f == -1) complete = false;
        else if (f == a) ++others_at;
        else ++others_not;
      }
      // Without both addresses nothing can be ruled out, so every other bank's window might still
      // count.
      if (a == -1 || b == -1) {
        complete = false;
        at_most += others;
      } else if (a >= 0 && a == b) {
        ++same;
        if (a == w * 0x400) continue;  // a window's first address counts for banks 0 and 1 only
        at += others_at;
        // If banks 0 and 1 begin at 8402 in window 33, a bank that begins there too adds 1 to both
        // numbers, one that states no first adds 1 to `at_most` alone, and one that begins
        // elsewhere adds nothing.
        at_most += others - others_not;
      } else {
        // Also reached when both windows are without a case: they share no address, so they do not
        // count as agreeing.
        ++differ;
      }
    }
    const std::vector<Expect>& t = plan.expects;
    // Complete when every pair was decided one way or the other. Undecided pairs could still
    // agree, so the upper limit is all pairs less those that differ.
    bounded(find(t, "first-shared-01"), "the first figures of banks 0 and 1 agree in # slot-2 windows", same,
            same + differ == pairs, pairs - differ);
    bounded(find(t, "first-at-shared"), "the first figures put # windows of banks 2-15 at those addresses", at, complete, at_most);
  }
};

}  // namespace

// The routines' figures against each other and against the routine list.
struct RoutineChecker {
  const Plan& plan;
  // Refers to the list that Checker has filled, so the routines' messages follow those of the
  // windows in one result.
  std::vector<std::string>& problems;
  void problem(int line, const std::string& msg) { problems.push_back(plan.where(line) + ": " + msg); }

  static const Expect* find(const RoutinePlan& r, const std::string& name) { return Checker::find(r.expects, name); }
  // Gives -1 for an absent figure, so callers either test the pointer or raise the number to 0
  // before adding it.
  static long count(const Expect* e) { return e ? std::stol(e->args.back()) : -1; }
  // Turns none and an absent figure alike into an empty list. Where the difference matters, the
  // pointer is tested as well.
  static std::vector<std::string> names(const Expect* e) {
    if (!e || (e->args.size() == 1 && e->args[0] == "none")) return {};
    return e->args;
  }

  void run() {
    // The names and entries of all routines are gathered first, because a routine may refer to one
    // stated after it. Then each routine is checked by itself while its numbers are added up, and
    // the figures on all routines are compared with those sums at the end.
    std::map<std::string, const RoutinePlan*> by_name;
    for (const RoutinePlan& r : plan.routines) by_name[r.name] = &r;
    std::set<uint16_t> entries;
    for (const RoutinePlan& r : plan.routines) entries.insert(r.entry);
    long renderings = 0, call_sites = 0, rst38 = 0, jp_hl = 0, tail_routines = 0;
    // Each flag stays true while every routine has given its number; one that has not turns the
    // exact comparison at the end into a lower bound.
    bool all_instructions = true, all_call_sites = true, all_rst38 = true, all_jp_hl = true, all_tails = true;
    std::map<std::string, long> by_subsystem;
    for (const RoutinePlan& r : plan.routines) {
      const std::string who = "routine " + r.name + ": ";
      if (!r.subsystem.empty()) ++by_subsystem[r.subsystem];
      // Only the address is compared, so in slot 2 a routine of any bank at that address is
      // enough.
      for (const auto& f : r.falls_into)
        if (!entries.count(f.first)) problem(f.second, who + "falls-into " + h4(f.first) + " is no routine's entry");
      // Every name a figure gives is a routine of the plan.
      for (const Expect& e : r.expects) {
        const RoutineFigure k = routine_figure_kind(e.name);
        if (k != RoutineFigure::Names && k != RoutineFigure::NameCount && k != RoutineFigure::Name) continue;
        // In calls-to the name is followed by a count, which must not be looked up as a routine;
        // inside has a single argument.
        const size_t n = k == RoutineFigure::Names ? e.args.size() : 1;
        for (size_t i = 0; i < n; ++i) {
          const std::string& x = e.args[i];
          if (x != "none" && x != "call_by_address" && !by_name.count(x))
            problem(e.line, who + "figure " + e.name + " names " + x + ", which is no routine of the plan");
        }
      }
      const Expect* instructions = find(r, "instructions");
      const Expect* cs = find(r, "call-sites");
      const Expect* r38 = find(r, "rst-38");
      const Expect* tc = find(r, "tail-calls");
      const Expect* jh = find(r, "jp-hl-calls");
      const Expect* calls = find(r, "calls");
      const Expect* callees = find(r, "callees");
      const Expect* tails = find(r, "tails");
      // Without a jp-hl-call statement every JP (HL) is a tail call (no call-form site), unless
      // the routine pushes a continuation, whose JP (HL) takes the call form.
      const bool jp_hl_known = jh || (r.jp_hl_calls.empty() && !r.jp_hl_call_every && !r.continuation_line);
      // The number of JP (HL) rendered as calls: the stated figure, 0 when nothing in the block
      // asks for the call form, or -1 when it does and no figure tells how many.
      const long j = jh ? count(jh) : jp_hl_known ? 0 : -1;
      // With jp-hl-call every, the single statements do not give a least number, so this
      // comparison is left out.
      if (jh && !r.jp_hl_call_every && count(jh) < static_cast<long>(r.jp_hl_calls.size()))
        problem(jh->line, who + "jp-hl-calls " + std::to_string(count(jh)) + " is less than its " +
                              std::to_string(r.jp_hl_calls.size()) + " jp-hl-call statements");
      if (jh && count(jh) == 0 && (!r.jp_hl_calls.empty() || r.jp_hl_call_every))
        problem(jh->line, who + "jp-hl-calls 0, but the routine renders a JP (HL) in call form");
      if (cs && r38 && count(r38) > count(cs))
        problem(r38->line, who + "rst-38 " + std::to_string(count(r38)) + " is more than its call sites");
      if (instructions) {
        // Call sites, tail calls and JP (HL) calls are different instructions, so a routine has at
        // least their sum. Unstated numbers are -1 and are raised to 0. With 3, 1 and 1 of them,
        // at least 5 instructions are needed, and a routine has 1 in any case.
        const long least = std::max(0L, count(cs)) + std::max(0L, count(tc)) + std::max(0L, j);
        if (count(instructions) < std::max(1L, least))
          problem(instructions->line, who + "instructions " + std::to_string(count(instructions)) +
                                          " is fewer than its call sites, tail calls and JP (HL) calls (" +
                                          std::to_string(least) + ")");
      }
      const std::vector<std::string> cl = names(calls);
      auto in_calls = [&](const std::string& x) { return static_cast<long>(std::count(cl.begin(), cl.end(), x)); };
      if (calls) {
        // calls has one name per site, and the JP (HL) calls are sites of their own: 4 call sites
        // and 1 such call need 5 names.
        if (cs && j >= 0 && static_cast<long>(cl.size()) != count(cs) + j)
          problem(calls->line, who + "calls names " + std::to_string(cl.size()) + " call sites, but call-sites " +
                                   std::to_string(count(cs)) + " and jp-hl-calls " + std::to_string(j) + " make " +
                                   std::to_string(count(cs) + j));
        // A JP (HL) has no fixed destination, so it appears as call_by_address, and the list has
        // to name that exactly as often.
        if (j >= 0 && in_calls("call_by_address") != j)
          problem(calls->line, who + "calls names call_by_address " + std::to_string(in_calls("call_by_address")) +
                                   " times, but the routine has " + std::to_string(j) + " JP (HL) in call form");
        // RST 38 goes to address 0038, the routine vec_irq. Another call may name it too, so the
        // list may hold more of that name but not fewer than the rst-38 sites.
        if (r38 && in_calls("vec_irq") < count(r38))
          problem(calls->line, who + "calls names vec_irq fewer times than its rst-38 sites");
      }
      if (callees) {
        const std::vector<std::string> ce = names(callees);
        if (calls) {
          // As sets, calls loses its repetitions, and what is left has to be the callees.
          const std::set<std::string> a(cl.begin(), cl.end()), b(ce.begin(), ce.end());
          if (a != b) problem(callees->line, who + "callees and calls name different routines");
        }
        if (cs && j >= 0 && static_cast<long>(ce.size()) > count(cs) + j)
          problem(callees->line, who + "callees names more routines than the routine has call sites");
      }
      for (const Expect& e : r.expects) {
        if (e.name == "calls-to") {
          const long n = count(&e);
          if (calls && in_calls(e.args[0]) != n)
            problem(e.line, who + "calls-to " + e.args[0] + " " + std::to_string(n) + ", but calls names it " +
                                std::to_string(in_calls(e.args[0])) + " times");
          // Only a count above 0 demands the name among the callees; calls-to with 0 states that a
          // routine is not called.
          if (callees && n > 0) {
            const std::vector<std::string> ce = names(callees);
            if (std::find(ce.begin(), ce.end(), e.args[0]) == ce.end())
              problem(e.line, who + "calls-to " + e.args[0] + ", which callees does not name");
          }
          if (cs && j >= 0 && n > count(cs) + j) problem(e.line, who + "calls-to " + e.args[0] + " is more than its call sites");
        }
        if (routine_figure_kind(e.name) == RoutineFigure::Path && e.args[1] != "-") {
          const long c = std::stol(e.args[1]);
          // When the instructions are left out, one is assumed, so the cycles alone still have to
          // cover an instruction.
          const long i = e.args[0] == "-" ? 1 : std::stol(e.args[0]);
          // No Z80 instruction takes fewer than 4 cycles, so 10 instructions need at least 40.
          // This holds for a path and for a loop.
          if (i < 1 || c < 4 * i)
            problem(e.line, who + e.name + " " + e.args[2] + ": " + e.args[1] + " cycles cannot hold " +
                                (e.args[0] == "-" ? "an instruction" : e.args[0] + " instructions") +
                                " (4 cycles at least each)");
        }
      }
      if (tc && tails) {
        const long t = count(tc);
        const long distinct = static_cast<long>(names(tails).size());
        // Tail sites and the routines they go to are either both absent or both present, and 2
        // sites can name at most 2 different routines.
        if ((t == 0) != (distinct == 0) || distinct > t)
          problem(tails->line, who + "tails names " + std::to_string(distinct) + " routines for " + std::to_string(t) +
                                   " tail-call sites");
      }
      if (instructions) renderings += count(instructions);
      else all_instructions = false;
      // Without a call-sites figure, a complete calls list gives the count.
      if (cs) call_sites += count(cs);
      else if (calls && j >= 0) call_sites += static_cast<long>(cl.size()) - j;
      else all_call_sites = false;
      if (r38) rst38 += count(r38);
      else all_rst38 = false;
      if (j >= 0) jp_hl += j;
      else all_jp_hl = false;
      if (tails) {
        const std::vector<std::string> t = names(tails);
        // A routine counts once here, however many of its tail calls go to an address known only
        // at run time.
        if (std::find(t.begin(), t.end(), "call_by_address") != t.end()) ++tail_routines;
      } else {
        all_tails = false;
      }
    }
    // Figures of all the routines together: exact when every routine states its own, else never
    // less than the routines' figures add up to.
    auto total = [&](const Expect& e, long sum, bool all, const char* what) {
      // With every routine stated the sum has to match; otherwise only a figure below the sum is
      // wrong, as the silent routines can only add to it.
      const long n = count(&e);
      if (all ? n != sum : n < sum)
        problem(e.line, e.name + " " + std::to_string(n) + ", but the routines' " + what + " add up to " +
                            (all ? "" : "at least ") + std::to_string(sum));
    };
    bool subsystem_figures = false;
    for (const Expect& e : plan.routine_expects) {
      if (e.name == "routines" && count(&e) != static_cast<long>(plan.routines.size()))
        problem(e.line, "routines " + e.args[0] + ", but the plan lists " + std::to_string(plan.routines.size()));
      if (e.name == "subsystem-routines") {
        subsystem_figures = true;
        // The argument still has its quotes, while by_subsystem is keyed by the bare name.
        const std::string sub = e.args[0].substr(1, e.args[0].size() - 2);
        const long have = by_subsystem.count(sub) ? by_subsystem.at(sub) : 0;
        if (count(&e) != have)
          problem(e.line, "subsystem-routines " + e.args[0] + " " + e.args[1] + ", but the plan lists " +
                              std::to_string(have) + " routines of it");
      }
      if (e.name == "renderings") total(e, renderings, all_instructions, "instructions");
      if (e.name == "routine-call-sites") total(e, call_sites, all_call_sites, "call sites");
      if (e.name == "rst-38-sites") total(e, rst38, all_rst38, "rst-38 sites");
      if (e.name == "jp-hl-call-sites") total(e, jp_hl, all_jp_hl, "JP (HL) calls");
      if (e.name == "tail-routines") total(e, tail_routines, all_tails, "tails naming call_by_address");
      if (e.name == "distinct-addresses") {
        // The renderings figure may stand before or after this one, so it is searched for. An
        // address can be rendered more than once but is counted once here, so the distinct ones
        // cannot be more.
        const Expect* rend = nullptr;
        for (const Expect& x : plan.routine_expects)
          if (x.name == "renderings") rend = &x;
        if (rend && count(&e) > count(rend))
          problem(e.line, "distinct-addresses " + e.args[0] + " is more than the renderings");
      }
    }
    // Once the plan counts routines by subsystem, a routine without one would be left out of those
    // counts unnoticed, so each of them is reported.
    if (subsystem_figures)
      for (const RoutinePlan& r : plan.routines)
        if (r.subsystem.empty()) problem(r.line, "routine " + r.name + " states no subsystem");
  }
};

// Takes a plan that parse_plan accepted and leaves it unchanged. Windows and groups are checked
// first, then the sums built on them, then the routines, so the messages go from single figures to
// totals. An empty result means that no contradiction was found among the stated figures; it says
// nothing about the image.
std::vector<std::string> check_plan(const Plan& plan) {
  Checker c{plan, {}, {}};
  for (const auto& kv : plan.windows) c.window(kv.second);
  for (const GroupPlan& g : plan.groups) c.group(g);
  c.entries();
  c.totals();
  c.kinds();
  RoutineChecker{plan, c.problems}.run();
  return c.problems;
}

}  // namespace qrc
