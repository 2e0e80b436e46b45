// Shared helpers of the reference module's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "reference/reference.h"
#include "sample_unit.h"
#include "../runtime/runtime_test_util.h"

// Removes an environment variable (both platforms).
void unset_env(const char *name);
// Clears the checker's settings and the environment variables that aim it.
void reset_checker_settings();
// Zeroes the counters that the runtime and the reference module keep for the whole process.
void reset_process_counters();

// Fixture: a scratch folder, the test unit's image loaded, power-on with `frame_limit`,
// native-only on, checker off, process counters zeroed, the unit's faults switched off.
class ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // glue_init with the given frame limit (checker settings read from the environment).
    void power(uint64_t frame_limit);
    // Runs glue_run and returns what it wrote to stderr.
    std::string run_structured();
};
