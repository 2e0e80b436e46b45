// QuivraRecompiled.exe itself under Wine: the navigation self-test's line and route file; the
// preferences window driven inside the running program (each tab shows its own page, each
// next-chapter press shows the next chapter, "Concluir" resizes the window and writes the
// settings); and the menu driven by a controller, through a copy of the program that finds a
// scripted SDL3.dll beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <set>

#include "nav_pad.h"
#include "frontend/menu_rows.h"
#include "frontend_test_support.h"

using namespace testsupport;

namespace {

const std::string NAV_LINE = "{\"menu_isolated\":1,\"menu_restored\":1,\"embedded_pages\":1,\"page_switches\":24,"
                             "\"no_menu_bar\":1,\"history_switches\":28,\"coverage_route\":1}\r\n";
const std::string ROUTE = "1 2 0\r\n3 5 1\r\n6 6 64\r\n7 7 0\r\n";
// Settings for a 1280 x 720 client area.
const std::string SETTINGS_1280x720 = "[video]\r\nresolution=1\r\naspect=2\r\n";
const int MENU_IDLE[MENU_BUTTONS] = {CMD_PLAY, CMD_LOAD, CMD_CONTROLS, CMD_SETTINGS, CMD_SELECT_ROM, CMD_ABOUT, CMD_QUIT};

// ---- a running copy of the program ----

struct program_run {
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
    bool started = false;

    program_run(const std::wstring& exe, const std::vector<std::wstring>& args)
    {
        SetCursorPos(1910, 1070); // the pointer stays off the window: no hover highlights
        started = start_program_at(exe, args, &pi);
        if (started) window = wait_for_window(pi.dwProcessId, L"QuivraRecompiled", 30000, false);
        // Wholly on screen and above everything else, for the screenshots.
        if (window) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
    }
    long close()
    {
        if (!started) return -1;
        started = false;
        return close_program(pi, window);
    }
    ~program_run() { close(); }

    HWND focus() const { return focus_of_thread(pi.dwThreadId); }
    int focus_id() const
    {
        HWND h = focus();
        return h ? GetDlgCtrlID(h) : 0;
    }
    HWND preferences() const { return FindWindowExW(window, nullptr, L"QuivraPreferences", nullptr); }
    HWND wait_preferences(DWORD ms = 3000) const
    {
        HWND p = nullptr;
        for (DWORD t0 = GetTickCount(); !(p = preferences()) && GetTickCount() - t0 < ms;) Sleep(20);
        return p;
    }
    bool wait_preferences_gone(DWORD ms = 3000) const
    {
        for (DWORD t0 = GetTickCount(); preferences() && GetTickCount() - t0 < ms;) Sleep(20);
        return preferences() == nullptr;
    }
    // The number of menu buttons shown (0 to MENU_BUTTONS); the identifiers change with the menu's state,
    // so the buttons are taken as the main window's direct children of the class "Button".
    int buttons_shown() const
    {
        int n = 0;
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            wchar_t cls[32] = L"";
            GetClassNameW(c, cls, 32);
            if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(c)) ++n;
        }
        return n;
    }
};

LRESULT send(HWND h, UINT message, WPARAM p1, LPARAM p2)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(h, message, p1, p2, SMTO_NORMAL, 5000, &result);
    return static_cast<LRESULT>(result);
}

void command(HWND h, int id)
{
    send(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
}

std::wstring text_of(HWND h)
{
    wchar_t buf[200] = L"";
    DWORD_PTR r = 0;
    if (h) SendMessageTimeoutW(h, WM_GETTEXT, 200, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 5000, &r);
    return buf;
}

// ---- the screen ----

// The client area once the drawing has come to rest (two captures 100 ms apart agree): pages
// and chapters slide in for about a quarter second after they are built.
shot settled(HWND h)
{
    shot last = capture_client(h);
    for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 4000;) {
        Sleep(100);
        shot next = capture_client(h);
        if (next.px == last.px) return next;
        last = next;
    }
    return last;
}

