// QuivraRecompiled.exe as a player walks through it, under Wine on the virtual display: keys
// after the cartridge chooser, a save being rebuilt (its progress in the title, a pause over
// it), the preferences opening whole, the guide's links, failures (a damaged settings file read as defaults, a save or settings
// the folder refuses, no audio device until one comes back), the controller layer's line in the log, unknown options,
// and the folder of what ships.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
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
// never reaches the program). Each time the main window, active again, has the focus and the
// menu's keys act on it: Down to "Jogar", Up from there round to "Configurações", Enter opens it.
TEST(ChooserKeys, AfterAFileIsChosenTheMenuTakesTheKeys)
{
    fs::path data = fresh_data("walk-chooser-enter");
    const fs::path good = data / "good.sms";
    write_file(good, accepted_image(data));
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(p.to_front());
    other_window other;
    const DWORD releases[] = {0, 40, 300};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(select_button(p, CMD_SELECT_ROM)) << "\"Selecionar ROM\" not reached";
        press(VK_RETURN);
        HWND chooser = fill_in_chooser(p.pi.dwProcessId, good.wstring());
        ASSERT_NE(chooser, nullptr);
        SetForegroundWindow(chooser);
        ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == chooser; }, 3000));
        send_key(VK_RETURN, false);
        ASSERT_TRUE(wait_for([&] { return !IsWindow(chooser); }, 10000)) << "Enter did not accept the file";
        if (round == 3) {
            other.to_front();
            send_key(VK_RETURN, true);
            Sleep(100);
            other.hide();
        } else {
            Sleep(releases[round]);
            send_key(VK_RETURN, true);
        }
        Sleep(300);
        ASSERT_TRUE(p.to_front());
        ASSERT_EQ(focus_of_thread(p.pi.dwThreadId), p.window) << "the main window does not have the focus";
        press(VK_DOWN);
        ASSERT_EQ(focus_id(p), CMD_PLAY);
        for (int id : {CMD_QUIT, CMD_ABOUT, CMD_SELECT_ROM, CMD_SETTINGS}) {
            press(VK_UP);
            ASSERT_EQ(focus_id(p), id);
        }
        press(VK_RETURN);
        HWND prefs = p.preferences(3000);
        ASSERT_NE(prefs, nullptr) << "Enter on \"Configurações\" did not open it";
        Sleep(300);
        press(VK_ESCAPE);
        ASSERT_TRUE(wait_for([&] { return p.preferences(0) == nullptr; }, 3000));
        Sleep(200);
    }
    EXPECT_EQ(p.close(), 0);
}

