// The controller layer against scripted devices (the SDL3 binding replaced by fake_sdl).
#include "preferences/controller.h"

#include "fake_sdl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Drives the controller layer with scripted devices: a test sets the fields of a fake_device,
// calls the input functions and checks the readings, labels and the fake's call counters. The
// usual order is to plug a device, call input_init, then input_update to have it opened; after
// that a changed field shows in the next input_read without another update. The layer keeps its
// open device, preference, bindings and dead zone between calls, so the fixture resets them around
// each test. A reading holds the pad's directions and buttons in its low byte and repeats them in
// bits 16 to 23, where Pause and Menu are added.
const int32_t AUTOMATIC[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

uint32_t pad_bits(uint64_t r) { return static_cast<uint32_t>(r & 0xFF); }
// The second byte of interest starts at bit 16: 0xF1 << 16 comes back as 0xF1.
uint32_t high_bits(uint64_t r) { return static_cast<uint32_t>((r >> 16) & 0xFF); }

// Goes through a buffer of 64 characters so that labels can be compared as strings; a longer label
// would be cut.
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
    // input_close keeps the bindings and the dead zone, so the preference, bindings and dead zone
    // are set back one by one; a test that changed them would otherwise affect the next.
    input_select(nullptr);
    input_configure(AUTOMATIC);
    input_set_deadzone(25);
  }
  void TearDown() override {
    // Closing comes before the override is removed, so that an open device is given back to the
    // fake that opened it.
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
    // Fifteen raw buttons, six axes and a hat. The raw joystick values stay separate from the
    // gamepad ones, so a test can tell which of the two the layer reads.
    make_joystick(d, path, 15, 6, 1);
    d.gamepad = true;
  }
  // Leaves d open and ready for reading. input_update is the step that takes a device when none is
  // open, and the final check makes sure that later readings come from d and not from another
  // plugged device.
  void start_with(fake_device& d) {
    fake_sdl_plug(&d);
    ASSERT_EQ(input_init(), 1);
    input_update();
    ASSERT_EQ(fake_sdl_open_device(), &d);
  }

  fake_sdl* fake = nullptr;
};

TEST(ControllerWithoutSdl, MissingLibraryLeavesEverythingEmpty) {
  input_close();
  sdl3_override(nullptr);  // as when SDL3.dll is not beside the program
  EXPECT_EQ(input_init(), 0);
  // Updating after a failed start must be harmless, and the queries below must give their empty
  // answers.
  input_update();
  input_device list[4];
  EXPECT_EQ(input_devices(list, 4), 0);
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  EXPECT_EQ(input_button_count(), 0);
  EXPECT_EQ(input_first_pressed(), -1);
  // Without a device the buttons have no physical name to show, while the label of a direction
  // does not depend on one.
  EXPECT_EQ(label(0), L"Automático");
  EXPECT_EQ(label(5), L"Direcional / analógico");
  input_close();
}

TEST_F(Controller, InitSetsHintsAndStartsTheThreeSubsystems) {
  ASSERT_EQ(input_init(), 1);
  ASSERT_EQ(fake->hints.size(), 2u);
  // The fake records a hint as name=value, so both the values and the order in which they are set
  // are checked.
  EXPECT_EQ(fake->hints[0], "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1");
  EXPECT_EQ(fake->hints[1], "SDL_JOYSTICK_HIDAPI=1");
  EXPECT_EQ(fake->init_flags, SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS);
  input_close();
  EXPECT_EQ(fake->quit_calls, 1);
}

