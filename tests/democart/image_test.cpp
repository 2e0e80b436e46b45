// The assembled demo cartridge image: size, CRC, and the contents of each bank where the
// memory layout (democart/README.md) puts them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "layout.h"
#include "common/crc32.h"

namespace {

using democart::kBankSize;

std::vector<uint8_t> load_image() {
  std::vector<uint8_t> data;
  std::FILE* f = std::fopen(DEMOCART_IMAGE, "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

class DemoImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image_ = new std::vector<uint8_t>(load_image()); }
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
  }
  // Byte at a Z80 address of a bank as the bank runs (slot 0, 1 or 2 base).
  static uint8_t at(int bank, uint32_t addr) {
    return (*image_)[bank * kBankSize + (addr & 0x3FFF)];
  }
  static bool same(int bank_a, uint32_t a, int bank_b, uint32_t b, size_t n) {
    return std::memcmp(&(*image_)[bank_a * kBankSize + (a & 0x3FFF)],
                       &(*image_)[bank_b * kBankSize + (b & 0x3FFF)], n) == 0;
  }
  static bool all_ff(int bank, uint32_t from, uint32_t to) {  // [from, to)
    for (uint32_t a = from; a < to; ++a)
      if (at(bank, a) != 0xFF) return false;
    return true;
  }
  static std::vector<uint8_t>* image_;
};
std::vector<uint8_t>* DemoImage::image_ = nullptr;

TEST_F(DemoImage, HasTheAcceptedSizeAndCrc) {
  ASSERT_EQ(image_->size(), democart::kImageSize) << DEMOCART_IMAGE;
  EXPECT_EQ(quivra::crc32(image_->data(), image_->size()), democart::kImageCrc);
}

TEST_F(DemoImage, EveryBankEndsWithItsOwnTrailer) {
  ASSERT_EQ(image_->size(), democart::kImageSize);
  for (int n = 0; n < democart::kBankCount; ++n) {
    EXPECT_TRUE(democart::trailer_ok(image_->data() + n * kBankSize, n)) << "bank " << n;
    if (n != 15) {
      EXPECT_TRUE(all_ff(n, 0x3FFC, 0x4000)) << "bank " << n;
    }
  }
}

TEST_F(DemoImage, VectorsAndEntriesLandWhereTheLayoutSays) {
  ASSERT_EQ(image_->size(), democart::kImageSize);
  // Bank 0: DI, IM 1, JP at reset; JP at the interrupt vector; PUSH AF at the pause vector;
  // RST 20h is a JP to the far-call trampoline.
  EXPECT_EQ(at(0, 0x0000), 0xF3);
  EXPECT_EQ(at(0, 0x0001), 0xED);
  EXPECT_EQ(at(0, 0x0002), 0x56);
  EXPECT_EQ(at(0, 0x0038), 0xC3);
  EXPECT_EQ(at(0, 0x0066), 0xF5);
  EXPECT_EQ(at(0, 0x0020), 0xC3);
  // Jump tables: bank 1 at 4000 (four entries) and each slot-2 code bank at 8000.
  // Targets stay inside the bank's code windows (bank 1: 4000-4BFF; slot 2: 8000-87FF).
  struct table { int bank; uint32_t base; int entries; uint32_t code_end; };
  const table tables[] = {{1, 0x4000, 4, 0x4C00},  {2, 0x8000, 4, 0x8800}, {3, 0x8000, 2, 0x8800},
                          {4, 0x8000, 2, 0x8800},  {5, 0x8000, 3, 0x8800}, {6, 0x8000, 1, 0x8800},
                          {7, 0x8000, 1, 0x8800},  {10, 0x8000, 1, 0x8800},
                          {15, 0x8000, 1, 0x8400}};
  for (const table& t : tables)
    for (int e = 0; e < t.entries; ++e) {
      const uint32_t a = t.base + 3 * e;
      EXPECT_EQ(at(t.bank, a), 0xC3) << "bank " << t.bank << " entry " << std::hex << a;
      const uint32_t target = at(t.bank, a + 1) | at(t.bank, a + 2) << 8;
      EXPECT_GE(target, t.base) << "bank " << t.bank;
      EXPECT_LT(target, t.code_end) << "bank " << t.bank;
    }
  // Bank 10: the instruction at 83FE (LD HL,(nn)) ends in the next window.
  EXPECT_EQ(at(10, 0x83FE), 0x2A);
  EXPECT_EQ(at(10, 0x83FF), 0x1C);
  EXPECT_EQ(at(10, 0x8400), 0xC0);
}