// The place of the chooser in the window, a few hundred milliseconds after a file is chosen,
// shows the menu again and not the chooser's picture left over or a black patch; the background
// moves on. For a file refused at once (empty, or of the right size with a wrong CRC-32) and for
// one accepted.
TEST(ChooserClosing, TheWindowIsPaintedAgainAtOnceWhereTheChooserWas)
{
    fs::path data = fresh_data("walk-chooser-closing");
    std::vector<uint8_t> noise(IMAGE_BYTES);
    uint32_t seed = 0x2545F491u;
    for (uint8_t& b : noise) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    write_file(data / "empty.sms", std::string());
    write_file(data / "noise.sms", noise);
    write_file(data / "good.sms", accepted_image(data));
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(1000);
    for (const char* name : {"empty.sms", "noise.sms", "good.sms"}) {
        SCOPED_TRACE(name);
        PostMessageW(p.window, WM_COMMAND, 100, 0);
        HWND chooser = fill_in_chooser(p.pi.dwProcessId, (data / name).wstring());
        ASSERT_NE(chooser, nullptr);
        Sleep(300);
        // The chooser's place in the window's client area, and the picture there while it shows.
        RECT place;
        GetWindowRect(chooser, &place);
        MapWindowPoints(nullptr, p.window, reinterpret_cast<POINT*>(&place), 2);
        const SIZE client = client_size(p.window);
        place.left = std::max<LONG>(place.left, 0);
        place.top = std::max<LONG>(place.top, 0);
        place.right = std::min<LONG>(place.right, client.cx);
        place.bottom = std::min<LONG>(place.bottom, client.cy);
        ASSERT_GT(place.right - place.left, 100) << "the chooser is not over the window";
        ASSERT_GT(place.bottom - place.top, 100) << "the chooser is not over the window";
        const shot open = capture_client(p.window);
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
        Sleep(400);
        const shot first = capture_client(p.window);
        Sleep(300);
        const shot later = capture_client(p.window);
        save_bmp(first, std::string("walk-chooser-closing-") + name + ".bmp");
        long same = 0, black = 0, moved = 0;
        const long all = (place.right - place.left) * (place.bottom - place.top);
        for (int y = place.top; y < place.bottom; ++y)
            for (int x = place.left; x < place.right; ++x) {
                if (first.at(x, y) == open.at(x, y)) ++same;
                if (first.at(x, y) == 0) ++black;
            }
        for (int y = 0; y < client.cy; ++y)
            for (int x = 0; x < client.cx; ++x)
                if (first.at(x, y) != later.at(x, y)) ++moved;
        EXPECT_LT(same * 2, all) << "the chooser's picture stayed where it was";
        EXPECT_LT(black * 2, all) << "a black patch stayed where the chooser was";
        EXPECT_GT(moved, 0) << "the background stood still";
        ASSERT_TRUE(wait_for([&] { return !IsWindow(chooser); }, 10000));
        Sleep(300);
    }
    wchar_t remembered[1024] = L"";
    GetPrivateProfileStringW(L"app", L"rom", L"", remembered, 1024, (data / "settings.ini").wstring().c_str());
    EXPECT_EQ(std::wstring(remembered), (data / "good.sms").wstring()) << "the good file was not accepted";
    EXPECT_EQ(p.close(), 0);
}

// ---- a save being rebuilt ----

// The frame count the title shows while a save is rebuilt, and its target; false when the title
// is not the rebuild's.
bool rebuild_title(HWND window, unsigned long long* done, unsigned long long* target)
{
    return swscanf(title_of(window).c_str(), L"Reconstruindo save: %llu / %llu quadros", done, target) == 2;
}

TEST(Rebuild, TheProgressIsTheWindowTitle)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_data("walk-rebuild-title");
    write_file(data / "slot-1.qsave", slot_bytes(3000000)); // far longer than the test looks
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load",
               (data / "slot-1.qsave").wstring()});
    ASSERT_NE(p.window, nullptr);
    unsigned long long a = 0, b = 0, target = 0;
    ASSERT_TRUE(wait_for([&] { return rebuild_title(p.window, &a, &target); }, 10000)) << "no rebuild under way";
    Sleep(1500);
    if (!rebuild_title(p.window, &b, &target)) GTEST_SKIP() << "the rebuild ended too soon";
    EXPECT_EQ(target, 3000001u) << "the target is the frame after the last recorded one";
    EXPECT_EQ(a % 120, 0u);
    EXPECT_EQ(b % 120, 0u);
    EXPECT_GT(b, a) << "the progress did not move";
    EXPECT_EQ(p.close(), 0);
}

