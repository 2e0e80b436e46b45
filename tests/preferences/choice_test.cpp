// The choice control driven through its window messages, as the preferences pages use it.
#include "preferences/choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a real choice control into a visible parent window and drives it by messages: combo box
// messages for the list and selection, key, mouse and wheel messages for stepping, and
// WM_PRINTCLIENT for its drawing. Window and test share a thread, so Choice::send() runs the
// control's procedure directly and its effects are in place on return. parent_procedure() records
// what the control reports in notices, which the tests read and SetUp() empties. The parent lasts
// for the whole suite, while each test gets a control of its own.
const int CHOICE_ID = 77;
const int CHOICE_WIDTH = 300;  // a multiple of three: the click boundary is exact
const int CHOICE_HEIGHT = 32;

struct notice {
  int id;
  int code;
  HWND from;
  LRESULT selection_then;  // CB_GETCURSEL asked while handling the notice
};
// At file scope because the window procedure is a plain function that knows no fixture object.
std::vector<notice> notices;

LRESULT CALLBACK parent_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    HWND from = reinterpret_cast<HWND>(lparam);
    // Asks the control while it is still waiting for its parent, so the answer shows whether the
    // new index was stored before the notice went out.
    notices.push_back({LOWORD(wparam), HIWORD(wparam), from, SendMessageW(from, CB_GETCURSEL, 0, 0)});
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class Choice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    choice_register(instance);
    choice_register(instance);  // a second registration is ignored
    WNDCLASSW wc = {};
    wc.lpfnWndProc = parent_procedure;
    wc.hInstance = instance;
    wc.lpszClassName = L"ChoiceTestParent";
    RegisterClassW(&wc);
    // One top-level window for the whole suite: making and destroying one costs seconds
    // under Wine.
    parent = CreateWindowExW(WS_EX_CONTROLPARENT, L"ChoiceTestParent", L"test",
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 200, nullptr, nullptr,
                             instance, nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(parent); }
  void SetUp() override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The suite's set-up does not check its window, so a failed creation stops each test here.
    ASSERT_NE(parent, nullptr);
    SetForegroundWindow(parent);
    // For a child window the menu argument carries the control's id, the one that comes back in
    // the low word of WM_COMMAND.
    choice = CreateWindowExW(0, QUIVRA_CHOICE_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                             10, 10, CHOICE_WIDTH, CHOICE_HEIGHT, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(CHOICE_ID)), instance,
                             nullptr);
    ASSERT_NE(choice, nullptr);
    // Cleared after creation, so anything reported while the control was being made does not
    // count.
    notices.clear();
  }
  void TearDown() override {
    // Some tests destroy the control themselves, and extra is null in tests that make no second
    // one; IsWindow is false in both cases.
    if (IsWindow(choice)) DestroyWindow(choice);
    if (IsWindow(extra)) DestroyWindow(extra);
  }

  LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendMessageW(choice, message, wparam, lparam);
  }
  LRESULT add(const wchar_t* text) { return send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  // Each temporary string dies right after its call, so this relies on the private copy that
  // AddStringKeepsAPrivateCopy checks.
  void fill(int n) {
    for (int i = 0; i < n; ++i) add((L"item " + std::to_wstring(i)).c_str());
  }
  // Asks for the length first, then for the text with one more place for the terminator, which is
  // cut off again: "item 0" has length 6 and uses a buffer of 7. A bad index gives the marker
  // "<err>" instead.
  std::wstring text(int index) {
    LRESULT length = send(CB_GETLBTEXTLEN, index);
    if (length < 0) return L"<err>";
    std::wstring s(static_cast<size_t>(length) + 1, L'?');
    EXPECT_EQ(send(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&s[0])), length);
    s.resize(static_cast<size_t>(length));
    return s;
  }
  LRESULT selection() { return send(CB_GETCURSEL); }
  // Colour of one pixel of the control as it draws itself.
  COLORREF pixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
    // compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, CHOICE_WIDTH, CHOICE_HEIGHT);
    HGDIOBJ old = SelectObject(dc, bitmap);
    send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    COLORREF c = GetPixel(dc, x, y);
    // A bitmap cannot be deleted while selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
  }

  static HWND parent;
  HWND choice = nullptr;
  HWND extra = nullptr;  // a second control made by a test
};

