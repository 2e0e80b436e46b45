// The controller layer against the SDL3.dll the build ships, placed beside this test program:
// SDL's virtual controllers stand for the player's devices (plugging, unplugging, buttons,
// axes, hats and the gamepad layouts SDL derives from a device's USB ids).
#include "preferences/controller.h"
#include "preferences/sdl3_binding.h"
#include "sdl_virtual.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const int32_t AUTOMATIC[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

uint32_t pad_bits(uint64_t r) { return static_cast<uint32_t>(r & 0xFF); }
uint32_t high_bits(uint64_t r) { return static_cast<uint32_t>((r >> 16) & 0xFF); }

std::wstring label(int action) {
  wchar_t buf[64];
  input_default_label(action, buf, 64);
  return buf;
}

std::wstring folder_of(HMODULE module) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/"));
}

// A plain joystick: SDL has no gamepad mapping for it.
virtual_shape joystick(const char* name, int buttons, int axes = 2, int hats = 1) {
  virtual_shape s;
  s.name = name;
  s.buttons = buttons;
  s.axes = axes;
  s.hats = hats;
  return s;
}

// A gamepad with all fifteen buttons in SDL's order (raw button n is gamepad button n), both
// sticks and triggers, and a hat.
virtual_shape gamepad(const char* name, uint16_t vendor = 0, uint16_t product = 0) {
  virtual_shape s = joystick(name, 15, 6, 1);
  s.gamepad = true;
  s.vendor = vendor;
  s.product = product;
  return s;
}

// A gamepad whose raw numbering differs from the gamepad layout: raw 0 South, 1 East,
// 2 Back, 3 Start, 4-7 d-pad up, down, left, right.
virtual_shape gapped_gamepad(const char* name) {
  virtual_shape s = joystick(name, 8, 2, 1);
  s.gamepad = true;
  s.button_mask = VPAD_SOUTH | VPAD_EAST | VPAD_BACK | VPAD_START | VPAD_DPAD;
  return s;
}

// The reading after SDL has taken in the virtual devices' latest state.
uint64_t read_now() {
  input_update();
  return input_read();
}

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    input_close();
    sdl3_use_real();
    input_select(nullptr);
    input_configure(AUTOMATIC);
    input_set_deadzone(25);
    sdl_virtual_only();
    ASSERT_EQ(input_init(), 1);
    ASSERT_TRUE(sdl_virtual_ready());
    input_device list[4];
    ASSERT_EQ(input_devices(list, 4), 0) << "a controller other than the test's own is connected";
  }
  void TearDown() override {
    input_close();
    input_select(nullptr);
    sdl_virtual_hints_reset();
  }
  // Plugs a device in and lets the layer open it.
  static std::unique_ptr<virtual_pad> open(const virtual_shape& shape) {
    auto pad = std::make_unique<virtual_pad>(shape);
    EXPECT_TRUE(pad->attached());
    input_update();
    EXPECT_STREQ(input_name(), std::wstring(shape.name, shape.name + std::strlen(shape.name)).c_str());
    return pad;
  }
};

TEST_F(Controller, NothingConnected) {
  input_update();
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  EXPECT_EQ(input_button_count(), 0);
  EXPECT_EQ(input_first_pressed(), -1);
  EXPECT_EQ(label(0), L"Automático");
  EXPECT_EQ(label(5), L"Direcional / analógico");
}

TEST_F(Controller, ListingShowsWhatSdlReports) {
  virtual_pad a(gamepad("Pad \xC3\xA9"));  // "Pad é" in UTF-8
  virtual_pad b(joystick("Stick", 4));
  const std::string long_name(400, 'x');
  virtual_pad c(joystick(long_name.c_str(), 2));

  input_device list[8];
  ASSERT_EQ(input_devices(list, 8), 3);
  EXPECT_EQ(list[0].id, a.id());
  EXPECT_STREQ(list[0].name, L"Pad \u00e9");
  EXPECT_EQ(list[0].is_gamepad, 1);
  EXPECT_EQ(list[0].guid, a.guid_text());
  EXPECT_EQ(std::strlen(list[0].guid), 32u);
  // SDL gives virtual devices no path: the GUID text stands in.
  EXPECT_STREQ(list[0].path, list[0].guid);
  EXPECT_EQ(list[1].id, b.id());
  EXPECT_STREQ(list[1].name, L"Stick");
  EXPECT_EQ(list[1].is_gamepad, 0);
  EXPECT_EQ(list[1].guid, b.guid_text());
  EXPECT_STRNE(list[0].path, list[1].path);
  EXPECT_EQ(std::wcslen(list[2].name), 179u);  // cut, last element forced to 0

  EXPECT_EQ(input_devices(list, 2), 2);  // no more than the capacity
  EXPECT_EQ(list[1].id, b.id());
}

