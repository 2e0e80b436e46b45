// Driving QuivraRecompiled.exe under Wine from a test program: a running copy closed through its
// window, settings and slot files to start it with, keys typed as a keyboard types them, and what
// its window shows (notices, screenshots kept as bitmaps beside the test).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend_test_support.h"
#include "tests/support/system_words.h"

namespace testsupport {

// One key going down or up, as the keyboard sends it (to whichever window has the focus).
inline INPUT key_input(WORD vk, bool up)
{
    INPUT in;
    ZeroMemory(&in, sizeof in);
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// Sends one key's down or up.
inline void send_key(WORD vk, bool up)
{
    INPUT in = key_input(vk, up);
    SendInput(1, &in, sizeof(INPUT));
}

// Waits until `pred` holds, at most `timeout_ms`.
template <class Pred>
bool wait_for(Pred pred, DWORD timeout_ms)
{
    for (DWORD start = GetTickCount(); !pred(); Sleep(20))
        if (GetTickCount() - start >= timeout_ms) return false;
    return true;
}

inline std::string setting_lines(int resolution, int aspect)
{
    return "[video]\r\nresolution=" + std::to_string(resolution) + "\r\naspect=" + std::to_string(aspect) + "\r\n";
}

// Keeps a screenshot as a bitmap file, at `path` (relative paths: beside the test).
inline void save_bmp(const shot& s, const fs::path& path)
{
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = s.w;
    ih.biHeight = -s.h;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    ih.biCompression = BI_RGB;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(s.px.size() * 4);
    FILE* f = _wfopen((fs::current_path() / path).wstring().c_str(), L"wb");
    if (!f) return;
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&ih, sizeof ih, 1, f);
    fwrite(s.px.data(), 4, s.px.size(), f);
    fclose(f);
}

#ifdef QUIVRA_PROGRAM
// A running copy of the program, closed through its window at the end.
struct program {
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
    bool started = false;

    explicit program(const std::vector<std::wstring>& args) : program(program_path(), args) {}
    program(const std::wstring& exe, const std::vector<std::wstring>& args)
    {
        SetCursorPos(1910, 1070); // keep the pointer off the menu
        started = start_program_at(exe, args, &pi);
        if (started) window = wait_for_window(pi.dwProcessId, L"QuivraRecompiled", 30000);
        if (window) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    long close()
    {
        if (!started) return -1;
        started = false;
        return close_program(pi, window);
    }
    ~program() { close(); }
    bool alive() const { return started && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    // In front, so that the keys typed with SendInput reach it.
    bool to_front() const
    {
        SetForegroundWindow(window);
        for (int i = 0; i < 40 && GetForegroundWindow() != window; ++i) Sleep(50);
        return GetForegroundWindow() == window;
    }
    HWND preferences(DWORD timeout_ms = 3000) const
    {
        for (DWORD t = 0; t < timeout_ms; t += 50) {
            HWND h = FindWindowExW(window, nullptr, L"QuivraPreferences", nullptr);
            if (h) return h;
            Sleep(50);
        }
        return nullptr;
    }
};
#endif

inline SIZE client_size(HWND h)
{
    RECT rc;
    GetClientRect(h, &rc);
    return {rc.right, rc.bottom};
}

// Waits until the client area has the given size (true) or the time is up.
inline bool wait_client(HWND h, int w, int ht, DWORD timeout_ms = 5000)
{
    for (DWORD t = 0; t < timeout_ms; t += 50) {
        SIZE s = client_size(h);
        if (s.cx == w && s.cy == ht) return true;
        Sleep(50);
    }
    return false;
}

// The notice's outline at the menu's notice place (the box's top edge when the text takes at
// most three lines).
inline bool notice_shown(HWND window)
{
    shot s = capture_client(window);
    const uint32_t outline = rgb(255, 205, 91);
    const int x = (s.w * 45 / 100 + s.w - 32) / 2;
    for (int y = s.h - 200; y < s.h - 40; ++y)
        if (s.at(x, y) == outline) return true;
    return false;
}

// A slot file of `entries` zero pad bytes for the cartridge (its hash need not match: the
// rebuild runs to the end either way and then reports the difference).
inline std::vector<uint8_t> slot_bytes(uint32_t entries)
{
    std::vector<uint8_t> out(64 + entries, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    memcpy(out.data(), "QVRAPLY1", 8);
    put32(8, 3);
    put32(12, IMAGE_CRC);
    put32(16, static_cast<uint32_t>(IMAGE_BYTES));
    put32(20, entries);
    put32(24, entries + 1);
    put32(32, 0x89ABCDEFu);
    put32(36, 0x01234567u);
    put32(40, entries ? crc32_of(std::vector<uint8_t>(out.begin() + 64, out.end())) : 0);
    put32(44, crc32_of(std::vector<uint8_t>(out.begin(), out.begin() + 44)));
    return out;
}

inline std::wstring title_of(HWND h)
{
    wchar_t t[256] = L"";
    GetWindowTextW(h, t, 256);
    return t;
}

// The data folder that refuses every change, prepared for the test (QUIVRA_READONLY_DATA, as
// Windows sees it); empty when there is none or it could not be made read-only here.
inline fs::path readonly_data_folder()
{
    const char* given = std::getenv("QUIVRA_READONLY_DATA");
    if (!given || !given[0]) return {};
    fs::path ro = wine_path(given);
    FILE* probe = _wfopen((ro / "probe").wstring().c_str(), L"wb");
    if (!probe) return ro;
    fclose(probe);
    fs::remove(ro / "probe");
    return {};
}

// Waits for the open-file dialog of `pid` and fills in its file name with `file`; the dialog,
// or nullptr when none came.
inline HWND fill_in_chooser(DWORD pid, const std::wstring& file)
{
    HWND dialog = wait_for_window(pid, L"#32770", 20000);
    if (!dialog) return nullptr;
    Sleep(300);
    // The file-name field: a combo box with an edit field in the Explorer style, a plain edit
    // field in the older one.
    for (int id : {0x47C, 0x480}) {
        HWND field = GetDlgItem(dialog, id);
        if (field) SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    }
    return dialog;
}

// Fills in and accepts the open-file dialog of `pid` with `file`.
inline bool choose_in_dialog(DWORD pid, const std::wstring& file)
{
    HWND dialog = fill_in_chooser(pid, file);
    if (!dialog) return false;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(50);
    return !IsWindow(dialog);
}

} // namespace testsupport
