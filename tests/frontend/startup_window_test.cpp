// QuivraRecompiled.exe started with a ready cartridge: the main window's class, title, style
// and client size from the settings, the seven menu buttons as start-up makes them, where the
// focus starts, and the status line's ready colour on screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/menu_rows.h"
#include "frontend_test_support.h"

using namespace testsupport;

namespace {

// Runs the real program as a separate process and inspects its windows from outside. Both tests
// prepare a data folder with a settings.ini, start the program, wait for its main window, query it
// through Win32 calls and finally post WM_CLOSE and wait for the process to end. The first passes
// a cartridge on the command line and checks the finished window; the second starts without one
// and picks it in the open-file dialog that find_dialog() locates. count_on_screen() reads the
// actual screen, so the window must be visible and uncovered while it runs.
std::wstring text_of(HWND h)
{
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

std::string narrow(const std::wstring& w)
{
    std::string out;
    for (wchar_t c : w) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Exact pixels of `colour` (0x00RRGGBB) on screen within client rectangle [l, r) x [t, b).
int count_on_screen(HWND h, uint32_t colour, int l, int t, int r, int b)
{
    // The screen's device context counts from the screen's corner, so the client origin is
    // translated once and added to each pixel.
    POINT origin = {0, 0};
    ClientToScreen(h, &origin);
    HDC screen = GetDC(nullptr);
    int n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            COLORREF c = GetPixel(screen, origin.x + x, origin.y + y);
            // A COLORREF keeps red in its lowest byte, so the channels are put back in 0x00RRGGBB
            // order: 0x009FDCAF becomes 0xAFDC9F. A pixel off the screen reads as CLR_INVALID,
            // which turns into white here.
            uint32_t px = (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            if (px == colour) ++n;
        }
    ReleaseDC(nullptr, screen);
    return n;
}

TEST(StartupWindow, ReadyCartridgeWindowButtonsAndFocus)
{
    fs::path data = fresh_dir("startup-window-ready");
    // resolution 1, aspect 0: a client area of 1280 x 960.
    write_file(data / "settings.ini", std::string("[video]\r\nresolution=1\r\naspect=0\r\n"));
    SetCursorPos(1910, 1070); // keep the pointer off the menu
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(start_program({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring()}, &pi));
    HWND main = wait_for_window(pi.dwProcessId, L"QuivraRecompiled", 30000);
    ASSERT_NE(main, nullptr) << "no main window appeared";
    // On top, no other ordinary window can cover the pixels counted later. SWP_NOACTIVATE leaves
    // the focus alone, since where it starts is checked too.
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(800);

    EXPECT_EQ(text_of(main), L"Quivra - RECOMPILED");
    const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
    // Masked, because a shown window carries further bits such as WS_VISIBLE.
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    EXPECT_EQ(GetMenu(main), nullptr);
    RECT client;
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 960);

    // The idle row, every button enabled with a ready cartridge.
    struct button {
        int id;
        const wchar_t* text;
    };
    // Listed from top to bottom: the index also gives the button's place in the column.
    const button row[MENU_BUTTONS] = {
        {CMD_PLAY, L"Jogar"},          {CMD_LOAD, L"Continuar"},       {CMD_CONTROLS, L"Controles"}, {CMD_SETTINGS, L"Configurações"},
        {CMD_SELECT_ROM, L"Selecionar ROM"}, {CMD_ABOUT, L"Sobre o projeto"}, {CMD_QUIT, L"Sair"},
    };
    for (int i = 0; i < MENU_BUTTONS; ++i) {
        HWND b = GetDlgItem(main, row[i].id);
        ASSERT_NE(b, nullptr) << row[i].id;
        EXPECT_EQ(text_of(b), row[i].text) << narrow(row[i].text);
        wchar_t cls[32] = {};
        GetClassNameW(b, cls, 32);
        // Compared without case, since the system reports the class as "Button".
        EXPECT_EQ(_wcsicmp(cls, L"BUTTON"), 0);
        const LONG_PTR bs = GetWindowLongPtrW(b, GWL_STYLE);
        EXPECT_EQ(bs & (WS_CHILD | WS_VISIBLE | WS_TABSTOP), WS_CHILD | WS_VISIBLE | WS_TABSTOP) << row[i].id;
        // The button type is a number in the low bits, not a set of flags, so it is cut out and
        // compared whole.
        EXPECT_EQ(bs & BS_TYPEMASK, BS_OWNERDRAW) << row[i].id;
        EXPECT_TRUE(IsWindowEnabled(b)) << row[i].id;
        // The column: design y 280 + 49 i, 44 high, 410 wide, stretched to 1280 x 960.
        RECT r;
        GetWindowRect(b, &r);
        // Treats the rectangle as two points and turns screen coordinates into the main window's
        // client coordinates.
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
        // MulDiv rounds to the nearest integer. The second button is at 329 * 960 / 720 = 438.67,
        // so 439, and each height is 58.67, so 59.
        EXPECT_EQ(r.top, MulDiv(280 + 49 * i, 960, 720)) << row[i].id;
        EXPECT_EQ(r.bottom - r.top, MulDiv(44, 960, 720)) << row[i].id;
        EXPECT_EQ(r.right - r.left, 410) << row[i].id;
        EXPECT_GE(r.left, 76) << row[i].id;
        EXPECT_LE(r.left, 104) << row[i].id;
    }

    // With a ready cartridge the focus starts on "Jogar".
    HWND focus = focus_of_thread(pi.dwThreadId);
    // Without a focus window the id counts as 0, and GetDlgCtrlID is not called.
    EXPECT_EQ(focus ? GetDlgCtrlID(focus) : 0, CMD_PLAY);

    // The status line, design (82, 665)-(842, 690), in the ready colour.
    EXPECT_GT(count_on_screen(main, 0xAFDC9F, 82, MulDiv(665, 960, 720), 842, MulDiv(690, 960, 720)), 20);

    PostMessageW(main, WM_CLOSE, 0, 0);
    // 99 marks a program that did not end by itself; after a timeout it stays and fails the check
    // for 0.
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Polls about every 50 ms, for up to 20 seconds, for a visible top-level window of the standard
// dialog class that belongs to the process. Null means that none appeared in time.
HWND find_dialog(DWORD pid)
{
    struct dialog_search {
        DWORD pid;
        HWND found;
    } s = {pid, nullptr};
    DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < 20000) {
        // EnumWindows takes a plain function pointer, so the lambda captures nothing and reaches
        // the search through its LPARAM.
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto* d = reinterpret_cast<dialog_search*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                wchar_t cls[16];
                GetClassNameW(h, cls, 16);
                if (owner == d->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
                    d->found = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(50);
    }
    return nullptr;
}

// The chooser offers the one filter; a good image enables "Jogar" and "Continuar" at once.
TEST(StartupWindow, ChosenCartridgeEnablesPlayAndContinue)
{
    fs::path data = fresh_dir("startup-window-chooser");
    write_file(data / "settings.ini", std::string("[video]\r\nresolution=1\r\naspect=2\r\n"));
    fs::path good = data / "good.sms";
    write_file(good, accepted_image(data));
    PROCESS_INFORMATION pi;
    // No --rom is passed, so both buttons that need a cartridge must begin disabled.
    ASSERT_TRUE(start_program({L"--data-dir", data.wstring()}, &pi));
    HWND main = wait_for_window(pi.dwProcessId, L"QuivraRecompiled", 30000);
    ASSERT_NE(main, nullptr);
    Sleep(300);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, CMD_PLAY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, CMD_LOAD)));

