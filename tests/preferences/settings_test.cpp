// The settings record against real "settings.ini" files, through the Windows profile calls.
#include "preferences/settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks how the settings record is loaded from and saved to real ini files, along with the table
// that describes its rows and the UTF-8 conversion it uses. The fixture gives each test an empty
// folder and a file path in it; a test writes a file or saves a record there, loads it, and
// compares fields or the whole record. raw reads single keys straight from Windows, so that what
// was saved is judged apart from the loader. Several tests compare records with memcmp, which is
// meaningful because the table test demands a record without gaps. The folders stay behind after a
// run, so the files can be looked at.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The path has to be absolute, because the Windows profile functions look for a bare file
        // name in the Windows folder. The test's name in it keeps tests from sharing a file.
        dir = fs::current_path() / (std::string("settings-") + info->name());
        // Clears what an earlier run left, since saving updates an existing file and old keys
        // would otherwise still be there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.ini").wstring();
    }

    // Writes the file as plain ASCII text.
    void write_text(const std::string& text)
    {
        // Binary mode keeps the \r\n of the tests as it is; text mode would write \r\r\n. Opening
        // also empties the file, so each call replaces the previous contents.
        std::ofstream out(fs::path(path), std::ios::binary);
        out << text;
    }

    // Writes the file as UTF-16LE with a byte-order mark.
    void write_utf16(const std::wstring& text)
    {
        std::ofstream out(fs::path(path), std::ios::binary);
        // The byte-order mark is what makes the profile functions take the file as UTF-16 instead
        // of ANSI.
        out.write("\xFF\xFE", 2);
        // wchar_t is two little-endian bytes on Windows, so the string's memory is already
        // UTF-16LE and its byte count is twice its length.
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    }

    // Reads one key without going through preferences_load. The default text tells an absent key
    // from a present but empty one: "device=" gives an empty string, no such line gives
    // "<missing>". Values longer than 599 characters would be cut.
    std::wstring raw(const wchar_t* section, const wchar_t* key)
    {
        wchar_t buf[600];
        GetPrivateProfileStringW(section, key, L"<missing>", buf, 600, path.c_str());
        return buf;
    }

    fs::path dir;
    std::wstring path;
};

preferences defaults()
{
    preferences p;
    preferences_defaults(&p);
    return p;
}

TEST(SettingsDefaults, MatchTheDocumentedValues)
{
    preferences p = defaults();
    const int32_t keys[7] = {38, 40, 37, 39, 90, 88, 80};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p.keys[i], keys[i]) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.buttons[i], -1) << i;
    EXPECT_EQ(p.device[0], '\0');
    EXPECT_EQ(p.deadzone, 25);
    EXPECT_EQ(p.resolution, 1);
    EXPECT_EQ(p.aspect, 0);
    EXPECT_EQ(p.scale, 0);
    EXPECT_EQ(p.filter, 0);
    EXPECT_EQ(p.scanlines, 0);
    EXPECT_EQ(p.brightness, 100);
    EXPECT_EQ(p.fullscreen, 0);
    EXPECT_EQ(p.volume, 100);
    EXPECT_EQ(p.muted, 0);
    EXPECT_EQ(p.sample_rate, 48000);
    EXPECT_EQ(p.mono, 0);
    EXPECT_EQ(p.latency, 1);
    EXPECT_EQ(p.audio_device_name[0], L'\0');
}

// Size in bytes that a row takes in the record: four per number, one per UTF-8 element, and a
// wchar_t per element for the remaining kind of text. A row of 8 numbers takes 32 bytes.
size_t row_bytes(const setting& s)
{
    const size_t n = static_cast<size_t>(s.count);
    return s.kind == SETTING_NUMBER ? n * sizeof(int32_t) : s.kind == SETTING_UTF8 ? n : n * sizeof(wchar_t);
}

