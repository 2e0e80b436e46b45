// The reader of the single-instruction Z80 vector files: a strict JSON reader and the check of
// the case layout, shared by z80-conformance, its tests and the fuzz target.
//
// A file is an array of cases. Each case is an object with `initial` and `final` states, an
// optional `name` (string), an optional `ports` list ([port, value, "r"|"w"]) and an optional
// `cycles` (the T-state count, or an array whose length is that count). A state is an object of
// registers (integers in the register's range) and an optional `ram` list ([address, value]).
// Keys the runner does not know are skipped. Everything else is an error that names the file
// and the byte offset of the fault in the uncompressed text; nothing is read past the text.
#ifndef QUIVRA_TESTS_Z80_CONFORMANCE_JSON_H
#define QUIVRA_TESTS_Z80_CONFORMANCE_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cjson {

// Deepest nesting the reader accepts (a vector file needs five levels).
constexpr int kMaxDepth = 32;

// ---------------------------------------------------------------- the JSON layer
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  size_t pos = 0;               // byte offset of the value's first character
  bool boolean = false;
  std::string text;             // String: the decoded text; Number: the literal as written
  std::vector<Value> items;     // Array elements or Object values
  std::vector<std::string> keys;  // Object keys, parallel to items
  const Value *get(const char *key) const;
};

// Parses the whole of `text` as one JSON document (RFC 8259: no NaN, Infinity, comments or
// trailing commas; control characters in strings refused; \u escapes decoded to UTF-8, lone
// surrogates refused; a key repeated in one object refused). On failure returns false with
// *error_pos the byte offset of the fault and *error a description.
bool parse(const std::string &text, Value &out, size_t *error_pos, std::string *error);

// ---------------------------------------------------------------- the vector layout
enum Reg {
  R_PC, R_SP, R_A, R_F, R_B, R_C, R_D, R_E, R_H, R_L, R_I, R_R, R_WZ, R_IX, R_IY,
  R_AF_, R_BC_, R_DE_, R_HL_, R_IM, R_EI, R_IFF1, R_IFF2, R_P, R_Q, R_COUNT
};
// The key of each register and the largest value it takes.
extern const char *const kRegName[R_COUNT];
extern const uint32_t kRegMax[R_COUNT];

struct State {
  bool has[R_COUNT] = {};
  uint32_t reg[R_COUNT] = {};   // 0 where absent
  std::vector<std::pair<uint16_t, uint8_t>> ram;
  uint32_t get(Reg r) const { return reg[r]; }
};

struct Port {
  uint16_t port;   // the full address the chip puts on the bus
  uint8_t value;
  char dir;        // 'r' or 'w'
};

struct Case {
  std::string name;               // "?" when the case has none
  State initial, final_state;
  std::vector<Port> ports;
  bool has_cycles = false;
  uint32_t cycles = 0;
};

// Reads a vector file's text. `file` names the file in messages, which read
// "<file>: byte <offset>: <what>". false with *error set on the first fault; `out` is then
// left empty.
bool read_cases(const std::string &text, const std::string &file, std::vector<Case> &out,
                std::string *error);

}  // namespace cjson

#endif