TEST_F(Controller, FailedStartBehavesAsNoController) {
  fake_device d;
  make_joystick(d, "p", 4);
  // The device is plugged in and has a button held, so an empty reading below comes from the
  // failed start and not from an idle pad.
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

TEST_F(Controller, ListingFillsRecordsAndFreesSdlList) {
  fake_device a, b, c;
  make_gamepad(a, "\\\\?\\hid#pad");
  a.name = "Pad \xC3\xA9";  // "Pad é" in UTF-8
  b.path = "";              // empty path: the GUID stands in
  b.name = nullptr;         // no name: "Controle"
  // Marks the first and last of the 16 bytes, so the expected text shows the byte order and the
  // lowercase digits: it starts with 03 and ends with ab.
  b.guid[0] = 0x03;
  b.guid[15] = 0xAB;
  // The device keeps a pointer into this string, which therefore has to live as long as the
  // listing is used.
  std::string long_name(400, 'x');
  c.name = long_name.c_str();
  c.path = nullptr;
  fake_sdl_plug(&a);
  fake_sdl_plug(&b);
  fake_sdl_plug(&c);
  ASSERT_EQ(input_init(), 1);

  input_device list[8];
  ASSERT_EQ(input_devices(list, 8), 3);
  EXPECT_EQ(list[0].id, a.id);
  EXPECT_STREQ(list[0].name, L"Pad \u00e9");
  EXPECT_STREQ(list[0].path, "\\\\?\\hid#pad");
  EXPECT_EQ(list[0].is_gamepad, 1);
  EXPECT_STREQ(list[1].name, L"Controle");
  EXPECT_STREQ(list[1].guid, "030000000000000000000000000000ab");
  EXPECT_STREQ(list[1].path, list[1].guid);
  EXPECT_EQ(list[1].is_gamepad, 0);
  EXPECT_EQ(std::wcslen(list[2].name), 179u);  // cut, last element forced to 0
  EXPECT_STREQ(list[2].path, list[2].guid);
  // Each list that SDL hands out has to be freed, also when the caller's array is too small, as
  // the same check after the call with room for 2 shows.
  EXPECT_EQ(fake->frees, fake->lists);

  EXPECT_EQ(input_devices(list, 2), 2);  // capacity respected
  EXPECT_EQ(fake->frees, fake->lists);
  fake->list_fails = true;
  EXPECT_EQ(input_devices(list, 8), 0);
}

TEST_F(Controller, ThresholdsFollowTheDeadZone) {
  struct {
    int32_t percent, threshold;
  } cases[] = {{5, 1638}, {25, 8191}, {80, 26213}};
  fake_device joy, pad;
  make_joystick(joy, "joy", 4);
  make_gamepad(pad, "pad");
  for (fake_device* d : {&joy, &pad}) {
    SCOPED_TRACE(d->gamepad ? "gamepad stick" : "joystick axes");
    // The second device starts on a fresh fake; the first one is closed before that, so nothing
    // stays open across the change.
    input_close();
    fake_sdl_install();
    start_with(*d);
    // A gamepad's stick is read through its gamepad axes and a plain joystick's through raw axes 0
    // and 1, with the same thresholds for both.
    int16_t* x = d->gamepad ? &d->pad_axis[SDL_GAMEPAD_AXIS_LEFTX] : &d->axis[0];
    int16_t* y = d->gamepad ? &d->pad_axis[SDL_GAMEPAD_AXIS_LEFTY] : &d->axis[1];
    for (const auto& c : cases) {
      SCOPED_TRACE(c.percent);
      input_set_deadzone(c.percent);
      const int16_t t = static_cast<int16_t>(c.threshold);
      struct {
        int16_t* axis;
        int16_t value;
        uint32_t bits;
      } moves[] = {
          {y, static_cast<int16_t>(-t), 0},          {y, static_cast<int16_t>(-t - 1), INPUT_UP},
          {y, t, 0},                                 {y, static_cast<int16_t>(t + 1), INPUT_DOWN},
          {x, static_cast<int16_t>(-t), 0},          {x, static_cast<int16_t>(-t - 1), INPUT_LEFT},
          {x, t, 0},                                 {x, static_cast<int16_t>(t + 1), INPUT_RIGHT},
      };
      for (const auto& m : moves) {
        *x = *y = 0;
        *m.axis = m.value;
        uint64_t r = input_read();
        EXPECT_EQ(pad_bits(r), m.bits) << "axis value " << m.value;
        // With no button held, the upper byte carries exactly the same direction bits.
        EXPECT_EQ(high_bits(r), m.bits);
      }
      *x = *y = 0;
    }
  }
}

TEST_F(Controller, DeadZoneIsClamped) {
  struct {
    int32_t in, out;
  } cases[] = {{-3, 5}, {3, 5}, {5, 5}, {6, 6}, {79, 79}, {80, 80}, {95, 80}};
  // The accepted range is 5 to 80 with both ends included; values outside move to the nearer end.
  for (const auto& c : cases) {
    input_set_deadzone(c.in);
    EXPECT_EQ(input_deadzone(), c.out) << c.in;
  }
}

TEST_F(Controller, StickHatAndDpadAreMerged) {
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  // Hat up with the stick pushed down: both directions.
  pad.hat = SDL_HAT_UP;
  pad.pad_axis[SDL_GAMEPAD_AXIS_LEFTY] = 20000;
  // Sources are combined with OR, so opposite directions are both reported and do not cancel out.
  EXPECT_EQ(pad_bits(input_read()), INPUT_UP | INPUT_DOWN);
  pad.hat = SDL_HAT_LEFT | SDL_HAT_RIGHT;
  pad.pad_axis[SDL_GAMEPAD_AXIS_LEFTY] = 0;
  EXPECT_EQ(pad_bits(input_read()), INPUT_LEFT | INPUT_RIGHT);
  pad.hat = 0;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_UP] = true;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_RIGHT] = true;
  EXPECT_EQ(pad_bits(input_read()), INPUT_UP | INPUT_RIGHT);
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_UP] = false;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_RIGHT] = false;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_DOWN] = true;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_LEFT] = true;
  EXPECT_EQ(pad_bits(input_read()), INPUT_DOWN | INPUT_LEFT);
  // The gamepad's stick is read, not the raw joystick axes.
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_DOWN] = false;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_LEFT] = false;
  // Far past the threshold of 8191, so it would press left if the raw axis were used.
  pad.axis[0] = -30000;
  EXPECT_EQ(pad_bits(input_read()), 0u);
}

