// File names as UTF-8 on every system, for the host tools that a player's build runs (the
// recompiler, the demo cartridge's packer) and the tests' image writers.
//
// On Windows the narrow C runtime and std::filesystem read a char path in the ANSI code page, so
// a folder such as "C:\Users\João\Jogos" or one named in another script would not open. There
// the command line is read as UTF-16 and kept as UTF-8, and every file is opened through the
// wide-character functions; elsewhere paths are bytes and pass through unchanged.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace quivra {

#ifdef _WIN32
inline std::wstring widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

inline std::string narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
#endif

// The program's arguments (argv[0] included) as UTF-8.
inline std::vector<std::string> utf8_args(int argc, char** argv) {
#ifdef _WIN32
  int n = 0;
  if (LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(narrow(w[i]));
    LocalFree(w);
    if (static_cast<int>(args.size()) == argc) return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

// A path for std::filesystem from a UTF-8 file name.
inline std::filesystem::path fs_path(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(widen(utf8));
#else
  return std::filesystem::path(utf8);
#endif
}

// std::fopen of a UTF-8 file name.
inline std::FILE* open_file(const std::string& utf8, const char* mode) {
#ifdef _WIN32
  return _wfopen(widen(utf8).c_str(), widen(mode).c_str());
#else
  return std::fopen(utf8.c_str(), mode);
#endif
}

// std::remove of a UTF-8 file name.
inline bool remove_file(const std::string& utf8) {
#ifdef _WIN32
  return _wremove(widen(utf8).c_str()) == 0;
#else
  return std::remove(utf8.c_str()) == 0;
#endif
}

}  // namespace quivra
