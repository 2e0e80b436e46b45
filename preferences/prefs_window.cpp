// The preferences window "QuivraPreferences": opening and closing, layout in design space,
// drawing of the frame and owner-drawn buttons, commands, the 16 ms timer (slides, controller
// navigation and capture) and keyboard routing with key capture.
#include "preferences/prefs_window.h"

#include "preferences/choice.h"
#include "preferences/controller.h"
#include "preferences/prefs_internal.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace prefs {

// State shared by the window's parts, since there is one window at a time. A non-null dialog means
// it is open, and the public functions test it first. Edits gather in pending; apply copies them
// to target, while discard leaves target alone. Both only set closing, and on_timer destroys the
// window once the slide-out has run.
HWND dialog = nullptr;
HWND owner = nullptr;
preferences* target = nullptr;
preferences pending;
// Snapshot taken at opening. discard uses it to put the controller layer back, because device,
// buttons and deadzone can have been changed there while editing.
preferences original;
double ui_scale = 1.0;
int ui_x = 0, ui_y = 0;
// Controls live in pixels, so widget_font is made at the scaled height and remade on each resize.
// The three fonts below keep design heights, because paint draws with them through a scaled
// mapping.
HFONT widget_font = nullptr;
HFONT normal = nullptr, heading = nullptr, caption = nullptr;
HBRUSH paper = nullptr;
HWND nav[TAB_COUNT] = {};
int current_tab = 0;
wchar_t feedback[200] = L"";
bool closing = false;
DWORD screen_started = 0;
// Time base of slide_k, and so of the shift applied both to sliding controls and to the painted
// page.
DWORD page_started = 0;
bool page_settled = false;
HWND items[MAX_ITEMS] = {};
int item_count = 0;
// Index into pending.keys being captured, 0 to 6, or -1 when none. While it is set,
// preferences_route takes key-downs for the capture instead of for navigation.
int capture_key = -1;
int capture_pad = -1;
// Becomes true once a tick has seen no controller button down during a pad capture. Until then the
// button that started the capture may still be held and must not be recorded.
bool release_pad = false;

namespace {

const wchar_t LAYOUT[] = L"layout";
const wchar_t HOVER[] = L"hover";
const wchar_t HINT[] = L"← → ajustar   ·   Tab navegar   ·   Esc voltar";
const wchar_t KEY_IN_USE[] = L"Tecla em uso. Escolha outra para continuar.";
const COLORREF PAPER = RGB(7, 16, 33);
const COLORREF TEXT = RGB(235, 247, 255);
const UINT_PTR TIMER_ID = 1;
const DWORD SLIDE_MS = 220;
const DWORD CLOSE_MS = 230;

HINSTANCE instance(void) { return GetModuleHandleW(nullptr); }

void client_size(HWND hwnd, int* w, int* h) {
  RECT r = {0, 0, 0, 0};
  GetClientRect(hwnd, &r);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// Fits the design area into the owner without distortion: the smaller ratio wins, and the space
// left on the other axis is split evenly into ui_x or ui_y. An owner twice the design width but of
// design height gives scale 1.0 and half a design width of margin on each side.
void compute_scale(void) {
  int w, h;
  client_size(owner, &w, &h);
  ui_scale = std::min(w / double(DESIGN_WIDTH), h / double(DESIGN_HEIGHT));
  ui_x = (w - int(DESIGN_WIDTH * ui_scale)) / 2;
  ui_y = (h - int(DESIGN_HEIGHT * ui_scale)) / 2;
}

HFONT make_font(int height, int weight) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

BOOL CALLBACK place_one(HWND control, LPARAM) {
  // EnumChildWindows also visits children of children. Those are placed by their own parent, so
  // only direct children of the window are handled.
  if (GetParent(control) != dialog) return TRUE;
  position_child(control);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(widget_font), FALSE);
  return TRUE;
}

// Runs from WM_DESTROY, which reaches the parent while its children still exist, so their layout
// records can still be found. A control without a record is harmless, as deleting null does
// nothing.
BOOL CALLBACK free_one(HWND control, LPARAM) {
  free_layout(control);
  return TRUE;
}

int tab_with_focus(void) {
  HWND focus = GetFocus();
  for (int i = 0; i < TAB_COUNT; ++i)
    if (focus && focus == nav[i]) return i;
  return -1;
}

bool is_button(HWND control) {
  wchar_t name[32];
  // The comparison ignores case because child creates the control as "BUTTON" while the system
  // reports the class name as "Button". IsChild keeps out buttons of other windows.
  return control && IsChild(dialog, control) && GetClassNameW(control, name, 32) && _wcsicmp(name, L"Button") == 0;
}

bool is_choice(HWND control) {
  wchar_t name[32];
  return control && GetClassNameW(control, name, 32) && std::wcscmp(name, QUIVRA_CHOICE_CLASS) == 0;
}

// Leaves through the slide-out; the controller layer gets back what the window found.
void discard(void) {
  input_select(original.device);
  input_configure(original.buttons);
  input_set_deadzone(original.deadzone);
  closing = true;
  screen_started = GetTickCount();
}

// read_controls comes first so that values still held by the page's controls are in pending before
// it is copied. The owner is told synchronously, after the live record is complete and before the
// slide-out starts.
void apply(void) {
  read_controls();
  std::memcpy(target, &pending, sizeof pending);
  SendMessageW(owner, WM_PREFERENCES_APPLIED, 0, 0);
  closing = true;
  screen_started = GetTickCount();
}

// Switches to the neighbouring tab (step -1 or +1, wrapping) and focuses it.
void neighbour_tab(int step) {
  // TAB_COUNT is added before the remainder because C++ keeps the sign of a negative operand. With
  // six tabs, stepping back from 0 gives (0 - 1 + 6) % 6 = 5.
  const int page = (current_tab + step + TAB_COUNT) % TAB_COUNT;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(600 + page, BN_CLICKED), reinterpret_cast<LPARAM>(nav[page]));
  if (dialog) SetFocus(nav[page]);
}

