/* A stand-in "SDL3.dll" placed beside a copy of the program: one plain joystick (no gamepad
 * mapping) with one hat and eight buttons, whose state a test program writes into the shared
 * memory block named NAV_PAD_BLOCK while the program runs. Without that block no controller
 * is connected. Plain C so that the DLL needs no C++ runtime beside it. */
#include <windows.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nav_pad.h"

#define EXPORT __declspec(dllexport)

typedef struct {
  uint8_t data[16];
} SDL_GUID;
typedef union {
  uint32_t type;
  uint64_t align8;
  uint8_t padding[128];
} SDL_Event;

static const uint32_t PAD_ID = 41;
static int s_joystick; /* the handle given out: its address */
static volatile nav_pad_block* s_block;

static volatile nav_pad_block* block(void) {
  if (!s_block) {
    HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, NAV_PAD_BLOCK);
    if (h) s_block = (volatile nav_pad_block*)MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(nav_pad_block));
  }
  return s_block;
}
static bool plugged(void) { return block() && block()->connected; }

EXPORT bool SDL_SetHint(const char* name, const char* value) { return name && value; }
EXPORT bool SDL_Init(uint32_t flags) { return flags != 0; }
EXPORT void SDL_Quit(void) {}
EXPORT bool SDL_PollEvent(SDL_Event* e) {
  (void)e;
  return false;
}
EXPORT uint32_t* SDL_GetJoysticks(int* count) {
  uint32_t* ids = (uint32_t*)malloc(2 * sizeof(uint32_t));
  int n = plugged() ? 1 : 0;
  ids[0] = n ? PAD_ID : 0;
  ids[1] = 0;
  if (count) *count = n;
  return ids;
}
EXPORT void SDL_free(void* p) { free(p); }
EXPORT bool SDL_IsGamepad(uint32_t id) {
  (void)id;
  return false;
}
EXPORT SDL_GUID SDL_GetJoystickGUIDForID(uint32_t id) {
  SDL_GUID g;
  for (int i = 0; i < 16; ++i) g.data[i] = (uint8_t)(id == PAD_ID ? 0xA0 + i : 0);
  return g;
}
EXPORT void SDL_GUIDToString(SDL_GUID guid, char* text, int size) {
  char buf[33];
  for (int i = 0; i < 16; ++i) snprintf(buf + 2 * i, 3, "%02x", guid.data[i]);
  snprintf(text, (size_t)size, "%s", buf);
}
EXPORT const char* SDL_GetJoystickPathForID(uint32_t id) { return id == PAD_ID ? "nav-pad" : NULL; }
EXPORT const char* SDL_GetJoystickNameForID(uint32_t id) { return id == PAD_ID ? "Nav Pad" : NULL; }
EXPORT void* SDL_OpenJoystick(uint32_t id) { return id == PAD_ID && plugged() ? &s_joystick : NULL; }
EXPORT void* SDL_OpenGamepad(uint32_t id) {
  (void)id;
  return NULL;
}
EXPORT void SDL_CloseJoystick(void* j) { (void)j; }
EXPORT void SDL_CloseGamepad(void* g) { (void)g; }
EXPORT bool SDL_JoystickConnected(void* j) { return j == &s_joystick && plugged(); }
/* Called once per reading: the test waits on the count to know the program has seen a state. */
EXPORT int SDL_GetNumJoystickHats(void* j) {
  if (j != &s_joystick || !block()) return 0;
  InterlockedIncrement((volatile LONG*)&block()->readings);
  return 1;
}
EXPORT uint8_t SDL_GetJoystickHat(void* j, int hat) {
  return (uint8_t)(j == &s_joystick && hat == 0 && block() ? block()->hat : 0);
}
EXPORT int SDL_GetNumJoystickAxes(void* j) {
  (void)j;
  return 0;
}
EXPORT int16_t SDL_GetJoystickAxis(void* j, int axis) {
  (void)j;
  (void)axis;
  return 0;
}
EXPORT int SDL_GetNumJoystickButtons(void* j) { return j == &s_joystick ? 8 : 0; }
EXPORT bool SDL_GetJoystickButton(void* j, int b) {
  return j == &s_joystick && b >= 0 && b < 8 && block() && ((block()->buttons >> b) & 1u);
}
EXPORT int16_t SDL_GetGamepadAxis(void* g, int axis) {
  (void)g;
  (void)axis;
  return 0;
}
EXPORT bool SDL_GetGamepadButton(void* g, int button) {
  (void)g;
  (void)button;
  return false;
}
EXPORT int SDL_GetGamepadButtonLabel(void* g, int button) {
  (void)g;
  (void)button;
  return 0;
}
