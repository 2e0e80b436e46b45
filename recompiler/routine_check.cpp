/*
 * Cross-checks the figures a plan states and appends one message per contradiction, so a single
 * run reports them all. run() first gathers every routine name and entry, which lets a routine
 * refer to one listed later. It then checks each routine against itself while adding its figures
 * to running totals, and last compares the plan-wide figures with those totals. A figure that is
 * not stated counts as unknown, not as zero, and the comparisons that need it are skipped.
 */
#include "recompiler/plan_check.h"
#include "recompiler/text.h"

#include <algorithm>
#include <map>
#include <set>

namespace qrc {

namespace {

// The routines' figures against each other and against the routine list.
struct RoutineChecker {
  const Plan& plan;
  std::vector<std::string>& problems;
  void problem(int line, const std::string& msg) { problems.push_back(plan.where(line) + ": " + msg); }

  // Returns the first figure of that name. A figure that may occur several times, such as
  // calls-to, is therefore walked in a loop of its own in run().
  static const Expect* find(const RoutinePlan& r, const std::string& name) {
    for (const Expect& e : r.expects)
      if (e.name == name) return &e;
    return nullptr;
  }
  // The number is the last argument, so this serves both a plain count and a figure with a name
  // before its count. -1 means not stated, and callers must keep it out of sums.
  static long count(const Expect* e) { return e ? std::stol(e->args.back()) : -1; }
  // An absent figure and a stated "none" both give an empty list, so callers test the pointer when
  // the difference matters.
  static std::vector<std::string> names(const Expect* e) {
    if (!e || (e->args.size() == 1 && e->args[0] == "none")) return {};
    return e->args;
  }

