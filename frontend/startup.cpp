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

// The running copy's hold on its data folder (see take_data_folder).
HANDLE folder_lock;

// The system's error code of the last refused write of the settings file.
DWORD settings_write_error;

// What start-up found of the settings file.
enum settings_file_state { SETTINGS_READ, SETTINGS_SET_ASIDE, SETTINGS_DAMAGED };

// The notice when a damaged settings file was kept aside; %ls is the name it was kept under.
const wchar_t SETTINGS_SET_ASIDE_TEXT[] =
    L"O arquivo de configurações (settings.ini) estava danificado. Ele foi guardado como %ls "
    L"e as configurações voltaram ao padrão.";
const wchar_t SETTINGS_DAMAGED_TEXT[] =
    L"O arquivo de configurações (settings.ini) está danificado e não pôde ser guardado à parte. As "
    L"configurações padrão valem até o programa ser fechado.";

// The name the damaged settings file was kept under (for the notice).
wchar_t settings_kept_as[64];

// How many damaged settings files are kept aside at most: "settings.ini.bad", then
// "settings.ini.2.bad" to "settings.ini.99.bad".
constexpr int SETTINGS_KEPT_MAX = 99;

// A settings file that is not a settings text (a damaged disk, another program's bytes) would be
// read as defaults without a word and lost at the next save: it is moved aside and the start goes
// on with the defaults. The first goes to "settings.ini.bad"; a later one never replaces what an
// earlier start kept, and takes the first free name of "settings.ini.2.bad", "settings.ini.3.bad",
// and so on. The log says what was done.
settings_file_state set_aside_damaged_settings()
{
    FILE* f = _wfopen(ini, L"rb");
    if (!f) return SETTINGS_READ; // missing: the defaults, as always
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (!preferences_text_damaged(bytes.data(), bytes.size())) return SETTINGS_READ;
    std::wstring bad;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int k = 1; k <= SETTINGS_KEPT_MAX && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS); ++k) {
        wchar_t name[64];
        if (k == 1)
            swprintf(name, 64, L"settings.ini.bad");
        else
            swprintf(name, 64, L"settings.ini.%d.bad", k);
        bad = std::wstring(root) + L"\\" + name;
        // Without MOVEFILE_REPLACE_EXISTING: a name already taken is refused, never overwritten.
        if (MoveFileExW(ini, bad.c_str(), MOVEFILE_WRITE_THROUGH)) {
            lstrcpynW(settings_kept_as, name, 64);
            std::fprintf(stderr, "[settings] %s is not a settings text (%zu bytes); kept as %s%s, the defaults are in use\n",
                         slot_utf8(ini).c_str(), bytes.size(), slot_utf8(bad.c_str()).c_str(),
                         k == 1 ? "" : " (what earlier starts kept aside stays as it was)");
            std::fflush(stderr);
            return SETTINGS_SET_ASIDE;
        }
        error = GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        std::fprintf(stderr, "[settings] %s is not a settings text (%zu bytes) and was left where it is: the %d names "
                             "for damaged settings files, settings.ini.bad to settings.ini.%d.bad, are all taken; "
                             "the defaults are in use\n",
                     slot_utf8(ini).c_str(), bytes.size(), SETTINGS_KEPT_MAX, SETTINGS_KEPT_MAX);
    else
        std::fprintf(stderr, "[settings] %s is not a settings text (%zu bytes) and could not be moved to %s: %s; "
                             "the defaults are in use\n",
                     slot_utf8(ini).c_str(), bytes.size(), slot_utf8(bad.c_str()).c_str(),
                     system_error_text(error).c_str());
    std::fflush(stderr);
    return SETTINGS_DAMAGED;
}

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

// What became of one of the previous run's files at start.
struct kept_file {
    enum outcome { NONE, KEPT, NOT_KEPT, STALE } what = NONE;
    DWORD error = 0; // the system's reason when not kept, or when a stale copy stayed
};

