/* A stand-in "SDL3.dll" for testing the run-time binding: it exports the SDL3 calls the
 * controller layer makes, with SDL3's C signatures, and answers for one scripted gamepad.
 * Plain C so that the DLL needs no C++ runtime beside it. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __declspec(dllexport)

/* Passed and returned by value, so its 16 bytes are part of the calling convention shared with the
   program that loads the DLL. */
typedef struct {
  uint8_t data[16];
} SDL_GUID;
/* The caller owns the event buffer and SDL_PollEvent clears sizeof(SDL_Event) bytes of it, so this
   union must not outgrow SDL3's own 128-byte event. */
typedef union {
  uint32_t type;
  uint64_t align8;
  uint8_t padding[128];
} SDL_Event;
typedef struct {
  int open;
} stub_handle;

/* Handles are the addresses of these two statics; the query functions compare against them and
   answer zero, false or nothing pressed for any other pointer. */
static stub_handle s_joystick, s_gamepad;
static int s_hints, s_init_flags, s_quits, s_lists, s_frees, s_events = 2;
/* Nonzero because 0 is SDL's invalid joystick ID and also ends the list from SDL_GetJoysticks. */
static const uint32_t STUB_ID = 7;

/* Counters for the test program, found with GetProcAddress. */
EXPORT void stub_counts(int* hints, int* init_flags, int* quits, int* lists, int* frees) {
  *hints = s_hints;
  *init_flags = s_init_flags;
  *quits = s_quits;
  *lists = s_lists;
  *frees = s_frees;
}

EXPORT bool SDL_SetHint(const char* name, const char* value) {
  /* Only hints set to exactly "1" are counted; any other value still reports success. */
  if (name && value && strcmp(value, "1") == 0) ++s_hints;
  return true;
}
EXPORT bool SDL_Init(uint32_t flags) {
  /* Keeps the flags of the latest call, not a number of calls. */
  s_init_flags = (int)flags;
  return true;
}
EXPORT void SDL_Quit(void) { ++s_quits; }
EXPORT bool SDL_PollEvent(SDL_Event* e) {
  /* Two events are handed out over the life of the DLL, then false, so a loop that drains the
     queue ends. */
  if (s_events == 0) return false;
  --s_events;
  memset(e, 0, sizeof *e);
  e->type = 0x600; /* a joystick event */
  return true;
}
EXPORT uint32_t* SDL_GetJoysticks(int* count) {
  uint32_t* ids = (uint32_t*)malloc(2 * sizeof(uint32_t));
  ids[0] = STUB_ID;
  /* The terminator is not counted: the array is {7, 0} while *count is 1. */
  ids[1] = 0;
  if (count) *count = 1;
  ++s_lists;
  return ids;
}
EXPORT void SDL_free(void* p) {
  /* Counted so that it can be compared with s_lists; the release happens here because the array
     came from this DLL's malloc. */
  ++s_frees;
  free(p);
}
EXPORT bool SDL_IsGamepad(uint32_t id) { return id == STUB_ID; }
EXPORT SDL_GUID SDL_GetJoystickGUIDForID(uint32_t id) {
  SDL_GUID g;
  /* Byte i is i * 17, which repeats one hex digit: 0x00, 0x11, up to 15 * 17 = 255 = 0xff. */
  for (int i = 0; i < 16; ++i) g.data[i] = (uint8_t)(id == STUB_ID ? i * 17 : 0);
  return g;
}
EXPORT void SDL_GUIDToString(SDL_GUID guid, char* text, int size) {
  char buf[33];
  /* Each step writes two digits and a NUL that the next step overwrites; the last NUL lands at
     buf[32]. */
  for (int i = 0; i < 16; ++i) snprintf(buf + 2 * i, 3, "%02x", guid.data[i]);
  snprintf(text, (size_t)size, "%s", buf);
}
EXPORT const char* SDL_GetJoystickPathForID(uint32_t id) { return id == STUB_ID ? "stub-path" : NULL; }
EXPORT const char* SDL_GetJoystickNameForID(uint32_t id) { return id == STUB_ID ? "Stub Pad" : NULL; }
EXPORT void* SDL_OpenJoystick(uint32_t id) {
  if (id != STUB_ID) return NULL;
  s_joystick.open = 1;
  return &s_joystick;
}
EXPORT void* SDL_OpenGamepad(uint32_t id) {
  if (id != STUB_ID) return NULL;
  s_gamepad.open = 1;
  return &s_gamepad;
}
/* The handle is static, so closing frees nothing; it clears the flag that SDL_JoystickConnected
   reads. */
EXPORT void SDL_CloseJoystick(void* j) { ((stub_handle*)j)->open = 0; }
EXPORT void SDL_CloseGamepad(void* g) { ((stub_handle*)g)->open = 0; }
EXPORT bool SDL_JoystickConnected(void* j) { return j == &s_joystick && s_joystick.open; }
EXPORT int SDL_GetNumJoystickHats(void* j) { return j == &s_joystick ? 1 : 0; }
EXPORT uint8_t SDL_GetJoystickHat(void* j, int hat) { return j == &s_joystick && hat == 0 ? 0x01 : 0; }
EXPORT int SDL_GetNumJoystickAxes(void* j) { return j == &s_joystick ? 4 : 0; }
/* The lowest int16_t value, whose magnitude does not fit in int16_t. */
EXPORT int16_t SDL_GetJoystickAxis(void* j, int axis) { return (int16_t)(j == &s_joystick && axis == 0 ? -32768 : 0); }
EXPORT int SDL_GetNumJoystickButtons(void* j) { return j == &s_joystick ? 10 : 0; }
EXPORT bool SDL_GetJoystickButton(void* j, int b) { return j == &s_joystick && b == 3; }
/* The left stick pushed right; South held; everything else released. */
EXPORT int16_t SDL_GetGamepadAxis(void* g, int axis) { return (int16_t)(g == &s_gamepad && axis == 0 ? 32767 : 0); }
EXPORT bool SDL_GetGamepadButton(void* g, int button) { return g == &s_gamepad && button == 0; }
EXPORT int SDL_GetGamepadButtonLabel(void* g, int button) {
  return g == &s_gamepad ? (button == 0 ? 5 /* Cross */ : 6 /* Circle */) : 0;
}