// The rows describe the whole record: every byte belongs to one row, none to two, and each
// row's defaults lie in its own range.
TEST(SettingsTable, RowsCoverTheRecordAndTheirDefaultsAreAccepted)
{
    std::vector<const setting*> rows;
    for (int32_t r = 0; r < preferences_table_size; ++r) rows.push_back(&preferences_table[r]);
    // The table may list its rows in another order than the record holds them, so they are walked
    // by offset.
    std::sort(rows.begin(), rows.end(), [](const setting* a, const setting* b) { return a->offset < b->offset; });
    size_t end = 0;
    for (const setting* s : rows) {
        // end is the first byte not yet covered. A larger offset here means a gap, compiler
        // padding included, and a smaller one means that two rows overlap.
        EXPECT_EQ(s->offset, end) << "[" << s->section << "] " << s->key;
        end = s->offset + row_bytes(*s);
    }
    // Catches bytes left over after the last row, such as a new field without a row.
    EXPECT_EQ(end, sizeof(preferences));

    const preferences d = defaults();
    for (int32_t r = 0; r < preferences_table_size; ++r) {
        const setting& s = preferences_table[r];
        // The range applies to numbers; text rows have none to check.
        if (s.kind != SETTING_NUMBER) continue;
        for (int32_t i = 0; i < s.count; ++i) {
            const int32_t v = *setting_number(&d, s, i);
            EXPECT_TRUE(v >= s.lo && v <= s.hi) << "[" << s.section << "] " << s.key << i;
        }
    }
}

// Every number, below and above its range, loads as the nearest accepted value; every item of
// a choice in the preferences window stands for a value that shows that item again.
TEST_F(SettingsFile, EachRowClampsItsNumbersAndItsChoiceGivesItsValuesBack)
{
    for (int32_t r = 0; r < preferences_table_size; ++r) {
        const setting& s = preferences_table[r];
        if (s.kind != SETTING_NUMBER) continue;
        // Narrows the wide name character by character, which is right as long as section names
        // and keys are plain ASCII.
        const std::string section(s.section, s.section + std::wcslen(s.section));
        const std::string key(s.key, s.key + std::wcslen(s.key));
        // One step outside each end of the range. With a dead zone of 5 to 80, 4 is written and 5
        // expected, then 81 is written and 80 expected. The subtraction and addition need limits
        // that are not the extremes of int32_t.
        for (const auto& [written, expected] : {std::pair<int32_t, int32_t>{s.lo - 1, s.lo}, {s.hi + 1, s.hi}}) {
            std::string text = "[" + section + "]\r\n";
            // Rows with several numbers are stored as key0, key1 and so on, while a single number
            // uses the bare key.
            for (int32_t i = 0; i < s.count; ++i)
                text += key + (s.count > 1 ? std::to_string(i) : "") + "=" + std::to_string(written) + "\r\n";
            write_text(text);
            preferences p;
            preferences_load(&p, path.c_str());
            // A row may also list the values it accepts. The clamped number must then be in that
            // list, or the load gives the row's fallback instead of the range's end.
            bool allowed = s.allowed == nullptr;
            for (int32_t a = 0; a < s.allowed_count; ++a) allowed = allowed || s.allowed[a] == expected;
            for (int32_t i = 0; i < s.count; ++i)
                EXPECT_EQ(*setting_number(&p, s, i), allowed ? expected : s.fallback) << text;
        }
        if (s.control == CONTROL_LIST || s.control == CONTROL_PERCENT) {
            const int32_t n = setting_item_count(s);
            // A choice of a single item would leave nothing to choose.
            EXPECT_GT(n, 1) << key;
            for (int32_t item = 0; item < n; ++item) {
                const int32_t v = setting_value_of(s, item);
                EXPECT_TRUE(v >= s.lo && v <= s.hi) << key << " item " << item;
                // The trip from item to value and back must end at the same item, so two items of
                // one row cannot stand for the same value.
                EXPECT_EQ(setting_item_of(s, v), item) << key << " item " << item;
            }
        }
    }
}

TEST_F(SettingsFile, MissingFileGivesDefaults)
{
    preferences p;
    // Fills the record with a pattern first, so that any byte preferences_load leaves unwritten,
    // even behind a string's terminator, makes the memcmp below fail.
    std::memset(&p, 0x5A, sizeof p);
    preferences_load(&p, path.c_str());
    preferences d = defaults();
    EXPECT_EQ(std::memcmp(&p, &d, sizeof p), 0);
}