// Draws the whole frame into a bitmap and copies it in one go, so no half-drawn state shows. The
// paper fill happens in pixels before the mapping is set, so it also covers the margins around the
// design area.
void paint(HDC target_dc) {
  int w, h;
  client_size(dialog, &w, &h);
  if (w <= 0 || h <= 0) return;
  HDC dc = CreateCompatibleDC(target_dc);
  HBITMAP bitmap = CreateCompatibleBitmap(target_dc, w, h);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  RECT all = {0, 0, w, h};
  FillRect(dc, &all, paper);

  // From here drawing uses design coordinates, and GDI scales and centres them. Fonts selected
  // into this DC are scaled by the same mapping.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, DESIGN_WIDTH, DESIGN_HEIGHT, nullptr);
  SetViewportExtEx(dc, int(DESIGN_WIDTH * ui_scale), int(DESIGN_HEIGHT * ui_scale), nullptr);
  SetViewportOrgEx(dc, ui_x, ui_y, nullptr);

  HBRUSH panel = CreateSolidBrush(PAPER);
  HPEN outline = CreatePen(PS_SOLID, 2, RGB(58, 103, 135));
  HGDIOBJ old_brush = SelectObject(dc, panel);
  HGDIOBJ old_pen = SelectObject(dc, outline);
  RoundRect(dc, 14, 72, 1046, 626, 16, 16);
  // The old objects go back in before the deletes, because a pen or brush still selected into a DC
  // must not be deleted.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(outline);
  DeleteObject(panel);

  draw_text(dc, 32, 646, 530, 36, feedback[0] ? feedback : HINT, caption, RGB(173, 210, 232));

  const double k = slide_k();
  // Only the page moves; the panel and status line are already drawn and stay still. The offset
  // uses the same 22 * k * k as position_child, so painted text and sliding controls travel
  // together.
  SetViewportOrgEx(dc, ui_x + int(22 * k * k * ui_scale), ui_y, nullptr);
  draw_page(dc);

  // The mapping must be undone before BitBlt, since it would also apply to the source coordinates
  // and the copy would be scaled and shifted.
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  BitBlt(target_dc, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void draw_item(const DRAWITEMSTRUCT* item) {
  const int id = static_cast<int>(item->CtlID);
  const int w = item->rcItem.right - item->rcItem.left;
  const int h = item->rcItem.bottom - item->rcItem.top;
  if (w <= 0 || h <= 0) return;
  // A tab looks active when its page is shown, whether or not it has the focus. Other buttons look
  // active while pressed or focused.
  const bool active = (id >= 600 && id <= 605) ? (id - 600 == current_tab)
                                               : (item->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
  HDC dc = CreateCompatibleDC(item->hDC);
  HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, w, h);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  const COLORREF fill_colour = active ? RGB(13, 79, 131)
                               : GetPropW(item->hwndItem, HOVER) ? RGB(18, 66, 103)
                                                                 : RGB(13, 32, 54);
  // The whole bitmap in the fill colour (its corners included), then the outline as an
  // unfilled rounded rectangle.
  HBRUSH fill = CreateSolidBrush(fill_colour);
  RECT all = {0, 0, w, h};
  FillRect(dc, &all, fill);
  DeleteObject(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, active ? RGB(30, 195, 238) : RGB(58, 103, 135));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, 0, 0, w - 1, h - 1, 8, 8);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);

  wchar_t text[513];
  // The mute button's caption comes from pending.muted instead of its window text, so a change of
  // that flag shows only once the button is drawn again.
  if (id == 42)
    std::wcscpy(text, pending.muted ? L"[✓]  Áudio silenciado" : L"[  ]  Silenciar áudio");
  else
    GetWindowTextW(item->hwndItem, text, 513);
  HGDIOBJ old_font = SelectObject(dc, widget_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, active ? RGB(99, 217, 249) : TEXT);
  RECT inner = {12, 0, w - 10, h};
  DrawTextW(dc, text, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  SelectObject(dc, old_font);

  BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// Driven every 16 ms. While closing it only moves or destroys the window; otherwise it settles the
// page's controls, turns controller presses into the messages a mouse or keyboard would cause, and
// then serves the pad capture on page 0.
void on_timer(void) {
  static uint16_t previous = 0;
  const DWORD now = GetTickCount();
  if (closing) {
    const DWORD e = now - screen_started;
    if (e >= CLOSE_MS) {
      DestroyWindow(dialog);
      return;
    }
    int w, h;
    client_size(owner, &w, &h);
    const double f = e / double(CLOSE_MS);
    // Squaring f makes the window start slowly and speed up to the right. At 115 of 230 ms f is
    // 0.5, so a window 1200 pixels wide stands at x = 300. The owner is invalidated because the
    // move uncovers part of it.
    SetWindowPos(dialog, nullptr, int(w * f * f), 0, w, h, SWP_NOACTIVATE | SWP_NOZORDER);
    InvalidateRect(owner, nullptr, FALSE);
    return;
  }
  // The slide-in moves the page's controls during its first 240 ms. One more placement on the
  // first tick after that puts every control in its final place even when the ticks came late
  // (the timer's messages wait behind every other one): a last tick early in the slide would
  // leave the page's controls shifted to the right for as long as the page is shown.
  if (now - page_started <= 239 || !page_settled) {
    if (now - page_started > 239) page_settled = true;
    for (int i = 0; i < item_count; ++i) position_child(items[i]);
    InvalidateRect(dialog, nullptr, FALSE);
  }

  input_update();
  const uint16_t state = static_cast<uint16_t>(input_read() >> 16);
  // Keeps only buttons that went down since the last tick, so a held button acts once. With
  // previous 0010 and state 0110, pressed is 0100. previous is updated during a pad capture too,
  // so a button already held when the capture ends is not seen as new.
  const uint16_t pressed = state & ~previous;
  previous = state;

  // Controller input arrives regardless of window focus, so navigation is limited to when the
  // owner's top-level window is in front. During a pad capture the buttons belong to the capture
  // alone.
  if (capture_pad < 0 && GetForegroundWindow() == GetAncestor(owner, GA_ROOT)) {
    if (pressed & (INPUT_BUTTON2 | INPUT_MENU)) {
      // Sent as the "Descartar" command. The window is closing once it returns, so the rest of the
      // tick is skipped.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
      return;
    }
    const int tab = tab_with_focus();
    HWND focus = GetFocus();
    if (tab >= 0 && (pressed & (INPUT_LEFT | INPUT_RIGHT))) {
      read_controls();
      // Wraps like neighbour_tab. The page's controls are read before build_page replaces the
      // page, so its edits are kept.
      const int page = (current_tab + ((pressed & INPUT_LEFT) ? -1 : 1) + TAB_COUNT) % TAB_COUNT;
      build_page(page);
      SetFocus(nav[page]);
    } else if (pressed & (INPUT_UP | INPUT_DOWN)) {
      HWND next = GetNextDlgTabItem(dialog, focus, (pressed & INPUT_UP) ? TRUE : FALSE);
      if (next) SetFocus(next);
    } else if (focus && IsChild(dialog, focus) && (pressed & (INPUT_LEFT | INPUT_RIGHT | INPUT_BUTTON1))) {
      if (is_choice(focus)) {
        const LRESULT count = SendMessageW(focus, CB_GETCOUNT, 0, 0);
        if (count > 0) {
          const LRESULT selection = SendMessageW(focus, CB_GETCURSEL, 0, 0);
          // INPUT_BUTTON1 also steps forward here, since only INPUT_LEFT goes back.
          const int step = (pressed & INPUT_LEFT) ? -1 : 1;
          // Wraps at both ends: with three entries, right from 2 gives (2 + 1 + 3) % 3 = 0 and
          // left from 0 gives 2. The CBN_SELCHANGE that follows takes the change through
          // on_command like any other command.
          SendMessageW(focus, CB_SETCURSEL, static_cast<WPARAM>((selection + step + count) % count), 0);
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(focus));
          InvalidateRect(focus, nullptr, FALSE);
        }
      } else if (pressed & INPUT_BUTTON1) {
        SendMessageW(focus, BM_CLICK, 0, 0);
      }
    }
  }
  // The navigation above may have switched the page, and what follows concerns page 0 only.
  if (!dialog || current_tab != 0) return;

  if (capture_pad >= 0) {
    const int b = input_first_pressed();
    if (b == -1) {
      release_pad = true;
    } else if (release_pad) {
      pending.buttons[capture_pad] = b;
      // List entries lie one above the button numbers, so button 0 selects entry 1.
      SendMessageW(pad_combos[capture_pad], CB_SETCURSEL, static_cast<WPARAM>(b + 1), 0);
      end_pad_capture();
    }
  }

  // A band of page 0 in design coordinates, converted to client pixels and redrawn on every tick.
  // At scale 0.5 with no margins it runs from (10, 74) to (510, 155).
  RECT live = {int(20 * ui_scale) + ui_x, int(148 * ui_scale) + ui_y, int(1020 * ui_scale) + ui_x,
               int(310 * ui_scale) + ui_y};
  InvalidateRect(dialog, &live, FALSE);
}

void on_command(int id, int code, HWND control) {
  // The window still gets messages during the slide-out. Ignoring commands then keeps a late click
  // on "Concluir" from applying edits that were just discarded, and keeps the slide from
  // restarting.
  if (closing) return;
  if (id == 1) {
    apply();
  } else if (id == 2) {
    discard();
  } else if (id >= 600 && id <= 605) {
    // Edits on the page being left are collected while its controls still exist.
    read_controls();
    build_page(id - 600);
  } else if (id >= 100 && id <= 106 && current_tab == 0) {
    // Ids 100 to 106 map to keys 0 to 6. Nothing is stored here; preferences_route finishes the
    // capture with a later key-down.
    capture_key = id - 100;
    SetWindowTextW(key_buttons[capture_key], L"Pressione uma tecla…");
  } else if (id >= 300 && id <= 307 && current_tab == 0) {
    // Ids 300 to 307 map to buttons 0 to 7. on_timer finishes this capture, first waiting for the
    // controller to be released.
    capture_pad = id - 300;
    release_pad = false;
    SetWindowTextW(dialog, PAD_PROMPT);
    std::wcscpy(feedback, PAD_PROMPT);  // shown on the status line while the capture runs
    InvalidateRect(dialog, nullptr, FALSE);
  } else {
    page_command(id, code, control);
  }
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_DRAWITEM:
      draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return 1;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, TEXT);
      SetBkColor(dc, PAPER);
      // Windows paints the control's background with the returned brush, so paper has to live as
      // long as the window's controls.
      return reinterpret_cast<LRESULT>(paper);
    }
    case WM_ERASEBKGND:
      // paint covers the whole client area, so erasing first would only cause flicker.
      return 1;
    case WM_CLOSE:
      // Closing goes through the slide-out, so the window is not destroyed here. A second WM_CLOSE
      // must not start the slide again.
      if (!closing) discard();
      return 0;
    case WM_COMMAND:
      on_command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_TIMER:
      if (wparam == TIMER_ID && hwnd == dialog) on_timer();
      return 0;
    case WM_DESTROY: {
      // Layout records are heap objects hanging on window properties, which Windows does not free
      // with the window. This has to happen before the children are destroyed.
      EnumChildWindows(hwnd, free_one, 0);
      item_count = 0;
      KillTimer(hwnd, TIMER_ID);
      dialog = nullptr;
      capture_key = capture_pad = -1;
      SendMessageW(owner, WM_PREFERENCES_CLOSED, 0, 0);
      InvalidateRect(owner, nullptr, FALSE);
      DeleteObject(widget_font);
      widget_font = nullptr;
      DeleteObject(normal);
      DeleteObject(heading);
      DeleteObject(caption);
      DeleteObject(paper);
      normal = heading = caption = nullptr;
      paper = nullptr;
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// Subclass that child puts on each button. It keeps the hover state as a window property, which
// draw_item reads to choose the fill colour.
LRESULT CALLBACK hover_button(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
      if (!GetPropW(hwnd, HOVER)) {
        SetPropW(hwnd, HOVER, reinterpret_cast<HANDLE>(1));
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      {
        // A leave request is good for one WM_MOUSELEAVE only, so it is made again on each move.
        // Without it the button would stay lit after the mouse has gone.
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
      }
      break;
    case WM_MOUSELEAVE:
      RemovePropW(hwnd, HOVER);
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_NCDESTROY:
      RemovePropW(hwnd, HOVER);
      RemoveWindowSubclass(hwnd, hover_button, id);
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

void end_pad_capture(void) {
  capture_pad = -1;
  SetWindowTextW(dialog, L"Quivra • Configurações");
  // The prompt goes with the capture; a key's refusal shown meanwhile stays.
  if (std::wcscmp(feedback, PAD_PROMPT) == 0) feedback[0] = 0;
  InvalidateRect(dialog, nullptr, FALSE);
}

// Remaining part of the slide-in, from 1.0 at page_started down to 0.0 after 220 ms and later.
// Callers square it: at 110 ms k is 0.5, which leaves int(22 * 0.25) = 5 of the 22 design units.
double slide_k(void) {
  const double t = (GetTickCount() - page_started) / double(SLIDE_MS);
  return 1.0 - std::min(1.0, t);
}

// Recomputes the pixel rectangle from the stored design rectangle each time instead of from the
// current position, so repeated slides and resizes add up no rounding error.
void position_child(HWND control) {
  const auto* l = static_cast<const child_layout*>(GetPropW(control, LAYOUT));
  if (!l) return;
  int x = l->x;
  if (l->slides) {
    const double k = slide_k();
    x += int(22 * k * k);
  }
  SetWindowPos(control, nullptr, int(x * ui_scale) + ui_x, int(l->y * ui_scale) + ui_y, int(l->width * ui_scale),
               int(l->height * ui_scale), SWP_NOACTIVATE | SWP_NOZORDER);
}

void free_layout(HWND control) {
  // The property is removed along with the record, so a second call finds null and does nothing.
  delete static_cast<child_layout*>(RemovePropW(control, LAYOUT));
}

// Creates a control in design coordinates and attaches the layout record that position_child
// reads; the control owns it until free_layout. The position given to CreateWindowExW is unscaled
// and is corrected before returning. Returns null, with nothing allocated, when creation fails.
HWND child(const wchar_t* class_name, const wchar_t* text, DWORD style, int x, int y, int width, int height,
           int id, int slides) {
  HWND control;
  HMENU menu_id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  if (std::wcscmp(class_name, L"COMBOBOX") == 0) {
    // A "COMBOBOX" request yields the program's own choice control, and the style passed in is not
    // used for it.
    control = CreateWindowExW(0, QUIVRA_CHOICE_CLASS, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, width,
                              height, dialog, menu_id, instance(), nullptr);
  } else if (std::wcscmp(class_name, L"BUTTON") == 0) {
    // The low four bits hold the button type, which is replaced by BS_OWNERDRAW so that the button
    // is drawn by draw_item.
    const DWORD button_style = (style & ~DWORD(0xF)) | BS_OWNERDRAW | WS_CHILD | WS_VISIBLE;
    control = CreateWindowExW(0, L"BUTTON", text, button_style, x, y, width, height, dialog, menu_id,
                              instance(), nullptr);
    if (control) SetWindowSubclass(control, hover_button, 1, 0);
  } else {
    control = CreateWindowExW(0, class_name, text, style | WS_CHILD | WS_VISIBLE, x, y, width, height, dialog,
                              menu_id, instance(), nullptr);
  }
  if (!control) return nullptr;
  SetPropW(control, LAYOUT, new child_layout{x, y, width, height, slides});
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(widget_font), FALSE);
  SetWindowTheme(control, L"", L"");
  position_child(control);
  return control;
}

void draw_text(HDC dc, int x, int y, int width, int height, const wchar_t* text, HFONT font, COLORREF colour) {
  RECT r = {x, y, x + width, y + height};
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text, -1, &r, DT_WORDBREAK);
  SelectObject(dc, old);
}

void key_name(int vk, wchar_t* out, int size) {
  // GetKeyNameTextW expects the layout of a key message's lParam, with the scan code from bit 16
  // and the extended flag in bit 24. Virtual keys 33 to 46, from Page Up through the arrows to
  // Delete, need that flag, or they would get the names of the numeric keypad's keys.
  LONG code = static_cast<LONG>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
  if (vk >= 33 && vk <= 46) code |= 1L << 24;
  wchar_t name[80] = L"";
  if (GetKeyNameTextW(code, name, 80) > 0 && name[0]) {
    lstrcpynW(out, name, size);
  } else {
    _snwprintf(out, static_cast<size_t>(size), L"Tecla %d", vk);
    // _snwprintf writes no terminator when the text fills the buffer, so one is forced. size must
    // be at least 1.
    out[size - 1] = 0;
  }
}

}  // namespace prefs

