// What the recompiler writes: the bank units and the report.
#pragma once

#include <string>

#include "recompiler/translation_figures.h"

namespace qrc {

// The helper copies of translated/helpers_src.h, split at their "@helper" lines: each
// helper's prototype (its first code line) and its whole block.
struct HelperText {
  std::string proto[H_COUNT];
  std::string body[H_COUNT];
};
HelperText split_helpers(const std::string& src);

// An instruction's bytes as text ("CD 00 02").
std::string bytes_text(const Insn& in);

// The helpers of `used` (a mask over Helper) that `helpers_src` lacks: a unit that calls one
// of them would not compile, so the recompiler refuses such a source by name.
std::string missing_helpers(const std::string& helpers_src, uint32_t used);

// The report: per window, unit and translation, each generated figure beside the figure the
// plan expects, and every difference with its plan line. `differences` receives their number;
// `strict` says whether they fail the build (figures_fail), which the report's head states.
std::string render_report(const Translation& t, const Image& img, const Plan& plan, int& differences,
                          bool strict = false);

// True when the plan's figures are this image's (the plan names the image's CRC-32).
bool figures_bind(const Plan& plan, const Image& img);
// Whether a difference fails the build: only under the strict switch (for those who work on
// the plan), and then where the figures apply: on the plan's image, or on any image when the
// plan names none (the demo's). Otherwise differences are findings, reported.
bool figures_fail(const Plan& plan, const Image& img, bool strict);
// The line of a report's head that says what the differences do.
std::string figures_policy(const Plan& plan, const Image& img, bool strict);

}  // namespace qrc
