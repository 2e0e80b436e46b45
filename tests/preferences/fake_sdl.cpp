/*
 * Implements the SDL entry points as plain functions over one shared record, s_fake, and hands
 * them to the layer as a table through sdl3_override. Tests change that record and its plugged
 * devices directly, and each call reads them afresh, so a change shows at the next call without
 * reinstalling. Handles only borrow their device: queries through a handle need it alive, but
 * closing never touches it, so a test's local device may already be gone by then.
 */
#include "fake_sdl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The handles SDL would give out; the layer only passes them back.
struct SDL_Joystick {
  fake_device* dev;
  bool connected;
};
struct SDL_Gamepad {
  fake_device* dev;
};

namespace {

fake_sdl s_fake;
// Handles not yet closed, newest last. Unplugging needs them to mark a device's handles
// disconnected, and fake_sdl_open_device reports the last one.
std::vector<SDL_Joystick*> s_open_joysticks;
// Not reset by fake_sdl_install, so an id from an earlier test never names a device in a later
// one.
SDL_JoystickID s_next_id = 100;

fake_device* find(SDL_JoystickID id) {
  for (fake_device* d : s_fake.plugged)
    if (d->id == id) return d;
  return nullptr;
}

bool SetHint(const char* name, const char* value) {
  s_fake.hints.push_back(std::string(name) + "=" + value);
  return true;
}
bool Init(SDL_InitFlags flags) {
  ++s_fake.init_calls;
  s_fake.init_flags = flags;
  return s_fake.init_result;
}
void Quit(void) { ++s_fake.quit_calls; }
bool PollEvent(SDL_Event* e) {
  if (s_fake.pending_events <= 0) return false;
  --s_fake.pending_events;
  std::memset(e, 0, sizeof *e);
  return true;
}
SDL_JoystickID* GetJoysticks(int* count) {
  // A failed listing is not counted in lists, as there is nothing to free; tests can then expect
  // frees to equal lists.
  if (s_fake.list_fails) {
    if (count) *count = 0;
    return nullptr;
  }
  ++s_fake.lists;
  size_t n = s_fake.plugged.size();
  // One extra element holds the terminating 0, so even with nothing plugged the caller gets a real
  // block to release. It comes from malloc because Free hands it to std::free.
  auto* ids = static_cast<SDL_JoystickID*>(std::malloc((n + 1) * sizeof(SDL_JoystickID)));
  for (size_t i = 0; i < n; ++i) ids[i] = s_fake.plugged[i]->id;
  ids[n] = 0;
  if (count) *count = static_cast<int>(n);
  return ids;
}
void Free(void* p) {
  ++s_fake.frees;
  std::free(p);
}
bool IsGamepad(SDL_JoystickID id) {
  fake_device* d = find(id);
  return d && d->gamepad;
}
SDL_GUID GetJoystickGUIDForID(SDL_JoystickID id) {
  SDL_GUID g{};
  if (fake_device* d = find(id)) std::memcpy(g.data, d->guid, 16);
  return g;
}
void GUIDToString(SDL_GUID guid, char* text, int size) {
  char buf[33];
  // Each step writes two digits and a terminator that the next step overwrites: byte 15 lands at
  // offset 30 and its terminator at 32, the last element of buf.
  for (int i = 0; i < 16; ++i) std::snprintf(buf + 2 * i, 3, "%02x", guid.data[i]);
  std::snprintf(text, static_cast<size_t>(size), "%s", buf);
}
const char* GetJoystickPathForID(SDL_JoystickID id) {
  fake_device* d = find(id);
  return d ? d->path : nullptr;
}
const char* GetJoystickNameForID(SDL_JoystickID id) {
  fake_device* d = find(id);
  return d ? d->name : nullptr;
}
SDL_Joystick* OpenJoystick(SDL_JoystickID id) {
  fake_device* d = find(id);
  if (!d || d->open_fails) return nullptr;
  ++s_fake.opens;
  auto* j = new SDL_Joystick{d, true};
  s_open_joysticks.push_back(j);
  return j;
}
SDL_Gamepad* OpenGamepad(SDL_JoystickID id) {
  fake_device* d = find(id);
  if (!d || !d->gamepad) return nullptr;
  ++s_fake.pad_opens;
  return new SDL_Gamepad{d};
}
void CloseJoystick(SDL_Joystick* j) {
  ++s_fake.closes;
  s_fake.close_order.push_back("joystick");
  s_open_joysticks.erase(std::remove(s_open_joysticks.begin(), s_open_joysticks.end(), j),
                         s_open_joysticks.end());
  delete j;
}
void CloseGamepad(SDL_Gamepad* g) {
  ++s_fake.pad_closes;
  s_fake.close_order.push_back("gamepad");
  delete g;
}
bool JoystickConnected(SDL_Joystick* j) { return j->connected; }
int GetNumJoystickHats(SDL_Joystick* j) { return j->dev->hats; }
uint8_t GetJoystickHat(SDL_Joystick* j, int hat) { return hat < j->dev->hats ? j->dev->hat : 0; }
int GetNumJoystickAxes(SDL_Joystick* j) { return j->dev->axes; }
int16_t GetJoystickAxis(SDL_Joystick* j, int axis) {
  return axis >= 0 && axis < j->dev->axes && axis < 8 ? j->dev->axis[axis] : 0;
}
int GetNumJoystickButtons(SDL_Joystick* j) { return j->dev->buttons; }
bool GetJoystickButton(SDL_Joystick* j, int b) {
  return b >= 0 && b < j->dev->buttons && b < 256 && j->dev->button[b];
}
int16_t GetGamepadAxis(SDL_Gamepad* g, SDL_GamepadAxis a) {
  return a >= 0 && a < 6 ? g->dev->pad_axis[a] : 0;
}
bool GetGamepadButton(SDL_Gamepad* g, SDL_GamepadButton b) {
  return b >= 0 && b < 26 && g->dev->pad_button[b];
}
SDL_GamepadButtonLabel GetGamepadButtonLabel(SDL_Gamepad* g, SDL_GamepadButton b) {
  return b >= 0 && b < 26 ? g->dev->pad_label[b] : SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN;
}

// Filled by position, so the order must match sdl3_api. Entries with the same signature, such as
// the path and name lookups, could be swapped without a compile error.
const sdl3_api s_api = {
    SetHint,          Init,
    Quit,             PollEvent,
    GetJoysticks,     Free,
    IsGamepad,        GetJoystickGUIDForID,
    GUIDToString,     GetJoystickPathForID,
    GetJoystickNameForID, OpenJoystick,
    OpenGamepad,      CloseJoystick,
    CloseGamepad,     JoystickConnected,
    GetNumJoystickHats, GetJoystickHat,
    GetNumJoystickAxes, GetJoystickAxis,
    GetNumJoystickButtons, GetJoystickButton,
    GetGamepadAxis,   GetGamepadButton,
    GetGamepadButtonLabel,
    nullptr,          nullptr,  // no version, no error text: the log line does without
};

}  // namespace

// The returned reference is to the same static record each time, reset to defaults. Close the
// layer before calling this: open handles are not dropped here, and closing them later would count
// in the fresh record.
fake_sdl& fake_sdl_install(void) {
  s_fake = fake_sdl{};
  sdl3_override(&s_api);
  return s_fake;
}

fake_device* fake_sdl_open_device(void) {
  return s_open_joysticks.empty() ? nullptr : s_open_joysticks.back()->dev;
}

// The open handle is only marked, not freed; the layer still has to close it. The queued event
// stands for SDL's removal notice.
void fake_sdl_unplug(fake_device* d) {
  s_fake.plugged.erase(std::remove(s_fake.plugged.begin(), s_fake.plugged.end(), d),
                       s_fake.plugged.end());
  for (SDL_Joystick* j : s_open_joysticks)
    if (j->dev == d) j->connected = false;
  ++s_fake.pending_events;
}

void fake_sdl_plug(fake_device* d) {
  d->id = s_next_id++;
  s_fake.plugged.push_back(d);
  ++s_fake.pending_events;
}
