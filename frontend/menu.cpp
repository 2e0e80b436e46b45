// The drawn menu: the screen behind the buttons, the owner-drawn buttons with their eased
// highlight, their layout, labels and states, and their subclass procedure.
//
// Everything is laid out in a design space of 1280 x 720 units stretched to the client area:
// a design point (x, y) is drawn at (MulDiv(x, W, 1280), MulDiv(y, H, 720)).
#include "frontend/app.h"

#include <cmath>
#include <cwchar>

// The system headers define `small` as a type name; the menu uses it for its small font.
#undef small

namespace {

// The whole menu screen is composed here before it is shown. Its size is the scale behind sx, sy
// and make_font, and theme_button copies each button's background out of it, so the screen must be
// rendered before the buttons are drawn.
offscreen canvas;
HFONT title, subtitle, label, small, menu;

// Tick count taken in theme_init; theme_layout measures the buttons' slide-in from it.
uint32_t entered;
float levels[MENU_BUTTONS];  // each button's highlight, eased
uint32_t stamps[MENU_BUTTONS];  // when each was last eased

const COLORREF screen_colour = RGB(7, 16, 33);
const COLORREF title_colour = RGB(235, 247, 255);
const COLORREF accent_colour = RGB(30, 195, 238);
const COLORREF tagline_colour = RGB(193, 214, 189);
const COLORREF frame_colour = RGB(239, 198, 106);
const COLORREF large_particle = RGB(255, 235, 162);
const COLORREF small_particle = RGB(237, 199, 102);
const COLORREF status_ready = RGB(175, 220, 159);
const COLORREF status_not_ready = RGB(235, 247, 255);
const COLORREF hint_colour = RGB(155, 180, 158);
const COLORREF pressed_fill = RGB(8, 73, 132);
const COLORREF label_disabled = RGB(102, 124, 115);
const COLORREF label_active = RGB(235, 247, 255);
const COLORREF label_other = RGB(231, 234, 206);
const COLORREF number_inactive = RGB(119, 159, 135);

// Scales by the canvas, not by the window, so the result is meaningful only once offscreen_fit has
// given the canvas a size. On a canvas 1920 wide, sx(40) is 60.
int sx(int x) { return MulDiv(x, canvas.w, 1280); }
int sy(int y) { return MulDiv(y, canvas.h, 720); }

RECT design_rect(int l, int t, int r, int b)
{
    RECT rc = {sx(l), sy(t), sx(r), sy(b)};
    return rc;
}

HFONT make_font(int size, int weight, const wchar_t* face)
{
    // The negative height asks for a character height instead of a cell height. It follows the
    // canvas height alone: size 83 on a canvas 1080 high gives 125 pixels. The caller owns the
    // font, and free_fonts releases it.
    return CreateFontW(-MulDiv(size, canvas.h, 720), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

void draw_line_text(HDC dc, HFONT f, COLORREF colour, const wchar_t* text, RECT rc, UINT extra)
{
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX keeps an ampersand in the text from being taken as a shortcut mark.
    DrawTextW(dc, text, -1, &rc, DT_SINGLELINE | DT_NOPREFIX | extra);
    SelectObject(dc, old);
}

void fill_rect(HDC dc, RECT rc, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &rc, b);
    DeleteObject(b);
}

void draw_particles(HDC dc)
{
    // Positions are computed from the clock alone, so no particle state is kept and the motion
    // does not depend on how often the menu is painted.
    const double s = static_cast<double>(GetTickCount64()) / 1000.0;
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    for (int i = 0; i < 10; ++i) {
        // The phase runs from 0 to 1 in about 67 seconds and wraps; the 0.103 step spreads the ten
        // particles along the climb. Phase 0 is drawn at design height 670, phase 0.5 at 405, and
        // the top is near 140.
        double phase = std::fmod(0.103 * i + 0.015 * s, 1.0);
        int base_x = i < 9 ? 660 + 67 * i : 693;
        // Each particle sways up to 14 design units to either side of its base, with i shifting
        // the sine so that they do not move in step.
        int x = sx(base_x) + static_cast<int>(sx(14) * std::sin(0.4 * s + i));
        int y = sy(static_cast<int>(670.0 - 530.0 * phase));
        bool large = i % 3 == 0;
        int d = large ? sy(3) : sy(2);
        HBRUSH b = CreateSolidBrush(large ? large_particle : small_particle);
        HGDIOBJ old_brush = SelectObject(dc, b);
        Ellipse(dc, x, y, x + d + 1, y + d + 1);
        SelectObject(dc, old_brush);
        DeleteObject(b);
    }
    SelectObject(dc, old_pen);
}

void draw_thumbnail(HDC dc, const uint32_t* picture)
{
    // The frame is a filled rectangle reaching 6 units past the picture on each side (797 against
    // 803, 1211 against 1205). It has to come first, as the picture is drawn over its middle.
    fill_rect(dc, design_rect(797, 333, 1211, 649), frame_colour);
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 256;
    bi.bmiHeader.biHeight = -192;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, sx(803), sy(339), sx(402), sy(304), 0, 0, 256, 192, picture, &bi, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, old_mode);
    draw_line_text(dc, small, title_colour, L"AVENTURA PAUSADA", design_rect(798, 297, 1212, 325), DT_LEFT | DT_TOP);
}

void invalidate_buttons()
{
    // The null check matters: InvalidateRect with a null window would invalidate every window on
    // the desktop.
    for (int i = 0; i < MENU_BUTTONS; ++i)
        if (controls[i]) InvalidateRect(controls[i], nullptr, FALSE);
}

int button_index(HWND button)
{
    for (int i = 0; i < MENU_BUTTONS; ++i)
        if (controls[i] == button) return i;
    return -1;
}

} // namespace

