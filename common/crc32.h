// CRC-32 (IEEE: reflected, polynomial 0xEDB88320, initial register and final XOR 0xFFFFFFFF),
// the one implementation of the project: the runtime (image check, checksums, PNG chunks), the
// recompiler, the headless runner, the demo cartridge's packer and the tests include it.
// Header-only and free of other project code, so host tools use it without linking the runtime.
#ifndef QUIVRA_COMMON_CRC32_H
#define QUIVRA_COMMON_CRC32_H

#include <stddef.h>
#include <stdint.h>

namespace quivra {

constexpr uint32_t kCrc32Poly = 0xEDB88320u;

struct Crc32Table {
    uint32_t entry[256];
    constexpr Crc32Table() : entry() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? kCrc32Poly ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};
inline constexpr Crc32Table kCrc32Table{};

// The raw register after `size` more bytes, without the initial and final XOR: a CRC taken
// over pieces starts from 0xFFFFFFFF, feeds each piece and inverts the register at the end.
inline uint32_t crc32_update(uint32_t reg, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) reg = kCrc32Table.entry[(reg ^ p[i]) & 0xFFu] ^ (reg >> 8);
    return reg;
}

// The CRC-32 of `size` bytes (0 for none).
inline uint32_t crc32(const void *data, size_t size) {
    return crc32_update(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

// Rewrites data[size-4 .. size-1] so that crc32(data, size) == target; size must be at least 4.
// Feeding a 32-bit word w into register s gives f(s ^ w), f being 32 zero-input steps, which is
// invertible (the polynomial has bit 31 set; a set top bit can only come from the polynomial
// branch, whose low bit was 1), so w = s ^ f^-1(the wanted register).
inline void crc32_force(uint8_t *data, size_t size, uint32_t target) {
    const uint32_t s = crc32_update(0xFFFFFFFFu, data, size - 4);
    uint32_t r = target ^ 0xFFFFFFFFu;
    for (int k = 0; k < 32; ++k) r = (r & 0x80000000u) ? ((r ^ kCrc32Poly) << 1) | 1u : r << 1;
    const uint32_t w = r ^ s;
    for (int i = 0; i < 4; ++i) data[size - 4 + i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace quivra

#endif
