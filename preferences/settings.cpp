// Settings record: its table of settings, defaults, loading with clamping, saving every key.
#include "preferences/settings.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// `current` goes in as the profile call's default, so a key the file does not have gives the same
// value back, -1 included. preferences_load relies on this to leave its defaults standing.
int32_t read_int(const wchar_t* section, const wchar_t* key, int32_t current, const wchar_t* path)
{
    // The profile call returns the 32-bit value unsigned; a negative number in the file comes
    // back as its two's complement, so it is taken as signed before any clamping.
    return static_cast<int32_t>(GetPrivateProfileIntW(section, key, current, path));
}

// Expects lo <= hi and works on signed values, which is why read_int converts first. With the dead
// zone's range 5..80, a stored 200 gives 80 and a stored -3 gives 5.
int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The system's error code of the first refused write of the last save, 0 when none was.
uint32_t s_save_error;

// Answers 1 or 0, so that preferences_save can gather the results with `&=`. `text` must not be
// null, because the profile call takes a null text as an order to delete the key.
int write_text(const wchar_t* section, const wchar_t* key, const wchar_t* text, const wchar_t* path)
{
    if (WritePrivateProfileStringW(section, key, text, path)) return 1;
    // The code is read right after the refusal, before another system call can replace it. Only
    // the first one is kept, and a refusal that reports 0 is stored as ERROR_WRITE_FAULT, since 0
    // stands for no refused write.
    if (!s_save_error) s_save_error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return 0;
}

int write_int(const wchar_t* section, const wchar_t* key, int32_t value, const wchar_t* path)
{
    wchar_t text[16];
    swprintf(text, 16, L"%d", static_cast<int>(value));
    return write_text(section, key, text, path);
}

const int32_t KEY_DEFAULTS[7] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, 'Z', 'X', 'P'};
const int32_t SAMPLE_RATES[3] = {44100, 48000, 96000};

// These lists end in nullptr because setting_item_count walks to it. Without `allowed` values the
// position of a text is the number saved in the file, so reordering entries changes what existing
// files mean.
const wchar_t* const RESOLUTIONS[] = {L"960 pixels de largura",  L"1280 pixels de largura", L"1600 pixels de largura",
                                      L"1920 pixels de largura", L"2560 pixels de largura", L"3840 pixels de largura",
                                      nullptr};
const wchar_t* const ASPECTS[] = {L"4:3 — original", L"5:4", L"16:9", nullptr};
const wchar_t* const SCREENS[] = {L"Janela", L"Tela cheia sem bordas", nullptr};
const wchar_t* const FRAMINGS[] = {L"Preservar proporções — com barras quando necessário",
                                   L"Pixels inteiros — sem deformar",
                                   L"Preencher o quadro — corta bordas, sem esticar", nullptr};
const wchar_t* const FILTERS[] = {L"Pixels nítidos", L"Suavizado", nullptr};
const wchar_t* const SCANLINES[] = {L"Desativadas", L"Suaves", L"Fortes", nullptr};
// In the same order as SAMPLE_RATES: item i here stands for entry i there.
const wchar_t* const RATES[] = {L"44.100 Hz", L"48.000 Hz", L"96.000 Hz", nullptr};
const wchar_t* const MIXES[] = {L"Estéreo", L"Mono", nullptr};
const wchar_t* const LATENCIES[] = {L"Baixa", L"Equilibrada", L"Mais estável", nullptr};