// The routine workout of window 2 (democart/README.md, "Routines"): the restart chains and the
// computed jumps sit where the routine list says.
TEST_F(DemoImage, RoutineWorkoutLandsWhereTheRoutineListSays) {
  ASSERT_EQ(image_->size(), democart::kImageSize);
  // RST 28h and RST 30h run chains of RST 38H (FF) up to the interrupt vector.
  EXPECT_TRUE(all_ff(0, 0x0023, 0x0038));
  // RST 30h and RST 28h in `routines`; the CALL NZ of the line path.
  EXPECT_EQ(at(0, 0x0805), 0xF7);
  EXPECT_EQ(at(0, 0x0816), 0xEF);
  EXPECT_EQ(at(0, 0x00B8), 0xC4);
  // JP (HL) in run_task (tail form) and in task_indirect (call form, after PUSH BC).
  EXPECT_EQ(at(0, 0x082F), 0xE9);
  EXPECT_EQ(at(0, 0x0886), 0xC5);
  EXPECT_EQ(at(0, 0x0887), 0xE9);
  // The task table at 0830 names the four task entries.
  const uint32_t tasks[] = {0x0838, 0x0848, 0x0862, 0x0876};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(at(0, 0x0830 + 2 * i) | at(0, 0x0831 + 2 * i) << 8, tasks[i]) << "task " << i;
  // OTIR with B = 0 (LD BC,00BE before it), LDIR with BC = 1, EI before CALL wait_tick.
  EXPECT_EQ(at(0, 0x0840), 0x01);
  EXPECT_EQ(at(0, 0x0841), 0xBE);
  EXPECT_EQ(at(0, 0x0842), 0x00);
  EXPECT_EQ(at(0, 0x0843), 0xED);
  EXPECT_EQ(at(0, 0x0844), 0xB3);
  EXPECT_EQ(at(0, 0x085B), 0x01);
  EXPECT_EQ(at(0, 0x085C), 0x00);
  EXPECT_EQ(at(0, 0x085E), 0xB0);
  EXPECT_EQ(at(0, 0x08A0), 0xFB);
  EXPECT_EQ(at(0, 0x08A1), 0xCD);
  EXPECT_EQ(at(0, 0x08A2) | at(0, 0x08A3) << 8, 0x08ADu);
  EXPECT_TRUE(all_ff(0, 0x08B2, 0x0C00));
}

TEST_F(DemoImage, DataAndFillerRegions) {
  ASSERT_EQ(image_->size(), democart::kImageSize);
  // Bank 0 data: the VDP register table opens window 4; palette at 1010.
  EXPECT_EQ(at(0, 0x1000), 0x36);
  EXPECT_EQ(at(0, 0x1010), 0x00);
  EXPECT_TRUE(all_ff(0, 0x1400, 0x3FF0));
  EXPECT_TRUE(all_ff(1, 0x5000, 0x7FF0));
  // Bank 8: pattern 0 is blank, the patterns fill the first kilobyte, the rest is filler.
  for (uint32_t a = 0; a < 32; ++a) EXPECT_EQ(at(8, 0x8000 + a), 0x00);
  EXPECT_TRUE(all_ff(8, 0x8400, 0xBFF0));
  // Bank 9: the name table at bank offset 0400-0AFF; entry 0 is pattern 1, high byte 0.
  EXPECT_TRUE(all_ff(9, 0x8000, 0x8400));
  EXPECT_EQ(at(9, 0x8400), 0x01);
  EXPECT_EQ(at(9, 0x8401), 0x00);
  EXPECT_TRUE(all_ff(9, 0x8B00, 0xBFF0));
  // Banks 11-14 hold nothing but their trailers.
  for (int n = 11; n <= 14; ++n) EXPECT_TRUE(all_ff(n, 0x8000, 0xBFF0)) << "bank " << n;
  // Slot-2 code banks keep code in 8000-87FF and tables in 9000-93FF only.
  for (int n : {2, 3, 4, 5, 6, 7, 10, 15}) {
    EXPECT_TRUE(all_ff(n, 0x8800, 0x9000)) << "bank " << n;
    EXPECT_TRUE(all_ff(n, 0x9400, 0xBFF0)) << "bank " << n;
  }
}

TEST_F(DemoImage, PositionIndependentRoutinesAreSingleCopies) {
  ASSERT_EQ(image_->size(), democart::kImageSize);
  // pi_mix (bank 0, 0C00; run also at 8C00) and pi_sum (bank 1, 4800; run also at 8800) end
  // with RET and are followed by filler.
  EXPECT_EQ(at(0, 0x0C00), 0x0E);  // LD C,n
  EXPECT_EQ(at(1, 0x4800), 0xAF);  // XOR A
  EXPECT_TRUE(all_ff(0, 0x0C0B, 0x1000));
  EXPECT_TRUE(all_ff(1, 0x4808, 0x4C00));
}

// The CRC patch gives any buffer of four bytes or more the wanted CRC.
TEST(DemoCrc, ForceReachesTheTargetForAnyContent) {
  struct item { size_t size; uint8_t fill; uint32_t target; };
  const item items[] = {{4, 0x00, 0x01D67C0B}, {5, 0xFF, 0x01D67C0B}, {64, 0x5A, 0},
                        {1000, 0x00, 0xFFFFFFFF}, {262144, 0xFF, 0x01D67C0B}};
  for (const item& it : items) {
    std::vector<uint8_t> buf(it.size, it.fill);
    for (size_t i = 0; i < buf.size(); i += 7) buf[i] = static_cast<uint8_t>(i * 31);
    const std::vector<uint8_t> before(buf);
    quivra::crc32_force(buf.data(), buf.size(), it.target);
    EXPECT_EQ(quivra::crc32(buf.data(), buf.size()), it.target) << "size " << it.size;
    EXPECT_TRUE(std::equal(buf.begin(), buf.end() - 4, before.begin())) << "size " << it.size;
  }
  // The usual check value of CRC-32.
  const char* nine = "123456789";
  EXPECT_EQ(quivra::crc32(reinterpret_cast<const uint8_t*>(nine), 9), 0xCBF43926u);
}

}  // namespace