HWND Choice::parent = nullptr;

TEST_F(Choice, AddStringGrowsAndKeepsEveryItem) {
  EXPECT_EQ(send(CB_GETCOUNT), 0);
  EXPECT_EQ(selection(), -1);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(add((L"item " + std::to_wstring(i)).c_str()), i);
  EXPECT_EQ(add(L"the seventeenth"), 16);  // past the first 16 slots
  for (int i = 17; i < 100; ++i) ASSERT_EQ(add((L"item " + std::to_wstring(i)).c_str()), i);
  EXPECT_EQ(send(CB_GETCOUNT), 100);
  // Items from before and after the 16th slot are read back to show that growing the list lost
  // none.
  EXPECT_EQ(text(0), L"item 0");
  EXPECT_EQ(text(15), L"item 15");
  EXPECT_EQ(text(16), L"the seventeenth");
  EXPECT_EQ(text(99), L"item 99");
  EXPECT_EQ(selection(), -1);  // adding selects nothing
  EXPECT_TRUE(notices.empty());
}

TEST_F(Choice, AddStringKeepsAPrivateCopy) {
  wchar_t buffer[] = L"Padrão do Windows";
  add(buffer);
  buffer[0] = L'X';
  EXPECT_EQ(text(0), L"Padrão do Windows");
  // An empty string is a proper item with an index of its own, unlike the null pointer below.
  EXPECT_EQ(add(L""), 1);
  EXPECT_EQ(text(1), L"");
  EXPECT_EQ(send(CB_ADDSTRING, 0, 0), CB_ERR);  // no string at all
  EXPECT_EQ(send(CB_GETCOUNT), 2);
}

TEST_F(Choice, TextRequestsOutsideTheListAnswerError) {
  fill(3);
  wchar_t out[32] = L"unchanged";
  // 3 is the first index past the list, and -1 becomes the largest unsigned value.
  for (WPARAM index : {WPARAM(3), WPARAM(-1), WPARAM(1000)}) {
    EXPECT_EQ(send(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(out)), CB_ERR);
    EXPECT_EQ(send(CB_GETLBTEXTLEN, index), CB_ERR);
  }
  EXPECT_STREQ(out, L"unchanged");
  EXPECT_EQ(send(CB_GETLBTEXT, 0, 0), CB_ERR);  // no buffer
}

TEST_F(Choice, SetCurSelOutOfRangeClearsTheSelectionSilently) {
  fill(3);
  // Valid and invalid indices alternate, so each invalid one has a selection to clear. 1 << 40 has
  // only zeros in its low 32 bits: cut down to an int it would select item 0 instead of being
  // refused.
  struct {
    WPARAM index;
    LRESULT answer;
  } cases[] = {{1, 1}, {3, -1}, {2, 2}, {WPARAM(-1), -1}, {0, 0}, {WPARAM(1) << 40, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(send(CB_SETCURSEL, c.index), c.answer);
    EXPECT_EQ(selection(), c.answer);
  }
  EXPECT_TRUE(notices.empty());  // the parent is not told
}

TEST_F(Choice, KeysStepWithWrapAroundAndTellTheParent) {
  fill(3);
  // From 2 the steps run 0, 2, 0, 2, 0, 1, 0, 2. Right, Down, Enter and Space add one, Left and Up
  // take one away, each modulo 3.
  send(CB_SETCURSEL, 2);
  struct {
    WPARAM key;
    LRESULT after;
  } steps[] = {{VK_RIGHT, 0}, {VK_LEFT, 2}, {VK_DOWN, 0}, {VK_UP, 2},
               {VK_RETURN, 0}, {VK_SPACE, 1}, {VK_UP, 0}, {VK_LEFT, 2}};
  for (const auto& s : steps) {
    // Emptied before each key, so a size of 1 means exactly one notice per step.
    notices.clear();
    EXPECT_EQ(send(WM_KEYDOWN, s.key), 0);
    EXPECT_EQ(selection(), s.after) << "key " << s.key;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, CHOICE_ID);
    EXPECT_EQ(notices[0].code, CBN_SELCHANGE);
    EXPECT_EQ(notices[0].from, choice);
    EXPECT_EQ(notices[0].selection_then, s.after);  // in place before the parent is told
  }
  notices.clear();
  send(WM_KEYDOWN, 'A');  // other keys do not step
  EXPECT_EQ(selection(), 2);
  EXPECT_TRUE(notices.empty());
}

