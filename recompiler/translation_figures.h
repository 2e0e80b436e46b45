// The figures of the per-address translation: of a window (or a group of windows taken as one),
// of a unit, of the whole translation, by name in the plan's notation. Each kind is declared in
// the figure catalogue (figures.h), which names the collector that computes it.
#pragma once

#include <map>
#include <string>

#include "recompiler/plan.h"
#include "recompiler/translate.h"

namespace qrc {

// The figures of a window. With the plan, also its census classes and the port ranges, prefix
// group sums and function sums that the window's figures name.
Figures window_figures(const Unit& unit, const Window& w, const Plan* plan = nullptr);
// The windows first to last of a unit taken together, as one window for the figures of a
// group block (group W1-W2): its cases, entries and filler counts.
Window group_window(const Unit& unit, int first, int last);
Figures unit_figures(const Unit& unit);
Figures total_figures(const Translation& t);

}  // namespace qrc
