// The run-time binding in a folder without SDL3.dll, run with the current directory and the
// search path pointing at a folder that has one, which must not be used.
#include "preferences/controller.h"
#include "preferences/sdl3_binding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/system_words.h"

namespace {

TEST(Sdl3Binding, WithoutTheLibraryBesideTheProgramControllersAreOff) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(sdl3_load(), nullptr);
  EXPECT_EQ(input_init(), 0);
  EXPECT_EQ(input_init(), 0);  // not tried again, nothing more written
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetModuleHandleW(L"SDL3.dll"), nullptr);  // the copy elsewhere was not taken
  EXPECT_EQ(log.rfind("[input] SDL3.dll not loaded from beside the program: ", 0), 0u) << log;
  // The system's reason in words, not a bare number.
  EXPECT_NE(log.find(" (error "), std::string::npos) << log;
  EXPECT_EQ(testsupport::errors_without_words(log), "");
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;

  input_update();
  input_device list[4];
  EXPECT_EQ(input_devices(list, 4), 0);
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  EXPECT_EQ(input_button_count(), 0);
  EXPECT_EQ(input_first_pressed(), -1);
  wchar_t label[32];
  input_default_label(0, label, 32);
  EXPECT_STREQ(label, L"Automático");
  input_close();
}

}  // namespace
