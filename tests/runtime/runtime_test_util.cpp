/*
 * Gives each runtime test a folder of its own and a freshly powered-on machine, and supplies the
 * images, files and steps the tests work with. The fixture enters the folder first and powers on
 * second, because power-on reads and deletes files by relative name. The file helpers use the same
 * working directory, so what a test writes is what the runtime finds there. The machine itself
 * lives in globals shared by the whole process, which is why setup resets it.
 */
#include "runtime_test_util.h"

#include "common/crc32.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

void enter_scratch_dir(const std::string &name) {
#ifdef _WIN32
    // The result is ignored because the folder may be left from an earlier run; entering it is the
    // real check.
    _mkdir(name.c_str());
    ASSERT_EQ(_chdir(name.c_str()), 0);
#else
    mkdir(name.c_str(), 0755);
    ASSERT_EQ(chdir(name.c_str()), 0);
#endif
    // A manifest left by an earlier run would be reloaded at power-on and suppress the lines a
    // test expects.
    std::remove("dispatch_manifest.txt");
    std::remove("dispatch_misses.log");
}

void leave_scratch_dir() {
#ifdef _WIN32
    (void)_chdir("..");
#else
    (void)!chdir("..");
#endif
}

std::vector<uint8_t> make_image(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    // A xorshift generator, so equal seeds give equal images on every platform. A state of zero
    // would stay zero; the added 1 makes seed 0 start from 1.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 8);
    }
    return v;
}

void force_crc32(std::vector<uint8_t> &image, uint32_t target) {
    quivra::crc32_force(image.data(), image.size(), target);
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may hand out a null pointer, which fwrite must not be given.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered data may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool write_text(const std::string &path, const std::string &text) {
    // Goes through the binary writer, so a "\r\n" in a test's text is stored exactly, on Windows
    // too.
    return write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> v;
    FILE *f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty; file_exists tells the two apart.
    if (!f) return v;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    std::fclose(f);
    return v;
}

std::string read_text(const std::string &path) {
    // Text mode: a file written as text reads back with its lines as written (on Windows the
    // CR LF line ends come back as LF).
    std::string s;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void remove_file(const std::string &path) { std::remove(path.c_str()); }

void set_env(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void install_image(const std::vector<uint8_t> &image) {
    ASSERT_TRUE(write_file("cartridge.bin", image));
    ASSERT_EQ(glue_load_rom("cartridge.bin"), 1);
    remove_file("cartridge.bin");
}

void nop_in_bank0() {
    seam_account(1, 4);
    // Keeps the program counter below 0x4000: 0x4000 wraps to 0x0000.
    g_z80.pc &= 0x3FFF;
}

void power_on(int32_t gg_mode, uint64_t frame_limit) {
    // Seams and callbacks from the previous test go before glue_init, so none of them can run in
    // the new session.
    seam_clear();
    glue_set_frame_callback(nullptr);
    glue_set_audio_sink(nullptr);
    glue_set_input_cb(nullptr);
    glue_require_native(1);
    glue_init(gg_mode, frame_limit);
}

void RuntimeTest::SetUp() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("scratch_") + info->test_suite_name() + "_" + info->name();
    // Parameterised tests have slashes in their names, which would ask for nested folders, and
    // only one level is created.
    for (char &c : name)
        if (c == '/') c = '_';
    enter_scratch_dir(name);
    g_enter_pos = 0;  // the trail lives for the process; each test starts with it empty
    power_on();
}

void RuntimeTest::TearDown() { leave_scratch_dir(); }
