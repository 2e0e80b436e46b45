/*
 * Cross-checks the figures a plan states against one another and against the plan's own windows,
 * overrides and entry lists, without looking at any translated code. check_plan runs one Checker
 * over the plan from the small to the large: windows, groups, entry lists, unit and translation
 * totals, sums by window kind, then the routines. A figure the plan leaves out is a null pointer
 * here; its checks are skipped or loosened to a range. A contradiction becomes a message with its
 * file and line in one shared list, and checking goes on, so one run reports several. The checks
 * convert and index arguments directly, so the statements must already be well formed.
 */
#include "recompiler/plan_check.h"

#include <set>

#include "recompiler/forms.h"

namespace qrc {

namespace {

// Holds the plan by reference, so the plan must outlive the checker. The methods read the plan and
// append to `problems`; group_label is the one other piece of state, and it changes the wording of
// messages, not the results.
struct Checker {
  const Plan& plan;
  std::vector<std::string> problems;
  // Takes a plan line, which is numbered on through included files; Plan::where turns it back into
  // the file and the line a reader can open.
  void problem(int line, const std::string& msg) { problems.push_back(plan.where(line) + ": " + msg); }

  // Gives the first figure of that name, or null when it is not stated. For a keyed figure, which
  // may be stated once per key, this is just one of them: use keyed() or a loop over the list
  // there. The pointer leads into `list` and lives as long as it does.
  static const Expect* find(const std::vector<Expect>& list, const std::string& name) {
    for (const Expect& e : list)
      if (e.name == name) return &e;
    return nullptr;
  }
  // The number is the last argument, which serves plain and keyed figures alike: "cases 900" and
  // "control goes-on 900" both give 900. It does not fit figures whose arguments form a list, nor
  // the word "none", on which std::stol throws.
  static long count(const Expect& e) { return std::stol(e.args.back()); }
  std::string group_label;  // set while a group block is checked
  std::string where(const WindowPlan& w) const {
    if (!group_label.empty()) return group_label;
    return "window " + std::to_string(w.window) + " of bank " + std::to_string(w.bank);
  }
  // Keyed counts (families, forms, ...) must add up to the cases: never more, and exactly when
  // every key of the kind is stated.
  void keyed_sum(const WindowPlan& w, long cases, int cases_line, const std::string& name, size_t all_keys) {
    // `keys` counts statements of this name, and `line` ends up as the line of the last one, where
    // the message is placed.
    long sum = 0;
    size_t keys = 0;
    int line = 0;
    for (const Expect& e : w.expects)
      if (e.name == name) {
        sum += count(e);
        ++keys;
        line = e.line;
      }
    if (!keys) return;
    // An all_keys of 0 switches the exact test off and leaves the upper limit. With 900 cases and
    // 4 keys in all, three stated keys may add up to 850, but once the fourth is stated the sum
    // must be 900.
    if (sum > cases || (all_keys && keys == all_keys && sum != cases))
      problem(line, "the " + name + " figures of " + where(w) + " add up to " + std::to_string(sum) + ", not the " +
                        std::to_string(cases) + " cases (" + plan.line_ref(cases_line) + ")");
  }

  // The sums the catalogue holds a window's (group's) figures to: keyed counts that add up to
  // the cases, counts of cases, keyed counts within another figure.
  void bounds(const WindowPlan& w, long n, int cases_line) {
    // The catalogue decides which figures are summed here, so a figure that gets one of these
    // bounds there is checked without a change to this method.
    for (const FigureKind& k : figure_kinds()) {
      if (k.scope != FigureScope::Window) continue;
      if (k.bound == FigureBound::KeysToCases) keyed_sum(w, n, cases_line, k.name, static_cast<size_t>(k.keys));
      // The sum may stay below the enclosing figure, since keys may be left unstated; more than it
      // is a contradiction. Without the enclosing figure there is nothing to compare with.
      if (k.bound == FigureBound::KeysWithin) {
        const Expect* all = find(w.expects, k.within);
        long sum = 0;
        int line = 0;
        for (const Expect& e : w.expects)
          if (e.name == k.name) {
            sum += count(e);
            line = e.line;
          }
        if (all && sum > count(*all))
          problem(line, std::string("the ") + k.name + " figures of " + where(w) + " add up to " + std::to_string(sum) +
                            ", more than " + k.within + " " + all->args[0]);
      }
    }
    // Here a statement is held to the cases on its own, not summed with others of its name: two
    // keys of 600 each pass in a window of 1000 cases. The message repeats the key when the figure
    // has one.
    for (const Expect& e : w.expects) {
      const FigureKind* k = plan_figure_kind(e.name);
      if (k && k->bound == FigureBound::Cases && count(e) > n)
        problem(e.line, e.name + (e.args.size() > 1 ? " " + e.args[0] : std::string()) + " " + e.args.back() +
                            " exceeds the " + std::to_string(n) + " cases");
    }
  }

