// The system's own words for a Windows error code, for log lines: "Access denied (error 5)"
// rather than a bare number the reader would have to look up. Windows code only.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <string>

namespace quivra {

// The system's text for `code` in UTF-8, without its closing full stop and line end, followed
// by the number: "Access denied (error 5)"; "unknown error (error N)" when the system has no
// text for it. The text is read as UTF-16 so that a system in another language gives its own
// words intact in the UTF-8 log.
inline std::string system_error_text(uint32_t code)
{
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             static_cast<DWORD>(sizeof text / sizeof text[0]), nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ' || text[n - 1] == L'.')) --n;
    std::string words;
    if (n > 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            words.resize(static_cast<size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), &words[0], size, nullptr, nullptr);
        }
    }
    if (words.empty()) words = "unknown error";
    return words + " (error " + std::to_string(code) + ")";
}

} // namespace quivra

#endif
