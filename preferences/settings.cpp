// Settings record: defaults, loading with clamping, saving every key.
#include "preferences/settings.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

int32_t read_int(const wchar_t* section, const wchar_t* key, int32_t current, const wchar_t* path)
{
    // The profile call returns the 32-bit value unsigned; a negative number in the file comes
    // back as its two's complement, so it is taken as signed before any clamping.
    return static_cast<int32_t>(GetPrivateProfileIntW(section, key, current, path));
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int32_t positive_is_one(int32_t v)
{
    return v > 0 ? 1 : 0;
}

// The system's error code of the first refused write of the last save, 0 when none was.
uint32_t s_save_error;

int write_text(const wchar_t* section, const wchar_t* key, const wchar_t* text, const wchar_t* path)
{
    if (WritePrivateProfileStringW(section, key, text, path)) return 1;
    if (!s_save_error) s_save_error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return 0;
}

int write_int(const wchar_t* section, const wchar_t* key, int32_t value, const wchar_t* path)
{
    wchar_t text[16];
    swprintf(text, 16, L"%d", static_cast<int>(value));
    return write_text(section, key, text, path);
}

bool is_blank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// One line of an INI file: blank, a comment, a section header or a key with its value.
bool is_settings_line(const wchar_t* begin, const wchar_t* end)
{
    while (begin < end && is_blank(*begin)) ++begin;
    while (end > begin && (is_blank(end[-1]) || end[-1] == L'\r')) --end;
    if (begin == end || *begin == L';' || *begin == L'#') return true;
    if (*begin == L'[') return end[-1] == L']';
    for (const wchar_t* p = begin; p < end; ++p)
        if (*p == L'=') return p > begin;
    return false;
}

} // namespace

void preferences_defaults(preferences* p)
{
    std::memset(p, 0, sizeof *p);
    const int32_t keys[7] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, 'Z', 'X', 'P'};
    for (int i = 0; i < 7; ++i) p->keys[i] = keys[i];
    for (int i = 0; i < 8; ++i) p->buttons[i] = -1;
    p->deadzone = 25;
    p->resolution = 1;
    p->brightness = 100;
    p->volume = 100;
    p->sample_rate = 48000;
    p->latency = 1;
}