  // Checks one window's figures in two stages: first what the size of the window, its kind and its
  // first and last address demand, then, when the cases are stated, everything measured against
  // their number.
  void window(const WindowPlan& w) {
    const Expect* cases = find(w.expects, "cases");
    const Expect* without = find(w.expects, "without-case");
    const Expect* first = find(w.expects, "first");
    const Expect* last = find(w.expects, "last");
    const Expect* holes = find(w.expects, "holes");
    // A window is 1024 addresses (0x400), and an address either has a case or has none. The same
    // size is behind `addr >> 10`, which gives the window of an address: 0x8123 >> 10 is 32.
    if (cases && without && count(*cases) + count(*without) != 1024)
      problem(without->line, "cases " + cases->args[0] + " and without-case " + without->args[0] + " of " + where(w) +
                                 " do not add up to 1024");
    if (cases && count(*cases) > 1024) problem(cases->line, where(w) + " cannot hold " + cases->args[0] + " cases");
    // An exhaustive or filler window has a case at every address but those overridden to none.
    if (cases && w.kind != WindowKind::Sparse) {
      // Starts from a full window and takes off one for each no-case override in it, so two such
      // overrides leave 1022. A sparse window is exempt, because its cases depend on what decoding
      // reaches.
      long expected = 1024;
      for (const Override& o : plan.overrides)
        if (o.kind == Override::NoCase && o.bank == w.bank && (o.addr >> 10) == w.window) --expected;
      if (count(*cases) != expected)
        problem(cases->line, where(w) + " is " + kind_name(w.kind) + ": it has " + std::to_string(expected) +
                                 " cases, the plan says " + cases->args[0] + " (is its kind right?)");
    }
    // -1 covers both "not stated" and "none"; no address is negative, so the tests for >= 0 below
    // single out real addresses. The arguments are hexadecimal without regard to a prefix.
    long f = -1, l = -1;
    if (first && first->args[0] != "none") f = std::stol(first->args[0], nullptr, 16);
    if (last && last->args[0] != "none") l = std::stol(last->args[0], nullptr, 16);
    if (f >= 0 && l >= 0 && f > l) problem(last->line, "last " + last->args[0] + " lies before first " + first->args[0]);
    if (cases && f >= 0 && l >= 0) {
      const long span = l - f + 1;
      // The span includes both ends: first 8000 and last 800F make 16 addresses, so 12 cases leave
      // 4 holes. The holes are compared only when the cases fit, which keeps a negative number of
      // holes out of the message.
      if (count(*cases) > span)
        problem(cases->line, std::to_string(count(*cases)) + " cases do not fit between " + first->args[0] + " and " +
                                 last->args[0]);
      else if (holes && span - count(*cases) != count(*holes))
        problem(holes->line, "holes " + holes->args[0] + ": " + first->args[0] + "-" + last->args[0] + " with " +
                                 cases->args[0] + " cases leaves " + std::to_string(span - count(*cases)));
    }
    // f or l is non-negative only when a real address is stated, so this catches zero cases beside
    // an address that claims to hold one.
    if (cases && (first || last) && count(*cases) == 0 && ((first && f >= 0) || (last && l >= 0)))
      problem(cases->line, "a window without cases has first and last none");
    // The checks from here on run only for a window that states its cases; most of them need the
    // number.
    if (!cases) return;
    const long n = count(*cases);
    // Argument k, counted from 0, is the number of cases whose instruction is k + 1 bytes long.
    // Lengths 10 5 2 therefore stand for 17 cases and 10 + 2*5 + 3*2 = 26 bytes compared.
    if (const Expect* len = find(w.expects, "lengths")) {
      long sum = 0;
      for (const auto& a : len->args) sum += std::stol(a);
      if (sum != n) problem(len->line, "lengths of " + where(w) + " add up to " + std::to_string(sum) + ", not " + std::to_string(n));
      // Every case compares the bytes of its instruction: compared is the lengths' weighted sum.
      if (const Expect* cmp = find(w.expects, "compared")) {
        long weighted = 0;
        for (size_t k = 0; k < len->args.size(); ++k) weighted += static_cast<long>(k + 1) * std::stol(len->args[k]);
        if (weighted != count(*cmp))
          problem(cmp->line, "compared " + cmp->args[0] + " of " + where(w) + ": the lengths make " + std::to_string(weighted) + " bytes");
      }
    }
    bounds(w, n, cases->line);
    const Expect* runs = find(w.expects, "runs");
    const Expect* starts = find(w.expects, "run-starts");
    if (runs && starts) {
      // "none" is itself one argument, so it has to be turned into zero before the list is
      // counted; inside-at below needs the same.
      const long k = starts->args[0] == "none" ? 0 : static_cast<long>(starts->args.size());
      if (k != count(*runs)) problem(starts->line, "run-starts lists " + std::to_string(k) + " addresses, runs says " + runs->args[0]);
    }
    const Expect* inside = find(w.expects, "inside");
    const Expect* at = find(w.expects, "inside-at");
    if (inside && at) {
      const long k = at->args[0] == "none" ? 0 : static_cast<long>(at->args.size());
      if (k != count(*inside)) problem(at->line, "inside-at lists " + std::to_string(k) + " addresses, inside says " + inside->args[0]);
    }
    const Expect* covered = find(w.expects, "covered");
    const Expect* ranges = find(w.expects, "covered-ranges");
    if (covered && ranges && ranges->args[0] != "none") {
      // A range is two hexadecimal addresses joined by "-", both included, hence the + 1:
      // 4000-400F adds 16 bytes.
      long sum = 0;
      for (const auto& r : ranges->args) {
        const size_t d = r.find('-');
        sum += std::stol(r.substr(d + 1), nullptr, 16) - std::stol(r.substr(0, d), nullptr, 16) + 1;
      }
      if (sum != count(*covered)) problem(ranges->line, "covered-ranges hold " + std::to_string(sum) + " bytes, covered says " + covered->args[0]);
    }
    const Expect* inner = find(w.expects, "covered-inside");
    if (inner && covered && count(*inner) > count(*covered))
      problem(inner->line, "covered-inside exceeds covered");
    if (inner && count(*inner) > 1024) problem(inner->line, "covered-inside exceeds the window's 1024 bytes");
    // The same checks serve windows and groups; the last argument is the number of addresses the
    // cases are drawn from, one window's worth here.
    flow(w, n, cases->line, without, 1024);
  }