// Keeps the last run's log and miss list beside the new ones: the notice after a stop at an
// untranslated stretch sends the player to them, and the next start (the relaunch of "Jogar"
// included) would otherwise empty the log and the runtime would delete the miss list. Where a
// run left no such file, an older copy is removed, so that the kept pair always describes one
// and the same run.
void keep_previous_run_files(kept_file* log, kept_file* misses)
{
    static const wchar_t* const pairs[2][2] = {{L"runtime.log", L"runtime.previous.log"},
                                               {L"dispatch_misses.log", L"dispatch_misses.previous.log"}};
    kept_file* results[2] = {log, misses};
    for (int k = 0; k < 2; ++k) {
        const auto& pair = pairs[k];
        kept_file& result = *results[k];
        std::wstring from = std::wstring(root) + L"\\" + pair[0];
        std::wstring to = std::wstring(root) + L"\\" + pair[1];
        if (GetFileAttributesW(from.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // The log is copied, not moved: this process may still hold it as the standard error
            // that the copy which started it handed down.
            const bool kept = k == 0 ? CopyFileW(from.c_str(), to.c_str(), FALSE) != 0
                                     : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
            result.what = kept ? kept_file::KEPT : kept_file::NOT_KEPT;
            result.error = kept ? 0 : GetLastError();
        } else if (!DeleteFileW(to.c_str())) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                result.what = kept_file::STALE;
                result.error = error;
            }
        }
    }
}

// Writes the data folder and what became of the previous run's files at the head of
// runtime.log, in UTF-8: each line says only what happened.
void log_data_folder(const kept_file& log, const kept_file& misses)
{
    std::fprintf(stderr, "[front] data folder: %s\n", slot_utf8(root).c_str());
    switch (log.what) {
    case kept_file::KEPT:
        std::fprintf(stderr, "[front] the previous run's log is kept there as runtime.previous.log\n");
        break;
    case kept_file::NOT_KEPT:
        std::fprintf(stderr, "[front] the previous run's log could not be kept as runtime.previous.log: %s\n",
                     system_error_text(log.error).c_str());
        break;
    case kept_file::STALE:
        std::fprintf(stderr, "[front] no log of a previous run was there; runtime.previous.log, from an earlier "
                             "run, could not be removed: %s\n",
                     system_error_text(log.error).c_str());
        break;
    case kept_file::NONE:
        std::fprintf(stderr, "[front] no log of a previous run was there to keep\n");
        break;
    }
    switch (misses.what) {
    case kept_file::KEPT:
        std::fprintf(stderr, "[front] the previous run's miss list is kept there as dispatch_misses.previous.log\n");
        break;
    case kept_file::NOT_KEPT:
        std::fprintf(stderr, "[front] the previous run's miss list could not be kept as "
                             "dispatch_misses.previous.log: %s\n",
                     system_error_text(misses.error).c_str());
        break;
    case kept_file::STALE:
        std::fprintf(stderr, "[front] dispatch_misses.previous.log, from an earlier run, could not be removed: %s\n",
                     system_error_text(misses.error).c_str());
        break;
    case kept_file::NONE: // the previous run met no untranslated stretch: nothing to say
        break;
    }
    std::fflush(stderr);
}

} // namespace

std::wstring data_folder_lock_name(const wchar_t* folder)
{
    // One name per folder however it is spelled: the full path, upper case, without trailing
    // separators, hashed (FNV-1a, 64 bits) because a mutex name may not hold backslashes.
    std::wstring path = folder;
    std::vector<wchar_t> full(PATH_UNITS);
    DWORD n = GetFullPathNameW(folder, PATH_UNITS, full.data(), nullptr);
    if (n > 0 && n < PATH_UNITS) path.assign(full.data(), n);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (!path.empty()) CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
    uint64_t h = 1469598103934665603ull;
    for (wchar_t c : path) {
        h ^= static_cast<uint16_t>(c);
        h *= 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\QuivraRecompiled-%016llX", static_cast<unsigned long long>(h));
    return name;
}

int32_t take_data_folder(DWORD wait_ms)
{
    if (folder_lock) return 1;
    HANDLE m = CreateMutexW(nullptr, FALSE, data_folder_lock_name(root).c_str());
    if (!m) return 1; // no lock to be had: run as before rather than not at all
    DWORD r = WaitForSingleObject(m, wait_ms);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
        folder_lock = m;
        return 1;
    }
    CloseHandle(m);
    return 0;
}

void release_data_folder()
{
    if (!folder_lock) return;
    ReleaseMutex(folder_lock);
    CloseHandle(folder_lock);
    folder_lock = nullptr;
}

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

const wchar_t ROM_TEXT_OTHER_IMAGE[] =
    L"ROM de outra imagem: o CRC32 confere, mas este programa foi feito a partir de outro arquivo, e o jogo "
    L"pararia logo no início. Escolha a ROM usada na criação do programa ou uma versão do programa feita a "
    L"partir desta.";

