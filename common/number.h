// Strict reading of unsigned numbers from command lines and small text formats (the headless
// runner's options and pad scripts, the recompiler's plans). The text must be digits of the
// base and nothing else: no sign, no spaces, no prefix such as 0x, no suffix. The C library's
// strtoull would skip leading spaces, take a sign (so "-1" becomes 2^64-1) and saturate an
// overflow, all of which a wrong value would then slip through.
#pragma once

#include <cstdint>
#include <string>

namespace quivra {

enum class number_status {
    ok,
    empty,       // no text
    bad_digit,   // a character that is not a digit of the base
    too_large,   // more than `max` (or than 64 bits hold)
};

// Reads `text` as an unsigned number in `base` (10 or 16; hexadecimal digits in either case)
// no larger than `max`. `value` is set only when the result is ok.
inline number_status parse_unsigned(const std::string& text, unsigned base, uint64_t max, uint64_t& value)
{
    if (text.empty()) return number_status::empty;
    uint64_t v = 0;
    bool over = false;
    for (const char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            return number_status::bad_digit;
        if (d >= base) return number_status::bad_digit;
        // Keep reading the digits once it overflows: a bad digit further on is the clearer fault.
        if (v > (UINT64_MAX - d) / base) over = true;
        else v = v * base + d;
    }
    if (over || v > max) return number_status::too_large;
    value = v;
    return number_status::ok;
}

}  // namespace quivra
