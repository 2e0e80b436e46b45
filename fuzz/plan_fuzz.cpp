// The recompiler's plan reader on arbitrary text: it either reads a plan or names the line of
// the fault; nothing else may happen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recompiler/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(data, data + size);
    qrc::Plan plan;
    std::string error;
    if (qrc::parse_plan(text, "fuzz.plan", plan, error)) {
        // What the translation reads next: every window the plan names is one its unit can hold.
        for (const auto& w : plan.windows)
            if (!qrc::window_allowed(w.first.first, w.first.second)) std::abort();
    } else if (error.rfind("fuzz.plan:", 0) != 0) {
        std::abort();  // an error that does not name the plan and line
    }
    return 0;
}
