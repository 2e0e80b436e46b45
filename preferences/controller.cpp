// Controller layer over SDL3's joystick and gamepad interface.
#include "preferences/controller.h"

#include "preferences/sdl3_binding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Keeps at most one controller open and turns its state into a single word of input bits. After
// input_init succeeds, input_update must be called regularly: it pumps SDL, drops a vanished
// device and opens the preferred one, or the first that opens if there is no preference.
// input_read then samples the open device, applying the bindings and dead zone held in file-level
// variables. Those settings and the preference outlive both a device change and input_close. The
// shared state has no locking, so calls belong on one thread.
const wchar_t NO_CONTROLLER[] = L"Nenhum controle conectado";
constexpr int NAME_UNITS = 180;
constexpr int MAX_LISTED = 32;

// Non-null exactly while initialized is 1; the functions that call through it first check
// initialized or an open joystick.
const sdl3_api* sdl = nullptr;  // entry points while SDL is started
int initialized = 0;
// Path of the wanted controller as input_devices reports it; empty accepts any controller.
char preference[512] = "";
SDL_Joystick* joystick = nullptr;
// Open only in addition to joystick, never alone. Null with a joystick open means the device is
// read by raw axes and buttons.
SDL_Gamepad* gamepad = nullptr;
wchar_t current_name[NAME_UNITS] = L"Nenhum controle conectado";
// Raw button number per action, -1 for the automatic source. Entries 0 to 3 are button 1, button
// 2, pause and menu; the directions start at INPUT_ACTION_UP in the order up, down, left, right.
int32_t bindings[INPUT_ACTION_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
int32_t deadzone = 24;

// Copies a NUL-terminated wide text into a buffer of `size` units, cutting it when needed.
void copy_wide(wchar_t* out, int size, const wchar_t* text) {
  if (!out || size <= 0) return;
  int i = 0;
  for (; i < size - 1 && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

// Copies a byte string into a buffer of `size` bytes, cutting it when needed.
void copy_bytes(char* out, int size, const char* text) {
  int i = 0;
  if (text)
    for (; i < size - 1 && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

// UTF-8 to UTF-16 into `size` units; a longer text is cut and the last element is always 0.
void utf8_to_wide(wchar_t* out, int size, const char* text) {
  int need = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (need <= 0) {
    out[0] = 0;
    return;
  }
  // Converted at full length first, because MultiByteToWideChar fails on a short buffer instead of
  // cutting. The measured length includes the terminator.
  std::wstring wide(static_cast<size_t>(need), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], need);
  copy_wide(out, size, wide.c_str());
  out[size - 1] = 0;
}

// Must run while sdl is still set if a device is open. Resetting the name here keeps input_name in
// step with the handles.
void close_device(void) {
  if (gamepad) sdl->CloseGamepad(gamepad);
  if (joystick) sdl->CloseJoystick(joystick);
  gamepad = nullptr;
  joystick = nullptr;
  copy_wide(current_name, NAME_UNITS, NO_CONTROLLER);
}

// A binding may name a button this device lacks, for instance after a change of controller; that
// reads as not held.
bool raw_button(int index, int count) {
  return index >= 0 && index < count && sdl->GetJoystickButton(joystick, index);
}

}  // namespace

// Returns 1 when SDL is running, also on a repeated call, and 0 when it is missing or fails to
// start. After a failure the state is unchanged, so a later call tries again.
int input_init(void) {
  if (initialized) return 1;
  const sdl3_api* api = sdl3_load();
  if (!api) return 0;
  // Controllers keep reporting while the window is in the background, and HID devices are
  // handled by SDL's own drivers.
  api->SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  api->SetHint("SDL_JOYSTICK_HIDAPI", "1");
  const int v = api->GetVersion ? api->GetVersion() : 0;
  char version[32] = "(version unknown)";
  // SDL packs its version in decimal groups: 3002010 gives 3, 2 and 10, printed as 3.2.10.
  if (v > 0) std::snprintf(version, sizeof version, "%d.%d.%d", v / 1000000, v / 1000 % 1000, v % 1000);
  if (!api->Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS)) {
    const char* why = api->GetError ? api->GetError() : nullptr;
    std::fprintf(stderr, "[input] SDL3 %s found beside the program but did not start: %s; controllers are off\n",
                 version, why && why[0] ? why : "no reason given");
    std::fflush(stderr);
    return 0;
  }
  // Both are set before the listing below, since input_devices returns nothing until they are.
  sdl = api;
  initialized = 1;
  // One line for the log: which SDL3 runs, and the controllers it sees at start.
  input_device seen[MAX_LISTED];
  const int count = input_devices(seen, MAX_LISTED);
  std::string names;
  for (int i = 0; i < count; ++i) {
    // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor.
    char name[NAME_UNITS * 3] = "";
    WideCharToMultiByte(CP_UTF8, 0, seen[i].name, -1, name, sizeof name, nullptr, nullptr);
    names += (i ? ", " : " (") + std::string(name) + (i + 1 == count ? ")" : "");
  }
  std::fprintf(stderr, "[input] SDL3 %s found beside the program; controllers seen: %d%s\n", version, count,
               names.c_str());
  std::fflush(stderr);
  return 1;
}

// The device is closed before SDL quits, and sdl is cleared last because both steps call through
// it.
void input_close(void) {
  if (initialized) {
    close_device();
    sdl->Quit();
  }
  gamepad = nullptr;
  joystick = nullptr;
  copy_wide(current_name, NAME_UNITS, NO_CONTROLLER);
  initialized = 0;
  sdl = nullptr;
}

int input_devices(input_device* out, int capacity) {
  if (!initialized || !out || capacity <= 0) return 0;
  int count = 0;
  SDL_JoystickID* ids = sdl->GetJoysticks(&count);
  if (!ids) return 0;
  int filled = 0;
  for (int i = 0; i < count && filled < capacity; ++i) {
    input_device& d = out[filled++];
    std::memset(&d, 0, sizeof d);
    d.id = ids[i];
    d.is_gamepad = sdl->IsGamepad(ids[i]) ? 1 : 0;
    sdl->GUIDToString(sdl->GetJoystickGUIDForID(ids[i]), d.guid, sizeof d.guid);
    d.guid[sizeof d.guid - 1] = 0;
    const char* path = sdl->GetJoystickPathForID(ids[i]);
    // A device without a path is known by its GUID text, so it still has a value that input_select
    // can store and input_update can match.
    copy_bytes(d.path, sizeof d.path, (path && path[0]) ? path : d.guid);
    const char* name = sdl->GetJoystickNameForID(ids[i]);
    // Up to NAME_UNITS units are written, so the name field must be at least that long.
    utf8_to_wide(d.name, NAME_UNITS, name ? name : "Controle");
  }
  sdl->free(ids);
  return filled;
}

// Only drops the current device; the next input_update opens one that fits the new preference. A
// null path clears the preference.
void input_select(const char* path) {
  copy_bytes(preference, sizeof preference, path);
  if (initialized) close_device();
}

void input_update(void) {
  if (!initialized) return;
  SDL_Event event;
  // The events themselves are discarded, but polling them is what refreshes the joystick state
  // that input_read samples.
  while (sdl->PollEvent(&event)) {
  }
  // After a disconnect the same call goes on to look for a replacement.
  if (joystick && !sdl->JoystickConnected(joystick)) close_device();
  if (joystick) return;

  static input_device listed[MAX_LISTED];
  int n = input_devices(listed, MAX_LISTED);
  for (int i = 0; i < n; ++i) {
    const input_device& d = listed[i];
    // A preferred controller that is absent leaves none open; there is no fallback to another.
    if (preference[0] && std::strcmp(d.path, preference) != 0) continue;
    joystick = sdl->OpenJoystick(d.id);
    if (!joystick) continue;
    // If this open fails, gamepad stays null and the device is still usable as a plain joystick.
    if (d.is_gamepad) gamepad = sdl->OpenGamepad(d.id);
    copy_wide(current_name, NAME_UNITS, d.name);
    return;
  }
}

void input_configure(const int32_t b[INPUT_ACTION_COUNT]) {
  if (!b) return;
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) bindings[i] = b[i];
}

void input_set_deadzone(int32_t percent) {
  // Limits the value to 5 through 80: 3 becomes 5, 24 stays, 95 becomes 80.
  deadzone = percent < 6 ? 5 : percent >= 80 ? 80 : percent;
}

uint64_t input_read(void) {
  if (!joystick) return 0;
  // Threshold in axis units: 24 percent gives 24 * 32767 / 100 = 7864. An axis must go beyond it
  // to count.
  const int32_t t = deadzone * 32767 / 100;

  uint8_t hat = 0;
  if (sdl->GetNumJoystickHats(joystick) >= 1) hat = sdl->GetJoystickHat(joystick, 0);

  int x = 0, y = 0;
  bool pad_up = false, pad_down = false, pad_left = false, pad_right = false;
  if (gamepad) {
    x = sdl->GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFTX);
    y = sdl->GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFTY);
    pad_up = sdl->GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_DPAD_UP);
    pad_down = sdl->GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    pad_left = sdl->GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    pad_right = sdl->GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
  } else {
    int axes = sdl->GetNumJoystickAxes(joystick);
    if (axes >= 1) x = sdl->GetJoystickAxis(joystick, 0);
    if (axes >= 2) y = sdl->GetJoystickAxis(joystick, 1);
  }

  uint32_t bits = 0;
  // Stick, hat and d-pad are merged, and SDL's y axis is negative upwards. Opposite directions can
  // both be set when two sources disagree.
  if (y < -t || (hat & SDL_HAT_UP) || pad_up) bits |= INPUT_UP;
  if (y > t || (hat & SDL_HAT_DOWN) || pad_down) bits |= INPUT_DOWN;
  if (x < -t || (hat & SDL_HAT_LEFT) || pad_left) bits |= INPUT_LEFT;
  if (x > t || (hat & SDL_HAT_RIGHT) || pad_right) bits |= INPUT_RIGHT;

  const int buttons = sdl->GetNumJoystickButtons(joystick);

  // A bound direction listens to its raw button only, not to the stick, hat or d-pad.
  static const uint32_t direction_bits[4] = {INPUT_UP, INPUT_DOWN, INPUT_LEFT, INPUT_RIGHT};
  for (int i = 0; i < 4; ++i) {
    int32_t b = bindings[INPUT_ACTION_UP + i];
    if (b < 0) continue;
    // The automatic result is removed first, so a bound direction is held only if its button is.
    bits &= ~direction_bits[i];
    if (raw_button(b, buttons)) bits |= direction_bits[i];
  }

  // Buttons: a bound action reads its raw button; an unbound one its automatic source, the
  // gamepad layout when SDL knows the device, else a raw button the device must have.
  struct source {
    uint32_t bit;
    SDL_GamepadButton pad_button;
    int raw;
  };
  // Rows follow the order of bindings 0 to 3, as one index serves both. The raw numbers must agree
  // with the one-based labels in input_default_label.
  static const source sources[4] = {
      {INPUT_BUTTON1, SDL_GAMEPAD_BUTTON_SOUTH, 0},
      {INPUT_BUTTON2, SDL_GAMEPAD_BUTTON_EAST, 1},
      {INPUT_PAUSE, SDL_GAMEPAD_BUTTON_START, 7},
      {INPUT_MENU, SDL_GAMEPAD_BUTTON_BACK, 6},
  };
  for (int i = 0; i < 4; ++i) {
    const int32_t b = bindings[i];
    bool held;
    if (b >= 0)
      held = raw_button(b, buttons);
    else if (gamepad)
      held = sdl->GetGamepadButton(gamepad, sources[i].pad_button);
    else
      held = raw_button(sources[i].raw, buttons);
    if (held) bits |= sources[i].bit;
  }

  const uint64_t pad = bits & 0x3Fu;
  // The low six bits are returned at the bottom and the low eight again from bit 16: bits of 0x41
  // give 0x410001 plus INPUT_CONNECTED. That flag tells an idle controller from none, which
  // returns 0.
  return pad | (uint64_t(bits & 0xFFu) << 16) | INPUT_CONNECTED;
}