int32_t theme_init()
{
    entered = GetTickCount();
    return 1;
}

namespace {

// Each handle is cleared after deletion, so a repeated call, as when theme_close follows a resize,
// does not delete a font twice.
void free_fonts()
{
    HFONT* fonts[5] = {&title, &subtitle, &label, &small, &menu};
    for (HFONT* f : fonts) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

} // namespace

int32_t offscreen_fit(offscreen* o, HDC dc, int32_t w, int32_t h)
{
    // Returns 0 when the existing bitmap already fits and 1 when it was made anew. On 1 the old
    // contents are gone, and theme_render takes it as the signal to rebuild its fonts.
    if (o->dc && o->w == w && o->h == h) return 0;
    offscreen_free(o);
    o->dc = CreateCompatibleDC(dc);
    // The bitmap is made to match the target dc, not o->dc: a new memory context holds a
    // monochrome bitmap, and matching that would lose the colours.
    o->bitmap = CreateCompatibleBitmap(dc, w, h);
    o->previous = static_cast<HBITMAP>(SelectObject(o->dc, o->bitmap));
    o->w = w;
    o->h = h;
    return 1;
}

void offscreen_free(offscreen* o)
{
    if (!o->dc) return;
    // The bitmap must be deselected before it can be deleted. Clearing the structure afterwards
    // turns a second call into a no-op.
    SelectObject(o->dc, o->previous);
    DeleteObject(o->bitmap);
    DeleteDC(o->dc);
    *o = offscreen{};
}

void free_canvas()
{
    offscreen_free(&canvas);
    free_fonts();
}

void theme_close()
{
    free_canvas();
}

void theme_render(HDC dc, int32_t w, int32_t h, int32_t paused_menu, const uint32_t* picture, int32_t ready,
                  int32_t slot_number)
{
    if (w < 1 || h < 1) return;
    // Font sizes depend on the canvas height, so they are made again only when the canvas was. The
    // order matters too, since make_font reads the new canvas size.
    if (offscreen_fit(&canvas, dc, w, h)) {
        free_fonts();
        title = make_font(83, 900, L"Segoe UI Black");
        subtitle = make_font(25, 700, L"Trebuchet MS");
        label = make_font(17, 400, L"Segoe UI");
        small = make_font(13, 600, L"Segoe UI");
        menu = make_font(24, 600, L"Trebuchet MS");
    }

    RECT all = {0, 0, w, h};
    fill_rect(canvas.dc, all, screen_colour);

    const UINT lt = DT_LEFT | DT_TOP;
    draw_line_text(canvas.dc, title, title_colour, L"QUIVRA", design_rect(75, 78, 695, 188), lt);
    draw_line_text(canvas.dc, subtitle, accent_colour, L"RECOMPILED", design_rect(82, 184, 612, 228), lt);
    draw_line_text(canvas.dc, label, tagline_colour,
                   paused_menu ? L"Um respiro antes da próxima aventura." : L"Sua próxima partida começa aqui.",
                   design_rect(82, 242, 552, 270), lt);

    // A pause menu without a picture falls back to the particles, like the idle menu.
    if (paused_menu && picture)
        draw_thumbnail(canvas.dc, picture);
    else
        draw_particles(canvas.dc);

    wchar_t status[180];
    if (paused_menu)
        swprintf(status, 180, L"Slot %d selecionado  ·  Seu progresso, no seu PC", static_cast<int>(slot_number));
    else if (ready)
        swprintf(status, 180, L"ROM pronta  ·  Master System  ·  Slot %d", static_cast<int>(slot_number));
    else
        swprintf(status, 180, L"Selecione sua ROM para começar  ·  Slot %d", static_cast<int>(slot_number));
    draw_line_text(canvas.dc, small, ready ? status_ready : status_not_ready, status, design_rect(82, 665, 842, 690), lt);
    draw_line_text(canvas.dc, small, hint_colour, L"↑ ↓ navegar     Enter selecionar     Esc voltar     F11 tela cheia",
                   design_rect(82, 694, 882, 714), lt);

    BitBlt(dc, 0, 0, w, h, canvas.dc, 0, 0, SRCCOPY);
}

// Draws one button in a memory bitmap over a copy of the canvas behind it, then copies it out in
// one step so that no half-drawn state shows. It does nothing until theme_render has created the
// canvas.
void theme_button(const DRAWITEMSTRUCT* record, int32_t highlighted, int32_t index)
{
    if (!canvas.dc || index < 0 || index >= MENU_BUTTONS) return;
    HWND button = record->hwndItem;
    RECT wr;
    GetWindowRect(button, &wr);
    // Turns the screen rectangle into the parent's client coordinates. Those are also canvas
    // coordinates, because theme_render copies the canvas to the origin at full size.
    MapWindowPoints(nullptr, GetParent(button), reinterpret_cast<POINT*>(&wr), 2);
    const int cx = record->rcItem.right;
    const int cy = record->rcItem.bottom;
    if (cx <= 0 || cy <= 0) return;

    HDC mem = CreateCompatibleDC(record->hDC);
    HBITMAP bmp = CreateCompatibleBitmap(record->hDC, cx, cy);
    HGDIOBJ old_bmp = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, cx, cy, canvas.dc, wr.left, wr.top, SRCCOPY);

