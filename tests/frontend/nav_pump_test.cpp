// The main window's message pump driven by a controller, in-process: the real window
// procedure, menu buttons, pump and preferences window, with the controller layer over the
// SDL3.dll beside this test program and one of SDL's virtual controllers. Covers what a program run cannot reach without a translated cartridge (a running
// and a paused session) and what it cannot see from outside (the controller layer's settings
// re-applied on "Concluir").
#include "frontend/app.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "preferences/controller.h"
#include "preferences/sdl3_binding.h"
#include "preferences/prefs_internal.h"
#include "preferences/prefs_window.h"
#include "sdl_virtual.h"
#include "frontend_test_support.h"

using namespace testsupport;

namespace {

const int IDLE_IDS[MENU_BUTTONS] = {CMD_PLAY, CMD_LOAD, CMD_CONTROLS, CMD_SETTINGS, CMD_SELECT_ROM, CMD_ABOUT, CMD_QUIT};

// SDL's hat bits and the raw buttons of a plain joystick's automatic sources.
enum : uint8_t { HAT_UP = 1, HAT_RIGHT = 2, HAT_DOWN = 4 };
enum { RAW_BUTTON1 = 0, RAW_BUTTON2 = 1, RAW_MENU = 6, RAW_PAUSE = 7 };

class ControllerPump : public ::testing::Test {
protected:
    // The main window and its seven buttons, made as start-up makes them.
    static void SetUpTestSuite()
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.lpfnWndProc = window_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"QuivraRecompiled";
        RegisterClassW(&wc);
        RECT r = {0, 0, 1280, 720};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowExW(0, L"QuivraRecompiled", L"Quivra - RECOMPILED", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
        for (int i = 0; i < MENU_BUTTONS; ++i) {
            controls[i] = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10,
                                          10, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDLE_IDS[i])),
                                          instance, nullptr);
            LONG_PTR previous =
                SetWindowLongPtrW(controls[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(menu_button_proc));
            if (!original_button_proc) original_button_proc = reinterpret_cast<WNDPROC>(previous);
        }
        theme_init();
        navigation();
        SetTimer(window, 1, 16, nullptr);
        ShowWindow(window, SW_SHOW);

        data = fresh_dir("nav-pump");
        std::wcscpy(root, data.wstring().c_str());
        std::wcscpy(ini, (data / "settings.ini").wstring().c_str());
        write_file(data / "cart.sms", accepted_image(data));
        std::wcscpy(rom_path, (data / "cart.sms").wstring().c_str());
    }
    static void TearDownTestSuite()
    {
        KillTimer(window, 1);
        DestroyWindow(window);
        window = nullptr;
        theme_close();
        release_presentation();
    }

    void SetUp() override
    {
        ASSERT_NE(window, nullptr);
        input_close();
        sdl3_use_real();
        sdl_virtual_only();
        ASSERT_EQ(input_init(), 1);
        ASSERT_TRUE(sdl_virtual_ready());
        // A plain joystick with a hat and eight buttons (no gamepad mapping).
        virtual_shape shape;
        shape.name = "Pad";
        shape.buttons = 8;
        shape.hats = 1;
        pad = std::make_unique<virtual_pad>(shape);
        ASSERT_TRUE(pad->attached());
        preferences_defaults(&cfg);
        input_select(cfg.device);
        input_configure(cfg.buttons);
        input_set_deadzone(cfg.deadzone);
        input_update();
        ASSERT_STREQ(input_name(), L"Pad");

        running = paused = 0;
        start_requested = 0;
        quitting = 0;
        rom_ready = 0;
        navigation();
        SetForegroundWindow(window);
        SetFocus(controls[MENU_SELECT_ROM]);
        pump(); // the pump's memory of the controller starts with nothing held
    }
    void TearDown() override
    {
        if (preferences_active()) {
            SendMessageW(prefs::dialog, WM_COMMAND, 2, 0);
            wait_closed();
        }
        running = paused = 0;
        pad.reset();
        input_close();
        sdl_virtual_hints_reset();
    }

    // Holds the given hat and raw buttons for one pass of the pump.
    void hold(uint8_t hat, std::initializer_list<int> buttons = {})
    {
        pad->hat(hat);
        for (int b = 0; b < 8; ++b) pad->button(b, false);
        for (int b : buttons) pad->button(b, true);
        pump();
    }
    void release() { hold(0); }
    void tap(uint8_t hat, std::initializer_list<int> buttons = {})
    {
        hold(hat, buttons);
        release();
    }
    // Pumps (and so runs the preferences window's timer) for a while.
    void pump_for(DWORD ms)
    {
        for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms; Sleep(2)) pump();
    }
    void wait_closed()
    {
        for (DWORD t0 = GetTickCount(); preferences_active() && GetTickCount() - t0 < 2000; Sleep(2)) pump();
    }
    int focus_id() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
    int shown()
    {
        int n = 0;
        for (HWND b : controls) n += IsWindowVisible(b) ? 1 : 0;
        return n;
    }
    std::wstring text(int index)
    {
        wchar_t buf[80] = L"";
        GetWindowTextW(controls[index], buf, 80);
        return buf;
    }

    static fs::path data;
    std::unique_ptr<virtual_pad> pad;
};
fs::path ControllerPump::data;

