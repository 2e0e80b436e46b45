// The form table. Rows are written out below group by group, in the order of the opcode maps
// (unprefixed, CB, ED, DD/FD, DD/FD CB); a loop stands where a row repeats for each ALU or
// shift operation or for IX and IY, whose names differ only in that part.
#include "recompiler/forms.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace qrc {

namespace {

// Indexed by Helper, so the order must follow the enum. A new helper needs its name at the same
// position, or helper_by_name compares against the wrong text or a null pointer.
const char* const kHelperNames[H_COUNT] = {
    "sms_read16", "sms_write16", "z80_add8", "z80_sub8", "z80_cp8", "z80_inc8", "z80_dec8",
    "z80_add16", "z80_adc16", "z80_sbc16", "z80_daa", "z80_neg", "z80_scf", "z80_ccf",
    "z80_rlc", "z80_rrc", "z80_rl", "z80_rr", "z80_sla", "z80_srl"};

// Indexed by Family, in enum order. The prefix and chain families have names here although build()
// makes no row for them.
const char* const kFamilyNames[F_COUNT] = {
    "8-bit loads", "16-bit loads", "Stack pushes and pops", "Exchanges",
    "8-bit arithmetic and logic", "8-bit increments and decrements",
    "16-bit increments and decrements", "16-bit arithmetic", "General-purpose",
    "Rotates and shifts", "Bit test, set and reset", "Jumps, calls, returns and restarts",
    "Block transfers", "Port input and output", "Interrupt control and HALT",
    "A DD or FD prefix before a form that does not use HL", "ED opcode without a function",
    "Prefix chain"};

// The index is the operation number that build() stores in sel and passes to alu_helper, so all
// three must agree on the order.
const char* const kAluName[8] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
// The index is the shift number kept in sel. RLCA, RRCA, RLA and RRA use the same numbers 0 to 3.
const char* const kShiftName[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
const char* const kIdxName[3] = {"HL", "IX", "IY"};

// The bit's position is the helper's enum value: H_ADD16 is 7, so its mask is 0x80. A mask has 32
// bits, which caps the number of helpers.
uint32_t bit(Helper h) { return 1u << h; }

// The helper an ALU operation calls (none for AND, XOR, OR, which compute their flags in place).
uint32_t alu_helper(int op) {
  // The plain and the carry variant share one helper: ADD and ADC are 0 and 1, SUB and SBC are 2
  // and 3. CP has its own.
  if (op <= 1) return bit(H_ADD8);
  if (op <= 3) return bit(H_SUB8);
  if (op == 7) return bit(H_CP8);
  return 0;
}
// The helper a CB shift calls (none for SRA and SLL, computed in place).
uint32_t shift_helper(int op) {
  static const int h[8] = {H_RLC, H_RRC, H_RL, H_RR, H_SLA, -1, -1, H_SRL};
  // The -1 entries must be caught before the shift, since shifting by a negative count is
  // undefined. For RL, op 2 gives H_RL, which is 16, and so the mask 0x10000.
  return h[op] < 0 ? 0 : 1u << h[op];
}

// Collects the rows in order. A form's id is its position in rows, so rows may only be appended,
// never reordered or removed. by_name serves just to detect duplicates.
struct Builder {
  std::vector<Form> rows;
  std::map<std::string, int> by_name;

  // A row with its name, family, operation, cost and R step; the rest is set on the result.
  Form& add(const std::string& name, int family, Op op, int t, int rstep) {
    Form f;
    f.id = static_cast<int>(rows.size());
    f.name = name;
    f.family = family;
    f.op = op;
    f.t = t;
    f.rstep = rstep;
    // Names are the lookup key of form_named, where a second row of the same name would hide the
    // first. A duplicate therefore stops the program when the table is built.
    if (by_name.count(name)) {
      std::fprintf(stderr, "form table: duplicate form \"%s\"\n", name.c_str());
      std::abort();
    }
    by_name[name] = f.id;
    rows.push_back(f);
    // The reference points into the vector and may dangle after the next add, which can move the
    // rows. Finish setting up a row before starting another.
    return rows.back();
  }
};

// Chained setters, so that a row reads as one line.
struct Row {
  Form& f;
  Row& sel(int s) { f.sel = s; return *this; }
  Row& src(Mode m) { f.src = m; return *this; }
  Row& dst(Mode m) { f.dst = m; return *this; }
  Row& idx(int i) { f.idx = i; return *this; }
  Row& pair(int p) { f.pair = p; return *this; }
  Row& copy() { f.reg_copy = true; return *this; }
  Row& taken(int t) { f.t_taken = t; return *this; }
  Row& ctl(Control c) { f.control = c; return *this; }
  Row& wz(WzEffect w) { f.wz = w; return *this; }
  // Departures and helpers are OR-ed in, so repeated calls add up, while setters such as sel or
  // taken overwrite the earlier value.
  Row& dep(uint32_t d) { f.departures |= d; return *this; }
  Row& uses(uint32_t h) { f.helpers |= h; return *this; }
  // Sets the port time departure as well, so port rows do not name it themselves.
  Row& in() { f.port_in = true; f.departures |= D_PORT_TIME; return *this; }
  Row& out() { f.port_out = true; f.departures |= D_PORT_TIME; return *this; }
};

std::vector<Form> build() {
  Builder b;
  auto row = [&](const std::string& name, int family, Op op, int t, int rstep) { return Row{b.add(name, family, op, t, rstep)}; };
  const uint32_t R16 = bit(H_READ16), W16 = bit(H_WRITE16);

  // ---- Unprefixed opcodes (R step 1).
  row("NOP", F_GENERAL, Op::Nop, 4, 1);
  row("EX AF,AF'", F_EXCHANGE, Op::ExAf, 4, 1);
  // The first cost is for the path that goes on, and taken() gives the one that jumps: 8 T-states
  // when B reaches zero, 13 otherwise.
  row("DJNZ e", F_CONTROL, Op::Djnz, 8, 1).taken(13).ctl(Control::Djnz).dep(D_CHIP_WZ);
  row("JR e", F_CONTROL, Op::Jr, 12, 1).ctl(Control::Jump).dep(D_CHIP_WZ);
  row("JR cc,e", F_CONTROL, Op::JrIf, 7, 1).taken(12).ctl(Control::JumpIf).dep(D_CHIP_WZ);
  row("LD dd,nn", F_LOAD16, Op::LdPairImm, 10, 1);
  // One row stands for every choice of ss, so pair stays -1. Here the translation does set WZ,
  // hence a WZ effect in place of D_CHIP_WZ.
  row("ADD HL,ss", F_ARITH16, Op::Add16, 11, 1).uses(bit(H_ADD16)).wz(WzEffect::FirstPlusOne);
  // StoreA and LoadA serve three addresses: pair 0 is BC, pair 1 is DE, and the (nn) rows below
  // leave pair at -1.
  row("LD (BC),A", F_LOAD8, Op::StoreA, 7, 1).pair(0).dep(D_CHIP_WZ);
  row("LD A,(BC)", F_LOAD8, Op::LoadA, 7, 1).pair(0).dep(D_CHIP_WZ);
  row("LD (DE),A", F_LOAD8, Op::StoreA, 7, 1).pair(1).dep(D_CHIP_WZ);
  row("LD A,(DE)", F_LOAD8, Op::LoadA, 7, 1).pair(1).dep(D_CHIP_WZ);
  row("LD (nn),HL", F_LOAD16, Op::StorePair, 16, 1).pair(2).uses(W16).dep(D_CHIP_WZ);
  row("LD HL,(nn)", F_LOAD16, Op::LoadPair, 16, 1).pair(2).uses(R16).dep(D_CHIP_WZ);
  row("LD (nn),A", F_LOAD8, Op::StoreA, 13, 1).dep(D_CHIP_WZ);
  row("LD A,(nn)", F_LOAD8, Op::LoadA, 13, 1).dep(D_CHIP_WZ);
  // For the increments and decrements, 8-bit and 16-bit alike, sel 0 is INC and sel 1 is DEC.
  row("INC ss", F_INCDEC16, Op::IncDec16, 6, 1).sel(0);
  row("DEC ss", F_INCDEC16, Op::IncDec16, 6, 1).sel(1);
  row("INC r", F_INCDEC8, Op::IncDec8, 4, 1).sel(0).src(Mode::Reg).uses(bit(H_INC8));
  row("DEC r", F_INCDEC8, Op::IncDec8, 4, 1).sel(1).src(Mode::Reg).uses(bit(H_DEC8));
  row("INC (HL)", F_INCDEC8, Op::IncDec8, 11, 1).sel(0).src(Mode::AtHL).uses(bit(H_INC8));
  row("DEC (HL)", F_INCDEC8, Op::IncDec8, 11, 1).sel(1).src(Mode::AtHL).uses(bit(H_DEC8));
  row("LD r,n", F_LOAD8, Op::LdImm8, 7, 1).dst(Mode::Reg).src(Mode::Imm);
  row("LD (HL),n", F_LOAD8, Op::LdImm8, 10, 1).dst(Mode::AtHL).src(Mode::Imm);
  row("RLCA", F_ROTATE, Op::RotA, 4, 1).sel(0);
  row("RRCA", F_ROTATE, Op::RotA, 4, 1).sel(1);
  row("RLA", F_ROTATE, Op::RotA, 4, 1).sel(2);
  row("RRA", F_ROTATE, Op::RotA, 4, 1).sel(3);
  row("DAA", F_GENERAL, Op::Daa, 4, 1).uses(bit(H_DAA));
  row("CPL", F_GENERAL, Op::Cpl, 4, 1);
  row("SCF", F_GENERAL, Op::Scf, 4, 1).uses(bit(H_SCF)).dep(D_XY_NO_Q);
  row("CCF", F_GENERAL, Op::Ccf, 4, 1).uses(bit(H_CCF)).dep(D_XY_NO_Q);
  row("LD r,r'", F_LOAD8, Op::Ld8, 4, 1).dst(Mode::Reg).src(Mode::Reg);
  row("LD r,(HL)", F_LOAD8, Op::Ld8, 7, 1).dst(Mode::Reg).src(Mode::AtHL);
  row("LD (HL),r", F_LOAD8, Op::Ld8, 7, 1).dst(Mode::AtHL).src(Mode::Reg);
  row("HALT", F_INTERRUPT, Op::Halt, 4, 1).ctl(Control::Halt);
  // Makes 24 rows, three per operation. For op 7 they are "CP r" at 4 T-states, "CP (HL)" and "CP
  // n" at 7, each calling H_CP8.
  for (int op = 0; op < 8; ++op) {
    row(std::string(kAluName[op]) + " r", F_ALU8, Op::Alu8, 4, 1).sel(op).src(Mode::Reg).uses(alu_helper(op));
    row(std::string(kAluName[op]) + " (HL)", F_ALU8, Op::Alu8, 7, 1).sel(op).src(Mode::AtHL).uses(alu_helper(op));
    row(std::string(kAluName[op]) + " n", F_ALU8, Op::Alu8, 7, 1).sel(op).src(Mode::Imm).uses(alu_helper(op));
  }
  // The helper is listed although only the taken path pops an address, because the mask tells what
  // a case may call.
  row("RET cc", F_CONTROL, Op::RetIf, 5, 1).taken(11).ctl(Control::ReturnIf).uses(R16).dep(D_CHIP_WZ);
  row("POP qq", F_STACK, Op::Pop, 10, 1).uses(R16);
  row("RET", F_CONTROL, Op::Ret, 10, 1).ctl(Control::Return).uses(R16).dep(D_CHIP_WZ);
  row("EXX", F_EXCHANGE, Op::Exx, 4, 1);
  row("JP (HL)", F_CONTROL, Op::JpInd, 4, 1).ctl(Control::JumpIndirect);
  row("LD SP,HL", F_LOAD16, Op::LdSp, 6, 1);
  row("JP cc,nn", F_CONTROL, Op::JpIf, 10, 1).ctl(Control::JumpIf).dep(D_CHIP_WZ);
  row("JP nn", F_CONTROL, Op::Jp, 10, 1).ctl(Control::Jump).dep(D_CHIP_WZ);
  row("OUT (n),A", F_PORT, Op::OutImm, 11, 1).out().dep(D_CHIP_WZ);
  row("IN A,(n)", F_PORT, Op::InImm, 11, 1).in().dep(D_CHIP_WZ);
  // The stack word is read and then replaced, so both word helpers are needed. WZ receives the
  // word read, so the row carries no D_CHIP_WZ.
  row("EX (SP),HL", F_EXCHANGE, Op::ExSp, 19, 1).uses(R16 | W16).wz(WzEffect::WordRead).dep(D_PUSH_ORDER);
  row("EX DE,HL", F_EXCHANGE, Op::ExDeHl, 4, 1);
  row("DI", F_INTERRUPT, Op::Di, 4, 1);
  row("EI", F_INTERRUPT, Op::Ei, 4, 1);
  row("CALL cc,nn", F_CONTROL, Op::CallIf, 10, 1).taken(17).ctl(Control::CallIf).uses(W16).dep(D_CHIP_WZ | D_PUSH_ORDER);
  row("PUSH qq", F_STACK, Op::Push, 11, 1).uses(W16).dep(D_PUSH_ORDER);
  row("CALL nn", F_CONTROL, Op::Call, 17, 1).ctl(Control::Call).uses(W16).dep(D_CHIP_WZ | D_PUSH_ORDER);
  row("RST p", F_CONTROL, Op::Rst, 11, 1).ctl(Control::Restart).uses(W16).dep(D_CHIP_WZ | D_PUSH_ORDER);

  // ---- CB opcodes (R step 2).
  for (int op = 0; op < 8; ++op) {
    row(std::string(kShiftName[op]) + " r", F_ROTATE, Op::Shift, 8, 2).sel(op).src(Mode::Reg).uses(shift_helper(op));
    row(std::string(kShiftName[op]) + " (HL)", F_ROTATE, Op::Shift, 15, 2).sel(op).src(Mode::AtHL).uses(shift_helper(op));
  }
  row("BIT b,r", F_BIT, Op::Bit, 8, 2).src(Mode::Reg);
  // D_XY_FROM_H makes flags_compared leave out bits 5 and 3 for this form. The register form above
  // keeps them.
  row("BIT b,(HL)", F_BIT, Op::Bit, 12, 2).src(Mode::AtHL).dep(D_XY_FROM_H);
  row("RES b,r", F_BIT, Op::SetRes, 8, 2).sel(0).src(Mode::Reg);
  row("RES b,(HL)", F_BIT, Op::SetRes, 15, 2).sel(0).src(Mode::AtHL);
  row("SET b,r", F_BIT, Op::SetRes, 8, 2).sel(1).src(Mode::Reg);
  row("SET b,(HL)", F_BIT, Op::SetRes, 15, 2).sel(1).src(Mode::AtHL);

  // ---- ED opcodes (R step 2).
  row("IN r,(C)", F_PORT, Op::InC, 12, 2).src(Mode::Reg).in().dep(D_CHIP_WZ);
  // Shares its operation with "IN r,(C)"; a src left at None marks that no register is named. "OUT
  // (C),0" differs from "OUT (C),r" in the same way.
  row("IN F,(C)", F_PORT, Op::InC, 12, 2).in().dep(D_CHIP_WZ);
  row("OUT (C),r", F_PORT, Op::OutC, 12, 2).src(Mode::Reg).out().dep(D_CHIP_WZ);
  row("OUT (C),0", F_PORT, Op::OutC, 12, 2).out().dep(D_CHIP_WZ);
  row("SBC HL,ss", F_ARITH16, Op::Sbc16, 15, 2).uses(bit(H_SBC16)).wz(WzEffect::FirstPlusOne);
  row("ADC HL,ss", F_ARITH16, Op::Adc16, 15, 2).uses(bit(H_ADC16)).wz(WzEffect::FirstPlusOne);
  {
    static const char* const rr[4] = {"BC", "DE", "HL", "SP"};
    for (int p = 0; p < 4; ++p) {
      // The unprefixed map already has "LD (nn),HL" and "LD HL,(nn)" at 16 T-states. The suffix
      // keeps the names of these 20 T-state encodings unique, without which the builder would
      // abort.
      const std::string dup = p == 2 ? " (ED)" : "";
      row(std::string("LD (nn),") + rr[p] + dup, F_LOAD16, Op::StorePair, 20, 2).pair(p).uses(W16).dep(D_CHIP_WZ);
      row(std::string("LD ") + rr[p] + ",(nn)" + dup, F_LOAD16, Op::LoadPair, 20, 2).pair(p).uses(R16).dep(D_CHIP_WZ);
    }
  }
  row("NEG", F_GENERAL, Op::Neg, 8, 2).uses(bit(H_NEG));
  row("RETN", F_CONTROL, Op::RetInt, 14, 2).ctl(Control::ReturnInt).uses(R16).dep(D_CHIP_WZ);
  row("RETI", F_CONTROL, Op::RetInt, 14, 2).ctl(Control::ReturnInt).uses(R16).dep(D_CHIP_WZ);
  for (int m = 0; m < 3; ++m) row("IM " + std::to_string(m), F_INTERRUPT, Op::Im, 8, 2).sel(m).dep(D_IM_IGNORED);
  row("LD I,A", F_LOAD8, Op::LdIA, 9, 2);
  row("LD R,A", F_LOAD8, Op::LdRA, 9, 2);
  // sel tells the source register: 0 for I, 1 for R.
  row("LD A,I", F_LOAD8, Op::LdAIR, 9, 2).sel(0);
  row("LD A,R", F_LOAD8, Op::LdAIR, 9, 2).sel(1);
  row("RRD", F_ROTATE, Op::Rrd, 18, 2).dep(D_CHIP_WZ);
  row("RLD", F_ROTATE, Op::Rld, 18, 2).dep(D_CHIP_WZ);
  {
    // sel: bits 0-1 the kind (0 LD, 1 CP, 2 IN, 3 OUT), bit 2 decrementing, bit 3 repeating.
    static const char* const names[4][4] = {{"LDI", "CPI", "INI", "OUTI"}, {"LDD", "CPD", "IND", "OUTD"},
                                            {"LDIR", "CPIR", "INIR", "OTIR"}, {"LDDR", "CPDR", "INDR", "OTDR"}};
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 4; ++k) {
        // The row index v holds two facts: bit 0 is the direction and v of 2 or more means
        // repeating.
        const bool rep = v >= 2;
        // INDR has v 3 and k 2, which gives sel 2 | 4 | 8 = 14. The shift binds tighter than the
        // OR, so only the direction bit moves to bit 2.
        Row r = row(names[v][k], F_BLOCK, Op::Block, 16, 2).sel(k | (v & 1) << 2 | (rep ? 8 : 0));
        if (k == 2) r.in();
        if (k == 3) r.out();
        // The chip writes WZ in every comparison and port transfer, and when a copy repeats.
        if (k != 0 || rep) r.dep(D_CHIP_WZ);
        // A pass that will run again costs 21 T-states, the last one 16. The repeat departures
        // apply just to the former, which flags_compared learns through its repeating argument.
        if (rep) {
          r.taken(21).ctl(Control::Repeat).dep(D_REPEAT_XY);
          if (k >= 2) r.dep(D_REPEAT_HPV);
        }
      }
  }
  // A single row takes all such opcodes, so its name cannot tell which byte was met.
  row("ED without a function", F_ED_NOOP, Op::EdNop, 8, 2);

  // ---- DD and FD opcodes that use HL (R step 2), for IX and IY.
  for (int x = 1; x <= 2; ++x) {
    const std::string X = kIdxName[x];
    // Pair 2 combined with idx names IX or IY instead of HL. "ADD IX,pp" leaves pair at -1, since
    // its pp varies with the opcode.
    row("LD " + X + ",nn", F_LOAD16, Op::LdPairImm, 14, 2).idx(x).pair(2);
    row("ADD " + X + ",pp", F_ARITH16, Op::Add16, 15, 2).idx(x).uses(bit(H_ADD16)).wz(WzEffect::FirstPlusOne);
    row("LD (nn)," + X, F_LOAD16, Op::StorePair, 20, 2).idx(x).pair(2).uses(W16).dep(D_CHIP_WZ);
    row("LD " + X + ",(nn)", F_LOAD16, Op::LoadPair, 20, 2).idx(x).pair(2).uses(R16).dep(D_CHIP_WZ);
    row("INC " + X, F_INCDEC16, Op::IncDec16, 10, 2).sel(0).idx(x).pair(2);
    row("DEC " + X, F_INCDEC16, Op::IncDec16, 10, 2).sel(1).idx(x).pair(2);
    row("INC (" + X + "+d)", F_INCDEC8, Op::IncDec8, 23, 2).sel(0).idx(x).src(Mode::Indexed).uses(bit(H_INC8)).dep(D_CHIP_WZ);
    row("DEC (" + X + "+d)", F_INCDEC8, Op::IncDec8, 23, 2).sel(1).idx(x).src(Mode::Indexed).uses(bit(H_DEC8)).dep(D_CHIP_WZ);
    row("LD (" + X + "+d),n", F_LOAD8, Op::LdImm8, 19, 2).idx(x).dst(Mode::Indexed).src(Mode::Imm).dep(D_CHIP_WZ);
    row("LD (" + X + "+d),r", F_LOAD8, Op::Ld8, 19, 2).idx(x).dst(Mode::Indexed).src(Mode::Reg).dep(D_CHIP_WZ);
    row("LD r,(" + X + "+d)", F_LOAD8, Op::Ld8, 19, 2).idx(x).dst(Mode::Reg).src(Mode::Indexed).dep(D_CHIP_WZ);
    for (int op = 0; op < 8; ++op)
      row(std::string(kAluName[op]) + " (" + X + "+d)", F_ALU8, Op::Alu8, 19, 2)
          .sel(op).idx(x).src(Mode::Indexed).uses(alu_helper(op)).dep(D_CHIP_WZ);
    // Names one fixed pair, unlike "POP qq", whose pair stays -1.
    row("POP " + X, F_STACK, Op::Pop, 14, 2).idx(x).pair(2).uses(R16);
    row("JP (" + X + ")", F_CONTROL, Op::JpInd, 8, 2).idx(x).ctl(Control::JumpIndirect);
    row("LD SP," + X, F_LOAD16, Op::LdSp, 10, 2).idx(x);
    row("EX (SP)," + X, F_EXCHANGE, Op::ExSp, 23, 2).idx(x).uses(R16 | W16).wz(WzEffect::WordRead).dep(D_PUSH_ORDER);
    row("PUSH " + X, F_STACK, Op::Push, 15, 2).idx(x).pair(2).uses(W16).dep(D_PUSH_ORDER);
  }
  // The forms where H or L name a half of IX or IY: one row for both index registers.
  row("LD r,n with an index half", F_LOAD8, Op::LdImm8, 11, 2).dst(Mode::Half).src(Mode::Imm);
  row("INC an index half", F_INCDEC8, Op::IncDec8, 8, 2).sel(0).src(Mode::Half).uses(bit(H_INC8));
  row("DEC an index half", F_INCDEC8, Op::IncDec8, 8, 2).sel(1).src(Mode::Half).uses(bit(H_DEC8));
  // Half on both sides means that either field may name a half. The mode gives H and L their new
  // meaning and leaves the other registers as they are.
  row("LD r,r' with an index half", F_LOAD8, Op::Ld8, 8, 2).dst(Mode::Half).src(Mode::Half);
  for (int op = 0; op < 8; ++op)
    row(std::string(kAluName[op]) + " an index half", F_ALU8, Op::Alu8, 8, 2).sel(op).src(Mode::Half).uses(alu_helper(op));

  // ---- DD CB and FD CB opcodes (R step 2).
  for (int x = 1; x <= 2; ++x) {
    const std::string at = std::string("(") + kIdxName[x] + "+d)";
    for (int op = 0; op < 8; ++op) {
      const std::string nm = std::string(kShiftName[op]) + " " + at;
      row(nm, F_ROTATE, Op::Shift, 23, 2).sel(op).idx(x).src(Mode::Indexed).uses(shift_helper(op)).dep(D_CHIP_WZ);
      // Two rows per operation, equal but for reg_copy, because the copying encodings also write
      // the result to a register.
      row(nm + " with a register copy", F_ROTATE, Op::Shift, 23, 2)
          .sel(op).idx(x).src(Mode::Indexed).copy().uses(shift_helper(op)).dep(D_CHIP_WZ);
    }
    // BIT has no result to store and so no copying row. Unlike "BIT b,(HL)" it has no flag
    // departure, so all its flags are compared.
    row("BIT b," + at, F_BIT, Op::Bit, 20, 2).idx(x).src(Mode::Indexed).dep(D_CHIP_WZ);
    for (int s = 0; s < 2; ++s) {
      const std::string nm = std::string(s ? "SET" : "RES") + " b," + at;
      row(nm, F_BIT, Op::SetRes, 23, 2).sel(s).idx(x).src(Mode::Indexed).dep(D_CHIP_WZ);
      row(nm + " with a register copy", F_BIT, Op::SetRes, 23, 2).sel(s).idx(x).src(Mode::Indexed).copy().dep(D_CHIP_WZ);
    }
  }
  return b.rows;
}

}  // namespace