TEST_F(Controller, ThresholdsFollowTheDeadZone) {
  struct {
    int32_t percent, threshold;
  } cases[] = {{5, 1638}, {25, 8191}, {80, 26213}};
  for (const virtual_shape& shape : {joystick("Joy", 4), gamepad("Pad")}) {
    SCOPED_TRACE(shape.name);
    auto pad = open(shape);
    // Axis 0 and 1 are the joystick's x and y, and the gamepad's left stick.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.percent);
      input_set_deadzone(c.percent);
      const int16_t t = static_cast<int16_t>(c.threshold);
      struct {
        int axis;
        int16_t value;
        uint32_t bits;
      } moves[] = {
          {1, static_cast<int16_t>(-t), 0}, {1, static_cast<int16_t>(-t - 1), INPUT_UP},
          {1, t, 0},                        {1, static_cast<int16_t>(t + 1), INPUT_DOWN},
          {0, static_cast<int16_t>(-t), 0}, {0, static_cast<int16_t>(-t - 1), INPUT_LEFT},
          {0, t, 0},                        {0, static_cast<int16_t>(t + 1), INPUT_RIGHT},
          {0, -32768, INPUT_LEFT},          {1, 32767, INPUT_DOWN},
      };
      for (const auto& m : moves) {
        pad->axis(0, 0);
        pad->axis(1, 0);
        pad->axis(m.axis, m.value);
        const uint64_t r = read_now();
        EXPECT_EQ(pad_bits(r), m.bits) << "axis " << m.axis << " at " << m.value;
        EXPECT_EQ(high_bits(r), m.bits);
      }
    }
    pad.reset();
    input_update();
    EXPECT_EQ(input_read(), 0u);
  }
}

TEST_F(Controller, DeadZoneIsClamped) {
  struct {
    int32_t in, out;
  } cases[] = {{-3, 5}, {3, 5}, {5, 5}, {6, 6}, {79, 79}, {80, 80}, {95, 80}};
  for (const auto& c : cases) {
    input_set_deadzone(c.in);
    EXPECT_EQ(input_deadzone(), c.out) << c.in;
  }
}

TEST_F(Controller, StickHatAndDpadAreMerged) {
  auto pad = open(gamepad("Pad"));
  // Hat up with the stick pushed down: both directions.
  pad->hat(0x01);
  pad->axis(1, 20000);
  EXPECT_EQ(pad_bits(read_now()), INPUT_UP | INPUT_DOWN);
  pad->hat(0x08 | 0x02);
  pad->axis(1, 0);
  EXPECT_EQ(pad_bits(read_now()), INPUT_LEFT | INPUT_RIGHT);
  // The d-pad: gamepad buttons 11-14.
  pad->hat(0);
  pad->button(11, true);
  pad->button(14, true);
  EXPECT_EQ(pad_bits(read_now()), INPUT_UP | INPUT_RIGHT);
  pad->button(11, false);
  pad->button(14, false);
  pad->button(12, true);
  pad->button(13, true);
  EXPECT_EQ(pad_bits(read_now()), INPUT_DOWN | INPUT_LEFT);
  pad->button(12, false);
  pad->button(13, false);
  EXPECT_EQ(pad_bits(read_now()), 0u);
}

