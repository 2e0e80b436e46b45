// The address switch: entries run their routines, other addresses reach the miss handling.
#include <csetjmp>

#include "reference_test_util.h"

namespace {

class SwitchTest : public ReferenceTest {};

// Calls the switch inside a run with native-only on; true when the run ended.
bool run_ends(uint16_t addr) {
    bool ended = true;
    g_running = 1;
    // A miss ends the run by jumping back here with a non-zero value, which skips the block and
    // leaves ended true; only a normal return from the switch clears it.
    if (setjmp(g_quit_env) == 0) {
        call_by_address(addr);
        ended = false;
    }
    g_running = 0;
    return ended;
}

TEST_F(SwitchTest, EntriesRunTheirRoutinesWhateverSlotTwoHolds) {
    // Without this, address 0000 would go on into the endless loop of func_0100.
    g_reset_returns = true;
    g_bank[2] = 7;  // slot 2 holds another bank than the routine's
    for (uint16_t addr : {0x0000, 0x0038, 0x0230, 0x8CFE}) {
        SCOPED_TRACE(addr);
        // Each RET raises SP by 2, to DFF2; vec_reset returns early and leaves it.
        g_z80.sp = 0xDFF0;
        call_by_address(addr);
        EXPECT_EQ(g_unit_entries[addr], 1u);
        EXPECT_EQ(g_enter_ring[(g_enter_pos - 1) & 0x3FF], addr);
        EXPECT_EQ(g_z80.sp, addr == 0x0000 ? 0xDFF0 : 0xDFF2) << "the routine ran to its RET";
    }
}

TEST_F(SwitchTest, OtherAddressesMissUnchanged) {
    // Neighbours of real entries are included, so only an exact address may match.
    for (uint16_t addr : {0x0001, 0x0039, 0x0301, 0x8CFD, 0xFFFF}) {
        SCOPED_TRACE(addr);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(run_ends(addr));
        const std::string err = testing::internal::GetCapturedStderr();
        char want[64];
        std::snprintf(want, sizeof want, "[dispatch] miss 0x%04X (frame 0)", addr);
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
    // No prologue ran, so none of the misses entered a routine.
    uint64_t entered = 0;
    for (uint64_t n : g_unit_entries) entered += n;
    EXPECT_EQ(entered, 0u);
}

TEST_F(SwitchTest, MissWithNativeOnlyOffRunsTheInterpreterAndReturns) {
    glue_require_native(0);
    g_z80.sp = 0xDFEE;
    // Return address 1234, low byte first, for the interpreted RET to pop, which takes SP to DFF0.
    sms_write8(0xDFEE, 0x34);
    sms_write8(0xDFEF, 0x12);
    testing::internal::CaptureStderr();
    call_by_address(0x0300);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_ram[0], 1);
    EXPECT_EQ(g_z80.sp, 0xDFF0);
    EXPECT_EQ(g_hybrid_calls, 1u);
}

}  // namespace
