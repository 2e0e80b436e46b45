// Instruction-by-instruction interpretation behind the stepping driver: installed as the
// dispatch seam's default handler, every step runs one instruction in the Z80 interpreter, so
// the driver still takes the interrupts, the pause NMI and the timeline exactly as it does for
// translated code. Link `headless_interp` (it brings `runtime_dispatch_seam`), never together
// with the generated translation.
#pragma once

namespace headless {

// Routes every address of every bank to the interpreter (replaces any default handler).
void interp_install();
// Back to dispatchers that translate nothing: every step reaches the miss handler.
void interp_remove();

}  // namespace headless
