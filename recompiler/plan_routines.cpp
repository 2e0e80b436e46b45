/*
 * Reads the routine blocks of a plan: a routine line opens a block, and the lines after it
 * annotate the routine it named. The name must fit the entry address, and check_routine_name takes
 * the bank from the name on the way. The open block is held in the parser's routine index into
 * plan.routines, so an annotation is refused until a routine line has been accepted.
 */
#include "recompiler/plan.h"
#include "recompiler/plan_parser.h"
#include "recompiler/text.h"

namespace qrc {

namespace {

// Entries with fixed names. The table is read both ways: by address to demand the name, and by
// name to explain why it is wrong elsewhere.
const struct {
  const char* name;
  uint16_t addr;
} kVectors[] = {{"vec_reset", 0x0000}, {"rst_08", 0x0008}, {"rst_10", 0x0010}, {"rst_18", 0x0018},
                {"rst_20", 0x0020},    {"rst_28", 0x0028}, {"rst_30", 0x0030}, {"vec_irq", 0x0038},
                {"vec_nmi", 0x0066}};

}  // namespace

int routine_bank(uint16_t entry, int suffix_bank) {
  // The suffix wins over the address. Without one, 0x4000 gives bank 1 but 0x8000 gives -1, since
  // the address alone does not settle the bank there.
  if (suffix_bank >= 0) return suffix_bank;
  if (entry < 0x4000) return 0;
  if (entry < 0x8000) return 1;
  return -1;
}

bool check_routine_name(const std::string& name, uint16_t entry, int& bank, std::string& why) {
  bank = -1;
  std::string base = name;
  const size_t suffix = name.rfind("_b");
  // Digits must run to the end of the name, so a tail such as _bar stays in the base and is
  // compared as part of it.
  if (suffix != std::string::npos && suffix + 2 < name.size() &&
      name.find_first_not_of("0123456789", suffix + 2) == std::string::npos) {
    const std::string digits = name.substr(suffix + 2);
    // The length is tested first, so stoi sees two digits at most and cannot overflow. _b0 and
    // _b15 pass; _b07 and _b16 do not.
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
    // The name is already refused here; the loop just finds a better message, as when rst_08 is
    // given to entry 0x0150.
    for (const auto& v : kVectors)
      if (base == v.name) {
        why = std::string(v.name) + " is the routine at " + h4(v.addr) + ", not " + h4(entry);
        return false;
      }
    why = "the routine at " + h4(entry) + " is named func_" + h4(entry) + " (with an optional _bN)";
    return false;
  }
  // The top two address bits number the 16K slot: 0x7FFF gives 1, 0x8000 gives 2.
  const int slot = entry >> 14;
  if (slot == 3) {
    why = "entry " + h4(entry) + " lies in RAM (C000-FFFF)";
    return false;
  }
  if (slot == 2 && bank < 0) {
    why = "entry " + h4(entry) + " lies in slot 2: its name needs the bank suffix _bN";
    return false;
  }
  // Slots 0 and 1 hold the bank of their own number, so at 0x4000 the suffix _b1 is redundant but
  // accepted and _b2 fails.
  if (slot < 2 && bank >= 0 && bank != slot) {
    why = "entry " + h4(entry) + " lies in slot " + std::to_string(slot) + ", which holds bank " +
          std::to_string(slot) + ", not " + std::to_string(bank);
    return false;
  }
  return true;
}

// routine ENTRY NAME, and the annotations of its block.
bool Parser::routine_statement(const std::vector<std::string>& t) {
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
    if (!check_routine_name(r.name, r.entry, r.bank, why)) return fail(why);
    // The address switch is keyed by the entry address alone: one routine per address, in
    // slot 2 too (whatever bank each names).
    for (const RoutinePlan& o : plan.routines) {
      if (o.entry == r.entry)
        return fail("routine at " + h4(r.entry) + " given twice (first at " + plan.line_ref(o.line) + ")");
    }
    plan.routines.push_back(r);
    // An index stays good when a later push_back moves the vector's elements; a pointer would not.
    routine = static_cast<int>(plan.routines.size()) - 1;
    bank = window = -1;
    return true;
  }
  // subsystem "NAME" / jp-hl-call A|every / falls-into A / pushed-continuation [A] / expect / note
  if (routine < 0) return fail(k + " belongs in a routine block");
  RoutinePlan& r = plan.routines[static_cast<size_t>(routine)];
  if (k == "subsystem") {
    if (t.size() != 2 || !quoted(t[1]) || unquote(t[1]).empty()) return fail("subsystem takes one quoted name");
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
  if (k == "pushed-continuation") {
    if (t.size() > 2) return fail("pushed-continuation takes at most one address");
    if (r.continuation_line) return twice("pushed-continuation", r.continuation_line);
    if (t.size() == 2) {
      uint32_t a;
      if (!hex(t[1], 0xFFFF, a, "address")) return false;
      r.continuation = static_cast<int>(a);
    }
    // Records that the statement was given even when no address came with it.
    r.continuation_line = line;
    return true;
  }
  if (t.size() != 2) return fail(k + " takes one address");
  if (k == "jp-hl-call" && t[1] == "every") {
    if (r.jp_hl_call_every) return twice("jp-hl-call every", r.jp_hl_call_every);
    r.jp_hl_call_every = line;
    return true;
  }
  uint32_t a;
  if (!hex(t[1], 0xFFFF, a, "address")) return false;
  // Whatever keyword gets this far and is not jp-hl-call is stored as falls-into, so a new
  // annotation has to be handled above.
  std::map<uint16_t, int>& notes = k == "jp-hl-call" ? r.jp_hl_calls : r.falls_into;
  const auto it = notes.find(static_cast<uint16_t>(a));
  if (it != notes.end()) return fail(k + " " + h4(a) + " given twice (first at " + plan.line_ref(it->second) + ")");
  if (k == "falls-into" && a == r.entry) return fail("falls-into names the routine's own entry");
  notes[static_cast<uint16_t>(a)] = line;
  return true;
}


}  // namespace qrc