void preferences_utf8_from_wide(char* dst, size_t dst_size, const wchar_t* src)
{
    if (dst_size == 0) return;
    dst[0] = '\0';
    size_t units = std::wcslen(src);
    // A lone high surrogate at the end (a pair cut by a fixed-size read) is not a character.
    if (units > 0 && src[units - 1] >= 0xD800 && src[units - 1] <= 0xDBFF) --units;
    if (units == 0) return;
    // Convert whole, then cut at a character boundary: converting straight into a short buffer
    // fails outright and may leave it unterminated.
    int need = WideCharToMultiByte(CP_UTF8, 0, src, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (need <= 0) return;
    char* whole = new char[static_cast<size_t>(need)];
    int got = WideCharToMultiByte(CP_UTF8, 0, src, static_cast<int>(units), whole, need, nullptr, nullptr);
    size_t len = got > 0 ? static_cast<size_t>(got) : 0;
    if (len > dst_size - 1) {
        len = dst_size - 1;
        // Step back over continuation bytes to the lead byte of the cut character, and drop it.
        while (len > 0 && (static_cast<unsigned char>(whole[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(dst, whole, len);
    dst[len] = '\0';
    delete[] whole;
}

void preferences_load(preferences* p, const wchar_t* path)
{
    preferences_defaults(p);

    wchar_t key[16];
    for (int i = 0; i < 7; ++i) {
        swprintf(key, 16, L"key%d", i);
        int32_t v = read_int(L"input", key, p->keys[i], path);
        p->keys[i] = v < 2 ? 1 : (v >= 254 ? 254 : v);
    }
    for (int i = 0; i < 8; ++i) {
        swprintf(key, 16, L"button%d", i);
        int32_t v = read_int(L"input", key, p->buttons[i], path);
        p->buttons[i] = v < 0 ? -1 : (v >= 255 ? 255 : v);
    }

    wchar_t device[512];
    GetPrivateProfileStringW(L"input", L"device", L"", device, 512, path);
    device[511] = L'\0';
    preferences_utf8_from_wide(p->device, sizeof p->device, device);

    int32_t dz = read_int(L"input", L"deadzone", p->deadzone, path);
    p->deadzone = dz < 6 ? 5 : (dz >= 80 ? 80 : dz);

    p->resolution = clamp(read_int(L"video", L"resolution", p->resolution, path), 0, 5);
    p->aspect = clamp(read_int(L"video", L"aspect", p->aspect, path), 0, 2);
    p->scale = clamp(read_int(L"video", L"scale", p->scale, path), 0, 2);
    p->filter = positive_is_one(read_int(L"video", L"filter", p->filter, path));
    p->scanlines = clamp(read_int(L"video", L"scanlines", p->scanlines, path), 0, 2);
    int32_t b = read_int(L"video", L"brightness", p->brightness, path);
    p->brightness = b < 51 ? 50 : (b >= 150 ? 150 : b);
    p->fullscreen = positive_is_one(read_int(L"video", L"fullscreen", p->fullscreen, path));

    p->volume = clamp(read_int(L"audio", L"volume", p->volume, path), 0, 100);
    p->muted = positive_is_one(read_int(L"audio", L"muted", p->muted, path));
    int32_t rate = clamp(read_int(L"audio", L"sample_rate", p->sample_rate, path), 44100, 96000);
    p->sample_rate = (rate == 44100 || rate == 48000 || rate == 96000) ? rate : 48000;
    p->mono = positive_is_one(read_int(L"audio", L"mono", p->mono, path));
    p->latency = clamp(read_int(L"audio", L"latency", p->latency, path), 0, 2);

    GetPrivateProfileStringW(L"audio", L"device", L"", p->audio_device_name, 128, path);
    p->audio_device_name[127] = L'\0';
}

void preferences_prepare_file(const wchar_t* path)
{
    // The profile calls write a file they create in the ANSI code page, which loses every
    // character outside it; a file that starts as UTF-16 is kept in UTF-16.
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    static const unsigned char bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(f, bom, 2, &written, nullptr);
    CloseHandle(f);
}

int32_t preferences_text_damaged(const unsigned char* data, size_t size)
{
    // The text as UTF-16 units: a file the profile calls write is UTF-16 with its byte-order
    // mark (preferences_prepare_file), one written by hand is ANSI or UTF-8.
    std::wstring text;
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        if (size % 2 != 0) return 1;
        const bool little = data[0] == 0xFF;
        for (size_t i = 2; i < size; i += 2)
            text += static_cast<wchar_t>(little ? data[i] | (data[i + 1] << 8) : (data[i] << 8) | data[i + 1]);
    } else {
        const size_t skip = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
        for (size_t i = skip; i < size; ++i) text += static_cast<wchar_t>(data[i]);
    }
    // Control characters other than tab and line ends never stand in a settings text.
    for (wchar_t c : text)
        if ((c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n') || c == 0x7F || c == 0xFFFE || c == 0xFFFF)
            return 1;
    const wchar_t* line = text.data();
    const wchar_t* const end = line + text.size();
    while (line < end) {
        const wchar_t* next = line;
        while (next < end && *next != L'\n') ++next;
        if (!is_settings_line(line, next)) return 1;
        line = next + 1;
    }
    return 0;
}

uint32_t preferences_save_error(void)
{
    return s_save_error;
}

int32_t preferences_save(const preferences* p, const wchar_t* path)
{
    s_save_error = 0;
    preferences_prepare_file(path);
    int ok = 1;
    wchar_t key[16];
    for (int i = 0; i < 7; ++i) {
        swprintf(key, 16, L"key%d", i);
        ok &= write_int(L"input", key, p->keys[i], path);
    }
    for (int i = 0; i < 8; ++i) {
        swprintf(key, 16, L"button%d", i);
        ok &= write_int(L"input", key, p->buttons[i], path);
    }
    wchar_t device[512];
    device[0] = L'\0';
    char utf8[sizeof p->device + 1];
    std::memcpy(utf8, p->device, sizeof p->device);
    utf8[sizeof p->device] = '\0'; // a record without a terminator still converts safely
    if (utf8[0] != '\0') {
        int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, device, 512);
        if (n <= 0) device[0] = L'\0';
        device[511] = L'\0';
    }
    ok &= write_text(L"input", L"device", device, path);
    ok &= write_int(L"input", L"deadzone", p->deadzone, path);

    ok &= write_int(L"video", L"resolution", p->resolution, path);
    ok &= write_int(L"video", L"aspect", p->aspect, path);
    ok &= write_int(L"video", L"scale", p->scale, path);
    ok &= write_int(L"video", L"filter", p->filter, path);
    ok &= write_int(L"video", L"scanlines", p->scanlines, path);
    ok &= write_int(L"video", L"brightness", p->brightness, path);
    ok &= write_int(L"video", L"fullscreen", p->fullscreen, path);

    ok &= write_int(L"audio", L"volume", p->volume, path);
    ok &= write_int(L"audio", L"muted", p->muted, path);
    ok &= write_int(L"audio", L"sample_rate", p->sample_rate, path);
    ok &= write_int(L"audio", L"mono", p->mono, path);
    ok &= write_int(L"audio", L"latency", p->latency, path);
    wchar_t name[128];
    std::memcpy(name, p->audio_device_name, sizeof name);
    name[127] = L'\0';
    ok &= write_text(L"audio", L"device", name, path);
    return ok;
}