  // A group's cases against its windows', and its counts against its cases.
  void group(const GroupPlan& g) {
    // Dresses the group up as a window so that bounds() and flow() can work on it. window() is not
    // used, since its limits are those of 1024 addresses. w.window is just the group's first
    // window; messages name the whole group through group_label instead.
    WindowPlan w;
    w.bank = g.bank;
    w.window = g.first;
    w.expects = g.expects;
    group_label = "windows " + std::to_string(g.first) + "-" + std::to_string(g.last) + " of bank " + std::to_string(g.bank);
    const Expect* cases = find(g.expects, "cases");
    long sum = 0;
    // One listed window without a cases figure makes the sum incomplete, and the comparison is
    // then dropped. Windows of the range that the plan does not list add nothing to the sum.
    bool known = true;
    for (const auto& kv : plan.windows) {
      if (kv.first.first != g.bank || kv.first.second < g.first || kv.first.second > g.last) continue;
      if (const Expect* c = find(kv.second.expects, "cases")) sum += count(*c);
      else known = false;
    }
    if (cases && known && sum != count(*cases))
      problem(cases->line, "cases " + cases->args[0] + " of " + group_label + ": its windows state " + std::to_string(sum));
    if (cases) {
      const long n = count(*cases);
      // The span counts the addresses of every window number from first to last, listed or not:
      // windows 32-34 make 3072.
      const long span = (g.last - g.first + 1) * 1024L;
      if (const Expect* without = find(w.expects, "without-case"))
        if (n + count(*without) != span)
          problem(without->line, "cases " + cases->args[0] + " and without-case " + without->args[0] + " of " + group_label +
                                     " do not add up to " + std::to_string(span));
      bounds(w, n, cases->line);
      flow(w, n, cases->line, find(w.expects, "without-case"), (g.last - g.first + 1) * 1024L);
    }
    // The label must go before the next method runs: where() prefers it, and entries() and kinds()
    // would otherwise report single windows under the name of this group.
    group_label.clear();
  }

  // The number of items in a list figure, with the lone word "none" standing for an empty list.
  static long list_count(const Expect& e) { return e.args[0] == "none" ? 0 : static_cast<long>(e.args.size()); }
  // Adds up a list of decimal sizes and, when `most` is given, reports the largest. `most` is set
  // to 0 before the early return, so a caller gets a defined value for "none" too.
  static long list_sum(const Expect& e, long* most = nullptr) {
    long sum = 0;
    if (most) *most = 0;
    if (e.args[0] == "none") return 0;
    for (const auto& a : e.args) {
      sum += std::stol(a);
      if (most && std::stol(a) > *most) *most = std::stol(a);
    }
    return sum;
  }
  // Finds the statement of one key, such as goes-on among the control figures. The key is the
  // first argument and the number the last, so count() works on the result.
  const Expect* keyed(const WindowPlan& w, const std::string& name, const std::string& key) {
    for (const Expect& e : w.expects)
      if (e.name == name && e.args[0] == key) return &e;
    return nullptr;
  }

