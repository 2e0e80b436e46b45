// The controller layer against scripted devices (the SDL3 binding replaced by fake_sdl), for
// what SDL's virtual controllers cannot show: SDL failing to start or to list, a device that
// fails to open, device paths (SDL gives virtual devices none) and missing names, button
// labels no gamepad type has, and the order and number of SDL calls. Everything else is tested
// against the real SDL3.dll (controller_sdl3_test.cpp).
#include "preferences/controller.h"

#include "fake_sdl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const int32_t AUTOMATIC[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

std::wstring label(int action) {
  wchar_t buf[64];
  input_default_label(action, buf, 64);
  return buf;
}

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    input_close();
    fake = &fake_sdl_install();
    input_select(nullptr);
    input_configure(AUTOMATIC);
    input_set_deadzone(25);
  }
  void TearDown() override {
    input_close();
    input_select(nullptr);
    sdl3_override(nullptr);
  }

  // A plain joystick without gamepad mapping.
  static void make_joystick(fake_device& d, const char* path, int buttons, int axes = 2,
                            int hats = 1) {
    d.path = path;
    d.buttons = buttons;
    d.axes = axes;
    d.hats = hats;
  }
  // A device SDL knows as a gamepad.
  static void make_gamepad(fake_device& d, const char* path) {
    make_joystick(d, path, 15, 6, 1);
    d.gamepad = true;
  }
  void start_with(fake_device& d) {
    fake_sdl_plug(&d);
    ASSERT_EQ(input_init(), 1);
    input_update();
    ASSERT_EQ(fake_sdl_open_device(), &d);
  }

  fake_sdl* fake = nullptr;
};

TEST_F(Controller, FailedStartBehavesAsNoController) {
  fake_device d;
  make_joystick(d, "p", 4);
  d.button[0] = true;
  fake_sdl_plug(&d);
  fake->init_result = false;
  EXPECT_EQ(input_init(), 0);
  input_update();
  EXPECT_EQ(fake->opens, 0);
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  input_close();
  EXPECT_EQ(fake->quit_calls, 0);  // SDL was never started
}

TEST_F(Controller, ListingTakesPathsAndNamesAndFreesSdlsList) {
  fake_device a, b, c;
  make_gamepad(a, "\\\\?\\hid#pad");
  b.path = "";      // empty path: the GUID stands in
  b.name = nullptr;  // no name: "Controle"
  b.guid[0] = 0x03;
  b.guid[15] = 0xAB;
  c.path = nullptr;
  fake_sdl_plug(&a);
  fake_sdl_plug(&b);
  fake_sdl_plug(&c);
  ASSERT_EQ(input_init(), 1);

  input_device list[8];
  ASSERT_EQ(input_devices(list, 8), 3);
  EXPECT_STREQ(list[0].path, "\\\\?\\hid#pad");
  EXPECT_STREQ(list[1].name, L"Controle");
  EXPECT_STREQ(list[1].guid, "030000000000000000000000000000ab");
  EXPECT_STREQ(list[1].path, list[1].guid);
  EXPECT_STREQ(list[2].path, list[2].guid);
  EXPECT_EQ(fake->frees, fake->lists);
  EXPECT_EQ(input_devices(list, 2), 2);
  EXPECT_EQ(fake->frees, fake->lists);
  fake->list_fails = true;
  EXPECT_EQ(input_devices(list, 8), 0);
  input_update();
  EXPECT_EQ(fake->opens, 0);
}

TEST_F(Controller, PreferenceComparesWholePathBytes) {
  fake_device a, b;
  make_joystick(a, "dev/1", 4);
  make_joystick(b, "dev/10", 4);
  fake_sdl_plug(&a);
  fake_sdl_plug(&b);
  ASSERT_EQ(input_init(), 1);
  input_select("dev/10");
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &b);
  input_select("DEV/1");
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), nullptr);
}

TEST_F(Controller, DeviceThatFailsToOpenIsPassedOver) {
  fake_device a, b;
  make_joystick(a, "path-a", 4);
  a.open_fails = true;
  make_joystick(b, "path-b", 4);
  b.name = "Segundo";
  fake_sdl_plug(&a);
  fake_sdl_plug(&b);
  ASSERT_EQ(input_init(), 1);
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &b);
  EXPECT_STREQ(input_name(), L"Segundo");
}

TEST_F(Controller, NoListingWhileOpenAndTheGamepadClosesFirst) {
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  EXPECT_EQ(fake->pad_opens, 1);
  const int lists = fake->lists;
  fake->pending_events = 3;
  input_update();  // open and connected: events drained, no listing
  EXPECT_EQ(fake->pending_events, 0);
  EXPECT_EQ(fake->lists, lists);
  input_close();
  ASSERT_EQ(fake->close_order.size(), 2u);
  EXPECT_EQ(fake->close_order[0], "gamepad");
  EXPECT_EQ(fake->close_order[1], "joystick");
  EXPECT_EQ(fake->quit_calls, 1);
  input_update();  // not started: nothing happens
  EXPECT_EQ(fake->opens, 1);
}

TEST_F(Controller, FaceLabelsNoGamepadTypeHas) {
  struct {
    SDL_GamepadButtonLabel south, east;
  } cases[] = {
      {SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN, SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN},
      {SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE, SDL_GAMEPAD_BUTTON_LABEL_SQUARE},
      {SDL_GAMEPAD_BUTTON_LABEL_Y, SDL_GAMEPAD_BUTTON_LABEL_X},
  };
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  for (const auto& c : cases) {
    pad.pad_label[SDL_GAMEPAD_BUTTON_SOUTH] = c.south;
    pad.pad_label[SDL_GAMEPAD_BUTTON_EAST] = c.east;
    EXPECT_EQ(label(0), L"Sul");
    EXPECT_EQ(label(1), L"Leste");
  }
}

}  // namespace
