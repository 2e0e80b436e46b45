// QuivraRecompiled.exe as a player walks through it, under Wine on the virtual display: keys
// after the cartridge chooser, the progress of a save being rebuilt, the preferences opening
// whole, the guide's links, failures that say why (a damaged settings file, a save or settings
// the folder refuses, no audio device), the controller layer's line in the log, unknown options,
// and the folder of what ships.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_driver.h"

using namespace testsupport;

namespace {

const std::string SETTINGS_1280x720 = setting_lines(1, 2);

// A fresh data folder whose settings give a 1280 x 720 window.
fs::path fresh_data(const char* name)
{
    fs::path data = fresh_dir(name);
    write_file(data / "settings.ini", SETTINGS_1280x720);
    return data;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string log_of(const fs::path& data)
{
    return read_file(data / "runtime.log");
}

bool plays_demo()
{
#ifdef QUIVRA_PLAYS_DEMO
    return true;
#else
    return false;
#endif
}

int focus_id(const program& p)
{
    HWND h = focus_of_thread(p.pi.dwThreadId);
    return h && h != p.window ? GetDlgCtrlID(h) : 0;
}

// One press and release, then time for the program to act on it.
void press(WORD vk)
{
    send_key(vk, false);
    send_key(vk, true);
    Sleep(250);
}

// Moves the menu's selection with Down until the button `id` has it.
bool select_button(const program& p, int id)
{
    for (int i = 0; i < 8 && focus_id(p) != id; ++i) press(VK_DOWN);
    return focus_id(p) == id;
}

// A window of the test's own to put in front of the program (shown only then).
struct other_window {
    HWND h = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP, 1500, 900, 200, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ~other_window() { DestroyWindow(h); }
    void hide() const { ShowWindow(h, SW_HIDE); }
    void to_front() const
    {
        ShowWindow(h, SW_SHOW);
        SetForegroundWindow(h);
        for (int i = 0; i < 20; ++i) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            if (GetForegroundWindow() == h) break;
            Sleep(25);
        }
    }
};

// ---- keys after the cartridge chooser ----

// The player confirms a file with Enter and lets go of Enter a moment later: at once, while the
// chooser goes, once the menu is back, or while another window is in front (its release then
// never reaches the program). Each time, the very next Enter in the menu must act.
TEST(ChooserKeys, TheFirstEnterAfterAFileIsChosenAlwaysActs)
{
    fs::path data = fresh_data("walk-chooser-enter");
    const fs::path good = data / "good.sms";
    write_file(good, accepted_image(data));
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(p.to_front());
    other_window other;
    const DWORD releases[] = {0, 40, 300};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(select_button(p, CMD_SELECT_ROM)) << "\"Selecionar ROM\" not reached";
        press(VK_RETURN);
        HWND chooser = fill_in_chooser(p.pi.dwProcessId, good.wstring());
        ASSERT_NE(chooser, nullptr);
        SetForegroundWindow(chooser);
        ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == chooser; }, 3000));
        send_key(VK_RETURN, false);
        ASSERT_TRUE(wait_for([&] { return !IsWindow(chooser); }, 10000)) << "Enter did not accept the file";
        if (round % 4 == 3) {
            other.to_front();
            send_key(VK_RETURN, true);
            Sleep(100);
            other.hide();
        } else {
            Sleep(releases[round % 4]);
            send_key(VK_RETURN, true);
        }
        Sleep(300);
        ASSERT_TRUE(p.to_front());
        ASSERT_EQ(focus_id(p), CMD_SELECT_ROM);
        // Up to "Configurações", and Enter opens it.
        press(VK_UP);
        ASSERT_EQ(focus_id(p), CMD_SETTINGS);
        press(VK_RETURN);
        HWND prefs = p.preferences(3000);
        ASSERT_NE(prefs, nullptr) << "the first Enter after the chooser was lost";
        Sleep(300);
        press(VK_ESCAPE);
        ASSERT_TRUE(wait_for([&] { return p.preferences(0) == nullptr; }, 3000));
        Sleep(200);
    }
    EXPECT_EQ(p.close(), 0);
}

// ---- the progress of a save being rebuilt ----

