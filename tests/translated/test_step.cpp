// tbus::step: the unit choice of the runtime's quivra_step, over the test bus's mapper. In its
// own file so that tests without generated units can link the test bus.
#include "test_bus.h"

namespace tbus {

void step() {
  typedef void (*dispatcher)();
  static const dispatcher d[16] = {quivra_bank00, quivra_bank01, quivra_bank02, quivra_bank03,
                                   quivra_bank04, quivra_bank05, quivra_bank06, quivra_bank07,
                                   quivra_bank08, quivra_bank09, quivra_bank10, quivra_bank11,
                                   quivra_bank12, quivra_bank13, quivra_bank14, quivra_bank15};
  const uint16_t pc = g_z80.pc;
  if (pc < 0x0400) d[0]();
  else if (pc >= 0xC000 || bank[pc >> 14] >= 16) sms_dispatch_miss(pc);
  else d[bank[pc >> 14]]();
}

}  // namespace tbus

void quivra_step() { tbus::step(); }