  // Control kinds, transfers, the addresses without a case and the gaps, counted per case.
  void flow(const WindowPlan& w, long n, int cases_line, const Expect* without, long span) {
    const Expect* operand = find(w.expects, "uncased-operand");
    const Expect* gap = find(w.expects, "uncased-gap");
    // The addresses left over once the cases are taken from the span: 900 cases in a window leave
    // 124. The checks on operands and gaps below are measured against this number.
    const long uncased = span - n;
    for (const Expect* e : {operand, gap})
      if (e && count(*e) > uncased)
        problem(e->line, e->name + " " + e->args[0] + " exceeds the " + std::to_string(uncased) + " addresses without a case");
    // An address without a case is counted either as an operand or as part of a gap, so the two
    // must share out the remainder exactly: with 124 left and 100 operands, the gap figure has to
    // be 24. `without` only shapes the message, which explains the number when the plan does not
    // state it.
    if (operand && gap && count(*operand) + count(*gap) != uncased)
      problem(gap->line, "uncased-operand " + operand->args[0] + " and uncased-gap " + gap->args[0] + " of " + where(w) +
                             " do not add up to the " + std::to_string(uncased) + " addresses without a case" +
                             (without ? "" : " (" + std::to_string(span) + " less the cases)"));
    const Expect* gaps = find(w.expects, "gaps");
    const Expect* sizes = find(w.expects, "gap-sizes");
    const Expect* longest = find(w.expects, "longest-gap");
    // One list fixes three other figures: its length is gaps, its sum uncased-gap, its largest
    // item longest-gap. Sizes 3 1 8 call for 3 gaps, 12 addresses and a longest gap of 8.
    if (sizes) {
      long most = 0;
      const long sum = list_sum(*sizes, &most);
      if (gaps && list_count(*sizes) != count(*gaps))
        problem(sizes->line, "gap-sizes lists " + std::to_string(list_count(*sizes)) + " gaps, gaps says " + gaps->args[0]);
      if (gap && sum != count(*gap))
        problem(sizes->line, "gap-sizes add up to " + std::to_string(sum) + ", uncased-gap says " + gap->args[0]);
      if (longest && most != count(*longest))
        problem(longest->line, "longest-gap " + longest->args[0] + ": the longest of gap-sizes is " + std::to_string(most));
    }
    // These two limits hold even when gap-sizes is not stated: a gap is part of the gap addresses,
    // and it takes up at least one of them.
    if (gap && longest && count(*longest) > count(*gap)) problem(longest->line, "longest-gap exceeds uncased-gap");
    if (gaps && gap && count(*gaps) > count(*gap)) problem(gaps->line, "gaps " + gaps->args[0] + " exceeds uncased-gap " + gap->args[0]);
    const Expect* runs = find(w.expects, "covered-run-sizes");
    const Expect* ranges = find(w.expects, "covered-range-count");
    const Expect* covered = find(w.expects, "covered");
    // Works like gap-sizes: the length of the list is the number of covered ranges and its sum the
    // number of covered bytes.
    if (runs && ranges && list_count(*runs) != count(*ranges))
      problem(runs->line, "covered-run-sizes lists " + std::to_string(list_count(*runs)) + " runs, covered-range-count says " + ranges->args[0]);
    if (runs && covered && list_sum(*runs) != count(*covered))
      problem(runs->line, "covered-run-sizes add up to " + std::to_string(list_sum(*runs)) + ", covered says " + covered->args[0]);
    // Every case goes on or not: goes-on and terminal part the cases; next, repeat, halt and
    // jp-indirect are kinds of one case each.
    const Expect* on = keyed(w, "control", "goes-on");
    const Expect* term = keyed(w, "control", "terminal");
    if (on && term && count(*on) + count(*term) != n)
      problem(term->line, "control goes-on " + on->args[1] + " and terminal " + term->args[1] + " of " + where(w) +
                              " do not add up to the " + std::to_string(n) + " cases (" + plan.line_ref(cases_line) + ")");
    // The four kinds exclude one another but do not make up all the cases, so their sum has an
    // upper limit and no exact value. With none of them stated the sum stays 0 and nothing is
    // reported.
    long kinds = 0;
    int kinds_line = 0;
    for (const char* k : {"next", "repeat", "halt", "jp-indirect"})
      if (const Expect* e = keyed(w, "control", k)) {
        kinds += count(*e);
        kinds_line = e->line;
      }
    if (kinds > n) problem(kinds_line, "the control figures next, repeat, halt and jp-indirect of " + where(w) + " add up to " +
                                           std::to_string(kinds) + ", more than the " + std::to_string(n) + " cases");
    // A root is a case that no case of the unit goes on into, so it starts a run of the window.
    const Expect* roots = find(w.expects, "roots");
    const Expect* run_count = find(w.expects, "runs");
    if (roots && run_count && count(*roots) > count(*run_count))
      problem(roots->line, "roots " + roots->args[0] + " exceeds runs " + run_count->args[0] + " (each root starts a run)");
    // Bytes compared past the window's end belong to the cases that run past it (1 to 15 each).
    const Expect* past = find(w.expects, "past-end");
    const Expect* past_bytes = find(w.expects, "past-end-bytes");
    // With 3 cases running past the end, the bytes must lie between 3 and 45; with no such case
    // the only number that fits is 0.
    if (past && past_bytes && (count(*past_bytes) < count(*past) || count(*past_bytes) > 15 * count(*past)))
      problem(past_bytes->line, "past-end-bytes " + past_bytes->args[0] + " does not fit " + past->args[0] +
                                    " cases running past the window's end");
    const Expect* pout = find(w.expects, "port-out");
    const Expect* none = find(w.expects, "port-out-no-device");
    if (pout && none && count(*none) > count(*pout)) problem(none->line, "port-out-no-device exceeds port-out");
  }

