// z80-conformance: runs single-instruction Z80 test vectors against the interpreter.
//
//   z80-conformance <data directory> [file-name-filter]
//
// The directory holds gzipped JSON files (*.json.gz), each an array of cases with `name`,
// `initial`, `final`, optional `ports` and `cycles`. Every case runs one z80_step from the
// initial state; every register, the touched RAM, the port transactions and the T-state count
// are compared with the final state. Each failing case is printed with its file, its name and
// the fields that differ; the last line is "N passed, N failed".
#include "z80/z80.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- a small JSON reader
struct Json {
  enum Kind { Null, Num, Str, Arr, Obj } kind = Null;
  double num = 0;
  std::string str;
  std::vector<Json> items;                          // array elements or object values
  std::vector<std::string> keys;                    // object keys, parallel to items
  const Json *get(const char *k) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) return &items[i];
    return nullptr;
  }
  long long as_int() const { return (long long)num; }
};

class Parser {
 public:
  explicit Parser(const std::string &s) : s_(s) {}
  bool parse(Json &out) {
    if (!value(out)) return false;
    ws();
    return pos_ == s_.size();
  }

 private:
  const std::string &s_;
  size_t pos_ = 0;
  void ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  bool value(Json &v) {
    ws();
    if (pos_ >= s_.size()) return false;
    char ch = s_[pos_];
    if (ch == '{') {
      v.kind = Json::Obj;
      ++pos_;
      ws();
      if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; return true; }
      for (;;) {
        ws();
        std::string k;
        if (!string(k)) return false;
        ws();
        if (pos_ >= s_.size() || s_[pos_] != ':') return false;
        ++pos_;
        v.keys.push_back(k);
        v.items.emplace_back();
        if (!value(v.items.back())) return false;
        ws();
        if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; return true; }
        return false;
      }
    }
    if (ch == '[') {
      v.kind = Json::Arr;
      ++pos_;
      ws();
      if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; return true; }
      for (;;) {
        v.items.emplace_back();
        if (!value(v.items.back())) return false;
        ws();
        if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; return true; }
        return false;
      }
    }
    if (ch == '"') {
      v.kind = Json::Str;
      return string(v.str);
    }
    if (ch == 'n' && s_.compare(pos_, 4, "null") == 0) { pos_ += 4; v.kind = Json::Null; return true; }
    if (ch == 't' && s_.compare(pos_, 4, "true") == 0) { pos_ += 4; v.kind = Json::Num; v.num = 1; return true; }
    if (ch == 'f' && s_.compare(pos_, 5, "false") == 0) { pos_ += 5; v.kind = Json::Num; v.num = 0; return true; }
    const char *start = s_.c_str() + pos_;
    char *end = nullptr;
    v.num = strtod(start, &end);
    if (end == start) return false;
    v.kind = Json::Num;
    pos_ += (size_t)(end - start);
    return true;
  }
  bool string(std::string &out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) {
        ++pos_;
        char e = s_[pos_];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        out += s_[pos_];
      }
      ++pos_;
    }
    if (pos_ >= s_.size()) return false;
    ++pos_;
    return true;
  }
};

