#include "recompiler/translation_figures.h"

#include <algorithm>

namespace qrc {

namespace {

// Cases of window w that begin inside the bytes of an instruction that begins at a lower
// address of the same unit (the window figure "inside").
int inside_cases(const Unit& unit, const Window& w) {
  const UnitIndex local = unit.index.len.empty() ? index_unit(unit) : UnitIndex();
  const UnitIndex& ix = unit.index.len.empty() ? local : unit.index;
  int n = 0;
  for (const auto& c : w.cases)
    for (int p = std::max(0, c.first - 63); p < c.first; ++p)
      if (ix.len[p] && p + ix.len[p] > c.first) {
        ++n;
        break;
      }
  return n;
}

}  // namespace

Figures unit_figures(const Unit& unit) {
  Figures f;
  f["unit-cases"] = std::to_string(unit.cases());
  f["unit-windows"] = std::to_string(unit.windows.size());
  f["unit-helpers"] = helper_list(unit.helpers());
  int ex_windows = 0, sparse_windows = 0, filler_windows = 0, ex_cases = 0, sparse_cases = 0;
  for (const Window& w : unit.windows) {
    const int n = static_cast<int>(w.cases.size());
    if (w.kind == WindowKind::Exhaustive) {
      ++ex_windows;
      ex_cases += n;
    } else {
      // A filler window is a sparse window whose every address holds a case.
      ++sparse_windows;
      sparse_cases += n;
      filler_windows += w.kind == WindowKind::Filler;
    }
  }
  f["unit-exhaustive-windows"] = std::to_string(ex_windows);
  f["unit-sparse-windows"] = std::to_string(sparse_windows);
  f["unit-filler-windows"] = std::to_string(filler_windows);
  f["unit-exhaustive-cases"] = std::to_string(ex_cases);
  f["unit-sparse-cases"] = std::to_string(sparse_cases);
  // The dispatch table holds one entry per window from the unit's first to window 47; the
  // windows without a function are misses.
  const int entries = unit_last_window(unit.bank) - unit_first_window(unit.bank) + 1;
  f["unit-dispatch-entries"] = std::to_string(entries);
  f["unit-dispatch-misses"] = std::to_string(entries - static_cast<int>(unit.windows.size()));
  return f;
}

Figures total_figures(const Translation& t) {
  Figures f;
  int cases = 0, windows = 0, ex_windows = 0, sparse_windows = 0, filler_windows = 0, ex_cases = 0, sparse_cases = 0;
  int inside_ex = 0, inside_sparse = 0, full_sparse = 0, helper_copies = 0;
  for (const Unit& u : t.units) {
    cases += u.cases();
    windows += static_cast<int>(u.windows.size());
    for (int h = 0; h < H_COUNT; ++h) helper_copies += (u.helpers() >> h) & 1u;
    for (const Window& w : u.windows) {
      const int n = static_cast<int>(w.cases.size());
      const int inside = inside_cases(u, w);
      if (w.kind == WindowKind::Exhaustive) {
        ++ex_windows;
        ex_cases += n;
        inside_ex += inside;
      } else {
        ++sparse_windows;
        sparse_cases += n;
        inside_sparse += inside;
        filler_windows += w.kind == WindowKind::Filler;
        full_sparse += n == 1024;
      }
    }
  }
  f["total-cases"] = std::to_string(cases);
  f["total-windows"] = std::to_string(windows);
  std::string table;
  for (const Unit& u : t.units) table += (table.empty() ? "" : " ") + std::to_string(u.cases());
  f["unit-table"] = table;
  f["total-exhaustive-windows"] = std::to_string(ex_windows);
  f["total-sparse-windows"] = std::to_string(sparse_windows);
  f["total-filler-windows"] = std::to_string(filler_windows);
  f["total-exhaustive-cases"] = std::to_string(ex_cases);
  f["total-sparse-cases"] = std::to_string(sparse_cases);
  f["total-inside-exhaustive"] = std::to_string(inside_ex);
  f["total-inside-sparse"] = std::to_string(inside_sparse);
  f["total-full-sparse-windows"] = std::to_string(full_sparse);
  f["total-helper-copies"] = std::to_string(helper_copies);
  // The first cases of the slot-2 windows: where banks 0 and 1 begin a window at the same
  // address, and how many windows of the other banks begin at one of those addresses. A window
  // whose first case is its first address (every exhaustive window, every window decoded from
  // an entry there) begins there whatever the entries, so only the addresses past a window's
  // first address count for the other banks.
  auto first_case = [&](int bank, int window) {
    if (bank >= static_cast<int>(t.units.size())) return -1;
    for (const Window& w : t.units[static_cast<size_t>(bank)].windows)
      if (w.window == window && !w.cases.empty()) return static_cast<int>(w.cases.begin()->first);
    return -1;
  };
  int shared01 = 0, at_shared = 0;
  for (int window = 32; window <= 47; ++window) {
    const int a = first_case(0, window);
    if (a < 0 || a != first_case(1, window)) continue;
    ++shared01;
    if (a == window * 0x400) continue;
    for (int b = 2; b < static_cast<int>(t.units.size()); ++b) at_shared += first_case(b, window) == a;
  }
  f["first-shared-01"] = std::to_string(shared01);
  f["first-at-shared"] = std::to_string(at_shared);
  return f;
}

}  // namespace qrc
