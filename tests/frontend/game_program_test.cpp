// QuivraRecompiled.exe playing the demo cartridge under Wine: the game view and full screen,
// a save with F5 and a load with F9 that relaunches the program and rebuilds the session from
// power-on (the slot file and runtime.log are the evidence), and a rebuild that does not match
// its slot, which ends the run in the menu with the slot untouched.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend_test_support.h"

using namespace testsupport;

namespace {

// Settings for a 1280 x 720 client area (16:9 frame box, 4:3 picture with bars).
const std::string SETTINGS_1280x720 = "[video]\r\nresolution=1\r\naspect=2\r\n";

// A visible main window of the program, of any process but `skip_pid`.
struct window_search {
    DWORD skip_pid;
    HWND found;
    DWORD pid;
};

BOOL CALLBACK find_main_window(HWND h, LPARAM p)
{
    auto* s = reinterpret_cast<window_search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[64];
    GetClassNameW(h, cls, 64);
    if (pid != s->skip_pid && wcscmp(cls, L"QuivraRecompiled") == 0 && IsWindowVisible(h)) {
        s->found = h;
        s->pid = pid;
        return FALSE;
    }
    return TRUE;
}

// A running copy of the program: started by the test, or found as the relaunch of another.
struct program {
    HANDLE process = nullptr;
    DWORD pid = 0;
    HWND window = nullptr;

    // Waits for a main window of a process other than `skip_pid`.
    bool find(DWORD skip_pid, DWORD timeout_ms = 30000)
    {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < timeout_ms) {
            window_search s = {skip_pid, nullptr, 0};
            EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&s));
            if (s.found) {
                window = s.found;
                if (!process || pid != s.pid) {
                    if (process) CloseHandle(process);
                    pid = s.pid;
                    process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
                }
                return process != nullptr;
            }
            Sleep(50);
        }
        return false;
    }
    bool start(const std::vector<std::wstring>& args)
    {
        SetCursorPos(1910, 1070); // keep the pointer off the pause button
        PROCESS_INFORMATION pi;
        if (!start_program(args, &pi)) return false;
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
        return wait_for_own_window();
    }
    // Waits for the main window of this process.
    bool wait_for_own_window(DWORD timeout_ms = 30000)
    {
        HWND found = wait_for_window(pid, L"QuivraRecompiled", timeout_ms);
        if (found) window = found;
        return found != nullptr;
    }
    bool alive() const
    {
        DWORD code = 0;
        return process && GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    }
    // Waits for the process to end; its exit code, or -1 when it did not end in time.
    long wait_exit(DWORD timeout_ms = 20000)
    {
        if (!process) return -1;
        if (WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return static_cast<long>(code);
    }
    long close()
    {
        if (!process) return -1;
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        long code = wait_exit();
        if (code == -1) TerminateProcess(process, 99);
        CloseHandle(process);
        process = nullptr;
        return code;
    }
    void key(WPARAM vk) const { PostMessageW(window, WM_KEYDOWN, vk, 1); }
    std::wstring title() const
    {
        wchar_t t[200] = {0};
        GetWindowTextW(window, t, 200);
        return t;
    }
    ~program() { close(); }
};

// A child of the main window (the menu buttons) is showing.
bool menu_showing(HWND window)
{
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c)) return true;
    return false;
}

// Waits until `pred` holds, at most `timeout_ms`.
template <class Pred>
bool wait_for(Pred pred, DWORD timeout_ms)
{
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        Sleep(50);
    }
    return true;
}

uint32_t le32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

uint64_t le64(const std::string& b, size_t at)
{
    return le32(b, at) | (static_cast<uint64_t>(le32(b, at + 4)) << 32);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

fs::path demo_cartridge()
{
    return wine_path(QUIVRA_DEMOCART);
}

class GameProgram : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef QUIVRA_PLAYS_DEMO
        GTEST_SKIP() << "this build does not translate the demo cartridge, so the program cannot play it";
#else
        std::error_code ec;
        if (!fs::is_regular_file(demo_cartridge(), ec))
            GTEST_SKIP() << "the demo cartridge was not built: " << demo_cartridge().string();
#endif
    }
    // Starts the program playing the demo cartridge at once (an empty --load asks for a run).
    void start_playing(program& p, const fs::path& data)
    {
        write_file(data / "settings.ini", SETTINGS_1280x720);
        ASSERT_TRUE(p.start({L"--data-dir", data.wstring(), L"--rom", demo_cartridge().wstring(), L"--load", L""}));
        ASSERT_NE(p.window, nullptr);
        SetWindowPos(p.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ASSERT_TRUE(wait_for([&] { return !menu_showing(p.window); }, 10000)) << "the run did not start";
    }
};

