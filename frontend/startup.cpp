// Start-up and shutdown of the program, the command line, the cartridge check, the cartridge
// chooser, the settings writer and the relaunch.
#include "frontend/app.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "frontend/audio.h"
#include "frontend/slot.h"
#include "runtime/glue.h"

wchar_t root[PATH_UNITS];
wchar_t ini[PATH_UNITS];
wchar_t rom_path[PATH_UNITS];
wchar_t pending_load[PATH_UNITS];
uint8_t start_requested;
wchar_t ui_test_path[PATH_UNITS];
wchar_t navigation_test_path[PATH_UNITS];
wchar_t audio_test_path[PATH_UNITS];
int32_t rom_ready;
int64_t frequency;
HBRUSH background;
HFONT font;
HWND window;
HWND controls[MENU_BUTTONS];
WNDPROC original_button_proc;
uint8_t quitting;
uint8_t session_ended;
int32_t running;
int32_t paused;
uint8_t restart_requested;
preferences cfg;

namespace {

constexpr uint64_t ROM_BYTES = 262144;
constexpr uint32_t ROM_CRC = 0x01D67C0Bu;

// The system's error code of the last refused write of the settings file.
DWORD settings_write_error;

// The options the program knows, each followed by its value.
const wchar_t* const known_options[] = {L"--data-dir", L"--rom", L"--load", L"--selftest-ui",
                                        L"--selftest-navigation", L"--selftest-audio"};

// Copies at most 32,767 units of `src` into a path buffer.
void copy_value(wchar_t* dst, const wchar_t* src)
{
    std::wcsncpy(dst, src, PATH_UNITS - 1);
    dst[PATH_UNITS - 1] = L'\0';
}

// Copies a path, made absolute against the current directory. The data folder later becomes
// the current directory, so a relative path kept as given would point somewhere else from then
// on. A value the system cannot resolve (empty, too long) is kept as given.
void copy_absolute(wchar_t* dst, const wchar_t* src)
{
    copy_value(dst, src);
    if (src[0] == L'\0') return;
    wchar_t* full = static_cast<wchar_t*>(std::malloc(PATH_UNITS * sizeof(wchar_t)));
    if (!full) return;
    DWORD n = GetFullPathNameW(dst, PATH_UNITS, full, nullptr);
    if (n > 0 && n < PATH_UNITS) copy_value(dst, full);
    std::free(full);
}

// Lines written to standard error before runtime.log is open (the controller layer's, when
// SDL3.dll is missing or unusable) would be lost: a windowed program has nowhere to show them.
// They are held in a temporary file from the start and copied into the log once it is open.
// Returns false when they cannot be held (standard error is then left as it was).
bool hold_early_lines(wchar_t* held)
{
    wchar_t* folder = static_cast<wchar_t*>(std::calloc(PATH_UNITS, sizeof(wchar_t)));
    if (!folder) return false;
    DWORD n = GetTempPathW(PATH_UNITS, folder);
    bool ok = n > 0 && n < PATH_UNITS && GetTempFileNameW(folder, L"qvr", 0, held) != 0;
    std::free(folder);
    if (!ok) return false;
    std::fflush(stderr);
    if (!_wfreopen(held, L"w", stderr)) {
        DeleteFileW(held);
        return false;
    }
    return true;
}

// Copies the held lines into standard error (now runtime.log) and deletes the temporary file.
void pass_early_lines(const wchar_t* held)
{
    if (FILE* in = _wfopen(held, L"r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) std::fwrite(chunk, 1, n, stderr);
        std::fclose(in);
        std::fflush(stderr);
    }
    DeleteFileW(held);
}

bool has_option(int argc, wchar_t** argv, const wchar_t* option)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], option) == 0) return true;
    return false;
}

// One line per argument that is neither a known option nor the value of one, naming it and the
// options there are, each after `prefix`; empty when every argument is known.
std::string unknown_arguments_text(int argc, wchar_t** argv, const char* prefix)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        bool known = false;
        for (const wchar_t* option : known_options) known = known || std::wcscmp(argv[i], option) == 0;
        if (known) {
            ++i; // its value (an option that stands last has none)
            continue;
        }
        text += prefix + std::string("unknown option \"") + slot_utf8(argv[i]) +
                "\", passed over. The options are: --data-dir FOLDER, --rom FILE, --load SLOT_FILE, "
                "--selftest-ui FILE, --selftest-navigation FILE, --selftest-audio FILE.\n";
    }
    return text;
}

