// The run-time binding to "SDL3.dll". Built twice: once in a folder holding a stand-in
// SDL3.dll (SDL3_BESIDE = 1), once in a folder without it (SDL3_BESIDE = 0) but run with the
// current directory and the search path pointing at the stand-in, which must not be used.
#include "preferences/controller.h"
#include "preferences/sdl3_binding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

#if SDL3_BESIDE

std::wstring folder_of(HMODULE module) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/"));
}

TEST(Sdl3Binding, LoadsTheLibraryBesideTheProgramAndDrivesIt) {
  ASSERT_EQ(input_init(), 1);
  HMODULE sdl = GetModuleHandleW(L"SDL3.dll");
  ASSERT_NE(sdl, nullptr);
  EXPECT_EQ(folder_of(sdl), folder_of(nullptr));

  typedef void (*counts_fn)(int*, int*, int*, int*, int*);
  counts_fn counts = reinterpret_cast<counts_fn>(reinterpret_cast<void*>(GetProcAddress(sdl, "stub_counts")));
  ASSERT_NE(counts, nullptr);
  int hints, flags, quits, lists, frees;
  counts(&hints, &flags, &quits, &lists, &frees);
  EXPECT_EQ(hints, 2);
  EXPECT_EQ(flags, 0x6200);

  input_device list[4];
  ASSERT_EQ(input_devices(list, 4), 1);
  EXPECT_EQ(list[0].id, 7u);
  EXPECT_STREQ(list[0].name, L"Stub Pad");
  EXPECT_STREQ(list[0].guid, "00112233445566778899aabbccddeeff");  // GUID passed by value
  EXPECT_STREQ(list[0].path, "stub-path");
  EXPECT_EQ(list[0].is_gamepad, 1);

  input_update();
  EXPECT_STREQ(input_name(), L"Stub Pad");
  EXPECT_EQ(input_button_count(), 10);
  EXPECT_EQ(input_first_pressed(), 3);
  // Gamepad stick right, hat up, South held; the raw axis (pushed left) is not read.
  const uint64_t r = input_read();
  EXPECT_EQ(r & 0xFF, uint64_t(INPUT_UP | INPUT_RIGHT | INPUT_BUTTON1));
  EXPECT_NE(r & INPUT_CONNECTED, 0u);
  wchar_t label[32];
  input_default_label(0, label, 32);
  EXPECT_STREQ(label, L"Cruz");
  input_default_label(1, label, 32);
  EXPECT_STREQ(label, L"Círculo");

  input_close();
  counts(&hints, &flags, &quits, &lists, &frees);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(frees, lists);
}

#else

TEST(Sdl3Binding, WithoutTheLibraryBesideTheProgramControllersAreOff) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(input_init(), 0);
  EXPECT_EQ(input_init(), 0);  // not tried again, nothing more written
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetModuleHandleW(L"SDL3.dll"), nullptr);  // the copy elsewhere was not taken
  EXPECT_EQ(log.rfind("[input] SDL3.dll not found beside the program", 0), 0u) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;

  input_update();
  EXPECT_EQ(input_read(), 0u);
  EXPECT_STREQ(input_name(), L"Nenhum controle conectado");
  input_close();
}

#endif

}  // namespace