// The preferences window's design space (1060 x 700) on a 1280 x 720 client area: scale
// 720 / 700, centred horizontally.
RECT design(int l, int t, int r, int b)
{
    const double scale = 720.0 / 700.0;
    const int ox = (1280 - static_cast<int>(1060 * scale)) / 2;
    RECT rc = {static_cast<int>(l * scale) + ox, static_cast<int>(t * scale), static_cast<int>(r * scale) + ox,
               static_cast<int>(b * scale)};
    return rc;
}

// A point inside a control's fill (left of its centred text), in the main window's client.
POINT fill_point(HWND main, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
    POINT p = {r.left + 6, (r.top + r.bottom) / 2};
    return p;
}

const uint32_t TAB_ACTIVE = 0x0D4F83; // RGB(13, 79, 131)

// ---- the self-test ----

TEST(NavigationSelfTest, FullLineAndTheRouteWithAndWithoutCartridge)
{
    fs::path plain = fresh_dir("nav-selftest");
    // An older route file is replaced; nothing of the passes reaches the settings file.
    write_file(plain / "coverage-last-route.txt", "9 9 9\r\n");
    EXPECT_EQ(run_program({L"--data-dir", plain.wstring(), L"--selftest-navigation", (plain / "nav.json").wstring()}),
              0);
    EXPECT_EQ(read_file(plain / "nav.json"), NAV_LINE);
    EXPECT_EQ(read_file(plain / "coverage-last-route.txt"), ROUTE);
    EXPECT_FALSE(fs::exists(plain / "coverage-last-route.txt.tmp"));
    EXPECT_FALSE(fs::exists(plain / "settings.ini"));
    EXPECT_NE(read_file(plain / "runtime.log").find("[coverage] input-only reproduction:"), std::string::npos);

    // With a valid cartridge (the menu's first two buttons enabled), and a relative result
    // path, which lands in the data folder.
    fs::path with = fresh_dir("nav-selftest-cartridge");
    write_file(with / "settings.ini", SETTINGS_1280x720);
    EXPECT_EQ(run_program({L"--data-dir", with.wstring(), L"--rom", cartridge(with).wstring(),
                           L"--selftest-navigation", L"nav.json"}),
              0);
    EXPECT_EQ(read_file(with / "nav.json"), NAV_LINE);
    EXPECT_EQ(read_file(with / "coverage-last-route.txt"), ROUTE);
    EXPECT_EQ(read_file(with / "settings.ini"), SETTINGS_1280x720);

    // A result file that cannot be made: the passes and the route still run, the exit code is 0.
    fs::path unwritable = fresh_dir("nav-selftest-unwritable");
    EXPECT_EQ(run_program({L"--data-dir", unwritable.wstring(), L"--selftest-navigation",
                           (unwritable / "no" / "such" / "nav.json").wstring()}),
              0);
    EXPECT_EQ(read_file(unwritable / "coverage-last-route.txt"), ROUTE);
    EXPECT_FALSE(fs::exists(unwritable / "no"));
}

// ---- the preferences window inside the program ----

