// Input route file "coverage-last-route.txt": the recorded input as run-length lines, so that
// the stretch at which a run stopped on an untranslated address can be reached again by input
// alone.
//
// One line "first last value" per run of equal consecutive entries, entries numbered from 1:
// the recording 00 00 01 01 01 40 00 gives "1 2 0", "3 5 1", "6 6 64", "7 7 0".
#pragma once

#include <cstdint>
#include <string>

#include "frontend/slot.h"

// The file's text for a recording (lines ending in "\n"); empty for no entries.
std::string route_text(const uint8_t* entries, uint32_t length);

// Writes "<root>\coverage-last-route.txt" from `rec` through "<name>.tmp", replacing the old
// file, and logs "[coverage] input-only reproduction: <path>" on standard error. 1 when the new
// file is in place; 0 otherwise (an empty recording included), the previous file then kept and
// no temporary left behind.
int32_t save_coverage_route(const wchar_t* root, const replay* rec);
