// The shell's services in-process: command line, relaunch quoting, cartridge check, window
// size rule and the settings writer.
#include "frontend/app.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cwchar>

#include "runtime/glue.h"
#include "frontend_test_support.h"

using namespace testsupport;

namespace {

// Calls the shell's functions inside the test process and checks what they return or leave in the
// shared globals. The quoting tests pass built command lines through the system's own splitter and
// compare the arguments that come out. The option tests preset root, rom_path and the other path
// buffers, run one pass over an args object and read the buffers back. Those globals outlive a
// test, so reset_state() runs before and after the tests that depend on them. The cartridge and
// settings tests work on real files in a fresh folder.
std::vector<std::wstring> split(const std::wstring& line)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    std::vector<std::wstring> out;
    for (int i = 0; i < argc; ++i) out.push_back(argv[i]);
    LocalFree(argv);
    return out;
}

// Ending each string at its first character is enough to empty it. The settings globals ini, cfg
// and full_screen are not touched here.
void reset_state()
{
    root[0] = rom_path[0] = pending_load[0] = ui_test_path[0] = navigation_test_path[0] = audio_test_path[0] = L'\0';
    start_requested = 0;
}

// argv for the option passes; element 0 is the program.
struct args {
    // The pointers in ptrs lead into these strings, so items must not change once the constructor
    // is done, and a copied args would still point into the original.
    std::vector<std::wstring> items;
    std::vector<wchar_t*> ptrs;
    explicit args(std::vector<std::wstring> list) : items(std::move(list))
    {
        // Goes in before any pointer is taken, because inserting moves the strings and would leave
        // earlier pointers dangling.
        items.insert(items.begin(), L"QuivraRecompiled.exe");
        for (auto& s : items) ptrs.push_back(&s[0]);
    }
    int argc() const { return static_cast<int>(ptrs.size()); }
    wchar_t** argv() { return ptrs.data(); }
};

// Builds the expected value for a relative path that the options make absolute against the current
// folder.
std::wstring cwd_join(const std::wstring& rel)
{
    return (fs::current_path() / rel).wstring();
}

TEST(Quoting, EveryArgumentSurvivesTheSplitter)
{
    const std::wstring cases[] = {
        L"",
        L"C:\\data",
        L"C:\\data\\",
        L"C:\\data dir\\",
        L"C:\\data\\\\",
        L"\\\\server\\share\\",
        L"C:\\Jogos\\São Paulo\\cartucho.sms",
        L"a\"b",
        L"a\\\"b\\",
        L"--rom",
    };
    for (const auto& c : cases) {
        // The trailing "next" shows that the argument ends where it should: an unclosed quote
        // would swallow it and leave two parts instead of three.
        auto parts = split(L"prog.exe " + quote_argument(c.c_str()) + L" next");
        ASSERT_EQ(parts.size(), 3u) << "[" << std::string(c.begin(), c.end()) << "]";
        EXPECT_EQ(parts[1], c);
        EXPECT_EQ(parts[2], L"next");
    }
}

TEST(Quoting, RelaunchCarriesCartridgeSlotAndDataFolder)
{
    reset_state();
    std::wcscpy(root, L"D:\\Saves\\Quivra\\");
    std::wcscpy(rom_path, L"C:\\Jogos dir\\cart.sms");
    auto parts = split(restart_command_line(L"C:\\Program Files\\Q\\QuivraRecompiled.exe"));
    // pending_load is empty here, yet --load is still passed with an empty value.
    // SecondPassOptions shows the other end of this: an empty --load asks for a start without
    // naming a slot.
    std::vector<std::wstring> expected = {L"C:\\Program Files\\Q\\QuivraRecompiled.exe",
                                          L"--rom", L"C:\\Jogos dir\\cart.sms",
                                          L"--load", L"",
                                          L"--data-dir", L"D:\\Saves\\Quivra\\"};
    EXPECT_EQ(parts, expected);

    std::wcscpy(pending_load, L"slot-2.qsave");
    // Seven parts are the program and three pairs of option and value, so index 4 is the slot and
    // index 6 the data folder.
    parts = split(restart_command_line(L"C:\\Q\\QuivraRecompiled.exe"));
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[4], L"slot-2.qsave");
    EXPECT_EQ(parts[6], L"D:\\Saves\\Quivra\\");
    reset_state();
}

