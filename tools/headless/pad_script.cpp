#include "tools/headless/pad_script.h"

#include "common/number.h"

namespace headless {

// Right for a second, down-right, Button 1 (reverse scroll), Button 2 (noise), pause at 300
// and again at 360 (the pause bit must drop between presses), then left and up.
const char* const kDemoScript =
    "120=08,180=0A,200=00,210=10,212=00,240=20,242=00,300=40,302=00,360=40,362=00,"
    "400=04,440=01,470=00";

// The same without the pause presses: the structured form delivers no pause NMI, so its runs
// are compared with the other forms' on this one.
const char* const kDemoScriptNoPause =
    "120=08,180=0A,200=00,210=10,212=00,240=20,242=00,400=04,440=01,470=00";

const char* named_pad_script(const std::string& name) {
  if (name == "demo") return kDemoScript;
  if (name == "demo-no-pause") return kDemoScriptNoPause;
  return nullptr;
}

bool parse_pad_script(const std::string& text, std::vector<pad_step>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t comma = text.find(',', i);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(i, comma - i);
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
      error = "entry '" + item + "' is not FRAME=HEX";
      return false;
    }
    const std::string f = item.substr(0, eq), v = item.substr(eq + 1);
    uint64_t frame = 0, pad = 0;
    switch (quivra::parse_unsigned(f, 10, UINT64_MAX, frame)) {
      case quivra::number_status::ok: break;
      case quivra::number_status::too_large:
        error = "frame '" + f + "' is out of range";
        return false;
      default:
        error = "frame '" + f + "' is not a number (decimal digits only)";
        return false;
    }
    if (quivra::parse_unsigned(v, 16, 0xFF, pad) != quivra::number_status::ok) {
      error = "pad byte '" + v + "' is not one hex byte";
      return false;
    }
    if (!out.empty() && frame <= out.back().frame) {
      error = "frames must rise: " + f;
      return false;
    }
    out.push_back({frame, static_cast<uint8_t>(pad)});
    i = comma + 1;
    if (comma + 1 == text.size()) {
      error = "trailing comma";
      return false;
    }
  }
  if (out.empty()) {
    error = "empty script";
    return false;
  }
  return true;
}

uint8_t pad_at(const std::vector<pad_step>& script, uint64_t frame) {
  uint8_t pad = 0;
  for (const pad_step& s : script) {
    if (s.frame > frame) break;
    pad = s.pad;
  }
  return pad;
}

}  // namespace headless