TEST_F(Controller, RawJoystickHasNoDpadAndMayLackAxesOrHat) {
  fake_device joy;
  make_joystick(joy, "joy", 4, /*axes=*/1, /*hats=*/0);
  joy.hat = SDL_HAT_UP;              // no hat reported: ignored
  joy.axis[1] = -30000;              // only one axis: y stays 0
  joy.pad_button[SDL_GAMEPAD_BUTTON_DPAD_DOWN] = true;  // no gamepad view
  start_with(joy);
  EXPECT_EQ(pad_bits(input_read()), 0u);
  joy.axis[0] = 30000;
  EXPECT_EQ(pad_bits(input_read()), INPUT_RIGHT);
  // The hat count changes while the device is open, and the next reading follows it; the hat
  // itself has been held up since the start.
  joy.hats = 1;
  EXPECT_EQ(pad_bits(input_read()), INPUT_RIGHT | INPUT_UP);
}

TEST_F(Controller, ReadingLayout) {
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  // An idle device still reports that it is connected, which sets it apart from the plain 0 of no
  // device.
  EXPECT_EQ(input_read(), INPUT_CONNECTED);
  pad.pad_button[SDL_GAMEPAD_BUTTON_SOUTH] = true;
  pad.pad_button[SDL_GAMEPAD_BUTTON_EAST] = true;
  pad.pad_button[SDL_GAMEPAD_BUTTON_START] = true;
  pad.pad_button[SDL_GAMEPAD_BUTTON_BACK] = true;
  pad.hat = SDL_HAT_UP;
  uint64_t r = input_read();
  // Up and the two buttons make 0x31. The upper byte has these bits plus Pause and Menu, which add
  // 0xC0 and give 0xF1.
  EXPECT_EQ(r, INPUT_CONNECTED | 0x31u | (uint64_t(0xF1) << 16));
  // Pause and Menu never reach the pad byte.
  pad.pad_button[SDL_GAMEPAD_BUTTON_SOUTH] = false;
  pad.pad_button[SDL_GAMEPAD_BUTTON_EAST] = false;
  pad.hat = 0;
  r = input_read();
  EXPECT_EQ(pad_bits(r), 0u);
  EXPECT_EQ(high_bits(r), unsigned(INPUT_PAUSE | INPUT_MENU));
}