// The index is not checked: h must lie in 0 to H_COUNT - 1. The same holds for family_name with
// F_COUNT.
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

const std::vector<Form>& forms() {
  // Built once, on the first call, and kept until the program ends, so references and pointers to
  // rows stay valid.
  static const std::vector<Form> rows = build();
  return rows;
}

const Form* form_named(const std::string& name) {
  // Holds pointers into the vector of forms(), which is not changed after it is built.
  static const std::map<std::string, const Form*> index = [] {
    std::map<std::string, const Form*> m;
    for (const Form& f : forms()) m[f.name] = &f;
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

const Form* form_of_census_name(const std::string& name) {
  std::string s = name;
  // The chain mark must go first because it stands in front: "chain + prefix + NOP" becomes
  // "prefix + NOP", then "NOP". At most one of each mark is removed, and a name shorter than a
  // mark simply fails to match.
  if (s.compare(0, 8, "chain + ") == 0) s = s.substr(8);
  if (s.compare(0, 9, "prefix + ") == 0) s = s.substr(9);
  return form_named(s);
}

uint8_t flags_compared(const Form& f, bool repeating) {
  // Starts from all eight flags and clears those a departure names: 0x28 is bits 5 and 3, 0x14 is
  // H and P/V. An INIR pass about to repeat gives 0xFF & 0xD7 & 0xEB = 0xC3; its last pass gives
  // 0xFF.
  uint8_t m = 0xFF;
  if (f.departures & (D_XY_FROM_H | D_XY_NO_Q)) m &= static_cast<uint8_t>(~0x28);
  if (repeating && (f.departures & D_REPEAT_XY)) m &= static_cast<uint8_t>(~0x28);
  if (repeating && (f.departures & D_REPEAT_HPV)) m &= static_cast<uint8_t>(~0x14);
  return m;
}

std::string departure_names(uint32_t d) {
  // Position k names bit k of Departure, so a new departure needs a name here and a higher loop
  // bound.
  static const char* const names[] = {"chip-wz", "xy-from-h", "xy-no-q", "repeat-xy",
                                      "repeat-hpv", "push-order", "port-time", "im-ignored"};
  std::string s;
  for (int k = 0; k < 8; ++k)
    if (d & (1u << k)) s += (s.empty() ? "" : " ") + std::string(names[k]);
  return s.empty() ? "-" : s;
}

std::string form_listing() {
  // Indexed by the value of Control, as wz below is by WzEffect. Inserting an enumerator without
  // its text here would shift every later label.
  static const char* const controls[] = {"next", "jump", "jump-if", "djnz", "jump-indirect", "call", "call-if",
                                         "restart", "return", "return-if", "return-int", "repeat", "halt"};
  static const char* const wz[] = {"kept", "first+1", "word-read"};
  std::string out = "# form | family | T | taken T | R | control | WZ | helpers | ports | departures\n";
  for (const Form& f : forms()) {
    std::string helpers;
    for (int h = 0; h < H_COUNT; ++h)
      if (f.helpers & (1u << h)) helpers += (helpers.empty() ? "" : " ") + std::string(kHelperNames[h]);
    std::string ports = f.port_in ? "in" : f.port_out ? "out" : "-";
    // DJNZ e comes out as "DJNZ e | Jumps, calls, returns and restarts | 8 | 13 | 1 | djnz | kept
    // | - | - | chip-wz". A dash stands for an absent taken cost or an empty set.
    out += f.name + " | " + kFamilyNames[f.family] + " | " + std::to_string(f.t) + " | " +
           (f.t_taken < 0 ? std::string("-") : std::to_string(f.t_taken)) + " | " + std::to_string(f.rstep) + " | " +
           controls[static_cast<int>(f.control)] + " | " + wz[static_cast<int>(f.wz)] + " | " +
           (helpers.empty() ? "-" : helpers) + " | " + ports + " | " + departure_names(f.departures) + "\n";
  }
  return out;
}

}  // namespace qrc
