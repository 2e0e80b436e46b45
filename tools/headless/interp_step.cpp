#include "tools/headless/interp_step.h"

#include "runtime/dispatch_seam.h"
#include "runtime/hybrid.h"
#include "runtime/sms.h"
#include "z80/z80.h"

namespace headless {
namespace {

// One instruction at g_z80.pc: the register file goes into the interpreter record and back,
// the cycle count grows by the instruction's cost, PC moves to where the instruction left it.
void interp_one() {
  hyb_setup();
  hyb_copy_in(g_z80.pc);
  z80_step(&g_hz);
  const uint16_t pc = g_hz.pc;
  hyb_copy_out(g_z80.cycles);
  g_z80.pc = pc;
}

}  // namespace

void interp_install() { seam_set_default(interp_one); }
void interp_remove() { seam_set_default(nullptr); }

}  // namespace headless
