// CRC-32 (reflected, polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF) and the
// patch that gives a buffer a chosen CRC by rewriting its last four bytes. Header-only; used by
// the image packer and the tests of the demo cartridge.
#pragma once

#include <cstddef>
#include <cstdint>

namespace democart {

constexpr uint32_t kCrcPoly = 0xEDB88320u;

// Raw register update, without the initial and final XOR.
inline uint32_t crc32_update(uint32_t reg, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    reg ^= data[i];
    for (int k = 0; k < 8; ++k) reg = (reg & 1u) ? (reg >> 1) ^ kCrcPoly : reg >> 1;
  }
  return reg;
}

inline uint32_t crc32(const uint8_t* data, size_t size) {
  return crc32_update(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

// Rewrites data[size-4 .. size-1] so that crc32(data, size) == target. Needs size >= 4.
// Feeding a 32-bit word w into register s gives f(s ^ w) with f 32 zero-input steps, which is
// invertible (the polynomial has bit 31 set), so w = s ^ f^-1(wanted register).
inline void crc32_force(uint8_t* data, size_t size, uint32_t target) {
  const uint32_t s = crc32_update(0xFFFFFFFFu, data, size - 4);
  uint32_t r = target ^ 0xFFFFFFFFu;
  for (int k = 0; k < 32; ++k) r = (r & 0x80000000u) ? ((r ^ kCrcPoly) << 1) | 1u : r << 1;
  const uint32_t w = r ^ s;
  for (int i = 0; i < 4; ++i) data[size - 4 + i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace democart
