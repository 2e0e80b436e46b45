// QuivraRecompiled.exe as a player meets it, under Wine on the virtual display: the pause menu's
// labels and thumbnail at 1024, 1280 and 1920 wide, the preferences' labels after a resize, the
// long notice after a stop, the notice of settings that cannot be written, a bad `--rom` that is
// not told, the window's size after "Concluir" and full screen, and the guide's documents.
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

// The first line of a log that begins with `start`, without its line end; empty when none does.
std::string line_with(const std::string& log, const std::string& start)
{
    const size_t at = log.find(start);
    if (at == std::string::npos || (at > 0 && log[at - 1] != '\n')) return {};
    const size_t to = log.find_first_of("\r\n", at);
    return log.substr(at, (to == std::string::npos ? log.size() : to) - at);
}

// A light text pixel of the menu's labels (white or cream, with its smoothing).
bool is_label_ink(uint32_t c)
{
    return ((c >> 16) & 0xFF) > 140 && ((c >> 8) & 0xFF) > 140;
}

RECT child_in_client(HWND parent, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The pause menu's seven buttons, by their pause-menu command identifiers.
const int PAUSE_IDS[MENU_BUTTONS] = {CMD_TOGGLE_PAUSE, CMD_SAVE, CMD_LOAD, CMD_CONTROLS, CMD_SETTINGS, CMD_ABOUT, CMD_QUIT};

// Checks every label of the pause menu in `s`: drawn from the left of its room
// (x = MulDiv(40, W, 1280) into the button) and clipped to it: no ink past the room's end
// (cx - MulDiv(42, W, 1280)). The labels are drawn in the menu's font whatever its width here
// (Wine's stand-in fonts are not the program's).
void expect_labels_in_their_room(HWND window, const shot& s, const char* where)
{
    const int w = s.w;
    for (int id : PAUSE_IDS) {
        HWND b = GetDlgItem(window, id);
        ASSERT_NE(b, nullptr) << where << ": no button " << id;
        ASSERT_TRUE(IsWindowVisible(b)) << where << ": button " << id << " hidden";
        RECT r = child_in_client(window, b);
        const int cx = r.right - r.left;
        const int left = r.left + MulDiv(40, w, 1280);
        const int right = r.left + cx - MulDiv(42, w, 1280); // the label's room ends here
        const int chevron = r.left + cx - MulDiv(30, w, 1280); // the chevron's leftmost point
        int ink = 0, past = 0, leftmost = s.w;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + MulDiv(36, w, 1280); x < chevron; ++x)
                if (is_label_ink(s.at(x, y))) {
                    ++ink;
                    if (x >= right) ++past;
                    leftmost = std::min(leftmost, x);
                }
        EXPECT_GT(ink, 20) << where << ": label of " << id << " not drawn";
        EXPECT_LE(std::abs(leftmost - left), 3) << where << ": label of " << id << " starts at " << leftmost
                                                << ", its room at " << left;
        EXPECT_EQ(past, 0) << where << ": label of " << id << " drawn past its room's end at " << right;
    }
}

// The thumbnail's frame fills the design rectangle (797, 333)-(1211, 649).
void expect_thumbnail_frame(const shot& s, const char* where)
{
    const uint32_t frame = rgb(239, 198, 106);
    int l = s.w, t = s.h, r = -1, b = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = s.w / 2; x < s.w; ++x)
            if (s.at(x, y) == frame) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    ASSERT_GT(r, l) << where << ": no thumbnail frame";
    EXPECT_EQ(l, MulDiv(797, s.w, 1280)) << where;
    EXPECT_EQ(t, MulDiv(333, s.h, 720)) << where;
    EXPECT_EQ(r + 1, MulDiv(1211, s.w, 1280)) << where;
    EXPECT_EQ(b + 1, MulDiv(649, s.h, 720)) << where;
}

void key(HWND window, WPARAM vk)
{
    PostMessageW(window, WM_KEYDOWN, vk, 1);
    Sleep(300);
}

