// Input route file: run-length lines of the recorded pad bytes.
#include "frontend/route.h"

#include <cstdio>

namespace {

// Calls emit(first, last, value) for every run of equal entries, in order; stops and returns
// false as soon as emit does.
template <class Emit>
bool for_each_run(const uint8_t* entries, uint32_t length, Emit emit) {
    uint32_t start = 0;
    // The index runs one past the last entry so that the final run is closed too: for 00 00 01, i
    // = 2 emits (1, 2, 0) and i = 3 emits (3, 3, 1). With length 0 the body is skipped and the
    // result is true.
    for (uint32_t i = 1; i <= length; ++i) {
        // The length test has to come first, since entries[length] lies outside the recording.
        if (i < length && entries[i] == entries[start]) continue;
        if (!emit(start + 1, i, static_cast<unsigned>(entries[start]))) return false;
        start = i;
    }
    return true;
}

}  // namespace

// Builds the same line format that save_coverage_route prints for itself, so a change of format
// has to be made in both.
std::string route_text(const uint8_t* entries, uint32_t length) {
    std::string text;
    for_each_run(entries, length, [&](uint32_t first, uint32_t last, unsigned value) {
        text += std::to_string(first) + ' ' + std::to_string(last) + ' ' +
                std::to_string(value) + '\n';
        return true;
    });
    return text;
}

int32_t save_coverage_route(const wchar_t* root, const replay* rec) {
    if (rec->length == 0 || rec->entries == nullptr) return 0;
    std::wstring target = std::wstring(root) + SLOT_SEPARATOR L"coverage-last-route.txt";
    std::wstring temporary = target + L".tmp";
    FILE* f = slot_fopen(temporary.c_str(), "w");
    if (f == nullptr) return 0;
    bool ok = for_each_run(rec->entries, rec->length,
                           [&](uint32_t first, uint32_t last, unsigned value) {
                               return std::fprintf(f, "%u %u %u\n", static_cast<unsigned>(first),
                                                   static_cast<unsigned>(last), value) >= 0;
                           });
    // Buffered output may fail only when the stream is closed, so the close counts as part of the
    // write and comes before the move.
    if (std::fclose(f) != 0) ok = false;
    if (ok) ok = slot_move_over(temporary.c_str(), target.c_str()) != 0;
    if (!ok) {
        slot_remove(temporary.c_str());
        return 0;
    }
    std::fprintf(stderr, "[coverage] input-only reproduction: %s\n",
                 slot_utf8(target.c_str()).c_str());
    return 1;
}
