// The main window: its procedure, the main loop that starts and ends game sessions, the
// message pump with the controller's menu navigation, pausing, the preferences entry points
// and the timed notification.
#include "frontend/app.h"

#include <algorithm>
#include <cwchar>

#include "frontend/game_session.h"
#include "frontend/slot.h"
#include "runtime/glue.h"

int64_t deadline;
wchar_t notification[NOTIFICATION_UNITS];
uint64_t notification_until;
int32_t console_pause_hover;
uint8_t console_pause_pulse;
int32_t hovered = -1;
int32_t slot = 1;

namespace {

// The presentation buffer: every paint of the main window draws here first.
offscreen presentation;

int64_t counter_now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

int control_id(HWND h)
{
    return h ? GetDlgCtrlID(h) : 0;
}

void send_command(int id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

int index_of_control(HWND h)
{
    for (int i = 0; i < MENU_BUTTONS; ++i)
        if (h && controls[i] == h) return i;
    return -1;
}

void make_presentation(HDC dc, int32_t w, int32_t h)
{
    offscreen_fit(&presentation, dc, w, h);
}

// The menu screen shows when no session runs and while it is paused.
bool menu_screen_showing()
{
    return !running || paused;
}

// Draws the whole client area into `dc`: the menu screen or the game view, through the
// presentation buffer.
void paint_into(HWND hwnd, HDC dc)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    int32_t w = rc.right - rc.left;
    int32_t h = rc.bottom - rc.top;
    if (w > 0 && h > 0) {
        make_presentation(dc, w, h);
        if (menu_screen_showing()) {
            theme_render(presentation.dc, w, h, paused, framebuffer, rom_ready, slot);
            draw_notification(presentation.dc, w, h);
        } else {
            paint_content(presentation.dc, w, h);
        }
        BitBlt(dc, 0, 0, w, h, presentation.dc, 0, 0, SRCCOPY);
    }
}

void on_paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paint_into(hwnd, dc);
    EndPaint(hwnd, &ps);
}

// The button the menu starts from: "Jogar" with a ready cartridge, else "Selecionar ROM".
HWND first_button()
{
    return controls[rom_ready ? MENU_PLAY : MENU_SELECT_ROM];
}

void on_command(int id)
{
    switch (id) {
    case CMD_SELECT_ROM:
        if (!running) choose_rom();
        break;
    case CMD_PLAY:
        if (!running && rom_ready) {
            rom_ready = validate_rom(rom_path);
            if (rom_ready) {
                pending_load[0] = L'\0';
                start_requested = 1;
            } else {
                navigation();
                // "Jogar" and "Continuar" are disabled now. When one of them held the focus, the
                // system took it away and no window gets the keys: the focus goes where the menu
                // starts without a cartridge. Any other holder keeps it.
                HWND focus = GetFocus();
                if (!focus || !IsWindowEnabled(focus)) SetFocus(first_button());
            }
        }
        break;
    case CMD_TOGGLE_PAUSE:
        if (running) set_paused(!paused);
        break;
    case CMD_SAVE:
        if (running) {
            set_paused(1);
            save_game();
        }
        break;
    case CMD_LOAD:
        if (running) set_paused(1);
        load_game();
        break;
    case CMD_CONTROLS:
        settings(0);
        break;
    case CMD_QUIT:
        quitting = 1;
        break;
    case CMD_FULLSCREEN:
        if (!toggle_fullscreen()) tell_settings_not_written();
        break;
    case CMD_SETTINGS:
        settings(1);
        break;
    case CMD_ABOUT:
        settings(3);
        break;
    default:
        break;
    }
}

void on_key_down(WPARAM key, LPARAM p2)
{
    if (p2 & (1L << 30)) return; // auto-repeat: only the first key-down acts
    const bool playing = running && !paused;
    if (playing && static_cast<int32_t>(key) == cfg.keys[6]) {
        console_pause_pulse = 1;
        return;
    }
    switch (key) {
    case VK_RETURN:
        if (!playing) send_command(control_id(first_button()));
        break;
    case VK_ESCAPE:
        send_command(CMD_TOGGLE_PAUSE);
        break;
    case VK_UP:
        if (!playing) SetFocus(controls[MENU_BUTTONS - 1]);
        break;
    case VK_DOWN:
        if (!playing) SetFocus(first_button());
        break;
    case VK_F2:
        send_command(CMD_CONTROLS);
        break;
    case VK_F5:
        send_command(CMD_SAVE);
        break;
    case VK_F9:
        send_command(CMD_LOAD);
        break;
    case VK_F11:
        send_command(CMD_FULLSCREEN);
        break;
    default:
        break;
    }
}

