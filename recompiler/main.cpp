// quivra-recompiler: writes the sixteen bank units of the per-address translation from a
// cartridge image and a plan, and the report of the generated figures against the plan's.
//
//   quivra-recompiler --image <file.sms> --plan <file.plan> --out <folder>
//                     [--report <file>] [--helpers <helpers_src.h>] [--strict]
//   quivra-recompiler --image <file.sms> --plan <file.plan> --structured <unit.cpp>
//                     [--report <file>] [--helpers <helpers_src.h>] [--strict]
//                                  writes the structured unit of the plan's routines instead
//   quivra-recompiler --image <file.sms> --plan <file.plan> --write-figures <folder>
//                                  writes the plan's figures files into the folder, each stated
//                                  figure with the value this image gives
//   --strict                       a figure that differs from the plan's fails the run (on the
//                                  plan's image, or on any image when the plan names none);
//                                  without it differences are reported and the run goes on
//   quivra-recompiler --forms      prints the form table (every form with its facts)
//   quivra-recompiler --check-plan <file.plan>
//                                  checks the plan's figures against each other (no image)
//
// Exit status of --check-plan: 0 consistent; 1 figures contradict each other; 2 unreadable or
// malformed plan.
// Exit status: 0 written; 1 --strict and a figure differs (the outputs are written); 2 bad
// arguments, an unreadable or malformed input, or an output that could not be written.
#include <cstdio>
#include <map>
#include <string>

#include "common/utf8_files.h"
#include "recompiler/figure_files.h"
#include "recompiler/files.h"
#include "recompiler/plan_check.h"
#include "recompiler/report.h"
#include "recompiler/helpers.h"
#include "recompiler/output.h"
#include "recompiler/per_address_gen.h"
#include "recompiler/structured_gen.h"
#include "recompiler/window_code.h"

#ifndef QUIVRA_HELPERS_SRC
#define QUIVRA_HELPERS_SRC "translated/helpers_src.h"
#endif

// The outcome of the figures, once the outputs are written: one line a player can read when
// any differs, and the exit status (1 only when they fail the run: qrc::figures_fail).
static int figures_outcome(const qrc::Plan& plan, const qrc::Image& img, bool strict, int differences, size_t stated,
                           const char* what, const std::string& report) {
  if (!differences) return 0;
  const bool fail = qrc::figures_fail(plan, img, strict);
  std::fprintf(fail ? stderr : stdout, "quivra-recompiler: %d of %zu stated %sfigures differ from this image%s; see %s\n",
               differences, stated, what, fail ? " (strict: the build stops)" : "", report.c_str());
  return fail ? 1 : 0;
}

// The structured unit of the plan's routines and its report, written together or not at all.
static int write_structured(const qrc::Image& img, const qrc::Plan& plan, const std::string& helpers,
                            const std::string& helpers_src, const std::string& unit, std::string report, bool strict) {
  qrc::RoutineSet set;
  std::vector<std::string> errors;
  // Routines that do not fit the image are set aside (listed in the report); the rest is built.
  qrc::build_routines(plan, img, set, errors);
  size_t set_aside = 0;
  for (const qrc::Routine& r : set.routines) set_aside += r.set_aside.empty() ? 0 : 1;
  const std::string missing = qrc::missing_helpers(helpers_src, qrc::structured_helpers(set));
  if (!missing.empty()) {
    std::fprintf(stderr, "quivra-recompiler: %s: the helper source lacks %s, which the routines call\n",
                 helpers.c_str(), missing.c_str());
    return 2;
  }
  if (report.empty()) {
    const size_t slash = unit.find_last_of("/\\");
    report = (slash == std::string::npos ? std::string() : unit.substr(0, slash + 1)) + "structured-report.txt";
  }
  qrc::OutputSet outputs;
  outputs.add(unit, qrc::render_structured_unit(set, img, plan, helpers_src));
  int differences = 0;
  outputs.add(report, qrc::render_structured_report(set, img, plan, differences, strict));
  std::string err;
  if (!outputs.commit(err)) {
    std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
    return 2;
  }
  size_t renderings = 0;
  for (const qrc::Routine& r : set.routines)
    if (r.set_aside.empty()) renderings += r.body.size();
  std::printf("quivra-recompiler: %zu structured routines, %zu renderings, %d figure difference(s) against plan \"%s\"; report %s\n",
              set.routines.size() - set_aside, renderings, differences, plan.name.c_str(), report.c_str());
  const int status = figures_outcome(plan, img, strict, differences, qrc::stated_routine_figures(plan), "routine ", report);
  if (!set_aside) return status;
  const bool fail = qrc::figures_fail(plan, img, strict);
  std::fprintf(fail ? stderr : stdout,
               "quivra-recompiler: %zu routine(s) set aside: they do not fit this image (reached through the miss "
               "path)%s; see %s\n",
               set_aside, fail ? " (strict: the build stops)" : "", report.c_str());
  return fail ? 1 : status;
}