TEST(PreferencesInTheProgram, EachTabShowsItsPageAndEachNextPressTheNextChapter)
{
    fs::path data = fresh_dir("nav-tabs");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program(program_path(), {L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    Sleep(500);
    PostMessageW(program.window, WM_COMMAND, CMD_CONTROLS, 0); // "Controles"
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    Sleep(400);

    // What identifies each page: a control only it has (none on "Projeto" and "Créditos").
    const int marker[6] = {10, 20, 40, 54, 0, 0};
    const RECT panel = design(16, 74, 1044, 624);
    std::set<uint64_t> pages;
    for (int tab : {601, 602, 603, 604, 605, 600}) {
        const int page = tab - 600;
        SCOPED_TRACE(page);
        command(prefs, tab);
        Sleep(250); // the page's slide-in
        for (int i = 0; i < 6; ++i)
            if (marker[i]) {
                EXPECT_EQ(GetDlgItem(prefs, marker[i]) != nullptr, i == page) << "control " << marker[i];
            }
        shot s = settled(program.window);
        ASSERT_EQ(s.w, 1280);
        for (int i = 0; i < 6; ++i) {
            POINT p = fill_point(program.window, GetDlgItem(prefs, 600 + i));
            EXPECT_EQ(s.at(p.x, p.y) == TAB_ACTIVE, i == page) << "tab " << 600 + i;
        }
        pages.insert(s.hash(panel));
    }
    EXPECT_EQ(pages.size(), 6u) << "two tabs showed the same page";

    // The guide: each press of "›" shows the next of the seven chapters, the seventh the first.
    command(prefs, 603);
    Sleep(450);
    HWND chapters = GetDlgItem(prefs, 54);
    ASSERT_NE(chapters, nullptr);
    EXPECT_EQ(send(chapters, CB_GETCOUNT, 0, 0), 7);
    const LRESULT first = send(chapters, CB_GETCURSEL, 0, 0);
    const RECT text = design(30, 216, 644, 552); // the chapter's text, below the chapter choice
    std::vector<uint64_t> seen = {settled(program.window).hash(text)};
    for (int press = 1; press <= 7; ++press) {
        SCOPED_TRACE(press);
        command(prefs, 53);
        Sleep(250);
        chapters = GetDlgItem(prefs, 54);
        ASSERT_NE(chapters, nullptr);
        EXPECT_EQ(send(chapters, CB_GETCURSEL, 0, 0), (first + press) % 7);
        seen.push_back(settled(program.window).hash(text));
    }
    EXPECT_EQ(std::set<uint64_t>(seen.begin(), seen.begin() + 7).size(), 7u) << "a press did not change the chapter";
    EXPECT_EQ(seen[7], seen[0]);

    command(prefs, 2); // "Descartar"
    EXPECT_TRUE(program.wait_preferences_gone());
    Sleep(200);
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);
    EXPECT_EQ(program.focus_id(), CMD_SELECT_ROM); // no cartridge: "Selecionar ROM"
    EXPECT_FALSE(fs::exists(data / "coverage-last-route.txt"));
    EXPECT_EQ(read_file(data / "settings.ini"), SETTINGS_1280x720); // discarded: not written
    EXPECT_EQ(program.close(), 0);
}

TEST(PreferencesInTheProgram, ConcluirResizesTheWindowAndWritesTheSettings)
{
    fs::path data = fresh_dir("nav-concluir");
    // Out-of-range values are taken clamped and written back clamped.
    write_file(data / "settings.ini", SETTINGS_1280x720 + "brightness=300\r\n[audio]\r\nvolume=250\r\nlatency=7\r\n"
                                                         "[input]\r\ndeadzone=99\r\n");
    const fs::path rom = cartridge(data);
    program_run program(program_path(), {L"--data-dir", data.wstring(), L"--rom", rom.wstring()});
    ASSERT_NE(program.window, nullptr);
    RECT rc;
    GetClientRect(program.window, &rc);
    EXPECT_EQ(rc.right, 1280);
    EXPECT_EQ(rc.bottom, 720);
    PostMessageW(program.window, WM_COMMAND, CMD_SETTINGS, 0); // "Configurações": the Vídeo page
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    Sleep(300);
    HWND width = GetDlgItem(prefs, 20);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(send(width, CB_GETCURSEL, 0, 0), 1);
    send(width, CB_SETCURSEL, 2, 0); // 1600 pixels wide
    command(prefs, 1);               // "Concluir"
    EXPECT_TRUE(program.wait_preferences_gone());
    Sleep(200);

    GetClientRect(program.window, &rc);
    EXPECT_EQ(rc.right, 1600);
    EXPECT_EQ(rc.bottom, 900);
    const std::wstring ini = (data / "settings.ini").wstring();
    auto value = [&](const wchar_t* section, const wchar_t* key) {
        return static_cast<int>(GetPrivateProfileIntW(section, key, -12345, ini.c_str()));
    };
    EXPECT_EQ(value(L"video", L"resolution"), 2);
    EXPECT_EQ(value(L"video", L"aspect"), 2);
    EXPECT_EQ(value(L"video", L"brightness"), 150);
    EXPECT_EQ(value(L"audio", L"volume"), 100);
    EXPECT_EQ(value(L"audio", L"latency"), 2);
    EXPECT_EQ(value(L"input", L"deadzone"), 80);
    EXPECT_EQ(value(L"video", L"fullscreen"), 0);
    wchar_t stored[600] = L"";
    GetPrivateProfileStringW(L"app", L"rom", L"", stored, 600, ini.c_str());
    EXPECT_EQ(std::wstring(stored), rom.wstring());
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);
    EXPECT_EQ(program.focus_id(), CMD_PLAY); // a cartridge: "Jogar"
    EXPECT_EQ(program.close(), 0);
}