TEST_F(ControllerPump, DirectionsMoveTheFocusOncePerPressOverEnabledButtons)
{
    ASSERT_EQ(GetForegroundWindow(), window);
    // Without a cartridge: from "Selecionar ROM" down to "Sobre o projeto", held for several
    // passes of the pump: one step.
    hold(HAT_DOWN);
    hold(HAT_DOWN);
    hold(HAT_DOWN);
    EXPECT_EQ(focus_id(), CMD_ABOUT);
    release();
    const struct {
        uint8_t hat;
        int focus;
    } steps[] = {{HAT_DOWN, CMD_QUIT}, {HAT_DOWN, CMD_CONTROLS}, {HAT_UP, CMD_QUIT}, {HAT_UP, CMD_ABOUT}, {HAT_UP, CMD_SELECT_ROM}, {HAT_UP, CMD_SETTINGS}};
    for (const auto& s : steps) {
        tap(s.hat);
        EXPECT_EQ(focus_id(), s.focus);
    }
    // With the focus on the main window itself the walk starts from the rule's button.
    SetFocus(window);
    tap(HAT_UP);
    EXPECT_EQ(focus_id(), CMD_SETTINGS);
    rom_ready = 1;
    navigation();
    SetFocus(window);
    tap(HAT_DOWN);
    EXPECT_EQ(focus_id(), CMD_LOAD);
    tap(HAT_UP);
    tap(HAT_UP);
    EXPECT_EQ(focus_id(), CMD_QUIT);
    // Up and down together: up wins.
    tap(HAT_UP | HAT_DOWN);
    EXPECT_EQ(focus_id(), CMD_ABOUT);
    // The button under the pointer plays no part: the walk and Button 1 start from the focus.
    hovered = 2;
    SetFocus(GetDlgItem(window, CMD_QUIT));
    tap(HAT_DOWN);
    EXPECT_EQ(focus_id(), CMD_PLAY);
    hovered = -1;
}

TEST_F(ControllerPump, NothingMovesWhileAnotherWindowIsInFront)
{
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    if (GetForegroundWindow() != other) {
        DestroyWindow(other);
        GTEST_SKIP() << "the display does not change the foreground window";
    }
    tap(HAT_DOWN);
    tap(HAT_DOWN);
    EXPECT_EQ(GetForegroundWindow(), other);
    for (HWND b : controls) EXPECT_NE(GetFocus(), b) << "the menu moved behind another window";
    DestroyWindow(other);
    SetForegroundWindow(window);
    SetFocus(controls[MENU_SELECT_ROM]);
    tap(HAT_DOWN);
    EXPECT_EQ(focus_id(), CMD_ABOUT);
}