TEST_F(Controller, AGamepadIsReadThroughItsLayoutAxes) {
  // Raw axis 0 of this gamepad is its left stick's y, raw axis 1 the right stick's x.
  virtual_shape shape = joystick("Pad", 4, 2, 0);
  shape.gamepad = true;
  shape.axis_mask = (1u << 1) | (1u << 2);
  auto pad = open(shape);
  pad->axis(0, -30000);  // raw x pushed left: the left stick pushed up
  EXPECT_EQ(pad_bits(read_now()), INPUT_UP);
  pad->axis(0, 0);
  pad->axis(1, 30000);  // the right stick is not read
  EXPECT_EQ(pad_bits(read_now()), 0u);
}

TEST_F(Controller, RawJoystickMayLackAxesOrHat) {
  auto one_axis = open(joystick("One axis", 4, 1, 0));
  one_axis->axis(0, 30000);
  EXPECT_EQ(pad_bits(read_now()), INPUT_RIGHT);
  one_axis->axis(0, -30000);
  EXPECT_EQ(pad_bits(read_now()), INPUT_LEFT);
  one_axis.reset();
  auto no_axes = open(joystick("No axes", 2, 0, 1));
  no_axes->hat(0x04);
  EXPECT_EQ(pad_bits(read_now()), INPUT_DOWN);
  no_axes->button(1, true);
  EXPECT_EQ(pad_bits(read_now()), INPUT_DOWN | INPUT_BUTTON2);
}

TEST_F(Controller, ReadingLayout) {
  auto pad = open(gamepad("Pad"));
  EXPECT_EQ(read_now(), INPUT_CONNECTED);
  pad->button(0, true);  // South
  pad->button(1, true);  // East
  pad->button(6, true);  // Start
  pad->button(4, true);  // Back
  pad->hat(0x01);
  EXPECT_EQ(read_now(), INPUT_CONNECTED | 0x31u | (uint64_t(0xF1) << 16));
  // Pause and Menu never reach the pad byte.
  pad->button(0, false);
  pad->button(1, false);
  pad->hat(0);
  const uint64_t r = read_now();
  EXPECT_EQ(pad_bits(r), 0u);
  EXPECT_EQ(high_bits(r), unsigned(INPUT_PAUSE | INPUT_MENU));
}

TEST_F(Controller, BindingsNameTheDevicesOwnButtons) {
  auto pad = open(gapped_gamepad("Gapped"));
  ASSERT_EQ(input_button_count(), 8);
  // Unbound: the gamepad layout, so Menu is Back (raw 2), not raw 6 (here d-pad left).
  pad->button(6, true);
  EXPECT_EQ(read_now(), INPUT_CONNECTED | INPUT_LEFT | (uint64_t(INPUT_LEFT) << 16));
  pad->button(6, false);
  pad->button(2, true);
  EXPECT_EQ(high_bits(read_now()), unsigned(INPUT_MENU));
  pad->button(2, false);

  int32_t b[8] = {2, -1, -1, -1, 3, 40, -1, -1};
  input_configure(b);
  // Up bound to raw 3 (Start): stick, hat and d-pad (raw 4) no longer press it.
  pad->axis(1, -30000);
  pad->hat(0x01);
  pad->button(4, true);
  EXPECT_EQ(pad_bits(read_now()), 0u);
  pad->button(3, true);
  EXPECT_EQ(read_now(), INPUT_CONNECTED | INPUT_UP | (uint64_t(INPUT_UP | INPUT_PAUSE) << 16));
  pad->button(3, false);
  pad->button(4, false);
  pad->hat(0);
  // Down bound beyond the button count: never pressed.
  pad->axis(1, 30000);
  pad->hat(0x04);
  pad->button(5, true);
  EXPECT_EQ(pad_bits(read_now()) & INPUT_DOWN, 0u);
  pad->axis(1, 0);
  pad->hat(0);
  pad->button(5, false);

  // Button 1 bound to raw 2 (Back): South no longer presses it; raw 2 does, and is still the
  // gamepad's Back for the unbound Menu.
  pad->button(0, true);
  EXPECT_EQ(read_now(), INPUT_CONNECTED);
  pad->button(0, false);
  pad->button(2, true);
  EXPECT_EQ(read_now(), INPUT_CONNECTED | INPUT_BUTTON1 | (uint64_t(INPUT_BUTTON1 | INPUT_MENU) << 16));
  pad->button(2, false);

  // Pause and Menu bound to raw buttons.
  input_set_buttons(2, -1, 7, 6);
  pad->button(7, true);  // also d-pad right, which is not bound
  EXPECT_EQ(high_bits(read_now()), unsigned(INPUT_PAUSE | INPUT_RIGHT));
  pad->button(7, false);
  pad->button(3, true);  // Start: Pause is bound elsewhere; Up still listens to raw 3
  EXPECT_EQ(high_bits(read_now()), unsigned(INPUT_UP));
}

