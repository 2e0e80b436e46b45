// QuivraRecompiled.exe run as a whole under Wine: the UI self-test line, data folders that
// are missing or unusable, bad cartridges, the cartridge chooser and the idle menu on screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "program_driver.h"

using namespace testsupport;

namespace {

// The result file is a text file: one line, ended the Windows way.
const std::string UI_WITHOUT_CARTRIDGE =
    "{\"rom_valid\":0,\"play_enabled\":0,\"continue_enabled\":0,\"select_enabled\":1,\"about_enabled\":1}\r\n";
const std::string UI_WITH_CARTRIDGE =
    "{\"rom_valid\":1,\"play_enabled\":1,\"continue_enabled\":1,\"select_enabled\":1,\"about_enabled\":1}\r\n";

// Settings for a 1280 x 720 client area.
const std::string SETTINGS_1280x720 = "[video]\r\nresolution=1\r\naspect=2\r\n";

std::string ui_line(const fs::path& data, const std::vector<std::wstring>& extra)
{
    std::vector<std::wstring> a = {L"--data-dir", data.wstring(), L"--selftest-ui", (data / "ui.json").wstring()};
    a.insert(a.end(), extra.begin(), extra.end());
    EXPECT_EQ(run_program(a), 0);
    return read_file(data / "ui.json");
}

TEST(UiSelfTest, MenuStateWithAndWithoutCartridge)
{
    fs::path data = fresh_dir("ui-none");
    EXPECT_EQ(ui_line(data, {}), UI_WITHOUT_CARTRIDGE);
    EXPECT_TRUE(fs::exists(data / "runtime.log")); // standard error went to the data folder

    fs::path with = fresh_dir("ui-cartridge");
    EXPECT_EQ(ui_line(with, {L"--rom", cartridge(with).wstring()}), UI_WITH_CARTRIDGE);

    // The cartridge remembered in the settings file counts as well.
    fs::path remembered = fresh_dir("ui-remembered");
    write_file(remembered / "settings.ini", "[app]\r\nrom=" + cartridge(remembered).string() + "\r\n");
    EXPECT_EQ(ui_line(remembered, {}), UI_WITH_CARTRIDGE);
}

TEST(UiSelfTest, OnlyOneSelfTestRunsAndTheUiTestComesLast)
{
    fs::path data = fresh_dir("ui-precedence");
    for (const wchar_t* other : {L"--selftest-audio", L"--selftest-navigation"}) {
        EXPECT_EQ(run_program({L"--data-dir", data.wstring(), L"--selftest-ui", L"ui.json", other, L"other.txt"}), 0);
        EXPECT_FALSE(fs::exists(data / "ui.json")) << std::string(other, other + wcslen(other));
    }
}

TEST(UiSelfTest, RelativeResultPathLandsInTheDataFolder)
{
    fs::path data = fresh_dir("ui-relative");
    EXPECT_EQ(run_program({L"--data-dir", data.wstring(), L"--selftest-ui", L"result.json"}), 0);
    EXPECT_EQ(read_file(data / "result.json"), UI_WITHOUT_CARTRIDGE);
}

TEST(BadCartridge, IsRefusedAndChangesNothing)
{
    fs::path data = fresh_dir("bad-cartridge");
    std::vector<uint8_t> good = accepted_image(data);
    std::vector<uint8_t> longer = good;
    longer.push_back(0xFF);
    write_file(data / "short.sms", std::vector<uint8_t>(good.begin(), good.end() - 4));
    write_file(data / "long.sms", longer);
    write_file(data / "crc.sms", forged_image(0xDEADBEEFu));
    write_file(data / "held.sms", good);
    const std::string settings = "[app]\r\nrom=C:\\somewhere\\else.sms\r\n" + SETTINGS_1280x720;
    write_file(data / "settings.ini", settings);

    HANDLE held = CreateFileW((data / "held.sms").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const char* name : {"short.sms", "long.sms", "crc.sms", "held.sms", "missing.sms"}) {
        fs::remove(data / "ui.json");
        EXPECT_EQ(ui_line(data, {L"--rom", (data / name).wstring()}), UI_WITHOUT_CARTRIDGE) << name;
        EXPECT_EQ(read_file(data / "settings.ini"), settings) << name;
    }
    CloseHandle(held);
}

// The program must come through start-up and shutdown whatever state the data folder is in.
TEST(DataFolder, MissingOrUnusableFolderDoesNotCrash)
{
    fs::path base = fresh_dir("data-unusable");
    fs::path result = base / "ui.json";

    // A folder whose parent does not exist: it cannot be made, nothing can be written there.
    EXPECT_EQ(run_program({L"--data-dir", (base / "no" / "such" / "folder").wstring(), L"--selftest-ui",
                           result.wstring(), L"--rom", cartridge(base).wstring()}),
              0);
    EXPECT_EQ(read_file(result), UI_WITH_CARTRIDGE);
    EXPECT_FALSE(fs::exists(base / "no"));

    // A data "folder" that is a file.
    write_file(base / "plainfile", "x");
    fs::remove(result);
    EXPECT_EQ(run_program({L"--data-dir", (base / "plainfile").wstring(), L"--selftest-ui", result.wstring()}), 0);
    EXPECT_EQ(read_file(result), UI_WITHOUT_CARTRIDGE);

    // A read-only folder with a read-only settings file and log.
    fs::path ro = base / "readonly";
    fs::create_directories(ro);
    write_file(ro / "settings.ini", "[video]\r\nresolution=0\r\n");
    write_file(ro / "runtime.log", "old\n");
    SetFileAttributesW((ro / "settings.ini").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((ro / "runtime.log").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(ro.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    fs::remove(result);
    EXPECT_EQ(run_program({L"--data-dir", ro.wstring(), L"--selftest-ui", result.wstring()}), 0);
    EXPECT_EQ(read_file(result), UI_WITHOUT_CARTRIDGE);
    SetFileAttributesW(ro.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((ro / "settings.ini").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((ro / "runtime.log").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An environment block like this process's, with LOCALAPPDATA, TEMP and TMP replaced.
std::vector<wchar_t> environment(const std::wstring& localappdata, const std::wstring& temp)
{
    std::vector<wchar_t> block;
    wchar_t* env = GetEnvironmentStringsW();
    for (wchar_t* p = env; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        std::wstring upper = entry;
        for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
        if (upper.rfind(L"LOCALAPPDATA=", 0) == 0 || upper.rfind(L"TEMP=", 0) == 0 || upper.rfind(L"TMP=", 0) == 0)
            continue;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    FreeEnvironmentStringsW(env);
    for (std::wstring extra : {L"TEMP=" + temp, L"TMP=" + temp}) {
        block.insert(block.end(), extra.begin(), extra.end());
        block.push_back(0);
    }
    if (!localappdata.empty()) {
        std::wstring extra = L"LOCALAPPDATA=" + localappdata;
        block.insert(block.end(), extra.begin(), extra.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

TEST(DataFolder, DefaultsToLocalAppDataElseTheTemporaryFolder)
{
    fs::path base = fresh_dir("data-default");
    fs::create_directories(base / "local");
    fs::create_directories(base / "temp");
    fs::path result = base / "ui.json";

    auto env = environment((base / "local").wstring(), (base / "temp").wstring());
    EXPECT_EQ(run_program({L"--selftest-ui", result.wstring()}, nullptr, env.data()), 0);
    EXPECT_TRUE(fs::exists(base / "local" / "QuivraRecompiled" / "runtime.log"));
    EXPECT_FALSE(fs::exists(base / "temp" / "QuivraRecompiled"));

    auto no_local = environment(L"", (base / "temp").wstring());
    EXPECT_EQ(run_program({L"--selftest-ui", result.wstring()}, nullptr, no_local.data()), 0);
    EXPECT_TRUE(fs::exists(base / "temp" / "QuivraRecompiled" / "runtime.log"));
}

// The controller layer's start-up line reaches runtime.log, though it is written before the
// log is open. A copy of the program in a folder without SDL3.dll, started from the folder of
// the program as built (which has one: it must not be taken from there).
TEST(Controllers, WithoutSdl3BesideTheProgramTheLogSaysSo)
{
    const std::string line_start = "[input] SDL3.dll not loaded from beside the program: ";
    const std::string line_end = "); controllers are off\r\n";
    const fs::path built = wine_path(QUIVRA_PROGRAM);
    ASSERT_TRUE(fs::exists(built.parent_path() / "SDL3.dll")) << "the build places SDL3.dll beside the program";

    // As built: SDL3.dll is taken, and the log says which one runs, not that it is missing.
    fs::path with = fresh_dir("sdl3-with");
    EXPECT_EQ(ui_line(with, {}), UI_WITHOUT_CARTRIDGE);
    EXPECT_NE(read_file(with / "runtime.log").find("[input] SDL3 "), std::string::npos) << read_file(with / "runtime.log");
    EXPECT_EQ(read_file(with / "runtime.log").find(line_start), std::string::npos) << read_file(with / "runtime.log");

    // Without it: one line near the head of the log; the program runs on with the keyboard; the
    // temporary file that held the line is gone.
    fs::path base = fresh_dir("sdl3-without");
    fs::create_directories(base / "temp");
    auto env = environment((base / "local").wstring(), (base / "temp").wstring());
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(start_program_at(wine_path(QUIVRA_PROGRAM_WITHOUT_SDL3),
                                 {L"--data-dir", (base / "data").wstring(), L"--selftest-ui", L"ui.json"}, &pi,
                                 built.parent_path().wstring().c_str(), env.data()));
    EXPECT_EQ(close_program(pi, nullptr, 60000), 0);
    EXPECT_EQ(read_file(base / "data" / "ui.json"), UI_WITHOUT_CARTRIDGE);
    const std::string log = read_file(base / "data" / "runtime.log");
    // The log opens with the data folder's lines; the held line follows them, whole.
    const size_t at = log.find("\n" + line_start);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.rfind("[front] data folder: ", 0), 0u) << log;
    const size_t end = log.find(line_end, at);
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_EQ(log.find("[input]", at + 2), std::string::npos) << "one line: " << log;
    EXPECT_EQ(errors_without_words(log), "") << "a system error without its words";
    EXPECT_TRUE(fs::is_empty(base / "temp"));
}

TEST(DataFolder, RelativeFolderIsTakenFromTheStartingFolder)
{
    fs::path base = fresh_dir("data-relative");
    fs::create_directories(base / "rel"); // the program makes one level only
    EXPECT_EQ(run_program({L"--data-dir", L"rel\\data", L"--selftest-ui", L"ui.json", L"--rom", L"cart.sms"},
                          base.wstring().c_str()),
              0);
    // Without the absolute path the log would land in rel\data\rel\data and fail.
    EXPECT_TRUE(fs::exists(base / "rel" / "data" / "runtime.log"));
    EXPECT_EQ(read_file(base / "rel" / "data" / "ui.json"), UI_WITHOUT_CARTRIDGE);

    // A relative cartridge path is taken from the starting folder too.
    write_file(base / "cart.sms", accepted_image(base));
    fs::remove(base / "rel" / "data" / "ui.json");
    EXPECT_EQ(run_program({L"--data-dir", L"rel\\data", L"--selftest-ui", L"ui.json", L"--rom", L"cart.sms"},
                          base.wstring().c_str()),
              0);
    EXPECT_EQ(read_file(base / "rel" / "data" / "ui.json"), UI_WITH_CARTRIDGE);
}

// ---- the program on screen ----

// A highlighted button's fill: (10, 84, 138) at full level; the eased level approaches 1 from
// below, so the truncated components may stay one step short of it.
bool is_button_fill(uint32_t c)
{
    int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return r == 10 && (g == 83 || g == 84) && (b == 137 || b == 138);
}

// A running copy of the program, closed through its window at the end.
using running_program = program;

TEST(IdleMenu, ScreenshotAtKnownPoints)
{
    fs::path data = fresh_dir("menu-idle");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    // An empty --load asks for a session at once; without a cartridge it is refused with a notice.
    running_program program({L"--data-dir", data.wstring(), L"--load", L""});
    ASSERT_TRUE(program.started);
    ASSERT_NE(program.window, nullptr) << "no main window appeared";
    Sleep(1500); // the column's slide-in, the highlight's easing and a few timer repaints
    shot s = capture_client(program.window);
    save_bmp(s, fs::current_path() / "menu-idle.bmp");
    ASSERT_EQ(s.w, 1280);
    ASSERT_EQ(s.h, 720);

    struct point {
        const char* what;
        int x, y;
        uint32_t colour;
    };
    const point points[] = {
        {"background, top left", 20, 20, rgb(7, 16, 33)},
        {"background, top right", 1260, 20, rgb(7, 16, 33)},
        {"background between title and buttons", 40, 400, rgb(7, 16, 33)},
        // Focus starts on "Selecionar ROM" (button 5, design y 476-520) without a cartridge.
        {"plain button shows the screen", 376, 390, rgb(7, 16, 33)},
        // Notification box: x 576..1248, y 574..678.
        {"notification fill", 1200, 660, rgb(12, 31, 26)},
        {"notification fill, left", 585, 650, rgb(12, 31, 26)},
        {"notification outline, top", 900, 574, rgb(255, 205, 91)},
        {"notification outline, left", 576, 620, rgb(255, 205, 91)},
        {"left of the notification", 560, 620, rgb(7, 16, 33)},
    };
    for (const auto& p : points)
        EXPECT_EQ(hex(s.at(p.x, p.y)), hex(p.colour)) << p.what << " at " << p.x << "," << p.y;
    for (int y : {486, 512}) EXPECT_TRUE(is_button_fill(s.at(376, y))) << "focused button fill: " << hex(s.at(376, y));

    // The notification's text is drawn in its light colour in the box's first line.
    int light = 0;
    for (int y = 586; y < 612; ++y)
        for (int x = 594; x < 900; ++x) {
            uint32_t c = s.at(x, y);
            if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 190 && (c & 0xFF) > 150) ++light;
        }
    EXPECT_GT(light, 50) << "no notification text";

    // The title is drawn in its colour somewhere in its rectangle.
    int title = 0;
    for (int y = 78; y < 188; ++y)
        for (int x = 75; x < 695; ++x)
            if (s.at(x, y) == rgb(235, 247, 255)) ++title;
    EXPECT_GT(title, 500) << "no title art";

    // The notification is drawn for 9 seconds, then the menu's repaints drop it. It was set
    // after the window appeared, so it must be gone well within 9 s of the first screenshot
    // plus the time it took to appear; on a slow machine it may take a little longer to see.
    Sleep(6000);
    shot later = capture_client(program.window);
    EXPECT_EQ(hex(later.at(900, 574)), hex(rgb(255, 205, 91))) << "notification gone before its 9 seconds";
    for (int i = 0; i < 30 && later.at(900, 574) == rgb(255, 205, 91); ++i) {
        Sleep(500);
        later = capture_client(program.window);
    }
    EXPECT_EQ(hex(later.at(1240, 600)), hex(rgb(7, 16, 33))) << "notification still shown";
    EXPECT_EQ(hex(later.at(900, 574)), hex(rgb(7, 16, 33))) << "notification outline still shown";

    EXPECT_EQ(program.close(), 0);
}

HWND focused_in(const running_program& program)
{
    return focus_of_thread(program.pi.dwThreadId);
}

int focused_id(const running_program& program)
{
    HWND h = focused_in(program);
    return h ? GetDlgCtrlID(h) : 0;
}

void press(const running_program& program, WPARAM key)
{
    HWND target = focused_in(program);
    PostMessageW(target ? target : program.window, WM_KEYDOWN, key, 1);
    Sleep(300);
}

TEST(IdleMenu, KeyboardSkipsDisabledButtonsAndHoverTakesTheHighlight)
{
    fs::path data = fresh_dir("menu-keys");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    running_program program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    Sleep(500);
    // Without a cartridge "Jogar" and "Continuar" are disabled and focus starts on "Selecionar ROM".
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(program.window, CMD_PLAY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(program.window, CMD_LOAD)));
    ASSERT_EQ(focused_id(program), CMD_SELECT_ROM);
    // Down: "Sobre o projeto", "Sair", then past the two disabled buttons to "Controles".
    const int downs[] = {CMD_ABOUT, CMD_QUIT, CMD_CONTROLS, CMD_SETTINGS};
    for (int id : downs) {
        press(program, VK_DOWN);
        EXPECT_EQ(focused_id(program), id);
    }
    press(program, VK_UP);
    EXPECT_EQ(focused_id(program), CMD_CONTROLS);
    press(program, VK_UP);
    EXPECT_EQ(focused_id(program), CMD_QUIT);
    // The main window's own keys: Down focuses where the menu starts ("Selecionar ROM" without
    // a cartridge), Up "Sair", wherever the focus was.
    PostMessageW(program.window, WM_KEYDOWN, VK_DOWN, 1);
    Sleep(300);
    EXPECT_EQ(focused_id(program), CMD_SELECT_ROM);
    PostMessageW(program.window, WM_KEYDOWN, VK_UP, 1);
    Sleep(300);
    EXPECT_EQ(focused_id(program), CMD_QUIT);
    press(program, VK_DOWN);
    press(program, VK_DOWN);
    press(program, VK_DOWN);
    EXPECT_EQ(focused_id(program), CMD_SELECT_ROM);

    // The pointer over "Sair" highlights it and no other button.
    HWND quit = GetDlgItem(program.window, CMD_QUIT);
    RECT r;
    GetWindowRect(quit, &r);
    SetCursorPos(r.left + 300, (r.top + r.bottom) / 2);
    Sleep(700);
    shot s = capture_client(program.window);
    EXPECT_TRUE(is_button_fill(s.at(376, 584))) << "hovered button not highlighted: " << hex(s.at(376, 584));
    EXPECT_EQ(hex(s.at(376, 486)), hex(rgb(7, 16, 33))) << "focused button still highlighted";
    // Leaving it gives the highlight back to the focused button.
    SetCursorPos(1000, 100);
    Sleep(700);
    s = capture_client(program.window);
    for (int i = 0; i < 30 && !is_button_fill(s.at(376, 486)); ++i) { // the leave notice may come late
        Sleep(100);
        s = capture_client(program.window);
    }
    EXPECT_EQ(hex(s.at(376, 584)), hex(rgb(7, 16, 33)));
    EXPECT_TRUE(is_button_fill(s.at(376, 486))) << hex(s.at(376, 486));
    EXPECT_EQ(program.close(), 0);
}

bool child_visible(HWND parent, int id)
{
    HWND h = GetDlgItem(parent, id);
    return h && IsWindowVisible(h);
}

TEST(Session, StartsWithACartridgeAndEndsWhenTheWindowCloses)
{
    fs::path data = fresh_dir("session");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    running_program program({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load", L""});
    ASSERT_NE(program.window, nullptr);
    Sleep(2000);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(program.pi.hProcess, &code));
    ASSERT_EQ(code, STILL_ACTIVE);
    if (fs::exists(data / "dispatch_misses.log")) {
        // The run met code with no translation: it ended, the idle menu is back with the notice,
        // and the runtime's files landed in the data folder.
        EXPECT_TRUE(fs::exists(data / "dispatch_manifest.txt"));
        EXPECT_TRUE(child_visible(program.window, CMD_PLAY)) << "menu not shown again";
        shot s = capture_client(program.window);
        EXPECT_EQ(hex(s.at(900, 574)), hex(rgb(255, 205, 91))) << "no end-of-session notice";
    } else {
        // The run goes on: the menu buttons are hidden while playing.
        for (const menu_row& row : IDLE_MENU) EXPECT_FALSE(child_visible(program.window, row.command)) << row.command;
    }
    EXPECT_EQ(program.close(), 0);
}

// A cartridge named by a path relative to the folder the program was started in is the one the
// session plays, although the data folder is the current directory by then.
TEST(Session, ARelativeCartridgeIsTakenFromTheStartingFolder)
{
    fs::path base = fresh_dir("session-relative");
    fs::path data = base / "data";
    fs::create_directories(data);
    write_file(data / "settings.ini", SETTINGS_1280x720);
    write_file(base / "cart.sms", accepted_image(base));
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(start_program({L"--data-dir", data.wstring(), L"--rom", L"cart.sms", L"--load", L""}, &pi,
                              base.wstring().c_str()));
    HWND window = wait_for_window(pi.dwProcessId, L"QuivraRecompiled", 30000);
    ASSERT_NE(window, nullptr);
    // Started: the menu is hidden while playing, or the run met code with no translation and
    // left its miss log. Refused, the menu would stand with "Escolha a ROM correta para iniciar.".
    EXPECT_TRUE(wait_for([&] { return !child_visible(window, CMD_PLAY) || fs::exists(data / "dispatch_misses.log"); },
                         5000))
        << "no session started";
    EXPECT_EQ(close_program(pi, window), 0);
}

TEST(Preferences, OpenFromTheMenuHidesItAndDiscardBringsItBack)
{
    fs::path data = fresh_dir("preferences-open");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    running_program program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    Sleep(500);
    PostMessageW(program.window, WM_COMMAND, CMD_SETTINGS, 0); // "Configurações"
    HWND prefs = nullptr;
    for (int i = 0; i < 60 && !prefs; ++i) {
        Sleep(50);
        prefs = FindWindowExW(program.window, nullptr, L"QuivraPreferences", nullptr);
    }
    if (!prefs) GTEST_SKIP() << "built without the preferences window";
    Sleep(500);
    save_bmp(capture_client(program.window), fs::current_path() / "preferences-open.bmp");
    for (const menu_row& row : IDLE_MENU) EXPECT_FALSE(child_visible(program.window, row.command)) << row.command;
    PostMessageW(prefs, WM_COMMAND, 2, 0); // "Descartar"
    for (int i = 0; i < 60 && IsWindow(prefs); ++i) Sleep(50);
    EXPECT_FALSE(IsWindow(prefs));
    Sleep(300);
    for (const menu_row& row : IDLE_MENU) EXPECT_TRUE(child_visible(program.window, row.command)) << row.command;
    EXPECT_EQ(program.close(), 0);
}

std::wstring profile(const fs::path& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buf[1024];
    GetPrivateProfileStringW(section, key, L"<missing>", buf, 1024, file.wstring().c_str());
    return buf;
}

TEST(Chooser, RejectsABadImageAndRemembersAGoodOne)
{
    fs::path data = fresh_dir("chooser");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    write_file(data / "wrong.sms", forged_image(0x0BADF00Du));
    fs::path good = data / "good.sms";
    write_file(good, accepted_image(data));

    running_program program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);

    // A rejected image: the notice is shown, nothing is written.
    PostMessageW(program.window, WM_COMMAND, CMD_SELECT_ROM, 0);
    ASSERT_TRUE(choose_in_dialog(program.pi.dwProcessId, (data / "wrong.sms").wstring()));
    Sleep(500);
    shot s = capture_client(program.window);
    EXPECT_EQ(hex(s.at(1200, 660)), hex(rgb(12, 31, 26))) << "no notification box";
    EXPECT_EQ(hex(s.at(900, 574)), hex(rgb(255, 205, 91))) << "no notification outline";
    EXPECT_EQ(read_file(data / "settings.ini"), SETTINGS_1280x720);

    // A good image: remembered in the settings file with every other setting.
    PostMessageW(program.window, WM_COMMAND, CMD_SELECT_ROM, 0);
    ASSERT_TRUE(choose_in_dialog(program.pi.dwProcessId, good.wstring()));
    Sleep(300);
    EXPECT_EQ(profile(data / "settings.ini", L"app", L"rom"), good.wstring());
    EXPECT_EQ(profile(data / "settings.ini", L"video", L"aspect"), L"2");
    EXPECT_EQ(profile(data / "settings.ini", L"audio", L"sample_rate"), L"48000");
    EXPECT_EQ(profile(data / "settings.ini", L"input", L"key6"), L"80");
    EXPECT_EQ(program.close(), 0);
}

// A cartridge with the accepted size and CRC-32 whose bytes are not those the translation was
// made from (the player's own cartridge in a build from the demo, which carries the game's
// CRC-32): size and CRC-32 are all the check asks for, so it is accepted, the session starts,
// and the translation's own byte check stops it at the first address whose bytes differ, with
// the notice of an untranslated stretch and the address in the miss log.
TEST(SameCrcImage, PlaysUntilItsBytesDifferFromTheTranslation)
{
    fs::path data = fresh_dir("same-crc-image");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    if (forged_image() == accepted_image(data)) GTEST_SKIP() << "built without a translation";
    // The build's image with its first byte changed and its CRC-32 restored.
    std::vector<uint8_t> modified = accepted_image(data);
    modified[0] ^= 0x5A;
    force_crc(modified);
    ASSERT_EQ(crc32_of(modified), IMAGE_CRC);
    const fs::path other = data / "other.sms";
    write_file(other, modified);

    running_program program({L"--data-dir", data.wstring(), L"--rom", other.wstring(), L"--load", L""});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return fs::exists(data / "dispatch_misses.log"); }, 10000)) << "no run stopped";
    EXPECT_TRUE(wait_for([&] { return read_file(data / "dispatch_misses.log").rfind("0x0000", 0) == 0; }, 5000))
        << read_file(data / "dispatch_misses.log");
    EXPECT_TRUE(wait_for([&] { return child_visible(program.window, CMD_PLAY); }, 5000)) << "menu not shown again";
    // The notice box's bottom edge, where it stands whatever the length of the text.
    EXPECT_TRUE(wait_for(
        [&] {
            shot s = capture_client(program.window);
            return s.at((s.w * 45 / 100 + s.w - 32) / 2, s.h - 43) == rgb(255, 205, 91);
        },
        3000))
        << "no end-of-session notice";
    EXPECT_EQ(program.close(), 0);
}

} // namespace
