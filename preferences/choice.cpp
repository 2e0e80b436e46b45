// The choice control "QuivraChoice".
#include "preferences/choice.h"

#include <windowsx.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

namespace {

// Draws and runs a one-item picker whose whole state hangs from the window's GWLP_USERDATA slot.
// WM_CREATE allocates that state and WM_NCDESTROY frees it; messages outside that span find a null
// pointer and get default handling. Keys, clicks and the wheel all meet in adjust, which moves the
// selection, asks for a repaint and then notifies the parent, while the CB_ messages read or
// change the list directly and send no notice. The selection is either -1 or a valid index into
// items, and painting relies on it.
struct choice_state {
  wchar_t** items;  // private copies, one per item
  int32_t count;
  int32_t capacity;
  int32_t selection;  // -1 = nothing shown
  int32_t hover;      // 1 while the mouse is over the control
  HFONT font;         // set with WM_SETFONT; not owned
};

const COLORREF BACKGROUND = RGB(7, 16, 33);
// The LIT shades apply on focus or hover, OUTLINE_FOCUS on keyboard focus alone, so a hovered
// control still looks different from the focused one.
const COLORREF BOX_LIT = RGB(18, 66, 103);
const COLORREF BOX = RGB(13, 32, 54);
const COLORREF OUTLINE_FOCUS = RGB(30, 195, 238);
const COLORREF OUTLINE = RGB(58, 103, 135);
const COLORREF TEXT = RGB(235, 247, 255);
const COLORREF ARROW_LIT = RGB(30, 195, 238);
const COLORREF ARROW = RGB(156, 194, 221);

choice_state* state_of(HWND hwnd) {
  return reinterpret_cast<choice_state*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Frees the strings and the array but not the state itself, so it serves both a list reset and
// destruction. Zeroing capacity together with the null array lets add_string start again from
// nothing.
void clear(choice_state* s) {
  for (int32_t i = 0; i < s->count; ++i) std::free(s->items[i]);
  std::free(s->items);
  s->items = nullptr;
  s->count = 0;
  s->capacity = 0;
  s->selection = -1;
}

// Steps the selection by +1 or -1 with wrap-around and tells the parent. The selection is in
// place before the parent hears of it.
void adjust(HWND hwnd, choice_state* s, int step) {
  if (s->count == 0) return;
  // Adding the count keeps the left side of % from going negative on a step back from the first
  // item: with 3 items, (-1 + 3 + 0) % 3 = 2, the last. From -1, a step forward gives index 0.
  s->selection = (step + s->count + s->selection) % s->count;
  InvalidateRect(hwnd, nullptr, FALSE);
  const int id = GetDlgCtrlID(hwnd);
  // SendMessageW returns only after the parent has handled the notice, so its handler runs inside
  // this call and can already query the new selection.
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(hwnd));
}

// Returns the new item's index, or a negative CB_ code with the existing items untouched. The
// selection does not move, so a list just filled shows nothing until CB_SETCURSEL or a step.
LRESULT add_string(choice_state* s, const wchar_t* text) {
  // A message with no string is refused; copying it would read through a null pointer.
  if (!text) return CB_ERR;
  if (s->count == s->capacity) {
    const int32_t grown = s->capacity == 0 ? 16 : s->capacity * 2;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated; assigning straight to items would lose the list. Capacity runs 16, 32, 64.
    void* more = std::realloc(s->items, sizeof(wchar_t*) * static_cast<size_t>(grown));
    if (!more) return CB_ERRSPACE;
    s->items = static_cast<wchar_t**>(more);
    s->capacity = grown;
  }
  const size_t length = std::wcslen(text);
  auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  if (!copy) return CB_ERRSPACE;
  std::wmemcpy(copy, text, length + 1);
  s->items[s->count] = copy;
  return s->count++;
}

// The item at a message's index, or null when the index is outside the list.
const wchar_t* item_at(const choice_state* s, WPARAM index) {
  const INT_PTR i = static_cast<INT_PTR>(index);
  if (i < 0 || i >= s->count) return nullptr;
  return s->items[i];
}

// Composes the whole control in a memory bitmap and copies it over in one go, so no half-drawn
// state reaches the screen. WM_PAINT and WM_PRINTCLIENT share it.
void draw(HWND hwnd, const choice_state* s, HDC target) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;

  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);

  HBRUSH background = CreateSolidBrush(BACKGROUND);
  FillRect(dc, &client, background);
  DeleteObject(background);

  const bool focused = GetFocus() == hwnd;
  const bool lit = focused || s->hover;
  HBRUSH fill = CreateSolidBrush(lit ? BOX_LIT : BOX);
  HPEN pen = CreatePen(PS_SOLID, 1, focused ? OUTLINE_FOCUS : OUTLINE);
  HGDIOBJ old_brush = SelectObject(dc, fill);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  RoundRect(dc, 0, 0, w - 1, h - 1, 12, 12);
  // The old pen and brush go back first, since GDI objects must not be deleted while selected into
  // a device context.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(fill);

  // Width of each arrow area, three quarters of the height but at least 18 pixels: a height of 32
  // gives 24, a height of 20 gives 15 and so 18. The text is kept between the two areas.
  int a = 3 * h / 4;
  if (a < 19) a = 18;

  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = s->font ? SelectObject(dc, s->font) : nullptr;
  if (s->selection >= 0 && s->selection < s->count) {
    RECT text = {a, 0, w - a, h};
    SetTextColor(dc, TEXT);
    // The items are plain text (an output device named "Speakers & Headphones" keeps its "&"):
    // no prefix characters.
    DrawTextW(dc, s->items[s->selection], -1, &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  SetTextColor(dc, lit ? ARROW_LIT : ARROW);
  RECT left = {0, 0, a, h};
  RECT right = {w - a, 0, w, h};
  DrawTextW(dc, L"\u2039", 1, &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  DrawTextW(dc, L"\u203A", 1, &right, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old_font) SelectObject(dc, old_font);

  BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    auto* s = static_cast<choice_state*>(std::calloc(1, sizeof(choice_state)));
    // Returning -1 from WM_CREATE makes the window's creation fail, so no control exists without
    // its state.
    if (!s) return -1;
    s->selection = -1;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    return 0;
  }
  choice_state* s = state_of(hwnd);
  if (!s) return DefWindowProcW(hwnd, message, wparam, lparam);

  switch (message) {
    // The last message a window receives, hence the place to free. The slot is zeroed so that
    // nothing later can reach the freed state.
    case WM_NCDESTROY:
      clear(s);
      std::free(s);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      draw(hwnd, s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      draw(hwnd, s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: draw covers the full client area, and a separate erase
      // would flicker.
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wparam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      // For Enter the control asks for all keys, otherwise a dialog would press its default button
      // instead. Other keys, Tab among them, keep their dialog meaning, apart from the arrows.
      return wparam == VK_RETURN ? DLGC_WANTARROWS | DLGC_WANTALLKEYS : DLGC_WANTARROWS;
    case WM_KEYDOWN:
      switch (wparam) {
        case VK_LEFT:
        case VK_UP:
          adjust(hwnd, s, -1);
          return 0;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_RETURN:
        case VK_SPACE:
          adjust(hwnd, s, +1);
          return 0;
        default:
          DefWindowProcW(hwnd, message, wparam, lparam);
          return 0;
      }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      RECT client;
      GetClientRect(hwnd, &client);
      const int width = client.right - client.left;
      // The left third steps back and the rest forward: at width 300, x from 0 to 99 goes back,
      // 100 and up goes forward. This split is independent of the drawn arrow width.
      adjust(hwnd, s, GET_X_LPARAM(lparam) < width / 3 ? -1 : +1);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // A positive delta, the wheel turned away from the user, selects the previous item.
      adjust(hwnd, s, GET_WHEEL_DELTA_WPARAM(wparam) <= 0 ? +1 : -1);
      return 0;
    case WM_MOUSEMOVE: {
      if (!s->hover) {
        s->hover = 1;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      // Leave tracking ends once WM_MOUSELEAVE is delivered, so it has to be requested again;
      // without it hover would stay set after the mouse has gone.
      TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&track);
      return 0;
    }
    case WM_MOUSELEAVE:
      s->hover = 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case CB_ADDSTRING:
      return add_string(s, reinterpret_cast<const wchar_t*>(lparam));
    case CB_GETCOUNT:
      return s->count;
    case CB_GETCURSEL:
      return s->selection;
    case CB_SETCURSEL:
      // An index outside the list, -1 included, empties the display and returns -1, which equals
      // CB_ERR.
      s->selection = item_at(s, wparam) ? static_cast<int32_t>(wparam) : -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return s->selection;
    case CB_GETLBTEXT: {
      const wchar_t* item = item_at(s, wparam);
      auto* out = reinterpret_cast<wchar_t*>(lparam);
      // No buffer is refused as an index outside the list is: the copy would write through a
      // null pointer.
      if (!item || !out) return CB_ERR;
      const size_t length = std::wcslen(item);
      // The message carries no buffer size, so the caller must provide CB_GETLBTEXTLEN plus one
      // units; the returned length leaves out the terminator.
      std::wmemcpy(out, item, length + 1);
      return static_cast<LRESULT>(length);
    }
    case CB_GETLBTEXTLEN: {
      const wchar_t* item = item_at(s, wparam);
      return item ? static_cast<LRESULT>(std::wcslen(item)) : CB_ERR;
    }
    case CB_RESETCONTENT:
      clear(s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

void choice_register(HINSTANCE instance) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
  wc.hbrBackground = nullptr;
  // Without CS_DBLCLKS the second click of a fast pair arrives as another WM_LBUTTONDOWN, so quick
  // clicking steps once per click.
  wc.style = 0;
  wc.lpszClassName = QUIVRA_CHOICE_CLASS;
  RegisterClassW(&wc);  // fails harmlessly when the class exists already
}
