// Z80 decoder and case renderer. Each form is rendered once here; the flag arithmetic that
// the helpers carry lives in translated/helpers_src.h, copied into the units that call it.
#include "recompiler/decode.h"

#include <cstdio>
#include <set>

namespace qrc {

namespace {

const char* const kHelperNames[H_COUNT] = {
    "sms_read16", "sms_write16", "z80_add8", "z80_sub8", "z80_cp8", "z80_inc8", "z80_dec8",
    "z80_add16", "z80_adc16", "z80_sbc16", "z80_daa", "z80_neg", "z80_scf", "z80_ccf",
    "z80_rlc", "z80_rrc", "z80_rl", "z80_rr", "z80_sla", "z80_srl"};

const char* const kFamilyNames[F_COUNT] = {
    "8-bit loads", "16-bit loads", "Stack pushes and pops", "Exchanges",
    "8-bit arithmetic and logic", "8-bit increments and decrements",
    "16-bit increments and decrements", "16-bit arithmetic", "General-purpose",
    "Rotates and shifts", "Bit test, set and reset", "Jumps, calls, returns and restarts",
    "Block transfers", "Port input and output", "Interrupt control and HALT",
    "A DD or FD prefix before a form that does not use HL", "ED opcode without a function",
    "Prefix chain"};

std::string hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}
std::string hex4(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}
std::string c2(int v) { return "0x" + hex2(v); }
std::string c4(int v) { return "0x" + hex4(v); }
std::string num(int v) { return std::to_string(v); }
// Assembly notation of constants.
std::string a2(int v) { return hex2(v) + "h"; }
std::string a4(int v) { return hex4(v) + "h"; }

const char* const kR8Field[8] = {"b", "c", "d", "e", "h", "l", nullptr, "a"};
const char* const kR8Name[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char* const kCcName[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const char* const kCcExpr[8] = {"!(g_z80.f & 0x40)", "(g_z80.f & 0x40)", "!(g_z80.f & 0x01)",
                                "(g_z80.f & 0x01)",  "!(g_z80.f & 0x04)", "(g_z80.f & 0x04)",
                                "!(g_z80.f & 0x80)", "(g_z80.f & 0x80)"};
const char* const kAluName[8] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
const char* const kAluDis[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const char* const kRotName[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

// idx: 0 plain HL, 1 IX, 2 IY.
const char* idx_reg(int idx) { return idx == 1 ? "ix" : "iy"; }
const char* idx_name(int idx) { return idx == 1 ? "IX" : "IY"; }

std::string r8_name(int r, int idx) {
  if (idx && r == 4) return idx == 1 ? "IXH" : "IYH";
  if (idx && r == 5) return idx == 1 ? "IXL" : "IYL";
  return kR8Name[r];
}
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
std::string rp_name(int p, int idx, bool af) {
  static const char* const n[4] = {"BC", "DE", "HL", "SP"};
  if (p == 2 && idx) return idx_name(idx);
  if (p == 3 && af) return "AF";
  return n[p];
}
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

std::string disp_dis(int idx, int d) {
  std::string s = std::string("(") + idx_name(idx);
  if (d < 0) s += "-" + a2(-d);
  else s += "+" + a2(d);
  return s + ")";
}
std::string disp_addr(int idx, int d) {
  std::string s = std::string("(uint16_t)(g_z80.") + idx_reg(idx);
  if (d < 0) s += " - " + num(-d);
  else s += " + " + num(d);
  return s + ")";
}

const char* kFlagsLogic = "QV_SZ53(g_z80.a) | QV_PAR(g_z80.a)";

struct Dec {
  uint16_t addr;  // address of this (possibly inner) instruction's first byte
  uint16_t self;  // address of the whole case (a repeating form returns to it)
  const ByteAt& at;
  int base;  // offset of this instruction's first byte from the case's first byte
  Insn in;
  std::string op;

  Dec(uint16_t a, uint16_t s, const ByteAt& f, int b) : addr(a), self(s), at(f), base(b) {}
  uint8_t byte(int k) {
    uint8_t v = at(base + k);
    if (static_cast<int>(in.bytes.size()) <= k) in.bytes.resize(k + 1);
    in.bytes[k] = v;
    return v;
  }
  uint16_t next() const { return static_cast<uint16_t>(addr + in.bytes.size()); }
  void use(Helper h) { in.helpers |= 1u << h; }
  void set(int fam, const std::string& form, const std::string& dis, int t) {
    in.family = fam;
    in.form = form;
    in.dis = dis;
    in.t = t;
  }
  void emit(const std::string& s) { op += s; }

  // The 8-bit ALU operation on A with the operand expression v.
  void alu(int y, const std::string& v) {
    switch (y) {
      case 0: use(H_ADD8); emit("g_z80.a = z80_add8(g_z80.a, " + v + ", 0);"); break;
      case 1: use(H_ADD8); emit("g_z80.a = z80_add8(g_z80.a, " + v + ", g_z80.f & 0x01);"); break;
      case 2: use(H_SUB8); emit("g_z80.a = z80_sub8(g_z80.a, " + v + ", 0);"); break;
      case 3: use(H_SUB8); emit("g_z80.a = z80_sub8(g_z80.a, " + v + ", g_z80.f & 0x01);"); break;
      case 4: emit("g_z80.a = (uint8_t)(g_z80.a & " + v + "); g_z80.f = (uint8_t)(" + kFlagsLogic + " | 0x10);"); break;
      case 5: emit("g_z80.a = (uint8_t)(g_z80.a ^ " + v + "); g_z80.f = (uint8_t)(" + kFlagsLogic + ");"); break;
      case 6: emit("g_z80.a = (uint8_t)(g_z80.a | " + v + "); g_z80.f = (uint8_t)(" + kFlagsLogic + ");"); break;
      default: use(H_CP8); emit("z80_cp8(g_z80.a, " + v + ");"); break;
    }
  }

  // CB rotate/shift y of the value in local v into local w (F set).
  void rot(int y) {
    static const Helper hs[8] = {H_RLC, H_RRC, H_RL, H_RR, H_SLA, H_COUNT, H_COUNT, H_SRL};
    if (hs[y] != H_COUNT) {
      use(hs[y]);
      static const char* const fn[8] = {"z80_rlc", "z80_rrc", "z80_rl", "z80_rr", "z80_sla", "", "", "z80_srl"};
      emit(std::string("uint8_t w = ") + fn[y] + "(v);");
    } else if (y == 5) {  // SRA
      emit("uint8_t w = (uint8_t)((v >> 1) | (v & 0x80)); g_z80.f = (uint8_t)(QV_SZ53(w) | QV_PAR(w) | (v & 0x01));");
    } else {  // SLL: shifts a 1 into bit 0
      emit("uint8_t w = (uint8_t)((v << 1) | 0x01); g_z80.f = (uint8_t)(QV_SZ53(w) | QV_PAR(w) | (v >> 7));");
    }
  }

  // BIT b of local v; xy is the expression whose bits 5 and 3 go to F.
  void bit(int b, const std::string& xy) {
    std::string s = "g_z80.f = (uint8_t)((g_z80.f & 0x01) | 0x10 | ((" + xy + ") & 0x28) | ((v & " +
                    c2(1 << b) + ") ? " + (b == 7 ? "0x80" : "0x00") + " : 0x44));";
    emit(s);
  }

  void push(const std::string& value) {
    use(H_WRITE16);
    emit("g_z80.sp = (uint16_t)(g_z80.sp - 2); sms_write16(g_z80.sp, " + value + ");");
  }
  void pop_to_pc() {
    use(H_READ16);
    emit("g_z80.pc = sms_read16(g_z80.sp); g_z80.sp = (uint16_t)(g_z80.sp + 2);");
  }
  void taken(int t_taken) { in.t_taken = t_taken; }

  void plain();
  void cb(int idx, int d);
  void ed();
  void indexed(int idx);
};

// Unprefixed opcodes.
void Dec::plain() {
  const uint8_t o = byte(0);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  if (o == 0xCB) { cb(0, 0); return; }
  if (o == 0xED) { ed(); return; }
  switch (x) {
    case 0:
      switch (z) {
        case 0:
          if (y == 0) { set(F_GENERAL, "NOP", "NOP", 4); return; }
          if (y == 1) {
            set(F_EXCHANGE, "EX AF,AF'", "EX AF,AF'", 4);
            emit("{ uint8_t t = g_z80.a; g_z80.a = g_z80.a_; g_z80.a_ = t; t = g_z80.f; g_z80.f = g_z80.f_; g_z80.f_ = t; }");
            return;
          }
          {
            const int e = static_cast<int8_t>(byte(1));
            const uint16_t tgt = static_cast<uint16_t>(next() + e);
            in.target = tgt;
            if (y == 2) {
              set(F_CONTROL, "DJNZ e", "DJNZ " + a4(tgt), 8);
              taken(13);
              emit("g_z80.b = (uint8_t)(g_z80.b - 1); if (g_z80.b) { g_z80.cycles += 5; g_z80.pc = " + c4(tgt) + "; }");
            } else if (y == 3) {
              set(F_CONTROL, "JR e", "JR " + a4(tgt), 12);
              in.falls_through = false;
              emit("g_z80.pc = " + c4(tgt) + ";");
            } else {
              set(F_CONTROL, "JR cc,e", std::string("JR ") + kCcName[y - 4] + "," + a4(tgt), 7);
              taken(12);
              emit(std::string("if (") + kCcExpr[y - 4] + ") { g_z80.cycles += 5; g_z80.pc = " + c4(tgt) + "; }");
            }
          }
          return;
        case 1:
          if (q == 0) {
            const int nn = byte(1) | byte(2) << 8;
            set(F_LOAD16, "LD dd,nn", "LD " + rp_name(p, 0, false) + "," + a4(nn), 10);
            emit(set16(p, 0, false, c4(nn)));
          } else {
            set(F_ARITH16, "ADD HL,ss", "ADD HL," + rp_name(p, 0, false), 11);
            use(H_ADD16);
            emit(set16(2, 0, false, "z80_add16(QV_HL, " + get16(p, 0, false) + ")"));
          }
          return;
        case 2: {
          if (p < 2) {
            const std::string rr = p ? "DE" : "BC";
            const std::string e = p ? "QV_DE" : "QV_BC";
            if (q == 0) {
              set(F_LOAD8, "LD (" + rr + "),A", "LD (" + rr + "),A", 7);
              emit("sms_write8(" + e + ", g_z80.a);");
            } else {
              set(F_LOAD8, "LD A,(" + rr + ")", "LD A,(" + rr + ")", 7);
              emit("g_z80.a = sms_read8(" + e + ");");
            }
            return;
          }
          const int nn = byte(1) | byte(2) << 8;
          if (p == 2 && q == 0) {
            set(F_LOAD16, "LD (nn),HL", "LD (" + a4(nn) + "),HL", 16);
            use(H_WRITE16);
            emit("sms_write16(" + c4(nn) + ", QV_HL);");
          } else if (p == 2) {
            set(F_LOAD16, "LD HL,(nn)", "LD HL,(" + a4(nn) + ")", 16);
            use(H_READ16);
            emit("QV_SET_HL(sms_read16(" + c4(nn) + "));");
          } else if (q == 0) {
            set(F_LOAD8, "LD (nn),A", "LD (" + a4(nn) + "),A", 13);
            emit("sms_write8(" + c4(nn) + ", g_z80.a);");
          } else {
            set(F_LOAD8, "LD A,(nn)", "LD A,(" + a4(nn) + ")", 13);
            emit("g_z80.a = sms_read8(" + c4(nn) + ");");
          }
          return;
        }
        case 3:
          set(F_INCDEC16, q ? "DEC ss" : "INC ss", std::string(q ? "DEC " : "INC ") + rp_name(p, 0, false), 6);
          emit(set16(p, 0, false, get16(p, 0, false) + (q ? " - 1" : " + 1")));
          return;
        case 4:
        case 5: {
          const bool inc = z == 4;
          const std::string mn = inc ? "INC" : "DEC";
          use(inc ? H_INC8 : H_DEC8);
          const std::string fn = inc ? "z80_inc8" : "z80_dec8";
          if (y == 6) {
            set(F_INCDEC8, mn + " (HL)", mn + " (HL)", 11);
            emit("{ uint16_t m = QV_HL; uint8_t v = sms_read8(m); sms_write8(m, " + fn + "(v)); }");
          } else {
            set(F_INCDEC8, mn + " r", mn + " " + r8_name(y, 0), 4);
            emit(set8(y, 0, fn + "(" + get8(y, 0) + ")"));
          }
          return;
        }
        case 6: {
          const int n = byte(1);
          if (y == 6) {
            set(F_LOAD8, "LD (HL),n", "LD (HL)," + a2(n), 10);
            emit("sms_write8(QV_HL, " + c2(n) + ");");
          } else {
            set(F_LOAD8, "LD r,n", "LD " + r8_name(y, 0) + "," + a2(n), 7);
            emit(set8(y, 0, c2(n)));
          }
          return;
        }
        default:
          switch (y) {
            case 0:
              set(F_ROTATE, "RLCA", "RLCA", 4);
              emit("g_z80.a = (uint8_t)((g_z80.a << 1) | (g_z80.a >> 7)); g_z80.f = (uint8_t)((g_z80.f & 0xC4) | (g_z80.a & 0x29));");
              return;
            case 1:
              set(F_ROTATE, "RRCA", "RRCA", 4);
              emit("g_z80.f = (uint8_t)((g_z80.f & 0xC4) | (g_z80.a & 0x01)); g_z80.a = (uint8_t)((g_z80.a >> 1) | (g_z80.a << 7)); g_z80.f = (uint8_t)(g_z80.f | (g_z80.a & 0x28));");
              return;
            case 2:
              set(F_ROTATE, "RLA", "RLA", 4);
              emit("{ uint8_t c = (uint8_t)(g_z80.a >> 7); g_z80.a = (uint8_t)((g_z80.a << 1) | (g_z80.f & 0x01)); g_z80.f = (uint8_t)((g_z80.f & 0xC4) | (g_z80.a & 0x28) | c); }");
              return;
            case 3:
              set(F_ROTATE, "RRA", "RRA", 4);
              emit("{ uint8_t c = (uint8_t)(g_z80.a & 0x01); g_z80.a = (uint8_t)((g_z80.a >> 1) | (g_z80.f << 7)); g_z80.f = (uint8_t)((g_z80.f & 0xC4) | (g_z80.a & 0x28) | c); }");
              return;
            case 4:
              set(F_GENERAL, "DAA", "DAA", 4);
              use(H_DAA);
              emit("z80_daa();");
              return;
            case 5:
              set(F_GENERAL, "CPL", "CPL", 4);
              emit("g_z80.a = (uint8_t)~g_z80.a; g_z80.f = (uint8_t)((g_z80.f & 0xC5) | (g_z80.a & 0x28) | 0x12);");
              return;
            case 6:
              set(F_GENERAL, "SCF", "SCF", 4);
              use(H_SCF);
              emit("z80_scf();");
              return;
            default:
              set(F_GENERAL, "CCF", "CCF", 4);
              use(H_CCF);
              emit("z80_ccf();");
              return;
          }
      }
    case 1:
      if (o == 0x76) {
        set(F_INTERRUPT, "HALT", "HALT", 4);
        emit("g_z80.halted = 1;");
      } else if (y == 6) {
        set(F_LOAD8, "LD (HL),r", std::string("LD (HL),") + kR8Name[z], 7);
        emit("sms_write8(QV_HL, " + get8(z, 0) + ");");
      } else if (z == 6) {
        set(F_LOAD8, "LD r,(HL)", std::string("LD ") + kR8Name[y] + ",(HL)", 7);
        emit(set8(y, 0, "sms_read8(QV_HL)"));
      } else {
        set(F_LOAD8, "LD r,r'", std::string("LD ") + kR8Name[y] + "," + kR8Name[z], 4);
        if (y != z) emit(set8(y, 0, get8(z, 0)));
      }
      return;
    case 2:
      if (z == 6) {
        set(F_ALU8, std::string(kAluName[y]) + " (HL)", std::string(kAluDis[y]) + "(HL)", 7);
        emit("{ uint8_t v = sms_read8(QV_HL); ");
        alu(y, "v");
        emit(" }");
      } else {
        set(F_ALU8, std::string(kAluName[y]) + " r", std::string(kAluDis[y]) + kR8Name[z], 4);
        alu(y, get8(z, 0));
      }
      return;
    default:
      break;
  }
  // x == 3
  switch (z) {
    case 0:
      set(F_CONTROL, "RET cc", std::string("RET ") + kCcName[y], 5);
      taken(11);
      emit(std::string("if (") + kCcExpr[y] + ") { g_z80.cycles += 6; ");
      pop_to_pc();
      emit(" }");
      return;
    case 1:
      if (q == 0) {
        set(F_STACK, "POP qq", "POP " + rp_name(p, 0, true), 10);
        use(H_READ16);
        emit("{ uint16_t v = sms_read16(g_z80.sp); " + set16(p, 0, true, "v") + " g_z80.sp = (uint16_t)(g_z80.sp + 2); }");
        return;
      }
      switch (p) {
        case 0:
          set(F_CONTROL, "RET", "RET", 10);
          in.falls_through = false;
          pop_to_pc();
          return;
        case 1:
          set(F_EXCHANGE, "EXX", "EXX", 4);
          emit("{ uint8_t t; t = g_z80.b; g_z80.b = g_z80.b_; g_z80.b_ = t; t = g_z80.c; g_z80.c = g_z80.c_; g_z80.c_ = t; "
               "t = g_z80.d; g_z80.d = g_z80.d_; g_z80.d_ = t; t = g_z80.e; g_z80.e = g_z80.e_; g_z80.e_ = t; "
               "t = g_z80.h; g_z80.h = g_z80.h_; g_z80.h_ = t; t = g_z80.l; g_z80.l = g_z80.l_; g_z80.l_ = t; }");
          return;
        case 2:
          set(F_CONTROL, "JP (HL)", "JP (HL)", 4);
          in.falls_through = false;
          emit("g_z80.pc = QV_HL;");
          return;
        default:
          set(F_LOAD16, "LD SP,HL", "LD SP,HL", 6);
          emit("g_z80.sp = QV_HL;");
          return;
      }
    case 2: {
      const int nn = byte(1) | byte(2) << 8;
      set(F_CONTROL, "JP cc,nn", std::string("JP ") + kCcName[y] + "," + a4(nn), 10);
      in.target = nn;
      emit(std::string("if (") + kCcExpr[y] + ") g_z80.pc = " + c4(nn) + ";");
      return;
    }
    case 3:
      switch (y) {
        case 0: {
          const int nn = byte(1) | byte(2) << 8;
          set(F_CONTROL, "JP nn", "JP " + a4(nn), 10);
          in.target = nn;
          in.falls_through = false;
          emit("g_z80.pc = " + c4(nn) + ";");
          return;
        }
        case 2: {
          const int n = byte(1);
          set(F_PORT, "OUT (n),A", "OUT (" + a2(n) + "),A", 11);
          in.port_out = true;
          emit("sms_io_out(" + c2(n) + ", g_z80.a);");
          return;
        }
        case 3: {
          const int n = byte(1);
          set(F_PORT, "IN A,(n)", "IN A,(" + a2(n) + ")", 11);
          in.port_in = true;
          emit("g_z80.a = sms_io_in(" + c2(n) + ");");
          return;
        }
        case 4:
          set(F_EXCHANGE, "EX (SP),HL", "EX (SP),HL", 19);
          use(H_READ16);
          use(H_WRITE16);
          emit("{ uint16_t v = sms_read16(g_z80.sp); sms_write16(g_z80.sp, QV_HL); QV_SET_HL(v); g_z80.wz = v; }");
          return;
        case 5:
          set(F_EXCHANGE, "EX DE,HL", "EX DE,HL", 4);
          emit("{ uint8_t t = g_z80.d; g_z80.d = g_z80.h; g_z80.h = t; t = g_z80.e; g_z80.e = g_z80.l; g_z80.l = t; }");
          return;
        case 6:
          set(F_INTERRUPT, "DI", "DI", 4);
          emit("g_z80.iff1 = 0; g_z80.iff2 = 0;");
          return;
        default:
          set(F_INTERRUPT, "EI", "EI", 4);
          emit("g_z80.iff1 = 1; g_z80.iff2 = 1; g_z80.ei_delay = 1;");
          return;
      }
    case 4: {
      const int nn = byte(1) | byte(2) << 8;
      set(F_CONTROL, "CALL cc,nn", std::string("CALL ") + kCcName[y] + "," + a4(nn), 10);
      in.target = nn;
      taken(17);
      emit(std::string("if (") + kCcExpr[y] + ") { g_z80.cycles += 7; ");
      push(c4(next()));
      emit(" g_z80.pc = " + c4(nn) + "; }");
      return;
    }
    case 5:
      if (q == 0) {
        set(F_STACK, "PUSH qq", "PUSH " + rp_name(p, 0, true), 11);
        push(get16(p, 0, true));
        return;
      }
      {
        const int nn = byte(1) | byte(2) << 8;
        set(F_CONTROL, "CALL nn", "CALL " + a4(nn), 17);
        in.target = nn;
        push(c4(next()));
        emit(" g_z80.pc = " + c4(nn) + ";");
      }
      return;
    case 6: {
      const int n = byte(1);
      set(F_ALU8, std::string(kAluName[y]) + " n", std::string(kAluDis[y]) + a2(n), 7);
      alu(y, c2(n));
      return;
    }
    default:
      set(F_CONTROL, "RST p", "RST " + a2(y * 8), 11);
      push(c4(next()));
      emit(" g_z80.pc = " + c4(y * 8) + ";");
      return;
  }
}

// CB forms; with idx != 0 the DD CB d op / FD CB d op forms (displacement d).
void Dec::cb(int idx, int d) {
  const int ob = idx ? 3 : 1;
  const uint8_t o = byte(ob);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7;
  if (idx) {
    const std::string ad = disp_addr(idx, d), dd = disp_dis(idx, d);
    const std::string copy = z == 6 ? "" : std::string(",") + kR8Name[z];
    const std::string with_copy = z == 6 ? "" : " with a register copy";
    const std::string opnd = std::string("(") + idx_name(idx) + "+d)";
    emit("{ uint16_t m = " + ad + "; uint8_t v = sms_read8(m); ");
    if (x == 0) {
      set(F_ROTATE, std::string(kRotName[y]) + " " + opnd + with_copy, std::string(kRotName[y]) + " " + dd + copy, 23);
      rot(y);
      emit(" sms_write8(m, w);");
      if (z != 6) emit(" " + set8(z, 0, "w"));
    } else if (x == 1) {
      set(F_BIT, "BIT b," + opnd, "BIT " + num(y) + "," + dd, 20);
      bit(y, "m >> 8");
    } else {
      const bool setb = x == 3;
      set(F_BIT, std::string(setb ? "SET" : "RES") + " b," + opnd + with_copy,
          std::string(setb ? "SET " : "RES ") + num(y) + "," + dd + copy, 23);
      emit(setb ? "uint8_t w = (uint8_t)(v | " + c2(1 << y) + ");" : "uint8_t w = (uint8_t)(v & " + c2(~(1 << y) & 0xFF) + ");");
      emit(" sms_write8(m, w);");
      if (z != 6) emit(" " + set8(z, 0, "w"));
    }
    emit(" }");
    return;
  }
  if (z == 6) {
    emit("{ uint16_t m = QV_HL; uint8_t v = sms_read8(m); ");
    if (x == 0) {
      set(F_ROTATE, std::string(kRotName[y]) + " (HL)", std::string(kRotName[y]) + " (HL)", 15);
      rot(y);
      emit(" sms_write8(m, w);");
    } else if (x == 1) {
      set(F_BIT, "BIT b,(HL)", "BIT " + num(y) + ",(HL)", 12);
      bit(y, "g_z80.h");
    } else {
      const bool setb = x == 3;
      set(F_BIT, std::string(setb ? "SET" : "RES") + " b,(HL)", std::string(setb ? "SET " : "RES ") + num(y) + ",(HL)", 15);
      emit(setb ? "sms_write8(m, (uint8_t)(v | " + c2(1 << y) + "));" : "sms_write8(m, (uint8_t)(v & " + c2(~(1 << y) & 0xFF) + "));");
    }
    emit(" }");
    return;
  }
  const std::string r = get8(z, 0);
  if (x == 0) {
    set(F_ROTATE, std::string(kRotName[y]) + " r", std::string(kRotName[y]) + " " + kR8Name[z], 8);
    emit("{ uint8_t v = " + r + "; ");
    rot(y);
    emit(" " + set8(z, 0, "w") + " }");
  } else if (x == 1) {
    set(F_BIT, "BIT b,r", "BIT " + num(y) + "," + kR8Name[z], 8);
    emit("{ uint8_t v = " + r + "; ");
    bit(y, "v");
    emit(" }");
  } else {
    const bool setb = x == 3;
    set(F_BIT, std::string(setb ? "SET" : "RES") + " b,r", std::string(setb ? "SET " : "RES ") + num(y) + "," + kR8Name[z], 8);
    emit(set8(z, 0, setb ? r + " | " + c2(1 << y) : r + " & " + c2(~(1 << y) & 0xFF)));
  }
}

void Dec::ed() {
  const uint8_t o = byte(1);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  if (x == 1) {
    switch (z) {
      case 0:
        in.port_in = true;
        if (y == 6) {
          set(F_PORT, "IN F,(C)", "IN F,(C)", 12);
          emit("{ uint8_t v = sms_io_in(g_z80.c); g_z80.f = (uint8_t)((g_z80.f & 0x01) | QV_SZ53(v) | QV_PAR(v)); }");
        } else {
          set(F_PORT, "IN r,(C)", std::string("IN ") + kR8Name[y] + ",(C)", 12);
          emit("{ uint8_t v = sms_io_in(g_z80.c); " + set8(y, 0, "v") +
               " g_z80.f = (uint8_t)((g_z80.f & 0x01) | QV_SZ53(v) | QV_PAR(v)); }");
        }
        return;
      case 1:
        in.port_out = true;
        if (y == 6) {
          set(F_PORT, "OUT (C),0", "OUT (C),0", 12);
          emit("sms_io_out(g_z80.c, 0x00);");
        } else {
          set(F_PORT, "OUT (C),r", std::string("OUT (C),") + kR8Name[y], 12);
          emit("sms_io_out(g_z80.c, " + get8(y, 0) + ");");
        }
        return;
      case 2:
        if (q == 0) {
          set(F_ARITH16, "SBC HL,ss", "SBC HL," + rp_name(p, 0, false), 15);
          use(H_SBC16);
          emit("QV_SET_HL(z80_sbc16(QV_HL, " + get16(p, 0, false) + "));");
        } else {
          set(F_ARITH16, "ADC HL,ss", "ADC HL," + rp_name(p, 0, false), 15);
          use(H_ADC16);
          emit("QV_SET_HL(z80_adc16(QV_HL, " + get16(p, 0, false) + "));");
        }
        return;
      case 3: {
        const int nn = byte(2) | byte(3) << 8;
        const std::string rr = rp_name(p, 0, false);
        const std::string dup = p == 2 ? " (ED)" : "";
        if (q == 0) {
          set(F_LOAD16, "LD (nn)," + rr + dup, "LD (" + a4(nn) + ")," + rr, 20);
          use(H_WRITE16);
          emit("sms_write16(" + c4(nn) + ", " + get16(p, 0, false) + ");");
        } else {
          set(F_LOAD16, "LD " + rr + ",(nn)" + dup, "LD " + rr + ",(" + a4(nn) + ")", 20);
          use(H_READ16);
          emit(set16(p, 0, false, "sms_read16(" + c4(nn) + ")"));
        }
        return;
      }
      case 4:
        set(F_GENERAL, "NEG", "NEG", 8);
        use(H_NEG);
        emit("z80_neg();");
        return;
      case 5:
        in.falls_through = false;
        if (y == 1) set(F_CONTROL, "RETI", "RETI", 14);
        else set(F_CONTROL, "RETN", "RETN", 14);
        emit("g_z80.iff1 = g_z80.iff2; ");
        pop_to_pc();
        return;
      case 6: {
        static const int mode[8] = {0, 0, 1, 2, 0, 0, 1, 2};
        set(F_INTERRUPT, "IM " + num(mode[y]), "IM " + num(mode[y]), 8);
        emit("g_z80.im = " + num(mode[y]) + ";");
        return;
      }
      default:
        switch (y) {
          case 0:
            set(F_LOAD8, "LD I,A", "LD I,A", 9);
            emit("g_z80.i = g_z80.a;");
            return;
          case 1:
            set(F_LOAD8, "LD R,A", "LD R,A", 9);
            emit("g_z80.r = g_z80.a;");
            return;
          case 2:
          case 3:
            set(F_LOAD8, y == 2 ? "LD A,I" : "LD A,R", y == 2 ? "LD A,I" : "LD A,R", 9);
            emit(std::string("g_z80.a = g_z80.") + (y == 2 ? "i" : "r") +
                 "; g_z80.f = (uint8_t)((g_z80.f & 0x01) | QV_SZ53(g_z80.a) | (g_z80.iff2 ? 0x04 : 0x00));");
            return;
          case 4:
            set(F_ROTATE, "RRD", "RRD", 18);
            emit("{ uint16_t m = QV_HL; uint8_t v = sms_read8(m); sms_write8(m, (uint8_t)((g_z80.a << 4) | (v >> 4))); "
                 "g_z80.a = (uint8_t)((g_z80.a & 0xF0) | (v & 0x0F)); g_z80.f = (uint8_t)((g_z80.f & 0x01) | " + std::string(kFlagsLogic) + "); }");
            return;
          case 5:
            set(F_ROTATE, "RLD", "RLD", 18);
            emit("{ uint16_t m = QV_HL; uint8_t v = sms_read8(m); sms_write8(m, (uint8_t)((v << 4) | (g_z80.a & 0x0F))); "
                 "g_z80.a = (uint8_t)((g_z80.a & 0xF0) | (v >> 4)); g_z80.f = (uint8_t)((g_z80.f & 0x01) | " + std::string(kFlagsLogic) + "); }");
            return;
          default:
            set(F_ED_NOOP, "ED without a function", "DB EDh," + a2(o), 8);
            return;
        }
    }
  }
  if (x == 2 && z <= 3 && y >= 4) {
    const bool dec = (y & 1) != 0, rep = y >= 6;
    const std::string step = dec ? " - 1" : " + 1";
    static const char* const names[4][4] = {{"LDI", "CPI", "INI", "OUTI"}, {"LDD", "CPD", "IND", "OUTD"},
                                            {"LDIR", "CPIR", "INIR", "OTIR"}, {"LDDR", "CPDR", "INDR", "OTDR"}};
    const std::string nm = names[y - 4][z];
    set(F_BLOCK, nm, nm, 16);
    std::string again;  // condition under which a repeating form runs again
    switch (z) {
      case 0:
        emit("{ uint8_t v = sms_read8(QV_HL); sms_write8(QV_DE, v); QV_SET_DE(QV_DE" + step + "); QV_SET_HL(QV_HL" + step +
             "); QV_SET_BC(QV_BC - 1); uint8_t n = (uint8_t)(v + g_z80.a); "
             "g_z80.f = (uint8_t)((g_z80.f & 0xC1) | (QV_BC ? 0x04 : 0x00) | (n & 0x08) | ((n << 4) & 0x20)); }");
        again = "QV_BC != 0";
        break;
      case 1:
        emit("{ uint8_t v = sms_read8(QV_HL); QV_SET_HL(QV_HL" + step + "); QV_SET_BC(QV_BC - 1); "
             "uint8_t n = (uint8_t)(g_z80.a - v); uint8_t h = (uint8_t)((g_z80.a & 0x0F) < (v & 0x0F)); uint8_t k = (uint8_t)(n - h); "
             "g_z80.f = (uint8_t)((g_z80.f & 0x01) | 0x02 | (n & 0x80) | (n ? 0x00 : 0x40) | (h << 4) | (k & 0x08) | ((k << 4) & 0x20) | (QV_BC ? 0x04 : 0x00)); }");
        again = "QV_BC != 0 && !(g_z80.f & 0x40)";
        break;
      case 2:
        in.port_in = true;
        emit("{ uint8_t v = sms_io_in(g_z80.c); sms_write8(QV_HL, v); g_z80.b = (uint8_t)(g_z80.b - 1); QV_SET_HL(QV_HL" + step +
             "); unsigned k = v + (uint8_t)(g_z80.c" + step + "); uint8_t pk = (uint8_t)((k & 0x07) ^ g_z80.b); "
             "g_z80.f = (uint8_t)(QV_SZ53(g_z80.b) | ((v >> 6) & 0x02) | (k > 0xFF ? 0x11 : 0x00) | QV_PAR(pk)); }");
        again = "g_z80.b != 0";
        break;
      default:
        in.port_out = true;
        emit("{ uint8_t v = sms_read8(QV_HL); g_z80.b = (uint8_t)(g_z80.b - 1); sms_io_out(g_z80.c, v); QV_SET_HL(QV_HL" + step +
             "); unsigned k = v + g_z80.l; uint8_t pk = (uint8_t)((k & 0x07) ^ g_z80.b); "
             "g_z80.f = (uint8_t)(QV_SZ53(g_z80.b) | ((v >> 6) & 0x02) | (k > 0xFF ? 0x11 : 0x00) | QV_PAR(pk)); }");
        again = "g_z80.b != 0";
        break;
    }
    if (rep) {
      in.cost_after = true;
      in.t = 16;
      in.t_taken = 21;
      emit(" if (" + again + ") { g_z80.cycles += @TT@; g_z80.pc = " + c4(self) + "; } else { g_z80.cycles += @TN@; }");
    }
    return;
  }
  set(F_ED_NOOP, "ED without a function", "DB EDh," + a2(o), 8);
}

// Does the unprefixed opcode o name H, L, HL or (HL)? (EX DE,HL and EXX count as not.)
bool uses_hl(uint8_t o) {
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  switch (x) {
    case 0:
      if (z == 1) return q == 1 || p == 2;
      if (z == 2 || z == 3) return p == 2;
      if (z >= 4 && z <= 6) return y >= 4 && y <= 6;
      return false;
    case 1:
      if (o == 0x76) return false;
      return (y >= 4 && y <= 6) || (z >= 4 && z <= 6);
    case 2:
      return z >= 4 && z <= 6;
    default:
      if (z == 1) return p == 2;  // POP HL, JP (HL), and with q=1 p=3 LD SP,HL below
      if (z == 3) return y == 4;  // EX (SP),HL
      if (z == 5) return q == 0 && p == 2;
      return false;
  }
}

// DD or FD followed by an opcode that uses HL: the indexed forms.
void Dec::indexed(int idx) {
  const uint8_t o = byte(1);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  const std::string X = idx_name(idx), xr = std::string("g_z80.") + idx_reg(idx);
  auto dis8 = [&](int r) { return r8_name(r, idx); };
  if (o == 0xCB) {
    const int d = static_cast<int8_t>(byte(2));
    cb(idx, d);
    return;
  }
  if (x == 0) {
    if (z == 1) {
      if (q == 0) {
        const int nn = byte(2) | byte(3) << 8;
        set(F_LOAD16, "LD " + X + ",nn", "LD " + X + "," + a4(nn), 14);
        emit(xr + " = " + c4(nn) + ";");
      } else {
        set(F_ARITH16, "ADD " + X + ",pp", "ADD " + X + "," + rp_name(p, idx, false), 15);
        use(H_ADD16);
        emit(xr + " = z80_add16(" + xr + ", " + get16(p, idx, false) + ");");
      }
      return;
    }
    if (z == 2) {
      const int nn = byte(2) | byte(3) << 8;
      if (q == 0) {
        set(F_LOAD16, "LD (nn)," + X, "LD (" + a4(nn) + ")," + X, 20);
        use(H_WRITE16);
        emit("sms_write16(" + c4(nn) + ", " + xr + ");");
      } else {
        set(F_LOAD16, "LD " + X + ",(nn)", "LD " + X + ",(" + a4(nn) + ")", 20);
        use(H_READ16);
        emit(xr + " = sms_read16(" + c4(nn) + ");");
      }
      return;
    }
    if (z == 3) {
      set(F_INCDEC16, std::string(q ? "DEC " : "INC ") + X, std::string(q ? "DEC " : "INC ") + X, 10);
      emit(xr + " = (uint16_t)(" + xr + (q ? " - 1" : " + 1") + ");");
      return;
    }
    // z 4..6 with y 4..6
    if (y == 6) {
      const int d = static_cast<int8_t>(byte(2));
      const std::string ad = disp_addr(idx, d), dd = disp_dis(idx, d);
      if (z == 6) {
        const int n = byte(3);
        set(F_LOAD8, "LD (" + X + "+d),n", "LD " + dd + "," + a2(n), 19);
        emit("sms_write8(" + ad + ", " + c2(n) + ");");
      } else {
        const bool inc = z == 4;
        const std::string mn = inc ? "INC" : "DEC";
        use(inc ? H_INC8 : H_DEC8);
        set(F_INCDEC8, mn + " (" + X + "+d)", mn + " " + dd, 23);
        emit("{ uint16_t m = " + ad + "; uint8_t v = sms_read8(m); sms_write8(m, " + (inc ? "z80_inc8" : "z80_dec8") + std::string("(v)); }"));
      }
      return;
    }
    if (z == 6) {
      const int n = byte(2);
      set(F_LOAD8, "LD r,n with an index half", "LD " + dis8(y) + "," + a2(n), 11);
      emit(set8(y, idx, c2(n)));
      return;
    }
    const bool inc = z == 4;
    use(inc ? H_INC8 : H_DEC8);
    set(F_INCDEC8, std::string(inc ? "INC" : "DEC") + " an index half", std::string(inc ? "INC " : "DEC ") + dis8(y), 8);
    emit(set8(y, idx, std::string(inc ? "z80_inc8(" : "z80_dec8(") + get8(y, idx) + ")"));
    return;
  }
  if (x == 1) {
    if (y == 6 || z == 6) {
      const int d = static_cast<int8_t>(byte(2));
      const std::string ad = disp_addr(idx, d), dd = disp_dis(idx, d);
      if (y == 6) {
        set(F_LOAD8, "LD (" + X + "+d),r", "LD " + dd + "," + kR8Name[z], 19);
        emit("sms_write8(" + ad + ", " + get8(z, 0) + ");");
      } else {
        set(F_LOAD8, "LD r,(" + X + "+d)", std::string("LD ") + kR8Name[y] + "," + dd, 19);
        emit(set8(y, 0, "sms_read8(" + ad + ")"));
      }
      return;
    }
    set(F_LOAD8, "LD r,r' with an index half", "LD " + dis8(y) + "," + dis8(z), 8);
    if (y != z) emit(set8(y, idx, get8(z, idx)));
    return;
  }
  if (x == 2) {
    if (z == 6) {
      const int d = static_cast<int8_t>(byte(2));
      set(F_ALU8, std::string(kAluName[y]) + " (" + X + "+d)", std::string(kAluDis[y]) + disp_dis(idx, d), 19);
      emit("{ uint8_t v = sms_read8(" + disp_addr(idx, d) + "); ");
      alu(y, "v");
      emit(" }");
    } else {
      set(F_ALU8, std::string(kAluName[y]) + " an index half", std::string(kAluDis[y]) + dis8(z), 8);
      alu(y, get8(z, idx));
    }
    return;
  }
  // x == 3
  if (z == 1 && q == 0) {
    set(F_STACK, "POP " + X, "POP " + X, 14);
    use(H_READ16);
    emit(xr + " = sms_read16(g_z80.sp); g_z80.sp = (uint16_t)(g_z80.sp + 2);");
  } else if (z == 1 && p == 2) {
    set(F_CONTROL, "JP (" + X + ")", "JP (" + X + ")", 8);
    in.falls_through = false;
    emit("g_z80.pc = " + xr + ";");
  } else if (z == 1) {
    set(F_LOAD16, "LD SP," + X, "LD SP," + X, 10);
    emit("g_z80.sp = " + xr + ";");
  } else if (z == 3) {
    set(F_EXCHANGE, "EX (SP)," + X, "EX (SP)," + X, 23);
    use(H_READ16);
    use(H_WRITE16);
    emit("{ uint16_t v = sms_read16(g_z80.sp); sms_write16(g_z80.sp, " + xr + "); " + xr + " = v; g_z80.wz = v; }");
  } else {
    set(F_STACK, "PUSH " + X, "PUSH " + X, 15);
    push(xr);
  }
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

// Decodes the instruction at offset `base` of the case (no chain handling).
Insn decode_inner(uint16_t case_addr, int base, const ByteAt& at) {
  Dec d(static_cast<uint16_t>(case_addr + base), case_addr, at, base);
  const uint8_t o = d.byte(0);
  if (o == 0xDD || o == 0xFD) {
    const int idx = o == 0xDD ? 1 : 2;
    const uint8_t o2 = d.byte(1);
    if (o2 == 0xCB || uses_hl(o2) || (o2 == 0xF9)) {
      d.indexed(idx);
      d.in.rstep = 2;
    } else {
      // A prefix on an instruction that does not use HL: one more opcode fetch.
      Insn inner = decode_inner(case_addr, base + 1, at);
      Insn out = inner;
      out.bytes.insert(out.bytes.begin(), o);
      out.rstep = 2;
      out.t += 4;
      if (out.t_taken >= 0) out.t_taken += 4;
      out.family = F_PREFIX_NOOP;
      out.form = "prefix + " + inner.form;
      out.dis = std::string(idx == 1 ? "DD: " : "FD: ") + inner.dis;
      out.addr = d.addr;
      return out;
    }
  } else {
    d.plain();
    d.in.rstep = (o == 0xCB || o == 0xED) ? 2 : 1;
  }
  d.in.addr = d.addr;
  d.in.code = d.op;
  return d.in;
}

}  // namespace

const char* helper_name(int h) { return kHelperNames[h]; }
int helper_by_name(const std::string& name) {
  for (int h = 0; h < H_COUNT; ++h)
    if (name == kHelperNames[h]) return h;
  return -1;
}
const char* family_name(int f) { return kFamilyNames[f]; }
int family_by_name(const std::string& name) {
  for (int f = 0; f < F_COUNT; ++f)
    if (name == kFamilyNames[f]) return f;
  return -1;
}

Insn decode(uint16_t addr, const ByteAt& at, ChainRule rule) {
  // Leading prefixes of a chain: a DD or FD followed by another DD, FD or ED.
  int k = 0;
  while (k < 32) {
    const uint8_t b0 = at(k), b1 = at(k + 1);
    if ((b0 == 0xDD || b0 == 0xFD) && (b1 == 0xDD || b1 == 0xFD || b1 == 0xED)) ++k;
    else break;
  }
  Insn in = decode_inner(addr, k, at);
  if (k > 0) {
    std::vector<uint8_t> lead;
    std::string pre;
    for (int i = 0; i < k; ++i) {
      lead.push_back(at(i));
      pre += lead.back() == 0xDD ? "DD: " : "FD: ";
    }
    in.bytes.insert(in.bytes.begin(), lead.begin(), lead.end());
    in.chain = k;
    in.family = F_CHAIN;
    in.form = "chain + " + in.form;
    in.dis = pre + in.dis;
    in.addr = addr;
    if (rule == ChainRule::Full) {
      in.rstep += k;
      in.t += 4 * k;
      if (in.t_taken >= 0) in.t_taken += 4 * k;
    }
  }
  // Accounting: R, PC, then the cycles of the path that does not jump (or all of them).
  std::string acct = "QV_R(" + num(in.rstep) + "); ";
  const bool sets_pc_itself =
      !in.falls_through && (in.form == "JP nn" || in.form == "JR e" || in.form == "JP (HL)" ||
                            in.form.compare(0, 4, "JP (") == 0);
  if (!sets_pc_itself) acct += "g_z80.pc = " + c4(in.next()) + "; ";
  if (!in.cost_after) acct += "g_z80.cycles += " + num(in.t) + ";";
  while (!acct.empty() && acct.back() == ' ') acct.pop_back();
  std::string op = in.code;
  // The taken path of a two-cost form adds the difference of its costs (the same whether or
  // not prefixes stand in front), so only the repeating forms need their costs filled in.
  replace_all(op, "@TT@", num(in.t_taken));
  replace_all(op, "@TN@", num(in.t));
  in.code = acct + "\n      " + op;
  return in;
}

bool form_known(const std::string& form) {
  // Every form the decoder names, found by decoding every opcode: the form depends on the
  // opcode bytes only (after CB, ED, DD, FD, DD CB d and FD CB d, and behind leading prefixes),
  // never on operands, so the operand bytes stay 0.
  static const std::set<std::string> forms = [] {
    std::set<std::string> s;
    auto add = [&](const std::vector<uint8_t>& b) {
      s.insert(decode(0, [&](int k) { return static_cast<size_t>(k) < b.size() ? b[static_cast<size_t>(k)] : uint8_t{0}; },
                      ChainRule::Full).form);
    };
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) add({static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
    for (int op = 0; op < 256; ++op) {
      const uint8_t o = static_cast<uint8_t>(op);
      for (uint8_t p : {0xDD, 0xFD}) {
        add({p, 0xCB, 0, o});
        add({0xDD, p, 0xCB, 0, o});  // a chain in front of DD CB d op / FD CB d op
      }
      for (uint8_t q : {0xDD, 0xFD, 0xED}) add({0xDD, q, o});  // chains
    }
    return s;
  }();
  return forms.count(form) != 0;
}

}  // namespace qrc
