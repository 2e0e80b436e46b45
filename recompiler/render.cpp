// The effect renderer: the operation of an instruction from its form's row and its operands.
#include "recompiler/render.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace qrc {

std::string c_hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}
std::string c_hex4(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
  return b;
}

namespace {

std::string num(int v) { return std::to_string(v); }
std::string c2(int v) { return c_hex2(v); }

const char* const kR8Field[8] = {"b", "c", "d", "e", "h", "l", nullptr, "a"};
const char* const kCcExpr[8] = {"!(g_z80.f & 0x40)", "(g_z80.f & 0x40)", "!(g_z80.f & 0x01)",
                                "(g_z80.f & 0x01)",  "!(g_z80.f & 0x04)", "(g_z80.f & 0x04)",
                                "!(g_z80.f & 0x80)", "(g_z80.f & 0x80)"};

// idx: 0 plain HL, 1 IX, 2 IY.
const char* idx_reg(int idx) { return idx == 1 ? "ix" : "iy"; }

std::string get8(int r, int idx) {
  if (idx && r == 4) return std::string("(uint8_t)(g_z80.") + idx_reg(idx) + " >> 8)";
  if (idx && r == 5) return std::string("(uint8_t)g_z80.") + idx_reg(idx);
  return std::string("g_z80.") + kR8Field[r];
}
std::string set8(int r, int idx, const std::string& e) {
  if (idx && r == 4)
    return std::string("g_z80.") + idx_reg(idx) + " = (uint16_t)((g_z80." + idx_reg(idx) +
           " & 0x00FF) | ((" + e + ") << 8));";
  if (idx && r == 5)
    return std::string("g_z80.") + idx_reg(idx) + " = (uint16_t)((g_z80." + idx_reg(idx) +
           " & 0xFF00) | (uint8_t)(" + e + "));";
  return std::string("g_z80.") + kR8Field[r] + " = (uint8_t)(" + e + ");";
}

// Register pairs: p 0 BC, 1 DE, 2 HL (or IX/IY), 3 SP (af=false) or AF (af=true).
std::string get16(int p, int idx, bool af) {
  if (p == 2 && idx) return std::string("g_z80.") + idx_reg(idx);
  if (p == 3) return af ? "QV_AF" : "g_z80.sp";
  static const char* const n[3] = {"QV_BC", "QV_DE", "QV_HL"};
  return n[p];
}
std::string set16(int p, int idx, bool af, const std::string& e) {
  if (p == 2 && idx) return std::string("g_z80.") + idx_reg(idx) + " = (uint16_t)(" + e + ");";
  if (p == 3) return af ? "QV_SET_AF(" + e + ");" : "g_z80.sp = (uint16_t)(" + e + ");";
  static const char* const n[3] = {"QV_SET_BC(", "QV_SET_DE(", "QV_SET_HL("};
  return std::string(n[p]) + e + ");";
}

std::string disp_addr(int idx, int d) {
  std::string s = std::string("(uint16_t)(g_z80.") + idx_reg(idx);
  if (d < 0) s += " - " + num(-d);
  else s += " + " + num(d);
  return s + ")";
}

// Flags are the interpreter's (z80/z80_alu.h, reached as z80alu:: in the units): a form either
// calls a helper copy, which wraps the interpreter's function, or calls the function in place.

// A byte result of an interpreter function stored in `dst`, its flags in F.
std::string alu_call(const std::string& dst, const std::string& call) {
  return "{ z80_res res = z80alu::" + call + "; " + dst + " = res.v; g_z80.f = res.f; }";
}

// The 8-bit ALU operation y on A with the operand expression v.
std::string alu(int y, const std::string& v) {
  switch (y) {
    case 0: return "g_z80.a = z80_add8(g_z80.a, " + v + ", 0);";
    case 1: return "g_z80.a = z80_add8(g_z80.a, " + v + ", g_z80.f & 0x01);";
    case 2: return "g_z80.a = z80_sub8(g_z80.a, " + v + ", 0);";
    case 3: return "g_z80.a = z80_sub8(g_z80.a, " + v + ", g_z80.f & 0x01);";
    case 4: return alu_call("g_z80.a", "z80_and8(g_z80.a, " + v + ")");
    case 5: return alu_call("g_z80.a", "z80_xor8(g_z80.a, " + v + ")");
    case 6: return alu_call("g_z80.a", "z80_or8(g_z80.a, " + v + ")");
    default: return "z80_cp8(g_z80.a, " + v + ");";
  }
}

// CB shift y of the value in local v into local w (F set).
std::string shift(int y) {
  static const char* const fn[8] = {"z80_rlc", "z80_rrc", "z80_rl", "z80_rr", "z80_sla", "", "", "z80_srl"};
  if (!fn[y][0]) return "z80_res res = z80alu::z80_shift(" + num(y) + ", v, g_z80.f); uint8_t w = res.v; g_z80.f = res.f;";
  return std::string("uint8_t w = ") + fn[y] + "(v);";
}

// BIT b of local v; xy is the expression whose bits 5 and 3 go to F.
std::string bit(int b, const std::string& xy) { return "g_z80.f = z80alu::z80_bit(" + num(b) + ", v, " + xy + ", g_z80.f);"; }

std::string push(const std::string& value) {
  return "g_z80.sp = (uint16_t)(g_z80.sp - 2); sms_write16(g_z80.sp, " + value + ");";
}

// The cycles a conditional form adds on the path that jumps, on top of its tick.
std::string taken_extra(const Insn& in) { return "g_z80.cycles += " + num(in.t_taken - in.t) + "; "; }

// Address of the memory operand of an (HL) or (IX+d)/(IY+d) form.
std::string mem_addr(const Insn& in, Mode m) { return m == Mode::Indexed ? disp_addr(in.idx, in.d) : "QV_HL"; }

// Reads an 8-bit operand of a load (register, half, memory or immediate).
std::string read8(const Insn& in, Mode m) {
  switch (m) {
    case Mode::Reg: return get8(in.r2, 0);
    case Mode::Half: return get8(in.r2, in.idx);
    case Mode::Imm: return c2(in.n);
    default: return "sms_read8(" + mem_addr(in, m) + ")";
  }
}
// Writes an 8-bit result to the destination of a load.
std::string write8(const Insn& in, Mode m, const std::string& e) {
  switch (m) {
    case Mode::Reg: return set8(in.r, 0, e);
    case Mode::Half: return set8(in.r, in.idx, e);
    default: return "sms_write8(" + mem_addr(in, m) + ", " + e + ");";
  }
}

std::string block(const Insn& in, Generator& gen) {
  const int kind = in.base->sel & 3;
  const bool rep = (in.base->sel & 8) != 0;
  const std::string step = (in.base->sel & 4) ? " - 1" : " + 1";
  std::string s, again;
  switch (kind) {
    case 0:
      s = "{ uint8_t v = sms_read8(QV_HL); sms_write8(QV_DE, v); QV_SET_DE(QV_DE" + step + "); QV_SET_HL(QV_HL" + step +
          "); QV_SET_BC(QV_BC - 1); g_z80.f = z80alu::z80_ldi_flags(v, g_z80.a, QV_BC, g_z80.f); }";
      again = "QV_BC != 0";
      break;
    case 1:
      s = "{ uint8_t v = sms_read8(QV_HL); QV_SET_HL(QV_HL" + step +
          "); QV_SET_BC(QV_BC - 1); g_z80.f = z80alu::z80_cpi_flags(g_z80.a, v, QV_BC, g_z80.f); }";
      again = "QV_BC != 0 && !(g_z80.f & 0x40)";
      break;
    case 2:
      s = "{ uint8_t v = sms_io_in(g_z80.c); sms_write8(QV_HL, v); g_z80.b = (uint8_t)(g_z80.b - 1); QV_SET_HL(QV_HL" + step +
          "); g_z80.f = z80alu::z80_blockio_flags(v, (uint8_t)(g_z80.c" + step + "), g_z80.b); }";
      again = "g_z80.b != 0";
      break;
    default:
      s = "{ uint8_t v = sms_read8(QV_HL); g_z80.b = (uint8_t)(g_z80.b - 1); sms_io_out(g_z80.c, v); QV_SET_HL(QV_HL" + step +
          "); g_z80.f = z80alu::z80_blockio_flags(v, g_z80.l, g_z80.b); }";
      again = "g_z80.b != 0";
      break;
  }
  // Every pass has the flags of the single step: the chip's changes while it steps back
  // (z80_block_repeat_xy, z80_blockio_repeat_flags) are departures of the translation.
  return rep ? gen.repeat(in, s, again) : s;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Statements of a piece of rendered code, read one at a time from `at`. The code is the
// renderer's own: simple statements ending with `;`, blocks, `if (...) S [else S]`; no string
// or character literals, no loops.
class Statements {
 public:
  Statements(const std::string& code, size_t from, size_t to) : s_(code), at_(from), end_(to) {}

  // The last act of the remaining statements: the function of a call statement, "" for any
  // other statement, and `none` (true) when only no-op statements remain.
  std::string last_act(bool& none) {
    std::string act;
    none = true;
    while (true) {
      skip_space();
      if (at_ >= end_) return act;
      bool empty = false;
      const std::string a = statement(empty);
      if (!empty) {
        act = a;
        none = false;
      }
    }
  }

 private:
  void skip_space() {
    while (at_ < end_ && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  // The position after the bracket that closes the one at `open`, or end_ when unbalanced.
  size_t closing(size_t open) const {
    int depth = 0;
    for (size_t i = open; i < end_; ++i) {
      if (s_[i] == '(' || s_[i] == '{') ++depth;
      if (s_[i] == ')' || s_[i] == '}') {
        if (--depth == 0) return i + 1;
      }
    }
    return end_;
  }
  bool keyword(const char* k) const {
    const size_t n = std::strlen(k);
    return s_.compare(at_, n, k) == 0 && (at_ + n >= end_ || !word_char(s_[at_ + n]));
  }
  // One statement from at_ (which is past white space); `empty` tells a no-op statement.
  std::string statement(bool& empty) {
    empty = false;
    if (s_[at_] == ';') {
      ++at_;
      empty = true;
      return "";
    }
    if (s_[at_] == '{') {
      const size_t close = closing(at_);
      Statements inner(s_, at_ + 1, close - 1);
      at_ = close;
      return inner.last_act(empty);
    }
    if (keyword("if")) {
      at_ += 2;
      skip_space();
      if (at_ < end_ && s_[at_] == '(') at_ = closing(at_);
      skip_space();
      bool then_empty = false;
      const std::string then_act = at_ < end_ ? statement(then_empty) : "";
      skip_space();
      if (!keyword("else")) return "";  // the path that skips the branch ends before it
      at_ += 4;
      skip_space();
      bool else_empty = false;
      const std::string else_act = at_ < end_ ? statement(else_empty) : "";
      return !then_empty && !else_empty && then_act == else_act ? then_act : "";
    }
    // A simple statement: up to the `;` outside any brackets.
    const size_t start = at_;
    while (at_ < end_ && s_[at_] != ';') {
      if (s_[at_] == '(' || s_[at_] == '{') at_ = closing(at_);
      else ++at_;
    }
    const size_t stop = at_;
    if (at_ < end_) ++at_;
    if (s_.compare(start, 4, "sms_") != 0 && s_.compare(start, 4, "z80_") != 0) return "";
    size_t j = start + 4;
    while (j < stop && word_char(s_[j])) ++j;
    if (j >= stop || s_[j] != '(') return "";
    size_t after = closing(j);
    while (after < stop && std::isspace(static_cast<unsigned char>(s_[after]))) ++after;
    return after == stop ? s_.substr(start, j - start) : "";
  }

  const std::string& s_;
  size_t at_, end_;
};

}  // namespace

std::string last_call(const std::string& code) {
  bool none = false;
  return Statements(code, 0, code.size()).last_act(none);
}

std::string render_effect(const Insn& in, Generator& gen) {
  const Form& f = *in.base;
  const int idx = in.idx;
  const std::string xr = idx ? std::string("g_z80.") + idx_reg(idx) : "";
  const std::string cc = kCcExpr[in.cc & 7];
  switch (f.op) {
    case Op::Nop:
    case Op::EdNop:
      return "";
    case Op::ExAf:
      return "{ uint8_t t = g_z80.a; g_z80.a = g_z80.a_; g_z80.a_ = t; t = g_z80.f; g_z80.f = g_z80.f_; g_z80.f_ = t; }";
    case Op::Djnz:
      return "g_z80.b = (uint8_t)(g_z80.b - 1); if (g_z80.b) { " + taken_extra(in) + gen.go_to(in, static_cast<uint16_t>(in.target)) + " }";
    case Op::Jr:
      return gen.go_to(in, static_cast<uint16_t>(in.target));
    case Op::JrIf:
      return "if (" + cc + ") { " + taken_extra(in) + gen.go_to(in, static_cast<uint16_t>(in.target)) + " }";
    case Op::LdPairImm:
      if (idx) return xr + " = " + c_hex4(in.nn) + ";";
      return set16(in.p, 0, false, c_hex4(in.nn));
    case Op::Add16:
      if (idx) return xr + " = z80_add16(" + xr + ", " + get16(in.p, idx, false) + ");";
      return set16(2, 0, false, "z80_add16(QV_HL, " + get16(in.p, 0, false) + ")");
    case Op::StoreA:
      return "sms_write8(" + (f.pair < 0 ? c_hex4(in.nn) : get16(f.pair, 0, false)) + ", g_z80.a);";
    case Op::LoadA:
      return "g_z80.a = sms_read8(" + (f.pair < 0 ? c_hex4(in.nn) : get16(f.pair, 0, false)) + ");";
    case Op::StorePair:
      return "sms_write16(" + c_hex4(in.nn) + ", " + get16(f.pair, idx, false) + ");";
    case Op::LoadPair:
      if (idx) return xr + " = sms_read16(" + c_hex4(in.nn) + ");";
      return set16(f.pair, 0, false, "sms_read16(" + c_hex4(in.nn) + ")");
    case Op::IncDec16: {
      const int p = idx ? 2 : in.p;
      return set16(p, idx, false, get16(p, idx, false) + (f.sel ? " - 1" : " + 1"));
    }
    case Op::IncDec8: {
      const std::string fn = f.sel ? "z80_dec8" : "z80_inc8";
      if (f.src == Mode::AtHL || f.src == Mode::Indexed)
        return "{ uint16_t m = " + mem_addr(in, f.src) + "; uint8_t v = sms_read8(m); sms_write8(m, " + fn + "(v)); }";
      const int x = f.src == Mode::Half ? idx : 0;
      return set8(in.r, x, fn + "(" + get8(in.r, x) + ")");
    }
    case Op::LdImm8:
      return write8(in, f.dst, c2(in.n));
    case Op::Ld8:
      if ((f.dst == Mode::Reg || f.dst == Mode::Half) && f.src == f.dst && in.r == in.r2) return "";
      return write8(in, f.dst, read8(in, f.src));
    case Op::RotA:
      return alu_call("g_z80.a", "z80_rot_a(" + num(f.sel) + ", g_z80.a, g_z80.f)");
    case Op::Daa:
      return "z80_daa();";
    case Op::Cpl:
      return alu_call("g_z80.a", "z80_cpl(g_z80.a, g_z80.f)");
    case Op::Scf:
      return "z80_scf();";
    case Op::Ccf:
      return "z80_ccf();";
    case Op::Halt:
      return "g_z80.halted = 1;";
    case Op::Alu8:
      if (f.src == Mode::AtHL || f.src == Mode::Indexed)
        return "{ uint8_t v = sms_read8(" + mem_addr(in, f.src) + "); " + alu(f.sel, "v") + " }";
      return alu(f.sel, read8(in, f.src));
    case Op::RetIf:
      return "if (" + cc + ") { " + taken_extra(in) + gen.ret(in) + " }";
    case Op::Pop:
      if (idx) return xr + " = sms_read16(g_z80.sp); g_z80.sp = (uint16_t)(g_z80.sp + 2);";
      return "{ uint16_t v = sms_read16(g_z80.sp); " + set16(in.p, 0, true, "v") + " g_z80.sp = (uint16_t)(g_z80.sp + 2); }";
    case Op::Ret:
      return gen.ret(in);
    case Op::Exx:
      return "{ uint8_t t; t = g_z80.b; g_z80.b = g_z80.b_; g_z80.b_ = t; t = g_z80.c; g_z80.c = g_z80.c_; g_z80.c_ = t; "
             "t = g_z80.d; g_z80.d = g_z80.d_; g_z80.d_ = t; t = g_z80.e; g_z80.e = g_z80.e_; g_z80.e_ = t; "
             "t = g_z80.h; g_z80.h = g_z80.h_; g_z80.h_ = t; t = g_z80.l; g_z80.l = g_z80.l_; g_z80.l_ = t; }";
    case Op::JpInd:
      return gen.go_to_register(in, idx ? xr : "QV_HL");
    case Op::LdSp:
      return "g_z80.sp = " + (idx ? xr : std::string("QV_HL")) + ";";
    case Op::JpIf:
      return "if (" + cc + ") " + gen.go_to(in, static_cast<uint16_t>(in.target));
    case Op::Jp:
      return gen.go_to(in, static_cast<uint16_t>(in.target));
    case Op::OutImm:
      return "sms_io_out(" + c2(in.n) + ", g_z80.a);";
    case Op::InImm:
      return "g_z80.a = sms_io_in(" + c2(in.n) + ");";
    case Op::ExSp:
      if (idx) return "{ uint16_t v = sms_read16(g_z80.sp); sms_write16(g_z80.sp, " + xr + "); " + xr + " = v; g_z80.wz = v; }";
      return "{ uint16_t v = sms_read16(g_z80.sp); sms_write16(g_z80.sp, QV_HL); QV_SET_HL(v); g_z80.wz = v; }";
    case Op::ExDeHl:
      return "{ uint8_t t = g_z80.d; g_z80.d = g_z80.h; g_z80.h = t; t = g_z80.e; g_z80.e = g_z80.l; g_z80.l = t; }";
    case Op::Di:
      return "g_z80.iff1 = 0; g_z80.iff2 = 0;";
    case Op::Ei:
      return "g_z80.iff1 = 1; g_z80.iff2 = 1; g_z80.ei_delay = 1;";
    case Op::CallIf:
      return "if (" + cc + ") { " + taken_extra(in) + gen.call(in, static_cast<uint16_t>(in.target), push(c_hex4(in.next()))) + " }";
    case Op::Push:
      return push(idx ? xr : get16(in.p, 0, true));
    case Op::Call:
      return gen.call(in, static_cast<uint16_t>(in.target), push(c_hex4(in.next())));
    case Op::Rst:
      return gen.call(in, static_cast<uint16_t>(in.n), push(c_hex4(in.next())));
    case Op::Shift:
      if (f.src == Mode::Reg)
        return "{ uint8_t v = " + get8(in.r, 0) + "; " + shift(f.sel) + " " + set8(in.r, 0, "w") + " }";
      return "{ uint16_t m = " + mem_addr(in, f.src) + "; uint8_t v = sms_read8(m); " + shift(f.sel) +
             " sms_write8(m, w);" + (f.reg_copy ? " " + set8(in.r, 0, "w") : "") + " }";
    case Op::Bit:
      if (f.src == Mode::Reg) return "{ uint8_t v = " + get8(in.r, 0) + "; " + bit(in.b, "v") + " }";
      // Bits 5 and 3 of F come from the third argument: for (IX+d) the address's high byte, as
      // on the chip; for (HL) H, where the chip has WZ, which the translation does not keep.
      return "{ uint16_t m = " + mem_addr(in, f.src) + "; uint8_t v = sms_read8(m); " +
             bit(in.b, f.src == Mode::AtHL ? "g_z80.h" : "(uint8_t)(m >> 8)") + " }";
    case Op::SetRes: {
      const std::string op = f.sel ? " | " + c_hex2(1 << in.b) : " & " + c_hex2(~(1 << in.b) & 0xFF);
      if (f.src == Mode::Reg) return set8(in.r, 0, get8(in.r, 0) + op);
      if (f.src == Mode::AtHL) return "{ uint16_t m = QV_HL; uint8_t v = sms_read8(m); sms_write8(m, (uint8_t)(v" + op + ")); }";
      return "{ uint16_t m = " + mem_addr(in, f.src) + "; uint8_t v = sms_read8(m); uint8_t w = (uint8_t)(v" + op +
             "); sms_write8(m, w);" + (f.reg_copy ? " " + set8(in.r, 0, "w") : "") + " }";
    }
    case Op::InC:
      if (f.src == Mode::None) return "{ uint8_t v = sms_io_in(g_z80.c); g_z80.f = z80alu::z80_in_flags(v, g_z80.f); }";
      return "{ uint8_t v = sms_io_in(g_z80.c); " + set8(in.r, 0, "v") + " g_z80.f = z80alu::z80_in_flags(v, g_z80.f); }";
    case Op::OutC:
      return "sms_io_out(g_z80.c, " + (f.src == Mode::None ? std::string("0x00") : get8(in.r, 0)) + ");";
    case Op::Sbc16:
      return "QV_SET_HL(z80_sbc16(QV_HL, " + get16(in.p, 0, false) + "));";
    case Op::Adc16:
      return "QV_SET_HL(z80_adc16(QV_HL, " + get16(in.p, 0, false) + "));";
    case Op::Neg:
      return "z80_neg();";
    case Op::RetInt:
      return "g_z80.iff1 = g_z80.iff2; " + gen.ret(in);
    case Op::Im:
      return "g_z80.im = " + num(f.sel) + ";";
    case Op::LdIA:
      return "g_z80.i = g_z80.a;";
    case Op::LdRA:
      return "g_z80.r = g_z80.a;";
    case Op::LdAIR:
      return std::string("g_z80.a = g_z80.") + (f.sel ? "r" : "i") +
             "; g_z80.f = z80alu::z80_ld_air(g_z80.a, g_z80.iff2, g_z80.f);";
    case Op::Rrd:
    case Op::Rld:
      return std::string("{ uint16_t m = QV_HL; uint8_t v = sms_read8(m); uint8_t a; z80_res res = z80alu::") +
             (f.op == Op::Rrd ? "z80_rrd" : "z80_rld") +
             "(g_z80.a, v, g_z80.f, &a); sms_write8(m, res.v); g_z80.a = a; g_z80.f = res.f; }";
    case Op::Block:
      return block(in, gen);
  }
  return "";
}

}  // namespace qrc