using namespace prefs;

void preferences_open(HWND owner_window, preferences* record, int32_t page) {
  if (dialog) {
    SetFocus(nav[current_tab]);
    return;
  }
  if (!owner_window || !record) return;
  if (page < 0 || page >= TAB_COUNT) page = 0;
  choice_register(instance());
  feedback[0] = 0;
  owner = owner_window;
  target = record;
  std::memcpy(&original, record, sizeof original);
  std::memcpy(&pending, record, sizeof pending);

  paper = CreateSolidBrush(PAPER);
  normal = make_font(18, FW_NORMAL);
  heading = make_font(29, FW_SEMIBOLD);
  caption = make_font(16, FW_SEMIBOLD);

  // A class left from an earlier opening still refers to that opening's brush, and RegisterClassW
  // would fail while it exists.
  UnregisterClassW(QUIVRA_PREFERENCES_CLASS, instance());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance();
  wc.hbrBackground = paper;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = QUIVRA_PREFERENCES_CLASS;
  RegisterClassW(&wc);

  int w, h;
  client_size(owner, &w, &h);
  dialog = CreateWindowExW(WS_EX_CONTROLPARENT, QUIVRA_PREFERENCES_CLASS, L"Configurações da aventura",
                           WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, w, h, owner, nullptr, instance(),
                           nullptr);
  if (!dialog) {
    DeleteObject(paper);
    DeleteObject(normal);
    DeleteObject(heading);
    DeleteObject(caption);
    paper = nullptr;
    normal = heading = caption = nullptr;
    return;
  }
  compute_scale();
  // Called before any child exists because it makes widget_font, which child hands to each
  // control.
  preferences_resize();
  closing = false;

  static const wchar_t* const tabs[TAB_COUNT] = {L"Controles", L"Vídeo", L"Áudio", L"Guia", L"Projeto", L"Créditos"};
  for (int i = 0; i < TAB_COUNT; ++i) nav[i] = child(L"BUTTON", tabs[i], WS_TABSTOP, 32 + 166 * i, 22, 156, 40, 600 + i, 0);
  child(L"BUTTON", L"Concluir", WS_TABSTOP, 818, 642, 202, 40, 1, 0);
  child(L"BUTTON", L"Descartar", WS_TABSTOP, 650, 642, 154, 40, 2, 0);

  screen_started = GetTickCount();
  build_page(page);
  ShowWindow(dialog, SW_SHOW);
  SetFocus(nav[page]);
  SetTimer(dialog, TIMER_ID, 16, nullptr);
}

