/*
 * Loads a cartridge image and turns it, under the plan's rules, into sixteen units of decoded
 * instructions, one per 16 KB bank. Each unit is divided into 1 KB windows that map addresses to
 * cases. Exhaustive windows are decoded at each address, while the others start from entry
 * addresses and follow successors, and filler windows then get their gaps filled. Once a unit's
 * windows are complete they are indexed by which window leads to which address. Last, the slot-2
 * targets named by the code of banks 0 and 1 are gathered across units.
 */
#include "recompiler/translate.h"
#include "recompiler/text.h"

#include "common/crc32.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <set>

#include "recompiler/files.h"

namespace qrc {

uint32_t crc32(const uint8_t* p, size_t n) { return quivra::crc32(p, n); }

// The image is written only after the read and the size check succeed, so on false it is left as
// it was. The CRC is taken from the stored bytes and so has to follow their assignment.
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
  return true;
}


// The union of the helper masks of all cases: a bit is set when at least one case needs that
// helper.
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

// The most specific rule wins: an override for this exact bank and address, then the rule of its 1
// KB window, then the plan's default. Among several overrides for one address the first listed is
// taken.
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
  // The bank picks the 16 KB block and the low 14 bits the place in it, whichever slot the address
  // lies in: bank 3 at 0x8123 reads image offset 0xC000 + 0x0123 = 0xC123.
  const uint64_t base = static_cast<uint64_t>(bank) * 0x4000 + (addr & 0x3FFF);
  Insn in = decode(addr, [&](int k) { return img.at(base + static_cast<uint64_t>(k)); }, rule_at(plan, bank, addr));
  // Rendering overrides of this address: the bytes the case compares (and so the next PC), its
  // cost, its R step.
  for (const Override& o : plan.overrides) {
    if (o.bank != bank || o.addr != addr) continue;
    if (o.kind == Override::Length) {
      // The bytes are read again from the image because a longer length needs bytes the decoder
      // did not keep. The target and the other decoded fields stay as they were.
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

// Window 32 starts at 32 * 0x400 = 0x8000.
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
      // The counter is an int because window 63 ends at 0x10000, which a 16-bit counter could not
      // reach.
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
          // Successors stay in the 16 KB slot of their instruction: a 3-byte instruction at 0xBFFE
          // would go on at 0xC001, in slot 3, and is not followed. These are not counted as
          // dropped. The 32-bit argument keeps 0x10000 from wrapping to 0.
          if (n > 0xFFFF || static_cast<int>(n >> 14) != slot) return;
          if (cov.kind == Coverage::Linear && static_cast<int>(n >> 10) != w.window) return;
          if (cov.kind == Coverage::Range && (n < cov.lo || n > cov.hi)) {
            if (dropped) ++*dropped;
            return;
          }
          work.push_back(static_cast<uint16_t>(n));
        };
        // Skipping a kind cuts only the fall-through after it; a skipped CALL still has its target
        // followed.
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
      // Indexing by window creates no new entry here, since the walk decodes only addresses whose
      // window the plan lists.
      for (auto& kv : decoded) wins[kv.first >> 10].cases[kv.first] = kv.second;
    }
    bool any_decoded = false;
    for (auto& kv : wins) any_decoded = any_decoded || kv.second.kind != WindowKind::Exhaustive;
    if (any_decoded) {
      // Each set is compared with u.decoded: an address missing from it is reached only by going
      // on after that kind of instruction.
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
        // Cases the walk already placed are kept. Addresses added here do not enter u.decoded,
        // which still holds just the reached ones.
        if (!w.cases.count(ad) && !no_case(plan, b, ad)) w.cases[ad] = decode_at(img, plan, b, ad);
      }
    }
    // The windows are copied into the unit in ascending order, so their cases must be complete by
    // now, and the index is built from these copies.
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

// Tables over the 64 KB address space. In the window tables -1 means nothing leads there;
// otherwise they hold the first window found, and the matching "several" flag is set once a
// different window leads there too.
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
        // Window numbers run to 63 (0xFFFF >> 10), so they fit a signed byte beside the -1 marker.
        if (x.target_from[to[1]] < 0) x.target_from[to[1]] = static_cast<int8_t>(o.window);
        else if (x.target_from[to[1]] != o.window) x.target_several[to[1]] = 1;
      }
      // Here fall-through and target count alike, unlike target_from, which records targets alone.
      for (int a : to) {
        if (a < 0 || a > 0xFFFF) continue;
        if (x.from[a] < 0) x.from[a] = static_cast<int8_t>(o.window);
        else if (x.from[a] != o.window) x.several[a] = 1;
      }
    }
  return x;
}

}  // namespace qrc