// ---- the menu driven by a controller ----

// The scripted joystick inside the program copy beside the stand-in SDL3.dll.
struct scripted_pad {
    HANDLE mapping = nullptr;
    volatile nav_pad_block* block = nullptr;

    scripted_pad()
    {
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(nav_pad_block),
                                     NAV_PAD_BLOCK);
        if (mapping)
            block = static_cast<volatile nav_pad_block*>(
                MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(nav_pad_block)));
        if (block) {
            block->buttons = 0;
            block->hat = 0;
            block->connected = 1;
        }
    }
    ~scripted_pad()
    {
        if (block) UnmapViewOfFile(const_cast<nav_pad_block*>(block));
        if (mapping) CloseHandle(mapping);
    }
    // Waits until the program has taken `n` more readings; false when it stops reading. The
    // wait is generous: a loaded machine can hold the program's timer back for seconds.
    bool readings(int n) const
    {
        const LONG start = block->readings;
        for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 10000; Sleep(5))
            if (block->readings - start >= n) return true;
        return false;
    }
    // Holds a state until the program has seen it, or releases everything.
    bool hold(uint32_t hat, uint32_t buttons)
    {
        block->hat = hat;
        block->buttons = buttons;
        return readings(3);
    }
    bool release() { return hold(0, 0); }
    // A press and its release.
    bool tap(uint32_t hat, uint32_t buttons) { return hold(hat, buttons) && release(); }
};

std::wstring pad_program()
{
    return wine_path(QUIVRA_PAD_PROGRAM);
}

// The program reads the controller only while its window is in front.
bool in_front(const program_run& program, const scripted_pad& pad)
{
    if (GetForegroundWindow() != program.window) SetForegroundWindow(program.window);
    return pad.readings(3);
}