    // Posted, because a modal dialog would keep SendMessageW from returning until it closed, and
    // the test has to operate that dialog meanwhile.
    PostMessageW(main, WM_COMMAND, CMD_SELECT_ROM, 0);
    HWND dialog = find_dialog(pi.dwProcessId);
    ASSERT_NE(dialog, nullptr) << "no open-file dialog";
    Sleep(300);
    // The file-type list (control 0x470) shows the only filter.
    HWND types = GetDlgItem(dialog, 0x470);
    EXPECT_NE(types, nullptr) << "no file-type list";
    // A missing list is reported but does not end the test, so the dialog still gets answered.
    if (types) {
        EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 1);
        wchar_t filter[128] = {};
        // The system carries the buffers of such standard messages across processes, so a pointer
        // from this one works here and for WM_SETTEXT below.
        SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(filter));
        EXPECT_STREQ(filter, L"ROM do Master System (*.sms)");
    }
    // The path goes into whichever of the two controls the dialog has.
    for (int id : {0x47C, 0x480}) {
        HWND field = GetDlgItem(dialog, id);
        if (field) SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(good.wstring().c_str()));
    }
    // Takes the form of the notice a clicked OK button sends: id and BN_CLICKED in one parameter,
    // the button's handle in the other.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    // Waits at most 100 * 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(50);
    ASSERT_FALSE(IsWindow(dialog));
    // The main window acts on the choice only after the dialog is gone, so it gets a moment before
    // its buttons are read.
    Sleep(300);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, CMD_PLAY)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, CMD_LOAD)));
    EXPECT_EQ(text_of(GetDlgItem(main, CMD_PLAY)), L"Jogar");

    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

} // namespace
