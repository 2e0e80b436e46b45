/*
 * Supplies the C++ text for one instruction at a time, in the form where each case ends by leaving
 * the address of the next instruction in g_z80.pc. The accounting text comes first and sets PC to
 * the following instruction; the control-flow texts then overwrite it where the instruction
 * transfers.
 */
#include "recompiler/per_address_gen.h"

namespace qrc {

std::string PerAddressGenerator::go_to(const Insn&, uint16_t target, const CallRecorder&) {
  return "g_z80.pc = " + c_hex4(target) + ";";
}

std::string PerAddressGenerator::go_to_register(const Insn&, const std::string& address, const CallRecorder&) {
  return "g_z80.pc = " + address + ";";
}

std::string PerAddressGenerator::call(const Insn&, uint16_t target, const std::string& push, const CallRecorder&) {
  return push + " g_z80.pc = " + c_hex4(target) + ";";
}

// PC is read from the stack before SP moves past it; the cast keeps SP in 16 bits, so FFFE plus 2
// gives 0000.
std::string PerAddressGenerator::ret(const Insn&, const CallRecorder& calls) {
  return "g_z80.pc = " + calls("sms_read16", "g_z80.sp") + "; g_z80.sp = (uint16_t)(g_z80.sp + 2);";
}

// The cost is charged after the pass because `again` depends on its result: t_taken when it runs
// again, t when it ends.
std::string PerAddressGenerator::repeat(const Insn& in, const std::string& pass, const std::string& again,
                                        const CallRecorder&) {
  return pass + " if (" + again + ") { g_z80.cycles += " + std::to_string(in.t_taken) + "; g_z80.pc = " + c_hex4(in.addr) +
         "; } else { g_z80.cycles += " + std::to_string(in.t) + "; }";
}

std::string PerAddressGenerator::halt(const Insn&, const CallRecorder&) { return "g_z80.halted = 1;"; }

std::string PerAddressGenerator::accounting(const Insn& in, const CallRecorder&) {
  std::string acct = "QV_R(" + std::to_string(in.rstep) + "); ";
  // A jump that never goes on sets PC itself; every other form first points PC at the next
  // instruction (a transfer then overwrites it).
  const Control c = in.control();
  if (c != Control::Jump && c != Control::JumpIndirect) acct += "g_z80.pc = " + c_hex4(in.next()) + "; ";
  if (c != Control::Repeat) acct += "g_z80.cycles += " + std::to_string(in.t) + ";";
  while (!acct.empty() && acct.back() == ' ') acct.pop_back();
  return acct;
}

std::string PerAddressGenerator::assemble(const Insn&, const std::string& accounting, const std::string& effect) {
  return accounting + "\n      " + effect;
}

}  // namespace qrc
