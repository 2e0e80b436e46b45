// The preferences window over a stand-in main window: pages, guide chapters, "Concluir" and
// "Descartar", key capture with its refusals, controller capture and navigation (SDL's
// virtual controllers, through the SDL3.dll beside this test program).
#include "preferences/prefs_window.h"

#include "preferences/controller.h"
#include "preferences/prefs_internal.h"
#include "preferences/sdl3_binding.h"
#include "preferences/settings.h"
#include "prefs_pump.h"

#include "sdl_virtual.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the stand-in main window saw.
struct owner_log {
  int applied = 0;
  int closed = 0;
  int active_when_closed = -1;
};
owner_log seen;
preferences live;
std::wstring ini_path;

LRESULT CALLBACK owner_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PREFERENCES_APPLIED) {
    ++seen.applied;
    preferences_save(&live, ini_path.c_str());  // as the main window does after "Concluir"
    return 0;
  }
  if (message == WM_PREFERENCES_CLOSED) {
    ++seen.closed;
    seen.active_when_closed = preferences_active();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::wstring text_of(HWND hwnd) {
  wchar_t buf[600] = L"";
  GetWindowTextW(hwnd, buf, 600);
  return buf;
}

std::wstring item_text(HWND choice, int index) {
  wchar_t buf[600] = L"";
  if (SendMessageW(choice, CB_GETLBTEXTLEN, index, 0) >= 600) return L"<long>";
  SendMessageW(choice, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

LRESULT count_of(HWND choice) { return SendMessageW(choice, CB_GETCOUNT, 0, 0); }
void select_item(HWND choice, int index) { SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
LRESULT selection_of(HWND choice) { return SendMessageW(choice, CB_GETCURSEL, 0, 0); }

class PrefsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = owner_procedure;
    wc.hInstance = instance;
    wc.lpszClassName = L"PrefsTestOwner";
    RegisterClassW(&wc);
    RECT r = {0, 0, 1060, 700};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    owner = CreateWindowExW(0, L"PrefsTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                            0, r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    ini_path = std::wstring(folder) + L"\\prefs-window-test.ini";
  }
  static void TearDownTestSuite() { DestroyWindow(owner); }

  void SetUp() override {
    ASSERT_NE(owner, nullptr);
    SetForegroundWindow(owner);
    input_close();
    sdl3_use_real();
    sdl_virtual_only();
    ASSERT_EQ(input_init(), 1);
    ASSERT_TRUE(sdl_virtual_ready());
    input_select(nullptr);
    const int32_t automatic[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    input_configure(automatic);
    input_set_deadzone(25);
    preferences_defaults(&live);
    seen = owner_log{};
    prefs::history_page = 0;
    DeleteFileW(ini_path.c_str());
  }
  void TearDown() override {
    if (preferences_active()) {
      SendMessageW(prefs::dialog, WM_COMMAND, 2, 0);
      close_and_wait();
    }
    input_close();
    sdl_virtual_hints_reset();
  }

  void open(int page) {
    preferences_open(owner, &live, page);
    ASSERT_EQ(preferences_active(), 1);
    dialog = FindWindowExW(owner, nullptr, QUIVRA_PREFERENCES_CLASS, nullptr);
    ASSERT_EQ(dialog, prefs::dialog);
  }
  void close_and_wait() {
    const DWORD start = GetTickCount();
    while (preferences_active() && GetTickCount() - start < 2000) pump_for(10);
  }
  HWND control(int id) { return GetDlgItem(prefs::dialog, id); }
  void command(int id, int code = BN_CLICKED) {
    SendMessageW(prefs::dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control(id)));
  }
  int route_key(WPARAM vk) {
    // A key-down goes to the window with the focus, as the system would post it.
    MSG m = {GetFocus() ? GetFocus() : prefs::dialog, WM_KEYDOWN, vk, 0, 0, {0, 0}};
    return preferences_route(&m);
  }
  void tick() { SendMessageW(prefs::dialog, WM_TIMER, 1, 0); }
  int direct_children() {
    int n = 0;
    for (HWND c = GetWindow(prefs::dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
  }
  // Paints the window into a bitmap (as a self-test or screenshot would) and counts the
  // pixels of one colour inside a design-space rectangle (the owner's client is 1060 x 700).
  int pixels_of(COLORREF colour, int l, int t, int r, int b) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1060, 700);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(prefs::dialog, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (GetPixel(dc, x, y) == colour) ++n;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return n;
  }

  static HWND owner;
  HWND dialog = nullptr;
};
HWND PrefsWindow::owner = nullptr;

TEST_F(PrefsWindow, OpensAsBorderlessChildOverTheOwnerWithTheControlesPage) {
  open(0);
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_FALSE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_TRUE(IsWindowVisible(dialog));
  RECT owner_client, r;
  GetClientRect(owner, &owner_client);
  GetClientRect(dialog, &r);
  EXPECT_EQ(r.right, owner_client.right);
  EXPECT_EQ(r.bottom, owner_client.bottom);
  EXPECT_DOUBLE_EQ(prefs::ui_scale, 1.0);

  const wchar_t* tabs[6] = {L"Controles", L"Vídeo", L"Áudio", L"Guia", L"Projeto", L"Créditos"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(text_of(control(600 + i)), tabs[i]);
  EXPECT_EQ(text_of(control(1)), L"Concluir");
  EXPECT_EQ(text_of(control(2)), L"Descartar");
  EXPECT_EQ(GetFocus(), control(600));

  // No controller: the list offers only the automatic item; 32 physical buttons per binding.
  HWND devices = control(10);
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(count_of(devices), 1);
  EXPECT_EQ(item_text(devices, 0), L"Automático — primeiro disponível");
  EXPECT_EQ(count_of(control(200)), 33);
  EXPECT_EQ(item_text(control(200), 0), L"Automático");
  EXPECT_EQ(item_text(control(200), 32), L"Botão físico 32");
  EXPECT_EQ(item_text(control(204), 0), L"Direcional / analógico");
  EXPECT_EQ(selection_of(control(200)), 0);
  HWND deadzone = control(12);
  EXPECT_EQ(count_of(deadzone), 13);
  EXPECT_EQ(item_text(deadzone, 3), L"25%");
  EXPECT_EQ(selection_of(deadzone), 3);
  wchar_t up[80];
  prefs::key_name(VK_UP, up, 80);
  EXPECT_EQ(text_of(control(100)), up);

  // Opening again only focuses the current tab and keeps the working copy.
  prefs::pending.volume = 35;
  SetFocus(control(1));
  preferences_open(owner, &live, 2);
  EXPECT_EQ(prefs::current_tab, 0);
  EXPECT_EQ(prefs::pending.volume, 35);
  EXPECT_EQ(GetFocus(), control(600));
}

// An owner-drawn button is its fill colour to the bitmap's corners, outside the outline's
// rounded corners too, with the outline drawn over it; idle, hovered and active.
TEST_F(PrefsWindow, ButtonsAreFilledToTheirCornersUnderTheOutline) {
  open(0);
  HWND button = control(2);  // "Descartar"
  RECT r;
  GetClientRect(button, &r);
  const int w = r.right, h = r.bottom;
  ASSERT_GT(w, 16);
  ASSERT_GT(h, 16);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const struct {
    const char* what;
    UINT state;
    bool hover;
    COLORREF fill, outline;
  } cases[] = {
      {"idle", 0, false, RGB(13, 32, 54), RGB(58, 103, 135)},
      {"hovered", 0, true, RGB(18, 66, 103), RGB(58, 103, 135)},
      {"focused", ODS_FOCUS, false, RGB(13, 79, 131), RGB(30, 195, 238)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemovePropW(button, L"hover");
    if (c.hover) SetPropW(button, L"hover", reinterpret_cast<HANDLE>(1));
    RECT all = {0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 2;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = c.state;
    item.hwndItem = button;
    item.hDC = dc;
    item.rcItem = all;
    EXPECT_EQ(SendMessageW(dialog, WM_DRAWITEM, 2, reinterpret_cast<LPARAM>(&item)), 1);
    for (POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
      EXPECT_EQ(GetPixel(dc, p.x, p.y), c.fill) << "corner " << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(dc, w / 2, 0), c.outline);
    EXPECT_EQ(GetPixel(dc, 0, h / 2), c.outline);
    EXPECT_EQ(GetPixel(dc, w / 2, h - 2), c.outline);
    EXPECT_EQ(GetPixel(dc, 3, 3), c.fill);
  }
  RemovePropW(button, L"hover");
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(PrefsWindow, EachTabCommandShowsItsPage) {
  open(5);
  const int fixed = 8;  // six tabs, "Concluir", "Descartar"
  EXPECT_EQ(direct_children(), fixed);
  struct {
    int tab;
    std::vector<int> present;
    int absent;
  } pages[] = {
      {0, {10, 11, 12, 100, 106, 200, 207, 300, 307}, 20},
      {1, {20, 21, 22, 23, 24, 25, 26}, 100},
      {2, {40, 41, 42, 43, 44, 45}, 20},
      {3, {50, 51, 52, 53, 54}, 40},
      {4, {}, 54},
      {5, {}, 54},
      {1, {20, 26}, 54},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.tab);
    command(600 + p.tab);
    EXPECT_EQ(prefs::current_tab, p.tab);
    for (int id : p.present) EXPECT_NE(control(id), nullptr) << "control " << id;
    EXPECT_EQ(control(p.absent), nullptr);
    if (p.present.empty()) EXPECT_EQ(direct_children(), fixed);
    else EXPECT_GT(direct_children(), fixed);
  }
  // The Vídeo page shows the record's values.
  EXPECT_EQ(count_of(control(20)), 6);
  EXPECT_EQ(selection_of(control(20)), 1);
  EXPECT_EQ(item_text(control(26), selection_of(control(26))), L"100%");

  // Each page draws its own content: headings in the cyan of the design, the controller
  // picture's body on Controles, nothing of either on Vídeo.
  const COLORREF cyan = RGB(30, 195, 238), body = RGB(30, 32, 34);
  command(603);
  EXPECT_GT(pixels_of(cyan, 700, 110, 1000, 240), 50);  // "QUIVRA RECOMPILED"
  command(604);
  EXPECT_GT(pixels_of(cyan, 40, 96, 700, 138), 50);     // "Como este projeto foi feito"
  command(605);
  EXPECT_GT(pixels_of(cyan, 40, 96, 700, 138), 50);     // "Créditos e direitos autorais"
  command(600);
  EXPECT_GT(pixels_of(body, 670, 250, 960, 266), 1000);  // the pad's inner face
  // The picture's texts start at the left of their rectangles, as every text of the pages.
  pump_for(300);  // the slide-in
  EXPECT_GT(pixels_of(RGB(157, 167, 177), 798, 133, 812, 163), 0);  // "CONTROL PAD"
  EXPECT_GT(pixels_of(RGB(243, 243, 242), 830, 151, 842, 177), 0);  // "1"
  EXPECT_GT(pixels_of(RGB(243, 243, 242), 905, 151, 917, 177), 0);  // "2"
  command(601);
  EXPECT_EQ(pixels_of(body, 670, 250, 960, 266), 0);
}

TEST_F(PrefsWindow, ResizeDuringTheSlideInEndsWithControlsAtTheirScaledPlaces) {
  RECT frame = {0, 0, 1325, 900};  // client 1325 x 900: scale 1.25, centred vertically
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  open(0);
  SetWindowPos(owner, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  preferences_resize();
  pump_for(400);
  EXPECT_DOUBLE_EQ(prefs::ui_scale, 1.25);
  EXPECT_EQ(prefs::ui_x, 0);
  EXPECT_EQ(prefs::ui_y, (900 - 875) / 2);
  struct {
    int id, x, y, w, h;
  } places[] = {{1, 818, 642, 202, 40},   {600, 32, 22, 156, 40},  {10, 32, 114, 475, 32},
                {207, 738, 561, 170, 32}, {307, 915, 561, 95, 27}};
  for (const auto& p : places) {
    RECT r;
    GetWindowRect(control(p.id), &r);
    MapWindowPoints(HWND_DESKTOP, prefs::dialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, int(p.x * 1.25) + prefs::ui_x) << p.id;
    EXPECT_EQ(r.top, int(p.y * 1.25) + prefs::ui_y) << p.id;
    EXPECT_EQ(r.right - r.left, int(p.w * 1.25)) << p.id;
    EXPECT_EQ(r.bottom - r.top, int(p.h * 1.25)) << p.id;
  }
  RECT client;
  GetClientRect(prefs::dialog, &client);
  EXPECT_EQ(client.right, 1325);
  EXPECT_EQ(client.bottom, 900);
  LOGFONTW font;
  GetObjectW(prefs::widget_font, sizeof font, &font);
  EXPECT_EQ(font.lfHeight, int(18 * 1.25));

  RECT back = {0, 0, 1060, 700};
  AdjustWindowRect(&back, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(owner, nullptr, 0, 0, back.right - back.left, back.bottom - back.top, SWP_NOMOVE | SWP_NOZORDER);
  preferences_resize();
  EXPECT_DOUBLE_EQ(prefs::ui_scale, 1.0);
}

// The timer places the sliding controls; its ticks may come late (its messages wait behind every
// other one), and a last tick early in the slide-in must not leave the page's controls shifted.
TEST_F(PrefsWindow, LateTicksStillEndTheSlideInWithControlsInPlace) {
  open(1);
  ASSERT_DOUBLE_EQ(prefs::ui_scale, 1.0);
  auto left_of = [&](int id) {
    RECT r;
    GetWindowRect(control(id), &r);
    MapWindowPoints(HWND_DESKTOP, prefs::dialog, reinterpret_cast<POINT*>(&r), 2);
    return r.left - prefs::ui_x;
  };
  prefs::page_started = GetTickCount() - 100;  // a tick 100 ms into the slide-in
  tick();
  EXPECT_GT(left_of(20), 360);  // Vídeo's first choice, still on its way
  prefs::page_started = GetTickCount() - 300;  // the next tick only after the slide-in
  tick();
  EXPECT_EQ(left_of(20), 360);
  EXPECT_EQ(left_of(26), 360);
}

TEST_F(PrefsWindow, NextAndPreviousChapterChangeTheGuide) {
  open(3);
  HWND chapters = control(54);
  ASSERT_NE(chapters, nullptr);
  EXPECT_EQ(count_of(chapters), 7);
  EXPECT_EQ(item_text(chapters, 0), L"Bem-vindo");
  EXPECT_EQ(item_text(chapters, 6), L"Créditos");
  for (int press = 1; press <= 7; ++press) {
    command(53);
    chapters = control(54);
    ASSERT_NE(chapters, nullptr);
    EXPECT_EQ(count_of(chapters), 7);
    EXPECT_EQ(prefs::history_page, press % 7);
    EXPECT_EQ(selection_of(chapters), press % 7);
    EXPECT_EQ(GetFocus(), chapters);
  }
  command(52);  // previous from the first wraps to the last
  EXPECT_EQ(prefs::history_page, 6);
  // Picking a chapter in the choice shows it.
  SendMessageW(control(54), CB_SETCURSEL, 2, 0);
  command(54, CBN_SELCHANGE);
  EXPECT_EQ(prefs::history_page, 2);
  // Chapter buttons do nothing on other pages; the guide reopens where it was left.
  command(601);
  command(53);
  EXPECT_EQ(prefs::history_page, 2);
  command(2);
  close_and_wait();
  open(3);
  EXPECT_EQ(selection_of(control(54)), 2);
}

TEST_F(PrefsWindow, ConcluirAppliesTheControlsAndWritesTheFile) {
  live.deadzone = 80;    // accepted on load, beyond the page's last item (70)
  live.buttons[0] = 40;  // beyond the 32 physical buttons offered
  open(1);
  SendMessageW(control(20), CB_SETCURSEL, 5, 0);   // 3840 pixels
  SendMessageW(control(26), CB_SETCURSEL, 10, 0);  // 150%
  command(602);                                    // leaving Vídeo keeps its choices
  EXPECT_EQ(prefs::pending.brightness, 150);
  EXPECT_EQ(live.brightness, 100);  // the live record is untouched until "Concluir"
  SendMessageW(control(41), CB_SETCURSEL, 3, 0);   // 15%
  SendMessageW(control(43), CB_SETCURSEL, 2, 0);   // 96.000 Hz
  command(42);                                     // mute
  EXPECT_EQ(prefs::pending.muted, 1);
  command(600);
  EXPECT_EQ(selection_of(control(12)), 12);  // 70%
  EXPECT_EQ(selection_of(control(200)), 32);

  command(1);
  EXPECT_EQ(seen.applied, 1);
  EXPECT_EQ(live.resolution, 5);
  EXPECT_EQ(live.brightness, 150);
  EXPECT_EQ(live.volume, 15);
  EXPECT_EQ(live.sample_rate, 96000);
  EXPECT_EQ(live.muted, 1);
  EXPECT_EQ(live.deadzone, 70);
  EXPECT_EQ(live.buttons[0], 31);
  EXPECT_EQ(live.buttons[1], -1);
  EXPECT_TRUE(prefs::closing);
  command(2);  // ignored while closing
  EXPECT_EQ(seen.applied, 1);

  close_and_wait();
  EXPECT_EQ(preferences_active(), 0);
  EXPECT_EQ(seen.closed, 1);
  EXPECT_EQ(seen.active_when_closed, 0);
  EXPECT_EQ(FindWindowExW(owner, nullptr, QUIVRA_PREFERENCES_CLASS, nullptr), nullptr);

  preferences stored;
  preferences_load(&stored, ini_path.c_str());
  EXPECT_EQ(std::memcmp(&stored, &live, sizeof stored), 0);
  EXPECT_EQ(GetPrivateProfileIntW(L"video", L"brightness", -1, ini_path.c_str()), 150u);
  EXPECT_EQ(GetPrivateProfileIntW(L"input", L"deadzone", -1, ini_path.c_str()), 70u);
}

TEST_F(PrefsWindow, DescartarDropsChangesAndGivesTheControllerBack) {
  virtual_shape shape;
  shape.buttons = 4;
  shape.name = "Primeiro";
  virtual_pad a(shape);
  shape.name = "Segundo";
  virtual_pad b(shape);
  // SDL gives virtual controllers no device path: the layer names them by their GUID text.
  const std::string path_a = a.guid_text(), path_b = b.guid_text();
  std::strcpy(live.device, path_b.c_str());
  live.deadzone = 40;
  input_select(live.device);
  input_set_deadzone(live.deadzone);
  input_update();
  ASSERT_STREQ(input_name(), L"Segundo");

  open(0);
  HWND devices = control(10);
  ASSERT_EQ(count_of(devices), 3);
  EXPECT_EQ(item_text(devices, 1), L"Primeiro");
  EXPECT_EQ(selection_of(devices), 2);  // the preferred one
  // Picking the first controller opens it at once.
  SendMessageW(devices, CB_SETCURSEL, 1, 0);
  command(10, CBN_SELCHANGE);
  EXPECT_STREQ(prefs::pending.device, path_a.c_str());
  EXPECT_STREQ(input_name(), L"Primeiro");
  SendMessageW(control(12), CB_SETCURSEL, 0, 0);
  command(601);
  EXPECT_EQ(prefs::pending.deadzone, 10);

  EXPECT_EQ(route_key(VK_ESCAPE), 1);  // Esc discards
  EXPECT_TRUE(prefs::closing);
  EXPECT_STREQ(input_preferred(), path_b.c_str());
  EXPECT_EQ(input_deadzone(), 40);
  input_update();
  EXPECT_STREQ(input_name(), L"Segundo");
  close_and_wait();
  EXPECT_EQ(seen.applied, 0);
  EXPECT_EQ(seen.closed, 1);
  EXPECT_STREQ(live.device, path_b.c_str());
  EXPECT_EQ(live.deadzone, 40);
}

TEST_F(PrefsWindow, ArrowKeysOnTabsSwitchPagesAndCloseDiscards) {
  open(1);
  EXPECT_EQ(GetFocus(), control(601));
  EXPECT_EQ(route_key(VK_RIGHT), 1);
  EXPECT_EQ(prefs::current_tab, 2);
  EXPECT_EQ(GetFocus(), control(602));
  command(600);
  SetFocus(control(600));
  EXPECT_EQ(route_key(VK_LEFT), 1);  // wraps back to the last tab
  EXPECT_EQ(prefs::current_tab, 5);
  EXPECT_EQ(GetFocus(), control(605));
  // On a choice the arrows are the choice's own.
  command(601);
  SetFocus(control(21));
  route_key(VK_RIGHT);
  EXPECT_EQ(prefs::current_tab, 1);
  EXPECT_EQ(selection_of(control(21)), 1);
  // Closing the window is "Descartar".
  SendMessageW(prefs::dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(prefs::closing);
  close_and_wait();
  EXPECT_EQ(seen.applied, 0);
  EXPECT_EQ(seen.closed, 1);
  EXPECT_EQ(live.aspect, 0);
}

TEST_F(PrefsWindow, KeyCaptureRefusesKeysInUseAndShortcuts) {
  open(0);
  const std::wstring refusal = L"Tecla em uso. Escolha outra para continuar.";
  command(100);  // capture Up
  EXPECT_EQ(prefs::capture_key, 0);
  EXPECT_EQ(text_of(control(100)), L"Pressione uma tecla…");
  struct {
    WPARAM key;
    bool refused;
  } keys[] = {{'X', true}, {'P', true}, {VK_F2, true}, {VK_F5, true}, {VK_F9, true}, {VK_F11, true}};
  for (const auto& k : keys) {
    prefs::feedback[0] = 0;
    EXPECT_EQ(route_key(k.key), 1);
    EXPECT_EQ(prefs::feedback, refusal) << "key " << k.key;
    EXPECT_EQ(prefs::capture_key, 0);
  }
  EXPECT_EQ(prefs::pending.keys[0], VK_UP);
  EXPECT_EQ(route_key('A'), 1);  // a free key is taken
  EXPECT_EQ(prefs::pending.keys[0], 'A');
  EXPECT_EQ(prefs::capture_key, -1);
  EXPECT_EQ(prefs::feedback[0], L'\0');
  wchar_t name[80];
  prefs::key_name('A', name, 80);
  EXPECT_EQ(text_of(control(100)), name);

  // Its own key again is accepted; Esc ends a capture leaving the key as it was.
  command(100);
  EXPECT_EQ(route_key('A'), 1);
  EXPECT_EQ(prefs::capture_key, -1);
  command(105);
  EXPECT_EQ(route_key(VK_ESCAPE), 1);
  EXPECT_EQ(prefs::pending.keys[5], 'X');
  EXPECT_FALSE(prefs::closing);  // Esc ended the capture, not the window
  // Switching pages ends a capture without change; a refusal shown stays on the status line.
  command(104);
  EXPECT_EQ(route_key('X'), 1);
  EXPECT_EQ(prefs::feedback, refusal);
  command(601);
  EXPECT_EQ(prefs::capture_key, -1);
  EXPECT_EQ(prefs::feedback, refusal);
  route_key('Q');
  EXPECT_EQ(prefs::pending.keys[4], 'Z');
  EXPECT_EQ(live.keys[0], VK_UP);  // the live record waits for "Concluir"
}

// A controller capture shows its prompt as the window's text and on the status line; switching
// pages ends it without change and the prompt goes with it.
TEST_F(PrefsWindow, SwitchingPagesEndsAControllerCapture) {
  open(0);
  const std::wstring prompt = L"Solte e pressione o botão desejado no controle";
  command(301);
  EXPECT_EQ(prefs::capture_pad, 1);
  EXPECT_EQ(text_of(prefs::dialog), prompt);
  EXPECT_EQ(prefs::feedback, prompt);
  command(601);
  EXPECT_EQ(prefs::capture_pad, -1);
  EXPECT_EQ(text_of(prefs::dialog), L"Quivra • Configurações");
  EXPECT_EQ(prefs::feedback[0], L'\0');
  EXPECT_EQ(prefs::pending.buttons[1], -1);
}

// The window is no dialog and has no default button: left to the dialog manager, Enter on any
// button would be IDOK, "Concluir". And the repeats of an Esc held to end a key capture would
// discard every edit of the window.
TEST_F(PrefsWindow, EnterPressesTheFocusedButtonAndHeldKeysActOnce) {
  open(0);
  select_item(control(12), 6);  // dead zone 40%, an edit to lose or keep
  // Enter on a key button starts its capture; the repeats of the held Enter are no key.
  SetFocus(control(103));
  EXPECT_EQ(route_key(VK_RETURN), 1);
  EXPECT_EQ(prefs::capture_key, 3);
  MSG held = {control(103), WM_KEYDOWN, VK_RETURN, 1L << 30, 0, {0, 0}};
  EXPECT_EQ(preferences_route(&held), 1);
  EXPECT_EQ(prefs::capture_key, 3);
  // Esc ends the capture with the key unchanged; its repeats while held discard nothing.
  EXPECT_EQ(route_key(VK_ESCAPE), 1);
  EXPECT_EQ(prefs::capture_key, -1);
  EXPECT_EQ(prefs::pending.keys[3], live.keys[3]);
  MSG held_esc = {control(103), WM_KEYDOWN, VK_ESCAPE, 1L << 30, 0, {0, 0}};
  EXPECT_EQ(preferences_route(&held_esc), 1);
  EXPECT_FALSE(prefs::closing);
  // Enter on a tab shows its page and keeps the window.
  SetFocus(control(601));
  EXPECT_EQ(route_key(VK_RETURN), 1);
  EXPECT_EQ(prefs::current_tab, 1);
  EXPECT_FALSE(prefs::closing);
  // Enter on "Descartar" discards.
  SetFocus(control(2));
  EXPECT_EQ(route_key(VK_RETURN), 1);
  EXPECT_TRUE(prefs::closing);
  close_and_wait();
  EXPECT_EQ(seen.applied, 0);
  EXPECT_EQ(live.deadzone, 25);

  // With no control focused, Enter is "Concluir".
  open(0);
  SetFocus(prefs::dialog);
  EXPECT_EQ(route_key(VK_RETURN), 1);
  EXPECT_EQ(seen.applied, 1);
  EXPECT_TRUE(prefs::closing);
}

TEST_F(PrefsWindow, EscDuringAControllerCaptureDiscards) {
  open(0);
  select_item(control(12), 6);
  command(302);
  EXPECT_EQ(prefs::capture_pad, 2);
  EXPECT_EQ(route_key(VK_ESCAPE), 1);
  EXPECT_TRUE(prefs::closing);
  close_and_wait();
  EXPECT_EQ(seen.applied, 0);
  EXPECT_EQ(live.deadzone, 25);
  EXPECT_EQ(live.buttons[2], -1);
}

// The tab stops follow the order in which the controls are made: the six tabs, "Concluir",
// "Descartar", then the page's controls (on Áudio the mute switch after the latency; on Controles
// the eight binding choices before the eight "Detectar" buttons).
TEST_F(PrefsWindow, TabStopsFollowTheCreationOrder) {
  const struct {
    int page;
    std::vector<int> stops;
  } pages[] = {
      {1, {600, 601, 602, 603, 604, 605, 1, 2, 20, 21, 22, 23, 24, 25, 26}},
      {2, {600, 601, 602, 603, 604, 605, 1, 2, 40, 41, 43, 44, 45, 42}},
      {3, {600, 601, 602, 603, 604, 605, 1, 2, 54, 50, 51, 52, 53}},
      {0, {600, 601, 602, 603, 604, 605, 1, 2, 10, 11, 100, 101, 102, 103, 104, 105, 106, 12, 200, 201, 202, 203,
           204, 205, 206, 207, 300, 301, 302, 303, 304, 305, 306, 307}},
  };
  open(1);
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    command(600 + p.page);
    std::vector<int> forward, backward;
    HWND at = control(600);
    for (size_t i = 0; i < p.stops.size(); ++i) {
      forward.push_back(GetDlgCtrlID(at));
      at = GetNextDlgTabItem(prefs::dialog, at, FALSE);
    }
    EXPECT_EQ(at, control(600)) << "Tab does not wrap to the first tab";
    EXPECT_EQ(forward, p.stops);
    for (size_t i = 0; i < p.stops.size(); ++i) {
      at = GetNextDlgTabItem(prefs::dialog, at, TRUE);
      backward.insert(backward.begin(), GetDlgCtrlID(at));
    }
    EXPECT_EQ(backward, p.stops);
  }
}

TEST_F(PrefsWindow, ControllerCaptureWaitsForAllButtonsReleased) {
  virtual_shape shape;
  shape.buttons = 12;
  virtual_pad pad(shape);
  pad.button(4, true);  // held when "Detectar" is pressed
  input_update();
  open(0);
  EXPECT_EQ(count_of(control(203)), 33);  // 12 buttons still offer 32
  command(303);  // Menu binding
  EXPECT_EQ(prefs::capture_pad, 3);
  tick();
  tick();
  EXPECT_EQ(prefs::capture_pad, 3);  // the held button is not taken
  EXPECT_EQ(prefs::pending.buttons[3], -1);
  pad.button(4, false);
  tick();
  EXPECT_TRUE(prefs::release_pad);
  pad.button(9, true);
  tick();
  EXPECT_EQ(prefs::capture_pad, -1);
  EXPECT_EQ(prefs::pending.buttons[3], 9);
  EXPECT_EQ(selection_of(control(203)), 10);
  pad.button(9, false);
  tick();
  command(1);
  EXPECT_EQ(live.buttons[3], 9);
}

TEST_F(PrefsWindow, ControllerNavigatesTabsChoicesAndDiscards) {
  virtual_shape shape;
  shape.buttons = 4;
  shape.axes = 2;
  virtual_pad pad(shape);
  input_update();
  open(1);
  ASSERT_EQ(GetForegroundWindow(), owner);
  tick();
  // Right with a tab focused: the next page, its tab focused.
  pad.axis(0, 30000);
  tick();
  EXPECT_EQ(prefs::current_tab, 2);
  EXPECT_EQ(GetFocus(), control(602));
  pad.axis(0, 0);
  tick();
  // Left wraps backwards from the first tab.
  command(600);
  SetFocus(control(600));
  pad.axis(0, -30000);
  tick();
  EXPECT_EQ(prefs::current_tab, 5);
  pad.axis(0, 0);
  tick();
  // Down moves along the tab stops; Right or Button 1 on a choice steps it.
  command(601);
  SetFocus(control(20));
  pad.axis(0, 30000);
  tick();
  EXPECT_EQ(selection_of(control(20)), 2);
  pad.axis(0, 0);
  tick();
  pad.button(0, true);  // Button 1 (raw 0 on a plain joystick)
  tick();
  EXPECT_EQ(selection_of(control(20)), 3);
  pad.button(0, false);
  tick();
  HWND below = GetNextDlgTabItem(prefs::dialog, control(20), FALSE);
  pad.axis(1, 30000);
  tick();
  EXPECT_EQ(GetFocus(), below);
  EXPECT_NE(below, control(20));
  pad.axis(1, 0);
  tick();
  // Button 2 discards.
  pad.button(1, true);
  tick();
  EXPECT_TRUE(prefs::closing);
  close_and_wait();
  EXPECT_EQ(seen.applied, 0);
  EXPECT_EQ(live.resolution, 1);
}

}  // namespace
