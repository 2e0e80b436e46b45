/*
 * Turns the text of a Z80 vector file into Case records in two passes. First a recursive-descent
 * Parser builds a complete Value tree, stamping each value with its byte offset. Then Layout walks
 * that tree, checks kinds and ranges, and copies the data into the Case structs, using the stored
 * offsets in its messages. Both passes record a fault, return false and let the callers pass that
 * false up, so the first fault is the one reported. read_cases joins the passes and gives back
 * either every case or none.
 */
#include "tests/support/conformance_json.h"

#include <cstdio>

namespace cjson {

// Linear search that relies on keys[i] naming items[i]. A value that is not an object has no keys,
// so it yields nullptr too. The pointer refers into items and is valid while that vector stays
// unchanged.
const Value *Value::get(const char *key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

// ---------------------------------------------------------------- the JSON layer
namespace {

// Each rule starts at pos_ and leaves it just past what it consumed. The text is held by reference
// and must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string &s) : s_(s) {}

  // Leftover text is reported at its first byte: for "[] x" that is offset 3.
  bool document(Value &out) {
    ws();
    if (!value(out, 0)) return false;
    ws();
    if (pos_ != s_.size()) return fail(pos_, "unexpected text after the document");
    return true;
  }

  size_t error_pos = 0;
  std::string error;

 private:
  const std::string &s_;
  size_t pos_ = 0;

  // Returns false so that a rule can record the fault and unwind in one statement.
  bool fail(size_t at, const std::string &what) {
    error_pos = at;
    error = what;
    return false;
  }
  bool at_end() const { return pos_ >= s_.size(); }
  // Has no end check of its own; callers test at_end first.
  char peek() const { return s_[pos_]; }
  void ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) ++pos_;
  }
  static std::string shown(char c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + c + "'";
    char buf[16];
    // Without the cast a signed char such as 0xE9 would be sign-extended and print as FFFFFFE9.
    snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned char>(c));
    return buf;
  }
  bool unexpected(const char *wanted) {
    if (at_end()) return fail(pos_, std::string("the text ends where ") + wanted + " was expected");
    return fail(pos_, std::string("expected ") + wanted + ", found " + shown(peek()));
  }

  // Picks the rule from the first character. depth is the number of containers already open around
  // this value, 0 for the document itself.
  bool value(Value &v, int depth) {
    if (at_end()) return unexpected("a value");
    v.pos = pos_;
    const char c = peek();
    if (c == '{' || c == '[') {
      // Bounds the recursion, and so the stack that hostile or broken input can use: 32 nested
      // arrays pass and the opening bracket of the 33rd is refused.
      if (depth + 1 > kMaxDepth)
        return fail(pos_, "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
      return c == '{' ? object(v, depth + 1) : array(v, depth + 1);
    }
    if (c == '"') {
      v.kind = Value::String;
      return string(v.text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(v);
    // compare stops at the end of the text, so a cut-off word such as "nul" just fails to match.
    // Letters after the word are left for the caller, which refuses them as an unexpected
    // character.
    if (s_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
      v.kind = Value::Null;
      return true;
    }
    if (s_.compare(pos_, 4, "true") == 0) {
      pos_ += 4;
      v.kind = Value::Bool;
      v.boolean = true;
      return true;
    }
    if (s_.compare(pos_, 5, "false") == 0) {
      pos_ += 5;
      // boolean keeps its default of false, which holds because each Value arrives here newly
      // built.
      v.kind = Value::Bool;
      return true;
    }
    return unexpected("a value");
  }

  bool object(Value &v, int depth) {
    v.kind = Value::Object;
    ++pos_;
    ws();
    // The empty object is handled apart because the loop insists on a key. For the same reason a
    // trailing comma, as in {"a":1,}, fails at the closing brace.
    if (!at_end() && peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      ws();
      if (at_end() || peek() != '"') return unexpected("a key string");
      const size_t key_pos = pos_;
      std::string k;
      if (!string(k)) return false;
      for (const std::string &seen : v.keys)
        if (seen == k) return fail(key_pos, "key \"" + k + "\" repeated in one object");
      ws();
      if (at_end() || peek() != ':') return unexpected("':'");
      ++pos_;
      ws();
      // Key and value slot are added together to keep the two vectors parallel. The reference to
      // the new slot stays valid during the recursion, which grows the child's vectors and not
      // this one.
      v.keys.push_back(std::move(k));
      v.items.emplace_back();
      if (!value(v.items.back(), depth)) return false;
      ws();
      if (at_end()) return unexpected("',' or '}'");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      return unexpected("',' or '}'");
    }
  }

  bool array(Value &v, int depth) {
    v.kind = Value::Array;
    ++pos_;
    ws();
    // As with objects, emptiness is tested once before the loop, so in [1,] the bracket after the
    // comma is refused where a value is due.
    if (!at_end() && peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      ws();
      v.items.emplace_back();
      if (!value(v.items.back(), depth)) return false;
      ws();
      if (at_end()) return unexpected("',' or ']'");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      return unexpected("',' or ']'");
    }
  }

  bool digits() {
    if (at_end() || peek() < '0' || peek() > '9') return unexpected("a digit");
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? ; the literal is kept as written.
  bool number(Value &v) {
    const size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (at_end()) return unexpected("a digit");
    // A zero must be the whole integer part: "012" fails at offset 1, while "0", "-0" and "0.5"
    // pass.
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9') return fail(pos_, "a number with a leading zero");
    } else if (!digits()) {
      return false;
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digits()) return false;
    }
    v.kind = Value::Number;
    v.text.assign(s_, start, pos_ - start);
    return true;
  }

  // Reads exactly four digits in either case, so "00e9" gives 0xE9. pos_ moves digit by digit,
  // which puts a fault on the offending character.
  bool hex4(uint32_t &out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return unexpected("a hexadecimal digit");
      const char c = peek();
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return unexpected("a hexadecimal digit");
      out = out << 4 | d;
      ++pos_;
    }
    return true;
  }

  // Takes a code point up to 0x10FFFF that is no surrogate; string refuses those beforehand.
  // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
  static void put_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Appends to out, so callers pass an empty string. A missing closing quote is reported at the
  // opening one, since the end of the text would not show which string was left open.
  bool string(std::string &out) {
    const size_t start = pos_;
    ++pos_;  // the opening quote
    for (;;) {
      if (at_end()) return fail(start, "a string without its closing quote");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      // The cast keeps bytes from 0x80 up, such as raw UTF-8, from looking negative and being
      // refused; they are copied unchanged.
      if (static_cast<unsigned char>(c) < 0x20) return fail(pos_, "a control character inside a string");
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      const size_t esc = pos_;
      ++pos_;
      if (at_end()) return fail(start, "a string without its closing quote");
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(esc, "a lone low surrogate escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo;
            if (s_.compare(pos_, 2, "\\u") != 0) return fail(esc, "a high surrogate escape without its pair");
            pos_ += 2;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return fail(esc, "a high surrogate escape without its pair");
            // Joins ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          return fail(esc, "an unknown escape \\" + std::string(1, e));
      }
    }
  }
};

}  // namespace