// One value written into the file, and what the loaded field must hold.
struct load_case {
    const char* section;
    const char* key;
    const char* value;
    int32_t preferences::*field; // nullptr for the array fields below
    int array;                   // 0 = scalar, 1 = keys[index], 2 = buttons[index]
    int index;
    int32_t expected;
};

// The array cases carry a null member pointer, so c.array has to be examined before c.field is
// used.
int32_t field_of(const preferences& p, const load_case& c)
{
    if (c.array == 1) return p.keys[c.index];
    if (c.array == 2) return p.buttons[c.index];
    return p.*(c.field);
}

TEST_F(SettingsFile, ValuesAreClampedOnLoad)
{
    // Text that is not a number counts as 0 and is then clamped like any other value: "abc"
    // becomes 1 for a key, whose range starts at 1, but stays 0 for a button, whose range starts
    // at -1. "x2" also gives 0, because reading stops at the first character that is no digit.
    const load_case cases[] = {
        {"input", "key0", "0", nullptr, 1, 0, 1},
        {"input", "key1", "300", nullptr, 1, 1, 254},
        {"input", "key2", "abc", nullptr, 1, 2, 1},
        {"input", "key3", "2", nullptr, 1, 3, 2},
        {"input", "key4", "253", nullptr, 1, 4, 253},
        {"input", "key5", "-9", nullptr, 1, 5, 1},
        {"input", "key6", "65", nullptr, 1, 6, 65},
        {"input", "button0", "-7", nullptr, 2, 0, -1},
        {"input", "button1", "999", nullptr, 2, 1, 255},
        {"input", "button2", "abc", nullptr, 2, 2, 0},
        {"input", "button3", "12", nullptr, 2, 3, 12},
        {"input", "button4", "254", nullptr, 2, 4, 254},
        {"input", "deadzone", "3", &preferences::deadzone, 0, 0, 5},
        {"video", "resolution", "9", &preferences::resolution, 0, 0, 5},
        {"video", "aspect", "-1", &preferences::aspect, 0, 0, 0},
        {"video", "scale", "7", &preferences::scale, 0, 0, 2},
        {"video", "filter", "7", &preferences::filter, 0, 0, 1},
        {"video", "scanlines", "x2", &preferences::scanlines, 0, 0, 0},
        {"video", "brightness", "10", &preferences::brightness, 0, 0, 50},
        {"video", "fullscreen", "5", &preferences::fullscreen, 0, 0, 1},
        {"audio", "volume", "250", &preferences::volume, 0, 0, 100},
        {"audio", "muted", "-3", &preferences::muted, 0, 0, 0},
        {"audio", "sample_rate", "22050", &preferences::sample_rate, 0, 0, 44100},
        {"audio", "mono", "1", &preferences::mono, 0, 0, 1},
        {"audio", "latency", "-4", &preferences::latency, 0, 0, 0},
    };
    std::string text;
    // Gathers the cases under one header per section, so a single file holds them all and a value
    // read from the wrong section or key shows up.
    for (const char* section : {"input", "video", "audio"}) {
        text += std::string("[") + section + "]\r\n";
        for (const auto& c : cases)
            if (std::strcmp(c.section, section) == 0) text += std::string(c.key) + "=" + c.value + "\r\n";
    }
    write_text(text);
    preferences p;
    preferences_load(&p, path.c_str());
    for (const auto& c : cases)
        EXPECT_EQ(field_of(p, c), c.expected) << "[" << c.section << "] " << c.key << "=" << c.value;
    // Keys not in the file keep their defaults.
    EXPECT_EQ(p.buttons[5], -1);
    EXPECT_EQ(p.device[0], '\0');
    EXPECT_EQ(p.audio_device_name[0], L'\0');
}