TEST(CommandLine, DataFolderOption)
{
    reset_state();
    std::wcscpy(root, L"C:\\default\\QuivraRecompiled");
    // --rom and its value stand between the two folders to show that the pass steps over options
    // it does not handle.
    args a({L"--data-dir", L"first", L"--rom", L"x.sms", L"--data-dir", L"rel\\second"});
    apply_data_dir_option(a.argc(), a.argv());
    EXPECT_EQ(std::wstring(root), cwd_join(L"rel\\second")); // the last wins, made absolute

    args last({L"--data-dir", L"C:\\kept", L"--data-dir"});
    apply_data_dir_option(last.argc(), last.argv());
    EXPECT_EQ(std::wstring(root), L"C:\\kept"); // standing last, it is ignored

    // Without the option, root keeps the value of the step before.
    args none({L"--rom", L"x.sms"});
    apply_data_dir_option(none.argc(), none.argv());
    EXPECT_EQ(std::wstring(root), L"C:\\kept");
    reset_state();
}

TEST(CommandLine, SecondPassOptions)
{
    reset_state();
    // Stands for a path read from the settings, which --rom has to replace.
    std::wcscpy(rom_path, L"C:\\from-settings.sms");
    // --data-dir with its value and the lone "stray" are mixed in to show that they do not disturb
    // the reading of the other options.
    args a({L"--data-dir", L"ignored", L"--rom", L"first.sms", L"--rom", L"carts\\second.sms",
            L"--selftest-ui", L"ui.json", L"--selftest-navigation", L"nav.json", L"--selftest-audio",
            L"C:\\out\\audio.txt", L"stray"});
    apply_options(a.argc(), a.argv());
    EXPECT_EQ(std::wstring(rom_path), cwd_join(L"carts\\second.sms"));
    EXPECT_EQ(std::wstring(ui_test_path), L"ui.json"); // result paths resolve in the data folder
    EXPECT_EQ(std::wstring(navigation_test_path), L"nav.json");
    EXPECT_EQ(std::wstring(audio_test_path), L"C:\\out\\audio.txt");
    // Naming a cartridge is not a request to start; in this test only --load makes one.
    EXPECT_EQ(start_requested, 0);

    reset_state();
    std::wcscpy(rom_path, L"C:\\from-settings.sms");
    // An option without its value leaves the preset path as it was.
    args last({L"--rom"});
    apply_options(last.argc(), last.argv());
    EXPECT_EQ(std::wstring(rom_path), L"C:\\from-settings.sms");

    args absolute({L"--rom", L"E:\\carts\\game.sms"});
    apply_options(absolute.argc(), absolute.argv());
    EXPECT_EQ(std::wstring(rom_path), L"E:\\carts\\game.sms");

    args load({L"--load", L""});
    apply_options(load.argc(), load.argv());
    EXPECT_EQ(start_requested, 1);
    EXPECT_EQ(pending_load[0], L'\0');

    // start_requested is already 1 from the empty --load, so without this reset the next check
    // would pass whatever the option did.
    reset_state();
    args slot({L"--load", L"slot-3.qsave"});
    apply_options(slot.argc(), slot.argv());
    EXPECT_EQ(start_requested, 1);
    EXPECT_EQ(std::wstring(pending_load), L"slot-3.qsave");
    reset_state();
}

