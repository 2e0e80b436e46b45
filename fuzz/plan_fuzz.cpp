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
#include "recompiler/plan_check.h"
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

// The files a fuzzed plan can include (any other name is a missing file): a class set, a file of
// figures for a window and a routine (figures "figs.plan"), and a file that includes the fuzzed
// plan again (an include cycle).
bool read_included(const std::string& file, std::string& text, std::string& error) {
    if (file == "figs.plan") {
        text = "bank 0\n  window 0\n    classes \"inc\"\n    expect class \"nop\" 0\n    expect cases 1024\n"
               "    note \"n\"\nroutine vec_reset\n  expect instructions 1\n";
        return true;
    }
    if (file == "sets.plan") {
        text = "class-set \"inc\"\n  class \"flow\" \"JP nn\" \"JR e\"\n  class \"nop\" \"NOP\"\n";
        return true;
    }
    if (file == "cycle.plan") {
        text = "# a comment\ninclude \"fuzz.plan\"\n";
        return true;
    }
    error = file + ": cannot open the included plan";
    return false;
}

// An error that names the fuzzed plan (a fault of the whole plan, or at a line), or a line of a
// file it includes: "fuzz.plan: ...", "FILE:LINE: ...".
bool names_the_plan(const std::string& error) {
    if (error.rfind("fuzz.plan:", 0) == 0) return true;
    for (const char* f : {"sets.plan:", "cycle.plan:", "figs.plan:"}) {
        const size_t n = std::string(f).size();
        if (error.rfind(f, 0) == 0 && error.size() > n && error[n] >= '1' && error[n] <= '9') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(data, data + size);
    qrc::Plan plan;
    std::string error;
    if (qrc::parse_plan(text, "fuzz.plan", plan, error, read_included)) {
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
                if (!names_the_plan(f)) std::abort();
            int differences = 0;
            qrc::render_structured_report(set, random_image(), plan, differences);
        }
    } else if (!names_the_plan(error)) {
        std::abort();  // an error that does not name the plan and line
    }
    return 0;
}