TEST_F(GameProgram, SaveWithF5ThenLoadWithF9RebuildsAndVerifies)
{
    fs::path data = fresh_dir("game-save-load");
    const fs::path slot = data / "slot-1.qsave";
    program first;
    start_playing(first, data);
    Sleep(3000);
    ASSERT_TRUE(first.alive());
    ASSERT_FALSE(fs::exists(data / "dispatch_misses.log")) << read_file(data / "runtime.log");
    ASSERT_FALSE(menu_showing(first.window));

    // F5: the run pauses in the menu and the slot is written.
    first.key(VK_F5);
    ASSERT_TRUE(wait_for([&] { return fs::exists(slot); }, 10000)) << "no slot written";
    EXPECT_TRUE(wait_for([&] { return menu_showing(first.window); }, 5000)) << "not paused after saving";
    EXPECT_FALSE(fs::exists(data / "slot-1.qsave.tmp"));
    const std::string saved = read_file(slot);
    ASSERT_GE(saved.size(), 64u);
    EXPECT_EQ(saved.substr(0, 8), "QVRAPLY1");
    EXPECT_EQ(le32(saved, 8), 3u);
    EXPECT_EQ(le32(saved, 12), 0x01D67C0Bu);
    EXPECT_EQ(le32(saved, 16), 262144u);
    const uint32_t entries = le32(saved, 20);
    EXPECT_GT(entries, 60u) << "three seconds of play";
    EXPECT_EQ(saved.size(), 64u + entries);
    const uint64_t target = le64(saved, 24);
    EXPECT_EQ(target, entries + 1ull);
    EXPECT_NE(le64(saved, 32), 0u);

    // F9: the running program relaunches itself with --load and ends.
    first.key(VK_F9);
    EXPECT_EQ(first.wait_exit(), 0) << "the program did not end for the relaunch";

    program second;
    ASSERT_TRUE(second.find(first.pid)) << "no relaunched program";
    const std::string verified = "[replay] rebuild verified at frame " + std::to_string(target) + ":";
    ASSERT_TRUE(wait_for([&] { return read_file(data / "runtime.log").find(verified) != std::string::npos; }, 30000))
        << read_file(data / "runtime.log");
    // The rebuilt session waits in the pause menu under the program's own title.
    EXPECT_TRUE(wait_for([&] { return menu_showing(second.window); }, 5000));
    EXPECT_TRUE(wait_for([&] { return second.title() == L"Quivra - RECOMPILED"; }, 5000));
    EXPECT_TRUE(second.alive());
    EXPECT_EQ(read_file(slot), saved) << "loading changed the slot";
    EXPECT_EQ(read_file(data / "runtime.log").find("diverged"), std::string::npos);

    // Esc resumes; the recording goes on from the rebuilt frame, so the next save holds the
    // loaded entries followed by new ones.
    second.key(VK_ESCAPE);
    ASSERT_TRUE(wait_for([&] { return !menu_showing(second.window); }, 5000)) << "did not resume";
    Sleep(1500);
    second.key(VK_F5);
    ASSERT_TRUE(wait_for([&] { return read_file(slot) != saved; }, 10000)) << "second save not written";
    const std::string again = read_file(slot);
    ASSERT_GE(again.size(), 64u);
    const uint32_t more = le32(again, 20);
    EXPECT_GT(more, entries + 30);
    EXPECT_EQ(again.size(), 64u + more);
    EXPECT_EQ(again.substr(64, entries), saved.substr(64)) << "the loaded entries were not kept";
    EXPECT_EQ(second.close(), 0);

    // The program started again without a slot: "Continuar" (F9 in the idle menu) rebuilds the
    // last save in this same process.
    program third;
    ASSERT_TRUE(third.start({L"--data-dir", data.wstring(), L"--rom", demo_cartridge().wstring()}));
    ASSERT_TRUE(menu_showing(third.window));
    third.key(VK_F9);
    const std::string continued = "[replay] rebuild verified at frame " + std::to_string(more + 1ull) + ":";
    ASSERT_TRUE(wait_for([&] { return read_file(data / "runtime.log").find(continued) != std::string::npos; }, 30000))
        << read_file(data / "runtime.log");
    EXPECT_TRUE(wait_for([&] { return menu_showing(third.window); }, 5000)) << "not in the pause menu";
    EXPECT_TRUE(third.alive()) << "the program relaunched instead of loading in place";
    EXPECT_EQ(read_file(slot), again);
    EXPECT_EQ(third.close(), 0);
}

TEST_F(GameProgram, ARebuildThatDoesNotMatchEndsTheProgramAndKeepsTheSlot)
{
    fs::path data = fresh_dir("game-diverged");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    // A valid slot of 100 idle frames whose state hash no machine has: the rebuild must diverge.
    const uint32_t n = 100;
    std::vector<uint8_t> bytes(64 + n, 0);
    std::memcpy(bytes.data(), "QVRAPLY1", 8);
    put32(bytes, 8, 3);
    put32(bytes, 12, 0x01D67C0Bu);
    put32(bytes, 16, 262144);
    put32(bytes, 20, n);
    put32(bytes, 24, n + 1);
    put32(bytes, 32, 0x12345678u);
    put32(bytes, 36, 0x9ABCDEF0u);
    put32(bytes, 40, crc32_of(std::vector<uint8_t>(bytes.begin() + 64, bytes.end())));
    put32(bytes, 44, crc32_of(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 44)));
    const fs::path slot = data / "slot-1.qsave";
    write_file(slot, bytes);

    program p;
    ASSERT_TRUE(p.start({L"--data-dir", data.wstring(), L"--rom", demo_cartridge().wstring(), L"--load", slot.wstring()}));
    ASSERT_TRUE(wait_for([&] { return read_file(data / "runtime.log").find("[replay] rebuild diverged at frame 101") !=
                                      std::string::npos; },
                         30000))
        << read_file(data / "runtime.log");
    // The run has ended and the program with it.
    EXPECT_EQ(p.wait_exit(10000), 0) << "the program goes on after the divergence";
    const std::string log = read_file(data / "runtime.log");
    EXPECT_NE(log.find("saved hash 9ABCDEF012345678"), std::string::npos) << log;
    EXPECT_EQ(log.find("rebuild verified"), std::string::npos);
    EXPECT_EQ(read_file(slot), std::string(bytes.begin(), bytes.end()));
}

