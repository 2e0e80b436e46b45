// Run-time binding to "SDL3.dll" in the program's own folder.
#include "preferences/sdl3_binding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/system_error.h"

namespace {

enum load_state { NOT_TRIED, LOADED, ABSENT };

load_state s_state = NOT_TRIED;
sdl3_api s_real;
HMODULE s_module = nullptr;

bool s_overridden = false;
const sdl3_api* s_override = nullptr;

// Resolves one entry point into its slot; false when the DLL lacks it.
template <class F>
bool resolve(F& slot, const char* name, const char** missing) {
  FARPROC p = GetProcAddress(s_module, name);
  if (!p) {
    if (!*missing) *missing = name;
    return false;
  }
  static_assert(sizeof slot == sizeof p, "function pointers have one size");
  std::memcpy(&slot, &p, sizeof p);
  return true;
}

// Loads SDL3.dll by its full path in the program's folder, so an SDL3.dll elsewhere on the
// search path (system folders, PATH, current directory) is never picked up. The DLL's own
// imports (system DLLs such as VERSION.dll and SETUPAPI.dll) are looked for in its folder and
// in the system folder: searching the program's folder alone would not find them.
HMODULE load_beside_program(void) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return nullptr;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  path += L"SDL3.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool load_real(void) {
  s_module = load_beside_program();
  if (!s_module) {
    std::fprintf(stderr, "[input] SDL3.dll not loaded from beside the program: %s; controllers are off\n",
                 quivra::system_error_text(GetLastError()).c_str());
    return false;
  }
  const char* missing = nullptr;
  bool ok = true;
  ok &= resolve(s_real.SetHint, "SDL_SetHint", &missing);
  ok &= resolve(s_real.Init, "SDL_Init", &missing);
  ok &= resolve(s_real.Quit, "SDL_Quit", &missing);
  ok &= resolve(s_real.PollEvent, "SDL_PollEvent", &missing);
  ok &= resolve(s_real.GetJoysticks, "SDL_GetJoysticks", &missing);
  ok &= resolve(s_real.free, "SDL_free", &missing);
  ok &= resolve(s_real.IsGamepad, "SDL_IsGamepad", &missing);
  ok &= resolve(s_real.GetJoystickGUIDForID, "SDL_GetJoystickGUIDForID", &missing);
  ok &= resolve(s_real.GUIDToString, "SDL_GUIDToString", &missing);
  ok &= resolve(s_real.GetJoystickPathForID, "SDL_GetJoystickPathForID", &missing);
  ok &= resolve(s_real.GetJoystickNameForID, "SDL_GetJoystickNameForID", &missing);
  ok &= resolve(s_real.OpenJoystick, "SDL_OpenJoystick", &missing);
  ok &= resolve(s_real.OpenGamepad, "SDL_OpenGamepad", &missing);
  ok &= resolve(s_real.CloseJoystick, "SDL_CloseJoystick", &missing);
  ok &= resolve(s_real.CloseGamepad, "SDL_CloseGamepad", &missing);
  ok &= resolve(s_real.JoystickConnected, "SDL_JoystickConnected", &missing);
  ok &= resolve(s_real.GetNumJoystickHats, "SDL_GetNumJoystickHats", &missing);
  ok &= resolve(s_real.GetJoystickHat, "SDL_GetJoystickHat", &missing);
  ok &= resolve(s_real.GetNumJoystickAxes, "SDL_GetNumJoystickAxes", &missing);
  ok &= resolve(s_real.GetJoystickAxis, "SDL_GetJoystickAxis", &missing);
  ok &= resolve(s_real.GetNumJoystickButtons, "SDL_GetNumJoystickButtons", &missing);
  ok &= resolve(s_real.GetJoystickButton, "SDL_GetJoystickButton", &missing);
  ok &= resolve(s_real.GetGamepadAxis, "SDL_GetGamepadAxis", &missing);
  ok &= resolve(s_real.GetGamepadButton, "SDL_GetGamepadButton", &missing);
  ok &= resolve(s_real.GetGamepadButtonLabel, "SDL_GetGamepadButtonLabel", &missing);
  const char* optional = nullptr;
  resolve(s_real.GetVersion, "SDL_GetVersion", &optional);
  resolve(s_real.GetError, "SDL_GetError", &optional);
  if (!ok) {
    std::fprintf(stderr, "[input] SDL3.dll beside the program lacks %s; controllers are off\n", missing);
    FreeLibrary(s_module);
    s_module = nullptr;
    return false;
  }
  return true;
}

}  // namespace

const sdl3_api* sdl3_load(void) {
  if (s_overridden) return s_override;
  if (s_state == NOT_TRIED) s_state = load_real() ? LOADED : ABSENT;
  return s_state == LOADED ? &s_real : nullptr;
}

void sdl3_override(const sdl3_api* api) {
  s_overridden = true;
  s_override = api;
}

void sdl3_use_real(void) {
  s_overridden = false;
  s_override = nullptr;
}