// Values tried one at a time for a field; the bounds and the special rules of each.
TEST_F(SettingsFile, BoundsOfEachRange)
{
    struct one {
        const char* section;
        const char* key;
        const char* value;
        int32_t preferences::*field;
        int32_t expected;
    };
    // The sample rate is clamped first and then held against its accepted values. 192000 is
    // clamped to 96000, which is accepted; 50000 lies inside the range but is not accepted, so it
    // becomes the default 48000; "abc" counts as 0 and is clamped to 44100.
    const one cases[] = {
        {"input", "deadzone", "5", &preferences::deadzone, 5},
        {"input", "deadzone", "6", &preferences::deadzone, 6},
        {"input", "deadzone", "80", &preferences::deadzone, 80},
        {"input", "deadzone", "95", &preferences::deadzone, 80},
        {"input", "deadzone", "abc", &preferences::deadzone, 5},
        {"audio", "sample_rate", "44100", &preferences::sample_rate, 44100},
        {"audio", "sample_rate", "50000", &preferences::sample_rate, 48000},
        {"audio", "sample_rate", "96000", &preferences::sample_rate, 96000},
        {"audio", "sample_rate", "192000", &preferences::sample_rate, 96000},
        {"audio", "sample_rate", "abc", &preferences::sample_rate, 44100},
        {"video", "brightness", "150", &preferences::brightness, 150},
        {"video", "brightness", "151", &preferences::brightness, 150},
        {"video", "brightness", "51", &preferences::brightness, 51},
        {"video", "filter", "-2", &preferences::filter, 0},
        {"video", "resolution", "3", &preferences::resolution, 3},
        {"audio", "volume", "-1", &preferences::volume, 0},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole file, so the value of the case before it cannot leak in.
        write_text(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n");
        preferences p;
        preferences_load(&p, path.c_str());
        EXPECT_EQ(p.*(c.field), c.expected) << "[" << c.section << "] " << c.key << "=" << c.value;
    }
}

TEST_F(SettingsFile, SaveWritesEveryKeyAndLoadGivesTheRecordBack)
{
    // The numbers set below all differ from their defaults, so a field that saving or loading
    // drops would come back as its default and break the comparison.
    preferences p = defaults();
    p.keys[4] = 'A';
    p.buttons[2] = 7;
    p.deadzone = 40;
    p.resolution = 2;
    p.aspect = 2;
    p.scale = 1;
    p.filter = 1;
    p.scanlines = 2;
    p.brightness = 120;
    p.fullscreen = 1;
    p.volume = 65;
    p.muted = 1;
    p.sample_rate = 96000;
    p.mono = 1;
    p.latency = 2;
    std::strcpy(p.device, "\\\\?\\hid#vid_045e&pid_02ea#7&1");
    std::wcscpy(p.audio_device_name, L"Speakers (High Definition Audio)");
    EXPECT_EQ(preferences_save(&p, path.c_str()), 1);

    // Every key is in the file, the ones at their defaults included.
    const wchar_t* input_keys[] = {L"key0", L"key1", L"key2", L"key3", L"key4", L"key5", L"key6",
                                   L"button0", L"button1", L"button2", L"button3", L"button4", L"button5",
                                   L"button6", L"button7", L"device", L"deadzone"};
    // The device names may be empty for some records, but here it is the presence of the key that
    // counts, whatever its value.
    for (const wchar_t* k : input_keys) EXPECT_NE(raw(L"input", k), L"<missing>") << "input";
    for (const wchar_t* k : {L"resolution", L"aspect", L"scale", L"filter", L"scanlines", L"brightness", L"fullscreen"})
        EXPECT_NE(raw(L"video", k), L"<missing>");
    for (const wchar_t* k : {L"volume", L"muted", L"sample_rate", L"mono", L"latency", L"device"})
        EXPECT_NE(raw(L"audio", k), L"<missing>");
    EXPECT_EQ(raw(L"input", L"button0"), L"-1");
    // Keys are stored as decimal codes, so 'A' is written as 65.
    EXPECT_EQ(raw(L"input", L"key4"), L"65");
    EXPECT_EQ(raw(L"audio", L"sample_rate"), L"96000");

    preferences back;
    preferences_load(&back, path.c_str());
    // Compares the bytes behind the string terminators too, so loading has to leave the unused
    // ends of both device names as the defaults have them.
    EXPECT_EQ(std::memcmp(&p, &back, sizeof p), 0);

    // Saving defaults over it writes every key back to its default.
    preferences d = defaults();
    // The file still holds the changed values. If saving skipped fields that are at their
    // defaults, the old volume of 65 would be loaded again instead of 100.
    preferences_save(&d, path.c_str());
    preferences again;
    preferences_load(&again, path.c_str());
    EXPECT_EQ(std::memcmp(&d, &again, sizeof d), 0);
}

// What preferences_save writes, byte for byte, for fixed choices: the stored files were written
// by the program, so any change in keys, their order, sections or encoding shows here.
TEST_F(SettingsFile, SavedFileIsByteForByteTheStoredOne)
{
    preferences changed = defaults();
    changed.keys[0] = 'W';
    changed.keys[6] = VK_RETURN;
    changed.buttons[2] = 7;
    changed.buttons[7] = 255;
    changed.deadzone = 40;
    changed.resolution = 5;
    changed.aspect = 2;
    changed.scale = 1;
    changed.filter = 1;
    changed.scanlines = 2;
    changed.brightness = 130;
    changed.fullscreen = 1;
    changed.volume = 35;
    changed.muted = 1;
    changed.sample_rate = 96000;
    changed.mono = 1;
    changed.latency = 2;
    // The name mixes a two-byte character with a four-byte one, which becomes a surrogate pair in
    // UTF-16, so the stored file pins down the encoding as well.
    std::strcpy(changed.device, "\\\\?\\hid#Contr\xC3\xB4le \xF0\x9F\x8E\xAE#1");
    std::wcscpy(changed.audio_device_name, L"Alto-falantes (\u00C1udio)");
    const struct {
        const char* expected;  // under tests/preferences/
        preferences record;
    } cases[] = {
        {"settings-defaults.ini", defaults()},
        {"settings-changed.ini", changed},
    };
    for (const auto& c : cases) {
        // Saving has to create the file here: one left by the previous case would be updated in
        // place, and its encoding and key order would carry over.
        fs::remove(fs::path(path));
        ASSERT_EQ(preferences_save(&c.record, path.c_str()), 1) << c.expected;
        std::ifstream written(fs::path(path), std::ios::binary);
        std::ifstream stored(fs::path(QUIVRA_SOURCE_DIR) / "tests" / "preferences" / c.expected, std::ios::binary);
        // Stops the test when the stored file cannot be opened; it would otherwise be read as
        // empty and reported as a difference in content.
        ASSERT_TRUE(stored) << c.expected;
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string got((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        const std::string want((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, want) << c.expected << " (written: " << fs::path(path).string() << ")";
        // The next case overwrites the file at path, so a copy under the stored file's name keeps
        // this output for comparison.
        fs::copy_file(fs::path(path), dir / c.expected, fs::copy_options::overwrite_existing);
        // The stored file, as the program wrote it, loads back to the record it was written from.
        const fs::path copy = dir / (std::string("stored-") + c.expected);
        // Loading works on a copy, which keeps the profile functions away from the source tree.
        fs::copy_file(fs::path(QUIVRA_SOURCE_DIR) / "tests" / "preferences" / c.expected, copy,
                      fs::copy_options::overwrite_existing);
        preferences loaded;
        preferences_load(&loaded, copy.wstring().c_str());
        EXPECT_EQ(std::memcmp(&loaded, &c.record, sizeof loaded), 0) << c.expected;
    }
}

TEST_F(SettingsFile, SaveKeepsTheFrontEndsSection)
{
    // A section that belongs to the front end and that the record's rows do not write. It survives
    // only if saving changes its own keys in place instead of rewriting the file.
    write_text("[app]\r\nrom=C:\\games\\cart.sms\r\n");
    preferences p = defaults();
    preferences_save(&p, path.c_str());
    EXPECT_EQ(raw(L"app", L"rom"), L"C:\\games\\cart.sms");
}

TEST_F(SettingsFile, NonAsciiDevicePathSurvivesSaveAndLoad)
{
    // A fresh file: characters outside any ANSI code page must come back too.
    preferences p = defaults();
    // Accented Latin, Cyrillic, Chinese and an emoji together: UTF-8 sequences of two, three and
    // four bytes, and no single ANSI code page that could hold the whole name.
    std::strcpy(p.device, "\\\\?\\hid#Contr\xC3\xB4le \xD0\x9F\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82 \xE6\x89\x8B\xE6\x9F\x84 \xF0\x9F\x8E\xAE#1");
    std::wcscpy(p.audio_device_name, L"Alto-falantes (Áudio)");
    preferences_save(&p, path.c_str());
    preferences back;
    preferences_load(&back, path.c_str());
    EXPECT_STREQ(back.device, p.device);
    EXPECT_STREQ(back.audio_device_name, p.audio_device_name);

    // An existing UTF-16 file is written in place the same way.
    write_utf16(L"[app]\r\nrom=C:\\x.sms\r\n");
    // back still holds the right device from the first load, but loading sets the whole record, so
    // the comparison does test the second file.
    preferences_save(&p, path.c_str());
    preferences_load(&back, path.c_str());
    EXPECT_STREQ(back.device, p.device);
    EXPECT_EQ(raw(L"app", L"rom"), L"C:\\x.sms");
}

TEST_F(SettingsFile, OverlongDevicePathIsCutAtACharacterBoundary)
{
    // 300 two-byte characters: 600 bytes of UTF-8, more than the record's 511.
    std::wstring device(300, L'\u00E9');
    // Written as UTF-16 so that é reaches the loader whole, whatever the machine's ANSI code page
    // is.
    write_utf16(L"[input]\r\ndevice=" + device + L"\r\n[audio]\r\ndevice=" + std::wstring(200, L'n') + L"\r\n");
    preferences p;
    preferences_load(&p, path.c_str());
    size_t len = std::strlen(p.device);
    EXPECT_EQ(len, 510u); // 255 whole characters; the 256th would not fit with the terminator
    // Walks the text in pairs; a character cut in half or a shifted byte would break the C3 A9
    // pattern.
    for (size_t i = 0; i < len; i += 2) {
        EXPECT_EQ(static_cast<unsigned char>(p.device[i]), 0xC3) << i;
        EXPECT_EQ(static_cast<unsigned char>(p.device[i + 1]), 0xA9) << i;
    }
    // The 200 characters are cut to the 127 that fit in the field beside the terminator.
    EXPECT_EQ(std::wcslen(p.audio_device_name), 127u);
}

TEST(SettingsUtf8, ConversionAlwaysTerminatesAndNeverCutsACharacter)
{
    struct conv {
        const wchar_t* src;
        size_t size;
        const char* expected;
    };
    // size is the whole output buffer, terminator included. "abc" fits exactly in 4 bytes, while
    // "abcd" in 4 loses its last letter, and a size of 1 leaves room for the terminator alone.
    const conv cases[] = {
        {L"abc", 8, "abc"},
        {L"abc", 4, "abc"},
        {L"abcd", 4, "abc"},
        {L"a\u00E9", 3, "a"},               // é needs two bytes, one is left
        {L"a\u00E9", 4, "a\xC3\xA9"},
        {L"ab\u20AC", 5, "ab"},              // € needs three
        {L"ab\u20AC", 6, "ab\xE2\x82\xAC"},
        {L"a\U0001F3AE", 5, "a"},            // a surrogate pair is four bytes
        {L"a\U0001F3AE", 6, "a\xF0\x9F\x8E\xAE"},
        {L"x\xD83C", 8, "x"},                // a pair cut in the middle by a fixed-size read
        {L"", 1, ""},
        {L"abc", 1, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        // The buffer is larger than any size used, so out[c.size] is the first byte the conversion
        // may not touch and must still hold the fill value afterwards.
        std::memset(out, 0x7F, sizeof out);
        preferences_utf8_from_wide(out, c.size, c.src);
        EXPECT_STREQ(out, c.expected) << "size " << c.size;
        EXPECT_EQ(out[c.size], 0x7F) << "wrote past the buffer, size " << c.size;
    }
}

} // namespace