TEST_F(Controller, BindingsReplaceSources) {
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  // Entries 0 to 3 are Button 1, Button 2, Pause and Menu, and entries 4 and 5 are Up and Down; -1
  // keeps the automatic source. Here Button 1 is raw 5, Up is raw 3 and Down is raw 40.
  int32_t b[8] = {5, -1, -1, -1, 3, 40, -1, -1};
  input_configure(b);

  // Up bound to raw button 3: stick, hat and d-pad no longer press it.
  pad.pad_axis[SDL_GAMEPAD_AXIS_LEFTY] = -30000;
  pad.hat = SDL_HAT_UP;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_UP] = true;
  EXPECT_EQ(pad_bits(input_read()), 0u);
  pad.button[3] = true;
  EXPECT_EQ(pad_bits(input_read()), INPUT_UP);
  // Down bound beyond the button count (15): never pressed.
  pad.pad_axis[SDL_GAMEPAD_AXIS_LEFTY] = 30000;
  pad.hat = SDL_HAT_DOWN;
  // The fake does hold this button down, so it is the device's count of 15 that keeps the binding
  // from working.
  pad.button[40] = true;
  EXPECT_EQ(pad_bits(input_read()) & INPUT_DOWN, 0u);
  pad.pad_axis[SDL_GAMEPAD_AXIS_LEFTY] = 0;
  pad.hat = 0;
  pad.pad_button[SDL_GAMEPAD_BUTTON_DPAD_UP] = false;
  pad.button[3] = false;

  // Button 1 bound to raw 5: the gamepad's South button no longer presses it; raw buttons
  // come from the joystick even though the device is open as a gamepad.
  pad.pad_button[SDL_GAMEPAD_BUTTON_SOUTH] = true;
  EXPECT_EQ(pad_bits(input_read()), 0u);
  pad.button[5] = true;
  EXPECT_EQ(pad_bits(input_read()), INPUT_BUTTON1);
  // Unbound Button 2 still follows the gamepad's East button, not raw button 1.
  pad.button[1] = true;
  EXPECT_EQ(pad_bits(input_read()), INPUT_BUTTON1);
  pad.pad_button[SDL_GAMEPAD_BUTTON_EAST] = true;
  EXPECT_EQ(pad_bits(input_read()), INPUT_BUTTON1 | INPUT_BUTTON2);

  // Pause and Menu bound to raw buttons.
  input_set_buttons(5, -1, 9, 10);
  pad.button[9] = true;
  // Both buttons are still held from above, so the mask leaves just Pause and Menu. Raw 10 is up,
  // so Menu is absent.
  EXPECT_EQ(high_bits(input_read()) & (INPUT_PAUSE | INPUT_MENU), unsigned(INPUT_PAUSE));
  int32_t g[4];
  input_get_buttons(&g[0], &g[1], &g[2], &g[3]);
  EXPECT_EQ(g[2], 9);
  EXPECT_EQ(g[3], 10);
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
    input_close();
    fake_sdl_install();
    fake_device joy;
    make_joystick(joy, "joy", c.buttons);
    // With everything held, the device's button count alone decides which bits appear.
    for (bool& b : joy.button) b = true;  // everything held
    start_with(joy);
    uint64_t r = input_read();
    EXPECT_EQ(high_bits(r), c.high);
    // 0x3F strips Pause and Menu, which the low byte does not carry.
    EXPECT_EQ(pad_bits(r), c.high & 0x3Fu);
    // joy ends with the loop body, so the layer has to let go of it before then.
    input_close();
  }
  // Raw 7 is Pause and raw 6 is Menu.
  input_close();
  fake_sdl_install();
  fake_device joy;
  make_joystick(joy, "joy", 8);
  joy.button[7] = true;
  start_with(joy);
  EXPECT_EQ(high_bits(input_read()), unsigned(INPUT_PAUSE));
  joy.button[7] = false;
  joy.button[6] = true;
  EXPECT_EQ(high_bits(input_read()), unsigned(INPUT_MENU));
}