// Pixels of the accent colour along the middle row of the progress bar.
int bar_fill(const shot& s)
{
    const int y = MulDiv(368, s.h, 720);
    int n = 0;
    for (int x = MulDiv(82, s.w, 1280); x < MulDiv(592, s.w, 1280); ++x)
        if (s.at(x, y) == rgb(30, 195, 238)) ++n;
    return n;
}

// Light text pixels where the progress text stands.
int progress_ink(const shot& s)
{
    int n = 0;
    for (int y = MulDiv(300, s.h, 720); y < MulDiv(344, s.h, 720); ++y)
        for (int x = MulDiv(82, s.w, 1280); x < MulDiv(700, s.w, 1280); ++x)
            if (s.at(x, y) == rgb(235, 247, 255)) ++n;
    return n;
}

TEST(Rebuild, TheProgressShowsInTheWindowAndInFullScreen)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    for (int full : {0, 1}) {
        SCOPED_TRACE(full ? "full screen" : "window");
        fs::path data = fresh_dir(full ? "walk-rebuild-full" : "walk-rebuild-window");
        write_file(data / "settings.ini", SETTINGS_1280x720 + "fullscreen=" + std::to_string(full) + "\r\n");
        write_file(data / "slot-1.qsave", slot_bytes(3000000)); // far longer than the test looks
        program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load",
                   (data / "slot-1.qsave").wstring()});
        ASSERT_NE(p.window, nullptr);
        ASSERT_TRUE(wait_for([&] { return title_of(p.window).rfind(L"Reconstruindo", 0) == 0; }, 10000))
            << "no rebuild under way";
        Sleep(700);
        shot a = capture_client(p.window);
        Sleep(1500);
        shot b = capture_client(p.window);
        if (title_of(p.window).rfind(L"Reconstruindo", 0) != 0) GTEST_SKIP() << "the rebuild ended too soon";
        save_bmp(b, full ? "walk-rebuild-full.bmp" : "walk-rebuild-window.bmp");
        EXPECT_EQ(a.w, full ? 1920 : 1280);
        EXPECT_GT(progress_ink(a), 200) << "no progress text in the window";
        EXPECT_GT(bar_fill(a), 0) << "no progress bar";
        EXPECT_GT(bar_fill(b), bar_fill(a)) << "the bar did not grow";
        EXPECT_EQ(p.close(), 0);
    }
}

// ---- the preferences window opens whole ----

// What one look at the screen shows while the preferences open.
struct opening_look {
    int white = 0;   // near-white pixels: nothing of the menu or the preferences is drawn in them
    int menu = 0;    // pixels of the menu's tagline colour (the menu is still on screen)
    int tab = 0;     // pixels of the current tab's fill in its place
};

opening_look look(const shot& s)
{
    opening_look l;
    for (int y = 0; y < s.h; y += 2)
        for (int x = 0; x < s.w; x += 2) {
            const uint32_t c = s.at(x, y);
            if ((c >> 16) >= 240 && ((c >> 8) & 0xFF) >= 240 && (c & 0xFF) >= 240) ++l.white;
            if (c == rgb(193, 214, 189)) ++l.menu;
        }
    // The Vídeo tab: design (198, 22)-(354, 62) of 1060 x 700, scaled into the client area.
    const double scale = std::min(s.w / 1060.0, s.h / 700.0);
    const int ox = (s.w - int(1060 * scale)) / 2, oy = (s.h - int(700 * scale)) / 2;
    for (int y = oy + int(30 * scale); y < oy + int(56 * scale); ++y)
        for (int x = ox + int(206 * scale); x < ox + int(346 * scale); ++x)
            if (s.at(x, y) == rgb(13, 79, 131)) ++l.tab;
    return l;
}

