// The headless runner's pad script parser on arbitrary text: a script of rising frames with
// one byte each, or a message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/headless/pad_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(data, data + size);
    std::vector<headless::pad_step> script;
    std::string error;
    if (!headless::parse_pad_script(text, script, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (script.empty()) std::abort();
    for (size_t i = 0; i < script.size(); ++i) {
        if (i > 0 && script[i].frame <= script[i - 1].frame) std::abort();
        // The byte in force from a step's frame on is that step's.
        if (headless::pad_at(script, script[i].frame) != script[i].pad) std::abort();
    }
    return 0;
}