// Esc during a rebuild pauses the session: the pause menu shows while the rebuild goes on, and
// Esc again leaves it; the preferences open and close meanwhile. The rebuild goes on all the while.
TEST(Rebuild, EscDuringItPausesAndTheRebuildGoesOn)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_data("walk-rebuild-keys");
    write_file(data / "slot-1.qsave", slot_bytes(3000000));
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load",
               (data / "slot-1.qsave").wstring()});
    ASSERT_NE(p.window, nullptr);
    unsigned long long done = 0, target = 0;
    ASSERT_TRUE(wait_for([&] { return rebuild_title(p.window, &done, &target); }, 10000)) << "no rebuild under way";
    // The first button, relabelled "Continuar aventura" (command 102) when the pause menu opens.
    HWND resume = GetDlgItem(p.window, CMD_PLAY);
    ASSERT_NE(resume, nullptr);
    auto goes_on = [&] {
        unsigned long long before = 0, after = 0;
        if (!rebuild_title(p.window, &before, &target)) return false;
        return wait_for([&] { return rebuild_title(p.window, &after, &target) && after > before; }, 3000);
    };
    PostMessageW(p.window, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(wait_for([&] { return IsWindowVisible(resume) != 0; }, 3000)) << "Esc did not pause";
    if (!goes_on()) GTEST_SKIP() << "the rebuild ended too soon";
    PostMessageW(p.window, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(wait_for([&] { return !IsWindowVisible(resume); }, 3000)) << "Esc again did not resume";
    PostMessageW(p.window, WM_KEYDOWN, VK_F2, 1); // the preferences, which pause
    HWND prefs = p.preferences(5000);
    ASSERT_NE(prefs, nullptr) << "F2 did not open the preferences";
    Sleep(500);
    PostMessageW(prefs, WM_COMMAND, 2, 0); // "Descartar"
    ASSERT_TRUE(wait_for([&] { return p.preferences(0) == nullptr; }, 5000));
    EXPECT_TRUE(wait_for([&] { return IsWindowVisible(resume) != 0; }, 3000)) << "not paused after the preferences";
    if (!goes_on()) GTEST_SKIP() << "the rebuild ended too soon";
    EXPECT_EQ(p.close(), 0);
}

// ---- the preferences window opens whole ----

// What one look at the screen shows while the preferences open.
struct opening_look {
    int white = 0;   // near-white pixels: nothing of the menu or the preferences is drawn in them
    int menu = 0;    // pixels of the menu's tagline colour (the menu is still on screen)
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
    return l;
}

TEST(PreferencesOpening, NoWhiteBoxes)
{
    fs::path data = fresh_data("walk-prefs-opening");
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(800);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_GT(look(capture_client(p.window)).menu, 0) << "the menu is not on screen";
        PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0); // "Configurações": the Vídeo tab
        int looks = 0, white = 0;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 700; ++looks) {
            shot s = capture_client(p.window);
            // The menu buttons are relabelled while they still show and hidden then; the system
            // may clear a button's place in its light face colour meanwhile. Only what the
            // preferences window draws counts here: the buttons' places are painted over.
            for (const menu_row& row : IDLE_MENU) {
                RECT r;
                GetWindowRect(GetDlgItem(p.window, row.command), &r);
                MapWindowPoints(nullptr, p.window, reinterpret_cast<POINT*>(&r), 2);
                for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, s.h); ++y)
                    for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, s.w); ++x) s.px[y * s.w + x] = 0;
            }
            const opening_look l = look(s);
            if (l.white > 0 && !white++) save_bmp(s, "walk-prefs-white.bmp");
        }
        EXPECT_EQ(white, 0) << "white boxes in " << white << " of " << looks << " looks";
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

