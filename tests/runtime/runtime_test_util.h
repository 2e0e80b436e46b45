// Shared helpers of the runtime tests: scratch folders, cartridge images, power-on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/dispatch_seam.h"
#include "runtime/glue.h"
#include "runtime/machine.h"

// Makes `name` (under the current folder) the current folder, emptied of the runtime's
// files; leave_scratch_dir goes back.
void enter_scratch_dir(const std::string &name);
void leave_scratch_dir();

// A pseudo-random image of `size` bytes.
std::vector<uint8_t> make_image(size_t size, uint32_t seed);
// Chooses the last four bytes so that the CRC-32 of the whole image is `target`.
void force_crc32(std::vector<uint8_t> &image, uint32_t target);

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
bool write_text(const std::string &path, const std::string &text);
std::vector<uint8_t> read_file(const std::string &path);
std::string read_text(const std::string &path);  // in text mode
bool file_exists(const std::string &path);
void remove_file(const std::string &path);
// Sets an environment variable (both platforms).
void set_env(const char *name, const char *value);

// Installs `image` as the cartridge through glue_load_rom.
void install_image(const std::vector<uint8_t> &image);

// A NOP that wraps from 3FFF back to 0000, so a run of NOPs never leaves bank 0.
void nop_in_bank0();

// Power-on with no callbacks, native-only on and an empty seam.
void power_on(int32_t gg_mode = 0, uint64_t frame_limit = 0);

// Fixture: a scratch folder per test, then power_on.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
