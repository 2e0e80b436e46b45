// The UI self-test (the menu's state after start-up) and the navigation self-test (the
// embedded preferences window on four pages, its tabs and guide chapters, the menu hiding and
// coming back, and a known input route written and read back), each as one JSON line.
#include "frontend/app.h"

#include <cstdio>

#include "frontend/route.h"
#include "frontend/slot.h"

namespace {

int enabled(HWND h)
{
    return (h && IsWindowEnabled(h)) ? 1 : 0;
}

// The main window is hidden during a self-test, so "shown" means the button's own visible
// style, not whether it can be seen on screen.
bool has_visible_style(HWND h)
{
    return h && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

void send_command(HWND target, int id)
{
    SendMessageW(target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(target, id)));
}

// The menu stays out of the way of the preferences window: after the main window loses the
// focus to it, is re-labelled and re-laid out, none of the seven buttons is shown.
bool menu_hidden_behind(HWND prefs)
{
    SendMessageW(window, WM_KILLFOCUS, reinterpret_cast<WPARAM>(prefs), 0);
    navigation();
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 0));
    for (HWND b : controls)
        if (has_visible_style(b)) return false;
    return true;
}

// Writes the route 00 00 01 01 01 40 00 and reads it back: 1 when the file holds exactly the
// four runs 1 2 0, 3 5 1, 6 6 64 and 7 7 0.
int route_round_trip()
{
    static const uint8_t route[7] = {0x00, 0x00, 0x01, 0x01, 0x01, 0x40, 0x00};
    static const unsigned expected[4][3] = {{1, 2, 0}, {3, 5, 1}, {6, 6, 64}, {7, 7, 0}};
    replay_free(&movie);
    bool ok = true;
    for (uint8_t b : route)
        if (!replay_append(&movie, b)) ok = false;
    if (ok && !save_coverage_route(root, &movie)) ok = false;
    if (ok) {
        wchar_t path[PATH_UNITS];
        swprintf(path, PATH_UNITS, L"%ls\\coverage-last-route.txt", root);
        FILE* f = _wfopen(path, L"r");
        if (!f) {
            ok = false;
        } else {
            for (const auto& line : expected) {
                unsigned first = 0, last = 0, value = 0;
                if (std::fscanf(f, "%u %u %u", &first, &last, &value) != 3 || first != line[0] ||
                    last != line[1] || value != line[2]) {
                    ok = false;
                    break;
                }
            }
            unsigned extra = 0;
            if (ok && std::fscanf(f, "%u", &extra) != EOF) ok = false;
            std::fclose(f);
        }
    }
    replay_free(&movie);
    return ok ? 1 : 0;
}

} // namespace

void selftest_ui()
{
    FILE* f = _wfopen(ui_test_path, L"w");
    if (!f) return;
    std::fprintf(f, "{\"rom_valid\":%d,\"play_enabled\":%d,\"continue_enabled\":%d,\"select_enabled\":%d,\"about_enabled\":%d}\n",
                 static_cast<int>(rom_ready), enabled(controls[idle_menu_index(CMD_PLAY)]),
                 enabled(controls[idle_menu_index(CMD_LOAD)]), enabled(controls[idle_menu_index(CMD_SELECT_ROM)]),
                 enabled(controls[idle_menu_index(CMD_ABOUT)]));
    std::fclose(f);
}

void selftest_navigation()
{
    int menu_isolated = 1, menu_restored = 1, embedded_pages = 1;
    int page_switches = 0, history_switches = 0;

    for (int u = 0; u < 4; ++u) {
        // Even passes look like the idle menu, odd ones like a session paused in the menu; no
        // session runs.
        running = paused = u % 2;
        settings(u);
        HWND prefs = FindWindowExW(window, nullptr, L"QuivraPreferences", nullptr);
        if (!prefs) {
            menu_isolated = 0;
            embedded_pages = 0;
            break;
        }
        const LONG_PTR style = GetWindowLongPtrW(prefs, GWL_STYLE);
        if (!(style & WS_CHILD) || (style & WS_CAPTION) == WS_CAPTION) embedded_pages = 0;

        for (int tab = 600; tab <= 605; ++tab) {
            send_command(prefs, tab);
            if (tab == 603) {
                // The guide: seven presses of the next-chapter button, its chapter selector
                // holding the seven chapters after each one.
                for (int press = 0; press < 7; ++press) {
                    send_command(prefs, 53);
                    HWND chapters = GetDlgItem(prefs, 54);
                    if (!chapters || SendMessageW(chapters, CB_GETCOUNT, 0, 0) != 7) embedded_pages = 0;
                }
                history_switches += 7;
            }
            if (!menu_hidden_behind(prefs)) menu_isolated = 0;
        }

        // "Descartar", then the slide-out runs on the window's own timer while messages pump.
        send_command(prefs, 2);
        const ULONGLONG start = GetTickCount64();
        while (preferences_active() && GetTickCount64() - start < 1000) {
            pump();
            Sleep(2);
        }
        bool restored = !IsWindow(prefs) && !FindWindowExW(window, nullptr, L"QuivraPreferences", nullptr);
        for (HWND b : controls)
            if (!has_visible_style(b)) restored = false;
        if (!restored) menu_restored = 0;
        page_switches += 6;
    }

    const int coverage_route = route_round_trip();
    const int no_menu_bar = GetMenu(window) == nullptr ? 1 : 0;

    FILE* f = _wfopen(navigation_test_path, L"w");
    if (f) {
        std::fprintf(f,
                     "{\"menu_isolated\":%d,\"menu_restored\":%d,\"embedded_pages\":%d,\"page_switches\":%d,"
                     "\"no_menu_bar\":%d,\"history_switches\":%d,\"coverage_route\":%d}\n",
                     menu_isolated, menu_restored, embedded_pages, page_switches, no_menu_bar, history_switches,
                     coverage_route);
        std::fclose(f);
    }
    paused = running = 0;
}
