// Fuzz target: the Z80 vector file reader (JSON text and case layout) on arbitrary bytes.
// The reader must refuse bad input with a message inside the text's bounds, never crash.
// Built and run with the other targets (fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/conformance_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<cjson::Case> cases;
  std::string error;
  const bool ok = cjson::read_cases(text, "input", cases, &error);
  if (!ok && error.empty()) std::abort();   // a refusal always says why
  if (!ok && !cases.empty()) std::abort();       // nothing half-read is handed back
  cjson::Value v;
  size_t pos = 0;
  if (!cjson::parse(text, v, &pos, &error) && pos > size) std::abort();
  return 0;
}
