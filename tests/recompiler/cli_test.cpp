// quivra-recompiler as a program: unreadable inputs are refused by name, a plan that translates
// nothing is refused unless it says so, and a failed run replaces no output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;
using testsupport::run_command;

namespace {

const char* const kPlan = "plan \"t\"\nbank 0\n  window 0 exhaustive\n";

void write(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}
std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A folder with an image (every byte `fill`), a plan, and an output folder.
struct Workspace {
  fs::path dir, image, plan, out, report;
  explicit Workspace(const std::string& name, char fill = 0) {
    dir = fs::current_path() / ("cli-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    image = dir / "image.sms";
    plan = dir / "t.plan";
    out = dir / "out";
    report = dir / "report.txt";
    write(image, std::string(262144, fill));
    write(plan, kPlan);
  }
  std::vector<std::string> args() const {
    return {"--image", image.string(), "--plan", plan.string(), "--out", out.string(), "--report", report.string(),
            "--helpers", QUIVRA_SOURCE_DIR "/translated/helpers_src.h"};
  }
  // Every file of the output folder and the report, with its bytes.
  std::map<std::string, std::string> outputs() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(out)) m[e.path().filename().string()] = read(e.path());
    if (fs::exists(report)) m["report"] = read(report);
    return m;
  }
};

testsupport::command_result recompile(std::vector<std::string> args) {
  return run_command(QUIVRA_RECOMPILER, args);
}

std::vector<std::string> with(std::vector<std::string> args, const std::string& option, const std::string& value) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) args[i + 1] = value;
  return args;
}

}  // namespace

// Each bad input ends the run with status 2, a message naming the file, and no output touched.
TEST(RecompilerCli, BadInputsAreNamedAndReplaceNothing) {
  Workspace w("bad-inputs");
  ASSERT_EQ(recompile(w.args()).status, 0);
  const auto before = w.outputs();
  ASSERT_EQ(before.size(), 17u);  // 16 units and the report

  const fs::path folder = w.dir / "a-folder";
  fs::create_directories(folder);
  const std::string f = folder.string();
  write(w.dir / "empty.plan", "");
  write(w.dir / "comments.plan", "# only\n   # comments\n\n");
  write(w.dir / "cr.plan", "# a plan saved with CR line ends\rplan \"t\"\rbank 0\r  window 0 exhaustive\r  expect casez 1\r");
  write(w.dir / "short.sms", std::string(1000, '\0'));
  const std::string empty = (w.dir / "empty.plan").string(), comments = (w.dir / "comments.plan").string(),
                    cr = (w.dir / "cr.plan").string();
  struct Row {
    std::string option, value, message;
  } rows[] = {
      {"--image", f, f + ": is a folder, not the cartridge image"},
      {"--image", (w.dir / "missing.sms").string(), (w.dir / "missing.sms").string() + ": cannot open the cartridge image"},
      {"--image", (w.dir / "short.sms").string(), (w.dir / "short.sms").string() + ": a cartridge image has 262144 bytes, this file has 1000"},
      {"--plan", f, f + ": is a folder, not the plan"},
      {"--plan", empty, empty + ": the plan translates no window"},
      {"--plan", comments, comments + ": the plan translates no window"},
      {"--plan", cr, cr + ":5: unknown figure \"casez\""},
      {"--helpers", f, f + ": is a folder, not the helper source"},
      {"--helpers", (w.dir / "missing.h").string(), (w.dir / "missing.h").string() + ": cannot open the helper source"},
  };
  for (const Row& r : rows) {
    const auto res = recompile(with(w.args(), r.option, r.value));
    EXPECT_EQ(res.status, 2) << r.option << " " << r.value << "\n" << res.output;
    EXPECT_NE(res.output.find("quivra-recompiler: " + r.message), std::string::npos) << res.output;
    EXPECT_EQ(w.outputs(), before) << r.option << " " << r.value;
  }
}

// A helper source without a helper the translation calls is refused before anything is written.
TEST(RecompilerCli, HelperSourceMustHoldEveryHelperCalled) {
  Workspace w("helpers", '\x80');  // ADD A,B everywhere: calls z80_add8
  write(w.dir / "helpers.h", "// @helper z80_sub8\nstatic uint8_t z80_sub8(uint8_t a) {\n  return a;\n}\n");
  const auto res = recompile(with(w.args(), "--helpers", (w.dir / "helpers.h").string()));
  EXPECT_EQ(res.status, 2) << res.output;
  EXPECT_NE(res.output.find("the helper source lacks z80_add8"), std::string::npos) << res.output;
  EXPECT_TRUE(w.outputs().empty());
}

