// The effect renderer: the operation of an instruction from its form's row and its operands.
#include "recompiler/render.h"
#include "recompiler/text.h"

#include <cstdio>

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

std::string bytes_text(const Insn& in) {
  std::string s;
  for (int k = 0; k < in.len(); ++k) s += (k ? " " : "") + hx(in.bytes[k], 2);
  return s;
}

std::string CallRecorder::operator()(const std::string& name, const std::string& args) const {
  if (facts_) ++facts_->calls[name];
  return name + "(" + args + ")";
}

namespace {

// Statements as the renderer composes them, with the function whose call statement is their
// last act ("" when it is anything else).
struct Code {
  std::string text;
  std::string last;
};
// A statement (or several) whose last act is no call of its own.
Code stmt(const std::string& text) { return {text, ""}; }
// `b` after `a`.
Code operator+(const Code& a, const Code& b) { return {a.text + " " + b.text, b.last}; }
// A block of its own.
Code braced(const Code& c) { return {"{ " + c.text + " }", c.last}; }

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

// The operation of one instruction, written for a back end (its hooks) with every call it
// writes counted by `calls`.
struct EffectWriter {
  Generator& gen;
  const CallRecorder& calls;

  // A call as a statement of its own.
  Code act(const std::string& name, const std::string& args) const { return {calls(name, args) + ";", name}; }

// Flags are the interpreter's (z80/z80_alu.h, reached as z80alu:: in the units): a form either
// calls a helper copy, which wraps the interpreter's function, or calls the function in place.

// A byte result of the interpreter function `fn` stored in `dst`, its flags in F.
Code alu_call(const std::string& dst, const std::string& fn, const std::string& args) const {
  return stmt("{ z80_res res = z80alu::" + calls(fn, args) + "; " + dst + " = res.v; g_z80.f = res.f; }");
}

// The 8-bit ALU operation y on A with the operand expression v.
Code alu(int y, const std::string& v) const {
  switch (y) {
    case 0: return stmt("g_z80.a = " + calls("z80_add8", "g_z80.a, " + v + ", 0") + ";");
    case 1: return stmt("g_z80.a = " + calls("z80_add8", "g_z80.a, " + v + ", g_z80.f & 0x01") + ";");
    case 2: return stmt("g_z80.a = " + calls("z80_sub8", "g_z80.a, " + v + ", 0") + ";");
    case 3: return stmt("g_z80.a = " + calls("z80_sub8", "g_z80.a, " + v + ", g_z80.f & 0x01") + ";");
    case 4: return alu_call("g_z80.a", "z80_and8", "g_z80.a, " + v);
    case 5: return alu_call("g_z80.a", "z80_xor8", "g_z80.a, " + v);
    case 6: return alu_call("g_z80.a", "z80_or8", "g_z80.a, " + v);
    default: return act("z80_cp8", "g_z80.a, " + v);
  }
}

// CB shift y of the value in local v into local w (F set).
Code shift(int y) const {
  static const char* const fn[8] = {"z80_rlc", "z80_rrc", "z80_rl", "z80_rr", "z80_sla", "", "", "z80_srl"};
  if (!fn[y][0])
    return stmt("z80_res res = z80alu::" + calls("z80_shift", num(y) + ", v, g_z80.f") +
                "; uint8_t w = res.v; g_z80.f = res.f;");
  return stmt("uint8_t w = " + calls(fn[y], "v") + ";");
}

// BIT b of local v; xy is the expression whose bits 5 and 3 go to F.
Code bit(int b, const std::string& xy) const {
  return stmt("g_z80.f = z80alu::" + calls("z80_bit", num(b) + ", v, " + xy + ", g_z80.f") + ";");
}

Code push(const std::string& value) const {
  return stmt("g_z80.sp = (uint16_t)(g_z80.sp - 2);") + act("sms_write16", "g_z80.sp, " + value);
}

// The cycles a conditional form adds on the path that jumps, on top of its tick.
std::string taken_extra(const Insn& in) const { return "g_z80.cycles += " + num(in.t_taken - in.t) + "; "; }

// Address of the memory operand of an (HL) or (IX+d)/(IY+d) form.
std::string mem_addr(const Insn& in, Mode m) const { return m == Mode::Indexed ? disp_addr(in.idx, in.d) : "QV_HL"; }

// Reads an 8-bit operand of a load (register, half, memory or immediate).
std::string read8(const Insn& in, Mode m) const {
  switch (m) {
    case Mode::Reg: return get8(in.r2, 0);
    case Mode::Half: return get8(in.r2, in.idx);
    case Mode::Imm: return c2(in.n);
    default: return calls("sms_read8", mem_addr(in, m));
  }
}
// Writes an 8-bit result to the destination of a load.
Code write8(const Insn& in, Mode m, const std::string& e) const {
  switch (m) {
    case Mode::Reg: return stmt(set8(in.r, 0, e));
    case Mode::Half: return stmt(set8(in.r, in.idx, e));
    default: return act("sms_write8", mem_addr(in, m) + ", " + e);
  }
}

// The start of a read-modify-write of memory: the address in local m, its byte in local v.
Code read_into_v(const std::string& addr) const {
  return stmt("uint16_t m = " + addr + ";") + stmt("uint8_t v = " + calls("sms_read8", "m") + ";");
}

std::string block(const Insn& in) const {
  const int kind = in.base->sel & 3;
  const bool rep = (in.base->sel & 8) != 0;
  const std::string step = (in.base->sel & 4) ? " - 1" : " + 1";
  std::string s, again;
  switch (kind) {
    case 0:
      s = "{ uint8_t v = " + calls("sms_read8", "QV_HL") + "; " + calls("sms_write8", "QV_DE, v") +
          "; QV_SET_DE(QV_DE" + step + "); QV_SET_HL(QV_HL" + step + "); QV_SET_BC(QV_BC - 1); g_z80.f = z80alu::" +
          calls("z80_ldi_flags", "v, g_z80.a, QV_BC, g_z80.f") + "; }";
      again = "QV_BC != 0";
      break;
    case 1:
      s = "{ uint8_t v = " + calls("sms_read8", "QV_HL") + "; QV_SET_HL(QV_HL" + step +
          "); QV_SET_BC(QV_BC - 1); g_z80.f = z80alu::" + calls("z80_cpi_flags", "g_z80.a, v, QV_BC, g_z80.f") + "; }";
      again = "QV_BC != 0 && !(g_z80.f & 0x40)";
      break;
    case 2:
      s = "{ uint8_t v = " + calls("sms_io_in", "g_z80.c") + "; " + calls("sms_write8", "QV_HL, v") +
          "; g_z80.b = (uint8_t)(g_z80.b - 1); QV_SET_HL(QV_HL" + step + "); g_z80.f = z80alu::" +
          calls("z80_blockio_flags", "v, (uint8_t)(g_z80.c" + step + "), g_z80.b") + "; }";
      again = "g_z80.b != 0";
      break;
    default:
      s = "{ uint8_t v = " + calls("sms_read8", "QV_HL") + "; g_z80.b = (uint8_t)(g_z80.b - 1); " +
          calls("sms_io_out", "g_z80.c, v") + "; QV_SET_HL(QV_HL" + step + "); g_z80.f = z80alu::" +
          calls("z80_blockio_flags", "v, g_z80.l, g_z80.b") + "; }";
      again = "g_z80.b != 0";
      break;
  }
  // Every pass has the flags of the single step: the chip's changes while it steps back
  // (z80_block_repeat_xy, z80_blockio_repeat_flags) are departures of the translation.
  return rep ? gen.repeat(in, s, again, calls) : s;
}

// The operation of one instruction. What the back end writes for a transfer is the last act
// of the paths that take it.
Code effect(const Insn& in) const {
  const Form& f = *in.base;
  const int idx = in.idx;
  const std::string xr = idx ? std::string("g_z80.") + idx_reg(idx) : "";
  const std::string cc = kCcExpr[in.cc & 7];
  const auto target = static_cast<uint16_t>(in.target);
  switch (f.op) {
    case Op::Nop:
    case Op::EdNop:
      return stmt("");
    case Op::ExAf:
      return stmt("{ uint8_t t = g_z80.a; g_z80.a = g_z80.a_; g_z80.a_ = t; t = g_z80.f; g_z80.f = g_z80.f_; g_z80.f_ = t; }");
    case Op::Djnz:
      return stmt("g_z80.b = (uint8_t)(g_z80.b - 1); if (g_z80.b) { " + taken_extra(in) + gen.go_to(in, target, calls) + " }");
    case Op::Jr:
      return stmt(gen.go_to(in, target, calls));
    case Op::JrIf:
      return stmt("if (" + cc + ") { " + taken_extra(in) + gen.go_to(in, target, calls) + " }");
    case Op::LdPairImm:
      if (idx) return stmt(xr + " = " + c_hex4(in.nn) + ";");
      return stmt(set16(in.p, 0, false, c_hex4(in.nn)));
    case Op::Add16:
      if (idx) return stmt(xr + " = " + calls("z80_add16", xr + ", " + get16(in.p, idx, false)) + ";");
      return stmt(set16(2, 0, false, calls("z80_add16", "QV_HL, " + get16(in.p, 0, false))));
    case Op::StoreA:
      return act("sms_write8", (f.pair < 0 ? c_hex4(in.nn) : get16(f.pair, 0, false)) + ", g_z80.a");
    case Op::LoadA:
      return stmt("g_z80.a = " + calls("sms_read8", f.pair < 0 ? c_hex4(in.nn) : get16(f.pair, 0, false)) + ";");
    case Op::StorePair:
      return act("sms_write16", c_hex4(in.nn) + ", " + get16(f.pair, idx, false));
    case Op::LoadPair:
      if (idx) return stmt(xr + " = " + calls("sms_read16", c_hex4(in.nn)) + ";");
      return stmt(set16(f.pair, 0, false, calls("sms_read16", c_hex4(in.nn))));
    case Op::IncDec16: {
      const int p = idx ? 2 : in.p;
      return stmt(set16(p, idx, false, get16(p, idx, false) + (f.sel ? " - 1" : " + 1")));
    }
    case Op::IncDec8: {
      const std::string fn = f.sel ? "z80_dec8" : "z80_inc8";
      if (f.src == Mode::AtHL || f.src == Mode::Indexed)
        return braced(read_into_v(mem_addr(in, f.src)) + act("sms_write8", "m, " + calls(fn, "v")));
      const int x = f.src == Mode::Half ? idx : 0;
      return stmt(set8(in.r, x, calls(fn, get8(in.r, x))));
    }
    case Op::LdImm8:
      return write8(in, f.dst, c2(in.n));
    case Op::Ld8:
      if ((f.dst == Mode::Reg || f.dst == Mode::Half) && f.src == f.dst && in.r == in.r2) return stmt("");
      return write8(in, f.dst, read8(in, f.src));
    case Op::RotA:
      return alu_call("g_z80.a", "z80_rot_a", num(f.sel) + ", g_z80.a, g_z80.f");
    case Op::Daa:
      return act("z80_daa", "");
    case Op::Cpl:
      return alu_call("g_z80.a", "z80_cpl", "g_z80.a, g_z80.f");
    case Op::Scf:
      return act("z80_scf", "");
    case Op::Ccf:
      return act("z80_ccf", "");
    case Op::Halt:
      return stmt(gen.halt(in, calls));
    case Op::Alu8:
      if (f.src == Mode::AtHL || f.src == Mode::Indexed)
        return braced(stmt("uint8_t v = " + calls("sms_read8", mem_addr(in, f.src)) + ";") + alu(f.sel, "v"));
      return alu(f.sel, read8(in, f.src));
    case Op::RetIf:
      return stmt("if (" + cc + ") { " + taken_extra(in) + gen.ret(in, calls) + " }");
    case Op::Pop:
      if (idx) return stmt(xr + " = " + calls("sms_read16", "g_z80.sp") + "; g_z80.sp = (uint16_t)(g_z80.sp + 2);");
      return stmt("{ uint16_t v = " + calls("sms_read16", "g_z80.sp") + "; " + set16(in.p, 0, true, "v") +
                  " g_z80.sp = (uint16_t)(g_z80.sp + 2); }");
    case Op::Ret:
      return stmt(gen.ret(in, calls));
    case Op::Exx:
      return stmt("{ uint8_t t; t = g_z80.b; g_z80.b = g_z80.b_; g_z80.b_ = t; t = g_z80.c; g_z80.c = g_z80.c_; g_z80.c_ = t; "
                  "t = g_z80.d; g_z80.d = g_z80.d_; g_z80.d_ = t; t = g_z80.e; g_z80.e = g_z80.e_; g_z80.e_ = t; "
                  "t = g_z80.h; g_z80.h = g_z80.h_; g_z80.h_ = t; t = g_z80.l; g_z80.l = g_z80.l_; g_z80.l_ = t; }");
    case Op::JpInd:
      return stmt(gen.go_to_register(in, idx ? xr : "QV_HL", calls));
    case Op::LdSp:
      return stmt("g_z80.sp = " + (idx ? xr : std::string("QV_HL")) + ";");
    case Op::JpIf:
      return stmt("if (" + cc + ") " + gen.go_to(in, target, calls));
    case Op::Jp:
      return stmt(gen.go_to(in, target, calls));
    case Op::OutImm:
      return act("sms_io_out", c2(in.n) + ", g_z80.a");
    case Op::InImm:
      return stmt("g_z80.a = " + calls("sms_io_in", c2(in.n)) + ";");
    case Op::ExSp: {
      const std::string pair = idx ? xr : "QV_HL";
      const std::string take = idx ? xr + " = v;" : "QV_SET_HL(v);";
      return stmt("{ uint16_t v = " + calls("sms_read16", "g_z80.sp") + "; " + calls("sms_write16", "g_z80.sp, " + pair) +
                  "; " + take + " g_z80.wz = v; }");
    }
    case Op::ExDeHl:
      return stmt("{ uint8_t t = g_z80.d; g_z80.d = g_z80.h; g_z80.h = t; t = g_z80.e; g_z80.e = g_z80.l; g_z80.l = t; }");
    case Op::Di:
      return stmt("g_z80.iff1 = 0; g_z80.iff2 = 0;");
    case Op::Ei:
      return stmt("g_z80.iff1 = 1; g_z80.iff2 = 1; g_z80.ei_delay = 1;");
    case Op::CallIf:
      return stmt("if (" + cc + ") { " + taken_extra(in) + gen.call(in, target, push(c_hex4(in.next())).text, calls) + " }");
    case Op::Push:
      return push(idx ? xr : get16(in.p, 0, true));
    case Op::Call:
      return stmt(gen.call(in, target, push(c_hex4(in.next())).text, calls));
    case Op::Rst:
      return stmt(gen.call(in, static_cast<uint16_t>(in.n), push(c_hex4(in.next())).text, calls));
    case Op::Shift: {
      if (f.src == Mode::Reg)
        return braced(stmt("uint8_t v = " + get8(in.r, 0) + ";") + shift(f.sel) + stmt(set8(in.r, 0, "w")));
      const Code write = read_into_v(mem_addr(in, f.src)) + shift(f.sel) + act("sms_write8", "m, w");
      return braced(f.reg_copy ? write + stmt(set8(in.r, 0, "w")) : write);
    }
    case Op::Bit:
      if (f.src == Mode::Reg) return braced(stmt("uint8_t v = " + get8(in.r, 0) + ";") + bit(in.b, "v"));
      // Bits 5 and 3 of F come from the third argument: for (IX+d) the address's high byte, as
      // on the chip; for (HL) H, where the chip has WZ, which the translation does not keep.
      return braced(read_into_v(mem_addr(in, f.src)) + bit(in.b, f.src == Mode::AtHL ? "g_z80.h" : "(uint8_t)(m >> 8)"));
    case Op::SetRes: {
      const std::string op = f.sel ? " | " + c_hex2(1 << in.b) : " & " + c_hex2(~(1 << in.b) & 0xFF);
      if (f.src == Mode::Reg) return stmt(set8(in.r, 0, get8(in.r, 0) + op));
      if (f.src == Mode::AtHL) return braced(read_into_v("QV_HL") + act("sms_write8", "m, (uint8_t)(v" + op + ")"));
      const Code write = read_into_v(mem_addr(in, f.src)) + stmt("uint8_t w = (uint8_t)(v" + op + ");") + act("sms_write8", "m, w");
      return braced(f.reg_copy ? write + stmt(set8(in.r, 0, "w")) : write);
    }
    case Op::InC: {
      const Code read = stmt("uint8_t v = " + calls("sms_io_in", "g_z80.c") + ";");
      const Code flags = stmt("g_z80.f = z80alu::" + calls("z80_in_flags", "v, g_z80.f") + ";");
      return braced(f.src == Mode::None ? read + flags : read + stmt(set8(in.r, 0, "v")) + flags);
    }
    case Op::OutC:
      return act("sms_io_out", "g_z80.c, " + (f.src == Mode::None ? std::string("0x00") : get8(in.r, 0)));
    case Op::Sbc16:
      return stmt("QV_SET_HL(" + calls("z80_sbc16", "QV_HL, " + get16(in.p, 0, false)) + ");");
    case Op::Adc16:
      return stmt("QV_SET_HL(" + calls("z80_adc16", "QV_HL, " + get16(in.p, 0, false)) + ");");
    case Op::Neg:
      return act("z80_neg", "");
    case Op::RetInt:
      return stmt("g_z80.iff1 = g_z80.iff2; " + gen.ret(in, calls));
    case Op::Im:
      return stmt("g_z80.im = " + num(f.sel) + ";");
    case Op::LdIA:
      return stmt("g_z80.i = g_z80.a;");
    case Op::LdRA:
      return stmt("g_z80.r = g_z80.a;");
    case Op::LdAIR:
      return stmt(std::string("g_z80.a = g_z80.") + (f.sel ? "r" : "i") +
                  "; g_z80.f = z80alu::" + calls("z80_ld_air", "g_z80.a, g_z80.iff2, g_z80.f") + ";");
    case Op::Rrd:
    case Op::Rld:
      return braced(read_into_v("QV_HL") +
                    stmt("uint8_t a; z80_res res = z80alu::" +
                         calls(f.op == Op::Rrd ? "z80_rrd" : "z80_rld", "g_z80.a, v, g_z80.f, &a") + "; " +
                         calls("sms_write8", "m, res.v") + "; g_z80.a = a; g_z80.f = res.f;"));
    case Op::Block:
      return stmt(block(in));
  }
  return stmt("");
}
};

}  // namespace

std::string render_instruction(const Insn& in, Generator& gen, CodeFacts* facts) {
  if (facts) *facts = CodeFacts();
  const CallRecorder calls(facts);
  const std::string accounting = gen.accounting(in, calls);
  const Code c = EffectWriter{gen, calls}.effect(in);
  if (facts) facts->last_call = c.last;
  return gen.assemble(in, accounting, c.text);
}

}  // namespace qrc