TEST_F(Controller, UnplugAndReplugReopenTheSameDevice) {
  fake_device a, b;
  make_joystick(a, "path-a", 4);
  make_gamepad(b, "path-b");
  fake_sdl_plug(&a);
  fake_sdl_plug(&b);
  ASSERT_EQ(input_init(), 1);
  input_select("path-b");
  input_update();
  ASSERT_EQ(fake_sdl_open_device(), &b);
  EXPECT_EQ(fake->pad_opens, 1);
  const int lists = fake->lists;
  // While the open device stays connected an update must not list devices again, which keeps a
  // call per frame cheap.
  input_update();  // open and connected: no listing
  EXPECT_EQ(fake->lists, lists);

  // The preferred device leaves: it is closed, and the other one is not taken.
  fake_sdl_unplug(&b);
  input_update();
  EXPECT_EQ(fake->pending_events, 0);  // events drained
  EXPECT_EQ(fake_sdl_open_device(), nullptr);
  EXPECT_EQ(fake->pad_closes, 1);
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), nullptr);

  // It comes back under a new instance id and opens again, as a gamepad.
  fake_sdl_plug(&b);
  // The preference is a path, not an instance id, so the device is recognised although SDL gives
  // it a new id.
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &b);
  EXPECT_EQ(fake->pad_opens, 2);
  EXPECT_STREQ(input_name(), L"Pad");

  // With no preference, losing the open device switches to the other within one update.
  input_select("");
  EXPECT_EQ(fake_sdl_open_device(), nullptr);  // select closes at once
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &a);  // first in SDL's order
  fake_sdl_unplug(&a);
  // One update both closes the lost device and opens the remaining one, so no reading in between
  // is left without a controller.
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &b);
}

TEST_F(Controller, AbsentPreferenceOpensNothingUntilCleared) {
  fake_device a;
  make_joystick(a, "path-a", 4);
  fake_sdl_plug(&a);
  ASSERT_EQ(input_init(), 1);
  input_select("path-missing");
  EXPECT_STREQ(input_preferred(), "path-missing");
  // A preferred device that is absent blocks the others: path-a is connected but must not be taken
  // in its place.
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), nullptr);
  input_select(nullptr);
  EXPECT_STREQ(input_preferred(), "");
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &a);
}

TEST_F(Controller, PreferenceComparesWholePathBytes) {
  fake_device a, b;
  // One path is the beginning of the other and belongs to the device listed first, so a comparison
  // by prefix would open the wrong one.
  make_joystick(a, "dev/1", 4);
  make_joystick(b, "dev/10", 4);
  fake_sdl_plug(&a);
  fake_sdl_plug(&b);
  ASSERT_EQ(input_init(), 1);
  input_select("dev/10");
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), &b);
  // Differs from a's path in case alone, and that is enough for no match.
  input_select("DEV/1");
  input_update();
  EXPECT_EQ(fake_sdl_open_device(), nullptr);
  // An over-long preference is cut to 511 bytes.
  std::string longer(700, 'p');
  input_select(longer.c_str());
  EXPECT_EQ(std::strlen(input_preferred()), 511u);
}