bool in_pause_button(HWND hwnd, LPARAM p2)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    int32_t w = rc.right;
    int32_t x = static_cast<int32_t>(LOWORD(p2));
    int32_t y = static_cast<int32_t>(HIWORD(p2));
    return x > w - 48 && x < w - 14 && y >= 14 && y <= 47;
}

// "Concluir": the settings are applied whole, whatever the player changed. The framed window
// takes the size the settings give (a window resized by hand goes back to it), and the audio
// output is opened again, so that a device that failed before (headphones plugged in since) is
// tried anew.
void on_preferences_applied()
{
    input_select(cfg.device);
    input_configure(cfg.buttons);
    input_set_deadzone(cfg.deadzone);
    input_update();
    if ((cfg.fullscreen != 0) != (full_screen != 0)) toggle_fullscreen();
    if (!full_screen) {
        int32_t cw = 0, ch = 0;
        window_client_size(cfg, &cw, &ch);
        RECT r = {0, 0, cw, ch};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    audio_apply_settings();
    if (!save_settings()) tell_settings_not_written();
    InvalidateRect(window, nullptr, FALSE);
}

// Steps 7 and 8 of the main loop: the run itself and what follows it.
void run_session()
{
    for (int i = 0; i < MENU_BUTTONS; ++i)
        if (controls[i]) ShowWindow(controls[i], SW_HIDE);
    SetFocus(window);
    running = 1;
    paused = 0;
    glue_init(0, 0);
    glue_require_native(1);
    glue_set_audio_sink(audio_sink);
    glue_set_frame_callback(frame);
    // A loaded save's frames before its target are replayed unseen: not drawn, sound unheard.
    glue_set_unseen_until(movie.target_frame);
    audio_open();
    deadline = counter_now();
    glue_run_step();

    audio_close();
    running = 0;
    if (glue_dispatch_miss_count() != 0) save_coverage_route();
    if (restart_requested) {
        if (restart_process()) {
            quitting = 1;
        } else {
            // The run has stopped: the menu shows the ended state with the failure notice.
            restart_requested = 0;
            session_ended = 1;
            paused = 0;
            navigation();
            InvalidateRect(window, nullptr, FALSE);
            show_notification(L"Não foi possível reiniciar para carregar o save.");
        }
    } else if (!quitting) {
        session_ended = 1;
        paused = 0;
        navigation();
        InvalidateRect(window, nullptr, FALSE);
        if (glue_dispatch_miss_count() != 0)
            show_notification(L"Este trecho ainda não foi traduzido. A partida foi interrompida e os detalhes "
                              L"foram registrados em runtime.log. O roteiro de entradas fica em "
                              L"coverage-last-route.txt quando possível. Seus saves existentes foram preservados.");
        else
            show_notification(L"A partida terminou. Você pode iniciar uma nova sessão pelo menu.");
    }
}

} // namespace

void release_presentation()
{
    offscreen_free(&presentation);
}

void show_notification(const wchar_t* text)
{
    std::wcsncpy(notification, text, NOTIFICATION_UNITS - 1);
    notification[NOTIFICATION_UNITS - 1] = L'\0';
    notification_until = GetTickCount64() + 9000;
    if (window) InvalidateRect(window, nullptr, FALSE);
}

void draw_notification(HDC dc, int32_t width, int32_t height)
{
    if (!notification[0] || GetTickCount64() >= notification_until) return;
    const bool menu_showing = menu_screen_showing();
    RECT box = {menu_showing ? width * 45 / 100 : 32, height - 146, width - 32, height - 42};
    // A text longer than the box's lines makes the box grow upwards, so that its last line
    // shows too (the notice after a stop at an untranslated stretch has four or five lines).
    HGDIOBJ measure_font = SelectObject(dc, font);
    RECT need = {box.left + 18, 0, box.right - 18, 0};
    DrawTextW(dc, notification, -1, &need, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, measure_font);
    const LONG text_height = need.bottom - need.top;
    if (text_height > box.bottom - box.top - 24) box.top = std::max<LONG>(8, box.bottom - 24 - text_height);
    HBRUSH brush = CreateSolidBrush(RGB(12, 31, 26));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 205, 91));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    RoundRect(dc, box.left, box.top, box.right, box.bottom, 14, 14);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);

    HGDIOBJ old_font = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 242, 208));
    SetBkMode(dc, TRANSPARENT);
    RECT text = {box.left + 18, box.top + 12, box.right - 18, box.bottom - 12};
    DrawTextW(dc, notification, -1, &text, DT_WORDBREAK | DT_END_ELLIPSIS);
    SelectObject(dc, old_font);
}

void set_paused(int32_t p)
{
    if (paused == p) return;
    paused = p;
    audio_set_paused(p);
    deadline = counter_now();
    InvalidateRect(window, nullptr, FALSE);
    navigation();
    if (!p) SetFocus(window);
}