// Text files in this prefix open with the type "txtfile"; while this stands they have a type
// that names no program, as on a machine where nothing opens them. Put back at the end.
struct no_program_for_text {
    HKEY key = nullptr;
    std::wstring old;
    no_program_for_text()
    {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.txt", 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
            return;
        wchar_t value[256] = L"";
        DWORD size = sizeof value;
        if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
            old = value;
        const wchar_t none[] = L"QuivraTestNoProgram";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(none), sizeof none);
    }
    ~no_program_for_text()
    {
        if (!key) return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old.c_str()),
                       static_cast<DWORD>((old.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
};

// The lines of the log that begin with `start`.
std::vector<std::string> lines_with(const std::string& log, const std::string& start)
{
    std::vector<std::string> out;
    for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
        if (at == 0 || log[at - 1] == '\n') out.push_back(log.substr(at, log.find_first_of("\r\n", at) - at));
    return out;
}

TEST(GuideLinks, FailuresLeaveTheirReasonInTheLog)
{
    // A copy of the program in a folder without its documents.
    fs::path folder = fresh_dir("walk-links-program");
    fs::copy_file(program_path(), folder / "QuivraRecompiled.exe");
    const std::string document = (folder / "base-tecnica.txt").string();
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
    ASSERT_TRUE(wait_for([&] { return lines_with(log_of(data), "[guide] ").size() == 1; }, 3000)) << log_of(data);
    std::vector<std::string> said = lines_with(log_of(data), "[guide] ");
    EXPECT_EQ(said[0], "[guide] " + document + " could not be opened: " + system_words(ERROR_FILE_NOT_FOUND) +
                           " (error 2)");
    // The status line keeps its hint.
    Sleep(300);
    EXPECT_EQ(status_line(p.window), hint) << "the status line changed";
    // The document is there now, but no program opens text files: the system's reason in the log.
    fs::copy_file(fs::path(program_path()).parent_path() / "base-tecnica.txt", folder / "base-tecnica.txt");
    {
        no_program_for_text none;
        PostMessageW(prefs, WM_COMMAND, 50, 0);
        ASSERT_TRUE(wait_for([&] { return lines_with(log_of(data), "[guide] ").size() == 2; }, 5000))
            << log_of(data);
        said = lines_with(log_of(data), "[guide] ");
        EXPECT_EQ(said[1], "[guide] " + document + " could not be opened: " + system_words(ERROR_NO_ASSOCIATION) +
                               " (error 1155)");
    }
    // Text files open again: the next attempt opens the document, and the log says nothing more.
    PostMessageW(prefs, WM_COMMAND, 50, 0);
    Sleep(1500);
    EnumWindows(close_document_window, 0);
    EXPECT_EQ(lines_with(log_of(data), "[guide] ").size(), 2u) << log_of(data);
    EXPECT_EQ(p.close(), 0);
}

// ---- failures that say why ----

// 800 bytes that are not a settings text.
std::vector<uint8_t> junk_bytes(uint32_t seed)
{
    std::vector<uint8_t> junk(800);
    uint32_t x = seed;
    for (uint8_t& b : junk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return junk;
}

// A settings file that is not a settings text is read as it stands: what the profile calls find
// in it, and the defaults for the rest. Nothing is said and nothing is moved.
TEST(Failures, ADamagedSettingsFileGivesTheDefaults)
{
    fs::path data = fresh_dir("walk-damaged-settings");
    const std::vector<uint8_t> junk = junk_bytes(2463534242u);
    write_file(data / "settings.ini", junk);
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(800);
    EXPECT_FALSE(notice_shown(p.window));
    EXPECT_EQ(p.close(), 0);
    EXPECT_FALSE(fs::exists(data / "settings.ini.bad"));
    EXPECT_EQ(read_file(data / "settings.ini"), std::string(junk.begin(), junk.end()));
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

// "Concluir" closes the audio output and opens it again whatever changed: with no device it is
// tried again (and fails again, with the system's reason in the log); once a device is there,
// the sound comes back with no audio setting touched. Each close of an open output writes its
// statistics line ("AUDIO output=... submitted=..."), so the log shows every reopening.
TEST(Failures, ConcluirOpensTheAudioAgainAndADeviceThatCameBackPlays)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_data("walk-audio-again");
    auto silence = std::make_unique<no_audio_driver>();
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load", L""});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return log_of(data).find("[audio] ") != std::string::npos; }, 10000))
        << "the failed open left no line: " << log_of(data);
    const size_t per_failure = count_of(log_of(data), "[audio] ");
    // The preferences opened and accepted with nothing changed.
    auto concluir = [&] {
        PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0);
        HWND prefs = p.preferences();
        ASSERT_NE(prefs, nullptr);
        Sleep(300);
        PostMessageW(prefs, WM_COMMAND, 1, 0); // "Concluir"
        ASSERT_TRUE(wait_for([&] { return !IsWindow(prefs); }, 3000));
        Sleep(300);
    };
    concluir();
    EXPECT_EQ(count_of(log_of(data), "[audio] "), 2 * per_failure) << "not tried again: " << log_of(data);

    silence.reset(); // the player plugs a device in
    concluir();
    EXPECT_EQ(count_of(log_of(data), "[audio] "), 2 * per_failure) << "failed again: " << log_of(data);
    EXPECT_EQ(count_of(log_of(data), "AUDIO output="), 0u) << log_of(data);
    PostMessageW(p.window, WM_COMMAND, CMD_TOGGLE_PAUSE, 0); // "Continuar": the session plays a while
    Sleep(1500);
    concluir();
    const std::string log = log_of(data);
    const size_t line = log.find("AUDIO output=");
    ASSERT_NE(line, std::string::npos) << "no output was open: " << log;
    unsigned long long output = 0, submitted = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + line, "AUDIO output=%llu submitted=%llu", &output, &submitted), 2) << log;
    EXPECT_GT(submitted, 0u) << "no sound reached the device: " << log.substr(line, 80);
    // The last "Concluir" opened the output again: closing the program closes it once more.
    EXPECT_EQ(p.close(), 0);
    EXPECT_EQ(count_of(log_of(data), "AUDIO output="), 2u) << log_of(data);
}

