// The recompiler's plan reader on arbitrary text: it either reads a plan or names the line of
// the fault; nothing else may happen. A plan it reads then goes where the recompiler sends it:
// the translation of an image and the report of its figures against the plan's (on a fixed
// image of random bytes, for plans of a few windows, which translate quickly), and its
// structured routines, for plans of a few routines, decoded from that image and reported.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "recompiler/output.h"
#include "recompiler/plan.h"
#include "recompiler/routines.h"
#include "recompiler/structured_gen.h"
#include "recompiler/translate.h"

namespace {

const qrc::Image& random_image() {
    static qrc::Image img = [] {
        qrc::Image i;
        i.path = "random.sms";
        i.data.resize(qrc::kImageSize);
        uint32_t x = 20261217u;
        for (uint8_t& b : i.data) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        i.crc = qrc::crc32(i.data.data(), i.data.size());
        return i;
    }();
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(data, data + size);
    qrc::Plan plan;
    std::string error;
    if (qrc::parse_plan(text, "fuzz.plan", plan, error)) {
        // What the translation reads next: every window the plan names is one its unit can hold.
        for (const auto& w : plan.windows)
            if (!qrc::window_allowed(w.first.first, w.first.second)) std::abort();
        // The plan check reads every figure a plan can state; it reports, it never fails.
        qrc::check_plan(plan);
        if (plan.windows.size() <= 4) {
            const qrc::Translation t = qrc::translate(random_image(), plan);
            int differences = 0;
            qrc::render_report(t, random_image(), plan, differences);
        }
        // The structured routines: bodies walked (with their stacks where the plan says they
        // push a continuation), faults named by plan line (those routines set aside), and the
        // report of the others' paths.
        if (plan.routines.size() <= 8) {
            qrc::RoutineSet set;
            std::vector<std::string> faults;
            qrc::build_routines(plan, random_image(), set, faults);
            for (const std::string& f : faults)
                if (f.rfind("fuzz.plan:", 0) != 0) std::abort();
            int differences = 0;
            qrc::render_structured_report(set, random_image(), plan, differences);
        }
    } else if (error.rfind("fuzz.plan:", 0) != 0) {
        std::abort();  // an error that does not name the plan and line
    }
    return 0;
}