TEST_F(Controller, AutomaticPauseAndMenuNeedEnoughRawButtons) {
  struct {
    int buttons;
    uint32_t high;
  } cases[] = {
      {6, INPUT_BUTTON1 | INPUT_BUTTON2},
      {7, INPUT_BUTTON1 | INPUT_BUTTON2 | INPUT_MENU},
      {8, INPUT_BUTTON1 | INPUT_BUTTON2 | INPUT_MENU | INPUT_PAUSE},
      {1, INPUT_BUTTON1},
      {0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons);
    auto joy = open(joystick("Joy", c.buttons));
    for (int i = 0; i < c.buttons; ++i) joy->button(i, true);  // everything held
    const uint64_t r = read_now();
    EXPECT_EQ(high_bits(r), c.high);
    EXPECT_EQ(pad_bits(r), c.high & 0x3Fu);
  }
  // Raw 7 is Pause and raw 6 is Menu.
  auto joy = open(joystick("Joy", 8));
  joy->button(7, true);
  EXPECT_EQ(high_bits(read_now()), unsigned(INPUT_PAUSE));
  joy->button(7, false);
  joy->button(6, true);
  EXPECT_EQ(high_bits(read_now()), unsigned(INPUT_MENU));
}

TEST_F(Controller, UnplugAndReplug) {
  virtual_pad a(joystick("Joy A", 4));
  virtual_pad b(gamepad("Pad B"));
  const std::string path_b = b.guid_text();
  input_select(path_b.c_str());
  input_update();
  EXPECT_STREQ(input_name(), L"Pad B");
  EXPECT_EQ(label(0), L"A");  // opened as a gamepad
  b.button(0, true);
  EXPECT_EQ(pad_bits(read_now()), unsigned(INPUT_BUTTON1));

  // The preferred device leaves: it is closed, and the other one is not taken.
  b.unplug();
  input_update();
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  EXPECT_EQ(input_button_count(), 0);
  input_update();
  EXPECT_EQ(input_read(), 0u);

  // It comes back under a new instance id and opens again, as a gamepad, with a fresh state.
  b.plug();
  input_update();
  EXPECT_STREQ(input_name(), L"Pad B");
  EXPECT_EQ(label(0), L"A");
  EXPECT_EQ(read_now(), INPUT_CONNECTED);
  b.button(1, true);
  EXPECT_EQ(pad_bits(read_now()), unsigned(INPUT_BUTTON2));

  // With no preference, losing the open device switches to the other within one update.
  input_select("");
  EXPECT_EQ(input_read(), 0u);  // select closes at once
  input_update();
  EXPECT_STREQ(input_name(), L"Joy A");  // first in SDL's order
  a.unplug();
  input_update();
  EXPECT_STREQ(input_name(), L"Pad B");
  EXPECT_EQ(pad_bits(input_read()), unsigned(INPUT_BUTTON2));
}

TEST_F(Controller, AbsentPreferenceOpensNothingUntilCleared) {
  virtual_pad a(joystick("Joy A", 4));
  input_select("path-missing");
  EXPECT_STREQ(input_preferred(), "path-missing");
  input_update();
  EXPECT_EQ(input_read(), 0u);
  // The GUID text is compared byte for byte: another case is another path.
  std::string upper = a.guid_text();
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  ASSERT_NE(upper, a.guid_text());
  input_select(upper.c_str());
  input_update();
  EXPECT_EQ(input_read(), 0u);
  input_select(nullptr);
  EXPECT_STREQ(input_preferred(), "");
  input_update();
  EXPECT_STREQ(input_name(), L"Joy A");
  // An over-long preference is cut to 511 bytes.
  std::string longer(700, 'p');
  input_select(longer.c_str());
  EXPECT_EQ(std::strlen(input_preferred()), 511u);
}

