// Z80 decoder: bytes to a row of the form table, its operands and its disassembly.
#include "recompiler/decode.h"
#include "recompiler/text.h"

#include <set>

#include <cstdio>
#include <cstdlib>

namespace qrc {

namespace {

// Keeps the low eight bits and writes upper-case digits; variant_name recognises numbers in the
// disassembly by upper-case digits followed by a small h.
std::string hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}
std::string num(int v) { return std::to_string(v); }
// Assembly notation of constants.
std::string a2(int v) { return hex2(v) + "h"; }
std::string a4(int v) { return h4(v) + "h"; }

// Indexed by the three-bit register field of an opcode. Field value 6 is the memory operand (HL),
// which is why the code below tests for 6 before treating a field as a register.
const char* const kR8Name[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char* const kCcName[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const char* const kAluName[8] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
// Same order as kAluName, but with the A operand where the assembly writes it. Form names leave it
// out, and variant_name removes it again before comparing.
const char* const kAluDis[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const char* const kRotName[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

const char* idx_name(int idx) { return idx == 1 ? "IX" : "IY"; }

std::string r8_name(int r, int idx) {
  if (idx && r == 4) return idx == 1 ? "IXH" : "IYH";
  if (idx && r == 5) return idx == 1 ? "IXL" : "IYL";
  return kR8Name[r];
}
// Register pairs: p 0 BC, 1 DE, 2 HL (or IX/IY), 3 SP (af=false) or AF (af=true).
std::string rp_name(int p, int idx, bool af) {
  static const char* const n[4] = {"BC", "DE", "HL", "SP"};
  if (p == 2 && idx) return idx_name(idx);
  if (p == 3 && af) return "AF";
  return n[p];
}
// The sign is written apart from the magnitude: d = -5 on IX gives (IX-05h), and d = -128 gives
// 80h, since the negation is done in int.
std::string disp_dis(int idx, int d) {
  std::string s = std::string("(") + idx_name(idx);
  if (d < 0) s += "-" + a2(-d);
  else s += "+" + a2(d);
  return s + ")";
}

// Works out one instruction: the readers fetch bytes, the decoding methods split the opcode and
// end in is() or hand over to each other, and `in` collects the result. `at` is held by reference,
// so the byte source must outlive the object.
struct Dec {
  uint16_t addr;  // address of this (possibly inner) instruction's first byte
  const ByteAt& at;
  int base;  // offset of this instruction's first byte from the case's first byte
  Insn in;

  Dec(uint16_t a, const ByteAt& f, int b) : addr(a), at(f), base(b) {}
  // `k` counts from this instruction's first byte. Reading also records: the list grows to k + 1
  // entries, so its size is the instruction's length once the last operand is read. Reading out of
  // order works, as long as each byte is read in the end.
  uint8_t byte(int k) {
    uint8_t v = at(base + k);
    if (static_cast<int>(in.bytes.size()) <= k) in.bytes.resize(k + 1);
    in.bytes[k] = v;
    return v;
  }
  // Relative jumps count from the end of the instruction, so call this only after the displacement
  // has been read. The cast wraps at 64 KB.
  uint16_t next() const { return static_cast<uint16_t>(addr + in.bytes.size()); }
  // The instruction is the form of that name, with that disassembly.
  void is(const std::string& form, const std::string& dis) {
    in.base = form_named(form);
    // decode() dereferences in.base without a test, so a name built here that the table lacks must
    // not get any further.
    if (!in.base) {
      std::fprintf(stderr, "decoder: form \"%s\" is not in the form table\n", form.c_str());
      std::abort();
    }
    in.dis = dis;
  }
  int word(int k) { return byte(k) | byte(k + 1) << 8; }

  void plain();
  void cb(int idx);
  void ed();
  void indexed(int idx);
};

// Unprefixed opcodes.
void Dec::plain() {
  const uint8_t o = byte(0);
  // The opcode is split into the octal digits x, y and z, and y again into p and q. Example: 3Eh
  // has x 0, y 7, z 6 and so decodes as LD A,n.
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  if (o == 0xCB) { cb(0); return; }
  if (o == 0xED) { ed(); return; }
  in.r = y;
  in.r2 = z;
  in.p = p;
  switch (x) {
    case 0:
      switch (z) {
        case 0:
          if (y == 0) { is("NOP", "NOP"); return; }
          if (y == 1) { is("EX AF,AF'", "EX AF,AF'"); return; }
          {
            // The displacement is read before next() is called, and so counts from behind it: 18
            // FE at 1000h gives 1002h - 2 = 1000h, a jump to itself.
            const int e = static_cast<int8_t>(byte(1));
            const uint16_t tgt = static_cast<uint16_t>(next() + e);
            in.target = tgt;
            if (y == 2) is("DJNZ e", "DJNZ " + a4(tgt));
            else if (y == 3) is("JR e", "JR " + a4(tgt));
            else {
              in.cc = y - 4;
              is("JR cc,e", std::string("JR ") + kCcName[y - 4] + "," + a4(tgt));
            }
          }
          return;
        case 1:
          if (q == 0) {
            in.nn = word(1);
            is("LD dd,nn", "LD " + rp_name(p, 0, false) + "," + a4(in.nn));
          } else {
            is("ADD HL,ss", "ADD HL," + rp_name(p, 0, false));
          }
          return;
        case 2: {
          if (p < 2) {
            const std::string rr = p ? "DE" : "BC";
            if (q == 0) is("LD (" + rr + "),A", "LD (" + rr + "),A");
            else is("LD A,(" + rr + ")", "LD A,(" + rr + ")");
            return;
          }
          in.nn = word(1);
          if (p == 2 && q == 0) is("LD (nn),HL", "LD (" + a4(in.nn) + "),HL");
          else if (p == 2) is("LD HL,(nn)", "LD HL,(" + a4(in.nn) + ")");
          else if (q == 0) is("LD (nn),A", "LD (" + a4(in.nn) + "),A");
          else is("LD A,(nn)", "LD A,(" + a4(in.nn) + ")");
          return;
        }
        case 3:
          is(q ? "DEC ss" : "INC ss", std::string(q ? "DEC " : "INC ") + rp_name(p, 0, false));
          return;
        case 4:
        case 5: {
          const std::string mn = z == 4 ? "INC" : "DEC";
          if (y == 6) is(mn + " (HL)", mn + " (HL)");
          else is(mn + " r", mn + " " + r8_name(y, 0));
          return;
        }
        case 6:
          in.n = byte(1);
          if (y == 6) is("LD (HL),n", "LD (HL)," + a2(in.n));
          else is("LD r,n", "LD " + r8_name(y, 0) + "," + a2(in.n));
          return;
        default: {
          static const char* const names[8] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};
          is(names[y], names[y]);
          return;
        }
      }
    case 1:
      // Tested first: by its fields 76h would be LD (HL),(HL), an instruction the Z80 does not
      // have.
      if (o == 0x76) is("HALT", "HALT");
      else if (y == 6) is("LD (HL),r", std::string("LD (HL),") + kR8Name[z]);
      else if (z == 6) is("LD r,(HL)", std::string("LD ") + kR8Name[y] + ",(HL)");
      else is("LD r,r'", std::string("LD ") + kR8Name[y] + "," + kR8Name[z]);
      return;
    case 2:
      if (z == 6) is(std::string(kAluName[y]) + " (HL)", std::string(kAluDis[y]) + "(HL)");
      else is(std::string(kAluName[y]) + " r", std::string(kAluDis[y]) + kR8Name[z]);
      return;
    default:
      break;
  }
  // x == 3
  in.cc = y;
  switch (z) {
    case 0:
      is("RET cc", std::string("RET ") + kCcName[y]);
      return;
    case 1:
      // Pair 3 is AF for POP and PUSH, where the other pair instructions mean SP.
      if (q == 0) { is("POP qq", "POP " + rp_name(p, 0, true)); return; }
      switch (p) {
        case 0: is("RET", "RET"); return;
        case 1: is("EXX", "EXX"); return;
        case 2: is("JP (HL)", "JP (HL)"); return;
        default: is("LD SP,HL", "LD SP,HL"); return;
      }
    case 2:
      in.nn = word(1);
      in.target = in.nn;
      is("JP cc,nn", std::string("JP ") + kCcName[y] + "," + a4(in.nn));
      return;
    case 3:
      switch (y) {
        case 0:
          in.nn = word(1);
          in.target = in.nn;
          is("JP nn", "JP " + a4(in.nn));
          return;
        case 2: in.n = byte(1); is("OUT (n),A", "OUT (" + a2(in.n) + "),A"); return;
        case 3: in.n = byte(1); is("IN A,(n)", "IN A,(" + a2(in.n) + ")"); return;
        case 4: is("EX (SP),HL", "EX (SP),HL"); return;
        case 5: is("EX DE,HL", "EX DE,HL"); return;
        case 6: is("DI", "DI"); return;
        default: is("EI", "EI"); return;
      }
    case 4:
      in.nn = word(1);
      in.target = in.nn;
      is("CALL cc,nn", std::string("CALL ") + kCcName[y] + "," + a4(in.nn));
      return;
    case 5:
      if (q == 0) { is("PUSH qq", "PUSH " + rp_name(p, 0, true)); return; }
      // Of the four opcodes with q = 1 only CDh arrives here: EDh left at the top, and
      // decode_inner deals with DDh and FDh before calling plain().
      in.nn = word(1);
      in.target = in.nn;
      is("CALL nn", "CALL " + a4(in.nn));
      return;
    case 6:
      in.n = byte(1);
      is(std::string(kAluName[y]) + " n", std::string(kAluDis[y]) + a2(in.n));
      return;
    default:
      // The restart address is the y field times 8: FFh has y = 7 and gives 38h.
      in.n = y * 8;
      is("RST p", "RST " + a2(y * 8));
      return;
  }
}

// CB forms; with idx != 0 the DD CB d op / FD CB d op forms.
void Dec::cb(int idx) {
  // Behind DD CB or FD CB the displacement comes before the opcode, so the opcode is byte 3. It is
  // read first and byte 2 follows, which byte() allows.
  const int ob = idx ? 3 : 1;
  const uint8_t o = byte(ob);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7;
  in.idx = idx;
  // Here r is the z field and b the bit number, unlike plain(), where r is taken from y.
  in.r = z;
  in.b = y;
  if (idx) {
    in.d = static_cast<int8_t>(byte(2));
    const std::string dd = disp_dis(idx, in.d);
    // A z field other than 6 names a register that also receives the result. BIT stores nothing,
    // so its branch uses neither the copy nor the longer form name. Example: DD CB 05 C0 is SET
    // 0,(IX+05h),B.
    const std::string copy = z == 6 ? "" : std::string(",") + kR8Name[z];
    const std::string with_copy = z == 6 ? "" : " with a register copy";
    const std::string opnd = std::string("(") + idx_name(idx) + "+d)";
    if (x == 0) is(std::string(kRotName[y]) + " " + opnd + with_copy, std::string(kRotName[y]) + " " + dd + copy);
    else if (x == 1) is("BIT b," + opnd, "BIT " + num(y) + "," + dd);
    else
      is(std::string(x == 3 ? "SET" : "RES") + " b," + opnd + with_copy,
         std::string(x == 3 ? "SET " : "RES ") + num(y) + "," + dd + copy);
    return;
  }
  if (z == 6) {
    if (x == 0) is(std::string(kRotName[y]) + " (HL)", std::string(kRotName[y]) + " (HL)");
    else if (x == 1) is("BIT b,(HL)", "BIT " + num(y) + ",(HL)");
    else is(std::string(x == 3 ? "SET" : "RES") + " b,(HL)", std::string(x == 3 ? "SET " : "RES ") + num(y) + ",(HL)");
    return;
  }
  if (x == 0) is(std::string(kRotName[y]) + " r", std::string(kRotName[y]) + " " + kR8Name[z]);
  else if (x == 1) is("BIT b,r", "BIT " + num(y) + "," + kR8Name[z]);
  else is(std::string(x == 3 ? "SET" : "RES") + " b,r", std::string(x == 3 ? "SET " : "RES ") + num(y) + "," + kR8Name[z]);
}

void Dec::ed() {
  const uint8_t o = byte(1);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  in.r = y;
  in.p = p;
  const std::string nofn = "DB EDh," + a2(o);
  if (x == 1) {
    switch (z) {
      case 0:
        if (y == 6) is("IN F,(C)", "IN F,(C)");
        else is("IN r,(C)", std::string("IN ") + kR8Name[y] + ",(C)");
        return;
      case 1:
        if (y == 6) is("OUT (C),0", "OUT (C),0");
        else is("OUT (C),r", std::string("OUT (C),") + kR8Name[y]);
        return;
      case 2:
        if (q == 0) is("SBC HL,ss", "SBC HL," + rp_name(p, 0, false));
        else is("ADC HL,ss", "ADC HL," + rp_name(p, 0, false));
        return;
      case 3: {
        in.nn = word(2);
        const std::string rr = rp_name(p, 0, false);
        // LD (nn),HL and LD HL,(nn) also exist without a prefix, under the same names; the suffix
        // keeps the longer ED forms apart in the table.
        const std::string dup = p == 2 ? " (ED)" : "";
        if (q == 0) is("LD (nn)," + rr + dup, "LD (" + a4(in.nn) + ")," + rr);
        else is("LD " + rr + ",(nn)" + dup, "LD " + rr + ",(" + a4(in.nn) + ")");
        return;
      }
      case 4: is("NEG", "NEG"); return;
      case 5: is(y == 1 ? "RETI" : "RETN", y == 1 ? "RETI" : "RETN"); return;
      case 6: {
        static const int mode[8] = {0, 0, 1, 2, 0, 0, 1, 2};
        is("IM " + num(mode[y]), "IM " + num(mode[y]));
        return;
      }
      default: {
        static const char* const names[8] = {"LD I,A", "LD R,A", "LD A,I", "LD A,R", "RRD", "RLD", nullptr, nullptr};
        if (names[y]) is(names[y], names[y]);
        else is("ED without a function", nofn);
        return;
      }
    }
  }
  // y picks increment, decrement and their repeating versions, z the operation: ED B0 has y = 6, z
  // = 0 and is LDIR. Other opcodes with x = 2 fall through to the last line.
  if (x == 2 && z <= 3 && y >= 4) {
    static const char* const names[4][4] = {{"LDI", "CPI", "INI", "OUTI"}, {"LDD", "CPD", "IND", "OUTD"},
                                            {"LDIR", "CPIR", "INIR", "OTIR"}, {"LDDR", "CPDR", "INDR", "OTDR"}};
    is(names[y - 4][z], names[y - 4][z]);
    return;
  }
  is("ED without a function", nofn);
}

// Does the unprefixed opcode o name H, L, HL or (HL)? (EX DE,HL and EXX count as not.)
bool uses_hl(uint8_t o) {
  // decode_inner asks this to decide whether a DD or FD prefix changes anything, so every opcode
  // accepted here must have a branch in indexed().
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  switch (x) {
    case 0:
      // q = 1 is ADD HL,ss, which uses HL whatever the pair; with q = 0 only LD HL,nn counts.
      if (z == 1) return q == 1 || p == 2;
      if (z == 2 || z == 3) return p == 2;
      if (z >= 4 && z <= 6) return y >= 4 && y <= 6;
      return false;
    case 1:
      // Without this line HALT would count as using (HL), since both its fields are 6.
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
  // Reached only for CBh, F9h and the opcodes uses_hl accepts, which lets the branches below leave
  // out the rest. Immediate operands and displacements start at byte 2, one later than in plain().
  const uint8_t o = byte(1);
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  const std::string X = idx_name(idx);
  auto dis8 = [&](int r) { return r8_name(r, idx); };
  if (o == 0xCB) {
    cb(idx);
    return;
  }
  in.idx = idx;
  in.r = y;
  in.r2 = z;
  in.p = p;
  if (x == 0) {
    if (z == 1) {
      if (q == 0) {
        in.nn = word(2);
        is("LD " + X + ",nn", "LD " + X + "," + a4(in.nn));
      } else {
        is("ADD " + X + ",pp", "ADD " + X + "," + rp_name(p, idx, false));
      }
      return;
    }
    if (z == 2) {
      in.nn = word(2);
      if (q == 0) is("LD (nn)," + X, "LD (" + a4(in.nn) + ")," + X);
      else is("LD " + X + ",(nn)", "LD " + X + ",(" + a4(in.nn) + ")");
      return;
    }
    if (z == 3) {
      is(std::string(q ? "DEC " : "INC ") + X, std::string(q ? "DEC " : "INC ") + X);
      return;
    }
    // z 4..6 with y 4..6
    if (y == 6) {
      in.d = static_cast<int8_t>(byte(2));
      const std::string dd = disp_dis(idx, in.d);
      if (z == 6) {
        // The displacement comes before the immediate value: DD 36 05 12 is LD (IX+05h),12h.
        in.n = byte(3);
        is("LD (" + X + "+d),n", "LD " + dd + "," + a2(in.n));
      } else {
        const std::string mn = z == 4 ? "INC" : "DEC";
        is(mn + " (" + X + "+d)", mn + " " + dd);
      }
      return;
    }
    if (z == 6) {
      in.n = byte(2);
      is("LD r,n with an index half", "LD " + dis8(y) + "," + a2(in.n));
      return;
    }
    is(std::string(z == 4 ? "INC" : "DEC") + " an index half", std::string(z == 4 ? "INC " : "DEC ") + dis8(y));
    return;
  }
  if (x == 1) {
    // With a memory operand the other register stays plain H or L, hence kR8Name: DD 66 05 is LD
    // H,(IX+05h). Without one, both sides go through dis8, so DD 65 is LD IXH,IXL.
    if (y == 6 || z == 6) {
      in.d = static_cast<int8_t>(byte(2));
      const std::string dd = disp_dis(idx, in.d);
      if (y == 6) is("LD (" + X + "+d),r", "LD " + dd + "," + kR8Name[z]);
      else is("LD r,(" + X + "+d)", std::string("LD ") + kR8Name[y] + "," + dd);
      return;
    }
    is("LD r,r' with an index half", "LD " + dis8(y) + "," + dis8(z));
    return;
  }
  if (x == 2) {
    if (z == 6) {
      in.d = static_cast<int8_t>(byte(2));
      is(std::string(kAluName[y]) + " (" + X + "+d)", std::string(kAluDis[y]) + disp_dis(idx, in.d));
    } else {
      is(std::string(kAluName[y]) + " an index half", std::string(kAluDis[y]) + dis8(z));
    }
    return;
  }
  // x == 3
  if (z == 1 && q == 0) is("POP " + X, "POP " + X);
  else if (z == 1 && p == 2) is("JP (" + X + ")", "JP (" + X + ")");
  else if (z == 1) is("LD SP," + X, "LD SP," + X);
  else if (z == 3) is("EX (SP)," + X, "EX (SP)," + X);
  else is("PUSH " + X, "PUSH " + X);
}

// Decodes the instruction at offset `base` of the case (no chain handling).
Insn decode_inner(uint16_t case_addr, int base, const ByteAt& at) {
  Dec d(static_cast<uint16_t>(case_addr + base), at, base);
  const uint8_t o = d.byte(0);
  if (o == 0xDD || o == 0xFD) {
    const int idx = o == 0xDD ? 1 : 2;
    const uint8_t o2 = d.byte(1);
    // F9h, LD SP,HL, is named here because uses_hl answers false for it.
    if (!(o2 == 0xCB || uses_hl(o2) || o2 == 0xF9)) {
      // A prefix on an instruction that does not use HL: one more opcode fetch.
      Insn out = decode_inner(case_addr, base + 1, at);
      // The inner instruction was decoded one address further on, so a relative target is already
      // right; the bytes, the text and the start address are widened to take in the prefix. DD 00
      // becomes "DD: NOP" with two bytes.
      out.bytes.insert(out.bytes.begin(), o);
      out.prefix_noop = true;
      out.dis = std::string(idx == 1 ? "DD: " : "FD: ") + out.dis;
      out.addr = d.addr;
      return out;
    }
    d.indexed(idx);
  } else {
    d.plain();
  }
  d.in.addr = d.addr;
  return d.in;
}

}  // namespace

Insn decode(uint16_t addr, const ByteAt& at, ChainRule rule) {
  // Leading prefixes of a chain: a DD or FD followed by another DD, FD or ED.
  int k = 0;
  // The last prefix before an opcode other than EDh is not counted; it stays with the instruction.
  // DD FD 21 34 12 gives k = 1 and leaves FD 21 34 12, LD IY,nn. The limit of 32 bounds how many
  // leading prefixes are taken.
  while (k < 32) {
    const uint8_t b0 = at(k), b1 = at(k + 1);
    if ((b0 == 0xDD || b0 == 0xFD) && (b1 == 0xDD || b1 == 0xFD || b1 == 0xED)) ++k;
    else break;
  }
  Insn in = decode_inner(addr, k, at);
  if (k > 0) {
    std::string pre;
    std::vector<uint8_t> lead;
    for (int i = 0; i < k; ++i) {
      lead.push_back(at(i));
      pre += lead.back() == 0xDD ? "DD: " : "FD: ";
    }
    // decode_inner recorded only the bytes from offset k on. With the leading ones in front,
    // bytes.size() is again the length from `addr`.
    in.bytes.insert(in.bytes.begin(), lead.begin(), lead.end());
    in.chain = k;
    in.dis = pre + in.dis;
    in.addr = addr;
  }
  // The row's facts, then what the leading prefixes change.
  const Form& f = *in.base;
  in.rstep = f.rstep;
  in.t = f.t;
  in.t_taken = f.t_taken;
  in.family = f.family;
  in.form = f.name;
  in.helpers = f.helpers;
  in.port_in = f.port_in;
  in.port_out = f.port_out;
  in.falls_through = f.falls_through();
  // A prefix that has no effect is one more opcode fetch: R + 1 and 4 T-states on each path.
  auto charge = [&in](int prefixes) {
    in.rstep += prefixes;
    in.t += 4 * prefixes;
    // A negative t_taken is left alone, as adding to it would turn -1 into a time of 3.
    if (in.t_taken >= 0) in.t_taken += 4 * prefixes;
  };
  if (in.prefix_noop) {
    charge(1);
    in.family = F_PREFIX_NOOP;
    in.form = "prefix + " + in.form;
  }
  if (in.chain) {
    // The leading prefixes are charged only under ChainRule::Full. DD DD 00 has one leading and
    // one ineffective prefix: with Full that is R + 2 and 8 T-states more, otherwise R + 1 and 4.
    // Its form name becomes "chain + prefix + NOP", and F_CHAIN replaces F_PREFIX_NOOP.
    if (rule == ChainRule::Full) charge(in.chain);
    in.family = F_CHAIN;
    in.form = "chain + " + in.form;
  }
  return in;
}

namespace {

// Splits a name into words and the separators between them: "JR cc,e" -> JR | cc | e.
std::vector<std::string> words(const std::string& s, std::vector<std::string>& seps) {
  // Gives one separator more than words, the first and last possibly empty, so a caller can
  // rebuild the text by alternating them. LD (nn),A has the words LD, nn, A and the separators "",
  // " (", ")," and "".
  std::vector<std::string> w;
  std::string cur, sep;
  for (char c : s) {
    if (c == ' ' || c == ',' || c == '(' || c == ')' || c == '+' || c == '-') {
      if (!cur.empty()) {
        seps.push_back(sep);
        w.push_back(cur);
        cur.clear();
        sep.clear();
      }
      sep += c;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) {
    seps.push_back(sep);
    w.push_back(cur);
    sep.clear();
  }
  seps.push_back(sep);
  return w;
}

bool is_field(const std::string& w) {
  // These placeholders are replaced by the actual register, condition, bit or restart address. n,
  // nn, d and e are not among them, so variants do not differ by those operand values.
  return w == "cc" || w == "r" || w == "r'" || w == "dd" || w == "ss" || w == "qq" || w == "pp" || w == "rr" ||
         w == "b" || w == "p";
}

}  // namespace

// Turns a decoded instruction into its form name with registers and conditions filled in, by
// laying the words of form and disassembly side by side. JR cc,e with the text "JR NZ,1234h" gives
// "JR NZ,e".
std::string variant_name(const Insn& in) {
  const std::string& form = in.base->name;
  std::string dis = in.dis;
  while (dis.compare(0, 4, "DD: ") == 0 || dis.compare(0, 4, "FD: ") == 0) dis = dis.substr(4);
  // The accumulator operand that the disassembly writes and the form name leaves out.
  for (const char* a : {"ADD A,", "ADC A,", "SBC A,"})
    if (dis.compare(0, 6, a) == 0 && form.compare(0, 6, a) != 0) dis = dis.substr(0, 4) + dis.substr(6);
  std::vector<std::string> fs, ds;
  const std::vector<std::string> fw = words(form, fs), dw = words(dis, ds);
  std::string out = form;
  const bool named_in_words = form.find("index half") != std::string::npos || form.find("register copy") != std::string::npos;
  // Word counts that differ leave the form name as it is; LD (nn),HL (ED) has one word more than
  // its disassembly.
  if (!named_in_words && fw.size() == dw.size()) {
    out.clear();
    // The separators come from the form, so a negative displacement still gives "+d".
    for (size_t i = 0; i < fw.size(); ++i) out += fs[i] + (is_field(fw[i]) ? dw[i] : fw[i]);
    out += fs.back();
  } else if (named_in_words) {
    out.clear();
    // Forms named in words ("INC an index half", "RLC (IX+d) with a register copy"): the
    // disassembly with its numbers named as the forms name them (d, n, nn).
    for (size_t i = 0; i < dw.size(); ++i) {
      std::string sep = ds[i], w = dw[i];
      // A number is hexadecimal digits and a closing h. Bit numbers are written without the h, and
      // so stay in the name: "SET 3,(IX-05h),B" gives "SET 3,(IX+d),B".
      const bool number = w.size() >= 2 && w.back() == 'h' &&
                          w.find_first_not_of("0123456789ABCDEF", 0) == w.size() - 1;
      if (number && !sep.empty() && (sep.back() == '+' || sep.back() == '-')) {
        sep.back() = '+';
        w = "d";
      } else if (number) {
        w = w.size() > 3 ? "nn" : "n";
      }
      out += sep + w;
    }
    out += ds.back();
  }
  // Relies on decode() only putting marks in front of the row's name, so whatever precedes that
  // name in in.form is the marks.
  const std::string marks = in.form.substr(0, in.form.size() - form.size());  // "chain + ", "prefix + "
  return marks + out;
}

bool is_variant_name(const std::string& name) {
  static std::set<std::string> all;
  // Built on the first call by running 1792 sequences, seven for each opcode value, through
  // decode() and variant_name(), so the set follows any change to them. Later calls only look up.
  if (all.empty()) {
    // Every opcode behind no prefix, CB, ED, DD and FD (and DD/FD CB); the operand bytes do
    // not change the variant.
    std::vector<std::vector<uint8_t>> seqs;
    for (int o = 0; o < 256; ++o) {
      seqs.push_back({static_cast<uint8_t>(o)});
      seqs.push_back({0xCB, static_cast<uint8_t>(o)});
      seqs.push_back({0xED, static_cast<uint8_t>(o)});
      for (uint8_t x : {0xDD, 0xFD}) {
        seqs.push_back({x, static_cast<uint8_t>(o)});
        seqs.push_back({x, 0xCB, 0x00, static_cast<uint8_t>(o)});
      }
    }
    for (auto b : seqs) {
      // The zeros stand in for operands, and behind a lone DD or FD they supply a NOP to decode.
      b.resize(8, 0x00);
      const Insn in = decode(0x1000, [&](int k) { return k < 8 ? b[static_cast<size_t>(k)] : uint8_t{0}; },
                             ChainRule::Full);
      const std::string v = variant_name(in);
      all.insert(v);
      all.insert("chain + " + v);  // the same instruction behind leading prefixes
    }
  }
  return all.count(name) != 0;
}

}  // namespace qrc