// --check-plan reads the plan alone: 0 when its figures hold together, 1 with each
// contradiction at its line, 2 for a plan that cannot be read.
TEST(RecompilerCli, CheckPlanNeedsNoImage) {
  Workspace w("check");
  write(w.plan, "plan \"p\"\nbank 0\n  window 0 exhaustive\n    expect cases 1024\n    expect lengths 1000 24\n");
  auto res = recompile({"--check-plan", w.plan.string()});
  EXPECT_EQ(res.status, 0) << res.output;
  EXPECT_NE(res.output.find("plan \"p\": 1 windows, 0 routines, 2 figures, 0 notes, 0 problem(s)"), std::string::npos) << res.output;
  write(w.plan, "plan \"p\"\nbank 0\n  window 0 exhaustive\n    expect cases 1024\n    expect lengths 1000 23\n");
  res = recompile({"--check-plan", w.plan.string()});
  EXPECT_EQ(res.status, 1) << res.output;
  EXPECT_NE(res.output.find("t.plan:5: lengths of window 0 of bank 0 add up to 1023, not 1024"), std::string::npos)
      << res.output;
  write(w.plan, "plan \"p\"\nbank 0\n  window 0 exhaustive\n    expect casez 3\n");
  res = recompile({"--check-plan", w.plan.string()});
  EXPECT_EQ(res.status, 2) << res.output;
  EXPECT_NE(res.output.find("t.plan:4: unknown figure \"casez\""), std::string::npos) << res.output;
  res = recompile({"--check-plan"});
  EXPECT_EQ(res.status, 2) << res.output;
}

// Each unit is one file: its dispatcher, its window functions (private to it) and its helper
// copies; the report's total-helper-copies is the number of copies the units hold.
TEST(RecompilerCli, UnitsHoldTheirWindowsAndTheHelperCopiesTheReportCounts) {
  Workspace w("helper-copies");
  std::string image(262144, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + (i >> 8) * 13) & 0xFF);
  write(w.image, image);
  write(w.plan, "plan \"t\"\nbank 0\n  window 0 exhaustive\nbank 1\n  window 16 exhaustive\n"
                "bank 2\n  window 32 exhaustive\n  window 40 exhaustive\n");
  const auto res = recompile(w.args());
  ASSERT_EQ(res.status, 0) << res.output;
  const auto out = w.outputs();
  EXPECT_EQ(out.size(), 17u);  // 16 units and the report
  int copies = 0;
  for (const auto& kv : out) {
    if (kv.first == "report") continue;
    const std::string& unit = kv.second;
    const size_t tail = unit.find("\n// Helper copies private to this unit.\n");
    for (size_t at = unit.find("\nstatic ", tail); tail != std::string::npos && at != std::string::npos;
         at = unit.find("\nstatic ", at + 1))
      copies += unit.compare(unit.find('\n', at + 1) - 2, 2, " {") == 0;
  }
  EXPECT_NE(out.at("bank02.cpp").find("static void bank02_chunk40(void) {"), std::string::npos);
  EXPECT_EQ(out.at("bank02.cpp").find("\nvoid bank02_chunk"), std::string::npos);
  EXPECT_GT(copies, 10);
  const std::string& report = out.at("report");
  const size_t at = report.find("  total-helper-copies");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(std::stoi(report.substr(report.find_first_of("0123456789", at))), copies) << report.substr(at, 80);
}

// A plan without windows is taken when it says "translate nothing": every unit then misses.
TEST(RecompilerCli, TranslateNothingIsTakenWhenSaid) {
  Workspace w("nothing");
  write(w.plan, "plan \"none\"\ntranslate nothing\n");
  const auto res = recompile(w.args());
  ASSERT_EQ(res.status, 0) << res.output;
  EXPECT_NE(res.output.find("0 cases in 16 units"), std::string::npos) << res.output;
  const std::string unit = read(w.out / "bank07.cpp");
  EXPECT_EQ(unit.find("chunk"), std::string::npos) << unit;
  EXPECT_NE(unit.find("quivra_window_fn const quivra_bank07_windows[16] = {\n    bank07_window_miss,\n"), std::string::npos) << unit;
}