TEST(ControllerMenu, MovesTheFocusOpensThePreferencesAndComesBack)
{
    scripted_pad pad;
    ASSERT_NE(pad.block, nullptr);
    fs::path data = fresh_dir("nav-pad-menu");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program(pad_program(), {L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(in_front(program, pad)) << "the program does not read the scripted controller";

    // No cartridge: focus on "Selecionar ROM"; down passes over the disabled "Jogar" and
    // "Continuar"; holding a direction moves once.
    EXPECT_EQ(program.focus_id(), CMD_SELECT_ROM);
    ASSERT_TRUE(pad.hold(NAV_HAT_DOWN, 0));
    ASSERT_TRUE(pad.readings(10));
    EXPECT_EQ(program.focus_id(), CMD_ABOUT);
    pad.release();
    const struct {
        uint32_t hat;
        int focus;
    } steps[] = {{NAV_HAT_DOWN, CMD_QUIT}, {NAV_HAT_DOWN, CMD_CONTROLS}, {NAV_HAT_UP, CMD_QUIT}, {NAV_HAT_DOWN, CMD_CONTROLS}, {NAV_HAT_DOWN, CMD_SETTINGS}};
    for (const auto& s : steps) {
        ASSERT_TRUE(pad.tap(s.hat, 0));
        EXPECT_EQ(program.focus_id(), s.focus);
    }
    // Pause and Menu do nothing in the idle menu without a cartridge.
    pad.tap(0, NAV_PAD_PAUSE);
    pad.tap(0, NAV_PAD_MENU);
    Sleep(200);
    EXPECT_EQ(program.preferences(), nullptr);
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);
    EXPECT_FALSE(fs::exists(data / "dispatch_manifest.txt"));

    // Button 1 on "Configurações": the preferences window on its Vídeo page.
    pad.tap(0, NAV_PAD_BUTTON1);
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_NE(GetDlgItem(prefs, 20), nullptr);
    EXPECT_EQ(program.buttons_shown(), 0);
    Sleep(300);
    // The controller now drives the preferences window: right and left over the tabs.
    pad.tap(NAV_HAT_RIGHT, 0);
    Sleep(100);
    EXPECT_NE(GetDlgItem(prefs, 40), nullptr) << "right did not go to the Áudio page";
    EXPECT_EQ(GetDlgItem(prefs, 20), nullptr);
    pad.tap(NAV_HAT_LEFT, 0);
    Sleep(100);
    EXPECT_NE(GetDlgItem(prefs, 20), nullptr) << "left did not come back to the Vídeo page";
    // Button 2 discards; the menu comes back with the focus where the rule puts it.
    pad.tap(0, NAV_PAD_BUTTON2);
    EXPECT_TRUE(program.wait_preferences_gone());
    Sleep(200);
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);
    EXPECT_EQ(program.focus_id(), CMD_SELECT_ROM);
    // And the menu answers the controller again.
    ASSERT_TRUE(pad.tap(NAV_HAT_UP, 0));
    EXPECT_EQ(program.focus_id(), CMD_SETTINGS);
    EXPECT_FALSE(fs::exists(data / "settings.ini.tmp"));
    EXPECT_EQ(program.close(), 0);
}

TEST(ControllerMenu, PauseStartsASessionAndMenuPausesIt)
{
    scripted_pad pad;
    ASSERT_NE(pad.block, nullptr);
    fs::path data = fresh_dir("nav-pad-session");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program(pad_program(), {L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(in_front(program, pad)) << "the program does not read the scripted controller";
    EXPECT_EQ(program.focus_id(), CMD_PLAY);
    // Menu in the idle menu starts nothing.
    pad.tap(0, NAV_PAD_MENU);
    Sleep(200);
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);

    pad.tap(0, NAV_PAD_PAUSE); // the console's Pause in the idle menu: "Jogar"
    bool ended = false, playing = false;
    for (DWORD t0 = GetTickCount(); !ended && !playing && GetTickCount() - t0 < 5000; Sleep(20)) {
        ended = fs::exists(data / "dispatch_misses.log") && program.buttons_shown() == MENU_BUTTONS;
        playing = program.buttons_shown() == 0;
    }
    ASSERT_TRUE(ended || playing) << "the Pause source did not start a session";
    if (ended) {
        // This build has no translation of the cartridge: the run stopped at once and the idle
        // menu is back.
        EXPECT_EQ(text_of(GetDlgItem(program.window, CMD_PLAY)), L"Jogar");
        EXPECT_EQ(program.close(), 0);
        return;
    }
    // Menu pauses: the pause menu; Button 2 resumes; Button 1 on "Continuar aventura" too.
    pad.tap(0, NAV_PAD_MENU);
    Sleep(100);
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);
    EXPECT_EQ(text_of(GetDlgItem(program.window, CMD_TOGGLE_PAUSE)), L"Continuar aventura");
    pad.tap(0, NAV_PAD_BUTTON2);
    Sleep(100);
    EXPECT_EQ(program.buttons_shown(), 0);
    pad.tap(0, NAV_PAD_MENU);
    Sleep(100);
    EXPECT_EQ(program.buttons_shown(), MENU_BUTTONS);
    pad.tap(0, NAV_PAD_BUTTON1);
    Sleep(100);
    EXPECT_EQ(program.buttons_shown(), 0);
    EXPECT_EQ(program.close(), 0);
}

} // namespace