TEST_F(Choice, StepsFromNoSelection) {
  fill(3);
  // A forward step from no selection gives (-1 + 1) mod 3 = 0.
  send(WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(selection(), 0);
  send(CB_SETCURSEL, 3);  // out of range: none
  send(WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(selection(), 1);  // (-1 + 3 - 1) mod 3
}

// With no items a step would be a remainder by zero. Key, click and wheel must all leave the
// selection and the parent alone.
TEST_F(Choice, EmptyControlDoesNotStep) {
  send(WM_KEYDOWN, VK_RIGHT);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 5));
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
  EXPECT_EQ(selection(), -1);
  EXPECT_TRUE(notices.empty());
}

TEST_F(Choice, ClicksStepByThirdAndTakeFocus) {
  fill(4);
  send(CB_SETCURSEL, 1);
  // Takes the focus away, so the later check shows that the click brought it.
  SetFocus(parent);
  // With a width of 300 the boundary is x = 100: 99 steps back from 1 to 0, and 100 steps forward
  // to 1 again. The clicks at 0 and 299 check the outer edges.
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(CHOICE_WIDTH / 3 - 1, 5));
  EXPECT_EQ(selection(), 0);
  EXPECT_EQ(GetFocus(), choice);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(CHOICE_WIDTH / 3, 5));
  EXPECT_EQ(selection(), 1);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 5));
  EXPECT_EQ(selection(), 0);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(CHOICE_WIDTH - 1, 5));
  EXPECT_EQ(selection(), 1);
  EXPECT_EQ(notices.size(), 4u);
}

TEST_F(Choice, WheelStepsAgainstTheDelta) {
  fill(3);
  send(CB_SETCURSEL, 1);
  // The delta is the signed high word. -120 steps forward from 1 to 2, and +120 at the end steps
  // back from 0 to 2.
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
  EXPECT_EQ(selection(), 2);
  // A delta of zero counts as forward too: 2 wraps to 0.
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, 0));
  EXPECT_EQ(selection(), 0);
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
  EXPECT_EQ(selection(), 2);
}

TEST_F(Choice, ResetContentEmptiesTheList) {
  // Twenty items pass the first 16 slots, so it is a grown list that gets emptied.
  fill(20);
  send(CB_SETCURSEL, 5);
  EXPECT_EQ(send(CB_RESETCONTENT), 0);
  EXPECT_EQ(send(CB_GETCOUNT), 0);
  EXPECT_EQ(selection(), -1);
  EXPECT_EQ(add(L"again"), 0);  // the list is usable afterwards
  EXPECT_EQ(text(0), L"again");
}

TEST_F(Choice, DialogKeysEnterStepsTabLeaves) {
  // Created after the choice and also a tab stop, so it is where Tab leads. Keeping it in extra
  // lets TearDown() destroy it even if a check ends the test early.
  HWND next = extra = CreateWindowExW(0, L"BUTTON", L"next", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 60,
                              80, 30, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)),
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(next, nullptr);
  fill(3);
  send(CB_SETCURSEL, 0);
  // The key in wparam decides the answer. Asking for all keys keeps the dialog manager from using
  // Enter for a default button, while Tab is left to it so that the focus can move on.
  EXPECT_EQ(send(WM_GETDLGCODE, VK_RETURN), DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  EXPECT_EQ(send(WM_GETDLGCODE, VK_TAB), DLGC_WANTARROWS);
  EXPECT_EQ(send(WM_GETDLGCODE, 0), DLGC_WANTARROWS);

  SetFocus(choice);
  ASSERT_EQ(GetFocus(), choice);
  // The messages are built by hand and given to IsDialogMessageW, which asks the control for its
  // dialog code before it decides who gets the key.
  MSG enter = {choice, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent, &enter));
  EXPECT_EQ(selection(), 1);
  MSG right = {choice, WM_KEYDOWN, VK_RIGHT, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent, &right));
  EXPECT_EQ(selection(), 2);
  MSG tab = {choice, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent, &tab));
  EXPECT_EQ(GetFocus(), next);
  EXPECT_EQ(selection(), 2);
}

