// Runs a program of the build with arguments, for tests of command-line tools (native trees).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct command_result {
  int status = -1;     // exit status, -1 when the program did not exit normally
  std::string output;  // standard output and standard error together
};

// Each argument is passed as it is (single-quoted for the shell).
inline command_result run_command(const std::string& program, const std::vector<std::string>& args) {
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string line = quote(program);
  for (const std::string& a : args) line += " " + quote(a);
  line += " 2>&1";
  command_result r;
  std::FILE* p = popen(line.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = (st != -1 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace testsupport