// A number setting: section, key, member, default, accepted range.
constexpr setting number(const wchar_t* section, const wchar_t* key, size_t offset, int32_t fallback, int32_t lo,
                         int32_t hi)
{
    // Positional, so the values must follow the field order of `setting`. The row starts with one
    // element and no control; shown, listed, percent, numbered and only take such a row by value
    // and return it with more filled in.
    return setting{section, key, SETTING_NUMBER, offset, 1, fallback, nullptr, lo, hi, nullptr, 0,
                   -1,      0,   CONTROL_NONE,   nullptr, nullptr, 0, 0, 0};
}
// A text setting: section, key, member and its size in characters (default empty).
constexpr setting text(const wchar_t* section, const wchar_t* key, setting_kind kind, size_t offset, int32_t size)
{
    return setting{section, key, kind, offset, size, 0, nullptr, 0, 0, nullptr, 0, -1, 0, CONTROL_NONE,
                   nullptr, nullptr, 0, 0, 0};
}
// The same with a control on a page of the preferences window.
constexpr setting shown(setting s, int32_t page, int32_t place, setting_control control, const wchar_t* label)
{
    s.page = page;
    s.place = place;
    s.control = control;
    s.label = label;
    return s;
}
constexpr setting listed(setting s, int32_t page, int32_t place, const wchar_t* label, const wchar_t* const* items)
{
    s = shown(s, page, place, CONTROL_LIST, label);
    s.items = items;
    return s;
}
constexpr setting percent(setting s, int32_t page, int32_t place, const wchar_t* label, int32_t from, int32_t to,
                          int32_t step)
{
    // from..to is what the window offers, while lo..hi from number() is what a file may hold, and
    // the two can differ: the dead zone loads anything in 5..80 but is offered as 10..70. `step`
    // must not be 0, because the item functions divide by it.
    s = shown(s, page, place, CONTROL_PERCENT, label);
    s.from = from;
    s.to = to;
    s.step = step;
    return s;
}
constexpr setting numbered(setting s, int32_t count, const int32_t* defaults)
{
    s.count = count;
    s.defaults = defaults;
    return s;
}
constexpr setting only(setting s, const int32_t* allowed, int32_t count)
{
    s.allowed = allowed;
    s.allowed_count = count;
    return s;
}

#define AT(member) offsetof(preferences, member)

} // namespace

// The rows in the order the file holds them: saving writes them in this order.
const setting preferences_table[] = {
    numbered(number(L"input", L"key", AT(keys), 0, 1, 254), 7, KEY_DEFAULTS),
    numbered(number(L"input", L"button", AT(buttons), -1, -1, 255), 8, nullptr),
    text(L"input", L"device", SETTING_UTF8, AT(device), 512),
    percent(number(L"input", L"deadzone", AT(deadzone), 25, 5, 80), 0, 0, L"Zona morta do analógico", 10, 70, 5),

    listed(number(L"video", L"resolution", AT(resolution), 1, 0, 5), 1, 0, L"Resolução da janela", RESOLUTIONS),
    listed(number(L"video", L"aspect", AT(aspect), 0, 0, 2), 1, 1, L"Proporção do quadro", ASPECTS),
    listed(number(L"video", L"scale", AT(scale), 0, 0, 2), 1, 3, L"Enquadramento da imagem", FRAMINGS),
    listed(number(L"video", L"filter", AT(filter), 0, 0, 1), 1, 4, L"Filtro de imagem", FILTERS),
    listed(number(L"video", L"scanlines", AT(scanlines), 0, 0, 2), 1, 5, L"Linhas de varredura", SCANLINES),
    percent(number(L"video", L"brightness", AT(brightness), 100, 50, 150), 1, 6, L"Brilho", 50, 150, 10),
    listed(number(L"video", L"fullscreen", AT(fullscreen), 0, 0, 1), 1, 2, L"Modo de tela", SCREENS),

    percent(number(L"audio", L"volume", AT(volume), 100, 0, 100), 2, 1, L"Volume do aplicativo", 0, 100, 5),
    shown(number(L"audio", L"muted", AT(muted), 0, 0, 1), 2, 2, CONTROL_SWITCH, L"Silenciar áudio"),
    listed(only(number(L"audio", L"sample_rate", AT(sample_rate), 48000, 44100, 96000), SAMPLE_RATES, 3), 2, 3,
           L"Frequência de saída", RATES),
    listed(number(L"audio", L"mono", AT(mono), 0, 0, 1), 2, 4, L"Mixagem", MIXES),
    listed(number(L"audio", L"latency", AT(latency), 1, 0, 2), 2, 5, L"Latência", LATENCIES),
    shown(text(L"audio", L"device", SETTING_UTF16, AT(audio_device_name), 128), 2, 0, CONTROL_OUTPUT,
          L"Dispositivo de saída"),
};
const int32_t preferences_table_size = static_cast<int32_t>(sizeof preferences_table / sizeof preferences_table[0]);
static_assert(sizeof preferences_table / sizeof preferences_table[0] <= PREFERENCES_TABLE_CAPACITY,
              "more settings than the preferences window has room for");