// The outputs are replaced together or not at all: with a report that cannot be written the
// units stay as they were and no temporary file is left; a run that changes nothing rewrites
// nothing.
TEST(RecompilerCli, AFailedRunReplacesNoOutput) {
  Workspace w("atomic");
  ASSERT_EQ(recompile(w.args()).status, 0);
  const auto before = w.outputs();
  // Another plan: every unit's header names it, so every unit would change.
  write(w.plan, "plan \"other\"\nbank 0\n  window 1 exhaustive\n");
  for (const fs::path& report : {w.dir / "no-such-folder" / "report.txt", w.dir / "report-folder"}) {
    fs::create_directories(w.dir / "report-folder");
    const auto res = recompile(with(w.args(), "--report", report.string()));
    EXPECT_EQ(res.status, 2) << res.output;
    EXPECT_NE(res.output.find(report.string()), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("no output was replaced"), std::string::npos) << res.output;
    EXPECT_EQ(w.outputs(), before) << report;
  }

  // Written in full once the report can be written; a second run leaves the files alone.
  ASSERT_EQ(recompile(w.args()).status, 0);
  const auto after = w.outputs();
  EXPECT_NE(after.at("bank00.cpp"), before.at("bank00.cpp"));
  EXPECT_NE(after.at("bank05.cpp"), before.at("bank05.cpp"));
  const auto stamp = fs::last_write_time(w.out / "bank05.cpp");
  ASSERT_EQ(recompile(w.args()).status, 0);
  EXPECT_EQ(fs::last_write_time(w.out / "bank05.cpp"), stamp);
  EXPECT_EQ(w.outputs(), after);
}

TEST(RecompilerCli, StructuredUnitSetsAsideEveryRoutineThatDoesNotFit) {
  Workspace w("structured");
  const fs::path unit = w.dir / "structured.cpp";
  const std::vector<std::string> base = {"--image", w.image.string(), "--plan", w.plan.string(), "--structured",
                                         unit.string(), "--helpers", QUIVRA_SOURCE_DIR "/translated/helpers_src.h"};
  // NOPs with a RET at 0110: 0100 runs on to 0103, another routine's entry, without a note,
  // and 7F00 runs on through slot 1 into slot 2. Both are set aside, and 0103 is built.
  std::string nops(262144, '\0');
  nops[0x0110] = '\xC9';
  write(w.image, nops);
  write(w.plan, "plan \"t\"\ntranslate nothing\nroutine 0100 func_0100\nroutine 0103 func_0103\nroutine 7F00 func_7F00\n");
  auto r = recompile(base);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("2 routine(s) set aside"), std::string::npos) << r.output;
  const std::string report = read(w.dir / "structured-report.txt");
  EXPECT_NE(report.find("t.plan:3: routine func_0100 (entry 0100): the body runs into the entry of func_0103 at "
                        "0103 without a falls-into note"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("t.plan:5: routine func_7F00 (entry 7F00): the body reaches slot 2 at 8000"), std::string::npos)
      << report;
  EXPECT_EQ(read(unit).find("void func_0100() {"), std::string::npos);
  EXPECT_NE(read(unit).find("void func_0103() {"), std::string::npos);
  // A routine that returns: the unit and its report beside it.
  std::string image(262144, '\0');
  image[0x0100] = '\xC9';
  write(w.image, image);
  write(w.plan, "plan \"t\"\ntranslate nothing\nroutine 0100 func_0100\n");
  r = recompile(base);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(read(unit).find("void func_0100() {"), std::string::npos);
  EXPECT_NE(read(w.dir / "structured-report.txt").find("renderings 1\n"), std::string::npos);
  // --out and --structured together is a usage error.
  auto both = base;
  both.insert(both.end(), {"--out", w.out.string()});
  EXPECT_EQ(recompile(both).status, 2);
}