TEST_F(Controller, DeviceThatFailsToOpenIsPassedOver) {
  fake_device a, b;
  make_joystick(a, "path-a", 4);
  // a comes first in the list, so b can be open after a single update only if the layer goes on
  // after the failure.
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

TEST_F(Controller, CloseShutsDownButKeepsBindingsAndDeadZone) {
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  int32_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  input_configure(b);
  input_set_deadzone(40);
  input_close();
  ASSERT_EQ(fake->close_order.size(), 2u);
  // A gamepad is held through two handles, and the gamepad one is closed before the joystick one.
  EXPECT_EQ(fake->close_order[0], "gamepad");
  EXPECT_EQ(fake->close_order[1], "joystick");
  EXPECT_EQ(fake->quit_calls, 1);
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  EXPECT_EQ(input_deadzone(), 40);
  int32_t g[4];
  input_get_buttons(&g[0], &g[1], &g[2], &g[3]);
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[3], 4);
  input_update();  // not started: nothing happens
  // The pad is still plugged in, so the unchanged count shows that updating after a close does not
  // open it again.
  EXPECT_EQ(fake->opens, 1);
}

TEST_F(Controller, ButtonCountAndFirstPressed) {
  fake_device joy;
  make_joystick(joy, "joy", 12);
  start_with(joy);
  EXPECT_EQ(input_button_count(), 12);
  EXPECT_EQ(input_first_pressed(), -1);
  joy.button[9] = true;
  joy.button[4] = true;
  // Buttons 9 and 4 are both held; the lowest index wins, not the one pressed first.
  EXPECT_EQ(input_first_pressed(), 4);
  joy.button[4] = false;
  EXPECT_EQ(input_first_pressed(), 9);
}

TEST_F(Controller, LabelsOfARawJoystick) {
  fake_device joy;
  make_joystick(joy, "joy", 8);
  start_with(joy);
  // Labels count from one while raw buttons count from zero: Button 1 is raw 0, Pause is raw 7 and
  // so reads 8, and Menu is raw 6 and reads 7.
  EXPECT_EQ(label(0), L"Botão físico 1");
  EXPECT_EQ(label(1), L"Botão físico 2");
  EXPECT_EQ(label(2), L"Botão físico 8");
  EXPECT_EQ(label(3), L"Botão físico 7");
  for (int a = 4; a < 8; ++a) EXPECT_EQ(label(a), L"Direcional / analógico");
  // Actions run from 0 to 7; an index on either side gives an empty label.
  EXPECT_EQ(label(8), L"");
  EXPECT_EQ(label(-1), L"");
  // Room for four characters and the terminator.
  wchar_t small[5];
  input_default_label(0, small, 5);  // cut to the buffer
  EXPECT_STREQ(small, L"Botã");
}

TEST_F(Controller, LabelsOfAGamepad) {
  struct {
    SDL_GamepadButtonLabel south, east;
    const wchar_t *b1, *b2;
  } cases[] = {
      {SDL_GAMEPAD_BUTTON_LABEL_A, SDL_GAMEPAD_BUTTON_LABEL_B, L"A", L"B"},
      {SDL_GAMEPAD_BUTTON_LABEL_CROSS, SDL_GAMEPAD_BUTTON_LABEL_CIRCLE, L"Cruz", L"Círculo"},
      {SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN, SDL_GAMEPAD_BUTTON_LABEL_X, L"Sul", L"Leste"},
      {SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE, SDL_GAMEPAD_BUTTON_LABEL_SQUARE, L"Sul", L"Leste"},
  };
  fake_device pad;
  make_gamepad(pad, "pad");
  start_with(pad);
  for (const auto& c : cases) {
    // The device stays open while its labels change, so the label has to be asked of SDL at each
    // call and not kept from opening.
    pad.pad_label[SDL_GAMEPAD_BUTTON_SOUTH] = c.south;
    pad.pad_label[SDL_GAMEPAD_BUTTON_EAST] = c.east;
    EXPECT_EQ(label(0), c.b1);
    EXPECT_EQ(label(1), c.b2);
  }
  // Pause and Menu have fixed names on a gamepad, whatever its button labels are.
  EXPECT_EQ(label(2), L"Start / Options");
  EXPECT_EQ(label(3), L"Back / Share");
  EXPECT_EQ(label(4), L"Direcional / analógico");
}

}  // namespace
