// Controller layer: the connected game controllers (through SDL3), the one that is open, and
// its reading as pad bits plus the console Pause and Menu sources.
//
// Only the window thread calls in. Every operation returns at once.
#pragma once

#include <cstdint>

// One connected controller as the layer lists it.
struct input_device {
  uint32_t id;           // SDL joystick instance id, valid until the device is unplugged
  wchar_t name[180];     // display name; "Controle" when SDL has none; always NUL-terminated
  char guid[33];         // the device GUID as 32 hex digits
  char path[512];        // SDL's device path, or the GUID text when SDL gives none
  int32_t is_gamepad;    // 1 when SDL has a gamepad mapping for the device
};

// Bits of the controller reading. Bits 0-5 are the pad byte's bits; bits 16-23 hold the same
// six bits plus the Pause and Menu sources; bit 32 is set whenever a controller is open.
enum : uint32_t {
  INPUT_UP = 0x01,
  INPUT_DOWN = 0x02,
  INPUT_LEFT = 0x04,
  INPUT_RIGHT = 0x08,
  INPUT_BUTTON1 = 0x10,
  INPUT_BUTTON2 = 0x20,
  INPUT_PAUSE = 0x40,  // only in bits 16-23
  INPUT_MENU = 0x80,   // only in bits 16-23
};
constexpr uint64_t INPUT_CONNECTED = 1ull << 32;

// Binding order of input_configure and of the automatic labels.
enum {
  INPUT_ACTION_BUTTON1 = 0,
  INPUT_ACTION_BUTTON2 = 1,
  INPUT_ACTION_PAUSE = 2,
  INPUT_ACTION_MENU = 3,
  INPUT_ACTION_UP = 4,
  INPUT_ACTION_DOWN = 5,
  INPUT_ACTION_LEFT = 6,
  INPUT_ACTION_RIGHT = 7,
  INPUT_ACTION_COUNT = 8,
};

// Sets SDL's joystick hints and starts its joystick, gamepad and event subsystems.
// Returns 1 on success, 0 when SDL3 is missing or fails to start.
int input_init(void);
// Closes the open controller, shuts SDL down when it was started.
void input_close(void);
// Lists the connected controllers into out (at most capacity); returns the number filled.
int input_devices(input_device* out, int capacity);
// Names the preferred controller by device path (null or empty: the first available) and
// closes the open one; the next input_update opens the controller that the path names.
void input_select(const char* path);
// Drains SDL's events, notices an unplugged controller and opens one when none is open.
void input_update(void);
// Raw button index per action in binding order; -1 = the action's automatic source.
void input_configure(const int32_t bindings[INPUT_ACTION_COUNT]);
// Dead zone in percent of full deflection, clamped to 5..80.
void input_set_deadzone(int32_t percent);
// The controller reading; 0 when no controller is open.
uint64_t input_read(void);
// Display name of the open controller, "Nenhum controle conectado" when none is open.
const wchar_t* input_name(void);
// Number of raw buttons of the open controller, 0 when none is open.
int input_button_count(void);
// Lowest raw button index held, -1 when none is held or nothing is open.
int input_first_pressed(void);
// Writes the label of an action's automatic source into out (size in characters).
void input_default_label(int action, wchar_t* out, int size);
// The preferred device path (UTF-8; empty = first available).
const char* input_preferred(void);
// The first four bindings (Button 1, Button 2, Pause, Menu).
void input_set_buttons(int32_t button1, int32_t button2, int32_t pause, int32_t menu);
void input_get_buttons(int32_t* button1, int32_t* button2, int32_t* pause, int32_t* menu);
// The dead zone in percent.
int32_t input_deadzone(void);
