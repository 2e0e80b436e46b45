// The plan's figures files written anew from an image (quivra-recompiler --write-figures): each
// stated figure with the value the image gives, in plan syntax, every other line as it stands.
// A change of rendering that moves many figures is then one run and a review of the difference.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "recompiler/routines.h"
#include "recompiler/translation_figures.h"

namespace qrc {

// The figures the plan states whose generated value differs, by plan line: the statement in
// plan syntax with the generated value ("expect cases 840", "expect calls-to func_0100 2").
// Figures without a value in plan syntax (a routine's path, loop and inside-routine) and the
// figures of a routine set aside are left out.
std::map<int, std::string> changed_figures(const Plan& plan, const Translation& t, const RoutineSet& set);

// Each figures file of the plan (Plan::figures_files) with those lines replaced: the
// statement only, its indentation and a trailing comment kept. `texts` holds the files' texts
// as read, in the order of plan.figures_files. Returns the new texts in that order.
std::vector<std::string> rewrite_figures_files(const Plan& plan, const std::vector<std::string>& texts,
                                               const std::map<int, std::string>& changed);

}  // namespace qrc