void settings(int32_t page)
{
    if (running && !paused) {
        paused = 1;
        audio_set_paused(1);
        deadline = counter_now();
        InvalidateRect(window, nullptr, FALSE);
        navigation();
    }
    preferences_open(window, &cfg, page);
    navigation();
}

void pump()
{
    static uint16_t prior;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitting = 1;
            return;
        }
        if (preferences_route(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    input_update();
    uint16_t s = GetForegroundWindow() == window ? static_cast<uint16_t>(input_read() >> 16) : 0;
    uint16_t pressed = static_cast<uint16_t>(s & ~prior);
    const bool prefs_open = preferences_active() != 0;

    if (!prefs_open && !running && (pressed & 0x40) && rom_ready) send_command(CMD_PLAY);
    if (!prefs_open && running && (pressed & 0x80)) {
        set_paused(!paused);
        prior = s;
        return;
    }
    if ((!running || paused) && !prefs_open) {
        // The current button is the focused one; with none focused, where the menu starts.
        int current = -1;
        for (int i = 0; i < MENU_BUTTONS; ++i)
            if (controls[i] && GetFocus() == controls[i]) current = i;
        if (current < 0) current = rom_ready ? MENU_PLAY : MENU_SELECT_ROM;
        if (pressed & 0x03) {
            const int step = (pressed & 0x01) ? MENU_BUTTONS - 1 : 1;
            int target = current;
            for (int k = 1; k < MENU_BUTTONS; ++k) {
                const int candidate = (current + step * k) % MENU_BUTTONS;
                if (controls[candidate] && IsWindowEnabled(controls[candidate])) {
                    target = candidate;
                    break;
                }
            }
            if (controls[target]) SetFocus(controls[target]);
            current = target;
        }
        if ((pressed & 0x10) && controls[current] && IsWindowEnabled(controls[current]))
            send_command(control_id(controls[current]));
        if ((pressed & 0xA0) && running && paused) set_paused(0);
    }
    prior = s;
}

void main_loop()
{
    for (;;) {
        pump();
        if (!start_requested) {
            Sleep(10);
            if (quitting) break;
            continue;
        }
        start_requested = 0;
        if (session_ended) {
            if (restart_process()) {
                quitting = 1;
                break;
            }
            show_notification(L"Não foi possível iniciar uma nova sessão.");
        } else if (!validate_rom(rom_path)) {
            show_notification(L"Escolha a ROM correta para iniciar.");
        } else if (pending_load[0] && !replay_load(pending_load)) {
            show_notification(L"Save inválido ou incompatível.");
            pending_load[0] = L'\0';
        } else if (!glue_load_rom_wide(rom_path)) {
            show_notification(L"Falha ao ler a ROM.");
        } else {
            run_session();
            Sleep(10);
        }
        if (quitting) break;
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM p1, LPARAM p2)
{
    switch (message) {
    case WM_SIZE:
        if (controls[0]) theme_layout(window, controls, MENU_BUTTONS);
        preferences_resize();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        if (running && !preferences_active() && !IsChild(window, reinterpret_cast<HWND>(p1))) set_paused(1);
        return 0;
    case WM_PAINT:
        on_paint(hwnd);
        return 0;
    case WM_CLOSE:
        quitting = 1;
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers the whole client area
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(p2);
        info->ptMinTrackSize.x = 1024;
        info->ptMinTrackSize.y = 640;
        return 0;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(p2);
        int index = index_of_control(item->hwndItem);
        if (index < 0) return 0;
        if (preferences_active()) return 1;
        // The button under the pointer is lit; with none under it, the focused one, or "Jogar"
        // while the main window itself has the focus.
        const HWND focus = GetFocus();
        const bool lit = hovered >= 0 ? hovered == index
                                      : focus == item->hwndItem || (index == 0 && focus == window);
        theme_button(item, lit ? 1 : 0, index);
        return 1;
    }
    case WM_KEYDOWN:
        on_key_down(p1, p2);
        return 0;
    case WM_COMMAND:
        on_command(LOWORD(p1));
        return 0;
    case WM_TIMER:
        if ((running && !paused) || preferences_active()) return 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        for (int i = 0; i < MENU_BUTTONS; ++i)
            if (controls[i]) InvalidateRect(controls[i], nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        console_pause_hover = in_pause_button(hwnd, p2) ? 1 : 0;
        return 0;
    case WM_LBUTTONUP:
        if (running && !paused && !preferences_active() && in_pause_button(hwnd, p2)) console_pause_pulse = 1;
        return 0;
    case WM_PREFERENCES_APPLIED:
        on_preferences_applied();
        return 0;
    case WM_PREFERENCES_CLOSED:
        navigation();
        SetFocus((rom_ready || running) ? controls[MENU_PLAY] : controls[MENU_SELECT_ROM]);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, p1, p2);
    }
}