TEST(PreferencesOpening, NoWhiteBoxesAndNoTabOverTheMenu)
{
    fs::path data = fresh_data("walk-prefs-opening");
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(800);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_GT(look(capture_client(p.window)).menu, 0) << "the menu is not on screen";
        PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0); // "Configurações": the Vídeo tab
        int looks = 0, white = 0, mixed = 0;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 700; ++looks) {
            shot s = capture_client(p.window);
            const opening_look l = look(s);
            if (l.white > 0 && !white++) save_bmp(s, "walk-prefs-white.bmp");
            if (l.tab > 0 && l.menu > 0 && !mixed++) save_bmp(s, "walk-prefs-tab-over-menu.bmp");
        }
        EXPECT_EQ(white, 0) << "white boxes in " << white << " of " << looks << " looks";
        EXPECT_EQ(mixed, 0) << "the tab over the menu in " << mixed << " of " << looks << " looks";
        HWND prefs = p.preferences();
        ASSERT_NE(prefs, nullptr);
        PostMessageW(prefs, WM_COMMAND, 2, 0); // "Descartar"
        ASSERT_TRUE(wait_for([&] { return p.preferences(0) == nullptr; }, 3000));
        Sleep(500);
    }
    EXPECT_EQ(p.close(), 0);
}

// ---- the guide's links ----

// The status line of the preferences window, design (32, 646)-(562, 682).
uint64_t status_line(HWND window)
{
    shot s = capture_client(window);
    const double scale = std::min(s.w / 1060.0, s.h / 700.0);
    const int ox = (s.w - int(1060 * scale)) / 2, oy = (s.h - int(700 * scale)) / 2;
    return s.hash({ox + int(32 * scale), oy + int(646 * scale), ox + int(562 * scale), oy + int(682 * scale)});
}

BOOL CALLBACK close_document_window(HWND h, LPARAM)
{
    wchar_t title[256] = L"";
    GetWindowTextW(h, title, 256);
    if (IsWindowVisible(h) && wcsstr(title, L"base-tecnica")) PostMessageW(h, WM_CLOSE, 0, 0);
    return TRUE;
}

