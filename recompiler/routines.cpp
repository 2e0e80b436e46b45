#include "recompiler/routines.h"
#include "recompiler/text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>
#include <cstdio>

namespace qrc {

bool routine_relative_jump(const Insn& in) {
  const Op op = in.base->op;
  return op == Op::Jr || op == Op::JrIf || op == Op::Djnz;
}

const Routine* RoutineSet::at(uint16_t entry) const {
  auto it = by_entry.find(entry);
  return it == by_entry.end() ? nullptr : &routines[it->second];
}

const Routine* RoutineSet::reached(const Routine& from, uint16_t entry) const {
  const Routine* r = at(entry);
  // Code of slot 2 reads its own bank there: another bank's routine is not what it reaches.
  if (r && entry >= 0x8000 && from.plan->entry >= 0x8000 && r->bank != from.bank) return nullptr;
  return r;
}

bool routine_falls_through(const Routine& r, const Insn& in) {
  if (in.control() == Control::JumpIndirect)
    return !r.resumes.count(in.addr) && (r.plan->jp_hl_call_every || r.plan->jp_hl_calls.count(in.addr) != 0);
  return in.falls_through;
}

int routine_resumes_at(const Routine& r, const Insn& in) { return r.resumes.count(in.addr) ? r.continuation : -1; }

bool routine_jumps_inside(const Routine& r, uint16_t target) { return r.body.count(target) != 0; }

namespace {

// The walk behind routine_paths: depth first over the body's successors, one step per
// instruction, with the instructions of the current path on a stack.
class PathWalk {
 public:
  PathWalk(const Routine& r, const RoutineSet& set, size_t limit) : r_(r), set_(set), limit_(limit) {}

  RoutinePaths run() {
    walk(r_.plan->entry);
    for (auto& kv : loops_) out_.loops.push_back(kv.second);
    return out_;
  }

 private:
  struct Step {
    uint16_t addr;
    int cycles;      // of the way this step leaves its instruction
    int decision;    // -1 none, 0 not taken, 1 taken
  };

  // Walks on from `a`: instructions with one way on are stepped in place (a long straight run
  // costs no native stack), a branch walks each of its ways in turn.
  void walk(uint16_t a) {
    size_t pushed = 0;
    for (;;) {
      if (out_.truncated) break;
      // Loops met over and over on many ways in can cost steps without giving paths.
      if (++steps_ > 1000 * limit_) {
        out_.truncated = true;
        break;
      }
      auto found = r_.body.find(a);
      if (found == r_.body.end()) break;  // cannot happen: every successor is body
      if (on_path_.count(a)) {
        loop_from(a);
        break;
      }
      const Insn& in = found->second;
      const int t = in.t, tt = in.t_taken >= 0 ? in.t_taken : in.t;
      const uint16_t target = static_cast<uint16_t>(in.target);
      int way = -1;  // the one way on, when the instruction has one
      // A jump out of the routine or a RET that meets the pushed continuation goes on there.
      const int resume = routine_resumes_at(r_, in);
      switch (in.control()) {
        case Control::Jump:
          if (routine_jumps_inside(r_, target)) {
            way = target;
          } else if (resume >= 0) {
            leave(in, t, -1, "unwind");
            way = resume;
          } else {
            leave(in, t, -1, "tail:" + set_.reached(r_, target)->plan->name);
          }
          break;
        case Control::JumpIf:
          go(in, t, 0, in.next());
          if (routine_jumps_inside(r_, target)) {
            go(in, tt, 1, target);
          } else if (resume >= 0) {
            leave(in, tt, 1, "unwind");
            go(in, tt, 1, static_cast<uint16_t>(resume));
          } else {
            leave(in, tt, 1, "tail:" + set_.reached(r_, target)->plan->name);
          }
          break;
        case Control::Djnz:
          go(in, t, 0, in.next());
          go(in, tt, 1, target);
          break;
        case Control::Call:
        case Control::Restart:
          leave(in, t, -1, "unwind");
          way = in.next();
          break;
        case Control::CallIf:
          go(in, t, 0, in.next());
          leave(in, tt, 1, "unwind");
          go(in, tt, 1, in.next());
          break;
        case Control::JumpIndirect:
          if (resume >= 0) {
            leave(in, t, -1, "unwind");
            way = resume;
          } else if (routine_falls_through(r_, in)) {
            leave(in, t, -1, "unwind");
            way = in.next();
          } else {
            leave(in, t, -1, "tail:call_by_address");
          }
          break;
        case Control::Return:
          if (resume >= 0) way = resume;
          else leave(in, t, -1, "ret");
          break;
        case Control::ReturnIf:
          go(in, t, 0, in.next());
          if (resume >= 0) go(in, tt, 1, static_cast<uint16_t>(resume));
          else leave(in, tt, 1, "ret-cc");
          break;
        case Control::ReturnInt:
          leave(in, t, -1, "retn");
          break;
        case Control::Repeat:
          // Another pass is a loop on the instruction itself; the path takes the last pass.
          go(in, tt, 1, in.addr);
          go(in, t, -1, in.next());
          break;
        default:
          way = in.next();
          break;
      }
      if (way < 0) break;
      stack_.push_back({in.addr, t, -1});
      on_path_.insert(in.addr);
      ++pushed;
      a = static_cast<uint16_t>(way);
    }
    for (; pushed > 0; --pushed) {
      on_path_.erase(stack_.back().addr);
      stack_.pop_back();
    }
  }