// Either error pointer may be null. On failure the half-built tree is dropped, so out is a plain
// Null value.
bool parse(const std::string &text, Value &out, size_t *error_pos, std::string *error) {
  Parser p(text);
  out = Value();
  if (p.document(out)) return true;
  out = Value();
  if (error_pos) *error_pos = p.error_pos;
  if (error) *error = p.error;
  return false;
}

// ---------------------------------------------------------------- the vector layout
const char *const kRegName[R_COUNT] = {
    "pc", "sp", "a", "f", "b", "c", "d", "e", "h", "l", "i", "r", "wz", "ix", "iy",
    "af_", "bc_", "de_", "hl_", "im", "ei", "iff1", "iff2", "p", "q"};
// Must stay in the order of Reg and kRegName, because Layout::state uses one index for the key,
// the limit and the slot. A missing last entry would compile and become a limit of 0.
const uint32_t kRegMax[R_COUNT] = {
    0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 2, 1, 1, 1, 1, 0xFF};

namespace {

const char *kind_name(Value::Kind k) {
  switch (k) {
    case Value::Null: return "null";
    case Value::Bool: return "a boolean";
    case Value::Number: return "a number";
    case Value::String: return "a string";
    case Value::Array: return "an array";
    case Value::Object: return "an object";
  }
  return "?";
}

// Checks the parsed tree against the case layout. Each level adds its own part to the location
// text, giving for example "case 3: initial: ram entry 0: address".
class Layout {
 public:
  explicit Layout(const std::string &file) : file_(file) {}
  std::string error;

  bool fail(const Value &at, const std::string &where, const std::string &what) {
    error = file_ + ": byte " + std::to_string(at.pos) + ": " + where + ": " + what;
    return false;
  }

  bool kind(const Value &v, Value::Kind want, const std::string &where) {
    if (v.kind == want) return true;
    return fail(v, where, std::string("expects ") + kind_name(want) + ", found " + kind_name(v.kind));
  }

  // An integer literal (digits only) from 0 to max.
  bool integer(const Value &v, uint32_t max, const std::string &where, uint32_t &out) {
    const std::string range = "expects an integer from 0 to " + std::to_string(max);
    if (v.kind != Value::Number) return fail(v, where, range + ", found " + kind_name(v.kind));
    std::string lit = v.text.size() > 24 ? v.text.substr(0, 24) + "..." : v.text;
    uint64_t n = 0;
    for (char c : v.text) {
      // Any character but a digit is refused, so -1, 1.0 and 1e2 fail even though they are valid
      // JSON numbers.
      if (c < '0' || c > '9') return fail(v, where, range + ", found " + lit);
      n = n * 10 + static_cast<uint64_t>(c - '0');
      // Testing after each digit keeps n at or below a 32-bit max before the next multiplication,
      // so the 64-bit value cannot overflow however long the literal is. With max 255, "256" goes
      // 2, 25, 256 and fails.
      if (n > max) return fail(v, where, range + ", found " + lit);
    }
    out = static_cast<uint32_t>(n);
    return true;
  }