int32_t check_rom(const wchar_t* path)
{
    FILE* f = _wfopen(path, L"rb");
    if (!f) return ROM_REFUSED;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(ROM_BYTES));
    int32_t result = ROM_REFUSED;
    if (data) {
        size_t got = std::fread(data, 1, ROM_BYTES, f);
        if (got == ROM_BYTES && std::fgetc(f) == EOF && std::feof(f) &&
            quivra_crc32(data, ROM_BYTES) == ROM_CRC) {
            // The translation's own image, or any image when it was made from none (the test
            // dispatchers).
            result = quivra_translated_image == 0 ||
                             quivra_hash(data, ROM_BYTES, QUIVRA_FNV64_BASIS) == quivra_translated_image
                         ? ROM_ACCEPTED
                         : ROM_OTHER_IMAGE;
        }
        std::free(data);
    }
    std::fclose(f);
    return result;
}

namespace {

// Why the cartridge check refused the file at `path` (`check` is the check's result), for the
// log: the system's reason when the file cannot be read, else what about it is not right.
std::string rom_refusal_reason(const wchar_t* path, int32_t check)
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
    } else if (check == ROM_OTHER_IMAGE) {
        reason = "its CRC-32 is right, but it is another image than the one this program was made from";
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
    return check_rom(path) == ROM_ACCEPTED ? 1 : 0;
}

int32_t save_settings()
{
    preferences_prepare_file(ini);
    const bool rom_written = WritePrivateProfileStringW(L"app", L"rom", rom_path, ini) != 0;
    const DWORD rom_error = rom_written ? 0 : GetLastError();
    cfg.fullscreen = full_screen;
    const int32_t saved = preferences_save(&cfg, ini);
    if (rom_written && saved) return 1;
    settings_write_error = rom_error ? rom_error : preferences_save_error();
    return 0;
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
        const int32_t check = check_rom(file);
        if (check == ROM_ACCEPTED) {
            copy_value(rom_path, file);
            rom_ready = 1;
            if (!save_settings()) tell_settings_not_written();
            navigation();
            InvalidateRect(window, nullptr, TRUE);
        } else if (check == ROM_OTHER_IMAGE) {
            show_notification(ROM_TEXT_OTHER_IMAGE);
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

    // One running copy per data folder: two would write the same slots, settings and logs. A
    // relaunch for a load (`--load`) waits for the copy that started it to finish its shutdown;
    // any other second copy tells the player and ends before it touches a file.
    if (!take_data_folder(has_option(argc, argv, L"--load") ? 20000 : 0)) {
        const bool selftest = has_option(argc, argv, L"--selftest-ui") ||
                              has_option(argc, argv, L"--selftest-navigation") ||
                              has_option(argc, argv, L"--selftest-audio");
        if (argv) LocalFree(argv);
        if (early) { // nothing of this copy reaches a file: drop the held lines
            std::fflush(stderr);
            _wfreopen(L"NUL", L"w", stderr);
            DeleteFileW(early);
            std::free(early);
        }
        if (!selftest)
            MessageBoxW(nullptr, ALREADY_RUNNING_TEXT, L"Quivra - RECOMPILED", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    CreateDirectoryW(root, nullptr);

    // 4. The settings file.
    swprintf(ini, PATH_UNITS, L"%ls\\settings.ini", root);
    const settings_file_state settings_file = set_aside_damaged_settings();
    if (settings_file == SETTINGS_DAMAGED) {
        preferences_defaults(&cfg);
    } else {
        GetPrivateProfileStringW(L"app", L"rom", L"", rom_path, PATH_UNITS, ini);
        preferences_load(&cfg, ini);
    }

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
                     slot_utf8(rom_path).c_str(), rom_refusal_reason(rom_path, check_rom(rom_path)).c_str());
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
        kept_file previous_log, previous_misses;
        keep_previous_run_files(&previous_log, &previous_misses);
        if (_wfreopen(log, L"w", stderr)) log_data_folder(previous_log, previous_misses);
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
        // A cartridge named on the command line that fails the check gets the chooser's notice.
        if (rom_on_command_line && !rom_ready)
            show_notification(check_rom(rom_path) == ROM_OTHER_IMAGE ? ROM_TEXT_OTHER_IMAGE : ROM_REJECTED_TEXT);
        // A damaged settings file is told once: the next start finds none, or a good one.
        if (settings_file == SETTINGS_SET_ASIDE) {
            wchar_t text[600];
            _snwprintf(text, 600, SETTINGS_SET_ASIDE_TEXT, settings_kept_as);
            text[599] = L'\0';
            show_notification(text);
        } else if (settings_file == SETTINGS_DAMAGED) {
            show_notification(SETTINGS_DAMAGED_TEXT);
        }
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
    // The log is closed before the data folder is let go: nothing this copy writes may land in
    // the log of the copy that takes the folder next.
    std::fflush(stderr);
    std::fclose(stderr);
    release_data_folder();
    return 0;
}
