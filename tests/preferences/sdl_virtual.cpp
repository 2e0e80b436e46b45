// Virtual controllers of the real SDL3.dll (see sdl_virtual.h). SDL's own headers give the
// types; the functions are looked up in the SDL3.dll the controller layer loaded.
#include "sdl_virtual.h"

#include <SDL3/SDL.h>
#include <windows.h>

#include <cstring>

// The controller layer's loader (preferences/sdl3_binding.h, whose declarations of SDL's types
// would clash with SDL's own headers here).
struct sdl3_api;
// Drives SDL's virtual joystick functions through pointers looked up in the SDL3.dll already
// loaded in the process, so the tests act on the same copy of SDL as the controller layer. sdl()
// fills the pointer table, and the free functions and virtual_pad go through it, doing nothing or
// giving an empty result while it returns null. A virtual_pad keeps its shape for replugging, the
// instance id from attach and a handle from open; the id marks it as attached, and the setters
// need the handle.
const sdl3_api* sdl3_load(void);

namespace {

struct entry_points {
  decltype(&SDL_AttachVirtualJoystick) attach;
  decltype(&SDL_DetachVirtualJoystick) detach;
  decltype(&SDL_OpenJoystick) open;
  decltype(&SDL_CloseJoystick) close;
  decltype(&SDL_SetJoystickVirtualAxis) axis;
  decltype(&SDL_SetJoystickVirtualButton) button;
  decltype(&SDL_SetJoystickVirtualHat) hat;
  decltype(&SDL_GetJoystickGUIDForID) guid;
  decltype(&SDL_GUIDToString) guid_to_string;
  decltype(&SDL_SetHintWithPriority) set_hint;
  decltype(&SDL_ResetHint) reset_hint;
  decltype(&SDL_GetHint) get_hint;
  decltype(&SDL_WasInit) was_init;
};

template <class F>
bool find(HMODULE module, F& slot, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  // FARPROC and the slot are unrelated function pointer types of one size, so the address is
  // copied as bytes; a missing export leaves the slot null.
  std::memcpy(&slot, &p, sizeof p);
  return p != nullptr;
}

const entry_points* sdl(void) {
  static entry_points e;
  static bool found = false;
  // Success alone is remembered, so a call that came too early does not spoil later ones.
  if (found) return &e;
  sdl3_load();  // the layer's own loading, from the program's folder
  HMODULE m = GetModuleHandleW(L"SDL3.dll");
  if (!m) return nullptr;
  // The single & has no short circuit: each find runs and writes its slot even after a miss, and
  // one missing export rejects the whole table.
  found = find(m, e.attach, "SDL_AttachVirtualJoystick") & find(m, e.detach, "SDL_DetachVirtualJoystick") &
          find(m, e.open, "SDL_OpenJoystick") & find(m, e.close, "SDL_CloseJoystick") &
          find(m, e.axis, "SDL_SetJoystickVirtualAxis") & find(m, e.button, "SDL_SetJoystickVirtualButton") &
          find(m, e.hat, "SDL_SetJoystickVirtualHat") & find(m, e.guid, "SDL_GetJoystickGUIDForID") &
          find(m, e.guid_to_string, "SDL_GUIDToString") & find(m, e.set_hint, "SDL_SetHintWithPriority") &
          find(m, e.reset_hint, "SDL_ResetHint") & find(m, e.get_hint, "SDL_GetHint") &
          find(m, e.was_init, "SDL_WasInit");
  return found ? &e : nullptr;
}

// Every joystick driver that reads the host's devices.
const char* const HOST_DRIVERS[] = {SDL_HINT_JOYSTICK_RAWINPUT, SDL_HINT_JOYSTICK_WGI, SDL_HINT_JOYSTICK_DIRECTINPUT,
                                    SDL_HINT_XINPUT_ENABLED,   SDL_HINT_JOYSTICK_GAMEINPUT, SDL_HINT_JOYSTICK_HIDAPI};

}  // namespace

bool sdl_virtual_ready(void) { return sdl() != nullptr; }

void sdl_virtual_only(void) {
  if (!sdl()) return;
  // Override priority outranks the environment and any later hint set at normal priority, which
  // therefore cannot switch a host driver back on.
  for (const char* hint : HOST_DRIVERS) sdl()->set_hint(hint, "0", SDL_HINT_OVERRIDE);
}

void sdl_virtual_hints_reset(void) {
  if (!sdl()) return;
  for (const char* hint : HOST_DRIVERS) sdl()->reset_hint(hint);
}

std::string sdl_hint(const char* name) {
  const char* v = sdl() ? sdl()->get_hint(name) : nullptr;
  return v ? v : "";
}

uint32_t sdl_was_init(uint32_t flags) { return sdl() ? sdl()->was_init(flags) : 0; }

virtual_pad::virtual_pad(const virtual_shape& shape) : shape_(shape) { plug(); }

virtual_pad::~virtual_pad() { unplug(); }

void virtual_pad::plug() {
  if (id_ || !sdl()) return;
  SDL_VirtualJoystickDesc desc;
  // Zeroes the description and stores its size as the version SDL checks; the callbacks not set
  // below stay null.
  SDL_INIT_INTERFACE(&desc);
  desc.type = static_cast<Uint16>(shape_.gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_UNKNOWN);
  desc.vendor_id = shape_.vendor;
  desc.product_id = shape_.product;
  desc.naxes = static_cast<Uint16>(shape_.axes);
  desc.nbuttons = static_cast<Uint16>(shape_.buttons);
  desc.nhats = static_cast<Uint16>(shape_.hats);
  desc.button_mask = shape_.button_mask;
  desc.axis_mask = shape_.axis_mask;
  desc.name = shape_.name;
  id_ = sdl()->attach(&desc);
  // SDL's setters take an open joystick, not an instance id.
  if (id_) handle_ = sdl()->open(id_);
}

void virtual_pad::unplug() {
  if (!id_) return;
  // The open handle outlives the detach, so it can still be closed afterwards.
  sdl()->detach(id_);
  if (handle_) sdl()->close(static_cast<SDL_Joystick*>(handle_));
  handle_ = nullptr;
  id_ = 0;
}

void virtual_pad::axis(int index, int16_t value) {
  if (handle_) sdl()->axis(static_cast<SDL_Joystick*>(handle_), index, value);
}

void virtual_pad::button(int index, bool down) {
  if (handle_) sdl()->button(static_cast<SDL_Joystick*>(handle_), index, down);
}

void virtual_pad::hat(uint8_t value) {
  if (handle_) sdl()->hat(static_cast<SDL_Joystick*>(handle_), 0, value);
}

std::string virtual_pad::guid_text() const {
  if (!id_) return "";
  // A GUID is 16 bytes: 32 hex digits and the terminator.
  char text[33] = "";
  sdl()->guid_to_string(sdl()->guid(id_), text, sizeof text);
  return text;
}