// Writes the data folder at the head of runtime.log, in UTF-8.
void log_data_folder()
{
    std::fprintf(stderr, "[front] data folder: %s\n", slot_utf8(root).c_str());
    std::fflush(stderr);
}

} // namespace

void apply_data_dir_option(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--data-dir") == 0 && i + 1 < argc) {
            copy_absolute(root, argv[i + 1]);
            ++i;
        }
    }
}

void apply_options(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) break; // an option that stands last, like any last argument, is passed over
        const wchar_t* option = argv[i];
        const wchar_t* value = argv[i + 1];
        if (std::wcscmp(option, L"--rom") == 0) {
            copy_absolute(rom_path, value);
        } else if (std::wcscmp(option, L"--load") == 0) {
            copy_value(pending_load, value);
            start_requested = 1;
        } else if (std::wcscmp(option, L"--selftest-ui") == 0) {
            copy_value(ui_test_path, value);
        } else if (std::wcscmp(option, L"--selftest-navigation") == 0) {
            copy_value(navigation_test_path, value);
        } else if (std::wcscmp(option, L"--selftest-audio") == 0) {
            copy_value(audio_test_path, value);
        } else {
            continue;
        }
        ++i;
    }
}

namespace {

// Why the cartridge check refused the file at `path`, for the log: the system's reason when the
// file cannot be read, else what about it is not right.
std::string rom_refusal_reason(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return system_error_text(GetLastError());
    LARGE_INTEGER size;
    std::string reason;
    if (!GetFileSizeEx(h, &size)) {
        reason = system_error_text(GetLastError());
    } else if (static_cast<uint64_t>(size.QuadPart) != ROM_BYTES) {
        reason = "it holds " + std::to_string(size.QuadPart) + " bytes; the program takes an image of 262144 bytes";
    } else {
        std::vector<unsigned char> data(ROM_BYTES);
        DWORD got = 0;
        if (!ReadFile(h, data.data(), static_cast<DWORD>(ROM_BYTES), &got, nullptr)) {
            reason = system_error_text(GetLastError());
        } else if (got != ROM_BYTES) {
            reason = "only " + std::to_string(got) + " of its bytes could be read";
        } else {
            char text[96];
            std::snprintf(text, sizeof text, "its CRC-32 is %08X; the program takes an image with CRC-32 %08X",
                          static_cast<unsigned>(quivra_crc32(data.data(), ROM_BYTES)), static_cast<unsigned>(ROM_CRC));
            reason = text;
        }
    }
    CloseHandle(h);
    return reason;
}

} // namespace

int32_t validate_rom(const wchar_t* path)
{
    FILE* f = _wfopen(path, L"rb");
    if (!f) return 0;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(ROM_BYTES));
    int32_t result = 0;
    if (data) {
        size_t got = std::fread(data, 1, ROM_BYTES, f);
        result = got == ROM_BYTES && std::fgetc(f) == EOF && std::feof(f) && quivra_crc32(data, ROM_BYTES) == ROM_CRC
                     ? 1
                     : 0;
        std::free(data);
    }
    std::fclose(f);
    return result;
}

int32_t save_settings()
{
    preferences_prepare_file(ini);
    WritePrivateProfileStringW(L"app", L"rom", rom_path, ini);
    cfg.fullscreen = full_screen;
    const int32_t saved = preferences_save(&cfg, ini);
    if (!saved) settings_write_error = preferences_save_error();
    return saved;
}

void tell_settings_not_written()
{
    std::fprintf(stderr, "[settings] %s could not be written: %s\n", slot_utf8(ini).c_str(),
                 system_error_text(settings_write_error).c_str());
    std::fflush(stderr);
    show_notification(SETTINGS_NOT_WRITTEN_TEXT);
}

void choose_rom()
{
    wchar_t* file = static_cast<wchar_t*>(std::calloc(PATH_UNITS, sizeof(wchar_t)));
    if (!file) return;
    OPENFILENAMEW ofn;
    ZeroMemory(&ofn, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window;
    ofn.lpstrFilter = L"ROM do Master System (*.sms)\0*.sms\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = PATH_UNITS;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (GetOpenFileNameW(&ofn)) {
        if (validate_rom(file)) {
            copy_value(rom_path, file);
            rom_ready = 1;
            if (!save_settings()) tell_settings_not_written();
            navigation();
            InvalidateRect(window, nullptr, TRUE);
        } else {
            show_notification(ROM_REJECTED_TEXT);
        }
    }
    std::free(file);
}

