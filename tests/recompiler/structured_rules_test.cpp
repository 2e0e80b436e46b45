// The rules of structured code, each shown by a tiny routine of a generated unit
// (structured_rules_image.h) entered through the address switch: where the tick's sync point
// falls and where a taken extra goes, block repeats, the R step, EI's delay, the unwinding
// check, computed jumps that miss, a switch that consults no bank, and the
// pause NMI, which no sync point takes (vec_nmi runs when the switch is given 0066).
#include <gtest/gtest.h>

#include <csetjmp>
#include <functional>
#include <string>

#include "chips/vdp.h"
#include "reference/reference.h"
#include "runtime/machine.h"
#include "structured_rules_image.h"
#include "../runtime/runtime_test_util.h"

namespace {

// The video chip's frame interrupt, asserted and enabled on both sides.
void raise_irq() {
    g_vdp.regs[1] |= 0x20;
    g_vdp.frame_irq_pending = 1;
    g_z80.iff1 = g_z80.iff2 = 1;
}

uint16_t ram16(uint16_t addr) { return static_cast<uint16_t>(sms_read8(addr) | sms_read8(addr + 1) << 8); }

constexpr uint16_t kSp = 0xDFEE;
constexpr uint64_t kCycles = 1000;
constexpr uint16_t kPc = 0xBEEF;  // structured code never writes pc

struct Row {
    const char *what;
    uint16_t entry;
    std::function<void()> setup;  // after power-on: SP kSp, cycles kCycles, deadline out of reach
    int last_pc;                  // g_dbg_pc afterwards, or -1 when the run ends in a miss
    std::function<void()> check;
};

// Enters `entry` through the switch inside a run with native-only on; true when the run ended
// (a dispatch miss).
bool call_ends(uint16_t entry) {
    bool ended = true;
    g_running = 1;
    if (setjmp(g_quit_env) == 0) {
        call_by_address(entry);
        ended = false;
    }
    g_running = 0;
    return ended;
}

void run_rows(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        glue_init(0, 0);
        glue_require_native(1);
        g_z80.sp = kSp;
        g_z80.pc = kPc;
        g_z80.cycles = kCycles;
        g_sync_deadline = ~0ull;
        g_frame_ic = 0;
        row.setup();
        testing::internal::CaptureStderr();
        const bool ended = call_ends(row.entry);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_z80.pc, kPc);
        if (row.last_pc < 0) {
            EXPECT_TRUE(ended);
            const uint16_t missed = row.entry == 0x01B0 ? 0x1234 : row.entry;
            char want[48];
            std::snprintf(want, sizeof want, "[dispatch] miss 0x%04X", missed);
            EXPECT_NE(err.find(want), std::string::npos) << err;
        } else {
            EXPECT_FALSE(ended) << err;
            EXPECT_EQ(g_dbg_pc, row.last_pc);
        }
        row.check();
    }
}

class StructuredRules : public ::testing::Test {
protected:
    void SetUp() override {
        enter_scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        install_image(structured_rules_image());
    }
    void TearDown() override { leave_scratch_dir(); }
};

