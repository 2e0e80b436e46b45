// z80-conformance: runs single-instruction Z80 test vectors against the interpreter.
//
//   z80-conformance <data directory> [file-name-filter]
//
// The directory holds gzipped JSON files (*.json.gz), each an array of cases with `name`,
// `initial`, `final`, optional `ports` and `cycles`. Every case runs one z80_step from the
// initial state; every register, the touched RAM, the port transactions and the T-state count
// are compared with the final state. Each failing case is printed with its file, its name and
// the fields that differ; the last line is "N passed, N failed". A file that cannot be read
// is reported with the byte offset of its fault and fails the run, and so does a directory or
// filter that leaves nothing to run.
#include "tests/support/conformance_json.h"
#include "z80/z80.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The largest uncompressed file read: a vector file of 100 cases holds about 64 KiB; the cap
// keeps the reader's tree of a hostile file to a few hundred megabytes.
constexpr size_t kMaxText = 4u << 20;

// Reads a gzipped file whole; false with `error` set when it cannot be read or is too large.
bool read_gz(const std::string &path, std::string &out, std::string &error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open";
    return false;
  }
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) {
    if (out.size() + (size_t)n > kMaxText) {
      gzclose(f);
      error = path + ": larger than " + std::to_string(kMaxText >> 20) + " MiB uncompressed";
      return false;
    }
    out.append(buf, (size_t)n);
  }
  bool ok = n == 0;
  if (!ok) error = path + ": cannot decompress";
  gzclose(f);
  return ok;
}

// ---------------------------------------------------------------- the machine of one case
struct PortOp {
  uint8_t port;
  uint8_t value;
  char dir;  // 'r' or 'w'
};
using cjson::Case;
using cjson::State;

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