TEST_F(Choice, FontIsRemembered) {
  HFONT font = CreateFontW(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
  // Zero means that no font has been set yet.
  EXPECT_EQ(send(WM_GETFONT), 0);
  send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(send(WM_GETFONT), reinterpret_cast<LRESULT>(font));
  DestroyWindow(choice);  // the font is not the control's to delete
  // A nonzero type shows that the handle outlived the control, so deleting it remains the test's
  // task.
  EXPECT_NE(GetObjectType(font), 0u);
  DeleteObject(font);
}

TEST_F(Choice, DrawsBoxStatesAndArrows) {
  fill(2);
  send(CB_SETCURSEL, 0);
  // The focus changes the fill, so it is moved away before the idle colours are read.
  SetFocus(parent);
  EXPECT_EQ(pixel(0, 0), RGB(7, 16, 33));                    // outside the rounded corner
  EXPECT_EQ(pixel(CHOICE_WIDTH / 2, 3), RGB(13, 32, 54));    // the box, idle
  EXPECT_EQ(pixel(CHOICE_WIDTH / 2, 0), RGB(58, 103, 135));  // its outline
  // Only the message is sent; the real pointer does not move, so WM_MOUSELEAVE has to be sent by
  // hand to end the hover.
  send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(pixel(CHOICE_WIDTH / 2, 3), RGB(18, 66, 103));  // hover
  send(WM_MOUSELEAVE);
  EXPECT_EQ(pixel(CHOICE_WIDTH / 2, 3), RGB(13, 32, 54));
  SetFocus(choice);
  EXPECT_EQ(pixel(CHOICE_WIDTH / 2, 3), RGB(18, 66, 103));  // focus lights it too
  // The fill is the same as under hover, but the outline differs from the idle one.
  EXPECT_EQ(pixel(CHOICE_WIDTH / 2, 0), RGB(30, 195, 238));
}

}  // namespace

namespace {

// An item is plain text: "&" is drawn as itself, never taken as the prefix of an underlined
// letter (an output device named "Speakers & Headphones" keeps its "&"). Eight ampersands drawn
// as prefixes would show as four, half the width the text measures.
TEST_F(Choice, AmpersandsAreDrawnAsText) {
  HFONT font = CreateFontW(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
  // The control has to draw with the same font the text is measured in below, or the two widths
  // could not be compared.
  send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const wchar_t item[] = L"&&&&&&&&";
  add(item);
  send(CB_SETCURSEL, 0);
  // Keeps the box in its idle fill, the colour the scan takes as background.
  SetFocus(parent);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, CHOICE_WIDTH, CHOICE_HEIGHT);
  HGDIOBJ old = SelectObject(dc, bitmap);
  send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // The columns between the arrow zones (3h/4 wide each) where anything but the box is drawn.
  const int a = 3 * CHOICE_HEIGHT / 4;
  int first = -1, last = -1;
  // The arrow zones are 24 wide, so the scan covers columns 24 to 275 and rows 3 to 28, clear of
  // the arrows and the outline.
  for (int x = a; x < CHOICE_WIDTH - a; ++x)
    for (int y = 3; y < CHOICE_HEIGHT - 3; ++y)
      if (GetPixel(dc, x, y) != RGB(13, 32, 54)) {
        // Columns are visited from left to right, so first is set once and last ends on the
        // rightmost drawn column.
        if (first < 0) first = x;
        last = x;
      }
  SelectObject(dc, font);
  SIZE extent = {0, 0};
  GetTextExtentPoint32W(dc, item, 8, &extent);
  // Frees the bitmap for deletion. The font stays selected until the context is deleted, which is
  // why it is deleted after that.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyWindow(choice);
  DeleteObject(font);

  // The checks wait until the drawing objects are released, because a failed ASSERT leaves the
  // test at once.
  ASSERT_GT(extent.cx, 0);
  ASSERT_GE(first, 0) << "no text drawn";
  // Three quarters lies between the two outcomes: for a measured width of 96 it asks for 72, which
  // full text reaches despite small margins, while four ampersands would cover about 48.
  EXPECT_GE(last - first + 1, extent.cx * 3 / 4) << "drawn " << last - first + 1 << " of " << extent.cx;
}

}  // namespace
