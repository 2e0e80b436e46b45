// Helpers of the front end's tests: fresh folders, cartridge images, starting and closing the
// program, finding its window and focus, and reading its client area.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/crc32.h"

namespace fs = std::filesystem;

namespace testsupport {

inline constexpr size_t IMAGE_BYTES = 262144;
inline constexpr uint32_t IMAGE_CRC = 0x01D67C0Bu;

// A build-tree path as Windows sees it under Wine (the root of the Unix tree is drive Z:).
inline std::wstring wine_path(const std::string& unix_path)
{
    std::wstring out;
    if (!unix_path.empty() && unix_path[0] == '/') out = L"Z:";
    for (char c : unix_path) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

// A fresh, empty folder for one test, under the test's working directory.
inline fs::path fresh_dir(const std::string& name)
{
    fs::path dir = fs::current_path() / name;
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, ec);
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

// Rewrites the last four bytes of a 262,144-byte image so that its CRC-32 equals `crc`.
inline void force_crc(std::vector<uint8_t>& image, uint32_t crc = IMAGE_CRC)
{
    quivra::crc32_force(image.data(), IMAGE_BYTES, crc);
}

// A 262,144-byte image whose last four bytes make its CRC-32 equal `crc`.
inline std::vector<uint8_t> forged_image(uint32_t crc = IMAGE_CRC)
{
    std::vector<uint8_t> image(IMAGE_BYTES);
    for (size_t i = 0; i < IMAGE_BYTES - 4; ++i) image[i] = static_cast<uint8_t>((i * 37u) ^ (i >> 9));
    force_crc(image, crc);
    return image;
}

inline uint32_t crc32_of(const std::vector<uint8_t>& data)
{
    return quivra::crc32(data.data(), data.size());
}

inline void write_file(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo cartridge when the build has made it, else a generated image with the same size and
// CRC-32 written into `dir`.
inline fs::path cartridge(const fs::path& dir)
{
#ifdef QUIVRA_DEMOCART
    fs::path demo = wine_path(QUIVRA_DEMOCART);
    std::error_code ec;
    if (fs::is_regular_file(demo, ec) && fs::file_size(demo, ec) == IMAGE_BYTES) return demo;
#endif
    fs::path p = dir / "generated.sms";
    write_file(p, forged_image());
    return p;
}

// The bytes of the image the program plays: those of cartridge(). An image generated with the
// same CRC-32 passes the cartridge check too, but a build with a translation stops on its first
// instruction, whose bytes are not the translation's.
inline std::vector<uint8_t> accepted_image(const fs::path& dir)
{
    const std::string bytes = read_file(cartridge(dir));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The same argument quoting rule as the program's own relaunch.
inline std::wstring quoted(const std::wstring& s)
{
    std::wstring out = L"\"";
    size_t bs = 0;
    for (wchar_t c : s) {
        if (c == L'\\') {
            ++bs;
            continue;
        }
        out.append(c == L'"' ? bs * 2 + 1 : bs, L'\\');
        bs = 0;
        out += c;
    }
    out.append(bs * 2, L'\\');
    return out + L"\"";
}

// Starts the program at `exe` with `args`; returns the process information (caller closes the
// handles).
inline bool start_program_at(const std::wstring& exe, const std::vector<std::wstring>& args, PROCESS_INFORMATION* pi,
                             const wchar_t* cwd = nullptr, wchar_t* environment = nullptr)
{
    std::wstring line = L"\"" + exe + L"\"";
    for (const auto& a : args) line += L" " + quoted(a);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    ZeroMemory(pi, sizeof *pi);
    return CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE,
                          environment ? CREATE_UNICODE_ENVIRONMENT : 0, environment, cwd, &si, pi) != 0;
}

// Closes a started program through its main window (when it has one) and returns its exit code,
// or -1 if it did not end within `timeout_ms` (it is then terminated). Closes both handles.
inline long close_program(PROCESS_INFORMATION& pi, HWND window, DWORD timeout_ms = 20000)
{
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    long code = -1;
    if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        DWORD c = 0;
        GetExitCodeProcess(pi.hProcess, &c);
        code = static_cast<long>(c);
    } else {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

struct program_window_search {
    DWORD pid;
    const wchar_t* cls;
    bool visible_only;
    HWND found;
};

inline BOOL CALLBACK find_window_of(HWND h, LPARAM p)
{
    auto* s = reinterpret_cast<program_window_search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[64] = L"";
    GetClassNameW(h, cls, 64);
    if (pid == s->pid && wcscmp(cls, s->cls) == 0 && (!s->visible_only || IsWindowVisible(h))) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

// Waits for a top-level window of class `cls` (visible, unless `visible_only` is false) of
// process `pid`; nullptr if none came within `timeout_ms`.
inline HWND wait_for_window(DWORD pid, const wchar_t* cls, DWORD timeout_ms, bool visible_only = true)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout_ms) {
        program_window_search s = {pid, cls, visible_only, nullptr};
        EnumWindows(find_window_of, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(50);
    }
    return nullptr;
}

// The window holding the keyboard focus in the GUI thread `thread_id`, or nullptr.
inline HWND focus_of_thread(DWORD thread_id)
{
    GUITHREADINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread_id, &info);
    return info.hwndFocus;
}

// The client area as the screen shows it, as 0x00RRGGBB pixels, top row first.
struct shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
    // FNV-1a over a rectangle of pixels.
    uint64_t hash(RECT r) const
    {
        uint64_t v = 1469598103934665603ull;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) v = (v ^ at(x, y)) * 1099511628211ull;
        return v;
    }
};

inline shot capture_client(HWND h)
{
    shot s;
    RECT rc;
    GetClientRect(h, &rc);
    POINT origin = {0, 0};
    ClientToScreen(h, &origin);
    s.w = rc.right;
    s.h = rc.bottom;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s.w;
    bi.bmiHeader.biHeight = -s.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, s.w, s.h, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    s.px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + static_cast<size_t>(s.w) * s.h);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return s;
}

inline uint32_t rgb(int r, int g, int b)
{
    return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

// A colour as six hexadecimal digits, for failure messages.
inline std::string hex(uint32_t c)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c));
    return buf;
}

#ifdef QUIVRA_PROGRAM
inline std::wstring program_path()
{
    return wine_path(QUIVRA_PROGRAM);
}

// Starts the program with `args`; returns the process information (caller closes the handles).
inline bool start_program(const std::vector<std::wstring>& args, PROCESS_INFORMATION* pi,
                          const wchar_t* cwd = nullptr, wchar_t* environment = nullptr)
{
    return start_program_at(program_path(), args, pi, cwd, environment);
}

// Runs the program to its end; the exit code, or -1 when it could not start or did not end
// within `timeout_ms` (it is then terminated).
inline long run_program(const std::vector<std::wstring>& args, const wchar_t* cwd = nullptr,
                        wchar_t* environment = nullptr, DWORD timeout_ms = 60000)
{
    PROCESS_INFORMATION pi;
    if (!start_program(args, &pi, cwd, environment)) return -1;
    return close_program(pi, nullptr, timeout_ms);
}
#endif

} // namespace testsupport