const wchar_t* input_name(void) { return current_name; }

int input_button_count(void) {
  if (!joystick) return 0;
  int n = sdl->GetNumJoystickButtons(joystick);
  return n > 0 ? n : 0;
}

// Gives the lowest held button in the raw numbering that bindings use, or -1 for none.
int input_first_pressed(void) {
  if (!joystick) return -1;
  const int n = sdl->GetNumJoystickButtons(joystick);
  for (int i = 0; i < n; ++i)
    if (sdl->GetJoystickButton(joystick, i)) return i;
  return -1;
}

// Names an action's automatic source, whatever binding is set. The text depends on the open
// device, so it should be fetched again after a controller change.
void input_default_label(int action, wchar_t* out, int size) {
  if (!out || size <= 0) return;
  if (action < 0 || action >= INPUT_ACTION_COUNT) {
    out[0] = 0;
    return;
  }
  if (action >= INPUT_ACTION_UP) {
    copy_wide(out, size, L"Direcional / analógico");
    return;
  }
  if (!joystick) {
    copy_wide(out, size, L"Automático");
    return;
  }
  if (!gamepad) {
    static const int raw_from_one[4] = {1, 2, 8, 7};
    std::swprintf(out, static_cast<size_t>(size), L"Botão físico %d", raw_from_one[action]);
    return;
  }
  if (action == INPUT_ACTION_PAUSE) {
    copy_wide(out, size, L"Start / Options");
    return;
  }
  if (action == INPUT_ACTION_MENU) {
    copy_wide(out, size, L"Back / Share");
    return;
  }
  // The label printed at a position differs between pads, so south may read A or Cruz; other
  // labels fall back to the compass name.
  const SDL_GamepadButtonLabel label = sdl->GetGamepadButtonLabel(
      gamepad, action == INPUT_ACTION_BUTTON1 ? SDL_GAMEPAD_BUTTON_SOUTH : SDL_GAMEPAD_BUTTON_EAST);
  const wchar_t* text;
  switch (label) {
    case SDL_GAMEPAD_BUTTON_LABEL_A: text = L"A"; break;
    case SDL_GAMEPAD_BUTTON_LABEL_B: text = L"B"; break;
    case SDL_GAMEPAD_BUTTON_LABEL_CROSS: text = L"Cruz"; break;
    case SDL_GAMEPAD_BUTTON_LABEL_CIRCLE: text = L"Círculo"; break;
    default: text = action == INPUT_ACTION_BUTTON1 ? L"Sul" : L"Leste"; break;
  }
  copy_wide(out, size, text);
}

// Points at the live buffer, whose text changes with the next input_select.
const char* input_preferred(void) { return preference; }

// Leaves the direction bindings as they are, unlike input_configure, which replaces the full set.
void input_set_buttons(int32_t button1, int32_t button2, int32_t pause, int32_t menu) {
  bindings[0] = button1;
  bindings[1] = button2;
  bindings[2] = pause;
  bindings[3] = menu;
}

void input_get_buttons(int32_t* button1, int32_t* button2, int32_t* pause, int32_t* menu) {
  if (button1) *button1 = bindings[0];
  if (button2) *button2 = bindings[1];
  if (pause) *pause = bindings[2];
  if (menu) *menu = bindings[3];
}

int32_t input_deadzone(void) { return deadzone; }