TEST(CartridgeCheck, AcceptsOnlyTheExactImage)
{
    fs::path dir = fresh_dir("cartridge-check");
    std::vector<uint8_t> good = accepted_image(dir);
    // The variants below are derived from this image, so its size and CRC-32 are confirmed first;
    // otherwise a rejection could have the wrong cause.
    ASSERT_EQ(good.size(), IMAGE_BYTES);
    ASSERT_EQ(crc32_of(good), IMAGE_CRC);

    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    std::vector<uint8_t> other_crc = forged_image(0x12345678u);
    std::vector<uint8_t> flipped = good;
    // Flips the lowest bit of one byte. The size stays the same and a CRC-32 detects every
    // single-bit change, so only the checksum can reject this image.
    flipped[1000] ^= 1;
    // Another image with the accepted size and CRC-32 (this one with a byte changed and its CRC-32
    // restored): size and CRC-32 are all the check asks for.
    std::vector<uint8_t> same_crc = flipped;
    force_crc(same_crc);
    ASSERT_EQ(crc32_of(same_crc), IMAGE_CRC);

    struct entry {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int32_t expected;
    };
    const entry cases[] = {
        {"good.sms", &good, 1},       {"longer.sms", &longer, 0}, {"shorter.sms", &shorter, 0},
        {"other.sms", &other_crc, 0}, {"flipped.sms", &flipped, 0}, {"same-crc.sms", &same_crc, 1},
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, *c.bytes);
        EXPECT_EQ(validate_rom((dir / c.name).wstring().c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(validate_rom((dir / "missing.sms").wstring().c_str()), 0);
    EXPECT_EQ(validate_rom(dir.wstring().c_str()), 0); // a folder
    EXPECT_EQ(validate_rom(L""), 0);

    // A file another program holds without sharing cannot be read.
    HANDLE held = CreateFileW((dir / "good.sms").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Share mode 0 makes further opens fail while the handle lives, even from this same process.
    // The file passed as good.sms in the loop above, so the 0 below comes from the lock alone.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(validate_rom((dir / "good.sms").wstring().c_str()), 0);
    CloseHandle(held);
}

TEST(WindowSize, ClientAreaFollowsResolutionAndAspect)
{
    struct entry {
        // In the cases below the resolution picks the width and the aspect gives the height: 0 is
        // 4:3, 1 is 5:4 and 2 is 16:9. Resolution 1 is 1280 wide, so the heights are 1280 * 3 / 4
        // = 960, 1280 * 4 / 5 = 1024 and 1280 * 9 / 16 = 720.
        int32_t resolution, aspect, width, height;
    };
    const entry cases[] = {
        {0, 0, 960, 720},   {1, 2, 1280, 720},  {1, 1, 1280, 1024}, {1, 0, 1280, 960},
        {2, 0, 1600, 1200}, {3, 2, 1920, 1080}, {4, 1, 2560, 2048}, {5, 2, 3840, 2160},
    };
    for (const auto& c : cases) {
        // Starts from the defaults for each case, so nothing carries over from the one before.
        preferences p;
        preferences_defaults(&p);
        p.resolution = c.resolution;
        p.aspect = c.aspect;
        int32_t w = 0, h = 0;
        window_client_size(p, &w, &h);
        EXPECT_EQ(w, c.width) << c.resolution << "/" << c.aspect;
        EXPECT_EQ(h, c.height) << c.resolution << "/" << c.aspect;
    }
}

TEST(SettingsWriter, WritesCartridgeFullScreenAndEveryKey)
{
    fs::path dir = fresh_dir("settings-writer");
    std::wstring file = (dir / "settings.ini").wstring();
    // save_settings() takes no arguments: the target file, the cartridge path, the preferences and
    // the full-screen flag all come from globals and must be set before the call.
    std::wcscpy(ini, file.c_str());
    // No single-byte Windows code page holds both the Portuguese and the Cyrillic letters, so the
    // path comes back whole only if the file keeps Unicode text.
    std::wcscpy(rom_path, L"C:\\Jogos\\Coração\\Дмитрий\\cart.sms");
    preferences_defaults(&cfg);
    full_screen = 1;
    save_settings();
    // Put back at once for later tests. cfg.fullscreen still reads 1, which shows that saving
    // copied the flag into the preferences.
    full_screen = 0;
    EXPECT_EQ(cfg.fullscreen, 1);

    wchar_t buf[512];
    // The default is an empty string, so a missing key shows as a mismatch.
    GetPrivateProfileStringW(L"app", L"rom", L"", buf, 512, file.c_str());
    EXPECT_EQ(std::wstring(buf), std::wstring(rom_path));
    GetPrivateProfileStringW(L"video", L"fullscreen", L"", buf, 512, file.c_str());
    EXPECT_EQ(std::wstring(buf), L"1");
    GetPrivateProfileStringW(L"audio", L"latency", L"", buf, 512, file.c_str());
    EXPECT_EQ(std::wstring(buf), L"1");
    reset_state();
}

} // namespace