// Starts the demo, pauses it with Esc and waits for the pause menu.
bool pause_menu(const program& p)
{
    Sleep(1500);
    if (!p.alive() || !IsWindowVisible(p.window)) return false;
    key(p.window, VK_ESCAPE);
    for (int i = 0; i < 40; ++i) {
        HWND b = GetDlgItem(p.window, CMD_TOGGLE_PAUSE);
        if (b && IsWindowVisible(b)) {
            Sleep(1200); // the highlight's easing and a few repaints
            return true;
        }
        Sleep(100);
    }
    return false;
}

#ifdef QUIVRA_PLAYS_DEMO
TEST(PauseMenu, LabelsAndThumbnailAt1024_1280And1920)
{
    fs::path data = fresh_dir("fit-pause");
    write_file(data / "settings.ini", setting_lines(1, 0)); // 1280 x 960, the default window
    program p({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring(), L"--load", L""});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(pause_menu(p)) << "no pause menu";
    if (fs::exists(data / "dispatch_misses.log")) GTEST_SKIP() << "the demo stopped at an untranslated stretch";

    ASSERT_TRUE(wait_client(p.window, 1280, 960));
    shot s = capture_client(p.window);
    save_bmp(s, "fit-pause-1280.bmp");
    expect_labels_in_their_room(p.window, s, "1280 x 960");
    expect_thumbnail_frame(s, "1280 x 960");

    // 1024 wide: the window made that size by hand.
    RECT want = {0, 0, 1024, 768};
    AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(p.window, nullptr, 0, 0, want.right - want.left, want.bottom - want.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(wait_client(p.window, 1024, 768)) << client_size(p.window).cx << " x " << client_size(p.window).cy;
    Sleep(800);
    s = capture_client(p.window);
    save_bmp(s, "fit-pause-1024.bmp");
    expect_labels_in_their_room(p.window, s, "1024 x 768");
    expect_thumbnail_frame(s, "1024 x 768");

    // 1920 wide: full screen on the 1920 x 1080 display.
    key(p.window, VK_F11);
    ASSERT_TRUE(wait_client(p.window, 1920, 1080)) << client_size(p.window).cx << " x " << client_size(p.window).cy;
    Sleep(800);
    s = capture_client(p.window);
    save_bmp(s, "fit-pause-1920.bmp");
    expect_labels_in_their_room(p.window, s, "1920 x 1080");
    expect_thumbnail_frame(s, "1920 x 1080");
    EXPECT_EQ(p.close(), 0);
}
#endif

// A stop at an untranslated stretch: the program built with nothing of the demo translated
// stops at once at 0000 with the long notice. The box must hold the whole text, its last line
// ("... foram preservados.") included.
TEST(Notices, StopNoticeShowsItsLastLineAndJogarRelaunches)
{
#ifndef QUIVRA_UNTRANSLATED_PROGRAM
    GTEST_SKIP() << "no program without a translation in this build";
#else
    fs::path data = fresh_dir("notice-stop");
    write_file(data / "settings.ini", setting_lines(1, 0));
    fs::path image = data / "demo.sms";
    write_file(image, accepted_image(data));
    program p(wine_path(QUIVRA_UNTRANSLATED_PROGRAM),
              {L"--data-dir", data.wstring(), L"--rom", image.wstring(), L"--load", L""});
    ASSERT_NE(p.window, nullptr);
    // The notice stands for 9 s: look as soon as the menu is back.
    for (int i = 0; i < 100 && !(fs::exists(data / "dispatch_misses.log") && IsWindowVisible(GetDlgItem(p.window, CMD_PLAY)));
         ++i)
        Sleep(100);
    ASSERT_TRUE(fs::exists(data / "dispatch_misses.log")) << "the run did not stop at an untranslated stretch";
    Sleep(700);
    shot s = capture_client(p.window);
    save_bmp(s, "notice-stop.bmp");
    ASSERT_EQ(s.w, 1280);

    // The box's outline: the left edge at x = 45% of the width, from its top to its bottom.
    const uint32_t outline = rgb(255, 205, 91);
    const int box_left = s.w * 45 / 100, box_right = s.w - 32, probe_x = (box_left + box_right) / 2;
    int top = -1, bottom = -1;
    for (int y = 0; y < s.h; ++y)
        if (s.at(probe_x, y) == outline) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0) << "no notice";
    EXPECT_EQ(bottom, s.h - 42 - 1) << "the box's bottom edge moved";

    // The room the text needs, measured here with the notice's font and width.
    const std::wstring text =
        L"Este trecho ainda não foi traduzido. A partida foi interrompida e os detalhes foram registrados em "
        L"runtime.log. O roteiro de entradas fica em coverage-last-route.txt quando possível. Seus saves existentes "
        L"foram preservados.";
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-18, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ old = SelectObject(dc, font);
    RECT need = {0, 0, (box_right - box_left) - 36, 0};
    DrawTextW(dc, text.c_str(), -1, &need, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    EXPECT_GE(bottom - top + 1 - 24, need.bottom) << "the box is " << (bottom - top + 1) << " high; the text needs "
                                                  << need.bottom;

    // The log names the data folder in its first line.
    std::string log = read_file(data / "runtime.log");
    EXPECT_EQ(log.rfind("[front] data folder: ", 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.substr(0, log.find('\n')).find("notice-stop"), std::string::npos) << log.substr(0, 200);

    // "Jogar" after the stop relaunches the program, which ends; the new copy starts afresh,
    // its log truncated, and keeps no copy of the old run's files.
    PostMessageW(p.window, WM_COMMAND, CMD_PLAY, 0);
    ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 20000), WAIT_OBJECT_0) << "the first copy did not end";
    p.started = false;
    CloseHandle(p.pi.hThread);
    CloseHandle(p.pi.hProcess);

    // The relaunched copy: find its window and close it.
    HWND next = nullptr;
    for (int i = 0; i < 200 && !next; ++i) {
        next = FindWindowW(L"QuivraRecompiled", nullptr);
        if (!next) Sleep(100);
    }
    ASSERT_NE(next, nullptr) << "the relaunched copy did not start";
    DWORD pid = 0;
    GetWindowThreadProcessId(next, &pid);
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    PostMessageW(next, WM_CLOSE, 0, 0);
    if (h) {
        EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
        CloseHandle(h);
    }
#endif
}