#undef AT

// The offset is in bytes, so it is added to a char pointer before `i` counts in int32_t steps.
// Neither the kind nor `i` is checked: the row must be a number setting and `i` lie in 0..count-1.
int32_t* setting_number(preferences* p, const setting& s, int32_t i)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(p) + s.offset) + i;
}

const int32_t* setting_number(const preferences* p, const setting& s, int32_t i)
{
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(p) + s.offset) + i;
}

int32_t setting_item_count(const setting& s)
{
    // Both ends count as items: the dead zone gives (70 - 10) / 5 + 1 = 13.
    if (s.control == CONTROL_PERCENT) return (s.to - s.from) / s.step + 1;
    int32_t n = 0;
    if (s.control == CONTROL_LIST)
        while (s.items[n]) ++n;
    return n;
}

int32_t setting_item_of(const setting& s, int32_t value)
{
    int32_t index = value;
    if (s.control == CONTROL_PERCENT) {
        // The division drops the remainder: a dead zone of 33 gives 23 / 5 = 4, the item for 30.
        // Values outside the offer are caught by the final clamp: 80 gives 14 and becomes 12, the
        // item for 70.
        index = (value - s.from) / s.step;
    } else if (s.allowed) {
        index = -1;
        for (int32_t i = 0; i < s.allowed_count && index < 0; ++i)
            if (s.allowed[i] == value) index = i;
        // Runs only when the value was not found, and picks the item of the default: a rate of
        // 50000 shows as 48000, item 1.
        for (int32_t i = 0; i < s.allowed_count && index < 0; ++i)
            if (s.allowed[i] == s.fallback) index = i;
    }
    return clamp(index, 0, setting_item_count(s) - 1);
}

int32_t setting_value_of(const setting& s, int32_t index)
{
    if (s.control == CONTROL_PERCENT) return s.from + s.step * index;
    // Only this branch checks the index; the other two compute from whatever they get, so callers
    // must pass one in 0..setting_item_count-1.
    if (s.allowed) return index >= 0 && index < s.allowed_count ? s.allowed[index] : s.fallback;
    return index;
}

void preferences_defaults(preferences* p)
{
    std::memset(p, 0, sizeof *p);
    for (int32_t r = 0; r < preferences_table_size; ++r) {
        const setting& s = preferences_table[r];
        if (s.kind != SETTING_NUMBER) continue;  // texts: empty
        for (int32_t i = 0; i < s.count; ++i) *setting_number(p, s, i) = s.defaults ? s.defaults[i] : s.fallback;
    }
}