TEST_F(ControllerPump, ButtonOneActsOnTheFocusedButtonAndButtonTwoLeavesThePreferences)
{
    SetFocus(GetDlgItem(window, CMD_CONTROLS)); // "Controles"
    hold(0, {RAW_BUTTON1});
    ASSERT_EQ(preferences_active(), 1);
    EXPECT_EQ(prefs::current_tab, 0);
    EXPECT_EQ(shown(), 0);
    release();
    // While the preferences window is open the pump leaves the menu alone: a direction
    // moves within the window, never to a menu button.
    tap(HAT_DOWN);
    pump_for(100);
    for (HWND b : controls) EXPECT_NE(GetFocus(), b);
    // Button 2 is the preferences window's "Descartar" (read on its own timer).
    pad->button(RAW_BUTTON2, true);
    pump_for(60);
    pad->button(RAW_BUTTON2, false);
    wait_closed();
    EXPECT_EQ(preferences_active(), 0);
    EXPECT_EQ(shown(), MENU_BUTTONS);
    EXPECT_EQ(focus_id(), CMD_SELECT_ROM); // no cartridge: "Selecionar ROM"
}

TEST_F(ControllerPump, PauseSourcePlaysOnlyFromTheIdleMenuWithACartridge)
{
    tap(0, {RAW_PAUSE});
    EXPECT_EQ(start_requested, 0); // no cartridge
    rom_ready = 1;
    navigation();
    std::wcscpy(pending_load, L"slot-1.qsave");
    tap(0, {RAW_PAUSE});
    EXPECT_EQ(start_requested, 1);
    EXPECT_EQ(pending_load[0], L'\0');
    start_requested = 0;
    // Not while a session runs, paused or not, nor over the preferences window.
    running = paused = 1;
    navigation();
    tap(0, {RAW_PAUSE});
    EXPECT_EQ(start_requested, 0);
    running = paused = 0;
    navigation();
    settings(2);
    ASSERT_EQ(preferences_active(), 1);
    tap(0, {RAW_PAUSE});
    EXPECT_EQ(start_requested, 0);
}

