// Virtual controllers of the real SDL3.dll, for testing the controller layer against the
// library it ships with. The entry points are taken from the SDL3.dll the layer's own loader
// loads (from the test program's folder); nothing here loads a library itself.
#pragma once

#include <cstdint>
#include <string>

// What a virtual controller looks like to SDL.
struct virtual_shape {
  const char* name = "Virtual Pad";
  bool gamepad = false;      // SDL makes a gamepad mapping for it from button_mask
  int buttons = 0;
  int axes = 0;
  int hats = 0;
  uint16_t vendor = 0;       // USB ids: SDL takes the gamepad type (and so the labels) from them
  uint16_t product = 0;
  uint32_t button_mask = 0;  // gamepad buttons present, in SDL's numbering; 0 = the first `buttons`
  uint32_t axis_mask = 0;    // gamepad axes present (LEFTX 1, LEFTY 2, RIGHTX 4, ...); 0 = SDL's choice
};

// SDL's own gamepad button numbers (SDL_GamepadButton), for building masks.
enum : uint32_t {
  VPAD_SOUTH = 1u << 0,
  VPAD_EAST = 1u << 1,
  VPAD_WEST = 1u << 2,
  VPAD_NORTH = 1u << 3,
  VPAD_BACK = 1u << 4,
  VPAD_START = 1u << 6,
  VPAD_DPAD = (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14),
};

// One virtual controller: attached on construction (SDL must be started), detached when
// destroyed. Its state is set through a handle of its own and reaches SDL's readings at SDL's
// next update (an input_update of the layer drains SDL's events, which runs it).
class virtual_pad {
 public:
  explicit virtual_pad(const virtual_shape& shape);
  ~virtual_pad();
  virtual_pad(const virtual_pad&) = delete;
  virtual_pad& operator=(const virtual_pad&) = delete;

  bool attached() const { return id_ != 0; }
  uint32_t id() const { return id_; }
  // Unplugs the controller; plug() attaches it again, under a new instance id.
  void unplug();
  void plug();

  void axis(int index, int16_t value);
  void button(int index, bool down);
  void hat(uint8_t value);

  // SDL's GUID text of the device (what the layer shows as its path: SDL gives virtual
  // devices none).
  std::string guid_text() const;

 private:
  virtual_shape shape_;
  uint32_t id_ = 0;
  void* handle_ = nullptr;  // SDL_Joystick*
};

// True when the entry points were found in the loaded SDL3.dll.
bool sdl_virtual_ready(void);
// Leaves SDL's virtual driver as the only source of devices (the host's own controllers, if
// any, would change the order and the count the tests expect). Call before input_init.
void sdl_virtual_only(void);
// Forgets the hints set by sdl_virtual_only.
void sdl_virtual_hints_reset(void);
// SDL's value of a hint, "" when unset.
std::string sdl_hint(const char* name);
// SDL_WasInit for the given subsystem flags.
uint32_t sdl_was_init(uint32_t flags);