int32_t preferences_active(void) { return dialog ? 1 : 0; }

void preferences_resize(void) {
  if (!dialog) return;
  int w, h;
  client_size(owner, &w, &h);
  SetWindowPos(dialog, HWND_TOP, 0, 0, w, h, SWP_NOACTIVATE);
  compute_scale();
  // The old font is deleted only after place_one has given every child the new one; until then the
  // controls still draw with it.
  HFONT old = widget_font;
  widget_font = make_font(int(18 * ui_scale), FW_NORMAL);
  EnumChildWindows(dialog, place_one, 0);
  if (old) DeleteObject(old);
  // Every child is drawn again in the new font. The window clips its children, so invalidating
  // it alone leaves them as they were: a label or choice that was only moved or shrunk would
  // keep the old size's pixels (text in the old font, cut) until the page changes.
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Without a capture it handles Esc, Enter on a button and the arrows on a tab itself, and leaves
// the rest to the dialog manager. During a key capture every key-down is consumed, while other
// messages still go to the dialog manager.
int32_t preferences_route(MSG* m) {
  if (!dialog || !m) return 0;
  // Bit 30 of lParam tells that the key was already down before this message, which marks an
  // auto-repeat.
  const bool repeat = m->message == WM_KEYDOWN && (m->lParam & (1L << 30)) != 0;
  if (capture_key < 0) {
    if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) {
      // A held Esc acts once: the repeats of the Esc that ended a key capture must not go on
      // to discard every edit of the window.
      if (repeat) return 1;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
      return 1;
    }
    // Enter presses the focused button (a tab opens its page, a key button starts its capture,
    // "Descartar" discards). The dialog manager alone would answer Enter on any button of this
    // window, which is no dialog and has no default button, with IDOK: "Concluir", applying the
    // edits from "Descartar". With no button focused Enter goes on to it ("Concluir", or the
    // choice's own step).
    if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN && is_button(GetFocus())) {
      HWND focus = GetFocus();
      if (!repeat)
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
      return 1;
    }
    if (m->message == WM_KEYDOWN && (m->wParam == VK_LEFT || m->wParam == VK_RIGHT) && tab_with_focus() >= 0) {
      neighbour_tab(m->wParam == VK_LEFT ? -1 : 1);
      return 1;
    }
    return IsDialogMessageW(dialog, m) ? 1 : 0;
  }
  if (m->message != WM_KEYDOWN) return IsDialogMessageW(dialog, m) ? 1 : 0;
  // The repeats of a key held since before the capture began (Enter that started it) are no
  // new key-down.
  if (repeat) return 1;

  const int v = static_cast<int>(m->wParam);
  // Esc ends the capture without storing anything, and the button then gets the name of the key it
  // had before.
  if (v != VK_ESCAPE) {
    bool refused = v == VK_F2 || v == VK_F5 || v == VK_F9 || v == VK_F11;
    for (int i = 0; i < 7; ++i)
      if (i != capture_key && pending.keys[i] == v) refused = true;
    if (refused) {
      std::wcscpy(feedback, KEY_IN_USE);
      InvalidateRect(dialog, nullptr, FALSE);
      // capture_key stays set after a refusal, so the next key-down is another try.
      return 1;
    }
    pending.keys[capture_key] = v;
  }
  wchar_t name[80];
  key_name(pending.keys[capture_key], name, 80);
  SetWindowTextW(key_buttons[capture_key], name);
  capture_key = -1;
  feedback[0] = 0;
  InvalidateRect(dialog, nullptr, FALSE);
  return 1;
}
