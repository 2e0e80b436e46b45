#include "recompiler/window_code.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "recompiler/per_address_gen.h"
#include "recompiler/render.h"
#include "recompiler/text.h"

namespace qrc {

int code_map_slot(uint32_t addr) {
  addr &= 0xFFFF;
  return addr < 0x0400 ? 0 : (addr < 0xC000 ? static_cast<int>(addr >> 14) + 1 : 4);
}

namespace {

bool one_slot(const Insn& in) {
  if (in.len() > 5) return false;
  for (int k = 1; k < in.len(); ++k)
    if (code_map_slot(in.addr + k) != code_map_slot(in.addr)) return false;
  return true;
}

// The byte check of a case that runs across a slot boundary, where the bytes come from two
// slots: byte by byte in ascending order (sms_code8).
std::string byte_by_byte_check(const Insn& in) {
  std::string s;
  for (int k = 0; k < in.len(); ++k) {
    if (k) s += " || ";
    s += "sms_code8(0x" + hx((in.addr + k) & 0xFFFF, 4) + ") != 0x" + hx(in.bytes[k], 2);
  }
  return s;
}

std::string entries_name(const Window& win) { return "bank" + two(win.bank) + "_entries" + two(win.window); }

}  // namespace

uint64_t case_entry(const Insn& in) {
  if (!one_slot(in)) return 0;
  uint64_t bytes = 0;
  for (int k = 0; k < in.len(); ++k) bytes |= static_cast<uint64_t>(in.bytes[k]) << (8 * k);
  const uint64_t t = in.control() == Control::Repeat ? 0 : static_cast<uint64_t>(in.t);
  if (in.rstep < 0 || in.rstep > 15 || t > 255) {
    std::fprintf(stderr, "quivra-recompiler: the case at %s does not fit its entry\n", h4(in.addr).c_str());
    std::abort();
  }
  return bytes | static_cast<uint64_t>(in.len()) << 40 | static_cast<uint64_t>(in.rstep) << 44 | t << 48;
}

std::string window_function_name(const Window& win) { return "bank" + two(win.bank) + "_chunk" + two(win.window); }

std::string window_code(const Window& win) {
  PerAddressGenerator gen;
  std::ostringstream o;
  const std::string fn = window_function_name(win);
  o << "\n// Window " << win.window << " (" << hx(win.window * 0x400, 4) << "-" << hx(win.window * 0x400 + 0x3FF, 4)
    << "), " << kind_name(win.kind) << ", " << win.cases.size() << " cases.\n";
  // The entries up to the last case that has one; the rest of the table is zero.
  std::vector<uint64_t> entries(0x400, 0);
  size_t used = 0;
  for (const auto& c : win.cases) {
    const size_t i = c.first & 0x3FF;
    entries[i] = case_entry(c.second);
    if (entries[i]) used = i + 1;
  }
  o << "static const uint64_t " << entries_name(win) << "[1024] = {";
  for (size_t i = 0; i < used; ++i) {
    if (i % 8 == 0) o << "\n   ";
    o << " " << (entries[i] ? "0x" + hx(static_cast<uint32_t>(entries[i] >> 32), 6) + hx(static_cast<uint32_t>(entries[i]), 8) + "ull"
                            : std::string("0"))
      << ",";
  }
  o << "\n};\n";
  // A PC outside the window misses before the table is looked at: one unsigned comparison of
  // its distance from the window's first address, no bus read. The switch goes by the case's
  // own address: the entry moves PC past the instruction first.
  o << "static void " << fn << "(void) {\n  const uint16_t at = g_z80.pc;\n  if ((uint16_t)(at - 0x"
    << hx(win.window * 0x400, 4) << "u) <= 0x3FFu && qv_enter_case(" << entries_name(win) << ", "
    << code_map_slot(win.window * 0x400) << ")) switch (at) {\n";
  for (const auto& c : win.cases) {
    const Insn& in = c.second;
    std::string bt = bytes_text(in);
    if (bt.size() < 14) bt.resize(14, ' ');
    o << "    /* " << hx(c.first, 4) << "  " << bt << " " << in.dis << " */\n";
    o << "    case 0x" << hx(c.first, 4) << ": {\n      ";
    // A case with an entry has been checked and charged by qv_enter_case: the generator's
    // accounting is empty and only the operation stands here. A case without one checks its
    // bytes here, then charges and operates.
    if (!case_entry(in)) o << "if (" << byte_by_byte_check(in) << ") break;\n      ";
    o << render_instruction(in, gen) << "\n      return;\n    }\n";
  }
  o << "    default:\n      break;\n  }\n  sms_dispatch_miss(g_z80.pc);\n}\n";
  return o.str();
}

}  // namespace qrc