    const bool disabled = (record->itemState & ODS_DISABLED) != 0;
    const bool selected = (record->itemState & ODS_SELECTED) != 0;
    const bool active = !disabled && (highlighted || selected);

    uint32_t now = GetTickCount();
    // The level moves towards its target by the elapsed share of 110 ms. From 0 with the button
    // active, a draw after 55 ms gives 0.5 and another 55 ms later 0.75; a gap of 110 ms or more
    // lands on the target. The unsigned difference stays right when the tick count wraps.
    float k = static_cast<float>(now - stamps[index]) / 110.0f;
    if (k > 1.0f) k = 1.0f;
    stamps[index] = now;
    levels[index] += ((active ? 1.0f : 0.0f) - levels[index]) * k;

    // The easing approaches zero without necessarily reaching it, so a faint remainder is cut off
    // here and the plain background shows. Between that and full level the fill brightens, from
    // about RGB(10, 58, 98) at 0.5 to RGB(10, 84, 138) at 1.
    if (levels[index] > 0.02f) {
        const float l = levels[index];
        COLORREF fill = selected ? pressed_fill
                                 : RGB(10, static_cast<int>(32.0f + 52.0f * l), static_cast<int>(58.0f + 80.0f * l));
        HBRUSH brush = CreateSolidBrush(fill);
        HPEN pen = CreatePen(PS_SOLID, sy(1) + 1, accent_colour);
        HGDIOBJ ob = SelectObject(mem, brush);
        HGDIOBJ op = SelectObject(mem, pen);
        RoundRect(mem, 1, 1, cx - 1, cy - 1, sy(10), sy(10));
        SelectObject(mem, op);
        SelectObject(mem, ob);
        DeleteObject(pen);
        DeleteObject(brush);
    }

    wchar_t text[160];
    text[0] = L'\0';
    // The label is whatever navigation last set as the window text, so switching between the idle
    // and pause menus needs no change here.
    GetWindowTextW(button, text, 160);
    RECT label_rc = {sx(40), 0, cx - sx(42), cy};
    draw_line_text(mem, menu, disabled ? label_disabled : (active ? label_active : label_other), text, label_rc,
                   DT_VCENTER | DT_LEFT);

    wchar_t number[8];
    swprintf(number, 8, L"%02d", static_cast<int>(index + 1));
    RECT number_rc = {sx(14), 0, sx(34), cy};
    draw_line_text(mem, small, active ? accent_colour : number_inactive, number, number_rc, DT_VCENTER | DT_CENTER);

    if (active) {
        const int m = cx - sx(24);
        const int y = cy / 2;
        POINT chevron[3] = {{m - sx(5), y - sy(5)}, {m, y}, {m - sx(5), y + sy(5)}};
        HPEN pen = CreatePen(PS_SOLID, sy(2) + 1, accent_colour);
        HGDIOBJ op = SelectObject(mem, pen);
        Polyline(mem, chevron, 3);
        SelectObject(mem, op);
        DeleteObject(pen);
    }