TEST(GuideLinks, TheFailureNoticeGoesWhenTheNextAttemptSucceeds)
{
    make_sure_text_files_open();
    // A copy of the program in a folder without its documents.
    fs::path folder = fresh_dir("walk-links-program");
    fs::copy_file(program_path(), folder / "QuivraRecompiled.exe");
    fs::path data = fresh_data("walk-links-data");
    program p((folder / "QuivraRecompiled.exe").wstring(), {L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(500);
    PostMessageW(p.window, WM_COMMAND, CMD_ABOUT, 0); // "Sobre o projeto": the guide
    HWND prefs = p.preferences();
    ASSERT_NE(prefs, nullptr);
    Sleep(600);
    const uint64_t hint = status_line(p.window);
    PostMessageW(prefs, WM_COMMAND, 50, 0); // "Base técnica": the document is missing
    ASSERT_TRUE(wait_for([&] { return status_line(p.window) != hint; }, 3000)) << "the failure was not told";
    // The document is there now: the next attempt opens it, and the notice goes.
    fs::copy_file(fs::path(program_path()).parent_path() / "base-tecnica.txt", folder / "base-tecnica.txt");
    PostMessageW(prefs, WM_COMMAND, 50, 0);
    EXPECT_TRUE(wait_for([&] { return status_line(p.window) == hint; }, 5000))
        << "the failure notice stayed after the document opened";
    Sleep(1500);
    EnumWindows(close_document_window, 0);
    EXPECT_EQ(p.close(), 0);
}

// ---- failures that say why ----

TEST(Failures, ADamagedSettingsFileIsKeptAsideAndToldOnce)
{
    fs::path data = fresh_dir("walk-damaged-settings");
    std::vector<uint8_t> junk(800);
    uint32_t x = 2463534242u;
    for (uint8_t& b : junk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    write_file(data / "settings.ini", junk);
    {
        program p({L"--data-dir", data.wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(800);
        EXPECT_TRUE(notice_shown(p.window)) << "the damaged file was replaced without a word";
        EXPECT_EQ(p.close(), 0);
    }
    const std::string kept = read_file(data / "settings.ini.bad");
    EXPECT_EQ(kept, std::string(junk.begin(), junk.end())) << "the damaged file was not kept beside";
    EXPECT_NE(log_of(data).find("settings.ini.bad"), std::string::npos) << log_of(data);
    {
        // Told once: the next start finds no damaged file and says nothing.
        program p({L"--data-dir", data.wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(800);
        EXPECT_FALSE(notice_shown(p.window));
        EXPECT_EQ(p.close(), 0);
    }
    EXPECT_EQ(read_file(data / "settings.ini.bad"), kept);
}

TEST(Failures, ASaveTheFolderRefusesLeavesTheSystemsReasonInTheLog)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_data("walk-save-refused");
    // The save's temporary file cannot be made: a folder stands in its place.
    fs::create_directories(data / "slot-1.qsave.tmp");
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load", L""});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return !IsWindowVisible(GetDlgItem(p.window, CMD_TOGGLE_PAUSE)) && p.alive(); }, 10000));
    Sleep(1500);
    PostMessageW(p.window, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(wait_for([&] { return notice_shown(p.window); }, 5000)) << "no notice";
    EXPECT_FALSE(fs::exists(data / "slot-1.qsave"));
    const std::string log = log_of(data);
    const size_t line = log.find("[slot] saving ");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string text = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(text.find("could not create"), std::string::npos) << text;
    EXPECT_NE(text.find("errno"), std::string::npos) << "no system reason: " << text;
    EXPECT_EQ(p.close(), 0);
}

TEST(Failures, F11AndAChosenCartridgeSayWhenTheSettingsCannotBeWritten)
{
    const fs::path ro = readonly_data_folder();
    if (ro.empty()) GTEST_SKIP() << "no read-only data folder here (QUIVRA_READONLY_DATA)";
    fs::path elsewhere = fresh_dir("walk-readonly-cartridge");
    const fs::path good = elsewhere / "good.sms";
    write_file(good, accepted_image(elsewhere));
    {
        program p({L"--data-dir", ro.wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(500);
        ASSERT_FALSE(notice_shown(p.window));
        PostMessageW(p.window, WM_KEYDOWN, VK_F11, 1);
        ASSERT_TRUE(wait_for([&] { return (GetWindowLongPtrW(p.window, GWL_STYLE) & WS_POPUP) != 0; }, 5000));
        EXPECT_TRUE(wait_for([&] { return notice_shown(p.window); }, 3000)) << "F11: nothing said";
        EXPECT_EQ(p.close(), 0);
    }
    {
        program p({L"--data-dir", ro.wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(500);
        PostMessageW(p.window, WM_COMMAND, CMD_SELECT_ROM, 0); // "Selecionar ROM"
        ASSERT_TRUE(choose_in_dialog(p.pi.dwProcessId, good.wstring()));
        EXPECT_TRUE(wait_for([&] { return IsWindowEnabled(GetDlgItem(p.window, CMD_PLAY)) != 0; }, 3000))
            << "the cartridge was not taken";
        EXPECT_TRUE(wait_for([&] { return notice_shown(p.window); }, 3000)) << "chosen cartridge: nothing said";
        EXPECT_EQ(p.close(), 0);
    }
}

// No audio driver for the programs started while it stands (Wine's sound drivers switched off
// in its DLL overrides): every output device open fails. The overrides are put back at the end.
struct no_audio_driver {
    static constexpr const wchar_t* drivers[3] = {L"winealsa.drv", L"winepulse.drv", L"wineoss.drv"};
    HKEY key = nullptr;
    std::vector<std::wstring> old;
    std::vector<bool> had;
    no_audio_driver()
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        for (const wchar_t* name : drivers) {
            wchar_t value[256] = L"";
            DWORD size = sizeof value;
            had.push_back(RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
                          ERROR_SUCCESS);
            old.push_back(value);
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        }
    }
    ~no_audio_driver()
    {
        if (!key) return;
        for (size_t i = 0; i < old.size(); ++i) {
            if (had[i])
                RegSetValueExW(key, drivers[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(old[i].c_str()),
                               static_cast<DWORD>((old[i].size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(key, drivers[i]);
        }
        RegCloseKey(key);
    }
};

TEST(Failures, WithoutAnAudioDeviceConcluirReopensOnlyForAnAudioChange)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_data("walk-no-audio");
    no_audio_driver silence;
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load", L""});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return log_of(data).find("[audio] ") != std::string::npos; }, 10000))
        << "the failed open left no line: " << log_of(data);
    const std::string first = log_of(data);
    Sleep(9500); // the start's notice runs out
    auto concluir = [&](int rate_item) {
        PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0);
        HWND prefs = p.preferences();
        ASSERT_NE(prefs, nullptr);
        Sleep(300);
        if (rate_item >= 0) {
            PostMessageW(prefs, WM_COMMAND, 602, 0); // the Áudio page
            Sleep(400);
            SendMessageW(GetDlgItem(prefs, 43), CB_SETCURSEL, rate_item, 0);
        }
        PostMessageW(prefs, WM_COMMAND, 1, 0); // "Concluir"
        wait_for([&] { return !IsWindow(prefs); }, 3000);
        Sleep(500);
    };
    for (int i = 0; i < 2; ++i) {
        concluir(-1);
        EXPECT_FALSE(notice_shown(p.window)) << "\"Concluir\" without an audio change told of the audio";
    }
    EXPECT_EQ(count_of(log_of(data), "[audio] "), count_of(first, "[audio] ")) << "the output was opened again";
    concluir(0); // 44.100 Hz: the output is tried again, and fails again
    EXPECT_TRUE(notice_shown(p.window)) << "an audio change that failed was not told";
    EXPECT_EQ(count_of(log_of(data), "[audio] "), 2 * count_of(first, "[audio] ")) << log_of(data);
    EXPECT_NE(log_of(data).find("44100 Hz"), std::string::npos) << log_of(data);
    EXPECT_EQ(p.close(), 0);
}

// ---- what the log and the standard error say at start ----

TEST(StartLog, TheControllerLayerSaysWhichSdl3RunsAndWhatItSees)
{
    fs::path data = fresh_data("walk-sdl3-line");
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(500);
    const std::string log = log_of(data);
    const size_t line = log.find("[input] SDL3 ");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string text = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(text.find("SDL3 3."), std::string::npos) << "no version: " << text;
    EXPECT_NE(text.find("controllers seen: 0"), std::string::npos) << text;
    EXPECT_EQ(p.close(), 0);
}

TEST(StartLog, AnUnknownOptionIsNamedWithTheOptionsThereAreAndTheStartGoesOn)
{
    fs::path data = fresh_data("walk-unknown-option");
    // The program's standard error into a file of the test's.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    const std::wstring err_path = (data.parent_path() / "walk-unknown-option.err").wstring();
    HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    std::wstring line = L"\"" + program_path() + L"\" --help --data-dir " + quoted(data.wstring()) + L" -x";
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    si.hStdOutput = err;
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessW(program_path().c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(err);
    HWND window = wait_for_window(pi.dwProcessId, L"QuivraRecompiled", 30000);
    EXPECT_NE(window, nullptr) << "the program did not start as it does without the options";
    Sleep(500);
    EXPECT_EQ(close_program(pi, window), 0);
    const std::string said = read_file(err_path);
    const std::string log = log_of(data);
    for (const std::string* where : {&said, &log}) {
        const char* name = where == &said ? "standard error" : "runtime.log";
        const std::string head = where == &said ? "QuivraRecompiled: " : "[front] ";
        EXPECT_NE(where->find(head + "unknown option \"--help\""), std::string::npos) << name << ": " << *where;
        EXPECT_NE(where->find(head + "unknown option \"-x\""), std::string::npos) << name << ": " << *where;
        for (const char* option : {"--data-dir", "--rom", "--load", "--selftest-ui", "--selftest-navigation",
                                   "--selftest-audio"})
            EXPECT_NE(where->find(option), std::string::npos) << name << " does not list " << option;
    }
    // The folder given after the unknown option was taken.
    EXPECT_TRUE(fs::exists(data / "runtime.log"));
}

// ---- the folder of what ships ----

TEST(Shipping, TheProgramsFolderHoldsWhatShipsAndNothingElse)
{
    const fs::path folder = fs::path(program_path()).parent_path();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> ships = {"QuivraRecompiled.exe", "SDL3.dll", "base-tecnica.txt", "creditos.txt"};
    EXPECT_EQ(names, ships);
}

} // namespace
