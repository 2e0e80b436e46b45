// The plan check: a plan's figures against each other, without an image.
#pragma once

#include <string>
#include <vector>

#include "recompiler/plan.h"

namespace qrc {

// The plan's own consistency, without an image: figures that contradict each other (lengths
// that do not add up to the cases, cases and without-case that do not make 1,024, holes that do
// not fit first and last, entries that do not match the entry lists, families, forms or prefix
// groups that exceed or miss the cases, unit and total cases that disagree with the windows and
// the per-unit table). Each problem is "<path>:<line>: <message>".
std::vector<std::string> check_plan(const Plan& plan);
// The routines' part of it (routine_check.cpp): each problem appended to `problems`.
void check_routines(const Plan& plan, std::vector<std::string>& problems);

}  // namespace qrc