  void go(const Insn& in, int cycles, int decision, uint16_t to) {
    stack_.push_back({in.addr, cycles, decision});
    on_path_.insert(in.addr);
    walk(to);
    on_path_.erase(in.addr);
    stack_.pop_back();
  }

  void leave(const Insn& in, int cycles, int decision, const std::string& exit) {
    if (out_.truncated) return;
    if (out_.paths.size() >= limit_) {
      out_.truncated = true;
      return;
    }
    RoutinePath p;
    stack_.push_back({in.addr, cycles, decision});
    for (const Step& s : stack_) {
      ++p.instructions;
      p.cycles += s.cycles;
      if (s.decision >= 0) p.decisions.emplace_back(s.addr, s.decision == 1);
      p.visited.push_back(s.addr);
    }
    stack_.pop_back();
    p.exit = exit;
    p.exit_at = in.addr;
    out_.paths.push_back(std::move(p));
  }

  // The current path reached `head` again: the steps from head to here are one more pass.
  void loop_from(uint16_t head) {
    size_t i = stack_.size();
    while (i > 0 && stack_[i - 1].addr != head) --i;
    --i;
    // Key the pass by its steps from its lowest address, so that a loop met from two ways in
    // is listed once.
    std::vector<Step> pass(stack_.begin() + static_cast<std::ptrdiff_t>(i), stack_.end());
    size_t low = 0;
    for (size_t k = 1; k < pass.size(); ++k)
      if (pass[k].addr < pass[low].addr) low = k;
    std::rotate(pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(low), pass.end());
    std::vector<int> key;
    RoutineLoop l;
    l.head = pass.front().addr;
    for (const Step& s : pass) {
      key.push_back(s.addr);
      key.push_back(s.decision);
      ++l.instructions;
      l.cycles += s.cycles;
      if (s.decision >= 0) l.decisions.emplace_back(s.addr, s.decision == 1);
    }
    loops_.emplace(key, l);
  }

