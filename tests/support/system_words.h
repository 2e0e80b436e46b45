// Checks of the program's log lines under Wine: every system error given as "(error N)" follows
// the system's own words for N, as FormatMessage has them, so that a reader of the log never
// meets a bare number.
#pragma once

#include <windows.h>

#include <cctype>
#include <string>

namespace testsupport {

// The system's words for a Windows error code in UTF-8, without the closing full stop and line
// end; empty when it has none.
inline std::string system_words(DWORD code)
{
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512,
                             nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ' || text[n - 1] == L'.')) --n;
    if (n == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), &out[0], size, nullptr, nullptr);
    return out;
}

// The lines of `log` that give "(error N)" without the system's words for N just before it
// ("... Access denied (error 5)"), one per line; empty when every code has its words.
inline std::string errors_without_words(const std::string& log)
{
    std::string bad;
    const std::string mark = "(error ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        size_t end = at + mark.size();
        DWORD code = 0;
        bool digits = false;
        while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) {
            code = code * 10 + static_cast<DWORD>(log[end++] - '0');
            digits = true;
        }
        if (!digits || end >= log.size() || log[end] != ')') continue;
        std::string words = system_words(code);
        if (words.empty()) words = "unknown error";
        const std::string said = words + " ";
        const bool ok = at >= said.size() && log.compare(at - said.size(), said.size(), said) == 0;
        if (!ok) {
            const size_t from = log.rfind('\n', at);
            const size_t to = log.find_first_of("\r\n", at);
            bad += log.substr(from == std::string::npos ? 0 : from + 1,
                              (to == std::string::npos ? log.size() : to) - (from == std::string::npos ? 0 : from + 1));
            bad += " <- expected \"" + words + "\"\n";
        }
    }
    return bad;
}

} // namespace testsupport
