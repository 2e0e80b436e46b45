// The demo cartridge's structured routines, as this build generated them: the pause handler,
// which nothing in the structured form delivers a non-maskable interrupt to, run the way it
// runs there, through the address switch given 0x0066.
#include <gtest/gtest.h>

#include "reference/reference.h"
#include "runtime/glue.h"

namespace {

constexpr uint16_t kPaused = 0xC004, kNmiTotal = 0xC01E;

// The demo's handler: PUSH AF; LD A,(paused); XOR 1; LD (paused),A; LD A,(nmi_total); INC A;
// LD (nmi_total),A; POP AF; RETN.
constexpr uint64_t kHandlerCycles = 11 + 13 + 7 + 13 + 13 + 4 + 13 + 10 + 14;
constexpr uint8_t kHandlerRSteps = 8 + 2;

class DemoStructured : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(glue_load_rom(DEMO_IMAGE), 1) << DEMO_IMAGE;
        glue_init(0, 0);
        glue_require_native(1);
    }
    void TearDown() override {
        g_diff_active = 0;
        g_diff_ntargets = 0;
    }
};

// The pause handler toggles the paused flag and counts the press, whichever way it finds
// the flag; A and F come back as they were, RETN copies IFF2 into IFF1 and pops the address
// that the caller pushed in the interrupt's place. With the checker armed over 0x0066 the
// interpreter, run from the same state, agrees.
TEST_F(DemoStructured, PauseHandlerRunsWhenTheSwitchIsGiven0066) {
    const struct {
        const char *what;
        uint8_t paused, iff2;
        bool checked;
    } cases[] = {
        {"running: pauses", 0, 1, false},
        {"paused: resumes", 1, 1, false},
        {"interrupts were off", 0, 0, false},
        {"running, checked against the interpreter", 0, 1, true},
        {"paused, checked against the interpreter", 1, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        glue_init(0, 0);
        glue_require_native(1);
        sms_write8(kPaused, c.paused);
        sms_write8(kNmiTotal, 7);
        g_z80.a = 0x5A;
        g_z80.f = 0xC3;
        g_z80.iff1 = 0;  // as the interrupt leaves it
        g_z80.iff2 = c.iff2;
        g_z80.r = 0x20;
        // The interrupted instruction's address, pushed as the interrupt would push it.
        g_z80.sp = 0xDFEE;
        sms_write8(0xDFEE, 0x34);
        sms_write8(0xDFEF, 0x12);
        const uint64_t ok_before = g_diff_ok_count, diverged_before = g_diff_diverge_count;
        if (c.checked) {
            g_diff_active = 1;
            g_diff_ntargets = 1;
            g_diff_targets[0] = 0x0066;
            g_diff_lo = -1;
            g_diff_max = 1;
        }
        const uint64_t c0 = g_z80.cycles;
        testing::internal::CaptureStderr();
        call_by_address(0x0066);
        const std::string err = testing::internal::GetCapturedStderr();
        g_diff_active = 0;
        g_diff_ntargets = 0;

        EXPECT_EQ(sms_read8(kPaused), c.paused ^ 1);
        EXPECT_EQ(sms_read8(kNmiTotal), 8);
        EXPECT_EQ(g_z80.a, 0x5A);
        EXPECT_EQ(g_z80.f, 0xC3);
        EXPECT_EQ(g_z80.sp, 0xDFF0);
        EXPECT_EQ(g_z80.iff1, c.iff2);
        EXPECT_EQ(g_z80.iff2, c.iff2);
        EXPECT_EQ(g_z80.cycles - c0, kHandlerCycles);
        EXPECT_EQ(g_z80.r, 0x20 + kHandlerRSteps);
        EXPECT_EQ(g_diff_diverge_count, diverged_before) << err;
        EXPECT_EQ(g_diff_ok_count, ok_before + (c.checked ? 1 : 0)) << err;
        if (c.checked) {
            EXPECT_NE(err.find("[diff] 0066 ok"), std::string::npos) << err;
        }
    }
}

}  // namespace