    BitBlt(record->hDC, 0, 0, cx, cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old_bmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

void theme_layout(HWND parent, HWND* buttons, int32_t count)
{
    RECT rc;
    GetClientRect(parent, &rc);
    // The client size is used instead of the canvas size, so the layout does not depend on the
    // menu having been rendered.
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    for (int i = 0; i < count; ++i) {
        if (!buttons[i]) continue;
        uint32_t e = GetTickCount() - entered;
        // For the first 260 ms after theme_init the column slides left from 104 to 76; at 130 ms
        // it stands at 90. A call only places the buttons for its own moment, so the slide shows
        // only if calls are repeated during that time.
        int x = e >= 260 ? 76 : 76 + static_cast<int>(28.0 * (1.0 - e / 260.0));
        SetWindowPos(buttons[i], nullptr, MulDiv(x, w, 1280), MulDiv(280 + 49 * i, h, 720), MulDiv(410, w, 1280),
                     MulDiv(44, h, 720), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Brings the buttons in line with the current state: labels and commands, enabling, visibility,
// then position. It must run again whenever running, paused, rom_ready or the preferences window's
// state changes.
void navigation()
{
    if (!window) return;
    const menu_row* row = running ? PAUSE_MENU : IDLE_MENU;
    const bool show = !preferences_active() && (!running || paused);
    for (int i = 0; i < MENU_BUTTONS; ++i) {
        HWND b = controls[i];
        if (!b) continue;
        SetWindowTextW(b, row[i].text);
        // The control id doubles as the command, which is what lets menu_button_proc send
        // GetDlgCtrlID as the command when Enter is pressed.
        SetWindowLongPtrW(b, GWLP_ID, row[i].command);
        EnableWindow(b, (rom_ready || running || !row[i].needs_cartridge) ? TRUE : FALSE);
        ShowWindow(b, show ? SW_SHOW : SW_HIDE);
    }
    theme_layout(window, controls, MENU_BUTTONS);
}

LRESULT CALLBACK menu_button_proc(HWND button, UINT message, WPARAM p1, LPARAM p2)
{
    const int index = button_index(button);
    switch (message) {
    case WM_MOUSELEAVE:
        hovered = -1;
        invalidate_buttons();
        break;
    case WM_MOUSEMOVE: {
        // Mouse moves arrive in a stream; repainting only when the hovered button changes avoids
        // constant redraws.
        if (hovered != index) {
            hovered = index;
            invalidate_buttons();
        }
        TRACKMOUSEEVENT tme;
        ZeroMemory(&tme, sizeof tme);
        tme.cbSize = sizeof tme;
        // A leave request is used up once WM_MOUSELEAVE has been delivered, so it is made again on
        // each move. Without it the highlight would stay after the pointer left.
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = button;
        TrackMouseEvent(&tme);
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        invalidate_buttons();
        break;
    case WM_KEYDOWN:
        switch (p1) {
        case VK_RETURN:
            // The command is sent straight to the main window and the key is not passed on to the
            // button's own procedure.
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), 0), 0);
            return 0;
        case VK_ESCAPE:
        case VK_F2:
        case VK_F5:
        case VK_F9:
        case VK_F11:
            // The focused button receives the keys, so the main window would not see these
            // shortcuts unless they were forwarded.
            SendMessageW(window, WM_KEYDOWN, p1, p2);
            return 0;
        case VK_UP:
        case VK_DOWN: {
            // The next enabled button one step up or down (modulo the column); with none, the
            // focus stays.
            const int step = p1 == VK_UP ? MENU_BUTTONS - 1 : 1;
            // Going up adds 6 modulo 7, which equals one step back without a negative remainder:
            // from button 0 the candidates are 6, 5, 4 and so on. Stopping before MENU_BUTTONS
            // steps keeps the search from returning to its start, and an unknown button (index -1)
            // skips it.
            for (int k = 1; index >= 0 && k < MENU_BUTTONS; ++k) {
                const int candidate = (index + step * k) % MENU_BUTTONS;
                if (controls[candidate] && IsWindowEnabled(controls[candidate])) {
                    SetFocus(controls[candidate]);
                    break;
                }
            }
            return 0;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Messages that were only observed above, such as focus and mouse changes, still reach the
    // original procedure, which keeps the standard button behaviour.
    return CallWindowProcW(original_button_proc, button, message, p1, p2);
}