void preferences_utf8_from_wide(char* dst, size_t dst_size, const wchar_t* src)
{
    if (dst_size == 0) return;
    // Terminated before anything can fail, so that each early return below leaves an empty string.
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
    // One byte is kept for the terminator. Example with dst_size 4 and "abé" (61 62 C3 A9): len
    // drops from 4 to 3, whole[3] is the continuation byte A9, so len becomes 2, where C3 is a
    // lead byte, and "ab" is written.
    if (len > dst_size - 1) {
        len = dst_size - 1;
        // Step back over continuation bytes to the lead byte of the cut character, and drop it.
        while (len > 0 && (static_cast<unsigned char>(whole[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(dst, whole, len);
    dst[len] = '\0';
    delete[] whole;
}

// The key of element `i` of a setting: numbered when the setting has several.
static const wchar_t* key_of(const setting& s, int32_t i, wchar_t* buffer)
{
    // The result is either the row's own key or `buffer`, which must hold 16 units and is
    // overwritten when the next numbered key is built.
    if (s.kind != SETTING_NUMBER || s.count == 1) return s.key;
    swprintf(buffer, 16, L"%ls%d", s.key, static_cast<int>(i));
    return buffer;
}

void preferences_load(preferences* p, const wchar_t* path)
{
    // Must come first: the loop passes each number's present value as the default for a missing
    // key.
    preferences_defaults(p);

    wchar_t key[16];
    for (int32_t r = 0; r < preferences_table_size; ++r) {
        const setting& s = preferences_table[r];
        char* member = reinterpret_cast<char*>(p) + s.offset;
        if (s.kind == SETTING_NUMBER) {
            for (int32_t i = 0; i < s.count; ++i) {
                int32_t* v = setting_number(p, s, i);
                // Clamped first, then held against `allowed`: a sample rate of 20000 becomes 44100
                // and is kept, while 50000 lies in range but is not listed and loads as 48000.
                const int32_t read = clamp(read_int(s.section, key_of(s, i, key), *v, path), s.lo, s.hi);
                bool kept = s.allowed == nullptr;
                for (int32_t a = 0; a < s.allowed_count; ++a) kept = kept || s.allowed[a] == read;
                *v = kept ? read : s.fallback;
            }
        } else if (s.kind == SETTING_UTF8) {
            // Read as UTF-16 in as many units as the member has bytes.
            std::wstring text(static_cast<size_t>(s.count), L'\0');
            // The text may need more bytes in UTF-8 than it has units, up to three for one unit,
            // so it goes through a temporary and is cut by the conversion.
            GetPrivateProfileStringW(s.section, s.key, L"", &text[0], static_cast<DWORD>(s.count), path);
            text[static_cast<size_t>(s.count) - 1] = L'\0';
            preferences_utf8_from_wide(member, static_cast<size_t>(s.count), text.c_str());
        } else {
            wchar_t* text = reinterpret_cast<wchar_t*>(member);
            GetPrivateProfileStringW(s.section, s.key, L"", text, static_cast<DWORD>(s.count), path);
            text[s.count - 1] = L'\0';
        }
    }
}

void preferences_prepare_file(const wchar_t* path)
{
    // The profile calls write a file they create in the ANSI code page, which loses every
    // character outside it; a file that starts as UTF-16 is kept in UTF-16.
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // An existing file ends here, since CREATE_NEW refuses it. Any other failure to create the
    // file is not reported either; preferences_save learns of trouble only from its own writes.
    if (f == INVALID_HANDLE_VALUE) return;
    static const unsigned char bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(f, bom, 2, &written, nullptr);
    // The handle was opened without sharing, so it must be closed before the profile calls open
    // the same file.
    CloseHandle(f);
}

uint32_t preferences_save_error(void)
{
    return s_save_error;
}

int32_t preferences_save(const preferences* p, const wchar_t* path)
{
    s_save_error = 0;
    preferences_prepare_file(path);
    // Gathered with `&=`, which does not stop at a failure: the remaining keys are still tried,
    // and one refusal is enough to make the answer 0.
    int ok = 1;
    wchar_t key[16];
    for (int32_t r = 0; r < preferences_table_size; ++r) {
        const setting& s = preferences_table[r];
        const char* member = reinterpret_cast<const char*>(p) + s.offset;
        if (s.kind == SETTING_NUMBER) {
            for (int32_t i = 0; i < s.count; ++i) ok &= write_int(s.section, key_of(s, i, key), *setting_number(p, s, i), path);
        } else if (s.kind == SETTING_UTF8) {
            const size_t size = static_cast<size_t>(s.count);
            std::wstring text(size, L'\0');
            std::string utf8(member, size); // a record without a terminator still converts safely
            if (utf8[0] != '\0') {
                int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], s.count);
                // When the conversion fails, the key is written as an empty text and not left with
                // its old value.
                if (n <= 0) text[0] = L'\0';
                text[size - 1] = L'\0';
            }
            ok &= write_text(s.section, s.key, text.c_str(), path);
        } else {
            std::wstring text(reinterpret_cast<const wchar_t*>(member), static_cast<size_t>(s.count));
            // The terminator is forced into a copy, as the record itself is const.
            text[static_cast<size_t>(s.count) - 1] = L'\0';
            ok &= write_text(s.section, s.key, text.c_str(), path);
        }
    }
    return ok;
}
