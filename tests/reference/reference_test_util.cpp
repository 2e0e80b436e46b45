/*
 * Brings the checker, the process-wide counters and the machine to a known state around each test.
 * SetUp clears the settings before power, because glue_init reads them from the environment, and
 * loads the image first too. TearDown clears them again so that nothing reaches the next test.
 */
#include "reference_test_util.h"

#include <cstring>

#include <cstdlib>

#include "chips/psg.h"

void unset_env(const char *name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

void reset_checker_settings() {
    for (const char *v : {"SMS_DIFF_ADDR", "SMS_DIFF_LO", "SMS_DIFF_HI", "SMS_DIFF_MAX",
                          "SMS_DIFF_TRACE", "SMS_MISSBANK"})
        unset_env(v);
    // Clearing the variables is not enough: glue_init keeps the old g_diff_max when SMS_DIFF_MAX
    // is absent.
    g_diff_active = 0;
    g_diff_ntargets = 0;
    g_diff_lo = -1;
    g_diff_hi = -1;
    g_diff_max = 400;
}

void reset_process_counters() {
    g_irq_taken = 0;
    g_irq_reentrant = 0;
    g_sync_maxdepth = 0;
    std::memset(g_io_in_count, 0, sizeof g_io_in_count);
    std::memset(g_io_out_count, 0, sizeof g_io_out_count);
    g_mb_on = -1;
    g_mb_pos = 0;
    std::memset(g_interp_cyc, 0, sizeof g_interp_cyc);
    std::memset(g_unit_entries, 0, sizeof g_unit_entries);
}

void ReferenceTest::SetUp() {
    enter_scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    reset_checker_settings();
    g_break_0200 = g_reset_returns = false;
    g_break_0230 = 0;
    install_image(test_unit_image());
    power(0);
}

void ReferenceTest::TearDown() {
    reset_checker_settings();
    glue_set_frame_callback(nullptr);
    leave_scratch_dir();
}

void ReferenceTest::power(uint64_t frame_limit) {
    glue_init(0, frame_limit);
    glue_require_native(1);
    reset_process_counters();
}

std::string ReferenceTest::run_structured() {
    // GoogleTest allows one stderr capture at a time, so the caller must not hold one.
    testing::internal::CaptureStderr();
    glue_run();
    return testing::internal::GetCapturedStderr();
}
