// The headless runner's command line: numbers are digits only and range-checked, and every
// refusal names what it refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_command.h"

using testsupport::run_command;

// Runs the program once per row, and each row must fail on its own arguments. Because run_command
// puts every argument in single quotes, values such as ' 5', '5 ' and the empty string arrive
// unchanged instead of being split or dropped by the shell.
TEST(HeadlessCli, BadArgumentsAreRefusedByName) {
  const std::string image = QUIVRA_IMAGE;
  const std::string folder = std::filesystem::current_path().string();
  struct Row {
    std::vector<std::string> args;
    // Text that must occur somewhere in the combined output; other output around it is allowed.
    std::string message;
  } rows[] = {
      {{"--frames", "99999999999999999999", image}, "--frames: '99999999999999999999' is out of range"},
      {{"--frames", " 5", image}, "--frames wants a positive number in decimal digits, not ' 5'"},
      {{"--frames", "+5", image}, "--frames wants a positive number in decimal digits, not '+5'"},
      {{"--frames", "-1", image}, "--frames wants a positive number in decimal digits, not '-1'"},
      {{"--frames", "0", image}, "--frames wants a positive number in decimal digits, not '0'"},
      {{"--frames", "5 ", image}, "--frames wants a positive number in decimal digits, not '5 '"},
      {{"--frames", "0x10", image}, "--frames wants a positive number in decimal digits, not '0x10'"},
      {{"--frames", "", image}, "--frames wants a positive number in decimal digits, not ''"},
      {{"--frames"}, "--frames needs a value"},
      {{"--input", " -1=01", image}, "bad --input: frame ' -1' is not a number (decimal digits only)"},
      {{"--input", "+5=01", image}, "bad --input: frame '+5' is not a number (decimal digits only)"},
      {{"--input", "99999999999999999999=01", image}, "bad --input: frame '99999999999999999999' is out of range"},
      {{"--input", "5= 1", image}, "bad --input: pad byte ' 1' is not one hex byte"},
      {{"--unvalidated", "--frames", "1", folder}, "cannot load " + folder},
      {{"--frames", "1", folder}, "cannot load " + folder},
  };
  for (const Row& r : rows) {
    // The program's standard output and standard error come back as one string, so a message
    // passes on either stream.
    const auto res = run_command(QUIVRA_HEADLESS, r.args);
    std::string line;
    // The quotes keep blanks and empty arguments visible in a failure report.
    for (const auto& a : r.args) line += "'" + a + "' ";
    // A crash fails here too, since run_command gives -1 when the program does not exit normally.
    EXPECT_EQ(res.status, 2) << line << "\n" << res.output;
    EXPECT_NE(res.output.find(r.message), std::string::npos) << line << "\n" << res.output;
  }
}
