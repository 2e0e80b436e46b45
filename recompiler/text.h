// Hexadecimal and decimal text for the recompiler's units, reports and messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qrc {

// `v` in `digits` upper-case hexadecimal digits, zero-padded.
inline std::string hx(uint32_t v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// An address: the low 16 bits of `v` in four digits.
inline std::string h4(uint32_t v) { return hx(v & 0xFFFF, 4); }

// A bank or window number in two decimal digits, as the units' names write it (bank03_chunk07).
inline std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace qrc