void load_state(interp_state *z, const State &st, Machine &m) {
  using namespace cjson;
  z->pc = (uint16_t)st.get(R_PC);
  z->sp = (uint16_t)st.get(R_SP);
  z->a = (uint8_t)st.get(R_A);
  z80_set_f(z, (uint8_t)st.get(R_F));
  z->b = (uint8_t)st.get(R_B);
  z->c = (uint8_t)st.get(R_C);
  z->d = (uint8_t)st.get(R_D);
  z->e = (uint8_t)st.get(R_E);
  z->h = (uint8_t)st.get(R_H);
  z->l = (uint8_t)st.get(R_L);
  z->i = (uint8_t)st.get(R_I);
  z->r = (uint8_t)st.get(R_R);
  z->wz = (uint16_t)st.get(R_WZ);
  z->ix = (uint16_t)st.get(R_IX);
  z->iy = (uint16_t)st.get(R_IY);
  uint16_t af_ = (uint16_t)st.get(R_AF_), bc_ = (uint16_t)st.get(R_BC_);
  uint16_t de_ = (uint16_t)st.get(R_DE_), hl_ = (uint16_t)st.get(R_HL_);
  z->a_ = (uint8_t)(af_ >> 8); z->f_ = (uint8_t)af_;
  z->b_ = (uint8_t)(bc_ >> 8); z->c_ = (uint8_t)bc_;
  z->d_ = (uint8_t)(de_ >> 8); z->e_ = (uint8_t)de_;
  z->h_ = (uint8_t)(hl_ >> 8); z->l_ = (uint8_t)hl_;
  z->im = (uint8_t)st.get(R_IM);
  z->ei_delay = (uint8_t)(st.get(R_EI) ? 1 : 0);
  z->state = (uint8_t)((st.get(R_IFF1) ? Z80_IFF1 : 0) | (st.get(R_IFF2) ? Z80_IFF2 : 0) |
                       (st.get(R_Q) ? Z80_Q_SET : 0));
  for (const auto &p : st.ram) m.mem[p.first] = p.second;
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
void compare(const interp_state *z, const Case &cs, Machine &m, Diff &d) {
  using namespace cjson;
  const State &fin = cs.final_state;
  uint8_t f = z80_get_f(z);
  struct R8 { Reg n; long long got; };
  const R8 r8[] = {
      {R_A, z->a}, {R_F, f}, {R_B, z->b}, {R_C, z->c}, {R_D, z->d}, {R_E, z->e},
      {R_H, z->h}, {R_L, z->l}, {R_I, z->i}, {R_R, z->r}, {R_IM, z->im},
      {R_IFF1, (z->state & Z80_IFF1) ? 1 : 0}, {R_IFF2, (z->state & Z80_IFF2) ? 1 : 0},
      {R_EI, z->ei_delay ? 1 : 0},
      // q: the flags latched by the last instruction; the record keeps only whether the last
      // instruction wrote F, so q is F when it did and 0 when it did not.
      {R_Q, (z->state & Z80_Q_SET) ? f : 0},
  };
  for (const R8 &r : r8)
    if (fin.has[r.n] && (long long)fin.get(r.n) != r.got) d.add(kRegName[r.n], r.got, fin.get(r.n), 2);
  struct R16 { Reg n; long long got; };
  const R16 r16[] = {
      {R_PC, z->pc}, {R_SP, z->sp}, {R_WZ, z->wz}, {R_IX, z->ix}, {R_IY, z->iy},
      {R_AF_, (z->a_ << 8) | z->f_}, {R_BC_, (z->b_ << 8) | z->c_},
      {R_DE_, (z->d_ << 8) | z->e_}, {R_HL_, (z->h_ << 8) | z->l_},
  };
  for (const R16 &r : r16)
    if (fin.has[r.n] && (long long)fin.get(r.n) != r.got) d.add(kRegName[r.n], r.got, fin.get(r.n), 4);
  for (const auto &p : fin.ram) {
    uint16_t a = p.first;
    uint8_t want = p.second;
    if (m.mem[a] != want) {
      char name[16];
      snprintf(name, sizeof name, "ram[%04X]", a);
      d.add(name, m.mem[a], want, 2);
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
  if (cs.has_cycles && (long long)z->cycles != (long long)cs.cycles) d.add_dec("cycles", z->cycles, cs.cycles);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s <vector directory> [file-name-filter]\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (n.size() > 8 && n.compare(n.size() - 8, 8, ".json.gz") == 0 &&
        (argc < 3 || n.find(argv[2]) != std::string::npos))
      files.push_back(n);
  }
  if (ec) {
    fprintf(stderr, "z80-conformance: cannot read directory %s: %s\n", argv[1], ec.message().c_str());
    return 2;
  }
  // Nothing to run is a fault of the setup, never a pass.
  if (files.empty()) {
    if (argc < 3)
      fprintf(stderr, "z80-conformance: no vector files (*.json.gz) in %s\n", argv[1]);
    else
      fprintf(stderr, "z80-conformance: no vector file in %s has \"%s\" in its name\n", argv[1], argv[2]);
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
  long long passed = 0, failed = 0, unread = 0;
  std::vector<Case> cases;
  for (const std::string &name : files) {
    std::string text, error;
    std::string path = (fs::path(argv[1]) / name).string();
    if (!read_gz(path, text, error) || !cjson::read_cases(text, path, cases, &error)) {
      printf("%s\n", error.c_str());
      ++unread;
      continue;
    }
    for (const Case &cs : cases) {
      memset(m->mem, 0, sizeof m->mem);
      m->expected.clear();
      m->seen.clear();
      m->next_read = 0;
      for (const cjson::Port &p : cs.ports) m->expected.push_back({(uint8_t)p.port, p.value, p.dir});
      interp_state z;
      z80_init(&z);
      z.mem_read = m_read;
      z.mem_write = m_write;
      z.io_in = m_in;
      z.io_out = m_out;
      load_state(&z, cs.initial, *m);
      z80_step(&z);
      Diff d;
      compare(&z, cs, *m, d);
      if (d.text.empty()) {
        ++passed;
      } else {
        ++failed;
        printf("FAIL %s %s:%s\n", name.c_str(), cs.name.c_str(), d.text.c_str());
      }
    }
  }
  if (unread) printf("%lld files could not be read\n", unread);
  printf("%lld passed, %lld failed\n", passed, failed);
  return failed == 0 && unread == 0 && passed > 0 ? 0 : 1;
}