// "Jogar" refused because the cartridge's file has gone: "Jogar" and "Continuar" are disabled.
// Only when one of them held the focus (and so nothing holds it now) does the focus move, to
// where the menu starts without a cartridge; a button still enabled, or the main window itself,
// keeps it and the keys go on acting there.
TEST_F(ControllerPump, RefusedPlayMovesTheFocusOnlyOffADisabledButton)
{
    wchar_t kept[PATH_UNITS];
    std::wcscpy(kept, rom_path);
    std::wcscpy(rom_path, (data / "gone.sms").wstring().c_str());
    const struct {
        const char* what;
        HWND from;
        HWND expected;
        bool by_pad; // the controller's Pause source, else the command itself
    } cases[] = {
        {"Jogar", controls[MENU_PLAY], controls[MENU_SELECT_ROM], false},
        {"Continuar", controls[idle_menu_index(CMD_LOAD)], controls[MENU_SELECT_ROM], false},
        {"Controles, by the Pause source", controls[idle_menu_index(CMD_CONTROLS)],
         controls[idle_menu_index(CMD_CONTROLS)], true},
        {"Sair", controls[idle_menu_index(CMD_QUIT)], controls[idle_menu_index(CMD_QUIT)], false},
        {"the main window, by the Pause source", window, window, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rom_ready = 1;
        navigation();
        SetFocus(c.from);
        EXPECT_EQ(GetFocus(), c.from);
        if (c.by_pad)
            tap(0, {RAW_PAUSE});
        else
            SendMessageW(window, WM_COMMAND, CMD_PLAY, 0);
        EXPECT_EQ(rom_ready, 0);
        EXPECT_EQ(start_requested, 0);
        EXPECT_FALSE(IsWindowEnabled(controls[MENU_PLAY]));
        EXPECT_EQ(GetFocus(), c.expected);
    }
    std::wcscpy(rom_path, kept);
}

TEST_F(ControllerPump, MenuPausesAndResumesARunningSession)
{
    rom_ready = 1;
    running = 1; // as the main loop leaves it during a run (no run is made here)
    navigation();
    SetFocus(window);
    EXPECT_EQ(shown(), 0);
    // Directions and Button 1 do nothing while playing.
    tap(HAT_DOWN, {RAW_BUTTON1});
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(preferences_active(), 0);

    tap(0, {RAW_MENU});
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(shown(), MENU_BUTTONS);
    EXPECT_EQ(text(0), L"Continuar aventura");
    EXPECT_EQ(text(1), L"Salvar progresso");
    tap(0, {RAW_MENU});
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(GetFocus(), window);

    tap(0, {RAW_MENU});
    ASSERT_EQ(paused, 1);
    tap(0, {RAW_BUTTON2});
    EXPECT_EQ(paused, 0);

    // In the pause menu the directions walk the pause labels; Button 1 on the focused
    // "Continuar aventura" resumes.
    tap(0, {RAW_MENU});
    ASSERT_EQ(paused, 1);
    tap(HAT_DOWN);
    EXPECT_EQ(focus_id(), CMD_SAVE);
    tap(HAT_UP);
    EXPECT_EQ(focus_id(), CMD_TOGGLE_PAUSE);
    tap(0, {RAW_BUTTON1});
    EXPECT_EQ(paused, 0);

    // Holding Menu toggles once.
    tap(0, {RAW_MENU});
    ASSERT_EQ(paused, 1);
    hold(0, {RAW_MENU});
    hold(0, {RAW_MENU});
    EXPECT_EQ(paused, 0);
    release();
    // Over the preferences window Menu belongs to the window (its "Descartar").
    settings(1);
    ASSERT_EQ(preferences_active(), 1);
    EXPECT_EQ(paused, 1); // opening the preferences paused the session
    pad->button(RAW_MENU, true);
    pump_for(60);
    pad->button(RAW_MENU, false);
    wait_closed();
    EXPECT_EQ(preferences_active(), 0);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(focus_id(), CMD_TOGGLE_PAUSE); // a session is running: the first button
}

TEST_F(ControllerPump, EscapeThroughThePumpDiscards)
{
    settings(3);
    ASSERT_EQ(preferences_active(), 1);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    wait_closed();
    EXPECT_EQ(preferences_active(), 0);
    EXPECT_EQ(shown(), MENU_BUTTONS);
}

TEST_F(ControllerPump, ConcluirReappliesTheControllerAndTheWindowAndSaves)
{
    rom_ready = 1;
    navigation();
    cfg.aspect = 2; // 16:9, so that the new size fits the display
    cfg.deadzone = 80;
    cfg.buttons[0] = 3; // Button 1 on raw button 3
    settings(1);
    ASSERT_EQ(preferences_active(), 1);
    // The live controller settings differ from the record until "Concluir" re-applies them.
    input_set_deadzone(30);
    const int32_t automatic[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    input_configure(automatic);
    HWND width = GetDlgItem(prefs::dialog, 20);
    ASSERT_NE(width, nullptr);
    SendMessageW(width, CB_SETCURSEL, 2, 0); // 1600 wide; the aspect stays 16:9
    SendMessageW(prefs::dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
    wait_closed();
    ASSERT_EQ(preferences_active(), 0);

    EXPECT_EQ(cfg.resolution, 2);
    EXPECT_EQ(input_deadzone(), 80);
    int32_t b1 = 0, b2 = 0, p = 0, m = 0;
    input_get_buttons(&b1, &b2, &p, &m);
    EXPECT_EQ(b1, 3);
    EXPECT_STREQ(input_name(), L"Pad"); // re-selected and opened again
    RECT rc;
    GetClientRect(window, &rc);
    EXPECT_EQ(rc.right, 1600);
    EXPECT_EQ(rc.bottom, 900);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"video", L"resolution", -1, ini)), 2);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"input", L"deadzone", -1, ini)), 80);
    wchar_t stored[600] = L"";
    GetPrivateProfileStringW(L"app", L"rom", L"", stored, 600, ini);
    EXPECT_EQ(std::wstring(stored), std::wstring(rom_path));
    EXPECT_EQ(focus_id(), CMD_PLAY);
    // Raw button 3 is now Button 1 for the menu as well.
    SetFocus(GetDlgItem(window, CMD_CONTROLS));
    tap(0, {3});
    EXPECT_EQ(preferences_active(), 1);

    RECT r = {0, 0, 1280, 720};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace
