// QuivraRecompiled.exe under Wine driven as a player drives it: keys typed on the keyboard
// (SendInput, so they travel the same way as a real keyboard's to whichever window has the
// focus) and the pointer moved and pressed over its windows. In the menu the button under the
// pointer is lit, else the focused one; Enter and the arrows act on the focused button, also
// right after "Concluir" resized the window; Enter in the cartridge chooser accepts the file; in
// the preferences window Enter presses the focused button, Esc during "Detectar" discards and Tab
// follows the order in which the controls are made; the pause button is lit while the pointer is
// over it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "program_driver.h"

using namespace testsupport;

namespace {

// Settings for a 1280 x 720 client area.
const std::string SETTINGS_1280x720 = "[video]\r\nresolution=1\r\naspect=2\r\n";

// ---- input ----

// One key press (with Shift held when asked), then time for the program to act on it.
void key(WORD vk, bool shift = false)
{
    std::vector<INPUT> in;
    if (shift) in.push_back(key_input(VK_SHIFT, false));
    in.push_back(key_input(vk, false));
    in.push_back(key_input(vk, true));
    if (shift) in.push_back(key_input(VK_SHIFT, true));
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    Sleep(250);
}

void mouse_button(bool down)
{
    INPUT in;
    ZeroMemory(&in, sizeof in);
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof(INPUT));
    Sleep(200);
}

void click_at(int x, int y)
{
    SetCursorPos(x, y);
    Sleep(100);
    mouse_button(true);
    mouse_button(false);
}

// ---- a running copy of the program ----

// The program started as the other program tests start it (program_driver.h: the pointer off
// the window, the window above everything), then put at the top left and in front so that it
// gets the keys.
struct program_run : program {
    explicit program_run(const std::vector<std::wstring>& args) : program(args)
    {
        if (!window) return;
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
        SetForegroundWindow(window);
        Sleep(500); // the column's slide-in and the highlight's easing
    }

    bool in_front() const { return GetForegroundWindow() == window; }
    HWND focus() const { return focus_of_thread(pi.dwThreadId); }
    int focus_id() const
    {
        HWND h = focus();
        return h && h != window ? GetDlgCtrlID(h) : 0;
    }
    HWND preferences() const { return FindWindowExW(window, nullptr, L"QuivraPreferences", nullptr); }
    HWND wait_preferences() const
    {
        HWND p = nullptr;
        wait_for([&] { return (p = preferences()) != nullptr; }, 3000);
        Sleep(300); // the page's slide-in
        return p;
    }
    bool wait_preferences_gone() const
    {
        return wait_for([&] { return preferences() == nullptr; }, 3000);
    }
    HWND chooser(DWORD timeout_ms) const { return wait_for_window(pi.dwProcessId, L"#32770", timeout_ms); }
    bool menu_showing() const { return IsWindowVisible(GetWindow(window, GW_CHILD)) != 0; }
};

std::wstring text_of(HWND h)
{
    wchar_t buf[200] = L"";
    DWORD_PTR r = 0;
    if (h) SendMessageTimeoutW(h, WM_GETTEXT, 200, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 5000, &r);
    return buf;
}

LRESULT send(HWND h, UINT message, WPARAM p1, LPARAM p2)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(h, message, p1, p2, SMTO_NORMAL, 5000, &result);
    return static_cast<LRESULT>(result);
}

std::wstring profile(const fs::path& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buf[1024];
    GetPrivateProfileStringW(section, key, L"<missing>", buf, 1024, file.wstring().c_str());
    return buf;
}

// ---- the menu on screen ----

// The menu buttons lit by the highlight, read from the screen: a lit button's fill is
// (10, 84, 138) once eased; an unlit one shows the background behind it.
std::vector<int> lit_now(const program_run& program)
{
    shot s = capture_client(program.window);
    std::vector<int> out;
    for (int i = 0; i < MENU_BUTTONS; ++i) {
        int hits = 0;
        for (int dy : {8, 36}) {
            uint32_t c = s.at(MulDiv(376, s.w, 1280), MulDiv(280 + 49 * i + dy, s.h, 720));
            int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
            if (r == 10 && g >= 80 && b >= 130) ++hits;
        }
        if (hits == 2) out.push_back(i);
    }
    return out;
}

// The lit buttons once the highlight has come to rest (the same twice, 150 ms apart); the
// highlight eases in about a tenth of a second, and a pointer's leave is noticed on a timer.
std::vector<int> lit(const program_run& program)
{
    Sleep(150);
    std::vector<int> last = lit_now(program);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3000;) {
        Sleep(150);
        std::vector<int> next = lit_now(program);
        if (next == last && next.size() == 1) return next;
        last = next;
    }
    return last;
}

std::vector<int> one(int i)
{
    return {i};
}

// The idle menu's buttons, top to bottom; without a cartridge the first two are disabled.
const int IDLE_IDS[MENU_BUTTONS] = {CMD_PLAY, CMD_LOAD, CMD_CONTROLS, CMD_SETTINGS, CMD_SELECT_ROM, CMD_ABOUT, CMD_QUIT};

int next_enabled_without_cartridge(int index)
{
    const int next = (index + 1) % MENU_BUTTONS;
    return next < 2 ? 2 : next;
}

// Puts the pointer over the middle of the menu button with this index.
void point_at_button(const program_run& program, int index)
{
    HWND b = nullptr;
    for (HWND c = GetWindow(program.window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        POINT top = {0, r.top};
        ScreenToClient(program.window, &top);
        if (std::abs(top.y - MulDiv(280 + 49 * index, 720, 720)) <= 2) b = c;
    }
    ASSERT_NE(b, nullptr);
    RECT r;
    GetWindowRect(b, &r);
    SetCursorPos(r.left + 300, (r.top + r.bottom) / 2);
}

// ---- the preferences window on screen ----

// A control's rectangle in the main window's client area.
RECT client_rect(HWND main, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Whether a control shows the focus on screen: a button (other than a tab, lit for its page)
// and a choice both outline themselves in the bright cyan while focused.
bool shows_focus(const program_run& program, HWND control)
{
    Sleep(150);
    shot s = capture_client(program.window);
    RECT r = client_rect(program.window, control);
    return s.at(r.left, (r.top + r.bottom) / 2) == rgb(30, 195, 238);
}

// Presses Tab (or Shift+Tab) once per expected identifier and checks where the focus lands and,
// away from the tab row, that it shows there.
void walk(const program_run& program, HWND prefs, const std::vector<int>& ids, bool back)
{
    for (int id : ids) {
        key(VK_TAB, back);
        EXPECT_EQ(program.focus_id(), id) << (back ? "Shift+Tab" : "Tab");
        HWND h = GetDlgItem(prefs, id);
        if (h && (id < 600 || id > 605)) {
            EXPECT_TRUE(shows_focus(program, h)) << "focus not drawn on " << id;
        }
    }
}

const wchar_t CAPTURE_PROMPT[] = L"Solte e pressione o botão desejado no controle";

std::wstring demo_cartridge()
{
#ifdef QUIVRA_DEMOCART
    return wine_path(QUIVRA_DEMOCART);
#else
    return L"";
#endif
}

bool plays_demo()
{
#ifdef QUIVRA_PLAYS_DEMO
    std::error_code ec;
    return fs::is_regular_file(wine_path(QUIVRA_DEMOCART), ec);
#else
    return false;
#endif
}

// ---- the menu ----

TEST(MenuSelection, EnterPressesTheFocusedButtonWhateverThePointerLights)
{
    fs::path data = fresh_dir("keys-enter-focused");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program({L"--data-dir", data.wstring(), L"--rom", cartridge(data).wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    ASSERT_EQ(program.focus_id(), CMD_PLAY); // "Jogar"
    EXPECT_EQ(lit(program), one(0));

    // The pointer over "Sobre o projeto": it alone is lit. The arrows move the focus from
    // "Jogar" to "Controles" meanwhile, and Enter opens "Controles", not the lit button.
    point_at_button(program, 5);
    EXPECT_EQ(lit(program), one(5));
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_EQ(program.focus_id(), CMD_CONTROLS);
    EXPECT_EQ(lit(program), one(5)) << "the highlight left the button under the pointer";
    key(VK_RETURN);
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr) << "Enter did not press the focused button";
    EXPECT_NE(GetDlgItem(prefs, 10), nullptr) << "not the Controles page";
    EXPECT_FALSE(fs::exists(data / "dispatch_misses.log")) << "a session started";
    key(VK_ESCAPE);
    ASSERT_TRUE(program.wait_preferences_gone());
    Sleep(300);

    // The preferences closed: the focus is on "Jogar" again; with the pointer off the buttons
    // the focused button is the one lit.
    EXPECT_EQ(program.focus_id(), CMD_PLAY);
    SetCursorPos(1910, 1070);
    Sleep(300);
    EXPECT_EQ(lit(program), one(0));
    EXPECT_TRUE(program.menu_showing());
    EXPECT_EQ(text_of(GetDlgItem(program.window, CMD_PLAY)), L"Jogar") << "a session started";
    EXPECT_EQ(program.close(), 0);
}

// "Jogar" pressed with the keyboard after the cartridge's file has gone: no session starts,
// "Jogar" and "Continuar" are disabled, and the focus, which was on "Jogar", moves to
// "Selecionar ROM" so that the keys go on acting (a disabled window takes no keys).
TEST(MenuSelection, PlayWithTheCartridgeGoneKeepsTheKeys)
{
    fs::path data = fresh_dir("keys-cartridge-gone");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    const fs::path image = data / "gone.sms";
    write_file(image, accepted_image(data));
    program_run program({L"--data-dir", data.wstring(), L"--rom", image.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    ASSERT_EQ(program.focus_id(), CMD_PLAY);
    ASSERT_TRUE(fs::remove(image));
    key(VK_RETURN);
    Sleep(300);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(program.window, CMD_PLAY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(program.window, CMD_LOAD)));
    EXPECT_TRUE(program.menu_showing()) << "a session started";
    EXPECT_EQ(program.focus_id(), CMD_SELECT_ROM);
    key(VK_DOWN);
    EXPECT_EQ(program.focus_id(), CMD_ABOUT) << "Down did nothing after \"Jogar\" was refused";
    key(VK_F2);
    EXPECT_NE(program.wait_preferences(), nullptr) << "F2 did nothing after \"Jogar\" was refused";
    key(VK_ESCAPE);
    EXPECT_TRUE(program.wait_preferences_gone());
    EXPECT_EQ(program.close(), 0);
}

TEST(MenuSelection, ArrowsAfterFullScreenAndTheChooser)
{
    fs::path data = fresh_dir("keys-first-arrow");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    // No cartridge: "Selecionar ROM" has the focus; "Jogar" and "Continuar" are disabled.
    ASSERT_EQ(program.focus_id(), CMD_SELECT_ROM);
    EXPECT_EQ(lit(program), one(4));
    key(VK_DOWN);
    EXPECT_EQ(program.focus_id(), CMD_ABOUT);
    EXPECT_EQ(lit(program), one(5));

    // F11 into full screen and back, the pointer off the buttons (the keyboard follows the
    // pointer on this display: it stays over the window in both): the focus stays where it
    // was, and Down moves it on.
    SetCursorPos(1000, 500);
    for (LONG_PTR popup : {LONG_PTR(WS_POPUP), LONG_PTR(0)}) {
        SCOPED_TRACE(popup ? "into full screen" : "out of full screen");
        const int from = program.focus_id();
        key(VK_F11);
        ASSERT_TRUE(wait_for([&] { return (GetWindowLongPtrW(program.window, GWL_STYLE) & WS_POPUP) == popup; }, 5000));
        Sleep(500);
        int index = 0;
        while (index < MENU_BUTTONS && IDLE_IDS[index] != from) ++index;
        ASSERT_EQ(program.focus_id(), from);
        EXPECT_EQ(lit(program), one(index));
        key(VK_DOWN);
        const int after = next_enabled_without_cartridge(index);
        EXPECT_EQ(lit(program), one(after));
        EXPECT_EQ(program.focus_id(), IDLE_IDS[after]);
    }
    SetCursorPos(1910, 1070);
    Sleep(300);

    // Down presses walk the buttons in the order they are drawn, passing the disabled ones.
    for (int i = 0; i < 5; ++i) {
        const int from = lit(program).empty() ? -1 : lit(program)[0];
        ASSERT_GE(from, 0);
        key(VK_DOWN);
        EXPECT_EQ(program.focus_id(), IDLE_IDS[next_enabled_without_cartridge(from)]);
    }
    for (int i = 0; i < MENU_BUTTONS && program.focus_id() != CMD_SELECT_ROM; ++i) key(VK_UP);
    ASSERT_EQ(program.focus_id(), CMD_SELECT_ROM);

    // The chooser, cancelled with Esc: the main window, active again, has the focus itself (no
    // button is lit, "Jogar" being disabled), and Down goes to "Selecionar ROM".
    key(VK_RETURN);
    HWND chooser = program.chooser(20000);
    ASSERT_NE(chooser, nullptr);
    Sleep(500);
    key(VK_ESCAPE);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(chooser); }, 10000)) << "Esc did not cancel the chooser";
    Sleep(500);
    EXPECT_EQ(program.focus(), program.window);
    EXPECT_TRUE(lit(program).empty());
    key(VK_DOWN);
    EXPECT_EQ(program.focus_id(), CMD_SELECT_ROM);
    EXPECT_EQ(lit(program), one(4));
    key(VK_DOWN);
    EXPECT_EQ(program.focus_id(), CMD_ABOUT);
    EXPECT_EQ(program.close(), 0);
}

// Then "Concluir", pressed with the pointer, on changes that shrink the window: the focus is on
// the menu's first button and the keys act on it. On an X display without a window manager the
// keyboard goes to the window under the pointer, so the test puts the pointer back over the
// window once it has shrunk (on Windows the keys follow the focus wherever the pointer is).
TEST(MenuSelection, EscThenDownsWalkThePauseMenuAndKeysActAfterConcluir)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_dir("keys-pause-menu");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program(
        {L"--data-dir", data.wstring(), L"--rom", demo_cartridge(), L"--load", L""});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return !program.menu_showing(); }, 10000)) << "the run did not start";
    Sleep(1000);
    SetForegroundWindow(program.window);
    ASSERT_TRUE(program.in_front());

    key(VK_ESCAPE);
    ASSERT_TRUE(wait_for([&] { return program.menu_showing(); }, 5000)) << "Esc did not pause";
    EXPECT_EQ(text_of(GetDlgItem(program.window, CMD_TOGGLE_PAUSE)), L"Continuar aventura");
    // The main window has the focus: "Continuar aventura" is lit; the first Down focuses it.
    EXPECT_EQ(lit(program), one(0));
    const int ids[5] = {CMD_TOGGLE_PAUSE, CMD_SAVE, CMD_LOAD, CMD_CONTROLS, CMD_SETTINGS};
    for (int i = 0; i < 5; ++i) {
        key(VK_DOWN);
        EXPECT_EQ(program.focus_id(), ids[i]) << "press " << i + 1;
        EXPECT_EQ(lit(program), one(i)) << "press " << i + 1;
    }
    key(VK_RETURN);
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_NE(GetDlgItem(prefs, 20), nullptr) << "not the Vídeo page of \"Configurações\"";
    key(VK_ESCAPE);
    ASSERT_TRUE(program.wait_preferences_gone());

    // A smaller window, and the window again from full screen: both leave the pointer that
    // pressed "Concluir" (at the bottom right) outside the new window.
    const struct {
        const char* what;
        bool from_full_screen;
        int choice; // the Vídeo page's choice and its item
        int item;
    } shrinking[] = {
        {"\"960 pixels de largura\"", false, 20, 0},
        {"\"Janela\" from full screen", true, 22, 0},
    };
    for (const auto& c : shrinking) {
        SCOPED_TRACE(c.what);
        if (c.from_full_screen) {
            key(VK_F11);
            ASSERT_TRUE(wait_for([&] { return client_size(program.window).cx == 1920; }, 5000));
        }
        for (int i = 0; i < 4; ++i) key(VK_DOWN);
        ASSERT_EQ(program.focus_id(), CMD_SETTINGS);
        key(VK_RETURN);
        prefs = program.wait_preferences();
        ASSERT_NE(prefs, nullptr);
        ASSERT_NE(GetDlgItem(prefs, c.choice), nullptr);
        send(GetDlgItem(prefs, c.choice), CB_SETCURSEL, c.item, 0);
        RECT concluir;
        ASSERT_TRUE(GetWindowRect(GetDlgItem(prefs, 1), &concluir));
        click_at((concluir.left + concluir.right) / 2, (concluir.top + concluir.bottom) / 2);
        ASSERT_TRUE(program.wait_preferences_gone());
        ASSERT_TRUE(wait_for([&] { return client_size(program.window).cx < 1280; }, 5000));
        Sleep(300);
        // The harness's part: the pointer over the window again, off the buttons.
        RECT client;
        GetClientRect(program.window, &client);
        POINT inside = {client.right - 20, client.bottom - 20};
        ClientToScreen(program.window, &inside);
        SetCursorPos(inside.x, inside.y);
        Sleep(200);
        EXPECT_TRUE(program.in_front());
        EXPECT_EQ(program.focus_id(), CMD_TOGGLE_PAUSE) << "the focus is not on the menu";
        key(VK_DOWN);
        EXPECT_EQ(program.focus_id(), CMD_SAVE) << "Down did nothing after \"Concluir\"";
        key(VK_UP);
    }
    key(VK_ESCAPE);
    EXPECT_TRUE(wait_for([&] { return !program.menu_showing(); }, 3000)) << "Esc did not resume";
    key(VK_ESCAPE);
    EXPECT_TRUE(wait_for([&] { return program.menu_showing(); }, 3000)) << "Esc in the game did nothing";
    EXPECT_EQ(program.close(), 0);
}

TEST(ChooserKeys, EnterInTheChooserAcceptsTheFile)
{
    fs::path data = fresh_dir("keys-chooser");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    const fs::path good = data / "good.sms";
    write_file(good, accepted_image(data));
    program_run program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    ASSERT_EQ(program.focus_id(), CMD_SELECT_ROM);

    key(VK_RETURN); // "Selecionar ROM"
    HWND chooser = program.chooser(20000);
    ASSERT_NE(chooser, nullptr);
    Sleep(500);
    for (int id : {0x47C, 0x480}) {
        HWND field = GetDlgItem(chooser, id);
        if (field) send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(good.wstring().c_str()));
    }
    ASSERT_EQ(GetForegroundWindow(), chooser);
    key(VK_RETURN);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(chooser); }, 10000));
    Sleep(500);
    EXPECT_EQ(profile(data / "settings.ini", L"app", L"rom"), good.wstring()) << "the file was not accepted";
    EXPECT_TRUE(program.menu_showing());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(program.window, CMD_PLAY)));

    // The main window, active again, has the focus: Down goes to "Jogar", now enabled.
    SetForegroundWindow(program.window);
    key(VK_DOWN);
    EXPECT_EQ(program.focus_id(), CMD_PLAY);
    EXPECT_EQ(program.close(), 0);
}

// ---- the preferences window ----

TEST(PreferencesKeys, EnterActivatesTheFocusedControl)
{
    fs::path data = fresh_dir("keys-prefs-enter");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    key(VK_UP); // "Configurações"
    ASSERT_EQ(program.focus_id(), CMD_SETTINGS);
    key(VK_RETURN);
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    ASSERT_EQ(program.focus_id(), 601);

    // Enter on the current tab: its page stays, the window too.
    key(VK_RETURN);
    Sleep(300);
    EXPECT_EQ(program.preferences(), prefs) << "Enter on a tab closed the window";
    EXPECT_NE(GetDlgItem(prefs, 20), nullptr);
    EXPECT_EQ(program.focus_id(), 601);

    // A change on the first setting, reached over the other tabs, "Concluir" and "Descartar"
    // (the arrows are the choice's own).
    for (int id : {602, 603, 604, 605, 1, 2, 20}) {
        key(VK_TAB);
        EXPECT_EQ(program.focus_id(), id);
    }
    ASSERT_EQ(program.focus_id(), 20);
    HWND width = GetDlgItem(prefs, 20);
    ASSERT_EQ(send(width, CB_GETCURSEL, 0, 0), 1);
    key(VK_RIGHT);
    EXPECT_EQ(send(width, CB_GETCURSEL, 0, 0), 2);
    // Enter on a choice steps it forward, as the choice control is made to do; it closes nothing.
    key(VK_RETURN);
    EXPECT_EQ(send(width, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(program.preferences(), prefs);

    // A tab that is not the current page, focused by a press that slid off it: Enter opens it.
    HWND guide_tab = GetDlgItem(prefs, 603);
    RECT r;
    GetWindowRect(guide_tab, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    mouse_button(true);
    SetCursorPos((r.left + r.right) / 2, r.bottom + 200);
    mouse_button(false);
    Sleep(200);
    ASSERT_EQ(program.focus_id(), 603);
    EXPECT_NE(GetDlgItem(prefs, 20), nullptr) << "the press opened the page";
    SetCursorPos(1910, 1070);
    key(VK_RETURN);
    Sleep(300);
    EXPECT_NE(GetDlgItem(prefs, 54), nullptr) << "Enter on the Guia tab did not open its page";
    EXPECT_EQ(program.preferences(), prefs);

    // "Descartar" (Tab from the tab: "Projeto", "Créditos", "Concluir", "Descartar"): Enter
    // discards.
    for (int id : {604, 605, 1, 2}) {
        key(VK_TAB);
        EXPECT_EQ(program.focus_id(), id);
    }
    ASSERT_EQ(program.focus_id(), 2);
    key(VK_RETURN);
    ASSERT_TRUE(program.wait_preferences_gone()) << "Enter on \"Descartar\" did not close the window";
    Sleep(300);
    EXPECT_EQ(read_file(data / "settings.ini"), SETTINGS_1280x720) << "Enter on \"Descartar\" saved the change";
    RECT client;
    GetClientRect(program.window, &client);
    EXPECT_EQ(client.right, 1280);

    // The Controles page (F2): Enter on "Atualizar" refreshes, on "Cima" starts the capture.
    key(VK_F2);
    prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    ASSERT_TRUE(wait_for([&] { return program.focus_id() == 600; }, 2000))
        << "focus on " << program.focus_id() << ", parent " << GetParent(program.focus()) << ", preferences " << prefs;
    for (int i = 0; i < 9; ++i) key(VK_TAB); // the other five tabs, "Concluir", "Descartar", the choice
    ASSERT_EQ(program.focus_id(), 11);
    key(VK_RETURN);
    EXPECT_EQ(program.preferences(), prefs) << "Enter on \"Atualizar\" closed the window";
    EXPECT_EQ(program.focus_id(), 11);
    key(VK_TAB);
    ASSERT_EQ(program.focus_id(), 100); // the preferences' "Cima" key button, not a menu button
    key(VK_RETURN);
    EXPECT_EQ(text_of(GetDlgItem(prefs, 100)), L"Pressione uma tecla…") << "Enter did not start the capture";
    EXPECT_EQ(program.preferences(), prefs);
    key('K');
    EXPECT_EQ(text_of(GetDlgItem(prefs, 100)), L"K");
    // "Concluir" (Shift+Tab back over "Atualizar", the controller choice and "Descartar"): Enter
    // applies and writes the new key.
    for (int id : {11, 10, 2, 1}) {
        key(VK_TAB, true);
        EXPECT_EQ(program.focus_id(), id);
    }
    key(VK_RETURN);
    ASSERT_TRUE(program.wait_preferences_gone());
    Sleep(300);
    EXPECT_EQ(profile(data / "settings.ini", L"input", L"key0"), L"75");
    EXPECT_EQ(program.close(), 0);
}

TEST(PreferencesKeys, EscWhileDetectarWaitsDiscards)
{
    fs::path data = fresh_dir("keys-prefs-detectar");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    key(VK_F2);
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    ASSERT_EQ(program.focus_id(), 600);

    // A change first, with the pointer: a click on the right of the dead-zone choice steps it
    // from 25% to 30%.
    HWND deadzone = GetDlgItem(prefs, 12);
    RECT r;
    GetWindowRect(deadzone, &r);
    click_at(r.right - 20, (r.top + r.bottom) / 2);
    EXPECT_EQ(send(deadzone, CB_GETCURSEL, 0, 0), 4);

    // "Detectar" of the first binding, clicked; then Esc while it waits for a controller button:
    // the window discards, the change with it.
    GetWindowRect(GetDlgItem(prefs, 300), &r);
    click_at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SetCursorPos(1910, 1070);
    Sleep(300);
    ASSERT_EQ(program.focus_id(), 300);
    EXPECT_EQ(text_of(prefs), CAPTURE_PROMPT) << "no capture started";
    key(VK_ESCAPE);
    ASSERT_TRUE(program.wait_preferences_gone()) << "Esc during the capture did not discard";
    Sleep(300);
    EXPECT_EQ(read_file(data / "settings.ini"), SETTINGS_1280x720) << "the change was kept";
    EXPECT_EQ(program.close(), 0);
}

TEST(PreferencesKeys, TabFollowsTheCreationOrderAndTheFocusIsDrawn)
{
    fs::path data = fresh_dir("keys-prefs-tab");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program({L"--data-dir", data.wstring()});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(program.in_front());
    key(VK_UP); // "Configurações"
    key(VK_RETURN);
    HWND prefs = program.wait_preferences();
    ASSERT_NE(prefs, nullptr);
    ASSERT_EQ(program.focus_id(), 601);

    // Áudio (Right on the tab): the tabs, "Concluir", "Descartar", the page's choices from the
    // top and the mute switch last, then round to the first tab; and back.
    key(VK_RIGHT);
    ASSERT_EQ(program.focus_id(), 602);
    ASSERT_NE(GetDlgItem(prefs, 40), nullptr);
    walk(program, prefs, {603, 604, 605, 1, 2, 40, 41, 43, 44, 45, 42, 600}, false);
    walk(program, prefs, {42, 45, 44, 43, 41, 40, 2, 1}, true);
    EXPECT_FALSE(shows_focus(program, GetDlgItem(prefs, 42))) << "focus drawn where it is not";
    key(VK_ESCAPE);
    EXPECT_TRUE(program.wait_preferences_gone());
    EXPECT_EQ(program.close(), 0);
}

// ---- the game view ----

TEST(PauseButton, LitWhileThePointerIsOverIt)
{
    if (!plays_demo()) GTEST_SKIP() << "this build cannot play the demo cartridge";
    fs::path data = fresh_dir("keys-pause-hover");
    write_file(data / "settings.ini", SETTINGS_1280x720);
    program_run program(
        {L"--data-dir", data.wstring(), L"--rom", demo_cartridge(), L"--load", L""});
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(wait_for([&] { return !program.menu_showing(); }, 10000)) << "the run did not start";
    RECT client;
    GetClientRect(program.window, &client);
    POINT origin = {0, 0};
    ClientToScreen(program.window, &origin);
    const int w = client.right;
    const uint32_t hover = rgb(146, 34, 43), plain = rgb(12, 31, 26);

    // The button's fill between its two bars, once it shows `colour` (or after two seconds).
    auto fill = [&](uint32_t colour) {
        uint32_t c = 0;
        wait_for([&] { return (c = capture_client(program.window).at(w - 31, 30)) == colour; }, 2000);
        return hex(c);
    };
    // Over it, then beside it within the window (x = w - 48 is outside), then over it again and
    // below it (y = 48 is outside).
    SetCursorPos(origin.x + w - 31, origin.y + 30);
    EXPECT_EQ(fill(hover), hex(hover)) << "no hover colour";
    SetCursorPos(origin.x + w - 48, origin.y + 30);
    EXPECT_EQ(fill(plain), hex(plain)) << "the hover colour stayed";
    SetCursorPos(origin.x + w - 31, origin.y + 47);
    EXPECT_EQ(fill(hover), hex(hover));
    SetCursorPos(origin.x + w - 31, origin.y + 48);
    EXPECT_EQ(fill(plain), hex(plain));
    EXPECT_EQ(program.close(), 0);
}

} // namespace