TEST(Notices, ABadCartridgeIsNotToldAtStartUp)
{
    fs::path data = fresh_dir("notice-rom");
    write_file(data / "settings.ini", setting_lines(1, 2));
    write_file(data / "tiny.sms", std::vector<uint8_t>(100, 0x55));
    {
        // A cartridge given with --rom that fails the check: the menu asks for another.
        program p({L"--data-dir", data.wstring(), L"--rom", (data / "tiny.sms").wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(800);
        EXPECT_FALSE(notice_shown(p.window));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p.window, CMD_PLAY)));
        EXPECT_EQ(p.close(), 0);
    }
    {
        // Nor when the cartridge the settings remember has moved away since; the log names the
        // file and the system's reason.
        const fs::path moved = data / "moved-away.sms";
        write_file(data / "settings.ini", setting_lines(1, 2) + "[app]\r\nrom=" + moved.string() + "\r\n");
        program p({L"--data-dir", data.wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(800);
        EXPECT_FALSE(notice_shown(p.window));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p.window, CMD_PLAY)));
        EXPECT_EQ(p.close(), 0);
        const std::string log = read_file(data / "runtime.log");
        const std::string line = line_with(log, "[front] the cartridge remembered in settings.ini, ");
        EXPECT_NE(line.find(moved.string() + ", cannot be used: " + system_words(ERROR_FILE_NOT_FOUND) + " (error 2)"),
                  std::string::npos)
            << log;
        EXPECT_EQ(errors_without_words(log), "");
    }
}

TEST(Notices, SettingsThatCannotBeWrittenAreTold)
{
    const fs::path ro = readonly_data_folder();
    if (ro.empty()) GTEST_SKIP() << "no read-only data folder here (QUIVRA_READONLY_DATA)";
    fs::path rw = fresh_dir("notice-settings");
    for (const fs::path& data : {ro, rw}) {
        const bool writable = data == rw;
        program p({L"--data-dir", data.wstring()});
        ASSERT_NE(p.window, nullptr);
        Sleep(500);
        PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0); // "Configurações"
        HWND prefs = p.preferences();
        if (!prefs) GTEST_SKIP() << "built without the preferences window";
        Sleep(500);
        PostMessageW(prefs, WM_COMMAND, 1, 0); // "Concluir"
        for (int i = 0; i < 60 && IsWindow(prefs); ++i) Sleep(50);
        Sleep(500);
        EXPECT_EQ(notice_shown(p.window), !writable) << (writable ? "writable" : "read-only") << " folder";
        if (writable) {
            EXPECT_TRUE(fs::exists(data / "settings.ini"));
        }
        EXPECT_EQ(p.close(), 0);
    }
}