  // The entries of each window against the plan's entry lists.
  void entries() {
    // Counts entry addresses per (bank, window), from the slot-2 list the bank decodes from
    // together with the bank's own entries. Addresses are counted as they are listed; the two
    // sources are joined without removing repeats.
    std::map<std::pair<int, int>, long> per;
    for (int b = 0; b < 16; ++b) {
      std::vector<uint16_t> list = bank_slot2_list(plan, b);
      auto bp = plan.banks.find(b);
      if (bp != plan.banks.end()) list.insert(list.end(), bp->second.entries.begin(), bp->second.entries.end());
      for (uint16_t a : list) ++per[{b, a >> 10}];
    }
    // Looking up a window that received no entry creates a count of 0, so a stated "entries 0"
    // agrees with it.
    for (const auto& kv : plan.windows)
      if (const Expect* e = find(kv.second.expects, "entries"))
        if (count(*e) != per[kv.first])
          problem(e->line, "entries " + e->args[0] + ": the plan's entry lists put " + std::to_string(per[kv.first]) +
                               " entry addresses in " + where(kv.second));
  }

  // Unit cases against the windows and the per-unit table; the total against the table.
  void totals() {
    // The unit-table holds one number per bank, in bank order from 0 to 15; it is indexed by the
    // bank below and so needs all sixteen.
    const Expect* table = find(plan.expects, "unit-table");
    const Expect* total = find(plan.expects, "total-cases");
    long table_sum = 0;
    if (table)
      for (const auto& a : table->args) table_sum += std::stol(a);
    if (table && total && table_sum != count(*total))
      problem(total->line, "total-cases " + total->args[0] + " is not the sum of the unit-table, " + std::to_string(table_sum));
    // `all` gathers the best number known for each bank. all_known turns false as soon as one bank
    // can give no more than a lower limit.
    long all = 0;
    bool all_known = true;
    for (int b = 0; b < 16; ++b) {
      long sum = 0;
      bool known = true;
      for (const auto& kv : plan.windows) {
        if (kv.first.first != b) continue;
        const Expect* c = find(kv.second.expects, "cases");
        if (c) {
          sum += count(*c);
        } else if (kv.second.kind != WindowKind::Sparse) {
          // An exhaustive or filler window needs no cases figure, since its kind and the overrides
          // give the number. A sparse window without one leaves the bank's sum open.
          sum += 1024;  // every address, but those overridden to no case
          for (const Override& o : plan.overrides)
            if (o.kind == Override::NoCase && o.bank == b && (o.addr >> 10) == kv.first.second) --sum;
        } else {
          known = false;
        }
      }
      auto bp = plan.banks.find(b);
      const Expect* unit = bp == plan.banks.end() ? nullptr : find(bp->second.expects, "unit-cases");
      // The -1 is a filler for a plan without a table; the comparisons with tv are all guarded by
      // `table`.
      const long tv = table ? std::stol(table->args[static_cast<size_t>(b)]) : -1;
      // The unit figure is compared with the windows and with the table. The table is set against
      // the windows only where the unit states nothing, so that one wrong table entry is not
      // reported twice. A bank without windows has a known sum of 0, which its unit figure and its
      // table entry must then match.
      if (unit && known && sum != count(*unit))
        problem(unit->line, "unit-cases " + unit->args[0] + " of bank " + std::to_string(b) + ": its windows state " + std::to_string(sum));
      if (unit && table && count(*unit) != tv)
        problem(unit->line, "unit-cases " + unit->args[0] + " of bank " + std::to_string(b) + ": the unit-table says " + std::to_string(tv));
      if (!unit && table && known && sum != tv)
        problem(table->line, "unit-table gives bank " + std::to_string(b) + " " + std::to_string(tv) + " cases, its windows state " + std::to_string(sum));
      // Windows that state no cases yet: the stated ones must still fit in the unit's cases.
      if (unit && !known && sum > count(*unit))
        problem(unit->line, "unit-cases " + unit->args[0] + " of bank " + std::to_string(b) + ": its windows state at least " + std::to_string(sum));
      if (!unit && table && !known && sum > tv)
        problem(table->line, "unit-table gives bank " + std::to_string(b) + " " + std::to_string(tv) + " cases, its windows state at least " + std::to_string(sum));
      // Prefers the windows' exact sum, then the unit's own figure. Failing both, the cases stated
      // so far are added as a minimum, and the total can then only be found too small.
      if (known) all += sum;
      else if (unit) all += count(*unit);
      else {
        all_known = false;
        all += sum;
      }
    }
    if (total && all_known && all != count(*total))
      problem(total->line, "total-cases " + total->args[0] + ": the units state " + std::to_string(all));
    if (total && !all_known && all > count(*total))
      problem(total->line, "total-cases " + total->args[0] + ": the units state at least " + std::to_string(all));
  }

