// Fixed facts of the demo cartridge's image that the packer and the tests check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace democart {

constexpr size_t kBankSize = 16384;
constexpr int kBankCount = 16;
constexpr size_t kImageSize = kBankSize * kBankCount;  // 262,144
constexpr uint32_t kImageCrc = 0x01D67C0Bu;

// Every bank ends with a trailer at bank offset 3FF0: "DEMO-BANK", two decimal digits, the bank
// number as a byte, then four bytes (FF, or the CRC patch in the last bank).
constexpr size_t kTrailerOffset = 0x3FF0;
constexpr size_t kTrailerTextSize = 12;

// True when the 16,384 bytes at bank hold bank n's trailer.
inline bool trailer_ok(const uint8_t* bank, int n) {
  static const char kText[] = "DEMO-BANK";
  const uint8_t* t = bank + kTrailerOffset;
  for (int i = 0; i < 9; ++i)
    if (t[i] != static_cast<uint8_t>(kText[i])) return false;
  return t[9] == '0' + n / 10 && t[10] == '0' + n % 10 && t[11] == n;
}

}  // namespace democart
