// The checker's settings, read from the environment at every glue_init.
#include <string>

#include "reference_test_util.h"

namespace {

class SettingsTest : public ReferenceTest {};

TEST_F(SettingsTest, WithoutTheAddressListNothingIsRead) {
    set_env("SMS_DIFF_MAX", "5");
    set_env("SMS_DIFF_LO", "7");
    // Both values set above are ignored without SMS_DIFF_ADDR; 400 and -1 are what
    // reset_checker_settings left.
    power(0);
    EXPECT_EQ(g_diff_active, 0);
    EXPECT_EQ(g_diff_max, 400);
    EXPECT_EQ(g_diff_lo, -1);
}

TEST_F(SettingsTest, AddressListsParse) {
    std::string many;
    // The decimal text is read back as hexadecimal, so the 256th item, "1255", becomes 0x1255; the
    // 44 items after it do not fit and are dropped.
    for (int k = 0; k < 300; ++k) many += std::to_string(1000 + k) + ",";
    // A list without addresses still switches the checker on, 12345 keeps its low 16 bits, and
    // text that is not hexadecimal counts as 0.
    const struct {
        std::string value;
        std::vector<uint16_t> targets;
    } cases[] = {
        {" ,; ", {}},
        {"0x00FD;1a7, 184", {0x00FD, 0x01A7, 0x0184}},
        {"12345", {0x2345}},
        {"zz,38", {0x0000, 0x0038}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        set_env("SMS_DIFF_ADDR", c.value.c_str());
        power(0);
        EXPECT_EQ(g_diff_active, 1);
        ASSERT_EQ(g_diff_ntargets, static_cast<int32_t>(c.targets.size()));
        for (size_t k = 0; k < c.targets.size(); ++k) EXPECT_EQ(g_diff_targets[k], c.targets[k]);
    }
    set_env("SMS_DIFF_ADDR", many.c_str());
    power(0);
    ASSERT_EQ(g_diff_ntargets, 256);
    EXPECT_EQ(g_diff_targets[0], 0x1000);
    EXPECT_EQ(g_diff_targets[255], 0x1255);
}

TEST_F(SettingsTest, WindowAndBudget) {
    set_env("SMS_DIFF_ADDR", "200");
    set_env("SMS_DIFF_LO", "100");
    power(0);
    // The window is read as decimal, unlike the address list.
    EXPECT_EQ(g_diff_lo, 100);
    EXPECT_EQ(g_diff_hi, -1);
    set_env("SMS_DIFF_HI", "200");
    // An explicit 0 is a value of its own and does not bring back 400.
    set_env("SMS_DIFF_MAX", "0");
    power(0);
    EXPECT_EQ(g_diff_hi, 200);
    EXPECT_EQ(g_diff_max, 0);
    unset_env("SMS_DIFF_MAX");
    g_diff_max = 17;
    power(0);
    EXPECT_EQ(g_diff_max, 17) << "an absent setting keeps its value";
}

}  // namespace
