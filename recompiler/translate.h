// From an image and a plan to the case sets of the sixteen bank units, and their figures.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recompiler/decode.h"
#include "recompiler/plan.h"

namespace qrc {

constexpr size_t kImageSize = 262144;

struct Image {
  std::string path;
  std::vector<uint8_t> data;
  uint32_t crc = 0;
  // Byte at an image offset; offsets past the end wrap, as the memory bus reduces them.
  uint8_t at(uint64_t off) const { return data[off % data.size()]; }
};

uint32_t crc32(const uint8_t* p, size_t n);
// Reads a cartridge image of exactly 262,144 bytes.
bool load_image(const std::string& path, Image& img, std::string& error);

struct Window {
  int bank = 0, window = 0;
  WindowKind kind = WindowKind::Exhaustive;
  std::map<uint16_t, Insn> cases;  // by address
  int filler_not_rst = 0;          // filler window: addresses that do not hold RST 38H
  int entries = 0;                 // entry addresses that lie in the window
  std::set<uint16_t> entry_addrs;  // the same addresses, once each
  int last_window = -1;            // a group of windows: window to last_window (for its figures)
};

// Who leads where in a unit, by address: for the figures of its windows.
struct UnitIndex {
  std::vector<uint8_t> len;   // length of the case at each address (0: none)
  std::vector<int8_t> from;   // window of a case that goes on into or targets the address (-1: none)
  std::vector<uint8_t> several;  // 1 when cases of two or more windows lead there
  std::vector<uint8_t> fallen;   // 1 when a case goes on (falls through) into the address
  std::vector<int8_t> target_from;      // window of a case that names the address as its static target (-1: none)
  std::vector<uint8_t> target_several;  // 1 when cases of two or more windows name it
};

struct Unit {
  int bank = 0;
  std::vector<Window> windows;  // in window order
  UnitIndex index;              // built by translate() once the cases are known
  // For RST, HALT and CALL: the addresses of the sparse and filler windows' decoding that are
  // still reached when the next address after that instruction (RST p, HALT, CALL nn) is not
  // followed. A key that is missing: not computed (the figure only-after is then 0).
  std::map<std::string, std::set<uint16_t>> reached_without;
  std::set<uint16_t> decoded;  // the addresses the decoding from the entries reached
  uint32_t helpers() const;
  int cases() const;
};

struct Translation {
  std::vector<Unit> units;           // 16, bank order
  std::vector<uint16_t> derived_slot2_entries;  // slot-2 targets decoded in windows 0-31
  int dropped = 0;                   // successors that fell outside the translated windows
};

Translation translate(const Image& img, const Plan& plan);
// The index of a unit's cases (translate() builds it; a unit made otherwise may call this).
UnitIndex index_unit(const Unit& unit);

}  // namespace qrc
