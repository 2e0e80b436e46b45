// The translation report: every figure of the per-address translation beside the plan's.
#pragma once

#include <string>

#include "recompiler/translation_figures.h"

namespace qrc {

// The report: per window, unit and translation, each generated figure beside the figure the
// plan expects, and every difference with its plan line. `differences` receives their number;
// `strict` says whether they fail the build (figures_fail), which the report's head states.
std::string render_report(const Translation& t, const Image& img, const Plan& plan, int& differences,
                          bool strict = false);

}  // namespace qrc
