// Development tool: opens the preferences window over a plain 1060 x 700 window on each of its
// six pages and writes what is on screen to prefs-page-N.bmp in the current folder, to look at
// the pages without the whole program. Not a test; run it by hand under Wine.
#include "preferences/prefs_window.h"
#include "preferences/controller.h"
#include "preferences/prefs_internal.h"
#include "preferences/settings.h"
#include "prefs_pump.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

LRESULT CALLBACK owner_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Copies the window's client area into a 24-bit bitmap and writes it out. Returns false if the
// file cannot be opened or a write falls short.
bool write_bmp(const char* name, HWND window) {
  RECT r;
  GetClientRect(window, &r);
  const int w = r.right, h = r.bottom;
  HDC source = GetDC(window);
  HDC dc = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A positive height gives bottom-up rows, the usual order in a BMP file, so the bits are written
  // out unchanged.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, w, h, source, 0, 0, SRCCOPY);
  // GDI may batch drawing calls; the copy must be finished before bits is read directly.
  GdiFlush();
  // BMP rows are padded to a multiple of 4 bytes: a width of 1060 gives 3180, already a multiple,
  // while 1061 would give 3183, rounded up to 3184.
  const int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + stride * h;
  FILE* f = std::fopen(name, "wb");
  bool ok = f && std::fwrite(&file, sizeof file, 1, f) == 1 &&
            std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
            std::fwrite(bits, static_cast<size_t>(stride) * h, 1, f) == 1;
  if (f) std::fclose(f);
  // A bitmap cannot be deleted while selected into a device context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(window, source);
  return ok;
}

}  // namespace

// Shows and captures the pages one after another. A failed capture is only printed; the exit code
// stays 0.
int main() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = owner_procedure;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"PrefsPreviewOwner";
  RegisterClassW(&wc);
  RECT r = {0, 0, 1060, 700};
  // Grows the rectangle so the client area, not the whole window, is 1060 x 700. Its left and top
  // become negative, hence the subtractions below.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND owner = CreateWindowExW(0, L"PrefsPreviewOwner", L"preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                               0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  input_init();
  input_update();
  preferences live;
  preferences_defaults(&live);
  for (int page = 0; page < 6; ++page) {
    preferences_open(owner, &live, page);
    // Messages must be handled here, or the page would not be painted before the capture.
    pump_for(400);
    char name[32];
    std::snprintf(name, sizeof name, "prefs-page-%d.bmp", page);
    std::printf("%s %s\n", name, write_bmp(name, owner) ? "written" : "FAILED");
    SendMessageW(prefs::dialog, WM_COMMAND, 2, 0);
    // Waits for the window to close before the next page opens, but gives up after 100 rounds so
    // the tool cannot hang here.
    for (int i = 0; i < 100 && preferences_active(); ++i) pump_for(10);
  }
  input_close();
  DestroyWindow(owner);
  return 0;
}
