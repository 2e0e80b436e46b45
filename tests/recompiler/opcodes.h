// Every Z80 instruction behind at most one prefix, for the tests of the form table and the
// renderer: unprefixed, CB, ED, DD/FD (not before another prefix byte, which would make a
// chain), DD/FD CB d op. Operand bytes are fixed; the instruction sits at 1000.
#pragma once

#include <cstdint>
#include <vector>

#include "recompiler/decode.h"

inline std::vector<std::vector<uint8_t>> every_opcode() {
  std::vector<std::vector<uint8_t>> all;
  for (int o = 0; o < 256; ++o) {
    if (o == 0xCB || o == 0xED || o == 0xDD || o == 0xFD) continue;
    all.push_back({static_cast<uint8_t>(o), 0x05, 0x80});
  }
  for (int o = 0; o < 256; ++o) all.push_back({0xCB, static_cast<uint8_t>(o)});
  for (int o = 0; o < 256; ++o) all.push_back({0xED, static_cast<uint8_t>(o), 0x00, 0x80});
  for (int x : {0xDD, 0xFD}) {
    for (int o = 0; o < 256; ++o) {
      if (o == 0xCB || o == 0xED || o == 0xDD || o == 0xFD) continue;
      all.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(o), 0x05, 0x80});
    }
    for (int o = 0; o < 256; ++o) all.push_back({static_cast<uint8_t>(x), 0xCB, 0x05, static_cast<uint8_t>(o)});
  }
  return all;
}

inline qrc::Insn dec(std::vector<uint8_t> b, qrc::ChainRule rule = qrc::ChainRule::Full) {
  b.resize(64, 0x00);
  return qrc::decode(0x1000, [&](int k) { return b[static_cast<size_t>(k)]; }, rule);
}
