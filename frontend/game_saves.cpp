// Saving and loading slot 1 from the menu, and the shell's entry points into the recording,
// the input route file and the audio self-test.
#include <cstdio>
#include <cwchar>
#include <string>

#include "frontend/app.h"
#include "frontend/audio.h"
#include "frontend/game_session.h"
#include "frontend/route.h"
#include "frontend/slot.h"
#include "runtime/glue.h"

int32_t replay_load(const wchar_t* path)
{
    std::string why;
    if (replay_load(path, &movie, &why)) return 1;
    std::fprintf(stderr, "[slot] %s could not be loaded: %s\n", slot_utf8(path).c_str(), why.c_str());
    std::fflush(stderr);
    return 0;
}

void replay_free_movie()
{
    replay_free(&movie);
}

int32_t save_coverage_route()
{
    return save_coverage_route(root, &movie);
}

void selftest_audio()
{
    audio_selftest(audio_test_path);
}

void save_game()
{
    std::wstring path = slot_path(root, slot);
    std::wstring notice;
    slot_save_game(path.c_str(), slot, running, &movie, last_frame, glue_state_hash, &notice);
    show_notification(notice.c_str());
}

void load_game()
{
    std::wstring path = slot_path(root, slot);
    if (!slot_is_loadable(path.c_str())) {
        show_notification(SLOT_TEXT_INVALID);
        return;
    }
    if (!rom_ready || !validate_rom(rom_path)) return;
    if (path.size() >= PATH_UNITS) return; // cannot be the loadable file just read
    std::wcscpy(pending_load, path.c_str());
    if (running)
        restart_requested = 1;
    else
        start_requested = 1;
}
