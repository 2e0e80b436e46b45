// The drawn menu: the screen behind the buttons, the owner-drawn buttons with their eased
// highlight, their layout, labels and states, and their subclass procedure.
//
// Everything is laid out in a design space of 1280 x 720 units stretched to the client area:
// a design point (x, y) is drawn at (MulDiv(x, W, 1280), MulDiv(y, H, 720)).
#include "frontend/app.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

// The system headers define `small` as a type name; the menu uses it for its small font.
#undef small

namespace {

HDC canvas;
HBITMAP canvas_bitmap;
HBITMAP previous_bitmap;
int32_t canvas_w, canvas_h;
HFONT title, subtitle, label, small, menu;

uint32_t entered;
float levels[8];
uint32_t stamps[8];

struct labelled {
    const wchar_t* text;
    int id;
};

// Labels and commands of the seven buttons: idle (or ended) menu, and pause menu.
const labelled idle_row[7] = {
    {L"Jogar", CMD_PLAY},           {L"Continuar", CMD_LOAD},          {L"Controles", CMD_CONTROLS},
    {L"Configurações", CMD_SETTINGS}, {L"Selecionar ROM", CMD_SELECT_ROM}, {L"Sobre o projeto", CMD_ABOUT},
    {L"Sair", CMD_QUIT},
};
const labelled pause_row[7] = {
    {L"Continuar aventura", CMD_TOGGLE_PAUSE}, {L"Salvar progresso", CMD_SAVE},
    {L"Carregar progresso", CMD_LOAD},         {L"Controles", CMD_CONTROLS},
    {L"Configurações", CMD_SETTINGS},          {L"Sobre o projeto", CMD_ABOUT},
    {L"Sair", CMD_QUIT},
};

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

int sx(int x) { return MulDiv(x, canvas_w, 1280); }
int sy(int y) { return MulDiv(y, canvas_h, 720); }

RECT design_rect(int l, int t, int r, int b)
{
    RECT rc = {sx(l), sy(t), sx(r), sy(b)};
    return rc;
}

HFONT make_font(int size, int weight, const wchar_t* face)
{
    return CreateFontW(-MulDiv(size, canvas_h, 720), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

void draw_line_text(HDC dc, HFONT f, COLORREF colour, const wchar_t* text, RECT rc, UINT extra)
{
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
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
    const double s = static_cast<double>(GetTickCount64()) / 1000.0;
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    for (int i = 0; i < 10; ++i) {
        double phase = std::fmod(0.103 * i + 0.015 * s, 1.0);
        int base_x = i < 9 ? 660 + 67 * i : 693;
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
    // The picture keeps its 4:3 shape: the largest 4:3 rectangle in the design box, centred,
    // with the frame around it (the box itself stretches with the window's shape).
    const int bx = sx(803), by = sy(339), bw = sx(402), bh = sy(304);
    int pw = bw, ph = MulDiv(bw, 3, 4);
    if (ph > bh) {
        ph = bh;
        pw = MulDiv(bh, 4, 3);
    }
    const int px = bx + (bw - pw) / 2, py = by + (bh - ph) / 2;
    RECT frame = {px - (bx - sx(797)), py - (by - sy(333)), px + pw + (sx(1211) - bx - bw),
                  py + ph + (sy(649) - by - bh)};
    fill_rect(dc, frame, frame_colour);
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 256;
    bi.bmiHeader.biHeight = -192;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, px, py, pw, ph, 0, 0, 256, 192, picture, &bi, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, old_mode);
    RECT caption = design_rect(798, 297, 1212, 325);
    OffsetRect(&caption, frame.left - sx(797), frame.top - sy(333));
    draw_line_text(dc, small, title_colour, L"AVENTURA PAUSADA", caption, DT_LEFT | DT_TOP);
}

// Draws a button label in `menu`, or in a smaller copy of it when the label is wider than its
// room: a label is never cut (the pause menu's longer labels at narrow or tall windows).
void draw_label_fitted(HDC dc, const wchar_t* text, COLORREF colour, RECT rc)
{
    // A few units short of the rectangle, so that a fitted label keeps clear of the chevron.
    const int room = rc.right - rc.left - sx(6);
    HGDIOBJ old = SelectObject(dc, menu);
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    SelectObject(dc, old);
    if (room <= 0 || size.cx <= room) {
        draw_line_text(dc, menu, colour, text, rc, DT_VCENTER | DT_LEFT);
        return;
    }
    LOGFONTW lf;
    GetObjectW(menu, sizeof lf, &lf);
    const LONG full = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    LONG height = std::max<LONG>(6, MulDiv(full, room, size.cx));
    HFONT fitted = nullptr;
    for (;;) {
        lf.lfHeight = -height;
        fitted = CreateFontIndirectW(&lf);
        old = SelectObject(dc, fitted);
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        SelectObject(dc, old);
        if (size.cx <= room || height <= 6) break;
        DeleteObject(fitted);
        --height;
    }
    draw_line_text(dc, fitted, colour, text, rc, DT_VCENTER | DT_LEFT);
    DeleteObject(fitted);
}

void invalidate_buttons()
{
    for (int i = 0; i < 7; ++i)
        if (controls[i]) InvalidateRect(controls[i], nullptr, FALSE);
}

int button_index(HWND button)
{
    for (int i = 0; i < 7; ++i)
        if (controls[i] == button) return i;
    return -1;
}

// Where the pointer stood when the keyboard or the controller last moved the selection: a
// mouse-move message without a move (the system sends one when the windows under the pointer
// change) does not take the highlight back to the button under it.
POINT parked_at;
bool pointer_parked;

} // namespace

int32_t theme_init()
{
    entered = GetTickCount();
    return 1;
}

void free_canvas()
{
    if (canvas) {
        SelectObject(canvas, previous_bitmap);
        DeleteObject(canvas_bitmap);
        DeleteDC(canvas);
        canvas = nullptr;
        canvas_bitmap = nullptr;
        previous_bitmap = nullptr;
    }
    HFONT* fonts[5] = {&title, &subtitle, &label, &small, &menu};
    for (HFONT* f : fonts) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

void theme_close()
{
    free_canvas();
}

void theme_render(HDC dc, int32_t w, int32_t h, int32_t paused_menu, const uint32_t* picture, int32_t ready,
                  int32_t slot_number)
{
    if (w < 1 || h < 1) return;
    if (!canvas || canvas_w != w || canvas_h != h) {
        free_canvas();
        canvas = CreateCompatibleDC(dc);
        canvas_bitmap = CreateCompatibleBitmap(dc, w, h);
        previous_bitmap = static_cast<HBITMAP>(SelectObject(canvas, canvas_bitmap));
        canvas_w = w;
        canvas_h = h;
        title = make_font(83, 900, L"Segoe UI Black");
        subtitle = make_font(25, 700, L"Trebuchet MS");
        label = make_font(17, 400, L"Segoe UI");
        small = make_font(13, 600, L"Segoe UI");
        menu = make_font(24, 600, L"Trebuchet MS");
    }

    RECT all = {0, 0, w, h};
    fill_rect(canvas, all, screen_colour);

    const UINT lt = DT_LEFT | DT_TOP;
    draw_line_text(canvas, title, title_colour, L"QUIVRA", design_rect(75, 78, 695, 188), lt);
    draw_line_text(canvas, subtitle, accent_colour, L"RECOMPILED", design_rect(82, 184, 612, 228), lt);
    draw_line_text(canvas, label, tagline_colour,
                   paused_menu ? L"Um respiro antes da próxima aventura." : L"Sua próxima partida começa aqui.",
                   design_rect(82, 242, 552, 270), lt);

    if (paused_menu && picture)
        draw_thumbnail(canvas, picture);
    else
        draw_particles(canvas);

    wchar_t status[180];
    if (paused_menu)
        swprintf(status, 180, L"Slot %d selecionado  ·  Seu progresso, no seu PC", static_cast<int>(slot_number));
    else if (ready)
        swprintf(status, 180, L"ROM pronta  ·  Master System  ·  Slot %d", static_cast<int>(slot_number));
    else
        swprintf(status, 180, L"Selecione sua ROM para começar  ·  Slot %d", static_cast<int>(slot_number));
    draw_line_text(canvas, small, ready ? status_ready : status_not_ready, status, design_rect(82, 665, 842, 690), lt);
    draw_line_text(canvas, small, hint_colour, L"↑ ↓ navegar     Enter selecionar     Esc voltar     F11 tela cheia",
                   design_rect(82, 694, 882, 714), lt);

    BitBlt(dc, 0, 0, w, h, canvas, 0, 0, SRCCOPY);
}

void theme_button(const DRAWITEMSTRUCT* record, int32_t highlighted, int32_t index)
{
    if (!canvas || index < 0 || index >= 7) return;
    HWND button = record->hwndItem;
    RECT wr;
    GetWindowRect(button, &wr);
    MapWindowPoints(nullptr, GetParent(button), reinterpret_cast<POINT*>(&wr), 2);
    const int cx = record->rcItem.right;
    const int cy = record->rcItem.bottom;
    if (cx <= 0 || cy <= 0) return;

    HDC mem = CreateCompatibleDC(record->hDC);
    HBITMAP bmp = CreateCompatibleBitmap(record->hDC, cx, cy);
    HGDIOBJ old_bmp = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, cx, cy, canvas, wr.left, wr.top, SRCCOPY);

    const bool disabled = (record->itemState & ODS_DISABLED) != 0;
    const bool selected = (record->itemState & ODS_SELECTED) != 0;
    const bool active = !disabled && (highlighted || selected);

    uint32_t now = GetTickCount();
    float k = static_cast<float>(now - stamps[index]) / 110.0f;
    if (k > 1.0f) k = 1.0f;
    stamps[index] = now;
    levels[index] += ((active ? 1.0f : 0.0f) - levels[index]) * k;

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
    GetWindowTextW(button, text, 160);
    RECT label_rc = {sx(40), 0, cx - sx(42), cy};
    draw_label_fitted(mem, text, disabled ? label_disabled : (active ? label_active : label_other), label_rc);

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

void theme_progress(HDC dc, const wchar_t* text, uint64_t done, uint64_t total)
{
    if (!canvas || total == 0) return;
    // Where the buttons stand when they show (they are hidden while a save is rebuilt): the
    // text, then a bar that fills as the frames are replayed.
    draw_line_text(dc, menu, title_colour, text, design_rect(82, 300, 900, 344), DT_VCENTER | DT_LEFT);
    const RECT bar = design_rect(82, 356, 592, 380);
    HBRUSH fill = CreateSolidBrush(accent_colour);
    HPEN outline = CreatePen(PS_SOLID, 1, accent_colour);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ old_pen = SelectObject(dc, outline);
    Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    const uint64_t part = std::min(done, total);
    RECT filled = {bar.left + 2, bar.top + 2,
                   bar.left + 2 + static_cast<LONG>((bar.right - bar.left - 4) * part / total), bar.bottom - 2};
    if (filled.right > filled.left) FillRect(dc, &filled, fill);
    DeleteObject(outline);
    DeleteObject(fill);
}

void theme_layout(HWND parent, HWND* buttons, int32_t count)
{
    RECT rc;
    GetClientRect(parent, &rc);
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    for (int i = 0; i < count; ++i) {
        if (!buttons[i]) continue;
        uint32_t e = GetTickCount() - entered;
        int x = e >= 260 ? 76 : 76 + static_cast<int>(28.0 * (1.0 - e / 260.0));
        SetWindowPos(buttons[i], nullptr, MulDiv(x, w, 1280), MulDiv(280 + 49 * i, h, 720), MulDiv(410, w, 1280),
                     MulDiv(44, h, 720), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int32_t menu_selection()
{
    if (hovered >= 0 && hovered < 7 && controls[hovered] && IsWindowEnabled(controls[hovered])) return hovered;
    HWND focus = GetFocus();
    const int focused = focus ? button_index(focus) : -1;
    if (focused >= 0) return focused;
    if (focus && focus == window) return rom_ready ? 0 : 4;
    return -1;
}

void menu_step(int32_t step)
{
    int from = menu_selection();
    if (from < 0) from = rom_ready ? 0 : 4;
    int target = from;
    for (int k = 1; k <= 6; ++k) {
        int candidate = ((from + step * k) % 7 + 7) % 7;
        if (controls[candidate] && IsWindowEnabled(controls[candidate])) {
            target = candidate;
            break;
        }
    }
    // The highlight follows the keys; the pointer takes it again when it moves.
    hovered = -1;
    pointer_parked = GetCursorPos(&parked_at) != 0;
    if (controls[target]) SetFocus(controls[target]);
    invalidate_buttons();
}

void navigation()
{
    if (!window) return;
    const labelled* row = running ? pause_row : idle_row;
    const bool show = !preferences_active() && (!running || paused);
    if (!show) hovered = -1; // hidden buttons may get no leave notice: the pointer's highlight ends here
    // Buttons about to show over what the window shows now (the game, a rebuild's progress):
    // the menu screen is painted first, so that the buttons, drawn from it as they show, stand
    // on the menu at once and never over the picture they replace.
    if (show && controls[0] && !IsWindowVisible(controls[0]) && IsWindowVisible(window)) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    for (int i = 0; i < 7; ++i) {
        HWND b = controls[i];
        if (!b) continue;
        // Hidden first and relabelled only when the label changes: the system's button clears
        // the old label's place on screen, in the light colour of a plain button, whenever its
        // text is set while it shows (over the preferences window opening in front of it).
        if (!show) ShowWindow(b, SW_HIDE);
        wchar_t now[64] = L"";
        GetWindowTextW(b, now, 64);
        if (std::wcscmp(now, row[i].text) != 0) SetWindowTextW(b, row[i].text);
        SetWindowLongPtrW(b, GWLP_ID, row[i].id);
        EnableWindow(b, (rom_ready || running || i >= 2) ? TRUE : FALSE);
        if (show) ShowWindow(b, SW_SHOW);
    }
    theme_layout(window, controls, 7);
}

LRESULT CALLBACK menu_button_proc(HWND button, UINT message, WPARAM p1, LPARAM p2)
{
    const int index = button_index(button);
    switch (message) {
    case WM_MOUSELEAVE:
        // Only this button's own leave: the pointer may already stand on the next button.
        if (hovered == index) {
            hovered = -1;
            invalidate_buttons();
        }
        break;
    case WM_MOUSEMOVE: {
        POINT at = {static_cast<short>(LOWORD(p2)), static_cast<short>(HIWORD(p2))};
        ClientToScreen(button, &at);
        if (pointer_parked && at.x == parked_at.x && at.y == parked_at.y) break;
        pointer_parked = false;
        if (hovered != index) {
            hovered = index;
            invalidate_buttons();
        }
        TRACKMOUSEEVENT tme;
        ZeroMemory(&tme, sizeof tme);
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = button;
        TrackMouseEvent(&tme);
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        invalidate_buttons();
        break;
    case WM_ERASEBKGND: {
        // The system's owner-drawn button clears itself in the light colour of a plain button
        // before it is drawn, and the screen may show that for a frame (at start, and whenever
        // the buttons show again over the game). The button is drawn whole here instead.
        DRAWITEMSTRUCT record;
        ZeroMemory(&record, sizeof record);
        record.CtlType = ODT_BUTTON;
        record.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
        record.itemAction = ODA_DRAWENTIRE;
        record.itemState = (IsWindowEnabled(button) ? 0 : ODS_DISABLED) | (GetFocus() == button ? ODS_FOCUS : 0);
        record.hwndItem = button;
        record.hDC = reinterpret_cast<HDC>(p1);
        GetClientRect(button, &record.rcItem);
        SendMessageW(GetParent(button), WM_DRAWITEM, record.CtlID, reinterpret_cast<LPARAM>(&record));
        return 1;
    }
    case WM_KEYDOWN:
        switch (p1) {
        case VK_RETURN: {
            // Enter presses the highlighted button, which is this one unless the pointer is
            // over another.
            const int selected = menu_selection();
            HWND target = selected >= 0 && controls[selected] ? controls[selected] : button;
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), 0), 0);
            return 0;
        }
        case VK_ESCAPE:
        case VK_F2:
        case VK_F5:
        case VK_F9:
        case VK_F11:
            SendMessageW(window, WM_KEYDOWN, p1, p2);
            return 0;
        case VK_UP:
            if (index >= 0) menu_step(6);
            return 0;
        case VK_DOWN:
            if (index >= 0) menu_step(1);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return CallWindowProcW(original_button_proc, button, message, p1, p2);
}
