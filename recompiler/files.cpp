/*
 * Reads inputs whole into strings and replaces the outputs of a run through temporary files.
 * Outputs are queued with add, and commit then makes two passes over the queue: the first writes a
 * temporary file for each output whose bytes differ, the second renames those files over the old
 * ones. The tmp field of each entry carries the state between the passes and tells the cleanup
 * what is still on disk. Both the reader and the comparison with old outputs go through
 * read_input_file.
 */
#include "recompiler/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/utf8_files.h"

namespace qrc {

namespace fs = std::filesystem;

namespace {

std::string why(int err) { return err ? std::string(" (") + std::strerror(err) + ")" : std::string(); }

// True when the file at `path` holds exactly `content`.
bool holds(const std::string& path, const std::string& content) {
  std::error_code ec;
  const fs::path file = quivra::fs_path(path);
  // The size test spares reading an old output that cannot match. A missing file counts as
  // different, so it gets written.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != content.size() || ec) return false;
  std::string old;
  std::string error;
  return read_input_file(path, "output", old, error) && old == content;
}

}  // namespace

bool read_input_file(const std::string& path, const char* what, std::string& out, std::string& error) {
  out.clear();
  std::error_code ec;
  const fs::file_status st = fs::status(quivra::fs_path(path), ec);
  if (st.type() == fs::file_type::not_found || (ec && st.type() == fs::file_type::none)) {
    error = path + ": cannot open " + what;
    return false;
  }
  if (st.type() == fs::file_type::directory) {
    error = path + ": is a folder, not " + what;
    return false;
  }
  if (st.type() != fs::file_type::regular) {
    error = path + ": is not a regular file, cannot read " + what;
    return false;
  }
  std::FILE* f = quivra::open_file(path, "rb");
  if (!f) {
    error = path + ": cannot open " + what + why(errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int err = errno;
  std::fclose(f);
  if (failed) {
    error = path + ": cannot read " + what + why(err);
    out.clear();
    return false;
  }
  return true;
}

void OutputSet::add(const std::string& path, std::string content) {
  files_.push_back({path, std::move(content), std::string()});
}

bool OutputSet::commit(std::string& error) {
  auto discard = [&]() {
    for (Pending& p : files_)
      if (!p.tmp.empty()) {
        quivra::remove_file(p.tmp);
        p.tmp.clear();
      }
  };
  const char* const untouched = "; no output was replaced";
  // First every changed file to its temporary file.
  for (Pending& p : files_) {
    // An unchanged file keeps an empty tmp, which makes the rename pass and discard skip it.
    if (holds(p.path, p.content)) continue;
    std::error_code ec;
    if (fs::is_directory(quivra::fs_path(p.path), ec)) {
      error = p.path + ": is a folder, cannot write the output there" + std::string(untouched);
      discard();
      return false;
    }
    const std::string tmp = p.path + ".tmp";
    std::FILE* f = quivra::open_file(tmp, "wb");
    if (!f) {
      error = tmp + ": cannot create" + why(errno) + untouched;
      discard();
      return false;
    }
    // Recorded once the file is open and before the write, so discard also removes a half-written
    // file.
    p.tmp = tmp;
    const bool wrote = std::fwrite(p.content.data(), 1, p.content.size(), f) == p.content.size();
    const int err = errno;
    // fclose comes first in the test so that it runs even after a short write. It flushes buffered
    // bytes, so a full disk may show only here.
    if (std::fclose(f) != 0 || !wrote) {
      error = tmp + ": write failed" + why(wrote ? errno : err) + untouched;
      discard();
      return false;
    }
  }
  // Then the old files are replaced, each by a rename within its folder.
  for (Pending& p : files_) {
    if (p.tmp.empty()) continue;
    std::error_code ec;
    fs::rename(quivra::fs_path(p.tmp), quivra::fs_path(p.path), ec);
    if (ec) {
      error = p.path + ": cannot replace with " + p.tmp + " (" + ec.message() + "); the outputs before it were replaced";
      discard();
      return false;
    }
    // The temporary name no longer exists after the rename, so a later discard must not try to
    // remove it.
    p.tmp.clear();
  }
  files_.clear();
  return true;
}

}  // namespace qrc
