/*
 * Compares the figures a plan states with those generated from the translation and the routine
 * set, and writes the generated ones into the plan's figures texts. changed_figures runs first and
 * gives replacement statements by plan line; rewrite_figures_files then finds their places by
 * counting lines again. The line number is the sole link between the two, so the texts passed in
 * must be the ones the plan's line numbers were taken from.
 */
#include "recompiler/figure_files.h"

namespace qrc {

namespace {

// The generated values of stated figures: the plan's value where it is the generated one.
void compare_into(const Figures& generated, const std::vector<Expect>& stated, std::map<int, std::string>& out) {
  for (const Expect& e : stated) {
    const std::string key = figure_key(e);
    const auto g = generated.find(key);
    // A key missing from the generated figures reads as 0: a stated count of 3 for a form that no
    // case has becomes 0.
    const std::string value = g == generated.end() ? "0" : g->second;
    if (value != figure_value(e)) out[e.line] = "expect " + key + " " + value;
  }
}

}  // namespace

std::map<int, std::string> changed_figures(const Plan& plan, const Translation& t, const RoutineSet& set) {
  std::map<int, std::string> out;
  compare_into(total_figures(t), plan.expects, out);
  for (const Unit& u : t.units) {
    const auto bp = plan.banks.find(u.bank);
    if (bp != plan.banks.end()) compare_into(unit_figures(u), bp->second.expects, out);
    // at() throws when the plan has no entry for this bank and window, so every translated window
    // needs its plan window.
    for (const Window& w : u.windows) compare_into(window_figures(u, w, &plan), plan.windows.at({u.bank, w.window}).expects, out);
    for (const GroupPlan& g : plan.groups)
      if (g.bank == u.bank) compare_into(window_figures(u, group_window(u, g.first, g.last), &plan), g.expects, out);
  }
  // The routines: their figures as the structured report computes them.
  std::vector<RoutineFigures> figures;
  for (const Routine& r : set.routines) figures.push_back(routine_figures(r, &set));
  const Figures totals = routine_set_figures(set, figures);
  for (const Expect& e : plan.routine_expects) {
    const std::string key = routine_figure_key(e);
    const auto g = totals.find(key);
    const std::string value = g == totals.end() ? "0" : g->second;
    if (value != e.args.back()) out[e.line] = "expect " + key + " " + value;
  }
  for (size_t k = 0; k < set.routines.size(); ++k) {
    const Routine& r = set.routines[k];
    if (!r.set_aside.empty()) continue;
    const RoutinePaths paths = routine_paths(r, set);
    const std::vector<RoutineFigureCheck> checks = check_routine_figures(r, set, figures[k], paths);
    // Check i belongs to statement i of the routine, so both lists must keep the same order; the
    // two bounds keep the index inside the shorter one.
    for (size_t i = 0; i < checks.size() && i < r.plan->expects.size(); ++i) {
      const Expect& e = r.plan->expects[i];
      const FigureKind* kind = routine_figure_kind(e.name);
      if (!checks[i].differs || !kind || kind->value == FigureValue::Path || kind->value == FigureValue::Name) continue;
      out[e.line] = "expect " + checks[i].key + " " + checks[i].generated;
    }
  }
  return out;
}

namespace {

// Where a line's trailing comment begins (a # outside quotes), or npos.
size_t comment_at(const std::string& line) {
  // Each quote mark flips the state and there is no escape: in expect form "A#B" 2 # note the
  // first # is skipped and the second one is returned.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == '#' && !quoted) return i;
  }
  return std::string::npos;
}

}  // namespace

std::vector<std::string> rewrite_figures_files(const Plan& plan, const std::vector<std::string>& texts,
                                               const std::map<int, std::string>& changed) {
  std::vector<std::string> out;
  for (size_t f = 0; f < plan.figures_files.size() && f < texts.size(); ++f) {
    const PlanFiguresFile& file = plan.figures_files[f];
    const std::string& text = texts[f];
    std::string result;
    // Counting goes on from the file's first line in the plan's numbering, since the keys of
    // changed are plan lines and not lines of this file.
    int line = file.first_line;
    size_t pos = 0;
    // Lines end as the reader ends them: LF, CR LF or a lone CR; each keeps its own ending.
    while (pos < text.size()) {
      size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      std::string s = text.substr(pos, end - pos);
      size_t next = end;
      if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
      const std::string ending = text.substr(end, next - end);
      const auto c = changed.find(line);
      if (c != changed.end()) {
        // A byte-order mark before the first line stays where it is.
        const size_t indent = s.find_first_not_of(" \t", s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
        const size_t hash = comment_at(s);
        std::string comment;
        if (hash != std::string::npos) comment = " " + s.substr(hash);
        // The old blanks before the comment are not kept: one space always separates it from the
        // new statement. A line of blanks alone has no indentation to copy, hence the 0.
        s = s.substr(0, indent == std::string::npos ? 0 : indent) + c->second + comment;
      }
      result += s + ending;
      pos = next;
      ++line;
    }
    out.push_back(result);
  }
  return out;
}

}  // namespace qrc