TEST_F(GameProgram, GameViewAndFullScreen)
{
    fs::path data = fresh_dir("game-view");
    program p;
    start_playing(p, data);
    Sleep(1500);

    // 1280 x 720: a 960 x 720 picture between two bars, the pause button at the top right.
    shot s = capture_client(p.window);
    ASSERT_EQ(s.w, 1280);
    ASSERT_EQ(s.h, 720);
    const uint32_t bar = rgb(12, 31, 26);
    EXPECT_EQ(hex(s.at(40, 360)), hex(bar)) << "left bar";
    EXPECT_EQ(hex(s.at(1240, 600)), hex(bar)) << "right bar";
    EXPECT_EQ(hex(s.at(1280 - 48, 31)), hex(rgb(211, 184, 112))) << "pause button outline";
    EXPECT_EQ(hex(s.at(1280 - 35, 30)), hex(rgb(255, 225, 159))) << "pause button bar";
    EXPECT_EQ(hex(s.at(1280 - 31, 30)), hex(bar)) << "pause button fill";
    int picture = 0;
    for (int y = 0; y < 720; y += 8)
        for (int x = 160; x < 1120; x += 8)
            if (s.at(x, y) != bar) ++picture;
    EXPECT_GT(picture, 1000) << "no picture in the frame";

    RECT framed;
    GetWindowRect(p.window, &framed);
    // F11: borderless over the whole display, remembered in the settings.
    p.key(VK_F11);
    ASSERT_TRUE(wait_for([&] { return (GetWindowLongPtrW(p.window, GWL_STYLE) & WS_POPUP) != 0; }, 5000));
    Sleep(500);
    RECT full;
    GetWindowRect(p.window, &full);
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(full.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_NE(read_file(data / "settings.ini").find("fullscreen=1"), std::string::npos) << read_file(data / "settings.ini");
    SetCursorPos(600, 1070);
    Sleep(500);
    shot f = capture_client(p.window);
    ASSERT_EQ(f.w, full.right);
    // 1920 x 1080: the 4:3 picture is 1440 wide, from x = 240.
    if (f.w == 1920 && f.h == 1080) {
        EXPECT_EQ(hex(f.at(100, 540)), hex(bar)) << "left bar in full screen";
        EXPECT_EQ(hex(f.at(1920 - 48, 31)), hex(rgb(211, 184, 112))) << "pause button in full screen";
    }

    // F11 again: the framed window where it was, and the setting back to 0.
    p.key(VK_F11);
    ASSERT_TRUE(wait_for([&] { return (GetWindowLongPtrW(p.window, GWL_STYLE) & WS_POPUP) == 0; }, 5000));
    Sleep(500);
    RECT back;
    GetWindowRect(p.window, &back);
    EXPECT_EQ(back.left, framed.left);
    EXPECT_EQ(back.top, framed.top);
    EXPECT_EQ(back.right, framed.right);
    EXPECT_EQ(back.bottom, framed.bottom);
    EXPECT_NE(read_file(data / "settings.ini").find("fullscreen=0"), std::string::npos);
    EXPECT_TRUE(p.alive());
    EXPECT_FALSE(menu_showing(p.window)) << "full screen paused the run";
    EXPECT_EQ(p.close(), 0);
}

// The audio self-test of the program itself: three lines, one per rate, each passing. Needs no
// cartridge and no session.
TEST(GameProgramAudio, SelfTestWritesThreePassingLines)
{
    fs::path data = fresh_dir("game-audio-selftest");
    // A muted record must not silence the test.
    write_file(data / "settings.ini", "[audio]\r\nmuted=1\r\n");
    ASSERT_EQ(run_program({L"--data-dir", data.wstring(), L"--selftest-audio", L"audio.txt"}), 0);
    const std::string text = read_file(data / "audio.txt");
    const char* rates[] = {"rate=44100 ", "rate=48000 ", "rate=96000 "};
    size_t at = 0;
    for (const char* rate : rates) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << text;
        std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.rfind(rate, 0), 0u) << line;
        EXPECT_NE(line.find(" pass=1"), std::string::npos) << line;
        at = end + 1;
    }
    EXPECT_EQ(at, text.size()) << "more than three lines: " << text;
}

} // namespace
