// The recompiler's files: inputs read whole with errors that name them, and the outputs of a
// run written as one set.
#pragma once

#include <string>
#include <vector>

namespace qrc {

// Reads the whole file at `path` into `out`. On failure returns false and sets `error` to
// "<path>: <why>", naming the file as `what` ("the plan", "the cartridge image", ...): a missing
// file, a folder or anything else that is not a regular file, and a failed read.
bool read_input_file(const std::string& path, const char* what, std::string& out, std::string& error);

// The outputs of one run. Every file is first written whole to a temporary file beside it;
// only when all of them are written are the old files replaced, so a failure (an unwritable
// report, a full disk) leaves every old output as it was. A file whose bytes would not change
// is left alone, so an unchanged unit is not rebuilt.
class OutputSet {
 public:
  void add(const std::string& path, std::string content);
  // Writes the set; on failure returns false with `error` naming the file, every temporary
  // file removed and the old outputs untouched.
  bool commit(std::string& error);

 private:
  struct Pending {
    std::string path, content, tmp;
  };
  std::vector<Pending> files_;
};

}  // namespace qrc
