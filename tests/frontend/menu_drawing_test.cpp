// The drawn menu in-process: the screen drawn into a memory bitmap at known client sizes (the
// pause menu's thumbnail and frame, the status line's colour, the particles), the buttons'
// drawing states, the column's placement and slide-in, and the notification box.
#include "frontend/app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t rgb(int r, int g, int b)
{
    return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

std::string hex(uint32_t c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buf;
}

// A top-down 32-bit memory bitmap with a device context, read back as 0x00RRGGBB.
struct surface {
    int w = 0, h = 0;
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;

    surface(const surface&) = delete;
    surface& operator=(const surface&) = delete;
    surface(int width, int height) : w(width), h(height)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        BITMAPINFO bi;
        ZeroMemory(&bi, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bmp);
        ReleaseDC(nullptr, screen);
    }
    ~surface()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    uint32_t at(int x, int y)
    {
        GdiFlush();
        return bits[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
    }
    // How many pixels of exactly `colour` lie in [x0, x1) x [y0, y1).
    int count(uint32_t colour, int x0, int y0, int x1, int y1)
    {
        GdiFlush();
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((bits[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == colour) ++n;
        return n;
    }
    // Keeps the picture beside the test's output for a person to look at.
    void save(const char* name)
    {
        GdiFlush();
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof ih;
        ih.biWidth = w;
        ih.biHeight = -h;
        ih.biPlanes = 1;
        ih.biBitCount = 32;
        ih.biCompression = BI_RGB;
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = fh.bfOffBits + static_cast<DWORD>(w) * static_cast<DWORD>(h) * 4;
        FILE* f = std::fopen(name, "wb");
        if (!f) return;
        std::fwrite(&fh, sizeof fh, 1, f);
        std::fwrite(&ih, sizeof ih, 1, f);
        std::fwrite(bits, 4, static_cast<size_t>(w) * h, f);
        std::fclose(f);
    }
};

const uint32_t SCREEN = rgb(7, 16, 33);
const uint32_t FRAME = rgb(239, 198, 106);
const uint32_t PICTURE = rgb(200, 40, 90);
const uint32_t LARGE_PARTICLE = rgb(255, 235, 162);
const uint32_t SMALL_PARTICLE = rgb(237, 199, 102);
const uint32_t STATUS_READY = rgb(175, 220, 159);
const uint32_t LIGHT = rgb(235, 247, 255);
const uint32_t ACCENT = rgb(30, 195, 238);
const uint32_t TAGLINE = rgb(193, 214, 189);
const uint32_t HINT = rgb(155, 180, 158);

std::vector<uint32_t> flat_picture()
{
    return std::vector<uint32_t>(256 * 192, PICTURE);
}

// The pause menu's thumbnail: the frame fills the design rectangle (797, 333)-(1211, 649) and
// the whole picture is stretched onto x = MulDiv(803, W, 1280), y = MulDiv(339, H, 720), width
// MulDiv(402, W, 1280), height MulDiv(304, H, 720), whatever the window's shape.
TEST(MenuScreen, PauseMenuThumbnailAtKnownPixels)
{
    struct edges {
        int w, h;
        int frame_l, frame_t, frame_r, frame_b;
        int pic_l, pic_t, pic_r, pic_b;
    };
    const edges sizes[] = {
        {1280, 720, 797, 333, 1211, 649, 803, 339, 1205, 643},
        {1920, 1080, 1196, 500, 1817, 974, 1205, 509, 1808, 965},
        {960, 720, 598, 333, 908, 649, 602, 339, 904, 643}, // a tall window: the picture is stretched
    };
    std::vector<uint32_t> picture = flat_picture();
    for (const auto& e : sizes) {
        SCOPED_TRACE(std::to_string(e.w) + "x" + std::to_string(e.h));
        surface s(e.w, e.h);
        theme_render(s.dc, e.w, e.h, 1, picture.data(), 1, 2);
        if (e.w == 1280) s.save("menu-drawing-paused.bmp");
        const int mx = (e.pic_l + e.pic_r) / 2, my = (e.pic_t + e.pic_b) / 2;
        struct point {
            const char* what;
            int x, y;
            uint32_t colour;
        };
        const point points[] = {
            {"background", 5, 5, SCREEN},
            {"picture centre", mx, my, PICTURE},
            {"picture, first column", e.pic_l, my, PICTURE},
            {"picture, last column", e.pic_r - 1, my, PICTURE},
            {"picture, first row", mx, e.pic_t, PICTURE},
            {"picture, last row", mx, e.pic_b - 1, PICTURE},
            {"frame left of the picture", e.pic_l - 1, my, FRAME},
            {"frame right of the picture", e.pic_r, my, FRAME},
            {"frame above the picture", mx, e.pic_t - 1, FRAME},
            {"frame below the picture", mx, e.pic_b, FRAME},
            {"frame, first column", e.frame_l, my, FRAME},
            {"frame, last column", e.frame_r - 1, my, FRAME},
            {"frame, first row", mx, e.frame_t, FRAME},
            {"frame, last row", mx, e.frame_b - 1, FRAME},
            {"left of the frame", e.frame_l - 1, my, SCREEN},
            {"right of the frame", e.frame_r, my, SCREEN},
            {"above the frame", mx, e.frame_t - 1, SCREEN},
            {"below the frame", mx, e.frame_b, SCREEN},
        };
        for (const auto& p : points) EXPECT_EQ(hex(s.at(p.x, p.y)), hex(p.colour)) << p.what << " at " << p.x << "," << p.y;

        // No particles in the pause menu, anywhere on the screen.
        EXPECT_EQ(s.count(LARGE_PARTICLE, 0, 0, e.w, e.h), 0);
        EXPECT_EQ(s.count(SMALL_PARTICLE, 0, 0, e.w, e.h), 0);
    }
}

int sx(int x, int w) { return MulDiv(x, w, 1280); }
int sy(int y, int h) { return MulDiv(y, h, 720); }

// Each text is drawn in its own colour inside its own design rectangle, and nowhere else in
// that colour; the status line's colour follows the cartridge, also in the pause menu.
TEST(MenuScreen, TextColoursStayInTheirRectangles)
{
    struct text_area {
        const char* what;
        uint32_t colour;
        int l, t, r, b;
    };
    const int w = 1280, h = 720;
    std::vector<uint32_t> picture = flat_picture();
    for (int paused_menu : {0, 1}) {
        for (int ready : {0, 1}) {
            SCOPED_TRACE("paused " + std::to_string(paused_menu) + ", ready " + std::to_string(ready));
            surface s(w, h);
            theme_render(s.dc, w, h, paused_menu, picture.data(), ready, 1);
            if (!paused_menu && ready) s.save("menu-drawing-idle.bmp");
            const text_area areas[] = {
                {"RECOMPILED", ACCENT, 82, 184, 612, 228},
                {"tagline", TAGLINE, 82, 242, 552, 270},
                {"key hint", HINT, 82, 694, 882, 714},
                {"status line", ready ? STATUS_READY : LIGHT, 82, 665, 842, 690},
            };
            for (const auto& a : areas) {
                int inside = s.count(a.colour, sx(a.l, w), sy(a.t, h), sx(a.r, w), sy(a.b, h));
                EXPECT_GT(inside, 20) << a.what << " not drawn in its colour";
            }
            // The status line's ready colour appears nowhere without a ready cartridge.
            if (!ready) {
                EXPECT_EQ(s.count(STATUS_READY, 0, 0, w, h), 0);
            }
            // The light colour of the title, the caption and the not-ready status line stays
            // inside their rectangles: nothing light below the title and above the status line
            // on the left.
            EXPECT_EQ(s.count(LIGHT, 0, sy(275, h), sx(780, w), sy(660, h)), 0);
            EXPECT_GT(s.count(LIGHT, sx(75, w), sy(78, h), sx(695, w), sy(188, h)), 500) << "title";
            int caption = s.count(LIGHT, sx(798, w), sy(297, h), sx(1212, w), sy(325, h));
            if (paused_menu) {
                EXPECT_GT(caption, 20) << "AVENTURA PAUSADA";
            } else {
                EXPECT_EQ(caption, 0);
            }
            if (!paused_menu) {
                // The particles stay in the right-hand area between design y 140 and 670
                // (plus their own size and sway).
                int particles = s.count(LARGE_PARTICLE, 0, 0, w, h) + s.count(SMALL_PARTICLE, 0, 0, w, h);
                EXPECT_GT(particles, 0) << "no particles";
                int outside = s.count(LARGE_PARTICLE, 0, 0, 640, h) + s.count(SMALL_PARTICLE, 0, 0, 640, h) +
                              s.count(LARGE_PARTICLE, 0, 0, w, 135) + s.count(SMALL_PARTICLE, 0, 0, w, 135);
                EXPECT_EQ(outside, 0);
            }
        }
    }
    // A size below one pixel draws nothing.
    surface s(16, 16);
    RECT all = {0, 0, 16, 16};
    FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    theme_render(s.dc, 0, 16, 0, nullptr, 1, 1);
    theme_render(s.dc, 16, 0, 0, nullptr, 1, 1);
    EXPECT_EQ(hex(s.at(8, 8)), hex(rgb(255, 255, 255)));
}

// A parent window with a client area of w x h and as many buttons as the menu has.
struct menu_window {
    HWND parent = nullptr;
    HWND buttons[MENU_BUTTONS] = {};

    menu_window(int w, int h)
    {
        WNDCLASSW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FerevMenuParent";
        RegisterClassW(&wc);
        RECT r = {0, 0, w, h};
        AdjustWindowRect(&r, WS_POPUP, FALSE);
        parent = CreateWindowExW(0, L"FerevMenuParent", L"", WS_POPUP, 0, 0, r.right - r.left, r.bottom - r.top,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        for (int i = 0; i < MENU_BUTTONS; ++i)
            buttons[i] = CreateWindowExW(0, L"BUTTON", L"Configurações", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 10,
                                         10, parent, nullptr, wc.hInstance, nullptr);
    }
    ~menu_window() { DestroyWindow(parent); }
    RECT rect_of(int i)
    {
        RECT r;
        GetWindowRect(buttons[i], &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

TEST(MenuLayout, ColumnSlidesInThenStandsAtItsPlace)
{
    struct size_case {
        int w, h;
    };
    for (const auto& c : {size_case{1280, 720}, size_case{1920, 1080}, size_case{1024, 640}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        menu_window m(c.w, c.h);
        RECT client;
        GetClientRect(m.parent, &client);
        ASSERT_EQ(client.right, c.w);
        ASSERT_EQ(client.bottom, c.h);

        // Right after the clock starts the column stands between design x 76 and 104.
        const DWORD before = GetTickCount();
        theme_init();
        theme_layout(m.parent, m.buttons, MENU_BUTTONS);
        const DWORD took = GetTickCount() - before;
        RECT first = m.rect_of(0);
        EXPECT_LE(first.left, sx(104, c.w));
        if (took < 200) {
            EXPECT_GT(first.left, sx(76, c.w)) << "no slide-in";
        }

        Sleep(300);
        theme_layout(m.parent, m.buttons, MENU_BUTTONS);
        for (int i = 0; i < MENU_BUTTONS; ++i) {
            RECT r = m.rect_of(i);
            EXPECT_EQ(r.left, sx(76, c.w)) << i;
            EXPECT_EQ(r.top, sy(280 + 49 * i, c.h)) << i;
            EXPECT_EQ(r.right - r.left, sx(410, c.w)) << i;
            EXPECT_EQ(r.bottom - r.top, sy(44, c.h)) << i;
        }
        // Only the first `count` buttons move.
        const int last = MENU_BUTTONS - 1;
        SetWindowPos(m.buttons[last], nullptr, 3, 4, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
        theme_layout(m.parent, m.buttons, last);
        EXPECT_EQ(m.rect_of(last).left, 3);
    }
}

// One button drawn into a memory bitmap of its own size over the screen behind it.
std::unique_ptr<surface> draw_button(menu_window& m, int index, UINT state, int highlighted)
{
    RECT r = m.rect_of(index);
    auto s = std::make_unique<surface>(r.right - r.left, r.bottom - r.top);
    DRAWITEMSTRUCT item;
    ZeroMemory(&item, sizeof item);
    item.CtlType = ODT_BUTTON;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = m.buttons[index];
    item.hDC = s->dc;
    item.rcItem = {0, 0, s->w, s->h};
    theme_button(&item, highlighted, index);
    return s;
}

// The notice after a stop at an untranslated stretch, over the menu of the smallest window
// (client 1008 wide), in a font as tall as the notification's on Windows ("Segoe UI" asked at
// -18 is 24 pixels a line there; this display's stand-in for it is shorter). The box's 80 pixels
// of text room below y = height - 146 hold three such lines, the notice needs more: the box
// grows upwards until every line shows, its bottom staying at height - 42.
TEST(Notification, TheBoxHoldsEveryLineOfTheStopNotice)
{
    const int w = 1008, h = 720;
    const wchar_t text[] =
        L"Este trecho ainda não foi traduzido. A partida foi interrompida e os detalhes foram registrados em "
        L"runtime.log. O roteiro de entradas fica em coverage-last-route.txt quando possível. Seus saves existentes "
        L"foram preservados.";
    surface s(w, h);
    HFONT tall = nullptr;
    for (int height = 18; height <= 30 && !tall; ++height) {
        HFONT f = CreateFontW(-height, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
        HGDIOBJ old = SelectObject(s.dc, f);
        TEXTMETRICW tm;
        GetTextMetricsW(s.dc, &tm);
        SelectObject(s.dc, old);
        if (tm.tmHeight >= 24)
            tall = f;
        else
            DeleteObject(f);
    }
    ASSERT_NE(tall, nullptr);
    const HFONT program_font = font;
    font = tall;
    running = paused = 0;
    RECT fill = {0, 0, w, h};
    FillRect(s.dc, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    show_notification(text);
    draw_notification(s.dc, w, h);
    font = program_font;

    // The room the text needs in that font at the box's width less the insets.
    const int left = w * 45 / 100, right = w - 32;
    HGDIOBJ old = SelectObject(s.dc, tall);
    RECT need = {0, 0, right - left - 36, 0};
    DrawTextW(s.dc, text, -1, &need, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(s.dc, old);
    DeleteObject(tall);
    ASSERT_GT(need.bottom, 80) << "the notice fits the box as it stands: no case for growing";

    const uint32_t outline = rgb(255, 205, 91);
    const int probe = (left + right) / 2;
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        if (s.at(probe, y) == outline) {
            if (top < 0) top = y;
            bottom = y;
        }
    s.save("notification-stop.bmp");
    ASSERT_GE(top, 0) << "no box";
    EXPECT_EQ(bottom, h - 42 - 1) << "the box's bottom moved";
    EXPECT_GE(bottom - top + 1 - 24, need.bottom) << "the box is " << bottom - top + 1 << " high; the text needs "
                                                  << need.bottom;
}

TEST(MenuButtons, FillOutlineLabelNumberAndChevronByState)
{
    const int w = 1280, h = 720;
    menu_window m(w, h);
    theme_init();
    Sleep(300);
    theme_layout(m.parent, m.buttons, MENU_BUTTONS);
    surface screen(w, h);
    theme_render(screen.dc, w, h, 0, nullptr, 1, 1);
    // Each case uses a button index of its own: the first drawing of a button jumps straight
    // to its target level (its last drawing was long ago).
    struct button_case {
        const char* what;
        int index;
        UINT state;
        int highlighted;
        uint32_t fill;          // 0xFFFFFFFF: no fill, the screen shows through
        uint32_t label;         // label colour
        uint32_t number;        // number colour
        bool chevron;
    };
    const uint32_t NONE = 0xFFFFFFFFu;
    const button_case cases[] = {
        {"highlighted", 0, 0, 1, rgb(10, 84, 138), LIGHT, ACCENT, true},
        {"plain", 1, 0, 0, NONE, rgb(231, 234, 206), rgb(119, 159, 135), false},
        {"disabled, though highlighted", 2, ODS_DISABLED, 1, NONE, rgb(102, 124, 115), rgb(119, 159, 135), false},
        {"pressed", 3, ODS_SELECTED, 0, rgb(8, 73, 132), LIGHT, ACCENT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto drawn = draw_button(m, c.index, c.state, c.highlighted);
        surface& s = *drawn;
        ASSERT_EQ(s.w, 410);
        ASSERT_EQ(s.h, 44);
        // Inside the label's right end and the chevron's left there is only fill or screen.
        const uint32_t inside = c.fill == NONE ? SCREEN : c.fill;
        EXPECT_EQ(hex(s.at(300, 8)), hex(inside));
        EXPECT_EQ(hex(s.at(8, 36)), hex(inside));
        // The outline (a pen 2 pixels wide) runs along the rounded rectangle's straight edges.
        if (c.fill != NONE) {
            EXPECT_GT(s.count(ACCENT, 200, 0, 201, 3), 0) << "top edge";
            EXPECT_GT(s.count(ACCENT, 200, 41, 201, 44), 0) << "bottom edge";
            EXPECT_GT(s.count(ACCENT, 0, 22, 3, 23), 0) << "left edge";
            EXPECT_GT(s.count(ACCENT, 407, 22, 410, 23), 0) << "right edge";
        } else {
            EXPECT_EQ(s.count(ACCENT, 0, 0, 410, 44), 0) << "outline or chevron without a highlight";
        }
        // The label, in (40, 0)-(368, 44); the number "0n" in (14, 0)-(34, 44).
        EXPECT_GT(s.count(c.label, 40, 0, 368, 44), 10) << "label colour";
        EXPECT_GT(s.count(c.number, 14, 0, 34, 44), 3) << "number colour";
        // The chevron: m = 410 - 24 = 386, through (381, 17), (386, 22) and (381, 27).
        int chevron = s.count(ACCENT, 376, 12, 392, 33);
        if (c.chevron) {
            EXPECT_GT(chevron, 8);
        } else {
            EXPECT_EQ(chevron, 0);
        }
    }

    // A button not drawn for 110 ms or more goes straight to its new level.
    EXPECT_EQ(hex(draw_button(m, 4, 0, 1)->at(300, 8)), hex(rgb(10, 84, 138)));
    Sleep(150);
    EXPECT_EQ(hex(draw_button(m, 4, 0, 0)->at(300, 8)), hex(SCREEN));
}

} // namespace
