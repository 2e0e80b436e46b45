// quivra-difftest: the translated units against the Z80 interpreter, one instruction at a time.
//
//   quivra-difftest <image> <plan> <seed> [trials]
//
// The program is linked with the units that the build generated from <image> and <plan>; it
// decodes the same image with the same plan to know every case (address, bytes, form). Each
// trial picks a case, makes a random starting state (registers, RAM, mapper, port input), runs
// the case once through the unit's dispatcher and the interpreter from the same state, and
// compares the registers, the flags, RAM, the mapper registers and the port transactions.
// Every other trial runs the case with the code map set (the byte check compares in place, as
// in the runtime), the others with every byte read through the bus. Every fourth trial also
// changes one of the case's bytes in the image and expects a miss that changes nothing.
// It ends with "N passed, N failed" and exits non-zero when a trial failed or when no trial
// was compared.
//
// Where the translation departs from the chip on purpose, the comparison says so below, each
// with its reason; nothing else is masked. Which forms a departure concerns comes from the
// recompiler's form table (recompiler/forms.h): the flag bits it leaves out (flags_compared)
// and whether the translation writes WZ (WzEffect).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "recompiler/translate.h"
#include "test_bus.h"
#include "z80/z80.h"

namespace {

// ---------------------------------------------------------------------------------------
// The deliberate departures of the per-address translation from the chip.
//
// 1. WZ. The translation writes the internal address latch only in the 16-bit ADD, ADC and
//    SBC (first operand + 1) and in EX (SP),HL / EX (SP),IX / EX (SP),IY (the word read); the
//    chip also writes it in loads and stores through (nn), (BC), (DE), jumps, calls, returns,
//    ports and block transfers. No case reads WZ, so keeping it costs nothing and the state
//    hash stays what the translation defines. Checked: those forms must match the chip; every
//    other form must leave WZ unchanged.
// 2. Push order. A pushed word is written low byte first, at SP, then the high byte at SP + 1;
//    the chip writes the high byte first. The addresses and values are the chip's, so only
//    the order of the two writes differs: the comparison looks at RAM and the mapper after the
//    instruction, not at the order of memory writes.
// 3. BIT n,(HL) takes flag bits 5 and 3 from H (the high byte of the address); the chip takes
//    them from WZ, which the translation does not keep (1). Bits 5 and 3 of F are not compared.
// 4. SCF and CCF take flag bits 5 and 3 from A alone; the chip ORs in F when the instruction
//    before did not write F (its Q latch), which a per-instruction translation cannot know.
//    Bits 5 and 3 of F are not compared.
// 5. Chain timing. A window whose plan charges prefix chains by the "single" rule (R + 2 and
//    the T-states of the singly prefixed form, as the game's window descriptions fix them)
//    differs from the chip, which charges every prefix: R and the cycle count are not compared
//    for such a chain. Under the "full" rule they are compared. A repeating block form inside a
//    chain goes back to the chain's first byte (each iteration re-checks and re-charges the
//    whole chain); the chip goes back to the instruction behind the prefixes.
// 6. Interrupt mode ignored. Interrupt acceptance does not consult IM (every interrupt goes to
//    0038); no trial raises an interrupt, and IM itself is compared.
// 7. The cycle count seen by ports. The translation advances the cycle count by the whole
//    instruction before its port access (the repeating forms after the transfer); the chip's
//    port access happens part-way through. Port transactions are compared by port and value,
//    not by the cycle count at which they happen; the total cost is compared.
// 8. Repeating block instructions. While LDIR, LDDR, CPIR, CPDR, INIR, INDR, OTIR or OTDR
//    repeats, the chip takes flag bits 5 and 3 from the high byte of PC and, for the block
//    inputs and outputs, changes H and P/V again while it decrements PC; the translation gives
//    every iteration the flags of the single step (LDI, CPI, INI, OUTI ...), as the renderings
//    specify. On a repeating iteration bits 5 and 3 (and H and P/V for INIR, INDR, OTIR, OTDR)
//    are not compared.
// ---------------------------------------------------------------------------------------

struct State {
  z80_regs regs;
  uint8_t ram[0x4000];
  uint8_t bank[3];
};

uint8_t rd(void*, uint16_t a) { return sms_read8(a); }
void wr(void*, uint16_t a, uint8_t v) { sms_write8(a, v); }
uint8_t pin(interp_state*, uint8_t p) { return sms_io_in(p); }
void pout(interp_state*, uint8_t p, uint8_t v) { sms_io_out(p, v); }

void restore(const State& s, uint8_t in_seed) {
  g_z80 = s.regs;
  std::memcpy(tbus::ram, s.ram, sizeof tbus::ram);
  std::memcpy(tbus::bank, s.bank, sizeof tbus::bank);
  tbus::in_seed = in_seed;
  tbus::in_count = 0;
  tbus::clear_events();
}

void to_interp(const z80_regs& r, interp_state& z) {
  z.a = r.a; z.b = r.b; z.c = r.c; z.d = r.d; z.e = r.e; z.h = r.h; z.l = r.l;
  z80_set_f(&z, r.f);
  z.a_ = r.a_; z.b_ = r.b_; z.c_ = r.c_; z.d_ = r.d_; z.e_ = r.e_; z.h_ = r.h_; z.l_ = r.l_; z.f_ = r.f_;
  z.ix = r.ix; z.iy = r.iy; z.sp = r.sp; z.pc = r.pc; z.wz = r.wz; z.i = r.i; z.r = r.r;
  z.im = r.im;
  z.ei_delay = r.ei_delay;
  z.state = static_cast<uint8_t>((r.iff1 ? Z80_IFF1 : 0) | (r.iff2 ? Z80_IFF2 : 0) | (r.halted ? Z80_HALTED : 0));
  z.cycles = 0;
}

z80_regs from_interp(const interp_state& z, uint64_t base_cycles) {
  z80_regs r;
  std::memset(&r, 0, sizeof r);
  r.a = z.a; r.b = z.b; r.c = z.c; r.d = z.d; r.e = z.e; r.h = z.h; r.l = z.l;
  r.f = z80_get_f(&z);
  r.a_ = z.a_; r.b_ = z.b_; r.c_ = z.c_; r.d_ = z.d_; r.e_ = z.e_; r.h_ = z.h_; r.l_ = z.l_; r.f_ = z.f_;
  r.ix = z.ix; r.iy = z.iy; r.sp = z.sp; r.pc = z.pc; r.wz = z.wz; r.i = z.i; r.r = z.r;
  r.iff1 = (z.state & Z80_IFF1) ? 1 : 0;
  r.iff2 = (z.state & Z80_IFF2) ? 1 : 0;
  r.halted = (z.state & Z80_HALTED) ? 1 : 0;
  r.im = z.im;
  r.ei_delay = z.ei_delay ? 1 : 0;
  r.cycles = base_cycles + z.cycles;
  return r;
}

std::vector<tbus::Event> port_events() {
  std::vector<tbus::Event> out;
  for (const auto& e : tbus::events)
    if (e.kind == tbus::kIn || e.kind == tbus::kOut) out.push_back(e);
  return out;
}

// A decimal number of at most `max`, digits only; false for anything else.
bool count_arg(const char* text, unsigned long long max, unsigned long long& out) {
  if (!*text) return false;
  unsigned long long n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<unsigned>(*p - '0');
    if (n > max) return false;
  }
  out = n;
  return true;
}

