// The reference sound generation: the first, tick-by-tick psg_advance, against which the
// event-driven one is checked on random generator states.
#pragma once

#include <cstdint>

#include "chips/psg.h"

// Runs the generator on the module's state (s_sn, the buffer, the leftover cycles) as
// psg_advance does.
void psg_advance_reference(uint32_t elapsed);