  // A figure against what the windows state: exactly `known` when they state everything it
  // counts, else at least `known` (what is stated so far) and at most `most`. In `what`, "#"
  // stands for the number the plan's windows give.
  void bounded(const Expect* e, const std::string& what, long known, bool complete, long most) {
    // Callers hand over the result of find() as it is, so a figure that is not stated ends here.
    if (!e) return;
    const long v = count(*e);
    std::string n;
    // `n` is the allowed number in words. For known 40 and most 1064 with incomplete statements, a
    // figure of 30 gives "at least 40" and one of 2000 "at most 1064". `most` plays no part when
    // the statements are complete, which is why such callers pass 0.
    if (complete && v != known) n = std::to_string(known);
    else if (!complete && v < known) n = "at least " + std::to_string(known);
    else if (!complete && v > most) n = "at most " + std::to_string(most);
    else return;
    std::string text = what;
    // `what` must contain a "#": without one, find() returns npos and replace() throws
    // std::out_of_range.
    text.replace(text.find('#'), 1, n);
    problem(e->line, e->name + " " + e->args[0] + ": " + text);
  }
  // Adds the truth value of each comparison, so the word "none" counts as 0 and a helper name as
  // 1.
  static size_t helper_count(const Expect& e) {
    size_t n = 0;
    for (const auto& a : e.args) n += a != "none";
    return n;
  }

