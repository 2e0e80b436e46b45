// Pad scripts of the headless runner: "FRAME=HEX,FRAME=HEX,...", each entry setting the
// player-1 pad byte from that frame on (frames counted as the input callback sees them: 1 is
// the end of the first frame). Entries must come in rising frame order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct pad_step {
  uint64_t frame;
  uint8_t pad;
};

// A fixed script for the demo cartridge: moves, both buttons, and pause pressed twice.
extern const char* const kDemoScript;
// The same moves and buttons without pause.
extern const char* const kDemoScriptNoPause;

// The script a name stands for ("demo", "demo-no-pause"), or nullptr.
const char* named_pad_script(const std::string& name);

// Parses text into steps; false with a message in error on bad text.
bool parse_pad_script(const std::string& text, std::vector<pad_step>& out, std::string& error);

// The pad byte in force at frame (0 before the first step).
uint8_t pad_at(const std::vector<pad_step>& script, uint64_t frame);

}  // namespace headless
