// Scripted controllers behind the SDL3 entry-point table, for testing the controller layer
// without SDL3.dll.
#pragma once

#include "preferences/sdl3_binding.h"

#include <cstdint>
#include <string>
#include <vector>

struct fake_device {
  SDL_JoystickID id = 0;
  const char* name = "Pad";   // null: SDL has no name
  const char* path = "path";  // null: SDL has no path
  uint8_t guid[16] = {};
  bool gamepad = false;
  bool open_fails = false;
  int buttons = 0;
  int axes = 0;
  int hats = 0;
  bool button[256] = {};
  int16_t axis[8] = {};
  uint8_t hat = 0;
  // Gamepad view of the same device (only read while it is open as a gamepad).
  int16_t pad_axis[6] = {};
  bool pad_button[26] = {};
  SDL_GamepadButtonLabel pad_label[26] = {};
};

struct fake_sdl {
  // Plugged devices, in SDL's order. Tests change them freely between calls.
  std::vector<fake_device*> plugged;
  bool init_result = true;
  SDL_InitFlags init_flags = 0;
  int init_calls = 0, quit_calls = 0;
  std::vector<std::string> hints;  // "name=value"
  int pending_events = 0;          // events queued for PollEvent
  int lists = 0, frees = 0;        // GetJoysticks answered and SDL_free calls
  int opens = 0, closes = 0, pad_opens = 0, pad_closes = 0;
  std::vector<std::string> close_order;  // "gamepad" / "joystick"
  bool list_fails = false;
};

// Installs a fresh scripted SDL as the layer's binding and returns it.
fake_sdl& fake_sdl_install(void);
// The device the layer has open as a joystick, or null.
fake_device* fake_sdl_open_device(void);
// Unplugs a device: it leaves the list and its open handle reports disconnected.
void fake_sdl_unplug(fake_device* d);
// Plugs a device in again under a new instance id (as SDL does on re-arrival).
void fake_sdl_plug(fake_device* d);