  // What the plan states of the windows of each unit, summed: its kinds, its cases by kind,
  // its helpers; and the translation's figures against those sums.
  void kinds() {
    // The tallies of one unit, or of the whole translation. An _unknown field counts windows that
    // do not state a figure; it widens the upper limit of a range instead of adding to the sum.
    // `helpers` has one bit per helper, so a helper that several windows use is counted once.
    struct Sum {
      long windows = 0, ex_windows = 0, sparse_windows = 0, filler_windows = 0;
      long ex_cases = 0;
      long sparse_known = 0, sparse_unknown = 0;  // sparse windows without stated cases
      long inside_ex = 0, inside_ex_unknown = 0, inside_sp = 0, inside_sp_unknown = 0;
      long full = 0, full_unknown = 0;  // sparse and filler windows with all 1,024 cases
      uint32_t helpers = 0;
      bool helpers_all = true;
    };
    Sum all;
    long ex_cases_total = 0, sparse_total = 0, helper_total = 0;
    bool sparse_total_known = true, helpers_known = true;
    for (int b = 0; b < 16; ++b) {
      Sum u;
      for (const auto& kv : plan.windows) {
        if (kv.first.first != b) continue;
        const WindowPlan& w = kv.second;
        ++u.windows;
        // -1 remains only for a sparse window that states no cases. An exhaustive window always
        // gets a number from its figure or its kind, so adding n to ex_cases below needs no test.
        long n = -1;
        if (const Expect* c = find(w.expects, "cases")) n = count(*c);
        else if (w.kind != WindowKind::Sparse) {
          n = 1024;
          for (const Override& o : plan.overrides)
            if (o.kind == Override::NoCase && o.bank == b && (o.addr >> 10) == w.window) --n;
        }
        const Expect* inside = find(w.expects, "inside");
        if (w.kind == WindowKind::Exhaustive) {
          ++u.ex_windows;
          u.ex_cases += n;
          if (inside) u.inside_ex += count(*inside);
          else ++u.inside_ex_unknown;
        } else {
          // Filler windows are counted among the sparse ones, and once more on their own.
          ++u.sparse_windows;
          u.filler_windows += w.kind == WindowKind::Filler;
          if (n >= 0) u.sparse_known += n;
          else ++u.sparse_unknown;
          if (inside) u.inside_sp += count(*inside);
          else ++u.inside_sp_unknown;
          // A window whose cases are not known may turn out to be full, so it raises the upper
          // limit by one window. A full window is one with exactly 1024 cases.
          if (n < 0) ++u.full_unknown;
          else u.full += n == 1024;
        }
        if (const Expect* h = find(w.expects, "helpers")) {
          // The index from helper_by_name is used as a bit position in 32 bits, so it must lie
          // between 0 and 31 for the shift to be defined.
          for (const auto& a : h->args)
            if (a != "none") u.helpers |= 1u << helper_by_name(a);
        } else {
          // One window without a helpers figure is enough to make the union incomplete, and it is
          // then not compared with the unit's list.
          u.helpers_all = false;
        }
      }
      auto bp = plan.banks.find(b);
      // An empty list that outlives the call lets `ex` be a reference in either case, and find()
      // then returns null for a bank the plan does not describe.
      static const std::vector<Expect> none;
      const std::vector<Expect>& ex = bp == plan.banks.end() ? none : bp->second.expects;
      const std::string bs = std::to_string(b), of = " of bank " + bs;
      bounded(find(ex, "unit-windows"), "the plan lists # windows in bank " + bs, u.windows, true, 0);
      bounded(find(ex, "unit-exhaustive-windows"), "the plan lists # exhaustive windows in bank " + bs, u.ex_windows, true, 0);
      bounded(find(ex, "unit-sparse-windows"), "the plan lists # sparse and filler windows in bank " + bs, u.sparse_windows, true, 0);
      bounded(find(ex, "unit-filler-windows"), "the plan lists # filler windows in bank " + bs, u.filler_windows, true, 0);
      // Both ends of the table's range count: windows 32 to 47 make 16 entries, and a bank that
      // lists 5 windows leaves 11 of them as misses.
      const long entries = unit_last_window(b) - unit_first_window(b) + 1;
      bounded(find(ex, "unit-dispatch-entries"), "the dispatch table of bank " + bs + " has # entries", entries, true, 0);
      bounded(find(ex, "unit-dispatch-misses"), "the windows the plan lists leave # misses in the dispatch table of bank " + bs, entries - u.windows, true, 0);
      bounded(find(ex, "unit-exhaustive-cases"), "the exhaustive windows of bank " + bs + " hold # cases", u.ex_cases, true, 0);
      // A sparse window without stated cases may hold anything from 0 to 1024. With 700 cases
      // stated and two such windows, the figure must lie between 700 and 2748.
      bounded(find(ex, "unit-sparse-cases"), "the sparse and filler windows of bank " + bs + " hold # cases", u.sparse_known,
              u.sparse_unknown == 0, u.sparse_known + 1024 * u.sparse_unknown);
      const Expect* ue = find(ex, "unit-exhaustive-cases");
      const Expect* us = find(ex, "unit-sparse-cases");
      const Expect* uc = find(ex, "unit-cases");
      if (ue && us && uc && count(*ue) + count(*us) != count(*uc))
        problem(uc->line, "unit-cases " + uc->args[0] + of + ": its exhaustive and sparse cases make " +
                              std::to_string(count(*ue) + count(*us)));
      // The unit's helper copies: every window's helpers among them, and their union when every
      // window states its own.
      if (const Expect* uh = find(ex, "unit-helpers")) {
        // Rebuilds the unit's list as a bit set, to look up each window's helpers in it and to
        // compare it with their union in one step.
        uint32_t unit = 0;
        for (const auto& a : uh->args)
          if (a != "none") unit |= 1u << helper_by_name(a);
        for (const auto& kv : plan.windows) {
          if (kv.first.first != b) continue;
          const Expect* h = find(kv.second.expects, "helpers");
          if (!h) continue;
          for (const auto& a : h->args)
            if (a != "none" && !(unit & (1u << helper_by_name(a))))
              problem(h->line, "helper " + a + " of " + where(kv.second) + " is not among the unit-helpers (" +
                                   plan.line_ref(uh->line) + ")");
        }
        // Compares the sets, not their sizes: two lists of equal length but different helpers are
        // also a contradiction.
        if (u.helpers_all && u.windows && unit != u.helpers)
          problem(uh->line, "unit-helpers" + of + ": its windows' helpers make " + std::to_string(__builtin_popcount(u.helpers)) +
                                ", the unit names " + std::to_string(helper_count(*uh)));
        // Helper copies are added up per unit, so a helper used in two banks counts twice. The
        // unit's own list comes first, then the union of its windows; if neither is complete, the
        // translation's figure is left unchecked.
        helper_total += static_cast<long>(helper_count(*uh));
      } else if (u.helpers_all) {
        helper_total += __builtin_popcount(u.helpers);
      } else {
        helpers_known = false;
      }
      // The unit's sparse cases for the translation: from its windows, else from its figures.
      ex_cases_total += u.ex_cases;
      // Falls back step by step: the windows' sum, the unit's sparse figure, then the unit's cases
      // or its table entry less the exhaustive cases. Unit cases of 5000 with 4096 exhaustive ones
      // leave 904 sparse. A bank that offers none of these makes the translation's sparse total
      // unknown.
      const Expect* table = find(plan.expects, "unit-table");
      if (u.sparse_unknown == 0) sparse_total += u.sparse_known;
      else if (us) sparse_total += count(*us);
      else if (uc) sparse_total += count(*uc) - u.ex_cases;
      else if (table) sparse_total += std::stol(table->args[static_cast<size_t>(b)]) - u.ex_cases;
      else sparse_total_known = false;
      // Only the tallies that are checked for the whole translation are carried over. Cases and
      // helper copies have running totals of their own, because they may come from unit figures
      // instead of windows.
      all.windows += u.windows;
      all.ex_windows += u.ex_windows;
      all.sparse_windows += u.sparse_windows;
      all.filler_windows += u.filler_windows;
      all.inside_ex += u.inside_ex;
      all.inside_ex_unknown += u.inside_ex_unknown;
      all.inside_sp += u.inside_sp;
      all.inside_sp_unknown += u.inside_sp_unknown;
      all.full += u.full;
      all.full_unknown += u.full_unknown;
    }
    const std::vector<Expect>& t = plan.expects;
    bounded(find(t, "total-windows"), "the plan lists # windows", all.windows, true, 0);
    bounded(find(t, "total-exhaustive-windows"), "the plan lists # exhaustive windows", all.ex_windows, true, 0);
    bounded(find(t, "total-sparse-windows"), "the plan lists # sparse and filler windows", all.sparse_windows, true, 0);
    bounded(find(t, "total-filler-windows"), "the plan lists # filler windows", all.filler_windows, true, 0);
    bounded(find(t, "total-exhaustive-cases"), "the exhaustive windows hold # cases", ex_cases_total, true, 0);
    if (sparse_total_known) bounded(find(t, "total-sparse-cases"), "the units hold # sparse and filler cases", sparse_total, true, 0);
    const Expect* te = find(t, "total-exhaustive-cases");
    const Expect* ts = find(t, "total-sparse-cases");
    const Expect* tc = find(t, "total-cases");
    if (te && ts && tc && count(*te) + count(*ts) != count(*tc))
      problem(tc->line, "total-cases " + tc->args[0] + ": the exhaustive and sparse cases make " +
                            std::to_string(count(*te) + count(*ts)));
    // An inside figure that is not stated could be as high as 1024, so each such window raises the
    // upper limit by that much.
    const long ex_most = all.inside_ex + 1024 * all.inside_ex_unknown;
    bounded(find(t, "total-inside-exhaustive"), "the exhaustive windows' inside figures make #", all.inside_ex,
            all.inside_ex_unknown == 0, ex_most);
    bounded(find(t, "total-inside-sparse"), "the sparse and filler windows' inside figures make #", all.inside_sp,
            all.inside_sp_unknown == 0, all.inside_sp + 1024 * all.inside_sp_unknown);
    bounded(find(t, "total-full-sparse-windows"), "the plan has # sparse and filler windows with 1024 cases", all.full,
            all.full_unknown == 0, all.full + all.full_unknown);
    if (helpers_known) bounded(find(t, "total-helper-copies"), "the units' helpers make # copies", helper_total, true, 0);
    first_cases();
  }