// ---- the window on the screen ----

TEST(WindowPlace, ConcluirGivesTheWindowItsSizeAndFullScreenReturnsAtItsPlacement)
{
    fs::path data = fresh_dir("window-apply");
    write_file(data / "settings.ini", setting_lines(1, 2)); // 1280 x 720
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    ASSERT_TRUE(wait_client(p.window, 1280, 720));

    // A window resized by hand takes the settings' size again at "Concluir", even with nothing
    // changed.
    RECT r;
    GetWindowRect(p.window, &r);
    SetWindowPos(p.window, nullptr, 0, 0, 1150, 800, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(300);
    ASSERT_NE(client_size(p.window).cx, 1280);
    PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0);
    HWND prefs = p.preferences();
    if (!prefs) GTEST_SKIP() << "built without the preferences window";
    Sleep(400);
    PostMessageW(prefs, WM_COMMAND, 1, 0);
    for (int i = 0; i < 60 && IsWindow(prefs); ++i) Sleep(50);
    EXPECT_TRUE(wait_client(p.window, 1280, 720))
        << "kept at " << client_size(p.window).cx << " x " << client_size(p.window).cy;

    // In full screen, "Concluir" leaves the window as it is; leaving full screen brings back the
    // placement saved on entering it (1280 x 720), not the size chosen meanwhile (4:3).
    key(p.window, VK_F11);
    ASSERT_TRUE(wait_client(p.window, 1920, 1080));
    PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0);
    prefs = p.preferences();
    ASSERT_NE(prefs, nullptr);
    Sleep(400);
    HWND aspect = GetDlgItem(prefs, 21);
    ASSERT_NE(aspect, nullptr);
    SendMessageW(aspect, CB_SETCURSEL, 0, 0); // "4:3 — original"
    PostMessageW(prefs, WM_COMMAND, 1, 0);
    for (int i = 0; i < 60 && IsWindow(prefs); ++i) Sleep(50);
    Sleep(300);
    EXPECT_TRUE(wait_client(p.window, 1920, 1080)) << "full screen left by Concluir";
    key(p.window, VK_F11);
    EXPECT_TRUE(wait_client(p.window, 1280, 720))
        << "left full screen at " << client_size(p.window).cx << " x " << client_size(p.window).cy;
    EXPECT_EQ(p.close(), 0);
}

// ---- the guide's documents ----

struct found_window {
    const wchar_t* title_part;
    HWND h;
};

BOOL CALLBACK find_titled(HWND h, LPARAM p)
{
    auto* f = reinterpret_cast<found_window*>(p);
    wchar_t title[512] = L"";
    GetWindowTextW(h, title, 512);
    if (IsWindowVisible(h) && wcsstr(title, f->title_part)) {
        f->h = h;
        return FALSE;
    }
    return TRUE;
}

HWND wait_for_title(const wchar_t* part, DWORD timeout_ms)
{
    for (DWORD t = 0; t < timeout_ms; t += 100) {
        found_window f = {part, nullptr};
        EnumWindows(find_titled, reinterpret_cast<LPARAM>(&f));
        if (f.h) return f.h;
        Sleep(100);
    }
    return nullptr;
}