// A figure that differs from the plan's is a finding: the run writes everything, says in one
// line how many of the stated figures differ, and lists each with its plan line. Only the strict
// switch makes it fail, where the figures apply: on the plan's image, or on any image when the
// plan names none. Both outputs, the units and the structured unit, follow the same rule.
TEST(RecompilerCli, DifferencesReportUnlessStrict) {
  Workspace w("figures");
  // The image has RET at 0100 and zeros elsewhere (CRC-32 CA103301); one of the two window
  // figures is wrong (an exhaustive window has 1,024 cases), and so is the routine's.
  std::string image(262144, '\0');
  image[0x0100] = '\xC9';
  write(w.image, image);
  const fs::path unit = w.dir / "structured.cpp";
  const std::vector<std::string> structured = {"--image", w.image.string(), "--plan", w.plan.string(),
                                               "--structured", unit.string(), "--helpers",
                                               QUIVRA_SOURCE_DIR "/translated/helpers_src.h"};
  struct Row {
    const char* crc;  // the plan's crc line
    bool strict;
    int status;
  } rows[] = {
      {"crc CA103301\n", false, 0}, {"crc CA103301\n", true, 1},  // the plan's image
      {"crc 01D67C0B\n", false, 0}, {"crc 01D67C0B\n", true, 0},  // another image: listed only
      {"# any image\n", false, 0}, {"# any image\n", true, 1},  // a plan for any image
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.crc) + (r.strict ? " strict" : ""));
    write(w.plan, "plan \"t\"\n" + std::string(r.crc) +
                      "bank 0\n  window 0 exhaustive\n    expect cases 1000\n    expect holes 0\n"
                      "routine 0100 func_0100\n  expect instructions 2\n");
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(w.report);
    std::vector<std::string> args = w.args();
    if (r.strict) args.push_back("--strict");
    auto res = recompile(args);
    EXPECT_EQ(res.status, r.status) << res.output;
    EXPECT_NE(res.output.find("1 of 2 stated figures differ from this image" +
                              std::string(r.status ? " (strict: the build stops)" : "") + "; see " + w.report.string()),
              std::string::npos)
        << res.output;
    EXPECT_EQ(w.outputs().size(), 17u);  // the sixteen units and the report, whatever the outcome
    EXPECT_NE(read(w.report).find("differences: 1\n  bank 00 window 0: cases: generated 1024, plan 1000 (plan line 5)\n"),
              std::string::npos)
        << read(w.report);

    std::vector<std::string> sargs = structured;
    if (r.strict) sargs.push_back("--strict");
    fs::remove(unit);
    res = recompile(sargs);
    EXPECT_EQ(res.status, r.status) << res.output;
    EXPECT_NE(res.output.find("1 of 1 stated routine figures differ from this image"), std::string::npos) << res.output;
    EXPECT_TRUE(fs::exists(unit));
    EXPECT_NE(read(w.dir / "structured-report.txt")
                  .find("differences: 1\n  func_0100: instructions: generated 1, plan 2 (plan line 8)\n"),
              std::string::npos)
        << read(w.dir / "structured-report.txt");
  }
  // Without a difference nothing is said about figures, strict or not.
  write(w.plan, "plan \"t\"\ncrc CA103301\nbank 0\n  window 0 exhaustive\n    expect cases 1024\n");
  std::vector<std::string> args = w.args();
  args.push_back("--strict");
  const auto res = recompile(args);
  EXPECT_EQ(res.status, 0) << res.output;
  EXPECT_EQ(res.output.find("stated figures"), std::string::npos) << res.output;
}

// --write-figures writes the plan's figures files anew: each stated figure that differs takes
// the image's value in plan syntax (indentation and comment kept), every other line stays, and
// the plan with those files states no difference on that image.
TEST(RecompilerCli, WriteFiguresTakesTheImagesValues) {
  Workspace w("write-figures");
  std::string image(262144, '\0');
  image[0x0100] = '\xC9';  // RET at 0100, NOP elsewhere
  write(w.image, image);
  write(w.plan, "plan \"t\"\nbank 0\n  window 0 exhaustive\nroutine 0100 func_0100\nfigures \"t-figures.plan\"\n");
  const std::string figures =
      "# the figures\r\nbank 0\r\n  expect unit-windows 1\r\n  window 0\r\n    expect cases 1000   # wrong\r\n"
      "    expect form \"NOP\" 1023\r\n    note \"kept\"\r\nroutine func_0100\r\n  expect instructions 2\r\n"
      "  expect path 1 10 \"ret\"\r\n";
  write(w.dir / "t-figures.plan", figures);
  const fs::path folder = w.dir / "figures";
  fs::create_directories(folder);
  const std::vector<std::string> args = {"--image", w.image.string(), "--plan", w.plan.string(), "--write-figures",
                                         folder.string()};
  auto res = recompile(args);
  ASSERT_EQ(res.status, 0) << res.output;
  EXPECT_NE(res.output.find("1 figures files written into " + folder.string() + "; 2 stated figure(s) take this image's value"),
            std::string::npos)
      << res.output;
  EXPECT_EQ(read(folder / "t-figures.plan"),
            "# the figures\r\nbank 0\r\n  expect unit-windows 1\r\n  window 0\r\n    expect cases 1024 # wrong\r\n"
            "    expect form \"NOP\" 1023\r\n    note \"kept\"\r\nroutine func_0100\r\n  expect instructions 1\r\n"
            "  expect path 1 10 \"ret\"\r\n");

  // The plan with the written file: no difference left, the units as before.
  write(w.dir / "t-figures.plan", read(folder / "t-figures.plan"));
  res = recompile(w.args());
  EXPECT_EQ(res.status, 0) << res.output;
  EXPECT_NE(read(w.report).find("differences: 0\n"), std::string::npos) << read(w.report);

  // A plan without figures files, or a second mode, is refused.
  write(w.plan, kPlan);
  res = recompile(args);
  EXPECT_EQ(res.status, 2);
  EXPECT_NE(res.output.find("has no figures files (figures \"FILE\") to write"), std::string::npos) << res.output;
  std::vector<std::string> both = args;
  both.insert(both.end(), {"--out", w.out.string()});
  EXPECT_EQ(recompile(both).status, 2);
}
