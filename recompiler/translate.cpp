#include "recompiler/translate.h"

#include "runtime/crc32.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>

#include "recompiler/files.h"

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
  return decode(addr, [&](int k) { return img.at(base + static_cast<uint64_t>(k)); }, rule_at(plan, bank, addr));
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
    if (has_sparse_slot2) entries = plan.slot2_entries;
    auto bp = plan.banks.find(b);
    if (bp != plan.banks.end()) entries.insert(entries.end(), bp->second.entries.begin(), bp->second.entries.end());
    for (uint16_t e : entries) {
      auto it = wins.find(e >> 10);
      if (it != wins.end()) ++it->second.entries;
    }
    std::deque<uint16_t> work(entries.begin(), entries.end());
    while (!work.empty()) {
      const uint16_t a = work.front();
      work.pop_front();
      auto it = wins.find(a >> 10);
      if (it == wins.end()) {
        ++t.dropped;
        continue;
      }
      Window& w = it->second;
      if (w.kind == WindowKind::Exhaustive || w.cases.count(a) || no_case(plan, b, a)) continue;
      Insn in = decode_at(img, plan, b, a);
      const int slot = a >> 14;
      if (in.falls_through) {
        const uint32_t n = static_cast<uint32_t>(a) + static_cast<uint32_t>(in.len());
        if (n <= 0xFFFF && static_cast<int>(n >> 14) == slot) work.push_back(static_cast<uint16_t>(n));
      }
      if (in.target >= 0 && (in.target >> 14) == slot) work.push_back(static_cast<uint16_t>(in.target));
      w.cases[a] = in;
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

std::string h4(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

std::string helper_list(uint32_t mask) {
  std::string s;
  for (int h = 0; h < H_COUNT; ++h)
    if (mask & (1u << h)) s += (s.empty() ? "" : " ") + std::string(helper_name(h));
  return s.empty() ? "none" : s;
}

}  // namespace

Figures window_figures(const Unit& unit, const Window& w) {
  Figures f;
  const int lo = w.window * 0x400, hi = lo + 0x3FF;
  f["cases"] = std::to_string(w.cases.size());
  f["without-case"] = std::to_string(1024 - w.cases.size());
  if (w.cases.empty()) {
    f["first"] = f["last"] = "none";
    f["holes"] = "0";
  } else {
    const int first = w.cases.begin()->first, last = w.cases.rbegin()->first;
    f["first"] = h4(first);
    f["last"] = h4(last);
    f["holes"] = std::to_string(last - first + 1 - static_cast<int>(w.cases.size()));
  }
  // Every case of the unit, to find cases that begin inside an earlier case's bytes.
  std::map<uint16_t, int> lens;
  for (const Window& o : unit.windows)
    for (const auto& c : o.cases) lens[c.first] = c.second.len();
  long compared = 0;
  int inside = 0, past = 0, pin = 0, pout = 0, two = 0, r2 = 0;
  std::vector<int> bylen;
  std::set<int> covered;
  uint32_t helpers = 0;
  std::map<int, int> fam;
  std::map<std::string, int> form;
  for (const auto& c : w.cases) {
    const Insn& in = c.second;
    compared += in.len();
    if (static_cast<int>(bylen.size()) < in.len()) bylen.resize(in.len(), 0);
    ++bylen[in.len() - 1];
    for (int k = 0; k < in.len(); ++k) covered.insert(c.first + k);
    if (c.first + in.len() - 1 > hi) ++past;
    pin += in.port_in;
    pout += in.port_out;
    two += in.t_taken >= 0;
    r2 += in.rstep >= 2;
    helpers |= in.helpers;
    ++fam[in.family];
    ++form[in.form];
    auto it = lens.lower_bound(static_cast<uint16_t>(std::max(0, c.first - 64)));
    for (; it != lens.end() && it->first < c.first; ++it)
      if (it->first + it->second > c.first) {
        ++inside;
        break;
      }
  }
  (void)lo;
  f["compared"] = std::to_string(compared);
  f["covered"] = std::to_string(covered.size());
  while (!bylen.empty() && bylen.back() == 0) bylen.pop_back();
  std::string ls;
  for (size_t i = 0; i < bylen.size(); ++i) ls += (i ? " " : "") + std::to_string(bylen[i]);
  f["lengths"] = ls.empty() ? "0" : ls;
  f["inside"] = std::to_string(inside);
  f["past-end"] = std::to_string(past);
  f["port-in"] = std::to_string(pin);
  f["port-out"] = std::to_string(pout);
  f["two-cost"] = std::to_string(two);
  f["r2"] = std::to_string(r2);
  f["helpers"] = helper_list(helpers);
  f["entries"] = std::to_string(w.entries);
  f["filler-not-rst"] = std::to_string(w.filler_not_rst);
  for (const auto& kv : fam) f["family \"" + std::string(family_name(kv.first)) + "\""] = std::to_string(kv.second);
  for (const auto& kv : form) f["form \"" + kv.first + "\""] = std::to_string(kv.second);
  return f;
}

Figures unit_figures(const Unit& unit) {
  Figures f;
  f["unit-cases"] = std::to_string(unit.cases());
  f["unit-windows"] = std::to_string(unit.windows.size());
  f["unit-helpers"] = helper_list(unit.helpers());
  return f;
}

Figures total_figures(const Translation& t) {
  Figures f;
  int cases = 0, windows = 0;
  for (const Unit& u : t.units) {
    cases += u.cases();
    windows += static_cast<int>(u.windows.size());
  }
  f["total-cases"] = std::to_string(cases);
  f["total-windows"] = std::to_string(windows);
  return f;
}

std::string figure_key(const Expect& e) {
  if (e.name == "family" || e.name == "form") return e.name + " " + e.args[0];
  return e.name;
}

std::string figure_value(const Expect& e) {
  if (e.name == "family" || e.name == "form") return std::to_string(std::stol(e.args[1]));
  if (e.name == "helpers" || e.name == "unit-helpers") {
    uint32_t m = 0;
    for (const auto& a : e.args)
      if (a != "none") m |= 1u << helper_by_name(a);
    return helper_list(m);
  }
  if (e.name == "first" || e.name == "last") {
    if (e.args[0] == "none") return "none";
    return h4(static_cast<int>(std::stoul(e.args[0], nullptr, 16)));
  }
  if (e.name == "lengths") {
    std::vector<long> v;
    for (const auto& a : e.args) v.push_back(std::stol(a));
    while (!v.empty() && v.back() == 0) v.pop_back();
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + std::to_string(v[i]);
    return s.empty() ? "0" : s;
  }
  return std::to_string(std::stol(e.args[0]));
}

}  // namespace qrc
