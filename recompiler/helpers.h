// The helper copies that a unit carries: translated/helpers_src.h split at its "@helper" lines,
// and what a unit writes of them (the prototypes at its top, the copies at its end).
#pragma once

#include <cstdint>
#include <string>

#include "recompiler/forms.h"

namespace qrc {

// Each helper's prototype (its first code line) and its whole block.
struct HelperText {
  std::string proto[H_COUNT];
  std::string body[H_COUNT];
};
HelperText split_helpers(const std::string& src);

// The helpers of `used` (a mask over Helper) that `helpers_src` lacks: a unit that calls one
// of them would not compile, so the recompiler refuses such a source by name.
std::string missing_helpers(const std::string& helpers_src, uint32_t used);

// The prototypes of the helpers of `used`, one a line, in helper order.
std::string helper_prototypes(const HelperText& ht, uint32_t used);
// The private copies of the helpers of `used` under their heading, for the end of a unit (""
// when it uses none).
std::string helper_copies(const HelperText& ht, uint32_t used);

}  // namespace qrc