bool read_gz(const std::string &path, std::string &out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

// ---------------------------------------------------------------- the machine of one case
struct PortOp {
  uint8_t port;
  uint8_t value;
  char dir;  // 'r' or 'w'
};

struct Machine {
  uint8_t mem[65536];
  std::vector<PortOp> expected;  // the vector's transactions; reads are answered from it
  std::vector<PortOp> seen;
  size_t next_read = 0;
};

Machine *g_m;

uint8_t m_read(void *, uint16_t a) { return g_m->mem[a]; }
void m_write(void *, uint16_t a, uint8_t v) { g_m->mem[a] = v; }
uint8_t m_in(interp_state *, uint8_t port) {
  uint8_t v = 0xFF;
  // Answer with the value of the next expected read.
  while (g_m->next_read < g_m->expected.size() && g_m->expected[g_m->next_read].dir != 'r') ++g_m->next_read;
  if (g_m->next_read < g_m->expected.size()) v = g_m->expected[g_m->next_read++].value;
  g_m->seen.push_back({port, v, 'r'});
  return v;
}
void m_out(interp_state *, uint8_t port, uint8_t v) { g_m->seen.push_back({port, v, 'w'}); }

long long field(const Json &st, const char *k) {
  const Json *v = st.get(k);
  return v ? v->as_int() : 0;
}

void load_state(interp_state *z, const Json &st, Machine &m) {
  z->pc = (uint16_t)field(st, "pc");
  z->sp = (uint16_t)field(st, "sp");
  z->a = (uint8_t)field(st, "a");
  z80_set_f(z, (uint8_t)field(st, "f"));
  z->b = (uint8_t)field(st, "b");
  z->c = (uint8_t)field(st, "c");
  z->d = (uint8_t)field(st, "d");
  z->e = (uint8_t)field(st, "e");
  z->h = (uint8_t)field(st, "h");
  z->l = (uint8_t)field(st, "l");
  z->i = (uint8_t)field(st, "i");
  z->r = (uint8_t)field(st, "r");
  z->wz = (uint16_t)field(st, "wz");
  z->ix = (uint16_t)field(st, "ix");
  z->iy = (uint16_t)field(st, "iy");
  uint16_t af_ = (uint16_t)field(st, "af_"), bc_ = (uint16_t)field(st, "bc_");
  uint16_t de_ = (uint16_t)field(st, "de_"), hl_ = (uint16_t)field(st, "hl_");
  z->a_ = (uint8_t)(af_ >> 8); z->f_ = (uint8_t)af_;
  z->b_ = (uint8_t)(bc_ >> 8); z->c_ = (uint8_t)bc_;
  z->d_ = (uint8_t)(de_ >> 8); z->e_ = (uint8_t)de_;
  z->h_ = (uint8_t)(hl_ >> 8); z->l_ = (uint8_t)hl_;
  z->im = (uint8_t)field(st, "im");
  z->ei_delay = (uint8_t)(field(st, "ei") ? 1 : 0);
  z->state = (uint8_t)((field(st, "iff1") ? Z80_IFF1 : 0) | (field(st, "iff2") ? Z80_IFF2 : 0) |
                       (field(st, "q") ? Z80_Q_SET : 0));
  if (const Json *ram = st.get("ram"))
    for (const Json &p : ram->items) m.mem[(uint16_t)p.items[0].as_int()] = (uint8_t)p.items[1].as_int();
}

struct Diff {
  std::string text;
  void add(const char *name, long long got, long long want, int width) {
    char buf[96];
    snprintf(buf, sizeof buf, " %s:%0*llX/%0*llX", name, width, (unsigned long long)got, width,
             (unsigned long long)want);
    text += buf;
  }
  void add_dec(const char *name, long long got, long long want) {
    char buf[96];
    snprintf(buf, sizeof buf, " %s:%lld/%lld", name, got, want);
    text += buf;
  }
};

// Compares the record with a case's final state; fills d with " name:got/want" items.
void compare(const interp_state *z, const Json &fin, const Json &cs, Machine &m, Diff &d) {
  uint8_t f = z80_get_f(z);
  struct R8 { const char *n; long long got; };
  const R8 r8[] = {
      {"a", z->a}, {"f", f}, {"b", z->b}, {"c", z->c}, {"d", z->d}, {"e", z->e},
      {"h", z->h}, {"l", z->l}, {"i", z->i}, {"r", z->r}, {"im", z->im},
      {"iff1", (z->state & Z80_IFF1) ? 1 : 0}, {"iff2", (z->state & Z80_IFF2) ? 1 : 0},
      {"ei", z->ei_delay ? 1 : 0},
      // q: the flags latched by the last instruction; the record keeps only whether the last
      // instruction wrote F, so q is F when it did and 0 when it did not.
      {"q", (z->state & Z80_Q_SET) ? f : 0},
  };
  for (const R8 &r : r8)
    if (fin.get(r.n) && field(fin, r.n) != r.got) d.add(r.n, r.got, field(fin, r.n), 2);
  struct R16 { const char *n; long long got; };
  const R16 r16[] = {
      {"pc", z->pc}, {"sp", z->sp}, {"wz", z->wz}, {"ix", z->ix}, {"iy", z->iy},
      {"af_", (z->a_ << 8) | z->f_}, {"bc_", (z->b_ << 8) | z->c_},
      {"de_", (z->d_ << 8) | z->e_}, {"hl_", (z->h_ << 8) | z->l_},
  };
  for (const R16 &r : r16)
    if (fin.get(r.n) && field(fin, r.n) != r.got) d.add(r.n, r.got, field(fin, r.n), 4);
  if (const Json *ram = fin.get("ram")) {
    for (const Json &p : ram->items) {
      uint16_t a = (uint16_t)p.items[0].as_int();
      uint8_t want = (uint8_t)p.items[1].as_int();
      if (m.mem[a] != want) {
        char name[16];
        snprintf(name, sizeof name, "ram[%04X]", a);
        d.add(name, m.mem[a], want, 2);
      }
    }
  }
  if (m.seen.size() != m.expected.size()) {
    d.add_dec("ports", (long long)m.seen.size(), (long long)m.expected.size());
  } else {
    for (size_t i = 0; i < m.seen.size(); ++i) {
      const PortOp &s = m.seen[i], &e = m.expected[i];
      if (s.dir != e.dir || s.port != e.port || s.value != e.value) {
        char buf[96];
        snprintf(buf, sizeof buf, " port%zu:%c%02X=%02X/%c%02X=%02X", i, s.dir, s.port, s.value, e.dir,
                 e.port, e.value);
        d.text += buf;
      }
    }
  }
  if (const Json *cy = cs.get("cycles")) {
    long long want = cy->kind == Json::Arr ? (long long)cy->items.size() : cy->as_int();
    if ((long long)z->cycles != want) d.add_dec("cycles", z->cycles, want);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <vector directory> [file-name-filter]\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  for (const auto &ent : fs::directory_iterator(argv[1], ec)) {
    std::string n = ent.path().filename().string();
    if (n.size() > 8 && n.compare(n.size() - 8, 8, ".json.gz") == 0 &&
        (argc < 3 || n.find(argv[2]) != std::string::npos))
      files.push_back(n);
  }
  if (ec) {
    fprintf(stderr, "z80-conformance: cannot read directory %s: %s\n", argv[1], ec.message().c_str());
    return 2;
  }
  std::sort(files.begin(), files.end());
  printf("z80-conformance: %zu files in %s\n", files.size(), argv[1]);
  printf("compared: pc sp a f b c d e h l i r wz ix iy af_ bc_ de_ hl_ im iff1 iff2 ei q ram ports cycles\n");
  printf("skipped: p (set by LD A,I / LD A,R; it only changes the P/V flag of an interrupt accepted "
         "right after them, which the library handles inside the same step, so the record keeps no copy)\n");
  printf("note: q is compared as F when the record's last-instruction-wrote-F bit is set, else 0\n");

  auto m = std::make_unique<Machine>();
  g_m = m.get();
  long long passed = 0, failed = 0;
  for (const std::string &name : files) {
    std::string text;
    std::string path = (fs::path(argv[1]) / name).string();
    Json root;
    if (!read_gz(path, text) || !Parser(text).parse(root) || root.kind != Json::Arr) {
      printf("%s: cannot read or parse\n", name.c_str());
      ++failed;
      continue;
    }
    for (const Json &cs : root.items) {
      const Json *ini = cs.get("initial"), *fin = cs.get("final"), *nm = cs.get("name");
      if (!ini || !fin) {
        printf("%s: case without initial/final state\n", name.c_str());
        ++failed;
        continue;
      }
      memset(m->mem, 0, sizeof m->mem);
      m->expected.clear();
      m->seen.clear();
      m->next_read = 0;
      if (const Json *ports = cs.get("ports"))
        for (const Json &p : ports->items)
          m->expected.push_back({(uint8_t)p.items[0].as_int(), (uint8_t)p.items[1].as_int(),
                                 p.items[2].str.empty() ? '?' : p.items[2].str[0]});
      interp_state z;
      z80_init(&z);
      z.mem_read = m_read;
      z.mem_write = m_write;
      z.io_in = m_in;
      z.io_out = m_out;
      load_state(&z, *ini, *m);
      z80_step(&z);
      Diff d;
      compare(&z, *fin, cs, *m, d);
      if (d.text.empty()) {
        ++passed;
      } else {
        ++failed;
        printf("FAIL %s %s:%s\n", name.c_str(), nm ? nm->str.c_str() : "?", d.text.c_str());
      }
    }
  }
  printf("%lld passed, %lld failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