  // The first cases of the slot-2 windows of banks 0 and 1, and of the other banks' windows
  // that begin at one of the addresses where those two agree, past the window's first address.
  void first_cases() {
    // Both special values are negative, so `>= 0` means a real address. They are kept apart
    // because an unknown first case leaves the result open, while a missing window or an empty one
    // settles it.
    auto first = [&](int b, int w) -> long {  // -1: unknown, -2: no such window or no case
      auto it = plan.windows.find({b, w});
      if (it == plan.windows.end()) return -2;
      const Expect* f = find(it->second.expects, "first");
      if (!f) return -1;
      return f->args[0] == "none" ? -2 : std::stol(f->args[0], nullptr, 16);
    };
    long same = 0, differ = 0, pairs = 0, at = 0, at_most = 0;
    bool complete = true;
    for (int w = 32; w <= 47; ++w) {
      const long a = first(0, w), b = first(1, w);
      // Only window numbers that both banks list form a pair to compare.
      if (!plan.windows.count({0, w}) || !plan.windows.count({1, w})) continue;
      ++pairs;
      long others = 0, others_at = 0, others_not = 0;
      // Sorts the other banks' windows by whether they begin where bank 0 does. The tallies matter
      // only when banks 0 and 1 share a real address, so two windows that both have no case are
      // not taken for a match.
      for (int k = 2; k < 16; ++k) {
        const long f = first(k, w);
        if (!plan.windows.count({k, w})) continue;
        ++others;
        if (f == -1) complete = false;
        else if (f == a) ++others_at;
        else ++others_not;
      }
      // While the shared address is unknown, any of the other banks' windows might begin at it, so
      // they all go into the upper limit and none into the sum.
      if (a == -1 || b == -1) {
        complete = false;
        at_most += others;
      } else if (a >= 0 && a == b) {
        ++same;
        // Window w starts at w * 0x400, so window 33 starts at 0x8400. The pair has already been
        // counted in `same` at this point; only the other banks' windows are passed over.
        if (a == w * 0x400) continue;  // a window's first address counts for banks 0 and 1 only
        at += others_at;
        // What is left after the certain mismatches: the windows that match and those whose first
        // case is not stated.
        at_most += others - others_not;
      } else {
        // Two windows that are both without cases land here as well: having no first case does not
        // count as agreeing on one.
        ++differ;
      }
    }
    // A pair with an unknown first case is in neither `same` nor `differ`. With 16 pairs, 10 alike
    // and 4 different, the figure may be 10 to 12.
    const std::vector<Expect>& t = plan.expects;
    bounded(find(t, "first-shared-01"), "the first figures of banks 0 and 1 agree in # slot-2 windows", same,
            same + differ == pairs, pairs - differ);
    bounded(find(t, "first-at-shared"), "the first figures put # windows of banks 2-15 at those addresses", at, complete, at_most);
  }
};

}  // namespace

std::vector<std::string> check_plan(const Plan& plan) {
  // The braces fill the members in the order they are declared: the plan, no problems, no label. A
  // member added or moved in Checker has to be matched here.
  Checker c{plan, {}, {}};
  // The checks do not build on one another's results, so their order sets only the order of the
  // messages, which is therefore not that of the plan's lines.
  for (const auto& kv : plan.windows) c.window(kv.second);
  for (const GroupPlan& g : plan.groups) c.group(g);
  c.entries();
  c.totals();
  c.kinds();
  // The routine checks append to the same list. An empty list means that no contradiction was
  // found among the stated figures, not that the plan states them all.
  check_routines(plan, c.problems);
  return c.problems;
}

}  // namespace qrc
