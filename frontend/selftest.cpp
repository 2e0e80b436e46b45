// The UI self-test: the menu's state after start-up as one JSON line.
#include "frontend/app.h"

#include <cstdio>

namespace {

int enabled(HWND h)
{
    return (h && IsWindowEnabled(h)) ? 1 : 0;
}

} // namespace

void selftest_ui()
{
    FILE* f = _wfopen(ui_test_path, L"w");
    if (!f) return;
    std::fprintf(f, "{\"rom_valid\":%d,\"play_enabled\":%d,\"continue_enabled\":%d,\"select_enabled\":%d,\"about_enabled\":%d}\n",
                 static_cast<int>(rom_ready), enabled(controls[0]), enabled(controls[1]), enabled(controls[4]),
                 enabled(controls[5]));
    std::fclose(f);
}