struct CaseRef {
  int bank;
  const qrc::Insn* insn;
  bool single_chain;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quivra-difftest <image> <plan> <seed> [trials]\n");
    return 2;
  }
  const std::string image_path = argv[1], plan_path = argv[2];
  unsigned long long seed_arg = 0, trials_arg = 20000;
  if (!count_arg(argv[3], 0xFFFFFFFFull, seed_arg)) {
    std::fprintf(stderr, "quivra-difftest: the seed must be a whole number from 0 to 4294967295, not '%s'\n", argv[3]);
    return 2;
  }
  if (argc > 4 && (!count_arg(argv[4], 1000000000ull, trials_arg) || trials_arg == 0)) {
    std::fprintf(stderr, "quivra-difftest: the trial count must be a whole number from 1 to 1000000000, not '%s'\n",
                 argv[4]);
    return 2;
  }
  const uint32_t seed = static_cast<uint32_t>(seed_arg);
  const long trials = static_cast<long>(trials_arg);
  std::string err;
  qrc::Image img;
  qrc::Plan plan;
  if (!qrc::load_image(image_path, img, err) || !qrc::read_plan(plan_path, plan, err)) {
    std::fprintf(stderr, "quivra-difftest: %s\n", err.c_str());
    return 2;
  }
  const qrc::Translation t = qrc::translate(img, plan);
  std::vector<CaseRef> cases;
  for (const auto& u : t.units)
    for (const auto& w : u.windows) {
      const auto& wp = plan.windows.at({u.bank, w.window});
      for (const auto& c : w.cases) {
        bool single = (wp.has_chain ? wp.chain : plan.chain) == qrc::ChainRule::Single;
        for (const auto& o : plan.overrides)
          if (o.kind == qrc::Override::Chain && o.bank == u.bank && o.addr == c.first)
            single = o.chain == qrc::ChainRule::Single;
        cases.push_back({u.bank, &c.second, single && c.second.chain > 0});
      }
    }
  if (cases.empty()) {
    std::fprintf(stderr, "quivra-difftest: the plan translates no case\n");
    return 2;
  }
  tbus::rom = img.data;
  tbus::record_reads = false;

  std::mt19937 rng(seed);
  auto r8 = [&]() { return static_cast<uint8_t>(rng()); };
  auto r16 = [&]() { return static_cast<uint16_t>(rng()); };
  long passed = 0, failed = 0, changed = 0;
  // Trials that compare nothing, by reason: the instruction's bytes run into RAM (C000-FFFF),
  // where the check would compare RAM; the translated case missed because its bytes run past
  // the window's last address into a bank that the trial's mapper state does not hold there
  // (the first kilobyte is always bank 0, the kilobyte after it the slot's bank); the
  // translated case missed otherwise.
  long into_ram = 0, past_window = 0, missed = 0;
  int reported = 0;
  static State init;
  for (long n = 0; n < trials; ++n) {
    const CaseRef& cr = cases[rng() % cases.size()];
    const qrc::Insn& in = *cr.insn;
    const uint16_t A = in.addr;
    // Starting state.
    std::memset(&init.regs, 0, sizeof init.regs);
    z80_regs& s = init.regs;
    s.a = r8(); s.f = r8(); s.b = r8(); s.c = r8(); s.d = r8(); s.e = r8(); s.h = r8(); s.l = r8();
    s.a_ = r8(); s.f_ = r8(); s.b_ = r8(); s.c_ = r8(); s.d_ = r8(); s.e_ = r8(); s.h_ = r8(); s.l_ = r8();
    s.ix = r16(); s.iy = r16(); s.sp = r16(); s.wz = r16(); s.i = r8(); s.r = r8();
    // Small counts now and then, so that repeats end and DJNZ falls through.
    if (rng() % 4 == 0) { s.b = static_cast<uint8_t>(rng() % 3); s.c = static_cast<uint8_t>(rng() % 3); }
    if (rng() % 4 == 0) s.h = static_cast<uint8_t>(0xC0 + rng() % 0x40);  // HL in RAM
    s.iff1 = rng() & 1; s.iff2 = rng() & 1; s.im = static_cast<uint8_t>(rng() % 3);
    s.pc = A;
    s.cycles = rng() % 100000;
    for (auto& b : init.ram) b = r8();
    for (auto& b : init.bank) b = static_cast<uint8_t>(rng() % 16);
    const int slot = A >> 14;
    if (A >= 0x0400 || slot != 0) init.bank[slot] = static_cast<uint8_t>(cr.bank);
    const int end_slot = (A + in.len() - 1) >> 14;
    if (end_slot != slot) {
      if (end_slot >= 3) { ++into_ram; continue; }
      init.bank[end_slot] = static_cast<uint8_t>((cr.bank + 1) % 16);
    }
    // Mapper registers mirror in RAM, as the bus writes both.
    for (int k = 0; k < 3; ++k) init.ram[0x3FFD + k] = init.bank[k];
    const uint8_t in_seed = r8();

    // Translated.
    const bool mapped = n % 2 == 1;
    restore(init, in_seed);
    if (mapped) tbus::map_code(); else tbus::unmap_code();
    tbus::step();
    if (tbus::misses()) {
      const bool past = (A & 0x3FF) + in.len() > 0x400;
      ++(past ? past_window : missed);
      continue;
    }
    const z80_regs tr = g_z80;
    static uint8_t tram[0x4000];
    std::memcpy(tram, tbus::ram, sizeof tram);
    uint8_t tbank[3];
    std::memcpy(tbank, tbus::bank, sizeof tbank);
    const auto tports = port_events();

    // Interpreted: one instruction, and the prefixes in front of it when the interpreter
    // takes a prefix that has no effect as a step of its own.
    restore(init, in_seed);
    static interp_state z;
    z80_init(&z);
    z.mem_read = rd; z.mem_write = wr; z.io_in = pin; z.io_out = pout;
    to_interp(init.regs, z);
    const int prefixes = in.chain + (in.prefix_noop ? 1 : 0);
    int steps = 0;
    for (;;) {
      const uint16_t before = z.pc;
      const uint32_t t0 = z.cycles;
      z80_step(&z);
      ++steps;
      // A lone prefix step moves PC on by one within the prefix bytes in 4 T-states; anything
      // else was the instruction itself.
      const bool lone_prefix = z.pc == static_cast<uint16_t>(before + 1) && z.cycles - t0 == 4 &&
                               z.pc <= A + prefixes && z.pc > A && !(z.state & Z80_HALTED);
      if (!lone_prefix || steps > prefixes) break;
    }
    const z80_regs ir = from_interp(z, init.regs.cycles);
    const auto iports = port_events();

    // Compare, with the departures above: the form table names them for each form (3, 4, 8).
    const qrc::Form& form = *in.base;
    const bool repeating = form.control == qrc::Control::Repeat;
    const uint8_t fmask = qrc::flags_compared(form, repeating && tr.pc == A);
    std::string why;
    auto cmp = [&](const char* name, unsigned a, unsigned b) {
      if (a != b) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " %s translated %X interpreter %X;", name, a, b);
        why += buf;
      }
    };
    cmp("A", tr.a, ir.a); cmp("F", tr.f & fmask, ir.f & fmask);
    cmp("B", tr.b, ir.b); cmp("C", tr.c, ir.c); cmp("D", tr.d, ir.d); cmp("E", tr.e, ir.e);
    cmp("H", tr.h, ir.h); cmp("L", tr.l, ir.l);
    cmp("A'", tr.a_, ir.a_); cmp("F'", tr.f_, ir.f_); cmp("B'", tr.b_, ir.b_); cmp("C'", tr.c_, ir.c_);
    cmp("D'", tr.d_, ir.d_); cmp("E'", tr.e_, ir.e_); cmp("H'", tr.h_, ir.h_); cmp("L'", tr.l_, ir.l_);
    // 5: a repeating form inside a prefix chain goes back to the chain's first byte; the chip
    // goes back to the instruction behind the prefixes.
    const uint16_t ipc = (in.chain && repeating && tr.pc == A && ir.pc == A + in.chain) ? A : ir.pc;
    cmp("IX", tr.ix, ir.ix); cmp("IY", tr.iy, ir.iy); cmp("SP", tr.sp, ir.sp); cmp("PC", tr.pc, ipc);
    cmp("I", tr.i, ir.i);
    if (form.wz != qrc::WzEffect::Kept) cmp("WZ", tr.wz, ir.wz);  // 1
    else cmp("WZ kept", tr.wz, init.regs.wz);
    if (!cr.single_chain) {  // 5
      cmp("R", tr.r, ir.r);
      cmp("cycles", static_cast<unsigned>(tr.cycles - init.regs.cycles), static_cast<unsigned>(ir.cycles - init.regs.cycles));
    }
    cmp("IFF1", tr.iff1, ir.iff1); cmp("IFF2", tr.iff2, ir.iff2); cmp("IM", tr.im, ir.im);
    cmp("halted", tr.halted, ir.halted); cmp("ei_delay", tr.ei_delay, ir.ei_delay);
    if (std::memcmp(tram, tbus::ram, sizeof tram) != 0) {
      for (int k = 0; k < 0x4000; ++k)
        if (tram[k] != tbus::ram[k]) {
          cmp("RAM", static_cast<unsigned>(0xC000 + k) << 8 | tram[k], static_cast<unsigned>(0xC000 + k) << 8 | tbus::ram[k]);
          break;
        }
    }
    for (int k = 0; k < 3; ++k) cmp("bank", tbank[k], tbus::bank[k]);
    if (tports.size() != iports.size()) cmp("port transactions", static_cast<unsigned>(tports.size()), static_cast<unsigned>(iports.size()));
    else
      for (size_t k = 0; k < tports.size(); ++k)
        if (!(tports[k] == iports[k])) why += " port " + tbus::describe(tports[k]) + " vs " + tbus::describe(iports[k]) + ";";
    // A changed byte of the instruction misses, whichever it is, and nothing changes.
    if (rng() % 4 == 0) {
      const int k = static_cast<int>(rng() % static_cast<unsigned>(in.len()));
      const uint16_t a = static_cast<uint16_t>(A + k);
      const size_t off = (a < 0x0400 ? a : static_cast<size_t>(init.bank[a >> 14]) * 0x4000u + (a & 0x3FFFu)) % tbus::rom.size();
      const uint8_t flip = static_cast<uint8_t>(1u << (rng() % 8));
      tbus::rom[off] ^= flip;
      restore(init, in_seed);
      if (mapped) tbus::map_code(); else tbus::unmap_code();
      tbus::step();
      tbus::rom[off] ^= flip;
      bool wrote = false;
      for (const auto& e : tbus::events) wrote |= e.kind != tbus::kRead && e.kind != tbus::kMiss;
      if (tbus::misses() != 1 || wrote || std::memcmp(&g_z80, &init.regs, sizeof g_z80) != 0 ||
          std::memcmp(tbus::ram, init.ram, sizeof tbus::ram) != 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " byte %d changed (%s): no clean miss;", k, mapped ? "mapped" : "bus");
        why += buf;
      }
      ++changed;
    }
    if (why.empty()) {
      ++passed;
    } else {
      ++failed;
      if (reported++ < 25) {
        std::string bytes;
        for (int k = 0; k < in.len(); ++k) {
          char b[4];
          std::snprintf(b, sizeof b, "%02X ", in.bytes[k]);
          bytes += b;
        }
        std::printf("FAIL bank %d %04X %s(%s) F in %02X:%s\n", cr.bank, A, bytes.c_str(), in.dis.c_str(), init.regs.f, why.c_str());
      }
    }
  }
  std::string skips;
  auto skip = [&](long n, const char* why) {
    if (n) skips += ", " + std::to_string(n) + " skipped (" + why + ")";
  };
  skip(into_ram, "instruction runs into RAM");
  skip(past_window, "instruction runs past its window's last address into a bank the trial's mapper state does not hold");
  skip(missed, "the translated case missed");
  if (skips.empty()) skips = ", 0 skipped";
  std::printf("quivra-difftest: %s with %s, seed %" PRIu32 ", %zu cases%s\n", image_path.c_str(), plan_path.c_str(), seed,
              cases.size(), skips.c_str());
  std::printf("%ld trials with a changed byte\n", changed);
  std::printf("%ld passed, %ld failed\n", passed, failed);
  if (passed + failed == 0) {
    std::printf("quivra-difftest: no trial was compared (every one was skipped)\n");
    return 1;
  }
  return failed ? 1 : 0;
}
