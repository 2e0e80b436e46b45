/*
 * Cuts the helper source into one prototype and one body per helper, then picks out those whose
 * bit is set in a `used` mask. The number helper_by_name gives is both the array index and the
 * mask bit, so prototypes, copies and the list of lacking names all come out in the same order.
 */
#include "recompiler/helpers.h"

#include <sstream>

namespace qrc {

// Splits helpers_src.h into its "@helper" blocks.
HelperText split_helpers(const std::string& src) {
  HelperText h;
  std::istringstream in(src);
  std::string line;
  int cur = -1;
  while (std::getline(in, line)) {
    const std::string mark = "// @helper ";
    if (line.compare(0, mark.size(), mark) == 0) {
      cur = helper_by_name(line.substr(mark.size()));
      continue;
    }
    if (cur < 0) continue;
    // The first line of a block that starts with "static " gives the prototype: "static int f(int
    // a) {" becomes "static int f(int a);". Later static lines of the block go into the body
    // alone.
    if (h.proto[cur].empty() && line.compare(0, 7, "static ") == 0) {
      std::string p = line;
      size_t brace = p.rfind(" {");
      if (brace != std::string::npos) p = p.substr(0, brace) + ";";
      h.proto[cur] = p;
    }
    h.body[cur] += line + "\n";
  }
  for (auto& b : h.body)
    while (b.size() >= 2 && b[b.size() - 1] == '\n' && b[b.size() - 2] == '\n') b.pop_back();
  return h;
}

std::string missing_helpers(const std::string& helpers_src, uint32_t used) {
  const HelperText ht = split_helpers(helpers_src);
  std::string missing;
  for (int h = 0; h < H_COUNT; ++h)
    if ((used & (1u << h)) && (ht.proto[h].empty() || ht.body[h].empty()))
      missing += (missing.empty() ? "" : " ") + std::string(helper_name(h));
  return missing;
}

std::string helper_prototypes(const HelperText& ht, uint32_t used) {
  std::string s;
  for (int h = 0; h < H_COUNT; ++h)
    if (used & (1u << h)) s += ht.proto[h] + "\n";
  return s;
}

std::string helper_copies(const HelperText& ht, uint32_t used) {
  std::string s;
  if (used) s += "\n// Helper copies private to this unit.\n";
  for (int h = 0; h < H_COUNT; ++h)
    if (used & (1u << h)) s += "\n" + ht.body[h];
  return s;
}

}  // namespace qrc