// In the Wine prefix the build runs its programs in (the one scripts/run starts the program in),
// as on any Windows installation: nothing is done here to make text files open.
TEST(Guide, LinksOpenTheDocumentsBesideTheProgram)
{
    const fs::path beside = fs::path(program_path()).parent_path();
    for (const char* name : {"base-tecnica.txt", "creditos.txt"}) {
        ASSERT_TRUE(fs::exists(beside / name)) << name << " does not ship beside the program";
        EXPECT_GT(fs::file_size(beside / name), 200u) << name;
    }
    fs::path data = fresh_dir("guide-links");
    write_file(data / "settings.ini", setting_lines(1, 2));
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(500);
    PostMessageW(p.window, WM_COMMAND, CMD_ABOUT, 0); // "Sobre o projeto": the guide
    HWND prefs = p.preferences();
    if (!prefs) GTEST_SKIP() << "built without the preferences window";
    Sleep(400);
    struct link {
        int id;
        const wchar_t* file;
    };
    for (const link& l : {link{50, L"base-tecnica"}, link{51, L"creditos"}}) {
        PostMessageW(prefs, WM_COMMAND, l.id, 0);
        HWND viewer = wait_for_title(l.file, 20000);
        EXPECT_NE(viewer, nullptr) << "nothing opened " << std::string(l.file, l.file + wcslen(l.file));
        if (viewer) {
            DWORD pid = 0;
            GetWindowThreadProcessId(viewer, &pid);
            HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
            PostMessageW(viewer, WM_CLOSE, 0, 0);
            if (h) {
                if (WaitForSingleObject(h, 5000) != WAIT_OBJECT_0) TerminateProcess(h, 0);
                CloseHandle(h);
            }
        }
    }
    EXPECT_EQ(p.close(), 0);
    EXPECT_EQ(read_file(data / "runtime.log").find("[guide]"), std::string::npos) << read_file(data / "runtime.log");
}


// ---- the preferences after a resize ----

BOOL CALLBACK collect_static(HWND h, LPARAM p)
{
    wchar_t cls[32] = L"";
    GetClassNameW(h, cls, 32);
    if (_wcsicmp(cls, L"Static") == 0 && IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

// The pixels of every label of the page, in client coordinates of `window`.
std::vector<uint64_t> label_pixels(HWND window, HWND prefs, std::vector<RECT>* where = nullptr)
{
    std::vector<HWND> labels;
    EnumChildWindows(prefs, collect_static, reinterpret_cast<LPARAM>(&labels));
    shot s = capture_client(window);
    std::vector<uint64_t> out;
    for (HWND h : labels) {
        RECT r = child_in_client(window, h);
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, s.w);
        r.bottom = std::min<LONG>(r.bottom, s.h);
        out.push_back(s.hash(r));
        if (where) where->push_back(r);
    }
    return out;
}

TEST(PreferencesLayout, LabelsTakeTheNewFontAtOnceAfterAResize)
{
    fs::path data = fresh_dir("prefs-resize");
    write_file(data / "settings.ini", setting_lines(1, 0)); // 1280 x 960
    program p({L"--data-dir", data.wstring()});
    ASSERT_NE(p.window, nullptr);
    Sleep(500);
    PostMessageW(p.window, WM_COMMAND, CMD_SETTINGS, 0); // the video page: labels only beside choices
    HWND prefs = p.preferences();
    if (!prefs) GTEST_SKIP() << "built without the preferences window";
    Sleep(800);
    // Smaller: the labels' rectangles shrink and move.
    RECT want = {0, 0, 1024, 700};
    AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(p.window, nullptr, 0, 0, want.right - want.left, want.bottom - want.top, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(wait_client(p.window, 1024, 700));
    Sleep(800);
    std::vector<RECT> rects;
    std::vector<uint64_t> after_resize = label_pixels(p.window, prefs, &rects);
    save_bmp(capture_client(p.window), "prefs-resize-after.bmp");
    // The same page built afresh at this size.
    PostMessageW(prefs, WM_COMMAND, 600, 0);
    Sleep(500);
    PostMessageW(prefs, WM_COMMAND, 601, 0);
    Sleep(900);
    std::vector<uint64_t> rebuilt = label_pixels(p.window, prefs);
    save_bmp(capture_client(p.window), "prefs-resize-rebuilt.bmp");
    ASSERT_EQ(after_resize.size(), rebuilt.size());
    ASSERT_FALSE(rebuilt.empty());
    for (size_t i = 0; i < rebuilt.size(); ++i)
        EXPECT_EQ(after_resize[i], rebuilt[i]) << "label " << i << " at " << rects[i].left << "," << rects[i].top
                                               << " differs from the page built at this size";
    EXPECT_EQ(p.close(), 0);
}


} // namespace
