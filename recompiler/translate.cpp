#include "recompiler/translate.h"
#include "recompiler/text.h"

#include "runtime/crc32.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <set>

#include "recompiler/files.h"
#include "recompiler/per_address_gen.h"

namespace qrc {

uint32_t crc32(const uint8_t* p, size_t n) { return quivra::crc32(p, n); }

bool load_image(const std::string& path, Image& img, std::string& error) {
  std::string bytes;
  if (!read_input_file(path, "the cartridge image", bytes, error)) return false;
  if (bytes.size() != kImageSize) {
    error = path + ": a cartridge image has 262144 bytes, this file has " + std::to_string(bytes.size());
    return false;
  }
  img.path = path;
  img.data.assign(bytes.begin(), bytes.end());
  img.crc = crc32(img.data.data(), img.data.size());
  img.id = image_id(img.data.data(), img.data.size());
  return true;
}

uint64_t image_id(const uint8_t* p, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a, 64 bits
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

int unit_first_window(int bank) { return bank == 0 ? 0 : bank == 1 ? 16 : 32; }
int unit_last_window(int) { return 47; }

uint32_t Unit::helpers() const {
  uint32_t h = 0;
  for (const Window& w : windows)
    for (const auto& c : w.cases) h |= c.second.helpers;
  return h;
}
int Unit::cases() const {
  int n = 0;
  for (const Window& w : windows) n += static_cast<int>(w.cases.size());
  return n;
}

namespace {

ChainRule rule_at(const Plan& plan, int bank, uint16_t addr) {
  for (const Override& o : plan.overrides)
    if (o.kind == Override::Chain && o.bank == bank && o.addr == addr) return o.chain;
  auto it = plan.windows.find({bank, addr >> 10});
  if (it != plan.windows.end() && it->second.has_chain) return it->second.chain;
  return plan.chain;
}

bool no_case(const Plan& plan, int bank, uint16_t addr) {
  for (const Override& o : plan.overrides)
    if (o.kind == Override::NoCase && o.bank == bank && o.addr == addr) return true;
  return false;
}

Insn decode_at(const Image& img, const Plan& plan, int bank, uint16_t addr) {
  const uint64_t base = static_cast<uint64_t>(bank) * 0x4000 + (addr & 0x3FFF);
  Insn in = decode(addr, [&](int k) { return img.at(base + static_cast<uint64_t>(k)); }, rule_at(plan, bank, addr));
  // Rendering overrides of this address: the bytes the case compares (and so the next PC), its
  // cost, its R step.
  for (const Override& o : plan.overrides) {
    if (o.bank != bank || o.addr != addr) continue;
    if (o.kind == Override::Length) {
      in.bytes.resize(static_cast<size_t>(o.value));
      for (int k = 0; k < o.value; ++k) in.bytes[static_cast<size_t>(k)] = img.at(base + static_cast<uint64_t>(k));
    } else if (o.kind == Override::Cost) {
      in.t = o.value;
      in.t_taken = o.value2;
    } else if (o.kind == Override::RStep) {
      in.rstep = o.value;
    }
  }
  return in;
}

bool is_slot2(int window) { return window >= 32; }

}  // namespace

Translation translate(const Image& img, const Plan& plan) {
  Translation t;
  t.units.resize(16);
  for (int b = 0; b < 16; ++b) {
    Unit& u = t.units[b];
    u.bank = b;
    std::map<int, Window> wins;
    for (const auto& kv : plan.windows) {
      if (kv.first.first != b) continue;
      Window w;
      w.bank = b;
      w.window = kv.first.second;
      w.kind = kv.second.kind;
      wins[w.window] = w;
    }
    // Exhaustive windows: a case at every address.
    for (auto& kv : wins) {
      Window& w = kv.second;
      if (w.kind != WindowKind::Exhaustive) continue;
      for (int a = w.window * 0x400; a < (w.window + 1) * 0x400; ++a)
        if (!no_case(plan, b, static_cast<uint16_t>(a)))
          w.cases[static_cast<uint16_t>(a)] = decode_at(img, plan, b, static_cast<uint16_t>(a));
    }
    // Sparse and filler windows: the addresses reached by decoding from the entries.
    bool has_sparse_slot2 = false;
    for (auto& kv : wins)
      if (kv.second.kind != WindowKind::Exhaustive && is_slot2(kv.first)) has_sparse_slot2 = true;
    std::vector<uint16_t> entries;
    if (has_sparse_slot2) entries = bank_slot2_list(plan, b);
    auto bp = plan.banks.find(b);
    if (bp != plan.banks.end()) entries.insert(entries.end(), bp->second.entries.begin(), bp->second.entries.end());
    for (uint16_t e : entries) {
      auto it = wins.find(e >> 10);
      if (it != wins.end()) {
        ++it->second.entries;
        it->second.entry_addrs.insert(e);
      }
    }
    // The decoding from the entries; `skip` names a control kind whose next address is not
    // followed (Next: every successor is), for the cases that exist only through it.
    auto closure = [&](Control skip, int* dropped, std::map<uint16_t, Insn>* into) {
      std::set<uint16_t> reached;
      std::deque<uint16_t> work(entries.begin(), entries.end());
      while (!work.empty()) {
        const uint16_t a = work.front();
        work.pop_front();
        auto it = wins.find(a >> 10);
        if (it == wins.end()) {
          if (dropped) ++*dropped;
          continue;
        }
        Window& w = it->second;
        if (w.kind == WindowKind::Exhaustive || reached.count(a) || no_case(plan, b, a)) continue;
        Insn in = decode_at(img, plan, b, a);
        const int slot = a >> 14;
        // The successors the window's coverage rule follows.
        const Coverage cov = window_coverage(plan, b, w.window);
        auto follow = [&](uint32_t n) {
          if (n > 0xFFFF || static_cast<int>(n >> 14) != slot) return;
          if (cov.kind == Coverage::Linear && static_cast<int>(n >> 10) != w.window) return;
          if (cov.kind == Coverage::Range && (n < cov.lo || n > cov.hi)) {
            if (dropped) ++*dropped;
            return;
          }
          work.push_back(static_cast<uint16_t>(n));
        };
        if (in.falls_through && (skip == Control::Next || in.control() != skip))
          follow(static_cast<uint32_t>(a) + static_cast<uint32_t>(in.len()));
        if (in.target >= 0 && cov.kind != Coverage::Linear) follow(static_cast<uint32_t>(in.target));
        reached.insert(a);
        if (into) (*into)[a] = in;
      }
      return reached;
    };
    {
      std::map<uint16_t, Insn> decoded;
      u.decoded = closure(Control::Next, &t.dropped, &decoded);
      for (auto& kv : decoded) wins[kv.first >> 10].cases[kv.first] = kv.second;
    }
    bool any_decoded = false;
    for (auto& kv : wins) any_decoded = any_decoded || kv.second.kind != WindowKind::Exhaustive;
    if (any_decoded) {
      u.reached_without["RST"] = closure(Control::Restart, nullptr, nullptr);
      u.reached_without["HALT"] = closure(Control::Halt, nullptr, nullptr);
      u.reached_without["CALL"] = closure(Control::Call, nullptr, nullptr);
    }
    // Filler windows: every address holds RST 38H and has a case.
    for (auto& kv : wins) {
      Window& w = kv.second;
      if (w.kind != WindowKind::Filler) continue;
      for (int a = w.window * 0x400; a < (w.window + 1) * 0x400; ++a) {
        const uint16_t ad = static_cast<uint16_t>(a);
        if (img.at(static_cast<uint64_t>(b) * 0x4000 + (ad & 0x3FFF)) != 0xFF) ++w.filler_not_rst;
        if (!w.cases.count(ad) && !no_case(plan, b, ad)) w.cases[ad] = decode_at(img, plan, b, ad);
      }
    }
    for (auto& kv : wins) u.windows.push_back(kv.second);
    u.index = index_unit(u);
  }
  // The slot-2 entries that the fixed code's transfers name (decoded in windows 0-31).
  std::set<uint16_t> derived;
  for (int b = 0; b < 2; ++b)
    for (const Window& w : t.units[b].windows) {
      if (w.window >= 32 || w.kind != WindowKind::Exhaustive) continue;
      for (const auto& c : w.cases)
        if (c.second.target >= 0x8000 && c.second.target < 0xC000) derived.insert(static_cast<uint16_t>(c.second.target));
    }
  t.derived_slot2_entries.assign(derived.begin(), derived.end());
  return t;
}

namespace {

std::string helper_list(uint32_t mask) {
  std::string s;
  for (int h = 0; h < H_COUNT; ++h)
    if (mask & (1u << h)) s += (s.empty() ? "" : " ") + std::string(helper_name(h));
  return s.empty() ? "none" : s;
}

}  // namespace

UnitIndex index_unit(const Unit& unit) {
  UnitIndex x;
  x.len.assign(0x10000, 0);
  x.from.assign(0x10000, -1);
  x.several.assign(0x10000, 0);
  x.fallen.assign(0x10000, 0);
  x.target_from.assign(0x10000, -1);
  x.target_several.assign(0x10000, 0);
  for (const Window& o : unit.windows)
    for (const auto& c : o.cases) {
      x.len[c.first] = static_cast<uint8_t>(std::min(c.second.len(), 255));
      int to[2] = {-1, -1};
      if (c.second.falls_through) to[0] = c.first + c.second.len();
      if (to[0] >= 0 && to[0] <= 0xFFFF) x.fallen[to[0]] = 1;
      if (c.second.target >= 0) to[1] = c.second.target;
      if (to[1] >= 0 && to[1] <= 0xFFFF) {
        if (x.target_from[to[1]] < 0) x.target_from[to[1]] = static_cast<int8_t>(o.window);
        else if (x.target_from[to[1]] != o.window) x.target_several[to[1]] = 1;
      }
      for (int a : to) {
        if (a < 0 || a > 0xFFFF) continue;
        if (x.from[a] < 0) x.from[a] = static_cast<int8_t>(o.window);
        else if (x.from[a] != o.window) x.several[a] = 1;
      }
    }
  return x;
}

namespace {

// The prefix group of a case by its leading bytes: none, CB, ED, DD, FD, DDCB, FDCB.
std::string prefix_group(const Insn& in) {
  const uint8_t b0 = in.bytes[0];
  if (b0 == 0xCB) return "CB";
  if (b0 == 0xED) return "ED";
  if (b0 == 0xDD || b0 == 0xFD) {
    const std::string x = b0 == 0xDD ? "DD" : "FD";
    return in.len() > 1 && in.bytes[1] == 0xCB ? x + "CB" : x;
  }
  return "none";
}

std::string cost_key(int t, int t2) { return t2 >= 0 ? std::to_string(t) + "/" + std::to_string(t2) : std::to_string(t); }

// The region of a transfer's destination, seen from the window (or group of windows) lo-hi.
std::string region(int target, int lo, int hi) {
  if (target >= lo && target <= hi) return "window";
  if (target < 0x4000) return "slot0";
  if (target < 0x8000) return "slot1";
  if (target < 0xC000) return "slot2";
  return "ram";
}

// The port a port case names: its immediate byte, or 256 for the port in C.
int port_of(const Insn& in) {
  return in.base->op == Op::InImm || in.base->op == Op::OutImm ? in.n : 256;
}
std::string port_key(int port) {
  if (port == 256) return "C";
  char b[4];
  std::snprintf(b, sizeof b, "%02X", port);
  return b;
}

// What the code of a case does (render.h): the functions (sms_... and z80_...) it calls with
// their call counts, and the function whose call is the last act of its operation
// ("sms_write8" for a store, INC (HL) and SET b,(HL) whose last step is the write, "z80_cp8" for
// every CP), or "".
CodeFacts facts_of(const Insn& in) {
  static PerAddressGenerator gen;
  CodeFacts facts;
  render_instruction(in, gen, facts);
  return facts;
}

// Whether a case names an indexed operand (IX+d) or (IY+d), whose displacement is in.d.
bool indexed(const Insn& in) {
  return in.form.find("(IX+d)") != std::string::npos || in.form.find("(IY+d)") != std::string::npos;
}

std::string address_list(const std::vector<int>& v) {
  std::string s;
  for (int a : v) s += (s.empty() ? "" : " ") + h4(a);
  return s.empty() ? "none" : s;
}

}  // namespace

Figures window_figures(const Unit& unit, const Window& w, const Plan* plan) {
  Figures f;
  // A group of windows (last_window set) counts as one window spanning them.
  const int last_window = w.last_window < 0 ? w.window : w.last_window;
  const int lo = w.window * 0x400, hi = last_window * 0x400 + 0x3FF;
  const int span = hi - lo + 1;
  f["cases"] = std::to_string(w.cases.size());
  f["without-case"] = std::to_string(span - static_cast<int>(w.cases.size()));
  if (w.cases.empty()) {
    f["first"] = f["last"] = "none";
    f["holes"] = "0";
  } else {
    const int first = w.cases.begin()->first, last = w.cases.rbegin()->first;
    f["first"] = h4(first);
    f["last"] = h4(last);
    f["holes"] = std::to_string(last - first + 1 - static_cast<int>(w.cases.size()));
  }
  // Every case of the unit: the starts inside earlier cases, and who leads to whom.
  const UnitIndex local = unit.index.len.empty() ? index_unit(unit) : UnitIndex();
  const UnitIndex& ix = unit.index.len.empty() ? local : unit.index;
  auto inside_of = [&](int a, bool window_only) {
    for (int p = std::max(0, a - 63); p < a; ++p)
      if (ix.len[p] && p + ix.len[p] > a && (!window_only || w.cases.count(static_cast<uint16_t>(p)))) return true;
    return false;
  };
  long compared = 0;
  int inside = 0, inside_window = 0, past = 0, pin = 0, pout = 0, two = 0, r2 = 0;
  int runs = 0, no_pred = 0, from_outside = 0, conditional = 0;
  std::map<std::string, int> departures;
  std::vector<int> inside_at, run_starts;
  std::vector<int> bylen;
  std::set<int> covered;
  uint32_t helpers = 0;
  std::map<int, int> fam;
  std::map<std::string, int> form, variant, group, lead, tstates, ports_in, ports_out, targets, calls, sites;
  std::map<std::string, int> family_calls;  // "\"FAMILY\" FUNCTION": cases of the family that call it
  std::map<std::string, std::set<std::string>> form_costs;
  std::map<std::string, std::set<int>> target_addrs;
  std::map<int, int> in_by_port, out_by_port;
  std::map<uint16_t, std::string> variants_of;  // each case's variant, for the classes
  for (const auto& c : w.cases) {
    const Insn& in = c.second;
    compared += in.len();
    if (static_cast<int>(bylen.size()) < in.len()) bylen.resize(in.len(), 0);
    ++bylen[in.len() - 1];
    for (int k = 0; k < in.len(); ++k) covered.insert(c.first + k);
    if (c.first + in.len() - 1 > hi) ++past;
    pin += in.port_in;
    pout += in.port_out;
    if (in.port_in) ++in_by_port[port_of(in)];
    if (in.port_out) ++out_by_port[port_of(in)];
    two += in.t_taken >= 0;
    const Control ctl = in.control();
    conditional += ctl == Control::JumpIf || ctl == Control::CallIf || ctl == Control::ReturnIf || ctl == Control::Djnz;
    for (int k = 0; k < 8; ++k)
      if (in.base->departures & (1u << k)) ++departures[departure_names(1u << k)];
    r2 += in.rstep >= 2;
    helpers |= in.helpers;
    ++fam[in.family];
    ++form[in.form];
    const std::string& vname = variants_of.emplace(c.first, variant_name(in)).first->second;
    ++variant[vname];
    const std::string g = prefix_group(in);
    ++group[g];
    ++lead[g == "DDCB" || g == "FDCB" ? g.substr(0, 2) : g];  // DD CB d op leads with DD
    ++tstates[cost_key(in.t, in.t_taken)];
    form_costs[in.form].insert(cost_key(in.t, in.t_taken));
    if (in.target >= 0) {
      const std::string r = region(in.target, lo, hi);
      ++targets[r];
      target_addrs[r].insert(in.target);
    }
    for (const auto& kv : facts_of(in).calls) {
      ++calls[kv.first];
      sites[kv.first] += kv.second;
      ++family_calls["\"" + std::string(family_name(in.family)) + "\" " + kv.first];
    }
    if (inside_of(c.first, false)) {
      ++inside;
      inside_at.push_back(c.first);
    }
    if (inside_of(c.first, true)) ++inside_window;
    // A run starts at a case that the case before it in the window does not go on into.
    bool continues = false;
    auto prev = w.cases.lower_bound(static_cast<uint16_t>(std::max(0, c.first - 64)));
    for (; prev != w.cases.end() && prev->first < c.first; ++prev)
      if (prev->first + prev->second.len() == c.first && prev->second.falls_through) continues = true;
    if (!continues) {
      ++runs;
      run_starts.push_back(c.first);
    }
    if (ix.from[c.first] < 0) ++no_pred;
    if (ix.from[c.first] >= 0 && (ix.several[c.first] || ix.from[c.first] != w.window)) ++from_outside;
  }
  f["compared"] = std::to_string(compared);
  f["covered"] = std::to_string(covered.size());
  int covered_inside = 0;
  std::string ranges;
  int range_count = 0;
  for (auto it = covered.begin(); it != covered.end();) {
    const int start = *it;
    int end = start;
    for (++it; it != covered.end() && *it == end + 1; ++it) end = *it;
    ranges += (ranges.empty() ? "" : " ") + h4(start) + "-" + h4(end);
    ++range_count;
  }
  for (int a : covered) covered_inside += a >= lo && a <= hi;
  f["covered-inside"] = std::to_string(covered_inside);
  f["covered-ranges"] = ranges.empty() ? "none" : ranges;
  f["covered-range-count"] = std::to_string(range_count);
  while (!bylen.empty() && bylen.back() == 0) bylen.pop_back();
  std::string ls;
  for (size_t i = 0; i < bylen.size(); ++i) ls += (i ? " " : "") + std::to_string(bylen[i]);
  f["lengths"] = ls.empty() ? "0" : ls;
  f["inside"] = std::to_string(inside);
  f["inside-window"] = std::to_string(inside_window);
  f["inside-at"] = address_list(inside_at);
  f["runs"] = std::to_string(runs);
  f["run-starts"] = address_list(run_starts);
  // The straight decode: instruction after instruction from the window's first address, over
  // the window's cases, until an address without a case or past the window.
  int on = 0, a = lo;
  for (auto it = w.cases.find(static_cast<uint16_t>(a)); a <= hi && it != w.cases.end();
       it = w.cases.find(static_cast<uint16_t>(a))) {
    ++on;
    a += it->second.len();
  }
  f["straight-on"] = std::to_string(on);
  f["straight-next"] = h4(a);
  // Cases that start inside an instruction of that straight decode.
  {
    int straight_inside = 0, b = lo;
    for (auto it = w.cases.find(static_cast<uint16_t>(b)); b <= hi && it != w.cases.end();
         it = w.cases.find(static_cast<uint16_t>(b))) {
      for (int k = 1; k < it->second.len(); ++k) straight_inside += w.cases.count(static_cast<uint16_t>(b + k)) != 0 && b + k <= hi;
      b += it->second.len();
    }
    f["straight-inside"] = std::to_string(straight_inside);
  }
  // Control kinds, transfers by destination, the addresses without a case and the gaps.
  {
    std::map<std::string, int> control, transfers, dev_in, dev_out, tails, relative, displacements;
    int wz = 0, roots = 0, on_uncased = 0, out_none = 0, past_bytes = 0, last_byte = -1, targeted = 0, targeted_outside = 0;
    std::map<int, int> stores;  // fixed address -> cases that store there
    for (const auto& c : w.cases) {
      const Insn& in = c.second;
      const Control ctl = in.control();
      if (ctl == Control::Next) ++control["next"];
      if (ctl == Control::Repeat) ++control["repeat"];
      if (ctl == Control::Halt) ++control["halt"];
      if (ctl == Control::JumpIndirect) ++control["jp-indirect"];
      ++control[in.falls_through ? "goes-on" : "terminal"];
      // A transfer counted once, by its destination: the static target, the restart vector
      // (slot 0), or a return.
      if (ctl == Control::Return || ctl == Control::ReturnIf || ctl == Control::ReturnInt) ++transfers["return"];
      else if (ctl == Control::Restart) ++transfers[region(in.n, lo, hi)];
      else if (in.target >= 0) ++transfers[region(in.target, lo, hi)];
      if (in.base->wz != WzEffect::Kept) ++wz;
      if (!ix.fallen[c.first]) ++roots;
      if (ix.target_from[c.first] >= 0) {
        ++targeted;
        const int from = ix.target_from[c.first];
        targeted_outside += ix.target_several[c.first] || from < w.window || from > last_window;
      }
      // A store to a fixed address: LD (nn),A writes nn, a 16-bit LD (nn),rr nn and nn + 1.
      if (in.base->op == Op::StoreA && in.base->pair < 0) ++stores[in.nn & 0xFFFF];
      if (in.base->op == Op::StorePair) {
        ++stores[in.nn & 0xFFFF];
        ++stores[(in.nn + 1) & 0xFFFF];
      }
      const int next = c.first + in.len();
      if (in.falls_through && (next > 0xFFFF || !ix.len[next])) ++on_uncased;
      if (in.port_out && port_of(in) < 256) {
        ++dev_out[port_device(port_of(in), true)];
        out_none += port_out_no_device(port_of(in));
      }
      if (in.port_in && port_of(in) < 256) ++dev_in[port_device(port_of(in), false)];
      past_bytes += std::max(0, next - 1 - hi);
      last_byte = std::max(last_byte, next - 1);
      const std::string tail = facts_of(in).last_call;
      if (!tail.empty()) ++tails[tail];
      if (in.target >= 0 && (in.base->op == Op::Jr || in.base->op == Op::JrIf || in.base->op == Op::Djnz)) {
        if (in.target <= c.first) ++relative["backward"];
        if (in.target == c.first) ++relative["self"];
        if (in.target == next) ++relative["zero"];
      }
      if (indexed(in)) ++displacements[in.d < 0 ? "negative" : in.d == 0 ? "zero" : "positive"];
    }
    for (const char* k : {"next", "repeat", "halt", "jp-indirect", "terminal", "goes-on"}) f[std::string("control ") + k] = std::to_string(control[k]);
    for (const char* k : {"window", "slot0", "slot1", "slot2", "ram", "return"}) f[std::string("transfers ") + k] = std::to_string(transfers[k]);
    for (const auto& kv : dev_in) f["port-in-device " + kv.first] = std::to_string(kv.second);
    for (const auto& kv : dev_out) f["port-out-device " + kv.first] = std::to_string(kv.second);
    f["port-out-no-device"] = std::to_string(out_none);
    for (const auto& kv : tails) f["tail-calls " + kv.first] = std::to_string(kv.second);
    for (const char* k : {"backward", "self", "zero"}) f[std::string("relative ") + k] = std::to_string(relative[k]);
    for (const auto& kv : displacements) f["displacements " + kv.first] = std::to_string(kv.second);
    f["wz-writes"] = std::to_string(wz);
    f["roots"] = std::to_string(roots);
    f["targeted"] = std::to_string(targeted);
    f["targeted-from-outside"] = std::to_string(targeted_outside);
    for (const auto& kv : stores) f["stores-to " + h4(kv.first)] = std::to_string(kv.second);
    f["goes-on-uncased"] = std::to_string(on_uncased);
    f["past-end-bytes"] = std::to_string(past_bytes);
    f["last-byte"] = last_byte < 0 ? "none" : h4(last_byte);
    // The window's addresses without a case: operand bytes of its cases, or gap addresses
    // (no case of the window covers them); the gaps are the maximal stretches of the latter.
    int operand = 0, gap = 0, longest = 0;
    std::string sizes;
    int gaps = 0;
    for (int a = lo; a <= hi;) {
      if (covered.count(a)) {
        operand += !w.cases.count(static_cast<uint16_t>(a));
        ++a;
        continue;
      }
      int end = a;
      while (end + 1 <= hi && !covered.count(end + 1)) ++end;
      const int size = end - a + 1;
      gap += size;
      ++gaps;
      longest = std::max(longest, size);
      sizes += (sizes.empty() ? "" : " ") + std::to_string(size);
      a = end + 1;
    }
    f["uncased-operand"] = std::to_string(operand);
    f["uncased-gap"] = std::to_string(gap);
    f["gaps"] = std::to_string(gaps);
    f["gap-sizes"] = sizes.empty() ? "none" : sizes;
    f["longest-gap"] = std::to_string(longest);
    std::string run_sizes;
    for (auto it = covered.begin(); it != covered.end();) {
      const int start = *it;
      int end = start;
      for (++it; it != covered.end() && *it == end + 1; ++it) end = *it;
      run_sizes += (run_sizes.empty() ? "" : " ") + std::to_string(end - start + 1);
    }
    f["covered-run-sizes"] = run_sizes.empty() ? "none" : run_sizes;
    // Cases that exist only through the continuation after RST, HALT or CALL nn.
    if (w.kind != WindowKind::Exhaustive)
      for (const char* k : {"RST", "HALT", "CALL"}) {
        auto r = unit.reached_without.find(k);
        int only = 0;
        if (r != unit.reached_without.end())
          for (const auto& c : w.cases) only += unit.decoded.count(c.first) && !r->second.count(c.first);
        f[std::string("only-after ") + k] = std::to_string(only);
      }
  }
  int entries_inside = 0;
  for (uint16_t e : w.entry_addrs) entries_inside += inside_of(e, false);
  f["entries"] = std::to_string(w.entries);
  f["entries-inside"] = std::to_string(entries_inside);
  f["no-predecessor"] = std::to_string(no_pred);
  if (w.last_window < 0) f["entered-from-outside"] = std::to_string(from_outside);
  f["past-end"] = std::to_string(past);
  f["port-in"] = std::to_string(pin);
  f["port-out"] = std::to_string(pout);
  for (const auto& kv : in_by_port) f["port-in-at " + port_key(kv.first)] = std::to_string(kv.second);
  for (const auto& kv : out_by_port) f["port-out-at " + port_key(kv.first)] = std::to_string(kv.second);
  f["two-cost"] = std::to_string(two);
  f["conditional"] = std::to_string(conditional);
  for (const auto& kv : departures) f["departure " + kv.first] = std::to_string(kv.second);
  f["r2"] = std::to_string(r2);
  for (const auto& kv : tstates) f["t-states " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : form_costs) {
    std::string v;
    for (const auto& k : kv.second) v += (v.empty() ? "" : " ") + k;
    f["form-t \"" + kv.first + "\""] = v;
  }
  f["helpers"] = helper_list(helpers);
  for (const auto& kv : calls) f["calls " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : sites) f["call-sites " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : family_calls) f["family-calls " + kv.first] = std::to_string(kv.second);
  f["filler-not-rst"] = std::to_string(w.filler_not_rst);
  for (const auto& kv : fam) f["family \"" + std::string(family_name(kv.first)) + "\""] = std::to_string(kv.second);
  for (const auto& kv : form) f["form \"" + kv.first + "\""] = std::to_string(kv.second);
  for (const auto& kv : variant) f["variant \"" + kv.first + "\""] = std::to_string(kv.second);
  f["distinct-forms"] = std::to_string(form.size());
  f["distinct-variants"] = std::to_string(variant.size());
  for (const auto& kv : group) f["prefix-group " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : lead) f["lead-byte " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : targets) f["targets " + kv.first] = std::to_string(kv.second);
  for (const auto& kv : target_addrs) f["distinct-targets " + kv.first] = std::to_string(kv.second.size());
  if (plan) {
    // Census classes: the cases whose form or variant is a member, and how many variants they are.
    // The window's own plan, or the group's: its classes and the keys its figures name.
    const std::vector<Expect>* expects = nullptr;
    std::map<std::string, std::vector<std::string>> classes = plan->classes;
    if (w.last_window < 0) {
      auto wp = plan->windows.find({unit.bank, w.window});
      if (wp != plan->windows.end()) {
        for (const auto& cl : wp->second.classes) classes[cl.first] = cl.second;
        expects = &wp->second.expects;
      }
    } else {
      for (const GroupPlan& g : plan->groups)
        if (g.bank == unit.bank && g.first == w.window && g.last == w.last_window) expects = &g.expects;
    }
    for (const auto& cl : classes) {
      const std::set<std::string> members(cl.second.begin(), cl.second.end());
      int n = 0;
      std::set<std::string> variants;
      for (const auto& c : w.cases) {
        const std::string& v = variants_of[c.first];
        if (members.count(c.second.form) || members.count(v)) {
          ++n;
          variants.insert(v);
        }
      }
      f["class \"" + cl.first + "\""] = std::to_string(n);
      f["class-variants \"" + cl.first + "\""] = std::to_string(variants.size());
    }
    // Sums of prefix groups and cases calling any of several functions, as the plan names them.
    if (expects)
      for (const Expect& e : *expects) {
        std::vector<std::string> members;
        if (e.name == "prefix-groups" && parse_plus_key(e.args[0], [](const std::string& g) { return is_prefix_group(g); }, members)) {
          int n = 0;
          for (const std::string& m : members) n += group.count(m) ? group[m] : 0;
          f[figure_key(e)] = std::to_string(n);
        }
        if (e.name == "calls-any" && parse_plus_key(e.args[0], [](const std::string& g) { return !g.empty(); }, members)) {
          const std::set<std::string> fs(members.begin(), members.end());
          int n = 0;
          for (const auto& c : w.cases) {
            bool any = false;
            for (const auto& kv : facts_of(c.second).calls) any = any || fs.count(kv.first);
            n += any;
          }
          f[figure_key(e)] = std::to_string(n);
        }
      }
    // Port ranges that the plan's figures name.
    if (expects)
      for (const Expect& e : *expects) {
        if (e.name != "port-in-at" && e.name != "port-out-at") continue;
        int plo = 0, phi = 0;
        if (!parse_port_key(e.args[0], plo, phi)) continue;
        const std::map<int, int>& by = e.name == "port-in-at" ? in_by_port : out_by_port;
        int n = 0;
        for (const auto& kv : by) n += kv.first >= plo && kv.first <= phi ? kv.second : 0;
        f[figure_key(e)] = std::to_string(n);
      }
  }
  return f;
}

Window group_window(const Unit& unit, int first, int last) {
  Window g;
  g.bank = unit.bank;
  g.window = first;
  g.last_window = last;
  g.kind = WindowKind::Sparse;
  for (const Window& w : unit.windows) {
    if (w.window < first || w.window > last) continue;
    g.cases.insert(w.cases.begin(), w.cases.end());
    g.filler_not_rst += w.filler_not_rst;
    g.entries += w.entries;
    g.entry_addrs.insert(w.entry_addrs.begin(), w.entry_addrs.end());
  }
  return g;
}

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

std::string figure_key(const Expect& e) {
  const FigureDef* def = figure_def(e.name);
  if (!def || def->key == FigureDef::NoKey) return e.name;
  std::string k = e.args[0];
  // Keys in the generated figures' own spelling: ports in capitals, costs without leading zeros.
  if (e.name == "port-in-at" || e.name == "port-out-at" || e.name == "stores-to")
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (e.name == "t-states") {
    const size_t d = k.find('/');
    k = d == std::string::npos ? std::to_string(std::stol(k))
                               : std::to_string(std::stol(k.substr(0, d))) + "/" + std::to_string(std::stol(k.substr(d + 1)));
  }
  if (e.name == "family-calls" && e.args.size() > 1) k += " " + e.args[1];
  return e.name + " " + k;
}

std::string figure_value(const Expect& e) {
  const FigureDef* def = figure_def(e.name);
  std::vector<std::string> v = e.args;
  if (def && def->key != FigureDef::NoKey) v.erase(v.begin());
  if (e.name == "family-calls" && v.size() > 1) v.erase(v.begin());
  auto joined = [](const std::vector<std::string>& x) {
    std::string s;
    for (const auto& a : x) s += (s.empty() ? "" : " ") + a;
    return s;
  };
  switch (def ? def->value : FigureValue::Count) {
    case FigureValue::Helpers: {
      uint32_t m = 0;
      for (const auto& a : v)
        if (a != "none") m |= 1u << helper_by_name(a);
      return helper_list(m);
    }
    case FigureValue::Address:
      if (v[0] == "none") return "none";
      return h4(static_cast<int>(std::stoul(v[0], nullptr, 16)));
    case FigureValue::AddressList: {
      if (v.size() == 1 && v[0] == "none") return "none";
      std::set<int> s;
      for (const auto& a : v) s.insert(static_cast<int>(std::stoul(a, nullptr, 16)));
      return address_list(std::vector<int>(s.begin(), s.end()));
    }
    case FigureValue::RangeList: {
      if (v.size() == 1 && v[0] == "none") return "none";
      std::set<std::pair<int, int>> s;
      for (const auto& a : v) {
        const size_t d = a.find('-');
        s.insert({static_cast<int>(std::stoul(a.substr(0, d), nullptr, 16)), static_cast<int>(std::stoul(a.substr(d + 1), nullptr, 16))});
      }
      std::string out;
      for (const auto& r : s) out += (out.empty() ? "" : " ") + h4(r.first) + "-" + h4(r.second);
      return out;
    }
    case FigureValue::Costs: {
      std::set<std::string> s;
      for (const auto& a : v) {
        const size_t d = a.find('/');
        s.insert(d == std::string::npos ? std::to_string(std::stol(a))
                                        : std::to_string(std::stol(a.substr(0, d))) + "/" + std::to_string(std::stol(a.substr(d + 1))));
      }
      return joined(std::vector<std::string>(s.begin(), s.end()));
    }
    case FigureValue::Lengths: {
      std::vector<long> n;
      for (const auto& a : v) n.push_back(std::stol(a));
      while (!n.empty() && n.back() == 0) n.pop_back();
      std::string s;
      for (size_t i = 0; i < n.size(); ++i) s += (i ? " " : "") + std::to_string(n[i]);
      return s.empty() ? "0" : s;
    }
    case FigureValue::CountList: {
      if (v.size() == 1 && v[0] == "none") return "none";
      std::vector<std::string> n;
      for (const auto& a : v) n.push_back(std::to_string(std::stol(a)));
      return joined(n);
    }
    case FigureValue::Counts16: {
      std::vector<std::string> n;
      for (const auto& a : v) n.push_back(std::to_string(std::stol(a)));
      return joined(n);
    }
    default:
      return std::to_string(std::stol(v[0]));
  }
}

}  // namespace qrc