TEST_F(StructuredRules, EachRuleOnItsRoutine) {
    uint64_t line_end = 0;  // the end of the scan line the run starts in
    const std::vector<Row> rows = {
        {"an instruction that starts at the deadline syncs before adding its T", 0x0100,
         [&] {
             line_end = g_next_line_cyc;
             g_z80.cycles = g_sync_deadline = line_end - 1;
         },
         0x0100,
         [&] {
             // Synced at line_end - 1: the next deadline is that line's end; a sync after the
             // add would have run the line out, a test of > none at all.
             EXPECT_EQ(g_sync_deadline, line_end);
             EXPECT_EQ(g_z80.cycles, line_end - 1 + 10);
         }},
        {"a taken JR cc adds its 5 without a sync point; the next instruction syncs", 0x0110,
         [] {
             g_z80.f = 0x40;
             g_sync_deadline = kCycles + 7;  // reached only by the taken extra
             raise_irq();
         },
         0x0113, [] { EXPECT_EQ(ram16(0xC102), 0x0112) << "the interrupt is taken at the NOP's sync point"; }},
        {"a taken CALL cc adds its 7 before the push: the callee's first tick sees 17", 0x0120,
         [] {
             g_z80.f = 0x00;
             g_sync_deadline = kCycles + 17;
             raise_irq();
         },
         0x0123,
         [] {
             EXPECT_EQ(ram16(0xC102), 0x0130) << "the interrupt is taken at the callee's first instruction";
             EXPECT_EQ(ram16(kSp - 2), 0x0123) << "return address, low byte at the lower address";
             // CALL cc, the interrupt's acceptance, vec_irq, the callee, the caller's RET.
             EXPECT_EQ(g_z80.cycles, kCycles + 17 + 13 + (10 + 11 + 16 + 10) + (4 + 10) + 10);
         }},
        {"a sync point takes no pause NMI: the latch stays set and vec_nmi does not run", 0x0150,
         [] {
             g_console_nmi_pending = 1;
             g_sync_deadline = 0;  // every instruction meets its sync point
         },
         0x0151,
         [] {
             EXPECT_EQ(ram16(0xC100), 0);
             EXPECT_EQ(g_console_nmi_pending, 1);
             EXPECT_EQ(g_console_nmi_count, 0u);
             EXPECT_EQ(g_z80.cycles, kCycles + 4 + 10);
         }},
        {"0066 given to the switch runs vec_nmi: RETN copies IFF2 into IFF1", 0x0066,
         [] {
             g_z80.iff1 = 0;
             g_z80.iff2 = 1;
             sms_write8(kSp, 0x21);  // the interrupted address a pause would have pushed
             sms_write8(kSp + 1, 0x43);
         },
         0x006B,
         [] {
             EXPECT_EQ(ram16(0xC100), 0x4321);
             EXPECT_EQ(g_z80.iff1, 1);
             EXPECT_EQ(g_z80.sp, kSp + 2);
             EXPECT_EQ(g_z80.cycles, kCycles + 10 + 11 + 16 + 14);
         }},
        {"OTIR with B = 0 runs 256 passes, each counted, and steps R by 2 once", 0x0140,
         [] {
             g_z80.h = 0xC2;
             g_z80.l = 0x00;
             g_z80.b = 0;
             g_z80.c = 0xBE;
             g_z80.r = 0xFE;
         },
         0x0142,
         [] {
             EXPECT_EQ(g_frame_ic, 256u + 1);
             EXPECT_EQ(g_z80.cycles, kCycles + 255 * 21 + 16 + 10);
             EXPECT_EQ(g_z80.b, 0);
             EXPECT_EQ(g_z80.h << 8 | g_z80.l, 0xC300);
             EXPECT_EQ(g_z80.r, 0x81) << "FE + 2 keeps bit 7 and wraps to 80, then the RET";
         }},
        {"R keeps bit 7: FF after one unprefixed instruction is 80", 0x0150, [] { g_z80.r = 0xFF; }, 0x0151,
         [] { EXPECT_EQ(g_z80.r, 0x81) << "NOP to 80, RET to 81"; }},
        {"the instruction after EI is not interrupted at its sync point; the next one is", 0x0160,
         [] {
             g_z80.iff1 = g_z80.iff2 = 0;
             g_vdp.regs[1] |= 0x20;
             g_vdp.frame_irq_pending = 1;
             g_sync_deadline = 0;  // every instruction meets its sync point
         },
         0x0163,
         [] {
             EXPECT_EQ(ram16(0xC102), 0x0162) << "taken at the second NOP";
             EXPECT_EQ(g_z80.iff1, 0) << "the handler returned without EI";
         }},
        {"HALT ticks its 4, then idles; a deadline it has passed moves it a line on, where the "
         "interrupt ends it", 0x01C0,
         [] {
             raise_irq();
             g_sync_deadline = kCycles + 2;  // not met by the HALT's tick, passed by its cycles
             g_z80.r = 0;
         },
         0x01C1,
         [] {
             EXPECT_EQ(ram16(0xC102), 0x01C0) << "the HALT's own address is pushed";
             EXPECT_EQ(g_z80.halted, 0);
             EXPECT_EQ(g_frame_ic, 1u + 4 + 1) << "HALT, vec_irq, RET: one tick each";
             // The HALT, a scan line, the interrupt's acceptance, vec_irq, the RET.
             EXPECT_EQ(g_z80.cycles, kCycles + 4 + 228 + 13 + (10 + 11 + 16 + 10) + 10);
             EXPECT_EQ(g_z80.r, 1 + 1 + 4 + 1) << "HALT, the acceptance, vec_irq, RET: no R step while idle";
         }},
        {"a callee that drops its return address makes its caller return; the one above goes on", 0x0170,
         [] { g_z80.a = 0x5A; }, 0x0176,
         [] {
             EXPECT_EQ(sms_read8(0xC001), 0) << "func_0180 returned right after its call";
             EXPECT_EQ(sms_read8(0xC000), 0x5A) << "func_0170 went on";
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"a balanced callee lets its caller go on", 0x01A0, [] { g_z80.a = 0x5A; }, 0x01A6,
         [] {
             EXPECT_EQ(sms_read8(0xC002), 0x5A);
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"JP (HL) to an address without a routine ends in the dispatch miss", 0x01B0, [] {}, -1,
         [] { EXPECT_EQ(g_dbg_pc, 0x01B3); }},
        {"the switch consults no bank: slot 2 holding bank 3 still runs the routine at 8000", 0x8000,
         [] { sms_write8(0xFFFF, 3); }, 0x8005, [] { EXPECT_EQ(sms_read8(0xC010), 2); }},
        {"a slot-2 routine runs whatever bank slot 2 holds", 0x8100,
         [] { sms_write8(0xFFFF, 7); }, 0x8105, [] { EXPECT_EQ(sms_read8(0xC011), 4); }},
        {"a slot-2 routine calls the routine of its own bank at a shared address", 0x8010,
         [] { sms_write8(0xFFFF, 3); }, 0x8013, [] { EXPECT_EQ(sms_read8(0xC010), 2); }},
    };
    run_rows(rows);
}

// A routine that pushes a continuation: its JP (HL), a JP to another routine and the RETs of
// code it jumps into go on at the continuation; the SP test after a call returns at once only
// when the target removed more than the continuation words.
TEST_F(StructuredRules, PushedContinuation) {
    auto bytes_at = [](uint16_t from, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::to_string(sms_read8(static_cast<uint16_t>(from + i))) + " ";
        return s;
    };
    // C030-C038 as the rows expect them.
    auto ram = [&](std::initializer_list<int> want) {
        std::string s;
        for (int v : want) s += std::to_string(v) + " ";
        EXPECT_EQ(bytes_at(0xC030, static_cast<int>(want.size())), s) << "C030 onwards";
    };
    auto handler = [](uint16_t at) {
        return [at] {
            sms_write8(0xC020, at & 0xFF);
            sms_write8(0xC021, at >> 8);
        };
    };
    const std::vector<Row> rows = {
        {"a handler that returns: on at the continuation, not at the next address", 0x0240, handler(0x0220), 0x0248,
         [&] {
             ram({0, 0x11, 0x05, 0x22});
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"a handler that drops the continuation: the reader returns, its caller goes on", 0x0240, handler(0x0228),
         0x0248,
         [&] {
             ram({0, 0, 0, 0x22});
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"a handler that drops the continuation and a return address: both return", 0x0240, handler(0x0230), 0x0232,
         [&] {
             ram({0, 0, 0, 0});
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"RET of jumped-into code pops the continuation and goes on there", 0x0260, [] { sms_write8(0xC021, 0); },
         0x0275,
         [&] {
             ram({0, 0, 0, 0, 0x33, 0, 0x44});
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"... and so does a taken RET NZ", 0x0260, [] { sms_write8(0xC021, 7); }, 0x0275,
         [&] {
             ram({0, 0, 0, 0, 0x33, 7, 0});
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
        {"three continuations pushed before a JP to another routine that drops two: the step runs, SP 2 up", 0x0290,
         [] {}, 0x02A5,
         [&] {
             ram({0, 0, 0, 0, 0, 0, 0, 0x55, 0x66});
             EXPECT_EQ(g_z80.sp, kSp + 2);
         }},
    };
    run_rows(rows);
}

// A routine that does not fit the image is set aside: it has no function and no switch entry,
// its caller reaches it through call_by_address, and the miss path runs it on the interpreter.
// Each row: the caller run in the structured form ends in the state that the interpreter gives
// for the whole caller from the same start, and the set-aside entry missed on the way.
TEST_F(StructuredRules, RoutinesThatDoNotFitAreSetAsideAndStillRun) {
    struct SetAside {
        const char *why;
        uint16_t caller, set_aside;
        uint16_t result;  // where the caller stores what the set-aside routine left in A
        uint8_t value;
        uint8_t bank = 2;  // slot 2's bank
    } rows[] = {
        {"a call to an address that is no routine's entry", 0x0380, 0x0300, 0xC050, 0x71},
        {"a falls-into that the body does not reach", 0x0388, 0x0310, 0xC051, 0x72},
        {"a body that runs into an entry without falls-into", 0x0390, 0x0320, 0xC052, 0x73},
        {"a body that leaves the routine's code", 0x0398, 0x0330, 0xC053, 0x74},
        {"a jp-hl-call that is no JP (HL)", 0x03A0, 0x0340, 0xC054, 0x75},
        {"a pushed-continuation that nothing meets (reached by a tail call)", 0x03A8, 0x0348, 0, 0x76},
        {"a slot-2 routine: no switch entry, the switch misses there", 0x8030, 0x8040, 0xC055, 0x77, 6},
    };
    struct Outcome {
        z80_regs z80;
        std::vector<uint8_t> ram;
    };
    auto start = [](uint8_t bank) {
        glue_init(0, 0);
        glue_require_native(0);
        sms_write8(0xFFFF, bank);
        g_z80.sp = kSp;
        g_z80.cycles = kCycles;
        g_sync_deadline = ~0ull;
    };
    auto outcome = [] {
        Outcome o{g_z80, std::vector<uint8_t>(g_ram, g_ram + SMS_RAM_SIZE)};
        o.z80.pc = 0;
        o.z80.wz = 0;  // the structured form does not keep WZ
        return o;
    };
    for (const SetAside &row : rows) {
        SCOPED_TRACE(row.why);
        start(row.bank);
        g_running = 1;
        testing::internal::CaptureStderr();
        call_by_address(row.caller);
        const std::string err = testing::internal::GetCapturedStderr();
        g_running = 0;
        char miss[48];
        std::snprintf(miss, sizeof miss, "[dispatch] miss 0x%04X", row.set_aside);
        EXPECT_NE(err.find(miss), std::string::npos) << err;
        const Outcome structured = outcome();
        if (row.result) {
            EXPECT_EQ(sms_read8(row.result), row.value);
        }
        EXPECT_EQ(g_z80.a, row.value);

        start(row.bank);
        testing::internal::CaptureStderr();
        sms_hybrid_run(row.caller);
        testing::internal::GetCapturedStderr();
        const Outcome interpreted = outcome();
        EXPECT_EQ(structured.ram, interpreted.ram);
        EXPECT_EQ(structured.z80.a, interpreted.z80.a);
        EXPECT_EQ(structured.z80.sp, interpreted.z80.sp);
        EXPECT_EQ(structured.z80.cycles, interpreted.z80.cycles);
        EXPECT_EQ(structured.z80.r, interpreted.z80.r);
        EXPECT_EQ(structured.z80.f, interpreted.z80.f);
    }
}

}  // namespace