  void run() {
    std::map<std::string, const RoutinePlan*> by_name;
    for (const RoutinePlan& r : plan.routines) by_name[r.name] = &r;
    std::set<uint16_t> entries;
    for (const RoutinePlan& r : plan.routines) entries.insert(r.entry);
    // The routine figures that figures of all the routines add up (FigureBound::RoutineSum), and
    // whether every routine gives its own.
    std::map<std::string, long> sums;
    // Each entry starts true and is cleared by the first routine that does not state the figure.
    std::map<std::string, bool> all;
    for (const FigureKind& k : figure_kinds())
      if (k.bound == FigureBound::RoutineSum) all[k.within] = true;
    long tail_routines = 0;
    bool all_tails = true;
    std::map<std::string, long> by_subsystem;
    for (const RoutinePlan& r : plan.routines) {
      const std::string who = "routine " + r.name + ": ";
      if (!r.subsystem.empty()) ++by_subsystem[r.subsystem];
      for (const auto& f : r.falls_into)
        if (!entries.count(f.first)) problem(f.second, who + "falls-into " + h4(f.first) + " is no routine's entry");
      // Every name a figure gives is a routine of the plan.
      for (const Expect& e : r.expects) {
        const FigureKind* kind = routine_figure_kind(e.name);
        const FigureValue k = kind ? kind->value : FigureValue::Count;
        if (k != FigureValue::Names && k != FigureValue::SiteNames && k != FigureValue::NameCount && k != FigureValue::Name)
          continue;
        // In the list kinds every argument is a name. In the other kinds let through here only the
        // first argument is one.
        const size_t n = k == FigureValue::Names || k == FigureValue::SiteNames ? e.args.size() : 1;
        for (size_t i = 0; i < n; ++i) {
          const std::string& x = e.args[i];
          // These two words are accepted without a routine behind them: "none" is the empty list
          // and call_by_address marks a call whose target is no fixed routine.
          if (x != "none" && x != "call_by_address" && !by_name.count(x))
            problem(e.line, who + "figure " + e.name + " names " + x + ", which is no routine of the plan");
        }
      }
      const Expect* instructions = find(r, "instructions");
      const Expect* cs = find(r, "call-instructions");
      const Expect* r38 = find(r, "rst-38");
      const Expect* tc = find(r, "tail-jumps");
      const Expect* jh = find(r, "jp-hl-calls");
      const Expect* calls = find(r, "call-targets");
      const Expect* callees = find(r, "callees");
      const Expect* tails = find(r, "tails");
      // Without a jp-hl-call statement every JP (HL) is a tail call (no call-form site), unless
      // the routine pushes a continuation, whose JP (HL) takes the call form.
      const bool jp_hl_known = jh || (r.jp_hl_calls.empty() && !r.jp_hl_call_every && !r.continuation_line);
      // j is the number of JP (HL) in call form: the stated count, 0 when the plan implies there
      // are none, or -1 when it cannot be known. Every check below that uses j as an exact number
      // first requires j >= 0.
      const long j = jh ? count(jh) : jp_hl_known ? 0 : -1;
      if (jh && !r.jp_hl_call_every && count(jh) < static_cast<long>(r.jp_hl_calls.size()))
        problem(jh->line, who + "jp-hl-calls " + std::to_string(count(jh)) + " is less than its " +
                              std::to_string(r.jp_hl_calls.size()) + " jp-hl-call statements");
      if (jh && count(jh) == 0 && (!r.jp_hl_calls.empty() || r.jp_hl_call_every))
        problem(jh->line, who + "jp-hl-calls 0, but the routine renders a JP (HL) in call form");
      if (cs && r38 && count(r38) > count(cs))
        problem(r38->line, who + "rst-38 " + std::to_string(count(r38)) + " is more than its call sites");
      if (instructions) {
        // The clamps turn an unknown -1 into 0, so it cannot lower the bound. With
        // call-instructions 3, no tail-jumps figure and j = 1, least is 4: instructions 4 passes
        // and 3 is reported.
        const long least = std::max(0L, count(cs)) + std::max(0L, count(tc)) + std::max(0L, j);
        if (count(instructions) < std::max(1L, least))
          problem(instructions->line, who + "instructions " + std::to_string(count(instructions)) +
                                          " is fewer than its call sites, tail calls and JP (HL) calls (" +
                                          std::to_string(least) + ")");
      }
      const std::vector<std::string> cl = names(calls);
      auto in_calls = [&](const std::string& x) { return static_cast<long>(std::count(cl.begin(), cl.end(), x)); };
      if (calls) {
        // call-targets has one entry per call site, repeats included. With call-instructions 5 and
        // j = 2 it must hold 7 entries, and the next check wants exactly 2 of them to be
        // call_by_address.
        if (cs && j >= 0 && static_cast<long>(cl.size()) != count(cs) + j)
          problem(calls->line, who + "call-targets names " + std::to_string(cl.size()) + " call sites, but call-instructions " +
                                   std::to_string(count(cs)) + " and jp-hl-calls " + std::to_string(j) + " make " +
                                   std::to_string(count(cs) + j));
        if (j >= 0 && in_calls("call_by_address") != j)
          problem(calls->line, who + "call-targets names call_by_address " + std::to_string(in_calls("call_by_address")) +
                                   " times, but the routine has " + std::to_string(j) + " JP (HL) in call form");
        // Only a lower bound, since vec_irq may be named for other call sites as well.
        if (r38 && in_calls("vec_irq") < count(r38))
          problem(calls->line, who + "call-targets names vec_irq fewer times than its rst-38 sites");
      }
      if (callees) {
        const std::vector<std::string> ce = names(callees);
        if (calls) {
          // Compared as sets, because call-targets repeats a routine for each site that calls it
          // and order carries no meaning.
          const std::set<std::string> a(cl.begin(), cl.end()), b(ce.begin(), ce.end());
          if (a != b) problem(callees->line, who + "callees and call-targets name different routines");
        }
        if (cs && j >= 0 && static_cast<long>(ce.size()) > count(cs) + j)
          problem(callees->line, who + "callees names more routines than the routine has call sites");
      }
      for (const Expect& e : r.expects) {
        if (e.name == "calls-to") {
          const long n = count(&e);
          if (calls && in_calls(e.args[0]) != n)
            problem(e.line, who + "calls-to " + e.args[0] + " " + std::to_string(n) + ", but call-targets names it " +
                                std::to_string(in_calls(e.args[0])) + " times");
          // A calls-to of 0 states that the routine is not called, so callees need not name it.
          if (callees && n > 0) {
            const std::vector<std::string> ce = names(callees);
            if (std::find(ce.begin(), ce.end(), e.args[0]) == ce.end())
              problem(e.line, who + "calls-to " + e.args[0] + ", which callees does not name");
          }
          if (cs && j >= 0 && n > count(cs) + j) problem(e.line, who + "calls-to " + e.args[0] + " is more than its call sites");
        }
        // The first argument is the instruction count and the second the cycles, "-" standing for
        // not stated. A path of 10 instructions needs at least 40 cycles, so 39 is reported; with
        // the count unstated, one instruction and 4 cycles are the minimum.
        if (routine_figure_kind(e.name)->value == FigureValue::Path && e.args[1] != "-") {
          const long c = std::stol(e.args[1]);
          const long i = e.args[0] == "-" ? 1 : std::stol(e.args[0]);
          if (i < 1 || c < 4 * i)
            problem(e.line, who + e.name + " " + e.args[2] + ": " + e.args[1] + " cycles cannot hold " +
                                (e.args[0] == "-" ? "an instruction" : e.args[0] + " instructions") +
                                " (4 cycles at least each)");
        }
      }
      if (tc && tails) {
        const long t = count(tc);
        const long distinct = static_cast<long>(names(tails).size());
        // Several sites may jump to one routine, so fewer names than sites is fine: 3 sites with 2
        // names pass. 1 site with 2 names is reported, and so is either figure being zero without
        // the other.
        if ((t == 0) != (distinct == 0) || distinct > t)
          problem(tails->line, who + "tails names " + std::to_string(distinct) + " routines for " + std::to_string(t) +
                                   " tail-call sites");
      }
      // What the routine states of a figure that is summed, or -1: a complete calls list gives
      // its call sites, and the jp-hl-call statements its JP (HL) calls.
      auto stated = [&](const std::string& name) -> long {
        // Answered from j before the lookup, so that an implied 0 counts as stated.
        if (name == "jp-hl-calls") return j;
        if (const Expect* e = find(r, name)) return count(e);
        // For example, 7 names with j = 2 leave 5 call instructions.
        if (name == "call-instructions" && calls && j >= 0) return static_cast<long>(cl.size()) - j;
        return -1;
      };
      // A routine that states nothing adds nothing but clears the flag, which makes the sum a
      // lower bound for total().
      for (auto& kv : all) {
        const long v = stated(kv.first);
        if (v >= 0) sums[kv.first] += v;
        else kv.second = false;
      }
      if (tails) {
        const std::vector<std::string> t = names(tails);
        // Counts the routine once, however often its list names call_by_address.
        if (std::find(t.begin(), t.end(), "call_by_address") != t.end()) ++tail_routines;
      } else {
        all_tails = false;
      }
    }
    // Figures of all the routines together: exact when every routine states its own, else never
    // less than the routines' figures add up to.
    auto total = [&](const Expect& e, long sum, bool every, const char* what) {
      const long n = count(&e);
      // With a sum of 40, only 40 passes when every routine states the figure; otherwise 41 passes
      // too and 39 is reported.
      if (every ? n != sum : n < sum)
        problem(e.line, e.name + " " + std::to_string(n) + ", but the routines' " + what + " add up to " +
                            (every ? "" : "at least ") + std::to_string(sum));
    };
    bool subsystem_figures = false;
    for (const Expect& e : plan.routine_expects) {
      if (e.name == "routines" && count(&e) != static_cast<long>(plan.routines.size()))
        problem(e.line, "routines " + e.args[0] + ", but the plan lists " + std::to_string(plan.routines.size()));
      if (e.name == "subsystem-routines") {
        subsystem_figures = true;
        // Drops the delimiter character at each end of the argument, leaving the bare name that
        // by_subsystem is keyed by.
        const std::string sub = e.args[0].substr(1, e.args[0].size() - 2);
        const long have = by_subsystem.count(sub) ? by_subsystem.at(sub) : 0;
        if (count(&e) != have)
          problem(e.line, "subsystem-routines " + e.args[0] + " " + e.args[1] + ", but the plan lists " +
                              std::to_string(have) + " routines of it");
      }
      const FigureKind* kind = routines_figure_kind(e.name);
      if (kind && kind->bound == FigureBound::RoutineSum) total(e, sums[kind->within], all[kind->within], kind->within);
      if (e.name == "tail-routines") total(e, tail_routines, all_tails, "tails naming call_by_address");
      if (e.name == "distinct-addresses") {
        const Expect* rend = nullptr;
        // Searched over the whole list, since renderings may be stated after distinct-addresses.
        for (const Expect& x : plan.routine_expects)
          if (x.name == "renderings") rend = &x;
        if (rend && count(&e) > count(rend))
          problem(e.line, "distinct-addresses " + e.args[0] + " is more than the renderings");
      }
    }
    // A routine without a subsystem was left out of by_subsystem, which matters only if the plan
    // states figures per subsystem. Waiting until the loop ends gives one message per routine, not
    // one per figure.
    if (subsystem_figures)
      for (const RoutinePlan& r : plan.routines)
        if (r.subsystem.empty()) problem(r.line, "routine " + r.name + " states no subsystem");
  }
};

}  // namespace

// Messages are added after any already in the list, which is not cleared.
void check_routines(const Plan& plan, std::vector<std::string>& problems) { RoutineChecker{plan, problems}.run(); }

}  // namespace qrc
