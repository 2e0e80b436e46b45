// The Z80 instruction forms the recompiler knows, as data: one row per form.
//
// A row is everything the translation states about a form once, for every back end and every
// reader: its name (as the plan's figures and the reports name it), its family, its cost in
// T-states (and on the path that jumps or repeats), its R step, the kind of control transfer it
// makes, what it does to the internal address latch WZ, the helpers and ports it uses, and its
// deliberate departures from the chip. The decoder maps bytes to a row and operands; the effect
// renderer (render.h) reads the row to write the operation; the census, the plan's form names
// and the differential tester's comparison masks read the same rows.
//
// Rows cover the forms behind at most one prefix. A DD or FD prefix before a form that does not
// use HL ("prefix + FORM") and a prefix chain ("chain + FORM") are the row of the form behind
// them plus a rule for the leading prefixes (decode.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrc {

// Helpers a case may call; each unit carries private copies of exactly those it calls.
enum Helper : int {
  H_READ16, H_WRITE16, H_ADD8, H_SUB8, H_CP8, H_INC8, H_DEC8, H_ADD16, H_ADC16, H_SBC16,
  H_DAA, H_NEG, H_SCF, H_CCF, H_RLC, H_RRC, H_RL, H_RR, H_SLA, H_SRL, H_COUNT
};
const char* helper_name(int h);
int helper_by_name(const std::string& name);  // -1 when unknown

// Families of instruction forms, as the window figures count them.
enum Family : int {
  F_LOAD8, F_LOAD16, F_STACK, F_EXCHANGE, F_ALU8, F_INCDEC8, F_INCDEC16, F_ARITH16,
  F_GENERAL, F_ROTATE, F_BIT, F_CONTROL, F_BLOCK, F_PORT, F_INTERRUPT, F_PREFIX_NOOP,
  F_ED_NOOP, F_CHAIN, F_COUNT
};
const char* family_name(int f);
int family_by_name(const std::string& name);  // -1 when unknown

// What an instruction does to the flow of control.
enum class Control : uint8_t {
  Next,          // goes on with the next instruction
  Jump,          // JP nn, JR e: to a static target, never on
  JumpIf,        // JP cc,nn, JR cc,e: to a static target when the condition holds, else on
  Djnz,          // DJNZ e: B decremented; to the target while B is not zero
  JumpIndirect,  // JP (HL), JP (IX), JP (IY): to the address in the register, never on
  Call,          // CALL nn: return address pushed, to the target
  CallIf,        // CALL cc,nn
  Restart,       // RST p
  Return,        // RET
  ReturnIf,      // RET cc
  ReturnInt,     // RETI, RETN: IFF1 from IFF2, then as RET
  Repeat,        // LDIR and its kin: the same instruction again until done; cost after the pass
  Halt,          // HALT
};

// What the translation does to WZ (the chip's internal address latch).
enum class WzEffect : uint8_t {
  Kept,          // left unchanged
  FirstPlusOne,  // the first operand plus one (16-bit ADD, ADC, SBC)
  WordRead,      // the word read from the stack (EX (SP),HL/IX/IY)
};

// Deliberate departures of the translation from the chip, per form. The differential tester
// masks exactly what these name (flags_compared below); the rest are stated for the reader and
// for the form table's test.
enum Departure : uint32_t {
  D_CHIP_WZ = 1u << 0,      // the chip writes WZ here and the translation keeps it
  D_XY_FROM_H = 1u << 1,    // BIT b,(HL): flag bits 5 and 3 from H; the chip takes them from WZ
  D_XY_NO_Q = 1u << 2,      // SCF, CCF: bits 5 and 3 from A alone; the chip ORs in F when the
                            // previous instruction left F alone (its Q latch)
  D_REPEAT_XY = 1u << 3,    // repeating block pass: bits 5 and 3 of the single step; the chip
                            // takes them from PC while it steps back
  D_REPEAT_HPV = 1u << 4,   // repeating block input/output pass: H and P/V of the single step
  D_PUSH_ORDER = 1u << 5,   // a word pushed (or stored by EX (SP)) is written low byte first;
                            // the chip writes high first
  D_PORT_TIME = 1u << 6,    // the port sees the cycle count after the whole instruction
  D_IM_IGNORED = 1u << 7,   // IM is kept but interrupt acceptance does not consult it
};

// The semantic operation of a form, for the effect renderer.
enum class Op : uint8_t {
  Nop, ExAf, Djnz, Jr, JrIf, LdPairImm, Add16, StoreA, LoadA, StorePair, LoadPair, IncDec16,
  IncDec8, LdImm8, RotA, Daa, Cpl, Scf, Ccf, Halt, Ld8, Alu8, RetIf, Pop, Ret, Exx, JpInd,
  LdSp, JpIf, Jp, OutImm, InImm, ExSp, ExDeHl, Di, Ei, CallIf, Push, Call, Rst, Shift, Bit,
  SetRes, InC, OutC, Sbc16, Adc16, Neg, RetInt, Im, LdIA, LdRA, LdAIR, Rrd, Rld, Block, EdNop
};

// Where an 8-bit operand lives (for 8-bit loads, arithmetic, shifts and bit operations).
enum class Mode : uint8_t {
  None,
  Reg,      // a register field (B C D E H L A)
  Imm,      // an immediate byte
  AtHL,     // (HL)
  Indexed,  // (IX+d) or (IY+d)
  Half,     // a register field where H and L mean the halves of IX or IY
};

struct Form {
  int id = 0;
  std::string name;       // "LD r,r'", "ADD (IY+d)", "JR cc,e", "SLA (IX+d) with a register copy"
  int family = F_GENERAL;
  Op op = Op::Nop;
  int sel = 0;            // operation selector: ALU op 0-7, shift op 0-7, IM mode, block op ...
  Mode src = Mode::None;  // operand mode (the source for loads)
  Mode dst = Mode::None;  // destination mode of 8-bit loads
  int idx = 0;            // 0 HL, 1 IX, 2 IY: the index register the form names
  int pair = -1;          // register pair the form names (0 BC, 1 DE, 2 HL, 3 SP), or -1
  bool reg_copy = false;  // DD/FD CB form that also writes the result to a register
  int t = 4;              // T-states (the path that does not jump or repeat, or the only one)
  int t_taken = -1;       // T-states of the path that jumps or repeats, or -1 for one cost
  int rstep = 1;          // R advance
  Control control = Control::Next;
  WzEffect wz = WzEffect::Kept;
  uint32_t departures = 0;
  uint32_t helpers = 0;   // bit mask over Helper
  bool port_in = false, port_out = false;

  bool falls_through() const {
    return control != Control::Jump && control != Control::JumpIndirect && control != Control::Return &&
           control != Control::ReturnInt;
  }
};

// Every form, by id (forms()[f.id] == f); names are unique.
const std::vector<Form>& forms();
// The form of that name, or nullptr.
const Form* form_named(const std::string& name);

// The form a census name counts ("LD r,r'", "prefix + JR cc,e", "chain + prefix + NOP"): the
// row behind the "chain + " and "prefix + " marks, or nullptr when there is none.
const Form* form_of_census_name(const std::string& name);

// The flag bits the differential tester compares after a case of this form: all but those a
// departure leaves to the translation. `repeating` is true when a repeating block form is
// about to run again (its pass had the flags of the single step).
uint8_t flags_compared(const Form& f, bool repeating);

// Short text of a departure mask ("chip-wz push-order ..."), for the form listing.
std::string departure_names(uint32_t d);

// The form listing: one line per row with every fact (quivra-recompiler --forms).
std::string form_listing();

}  // namespace qrc
