// The program's own binding to SDL3's joystick and gamepad interface.
//
// No SDL3 import library is linked: "SDL3.dll" is loaded at run time from the program's own
// folder, and only the calls the controller layer makes are declared here, written after
// SDL3's public C interface (stable across 3.x). The table of entry points is also the test
// seam of the controller layer: a test installs a table of scripted devices with
// sdl3_override and the layer never touches the DLL.
#pragma once

#include <cstdint>

// SDL3's own types, as far as the controller layer needs them.
typedef uint32_t SDL_JoystickID;  // instance id of an opened or listed joystick
typedef uint32_t SDL_InitFlags;
struct SDL_Joystick;              // opaque handles
struct SDL_Gamepad;

struct SDL_GUID {
  uint8_t data[16];
};

// SDL_Event is a union of 128 bytes aligned like a pointer-sized integer; the layer only
// drains events, so the contents are never looked at.
union SDL_Event {
  uint32_t type;
  uint64_t align8;
  uint8_t padding[128];
};
static_assert(sizeof(SDL_Event) == 128, "SDL_Event is 128 bytes");
static_assert(alignof(SDL_Event) == 8, "SDL_Event is aligned to 8");

enum : SDL_InitFlags {
  SDL_INIT_JOYSTICK = 0x00000200u,
  SDL_INIT_GAMEPAD = 0x00002000u,
  SDL_INIT_EVENTS = 0x00004000u,
};

// Hat bits of SDL_GetJoystickHat.
enum : uint8_t {
  SDL_HAT_UP = 0x01,
  SDL_HAT_RIGHT = 0x02,
  SDL_HAT_DOWN = 0x04,
  SDL_HAT_LEFT = 0x08,
};

enum SDL_GamepadAxis : int {
  SDL_GAMEPAD_AXIS_LEFTX = 0,
  SDL_GAMEPAD_AXIS_LEFTY = 1,
};

enum SDL_GamepadButton : int {
  SDL_GAMEPAD_BUTTON_SOUTH = 0,
  SDL_GAMEPAD_BUTTON_EAST = 1,
  SDL_GAMEPAD_BUTTON_BACK = 4,
  SDL_GAMEPAD_BUTTON_START = 6,
  SDL_GAMEPAD_BUTTON_DPAD_UP = 11,
  SDL_GAMEPAD_BUTTON_DPAD_DOWN = 12,
  SDL_GAMEPAD_BUTTON_DPAD_LEFT = 13,
  SDL_GAMEPAD_BUTTON_DPAD_RIGHT = 14,
};

enum SDL_GamepadButtonLabel : int {
  SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN = 0,
  SDL_GAMEPAD_BUTTON_LABEL_A = 1,
  SDL_GAMEPAD_BUTTON_LABEL_B = 2,
  SDL_GAMEPAD_BUTTON_LABEL_X = 3,
  SDL_GAMEPAD_BUTTON_LABEL_Y = 4,
  SDL_GAMEPAD_BUTTON_LABEL_CROSS = 5,
  SDL_GAMEPAD_BUTTON_LABEL_CIRCLE = 6,
  SDL_GAMEPAD_BUTTON_LABEL_SQUARE = 7,
  SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE = 8,
};

// One entry point per SDL3 call the controller layer makes. SDL3 returns a one-byte C bool
// (C++ bool has the same size and representation on this target). The calling convention is
// the platform's C convention (SDLCALL is empty on x86-64 Windows).
struct sdl3_api {
  bool (*SetHint)(const char* name, const char* value);
  bool (*Init)(SDL_InitFlags flags);
  void (*Quit)(void);
  bool (*PollEvent)(SDL_Event* event);
  SDL_JoystickID* (*GetJoysticks)(int* count);
  void (*free)(void* mem);
  bool (*IsGamepad)(SDL_JoystickID id);
  SDL_GUID (*GetJoystickGUIDForID)(SDL_JoystickID id);
  void (*GUIDToString)(SDL_GUID guid, char* text, int size);
  const char* (*GetJoystickPathForID)(SDL_JoystickID id);
  const char* (*GetJoystickNameForID)(SDL_JoystickID id);
  SDL_Joystick* (*OpenJoystick)(SDL_JoystickID id);
  SDL_Gamepad* (*OpenGamepad)(SDL_JoystickID id);
  void (*CloseJoystick)(SDL_Joystick* joystick);
  void (*CloseGamepad)(SDL_Gamepad* gamepad);
  bool (*JoystickConnected)(SDL_Joystick* joystick);
  int (*GetNumJoystickHats)(SDL_Joystick* joystick);
  uint8_t (*GetJoystickHat)(SDL_Joystick* joystick, int hat);
  int (*GetNumJoystickAxes)(SDL_Joystick* joystick);
  int16_t (*GetJoystickAxis)(SDL_Joystick* joystick, int axis);
  int (*GetNumJoystickButtons)(SDL_Joystick* joystick);
  bool (*GetJoystickButton)(SDL_Joystick* joystick, int button);
  int16_t (*GetGamepadAxis)(SDL_Gamepad* gamepad, SDL_GamepadAxis axis);
  bool (*GetGamepadButton)(SDL_Gamepad* gamepad, SDL_GamepadButton button);
  SDL_GamepadButtonLabel (*GetGamepadButtonLabel)(SDL_Gamepad* gamepad, SDL_GamepadButton button);
  // For the log only, and so optional (null when the DLL or a test table lacks them): the
  // version as major * 1000000 + minor * 1000 + micro, and the text of the last error.
  int (*GetVersion)(void);
  const char* (*GetError)(void);
};

// The entry points to use, or null when SDL3 is not available. The first call loads
// "SDL3.dll" from the folder of the running program (never from the search path) and resolves
// every entry point; when the file is missing or lacks an entry point it writes one line to
// standard error and every later call answers null without trying again. After
// sdl3_override the installed table is answered instead.
const sdl3_api* sdl3_load(void);

// Test seam: makes sdl3_load answer `api` (null: SDL3 absent) from now on, without loading
// the DLL.
void sdl3_override(const sdl3_api* api);

// Restores the normal behaviour after sdl3_override (load from the program's folder).
void sdl3_use_real(void);
