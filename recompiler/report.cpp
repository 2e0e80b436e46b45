/*
 * Decides from the plan's CRC and the strict switch whether differing figures fail the build, and
 * formats figures while collecting those that differ. line() appends to the list that count() and
 * summary() read, so both cover only the lines already made.
 */
#include "recompiler/report.h"

namespace qrc {

bool figures_bind(const Plan& plan, const Image& img) { return plan.has_crc && plan.crc == img.crc; }

bool figures_fail(const Plan& plan, const Image& img, bool strict) {
  return strict && (!plan.has_crc || figures_bind(plan, img));
}

std::string figures_policy(const Plan& plan, const Image& img, bool strict) {
  // Handled first, so below this point a plan that has a CRC is known to match the image.
  if (plan.has_crc && !figures_bind(plan, img)) return "The image is not the plan's image: differences are listed only.";
  const std::string whose = plan.has_crc ? "The image is the plan's image" : "The plan names no image";
  if (figures_fail(plan, img, strict)) return whose + ": with the strict switch every difference fails the build.";
  return whose + ": every difference is listed with its plan line, and the build goes on.";
}

std::string FigureComparison::line(const std::string& where, const std::string& key, const std::string& generated,
                                   const std::string& planned, bool differs, int plan_line, size_t key_width) {
  std::string s = "  " + key;
  // The width includes the two leading spaces. resize() would cut a longer string, so a key past
  // the width stays whole and shifts what follows.
  if (s.size() < key_width) s.resize(key_width, ' ');
  s += " " + generated;
  if (s.size() < 72) s.resize(72, ' ');
  s += " plan " + planned;
  if (differs) {
    s += "   DIFFERS";
    differences_.push_back(where + ": " + key + ": generated " + generated + ", plan " + planned + " (plan " +
                           plan_.line_ref(plan_line) + ")");
  }
  return s + "\n";
}

std::string FigureComparison::summary() const {
  std::string s = "\ndifferences: " + std::to_string(differences_.size()) + "\n";
  for (const std::string& d : differences_) s += "  " + d + "\n";
  return s;
}

}  // namespace qrc
