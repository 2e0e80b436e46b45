// Fuzz target: the Z80 vector file reader (JSON text and case layout) on arbitrary bytes.
// The reader must refuse bad input with a message inside the text's bounds, never crash.
// Built by hand from the project's root:
//   clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/conformance_json_fuzz.cpp tests/z80/conformance_json.cpp -o conformance_json_fuzz
//   ./conformance_json_fuzz -max_total_time=60 fuzz/corpus/conformance_json
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/z80/conformance_json.h"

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