std::wstring quote_argument(const wchar_t* text)
{
    // The splitter reads 2n backslashes before a quote as n backslashes and the quote as a
    // delimiter, and 2n+1 as n backslashes and a literal quote; backslashes elsewhere are
    // literal. So every run of backslashes that meets a quote (an embedded one, or the closing
    // one) is doubled.
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'\\') {
            ++backslashes;
            continue;
        }
        if (*p == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += *p;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring restart_command_line(const wchar_t* program)
{
    // The program's own path is read by the splitter up to the next quote, without backslash
    // rules, and a file path never ends in a backslash, so it is quoted plainly.
    std::wstring line = L"\"";
    line += program;
    line += L"\" --rom ";
    line += quote_argument(rom_path);
    line += L" --load ";
    line += quote_argument(pending_load);
    line += L" --data-dir ";
    line += quote_argument(root);
    return line;
}

int32_t restart_process()
{
    wchar_t* program = static_cast<wchar_t*>(std::calloc(PATH_UNITS, sizeof(wchar_t)));
    if (!program) return 0;
    DWORD n = GetModuleFileNameW(nullptr, program, PATH_UNITS);
    if (n == 0 || n >= PATH_UNITS) {
        std::free(program);
        return 0;
    }
    int32_t result = 0;
    try {
        std::wstring line = restart_command_line(program);
        // CreateProcessW may write into the command line, so it gets a private copy.
        std::wstring buffer = line;
        STARTUPINFOW si;
        ZeroMemory(&si, sizeof si);
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        ZeroMemory(&pi, sizeof pi);
        if (CreateProcessW(program, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
            result = 1;
        }
    } catch (...) {
        result = 0; // no memory for the command line
    }
    std::free(program);
    return result;
}

void window_client_size(const preferences& p, int32_t* width, int32_t* height)
{
    static const int32_t widths[6] = {960, 1280, 1600, 1920, 2560, 3840};
    int32_t w = (p.resolution >= 0 && p.resolution <= 5) ? widths[p.resolution] : widths[1];
    int32_t num = 3, den = 4;
    if (p.aspect == 1) {
        num = 4;
        den = 5;
    } else if (p.aspect == 2) {
        num = 9;
        den = 16;
    }
    *width = w;
    *height = (w * num + den / 2) / den;
}

int32_t front_main(HINSTANCE instance, int show)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) argc = 0;

    // Arguments the program does not know are passed over, and said so on the standard error
    // the program was started with and, below, in runtime.log.
    const std::string unknown = unknown_arguments_text(argc, argv, "QuivraRecompiled: ");
    if (!unknown.empty()) {
        std::fputs(unknown.c_str(), stderr);
        std::fflush(stderr);
    }

    wchar_t* early = static_cast<wchar_t*>(std::calloc(PATH_UNITS, sizeof(wchar_t)));
    if (early && !hold_early_lines(early)) {
        std::free(early);
        early = nullptr;
    }
    if (!unknown.empty()) {
        std::fputs(unknown_arguments_text(argc, argv, "[front] ").c_str(), stderr);
        std::fflush(stderr);
    }

    // 1. The data folder: LOCALAPPDATA, else the temporary folder, plus "QuivraRecompiled".
    wchar_t* base = static_cast<wchar_t*>(std::calloc(PATH_UNITS, sizeof(wchar_t)));
    if (base) {
        DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, PATH_UNITS);
        if (n == 0 || n >= PATH_UNITS) {
            base[0] = L'\0';
            GetTempPathW(PATH_UNITS, base);
        }
        swprintf(root, PATH_UNITS, L"%ls\\QuivraRecompiled", base);
        std::free(base);
    }

    // 2.-3. `--data-dir`, then the folder itself (one level; failures are ignored).
    apply_data_dir_option(argc, argv);

    CreateDirectoryW(root, nullptr);

    // 4. The settings file.
    swprintf(ini, PATH_UNITS, L"%ls\\settings.ini", root);
    GetPrivateProfileStringW(L"app", L"rom", L"", rom_path, PATH_UNITS, ini);
    preferences_load(&cfg, ini);

    // 5.-6. The other options, the cartridge check and the counter frequency.
    apply_options(argc, argv);
    const bool rom_on_command_line = has_option(argc, argv, L"--rom");
    if (argv) LocalFree(argv);
    rom_ready = validate_rom(rom_path);
    // The cartridge remembered from an earlier start may have moved or gone since: the menu then
    // asks for a cartridge, and the log says which file was remembered and why it was refused.
    if (!rom_ready && !rom_on_command_line && rom_path[0])
        std::fprintf(stderr, "[front] the cartridge remembered in settings.ini, %s, cannot be used: %s; choose one "
                             "with \"Selecionar ROM\"\n",
                     slot_utf8(rom_path).c_str(), rom_refusal_reason(rom_path).c_str());
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency = f.QuadPart;

    // 7. Brush and notification font.
    background = CreateSolidBrush(RGB(12, 31, 26));
    font = CreateFontW(-18, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");

    // 8.-9. The window class and the hidden main window.
    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"QuivraRecompiled";
    RegisterClassW(&wc);

    int32_t cw = 0, ch = 0;
    window_client_size(cfg, &cw, &ch);
    RECT r = {0, 0, cw, ch};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowExW(0, L"QuivraRecompiled", L"Quivra - RECOMPILED", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                             CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                             instance, nullptr);
    const DWORD window_error = window ? 0 : GetLastError();

    // 10. The seven owner-drawn menu buttons, each subclassed at once.
    for (int i = 0; i < MENU_BUTTONS; ++i) {
        controls[i] = CreateWindowExW(0, L"BUTTON", IDLE_MENU[i].text,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDLE_MENU[i].command)),
                                      instance, nullptr);
        if (controls[i]) {
            LONG_PTR previous = SetWindowLongPtrW(controls[i], GWLP_WNDPROC,
                                                  reinterpret_cast<LONG_PTR>(menu_button_proc));
            if (!original_button_proc) original_button_proc = reinterpret_cast<WNDPROC>(previous);
        }
    }

    // 11.-13. Menu clock and layout, the animation timer, the controller layer.
    theme_init();
    navigation();
    SetTimer(window, 1, 16, nullptr);
    input_init();
    input_select(cfg.device);
    input_configure(cfg.buttons);
    input_set_deadzone(cfg.deadzone);
    input_update();

    // 14.-15. The data folder becomes the current directory; standard error goes to runtime.log.
    SetCurrentDirectoryW(root);
    wchar_t* log = static_cast<wchar_t*>(std::calloc(PATH_UNITS, sizeof(wchar_t)));
    if (log) {
        swprintf(log, PATH_UNITS, L"%ls\\runtime.log", root);
        std::fflush(stderr);
        if (_wfreopen(log, L"w", stderr)) log_data_folder();
        std::free(log);
    }
    if (early) {
        pass_early_lines(early);
        std::free(early);
    }

    // The audio output reads the live settings and the session flags.
    audio_bind(&cfg, &running, &paused, show_notification);

    // 16. A self-test, or the interactive program. Without a main window there is nothing to
    // show or test; the program says so in runtime.log and ends instead of waiting unseen.
    if (!window) {
        std::fprintf(stderr, "[front] the main window could not be created: %s\n",
                     system_error_text(window_error).c_str());
        quitting = 1;
    } else if (audio_test_path[0]) {
        selftest_audio();
        quitting = 1;
    } else if (navigation_test_path[0]) {
        selftest_navigation();
        quitting = 1;
    } else if (ui_test_path[0]) {
        selftest_ui();
        quitting = 1;
    } else {
        ShowWindow(window, show);
        UpdateWindow(window);
        if (cfg.fullscreen) toggle_fullscreen();
        SetFocus(rom_ready ? controls[MENU_PLAY] : controls[MENU_SELECT_ROM]);
        main_loop();
    }

    // Shutdown.
    audio_close();
    replay_free_movie();
    KillTimer(window, 1);
    DestroyWindow(window);
    window = nullptr;
    theme_close();
    release_presentation();
    DeleteObject(font);
    DeleteObject(background);
    input_close();
    return 0;
}