// ---- what the log and the standard error say at start ----

// The controller layer's line, and a save named with --load that is not there: the notice the
// main loop gives ("Save inválido ou incompatível.") and a line naming the file and the reason.
TEST(StartLog, TheControllerLayerAndAMissingSaveEachGetTheirLine)
{
    fs::path data = fresh_data("walk-sdl3-line");
    const fs::path gone = data / "gone.qsave";
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load", gone.wstring()});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return notice_shown(p.window); }, 5000)) << "the missing save was not told";
    const std::string log = log_of(data);
    EXPECT_EQ(lines_with(log, "[slot] "),
              std::vector<std::string>{"[slot] " + gone.string() + " could not be loaded: " +
                                       system_words(ERROR_FILE_NOT_FOUND) + " (error 2)"})
        << log;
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

// ---- "Sair" ----

// The colour the screen itself shows at a point (whatever window is there, or none).
uint32_t screen_pixel(POINT at)
{
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return rgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Nothing is written on "Sair" (the Parts offer no save on quitting), so the window leaves the
// screen at once, from the idle menu and from the pause menu of a running game alike; it used
// to stand two more seconds while the system waited for a window manager to confirm it hidden.
TEST(Quit, SairTakesTheWindowOffTheScreenAtOnce)
{
    for (int session : {0, 1}) {
        if (session && !plays_demo()) continue;
        SCOPED_TRACE(session ? "pause menu" : "idle menu");
        fs::path data = fresh_data(session ? "walk-quit-paused" : "walk-quit-idle");
        std::vector<std::wstring> args = {L"--data-dir", data.wstring()};
        if (session) args.insert(args.end(), {L"--rom", cartridge(data).wstring(), L"--load", L""});
        program p(args);
        ASSERT_NE(p.window, nullptr);
        if (session) {
            ASSERT_TRUE(wait_for([&] { return !IsWindowVisible(GetDlgItem(p.window, CMD_TOGGLE_PAUSE)); }, 10000));
            Sleep(500);
            PostMessageW(p.window, WM_KEYDOWN, VK_ESCAPE, 1);
            ASSERT_TRUE(wait_for([&] { return IsWindowVisible(GetDlgItem(p.window, CMD_TOGGLE_PAUSE)) != 0; }, 5000));
        }
        Sleep(800);
        // A point of the menu's plain background, above the thumbnail and the particles.
        const SIZE client = client_size(p.window);
        POINT at = {MulDiv(1000, client.cx, 1280), MulDiv(40, client.cy, 720)};
        ClientToScreen(p.window, &at);
        const uint32_t menu_background = rgb(7, 16, 33);
        ASSERT_EQ(hex(screen_pixel(at)), hex(menu_background));
        PostMessageW(p.window, WM_COMMAND, CMD_QUIT, 0); // "Sair"
        const DWORD start = GetTickCount();
        EXPECT_TRUE(wait_for([&] { return screen_pixel(at) != menu_background; }, 1000))
            << "the window still stood on the screen after a second";
        EXPECT_TRUE(wait_for([&] { return !p.alive(); }, 1500)) << "the program had not ended";
        std::printf("window off the screen %lu ms after \"Sair\"\n", GetTickCount() - start);
        EXPECT_EQ(p.close(), 0);
    }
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
