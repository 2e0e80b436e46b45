// The game view (the console picture toned, framed and stretched into the presentation buffer,
// with the on-screen pause button) and the switch to and from borderless full screen.
#include "frontend/app.h"
#include "frontend/present.h"

int32_t full_screen;

namespace {

// The framed window's placement while full screen is shown.
WINDOWPLACEMENT placement = {sizeof(WINDOWPLACEMENT), 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}};
// The toned copy of the picture that is stretched onto the buffer.
uint32_t display[256 * 192];

// Positions are plain pixels measured from the right edge, so the button keeps its size however
// far the picture is stretched.
void draw_pause_button(HDC dc, int32_t width)
{
    HBRUSH fill = CreateSolidBrush(console_pause_hover ? RGB(146, 34, 43) : RGB(12, 31, 26));
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(211, 184, 112));
    HBRUSH bars = CreateSolidBrush(RGB(255, 225, 159));
    HGDIOBJ old_brush = SelectObject(dc, fill);
    HGDIOBJ old_pen = SelectObject(dc, outline);
    RoundRect(dc, width - 48, 14, width - 14, 48, 10, 10);
    RECT left = {width - 37, 24, width - 33, 39};
    RECT right = {width - 29, 24, width - 25, 39};
    FillRect(dc, &left, bars);
    FillRect(dc, &right, bars);
    // The old pen and brush go back first, because GDI does not delete an object that is still
    // selected into a device context.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(bars);
    DeleteObject(outline);
    DeleteObject(fill);
}

} // namespace

void paint_content(HDC dc, int32_t width, int32_t height)
{
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, background);

    video_rect dst, src;
    video_destination(&dst, width, height, cfg.aspect, cfg.scale, &src);
    // The rectangle is empty when the client area has no size. Only the background is then
    // painted, without the button or the notification.
    if (dst.right <= dst.left || dst.bottom <= dst.top) return;

    present_tone(framebuffer, display, cfg.brightness, cfg.scanlines);
    SetStretchBltMode(dc, cfg.filter ? HALFTONE : COLORONCOLOR);
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 256;
    bi.bmiHeader.biHeight = -192; // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left, src.top,
                  src.right - src.left, src.bottom - src.top, display, &bi, DIB_RGB_COLORS, SRCCOPY);

    draw_pause_button(dc, width);
    draw_notification(dc, width, height);
}

int32_t toggle_fullscreen()
{
    if (!full_screen) {
        placement.length = sizeof placement;
        // The placement must be read while the window still has its frame. Taken after the switch,
        // it would hold the monitor-sized rectangle and there would be nothing to go back to.
        GetWindowPlacement(window, &placement);
        MONITORINFO info;
        ZeroMemory(&info, sizeof info);
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
        const RECT& m = info.rcMonitor;
        // This call replaces the whole style, so WS_VISIBLE has to be named again for the window
        // to stay marked as shown.
        SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
        // SWP_FRAMECHANGED makes the system recompute the frame; without it the old border could
        // linger after the style change.
        SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
        SetWindowPlacement(window, &placement);
        // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; the call only applies the
        // restored frame style.
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    full_screen = full_screen ? 0 : 1;
    cfg.fullscreen = full_screen;
    // The result is that of storing the settings, not of the switch, which has already happened by
    // now.
    return save_settings();
}