// The plan's figures files written anew into `folder`: each stated figure with the value the
// image gives, every other line as it stands; all files or none.
static int write_figures(const qrc::Image& img, const qrc::Plan& plan, const std::string& folder) {
  if (plan.figures_files.empty()) {
    std::fprintf(stderr, "quivra-recompiler: %s has no figures files (figures \"FILE\") to write\n", plan.path.c_str());
    return 2;
  }
  const qrc::Translation t = qrc::translate(img, plan);
  qrc::RoutineSet set;
  std::vector<std::string> errors;
  qrc::build_routines(plan, img, set, errors);
  const std::map<int, std::string> changed = qrc::changed_figures(plan, t, set);
  std::vector<std::string> texts;
  std::string err;
  for (const qrc::PlanFiguresFile& f : plan.figures_files) {
    std::string text;
    if (!qrc::read_input_file(f.path, "the figures file", text, err)) {
      std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
      return 2;
    }
    texts.push_back(text);
  }
  const std::vector<std::string> written = qrc::rewrite_figures_files(plan, texts, changed);
  qrc::OutputSet outputs;
  for (size_t i = 0; i < written.size(); ++i) {
    const std::string& path = plan.figures_files[i].path;
    const size_t slash = path.find_last_of("/\\");
    outputs.add(folder + "/" + (slash == std::string::npos ? path : path.substr(slash + 1)), written[i]);
  }
  if (!outputs.commit(err)) {
    std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
    return 2;
  }
  std::printf("quivra-recompiler: %zu figures files written into %s; %zu stated figure(s) take this image's value\n",
              written.size(), folder.c_str(), changed.size());
  return 0;
}

int main(int argc, char** raw_argv) {
  // Arguments as UTF-8 (file names in any script, on Windows too).
  const std::vector<std::string> args = quivra::utf8_args(argc, raw_argv);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string image, plan_path, out, report, structured, figures_folder, helpers = QUIVRA_HELPERS_SRC;
  bool strict = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--strict") {
      strict = true;
      continue;
    }
    if (a == "--forms") {  // the form table, one row per line, and nothing else
      std::fputs(qrc::form_listing().c_str(), stdout);
      return 0;
    }
    if (a == "--check-plan") {  // the plan alone: figures that contradict each other
      if (i + 2 != argc) {
        std::fprintf(stderr, "usage: quivra-recompiler --check-plan <file.plan>\n");
        return 2;
      }
      qrc::Plan plan;
      std::string err;
      if (!qrc::read_plan(argv[i + 1], plan, err)) {
        std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
        return 2;
      }
      const std::vector<std::string> problems = qrc::check_plan(plan);
      for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
      const size_t figures = qrc::stated_translation_figures(plan) + qrc::stated_routine_figures(plan);
      size_t notes = plan.notes.size();
      for (const auto& b : plan.banks) notes += b.second.notes.size();
      for (const auto& w : plan.windows) notes += w.second.notes.size();
      for (const auto& g : plan.groups) notes += g.notes.size();
      for (const auto& r : plan.routines) notes += r.notes.size();
      std::printf("quivra-recompiler: plan \"%s\": %zu windows, %zu routines, %zu figures, %zu notes, %zu problem(s)\n",
                  plan.name.c_str(), plan.windows.size(), plan.routines.size(), figures, notes, problems.size());
      return problems.empty() ? 0 : 1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "quivra-recompiler: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--image") image = v;
    else if (a == "--plan") plan_path = v;
    else if (a == "--out") out = v;
    else if (a == "--report") report = v;
    else if (a == "--helpers") helpers = v;
    else if (a == "--structured") structured = v;
    else if (a == "--write-figures") figures_folder = v;
    else {
      std::fprintf(stderr, "quivra-recompiler: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const int modes = (out.empty() ? 0 : 1) + (structured.empty() ? 0 : 1) + (figures_folder.empty() ? 0 : 1);
  if (image.empty() || plan_path.empty() || modes != 1) {
    std::fprintf(stderr,
                 "usage: quivra-recompiler --image <file> --plan <file> (--out <folder> | --structured <unit.cpp> | "
                 "--write-figures <folder>) [--report <file>] [--helpers <file>] [--strict]\n");
    return 2;
  }
  std::string err;
  qrc::Image img;
  if (!qrc::load_image(image, img, err)) {
    std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
    return 2;
  }
  qrc::Plan plan;
  if (!qrc::read_plan(plan_path, plan, err)) {
    std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
    return 2;
  }
  if (!figures_folder.empty()) return write_figures(img, plan, figures_folder);
  std::string helpers_src;
  if (!qrc::read_input_file(helpers, "the helper source", helpers_src, err)) {
    std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
    return 2;
  }

  if (!structured.empty()) return write_structured(img, plan, helpers, helpers_src, structured, report, strict);

  const qrc::Translation t = qrc::translate(img, plan);
  uint32_t used = 0;
  for (const qrc::Unit& u : t.units) used |= u.helpers();
  const std::string missing = qrc::missing_helpers(helpers_src, used);
  if (!missing.empty()) {
    std::fprintf(stderr, "quivra-recompiler: %s: the helper source lacks %s, which the translation calls\n",
                 helpers.c_str(), missing.c_str());
    return 2;
  }
  // The sixteen units and the report are replaced together, or none of them.
  qrc::OutputSet outputs;
  for (const qrc::Unit& u : t.units) {
    char name[32];
    std::snprintf(name, sizeof name, "/bank%02d.cpp", u.bank);
    outputs.add(out + name, qrc::render_unit(u, img, plan, helpers_src));
  }
  int differences = 0;
  if (report.empty()) report = out + "/translation-report.txt";
  outputs.add(report, qrc::render_report(t, img, plan, differences, strict));
  if (!outputs.commit(err)) {
    std::fprintf(stderr, "quivra-recompiler: %s\n", err.c_str());
    return 2;
  }
  int cases = 0;
  for (const qrc::Unit& u : t.units) cases += u.cases();
  std::printf("quivra-recompiler: %d cases in 16 units, %d figure difference(s) against plan \"%s\"; report %s\n", cases,
              differences, plan.name.c_str(), report.c_str());
  return figures_outcome(plan, img, strict, differences, qrc::stated_translation_figures(plan), "", report);
}