  const Routine& r_;
  const RoutineSet& set_;
  const size_t limit_;
  std::vector<Step> stack_;
  std::set<uint16_t> on_path_;
  size_t steps_ = 0;
  std::map<std::vector<int>, RoutineLoop> loops_;
  RoutinePaths out_;
};

}  // namespace

RoutinePaths routine_paths(const Routine& r, const RoutineSet& set, size_t limit) {
  return PathWalk(r, set, limit).run();
}

bool routine_run_matches(const RoutinePaths& paths, int instructions, long cycles, std::string& how) {
  // Each path once per (instructions, cycles, loops on it): many paths differ only in their
  // decisions and give the same sums.
  std::set<std::pair<std::pair<int, long>, std::vector<std::pair<int, int>>>> tried;
  for (const RoutinePath& p : paths.paths) {
    const long di = instructions < 0 ? 0 : static_cast<long>(instructions) - p.instructions;
    const long dc = cycles < 0 ? 0 : cycles - p.cycles;
    if (di < 0 || dc < 0) continue;
    std::set<uint16_t> on(p.visited.begin(), p.visited.end());
    std::vector<std::pair<int, int>> passes;  // (instructions, cycles) of each loop on the path
    for (const RoutineLoop& l : paths.loops)
      if (on.count(l.head)) passes.emplace_back(l.instructions, l.cycles);
    std::sort(passes.begin(), passes.end());
    passes.erase(std::unique(passes.begin(), passes.end()), passes.end());
    if (!tried.insert({{p.instructions, p.cycles}, passes}).second) continue;
    const std::string exit = p.exit + "@" + h4(p.exit_at);
    // The exit, then how many further passes of which loops the run takes.
    auto describe = [&](const std::map<size_t, int>& used) {
      how = exit;
      for (const auto& u : used)
        how += " + " + std::to_string(u.second) + " x (" + std::to_string(passes[u.first].first) + ", " +
               std::to_string(passes[u.first].second) + ")";
    };
    if (di == 0 && dc == 0) {
      how = exit;
      return true;
    }
    if (passes.empty()) continue;
    if (instructions < 0 || cycles < 0) {
      // One of the two alone: which sums of passes reach it (a knapsack over that measure).
      const bool by_cycles = instructions < 0;
      const long want = by_cycles ? dc : di;
      auto size = [&](size_t k) -> long { return by_cycles ? passes[k].second : passes[k].first; };
      std::vector<int> from(static_cast<size_t>(want) + 1, -2);  // the pass that reached it, -1 the start
      from[0] = -1;
      for (long c = 0; c <= want; ++c) {
        if (from[static_cast<size_t>(c)] == -2) continue;
        for (size_t k = 0; k < passes.size(); ++k) {
          const long n = c + size(k);
          if (n <= want && from[static_cast<size_t>(n)] == -2) from[static_cast<size_t>(n)] = static_cast<int>(k);
        }
      }
      if (from[static_cast<size_t>(want)] == -2) continue;
      std::map<size_t, int> used;
      for (long c = want; c > 0; c -= size(static_cast<size_t>(from[static_cast<size_t>(c)])))
        ++used[static_cast<size_t>(from[static_cast<size_t>(c)])];
      describe(used);
      return true;
    }
    // Instructions and cycles: the sums of passes that reach (di, dc), found breadth first over
    // the sums not past either.
    std::map<std::pair<long, long>, int> from{{{0, 0}, -1}};
    std::vector<std::pair<long, long>> todo{{0, 0}};
    bool found = false;
    for (size_t q = 0; q < todo.size() && !found && from.size() < 2000000; ++q) {
      for (size_t k = 0; k < passes.size(); ++k) {
        const std::pair<long, long> n{todo[q].first + passes[k].first, todo[q].second + passes[k].second};
        if (n.first > di || n.second > dc || from.count(n)) continue;
        from[n] = static_cast<int>(k);
        todo.push_back(n);
        if (n.first == di && n.second == dc) found = true;
      }
    }
    if (!found) continue;
    std::map<size_t, int> used;
    for (std::pair<long, long> at{di, dc}; at.first > 0 || at.second > 0;) {
      const size_t k = static_cast<size_t>(from.at(at));
      ++used[k];
      at = {at.first - passes[k].first, at.second - passes[k].second};
    }
    describe(used);
    return true;
  }
  return false;
}

namespace {

// A word the routine pushed, by the instruction that pushed it and its value when the code
// gives it (-1 when not).
struct StackWord {
  uint16_t pushed_at = 0;
  int value = -1;
};

// What the walk of a routine that pushes a continuation knows before an instruction: the words
// it pushed since its entry, how many of its caller's words it popped, and the register pairs
// BC, DE, HL, IX and IY where they hold a constant loaded by LD rr,nn (-1 where not).
struct StackState {
  int lost_at = -1;  // the instruction that set SP in a way the walk does not follow
  int below = 0;
  std::vector<StackWord> words;
  std::array<int, 5> regs{{-1, -1, -1, -1, -1}};
};

// The register-pair slot of pair field p (0 BC, 1 DE, 2 HL) with index register idx.
int pair_slot(int p, int idx) { return p < 2 ? p : 2 + idx; }

// The register pairs and stack words an instruction that goes on to the next one leaves. Only
// what a continuation's address can travel through is followed: LD rr,nn, PUSH, POP, EX (SP),
// the exchanges and the instructions that write no pair; any other instruction forgets every
// constant.
void step_stack(StackState& s, const Insn& in) {
  const Form& f = *in.base;
  auto kill8 = [&](int reg, Mode m) {
    if (reg <= 1) s.regs[0] = -1;
    else if (reg <= 3) s.regs[1] = -1;
    else if (reg <= 5) s.regs[pair_slot(2, m == Mode::Half ? in.idx : 0)] = -1;
  };
  switch (f.op) {
    case Op::LdPairImm:
      if (in.p == 3) s.lost_at = in.addr;
      else s.regs[static_cast<size_t>(pair_slot(in.p, in.idx))] = in.nn;
      break;
    case Op::Push:
      s.words.push_back({in.addr, in.p == 3 ? -1 : s.regs[static_cast<size_t>(pair_slot(in.p, in.idx))]});
      break;
    case Op::Pop: {
      int v = -1;
      if (!s.words.empty()) {
        v = s.words.back().value;
        s.words.pop_back();
      } else {
        ++s.below;
      }
      if (in.p != 3) s.regs[static_cast<size_t>(pair_slot(in.p, in.idx))] = v;
      break;
    }
    case Op::ExSp: {
      int& reg = s.regs[static_cast<size_t>(pair_slot(2, in.idx))];
      if (s.words.empty()) {
        reg = -1;
      } else {
        const int v = s.words.back().value;
        s.words.back() = {in.addr, reg};
        reg = v;
      }
      break;
    }
    case Op::LdSp:
      s.lost_at = in.addr;
      break;
    case Op::IncDec16:
      if (in.p == 3) s.lost_at = in.addr;
      else s.regs[static_cast<size_t>(pair_slot(in.p, in.idx))] = -1;
      break;
    case Op::ExDeHl:
      std::swap(s.regs[1], s.regs[2]);
      break;
    case Op::Exx:
      s.regs[0] = s.regs[1] = s.regs[2] = -1;
      break;
    case Op::Ld8:
    case Op::LdImm8:
      if (f.dst == Mode::Reg || f.dst == Mode::Half) kill8(in.r, f.dst);
      break;
    case Op::IncDec8:
      if (f.src == Mode::Reg || f.src == Mode::Half) kill8(in.r, f.src);
      break;
    case Op::Nop: case Op::ExAf: case Op::StoreA: case Op::LoadA: case Op::Alu8: case Op::RotA:
    case Op::Daa: case Op::Cpl: case Op::Scf: case Op::Ccf: case Op::Di: case Op::Ei: case Op::OutImm:
    case Op::Bit: case Op::Jr: case Op::JrIf: case Op::Jp: case Op::JpIf: case Op::Halt:
      break;
    default:
      s.regs.fill(-1);
      break;
  }
}

// How two stacks that reach one instruction differ, or "" when they have the same shape: the
// number of words pushed since the entry, else each word (counted from the entry) that
// another instruction pushed; the caller's words popped; where SP was set.
std::string stack_difference(const StackState& a, const StackState& b) {
  std::vector<std::string> parts;
  if (a.words.size() != b.words.size()) {
    parts.push_back(std::to_string(a.words.size()) + " and " + std::to_string(b.words.size()) + " words pushed");
  } else {
    for (size_t i = 0; i < a.words.size(); ++i)
      if (a.words[i].pushed_at != b.words[i].pushed_at)
        parts.push_back("word " + std::to_string(i + 1) + " of " + std::to_string(a.words.size()) + " pushed at " +
                        h4(static_cast<uint16_t>(a.words[i].pushed_at)) + " and at " +
                        h4(static_cast<uint16_t>(b.words[i].pushed_at)));
  }
  if (a.below != b.below)
    parts.push_back(std::to_string(a.below) + " and " + std::to_string(b.below) + " of the caller's words popped");
  if (a.lost_at != b.lost_at) {
    auto set_at = [](int at) { return at < 0 ? std::string("not set") : "set at " + h4(static_cast<uint16_t>(at)); };
    parts.push_back("SP " + set_at(a.lost_at) + " and " + set_at(b.lost_at));
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// The body of a routine that pushes a continuation, walked with what it keeps on its stack:
// each instruction is reached with one stack (the words pushed since the entry, by the
// instruction that pushed them), and a RET, RET cc, JP (HL) or JP to another routine's entry
// that meets the continuation on top goes on at the continuation (Routine::resumes). The
// continuation is the plan's address, or the constant code address the routine pushes.
using Report = std::function<void(const std::string&)>;
template <class Fetch, class Inside>
void follow_stack(Routine& r, Fetch fetch, Inside jumps_inside, const Report& fault, const Report& plan_fault) {
  const RoutinePlan& rp = *r.plan;
  r.continuation = rp.continuation;
  std::map<uint16_t, StackState> at;
  std::vector<uint16_t> todo;
  bool shape_reported = false;
  auto reach = [&](uint16_t a, const StackState& s) {
    auto it = at.find(a);
    if (it == at.end()) {
      at.emplace(a, s);
      todo.push_back(a);
      return;
    }
    StackState& o = it->second;
    const std::string difference = stack_difference(o, s);
    if (!difference.empty()) {
      if (!shape_reported)
        fault("the stack at " + h4(a) + " differs between the ways that reach it (" + difference + ")");
      shape_reported = true;
      return;
    }
    bool changed = false;
    auto meet = [&](int& x, int y) {
      if (x != y && x != -1) {
        x = -1;
        changed = true;
      }
    };
    for (size_t i = 0; i < o.words.size(); ++i) meet(o.words[i].value, s.words[i].value);
    for (size_t k = 0; k < o.regs.size(); ++k) meet(o.regs[k], s.regs[k]);
    if (changed) todo.push_back(a);
  };
  // How many continuation words lie on top of the stack at `in` (0: none). The top word is the
  // continuation when it holds the continuation's address, or any word when the code does not
  // give its value and the plan gives the address; the first constant met fixes the address
  // when the plan gives none.
  auto meets = [&](const StackState& s, const Insn& in, bool ret) -> int {
    if (s.words.empty()) return 0;
    if (s.lost_at >= 0) {
      fault("SP is set at " + h4(static_cast<uint16_t>(s.lost_at)) + ", so the stack at " + h4(in.addr) +
            " cannot be followed");
      return 0;
    }
    const StackWord& top = s.words.back();
    const std::string pushed = " pushed at " + h4(top.pushed_at);
    if (top.value < 0) {
      if (rp.continuation < 0) {
        if (ret)
          plan_fault("the RET at " + h4(in.addr) + " returns to the word" + pushed +
                     ", whose value the code does not give: pushed-continuation must give the address");
        return 0;
      }
    } else if (r.continuation >= 0 && top.value != r.continuation) {
      plan_fault("pushed-continuation " + h4(static_cast<uint16_t>(r.continuation)) + ", but the " +
                 (ret ? "RET" : "jump") + " at " + h4(in.addr) + " meets " + h4(static_cast<uint16_t>(top.value)) + pushed);
      return 0;
    } else {
      r.continuation = top.value;
    }
    int k = 1;
    for (size_t i = s.words.size() - 1; i > 0 && s.words[i - 1].value == r.continuation; --i) ++k;
    return k;
  };
  auto popped = [](StackState s, int k, bool call) {
    s.words.resize(s.words.size() - static_cast<size_t>(k));
    if (call) s.regs.fill(-1);  // the callee's registers
    return s;
  };
  auto resume = [&](const Insn& in, const StackState& s, int k, bool call) {
    r.resumes[in.addr] = k;
    reach(static_cast<uint16_t>(r.continuation), popped(s, call ? k : 1, call));
  };

  reach(rp.entry, StackState());
  while (!todo.empty()) {
    const uint16_t a = todo.back();
    todo.pop_back();
    const Insn* found = fetch(a);
    if (!found) continue;
    const Insn& in = *found;
    const StackState s = at.at(a);
    const Control c = in.control();
    const uint16_t target = static_cast<uint16_t>(in.target);
    switch (c) {
      case Control::Return:
      case Control::ReturnIf: {
        if (c == Control::ReturnIf) reach(in.next(), s);
        if (const int k = meets(s, in, true)) resume(in, s, k, false);
        break;
      }
      case Control::ReturnInt:
        break;
      case Control::JumpIndirect:
        if (const int k = meets(s, in, false)) {
          resume(in, s, k, true);
        } else if (routine_falls_through(r, in)) {
          // The call form without a continuation: the target's RET takes the word on top.
          reach(in.next(), popped(s, s.words.empty() ? 0 : 1, true));
        }
        break;
      case Control::Jump:
      case Control::JumpIf:
      case Control::Djnz: {
        StackState t = s;
        if (c == Control::Djnz) t.regs[0] = -1;
        if (c != Control::Jump) reach(in.next(), t);
        if (jumps_inside(in)) reach(target, t);
        else if (const int k = meets(s, in, false)) resume(in, s, k, true);
        break;
      }
      case Control::Call:
      case Control::CallIf:
      case Control::Restart:
      case Control::Repeat:
        reach(in.next(), popped(s, 0, true));
        break;
      default: {
        StackState t = s;
        step_stack(t, in);
        if (t.words.size() > 64) {
          fault("the stack at " + h4(a) + " grows past 64 words");
          break;
        }
        reach(in.next(), t);
        break;
      }
    }
  }
  if (r.resumes.empty()) {
    plan_fault("pushed-continuation, but no RET or jump of the body meets a pushed continuation");
    return;
  }
  const uint16_t cont = static_cast<uint16_t>(r.continuation);
  for (const auto& kv : r.body)
    if (kv.first < cont && cont < kv.first + kv.second.len())
      plan_fault("the continuation " + h4(cont) + " lies inside the instruction at " + h4(kv.first));
}

}  // namespace

bool build_routines(const Plan& plan, const Image& img, RoutineSet& set, std::vector<std::string>& errors) {
  set = RoutineSet();
  const size_t before = errors.size();
  for (const RoutinePlan& rp : plan.routines) {
    Routine r;
    r.plan = &rp;
    r.bank = routine_bank(rp.entry, rp.bank);
    set.routines.push_back(r);
  }
  std::stable_sort(set.routines.begin(), set.routines.end(), [](const Routine& x, const Routine& y) {
    return std::make_tuple(x.plan->entry >> 14, x.bank, x.plan->entry) <
           std::make_tuple(y.plan->entry >> 14, y.bank, y.plan->entry);
  });
  for (size_t k = 0; k < set.routines.size(); ++k) set.by_entry[set.routines[k].plan->entry] = k;
  for (Routine& r : set.routines) {
    const RoutinePlan& rp = *r.plan;
    const std::string where = plan.where(rp.line) + ": routine " + rp.name + " (entry " +
                              h4(rp.entry) + "): ";
    std::vector<std::string> faults;
    auto fault = [&](const std::string& m) {
      if (faults.size() < 8) faults.push_back(where + m);
    };
    // The code the routine performs: slots 0 and 1 hold banks 0 and 1; slot 2 the routine's
    // bank, which only a routine of slot 2 names.
    const bool slot2_known = rp.entry >= 0x8000;
    // Decodes the instruction at `a` into the body (once); nullptr when it leaves the
    // routine's code.
    auto fetch = [&](uint16_t a) -> const Insn* {
      auto known = r.body.find(a);
      if (known != r.body.end()) return &known->second;
      // The first offset whose byte lies outside the routine's code (the decoder may look past
      // a short instruction: only a byte of the instruction itself counts).
      int bad_k = 1 << 30;
      auto byte_at = [&](int k) -> uint8_t {
        const uint32_t x = (a + static_cast<uint32_t>(k)) & 0xFFFF;
        if (x >= 0xC000 || (x >= 0x8000 && !slot2_known)) {
          if (k < bad_k) bad_k = k;
          return 0;
        }
        if (x >= 0x8000) return img.at(static_cast<uint64_t>(r.bank) * 0x4000 + (x - 0x8000));
        return img.at(x);
      };
      const Insn in = decode(a, byte_at, plan.chain);
      if (bad_k < in.len()) {
        const uint32_t bad_at = (a + static_cast<uint32_t>(bad_k)) & 0xFFFF;
        fault(bad_at >= 0xC000 ? "the body reaches RAM at " + h4(bad_at) + " (instruction at " + h4(a) + ")"
                               : "the body reaches slot 2 at " + h4(bad_at) +
                                     ", whose bank a routine of slot 0 or 1 does not name (instruction at " + h4(a) + ")");
        return nullptr;
      }
      const Insn& stored = r.body[a] = in;
      const Control c = in.control();
      if (c == Control::Call || c == Control::CallIf || c == Control::Restart) {
        const uint16_t callee = c == Control::Restart ? static_cast<uint16_t>(in.n) : static_cast<uint16_t>(in.target);
        if (!set.reached(r, callee))
          fault("the " + std::string(c == Control::Restart ? "restart" : "call") + " at " + h4(a) + " goes to " +
                h4(callee) +
                (set.at(callee) ? ", which is no entry of a routine of bank " + std::to_string(r.bank)
                                : ", which is no routine's entry"));
      }
      return &stored;
    };
    // Where a JP, JP cc, JR, JR cc or DJNZ goes on inside the body; false for a tail call (a
    // JP to another routine's entry) and for a target that cannot be jumped to.
    auto jumps_inside = [&](const Insn& in) {
      const uint16_t target = static_cast<uint16_t>(in.target);
      return routine_relative_jump(in) || target == rp.entry || !set.reached(r, target);
    };
    if (!rp.continuation_line) {
      std::vector<uint16_t> todo{rp.entry};
      while (!todo.empty()) {
        const uint16_t a = todo.back();
        todo.pop_back();
        if (r.body.count(a)) continue;
        const Insn* in = fetch(a);
        if (!in) continue;
        const Control c = in->control();
        if ((c == Control::Jump || c == Control::JumpIf || c == Control::Djnz) && jumps_inside(*in))
          todo.push_back(static_cast<uint16_t>(in->target));
        if (routine_falls_through(r, *in)) todo.push_back(in->next());
      }
    } else {
      const std::string at_statement = plan.where(rp.continuation_line) + ": routine " +
                                       rp.name + " (entry " + h4(rp.entry) + "): ";
      follow_stack(r, fetch, jumps_inside, fault, [&](const std::string& m) {
        if (faults.size() < 8) faults.push_back(at_statement + m);
      });
    }
    // Annotations against the body.
    for (const auto& kv : rp.jp_hl_calls) {
      auto it = r.body.find(kv.first);
      if (it == r.body.end() || it->second.control() != Control::JumpIndirect)
        faults.push_back(plan.where(kv.second) + ": routine " + rp.name + " (entry " +
                         h4(rp.entry) + "): jp-hl-call " + h4(kv.first) + " is no JP (HL) of the routine's body");
    }
    if (rp.jp_hl_call_every &&
        std::none_of(r.body.begin(), r.body.end(), [](const std::pair<const uint16_t, Insn>& kv) {
          return kv.second.control() == Control::JumpIndirect;
        }))
      faults.push_back(plan.where(rp.jp_hl_call_every) + ": routine " + rp.name + " (entry " +
                       h4(rp.entry) + "): jp-hl-call every, but the body has no JP (HL)");
    for (const auto& kv : rp.falls_into) {
      const Routine* into = set.reached(r, kv.first);
      if (!into || !r.body.count(kv.first))
        faults.push_back(plan.where(kv.second) + ": routine " + rp.name + " (entry " +
                         h4(rp.entry) + "): falls-into " + h4(kv.first) +
                         (into ? ": the body does not reach that entry" : ": no routine has that entry"));
    }
    for (const auto& kv : r.body) {
      const Routine* into = set.reached(r, kv.first);
      if (kv.first == rp.entry || !into || rp.falls_into.count(kv.first)) continue;
      fault("the body runs into the entry of " + into->plan->name + " at " + h4(kv.first) + " without a falls-into note");
    }
    errors.insert(errors.end(), faults.begin(), faults.end());
    r.set_aside = faults;
  }
  return errors.size() == before;
}

}  // namespace qrc
