// File helpers for the session tests: a fresh folder per test, wide paths, whole-file reads
// and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace session_test {

// Gives the tests one set of file calls on wide paths for two kinds of platform. The Windows
// branch passes the paths to the wide Win32 and C runtime calls, and the other branch narrows them
// first for the POSIX and C ones. read_bytes() and write_bytes() rest on open(), and
// fresh_folder() rests on make_dir(), so they need no platform branch of their own. Both
// conversions copy one element at a time with no encoding step, so they are meant for ASCII text.
inline std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
inline std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += static_cast<char>(c);
    return out;
}

#ifdef _WIN32
constexpr const wchar_t* kSep = L"\\";
// False also when the folder is already there, so a caller that only needs it to exist ignores the
// result.
inline bool make_dir(const std::wstring& p) { return CreateDirectoryW(p.c_str(), nullptr) != 0; }
inline bool remove_dir(const std::wstring& p) { return RemoveDirectoryW(p.c_str()) != 0; }
inline bool is_dir(const std::wstring& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
inline bool exists(const std::wstring& p) {
    return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}
inline void remove_file(const std::wstring& p) {
    // DeleteFileW refuses a read-only file, so the attribute goes first.
    SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(p.c_str());
}
inline FILE* open(const std::wstring& p, const wchar_t* mode) { return _wfopen(p.c_str(), mode); }
#else
constexpr const wchar_t* kSep = L"/";
inline bool make_dir(const std::wstring& p) { return mkdir(narrow(p).c_str(), 0755) == 0; }
inline bool remove_dir(const std::wstring& p) { return rmdir(narrow(p).c_str()) == 0; }
inline bool is_dir(const std::wstring& p) {
    struct stat st;
    return stat(narrow(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
inline bool exists(const std::wstring& p) {
    struct stat st;
    return stat(narrow(p).c_str(), &st) == 0;
}
inline void remove_file(const std::wstring& p) { std::remove(narrow(p).c_str()); }
inline FILE* open(const std::wstring& p, const wchar_t* mode) {
    return std::fopen(narrow(p).c_str(), narrow(mode).c_str());
}
#endif

// An empty result means either an empty file or one that could not be opened; exists() tells them
// apart.
inline std::vector<uint8_t> read_bytes(const std::wstring& p) {
    std::vector<uint8_t> out;
    FILE* f = open(p, L"rb");
    if (f == nullptr) return out;
    // An int, so that byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

// A failed ASSERT returns from this helper only; the calling test runs on.
inline void write_bytes(const std::wstring& p, const std::vector<uint8_t>& bytes) {
    FILE* f = open(p, L"wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // Closing flushes the buffer, so a write error may first show here.
    ASSERT_EQ(std::fclose(f), 0);
}

// A folder of the running test's own, "session-files/<suite>_<test>" below the current folder
// (the test's build folder), so that nothing lands outside the build tree. Tests remove what a
// previous run may have left under the names they use.
inline std::wstring fresh_folder() {
    // Null outside a running test, so call this from a test body or its fixture.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized names contain "/", which would ask for a nested folder that make_dir() cannot
    // create in one call.
    for (char& c : name)
        if (c == '/') c = '_';
    std::wstring base = L"session-files";
    make_dir(base);
    std::wstring folder = base + kSep + widen(name);
    make_dir(folder);
    return folder;
}

}  // namespace session_test