  // Walks the known registers and not the object's keys, so unknown keys pass unnoticed. An absent
  // register keeps reg 0 and has false, which tells it from one given as 0.
  bool state(const Value &v, const std::string &where, State &st) {
    if (!kind(v, Value::Object, where)) return false;
    for (int r = 0; r < R_COUNT; ++r) {
      if (const Value *x = v.get(kRegName[r])) {
        if (!integer(*x, kRegMax[r], where + ": " + kRegName[r], st.reg[r])) return false;
        st.has[r] = true;
      }
    }
    if (const Value *ram = v.get("ram")) {
      if (!kind(*ram, Value::Array, where + ": ram")) return false;
      st.ram.reserve(ram->items.size());
      for (size_t i = 0; i < ram->items.size(); ++i) {
        const Value &e = ram->items[i];
        const std::string w = where + ": ram entry " + std::to_string(i);
        if (!kind(e, Value::Array, w)) return false;
        if (e.items.size() != 2)
          return fail(e, w, "expects [address, value], has " + std::to_string(e.items.size()) + " items");
        uint32_t a, b;
        if (!integer(e.items[0], 0xFFFF, w + ": address", a) || !integer(e.items[1], 0xFF, w + ": value", b))
          return false;
        // The casts lose nothing, as both numbers were just range-checked. Entries keep the file's
        // order, repeated addresses included.
        st.ram.emplace_back(static_cast<uint16_t>(a), static_cast<uint8_t>(b));
      }
    }
    return true;
  }

  // Expects a fresh Case, since fields absent from the object are left at their defaults.
  bool one_case(const Value &v, size_t index, Case &c) {
    const std::string where = "case " + std::to_string(index);
    if (!kind(v, Value::Object, where)) return false;
    if (const Value *nm = v.get("name")) {
      if (!kind(*nm, Value::String, where + ": name")) return false;
      c.name = nm->text;
    } else {
      c.name = "?";
    }
    const Value *ini = v.get("initial"), *fin = v.get("final");
    if (!ini || !fin) return fail(v, where, "a case needs both \"initial\" and \"final\"");
    if (!state(*ini, where + ": initial", c.initial) || !state(*fin, where + ": final", c.final_state))
      return false;
    if (const Value *ports = v.get("ports")) {
      if (!kind(*ports, Value::Array, where + ": ports")) return false;
      for (size_t i = 0; i < ports->items.size(); ++i) {
        const Value &e = ports->items[i];
        const std::string w = where + ": ports entry " + std::to_string(i);
        if (!kind(e, Value::Array, w)) return false;
        if (e.items.size() != 3)
          return fail(e, w, "expects [port, value, \"r\" or \"w\"], has " + std::to_string(e.items.size()) +
                                " items");
        uint32_t p, val;
        if (!integer(e.items[0], 0xFFFF, w + ": port", p) || !integer(e.items[1], 0xFF, w + ": value", val))
          return false;
        const Value &d = e.items[2];
        if (d.kind != Value::String || (d.text != "r" && d.text != "w"))
          return fail(d, w + ": direction", "expects \"r\" or \"w\"");
        // The test above leaves "r" or "w" as the whole text, so its first character is the full
        // direction.
        c.ports.push_back({static_cast<uint16_t>(p), static_cast<uint8_t>(val), d.text[0]});
      }
    }
    if (const Value *cy = v.get("cycles")) {
      // The T-state count, or the per-cycle bus log whose length is that count.
      if (cy->kind == Value::Array) {
        // Just the length of the log counts; its entries are not examined.
        c.cycles = static_cast<uint32_t>(cy->items.size());
      } else if (!integer(*cy, 0xFFFFFFFFu, where + ": cycles", c.cycles)) {
        return false;
      }
      c.has_cycles = true;
    }
    return true;
  }

 private:
  std::string file_;
};

}  // namespace

bool read_cases(const std::string &text, const std::string &file, std::vector<Case> &out,
                std::string *error) {
  out.clear();
  Value root;
  size_t pos = 0;
  std::string why;
  if (!parse(text, root, &pos, &why)) {
    if (error) *error = file + ": byte " + std::to_string(pos) + ": " + why;
    return false;
  }
  Layout lay(file);
  bool ok = lay.kind(root, Value::Array, "the document");
  // Refused because a file without cases would otherwise count as read with nothing to run.
  if (ok && root.items.empty()) ok = lay.fail(root, "the document", "an array of no cases");
  if (ok) {
    out.resize(root.items.size());
    // ok in the loop condition stops at the first bad case, so a later one cannot overwrite its
    // message.
    for (size_t i = 0; ok && i < root.items.size(); ++i) ok = lay.one_case(root.items[i], i, out[i]);
  }
  if (!ok) {
    // Drops the cases filled before the fault, along with the empty ones that resize made.
    out.clear();
    if (error) *error = lay.error;
  }
  return ok;
}

}  // namespace cjson
