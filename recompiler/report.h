// What the reports share: whether the plan's figures apply to the image and what a difference
// does, and the figures the plan states set beside the generated ones, with the list of those
// that differ.
#pragma once

#include <string>
#include <vector>

#include "recompiler/plan.h"
#include "recompiler/translate.h"

namespace qrc {

// True when the plan's figures are this image's (the plan names the image's CRC-32).
bool figures_bind(const Plan& plan, const Image& img);
// Whether a difference fails the build: only under the strict switch (for those who work on
// the plan), and then where the figures apply: on the plan's image, or on any image when the
// plan names none (the demo's). Otherwise differences are findings, reported.
bool figures_fail(const Plan& plan, const Image& img, bool strict);
// The line of a report's head that says what the differences do.
std::string figures_policy(const Plan& plan, const Image& img, bool strict);

// The stated figures of one report set beside the generated ones, and those that differ.
class FigureComparison {
 public:
  explicit FigureComparison(const Plan& plan) : plan_(plan) {}
  // The report's line of a stated figure: "  KEY" padded to `key_width`, the generated value,
  // "plan" and the plan's value from column 72, and DIFFERS when `differs`; a difference is
  // counted and listed as "WHERE: KEY: generated X, plan Y (plan line N)".
  std::string line(const std::string& where, const std::string& key, const std::string& generated,
                   const std::string& planned, bool differs, int plan_line, size_t key_width);
  int count() const { return static_cast<int>(differences_.size()); }
  // The report's end: "differences: N" and the list.
  std::string summary() const;

 private:
  const Plan& plan_;
  std::vector<std::string> differences_;
};

}  // namespace qrc