TEST_F(Controller, CloseShutsDownButKeepsBindingsAndDeadZone) {
  {
    auto pad = open(gamepad("Pad"));
    int32_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    input_configure(b);
    input_set_deadzone(40);
  }
  input_close();
  EXPECT_EQ(sdl_was_init(0x200 | 0x2000), 0u);
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  EXPECT_EQ(input_deadzone(), 40);
  int32_t g[4];
  input_get_buttons(&g[0], &g[1], &g[2], &g[3]);
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[3], 4);
  input_update();  // not started: nothing happens
  EXPECT_EQ(input_read(), 0u);
  input_device list[2];
  EXPECT_EQ(input_devices(list, 2), 0);
}

TEST_F(Controller, ButtonCountAndFirstPressed) {
  auto joy = open(joystick("Joy", 12));
  EXPECT_EQ(input_button_count(), 12);
  EXPECT_EQ(input_first_pressed(), -1);
  joy->button(9, true);
  joy->button(4, true);
  input_update();
  EXPECT_EQ(input_first_pressed(), 4);
  joy->button(4, false);
  input_update();
  EXPECT_EQ(input_first_pressed(), 9);
}

TEST_F(Controller, LabelsOfARawJoystick) {
  auto joy = open(joystick("Joy", 8));
  EXPECT_EQ(label(0), L"Botão físico 1");
  EXPECT_EQ(label(1), L"Botão físico 2");
  EXPECT_EQ(label(2), L"Botão físico 8");
  EXPECT_EQ(label(3), L"Botão físico 7");
  for (int a = 4; a < 8; ++a) EXPECT_EQ(label(a), L"Direcional / analógico");
  EXPECT_EQ(label(8), L"");
  EXPECT_EQ(label(-1), L"");
  wchar_t small[5];
  input_default_label(0, small, 5);  // cut to the buffer
  EXPECT_STREQ(small, L"Botã");
}

TEST_F(Controller, LabelsOfGamepadsFollowTheirMaker) {
  // SDL takes the gamepad type, and so the face buttons' labels, from the USB ids.
  struct {
    const char* name;
    uint16_t vendor, product;
    const wchar_t *b1, *b2;
  } cases[] = {
      {"Generic", 0, 0, L"A", L"B"},
      {"Xbox 360", 0x045E, 0x028E, L"A", L"B"},
      {"DualShock 4", 0x054C, 0x09CC, L"Cruz", L"Círculo"},
      {"Switch Pro", 0x057E, 0x2009, L"B", L"A"},
      {"GameCube", 0x057E, 0x0337, L"A", L"Leste"},  // East is labelled X
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pad = open(gamepad(c.name, c.vendor, c.product));
    EXPECT_EQ(label(0), c.b1);
    EXPECT_EQ(label(1), c.b2);
    EXPECT_EQ(label(2), L"Start / Options");
    EXPECT_EQ(label(3), L"Back / Share");
    EXPECT_EQ(label(4), L"Direcional / analógico");
  }
}

// Started as the program starts it, with every joystick driver of SDL on (the tests above
// leave only its virtual one); last, as in the program, where SDL is shut down only at exit.
TEST(Sdl3Library, LoadedBesideTheProgramWithTheHintsAndSubsystems) {
  input_close();
  sdl3_use_real();
  ASSERT_EQ(input_init(), 1);
  HMODULE sdl = GetModuleHandleW(L"SDL3.dll");
  ASSERT_NE(sdl, nullptr);
  EXPECT_EQ(folder_of(sdl), folder_of(nullptr));
  ASSERT_TRUE(sdl_virtual_ready());
  EXPECT_EQ(sdl_hint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"), "1");
  EXPECT_EQ(sdl_hint("SDL_JOYSTICK_HIDAPI"), "1");
  const uint32_t three = 0x200 | 0x2000 | 0x4000;  // joystick, gamepad, events
  EXPECT_EQ(sdl_was_init(three), three);
  EXPECT_EQ(input_init(), 1);  // already started
  input_close();
  EXPECT_EQ(sdl_was_init(three), 0u);
}

}  // namespace
