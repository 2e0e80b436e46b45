// Video chip: control/data/status ports, counters, line and frame interrupts, write observer.
#include "chips/vdp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ObservedWrite {
    int32_t kind;
    uint16_t index;
    uint8_t value;
    bool operator==(const ObservedWrite &o) const {
        return kind == o.kind && index == o.index && value == o.value;
    }
};

std::vector<ObservedWrite> g_seen;

void record_write(int32_t kind, uint16_t index, uint8_t value) { g_seen.push_back({kind, index, value}); }

class VdpPorts : public ::testing::Test {
protected:
    void SetUp() override {
        vdp_set_write_observer(nullptr);
        vdp_reset(0);
        g_seen.clear();
    }
    void TearDown() override { vdp_set_write_observer(nullptr); }

    static void control(uint8_t a, uint8_t b) {
        vdp_control_write(a);
        vdp_control_write(b);
    }
    static void set_reg(int reg, uint8_t value) { control(value, static_cast<uint8_t>(0x80 | reg)); }
    static void step_lines(int n) {
        for (int i = 0; i < n; ++i) vdp_step_line();
    }
};

TEST_F(VdpPorts, ResetValues) {
    g_vdp.vram[100] = 7;
    g_vdp.cram[3] = 9;
    g_vdp.line = 77;
    vdp_reset(0);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(g_vdp.regs[r], (r == 2 || r == 5) ? 0xFF : 0x00) << "register " << r;
    EXPECT_EQ(g_vdp.line_counter, 255);
    EXPECT_EQ(g_vdp.vram[100], 0);
    EXPECT_EQ(g_vdp.cram[3], 0);
    EXPECT_EQ(g_vdp.gg_mode, 0);
    EXPECT_EQ(vdp_vcounter(), 0x00);
    EXPECT_EQ(vdp_status_read(), 0x1F);
    EXPECT_FALSE(vdp_irq_asserted());

    // Only the low byte of the argument is the Game Gear mode.
    vdp_reset(0x101);
    EXPECT_EQ(g_vdp.gg_mode, 1);
}

TEST_F(VdpPorts, ResetKeepsObserver) {
    vdp_set_write_observer(record_write);
    vdp_reset(0);
    EXPECT_EQ(g_vdp_obs, &record_write);
    set_reg(7, 0x05);
    ASSERT_EQ(g_seen.size(), 1u);
}

TEST_F(VdpPorts, RegisterWriteSetsRegisterAddressAndNotifies) {
    vdp_set_write_observer(record_write);
    control(0x34, 0x81);
    EXPECT_EQ(g_vdp.regs[1], 0x34);
    EXPECT_EQ(g_vdp.addr, 0x0134);
    EXPECT_EQ(g_vdp.code, 2);
    EXPECT_EQ(g_vdp.control_pending, 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], (ObservedWrite{0, 1, 0x34}));

    // Register numbers are masked to 0-15: code 2 with 0x9A writes register 10.
    control(0x22, 0x9A);
    EXPECT_EQ(g_vdp.regs[10], 0x22);
    EXPECT_EQ(g_seen.back(), (ObservedWrite{0, 10, 0x22}));
}

TEST_F(VdpPorts, VideoRamWriteAndReadAhead) {
    vdp_set_write_observer(record_write);
    control(0x00, 0x40);
    vdp_data_write(0xAB);
    vdp_data_write(0xCD);
    EXPECT_EQ(g_vdp.vram[0], 0xAB);
    EXPECT_EQ(g_vdp.vram[1], 0xCD);
    EXPECT_EQ(g_vdp.addr, 2);
    EXPECT_EQ(g_vdp.read_buffer, 0xCD);  // a write also refills the read-ahead byte
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0], (ObservedWrite{2, 0, 0xAB}));
    EXPECT_EQ(g_seen[1], (ObservedWrite{2, 1, 0xCD}));

    g_vdp.vram[5] = 0x55;
    g_vdp.vram[6] = 0x66;
    control(0x05, 0x00);  // read setup prefetches address 5
    EXPECT_EQ(g_vdp.read_buffer, 0x55);
    EXPECT_EQ(g_vdp.addr, 6);
    EXPECT_EQ(vdp_data_read(), 0x55);
    EXPECT_EQ(vdp_data_read(), 0x66);
    EXPECT_EQ(g_vdp.addr, 8);
}

TEST_F(VdpPorts, HalfWrittenControlPairIsAbandoned) {
    control(0x00, 0x7F);  // write setup at 0x3F00
    vdp_control_write(0x12);
    EXPECT_EQ(g_vdp.addr, 0x3F12);  // first byte replaces the low address byte at once
    vdp_data_write(0x99);
    EXPECT_EQ(g_vdp.vram[0x3F12], 0x99);
    EXPECT_EQ(g_vdp.control_pending, 0);
    // The next control byte starts a new pair.
    control(0x20, 0x40);
    EXPECT_EQ(g_vdp.addr, 0x0020);

    // A data read and a status read also end a half-written pair.
    vdp_control_write(0x01);
    vdp_data_read();
    EXPECT_EQ(g_vdp.control_pending, 0);
    vdp_control_write(0x01);
    vdp_status_read();
    EXPECT_EQ(g_vdp.control_pending, 0);
}

TEST_F(VdpPorts, AddressWrapsAtEndOfVideoRam) {
    control(0xFF, 0x7F);
    EXPECT_EQ(g_vdp.addr, 0x3FFF);
    vdp_data_write(0x11);
    vdp_data_write(0x22);
    EXPECT_EQ(g_vdp.vram[0x3FFF], 0x11);
    EXPECT_EQ(g_vdp.vram[0x0000], 0x22);
    EXPECT_EQ(g_vdp.addr, 1);

    // Read setup at the last address wraps the prefetch too.
    g_vdp.vram[0x3FFF] = 0x33;
    control(0xFF, 0x3F);
    EXPECT_EQ(g_vdp.addr, 0);
    EXPECT_EQ(vdp_data_read(), 0x33);
}

TEST_F(VdpPorts, MasterSystemColourWrite) {
    vdp_set_write_observer(record_write);
    control(0x25, 0xC0);
    vdp_data_write(0x3C);
    EXPECT_EQ(g_vdp.cram[5], 0x3C);
    EXPECT_EQ(g_vdp.cram[0x25], 0x00);  // Master System mode has 32 positions
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], (ObservedWrite{1, 5, 0x3C}));
    EXPECT_EQ(g_vdp.addr, 0x26);
    EXPECT_EQ(g_vdp.read_buffer, 0x3C);
}

TEST_F(VdpPorts, GameGearColourPair) {
    vdp_reset(1);
    vdp_set_write_observer(record_write);
    control(0x10, 0xC0);
    vdp_data_write(0x5A);
    EXPECT_EQ(g_vdp.cram[16], 0x00);  // held in the latch until the odd byte
    EXPECT_EQ(g_vdp.cram_latch, 0x5A);
    EXPECT_TRUE(g_seen.empty());
    vdp_data_write(0xF3);
    EXPECT_EQ(g_vdp.cram[16], 0x5A);
    EXPECT_EQ(g_vdp.cram[17], 0x03);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], (ObservedWrite{1, 16, 0xF3}));

    // All 64 bytes are reachable: the pair at 0x3A/0x3B, and 0x7F folds onto 0x3E/0x3F.
    control(0x3A, 0xC0);
    vdp_data_write(0x12);
    vdp_data_write(0x34);
    EXPECT_EQ(g_vdp.cram[0x3A], 0x12);
    EXPECT_EQ(g_vdp.cram[0x3B], 0x04);
    EXPECT_EQ(g_seen.back(), (ObservedWrite{1, 0x3A, 0x34}));
    control(0x7E, 0xC0);
    vdp_data_write(0x56);
    vdp_data_write(0x78);
    EXPECT_EQ(g_vdp.cram[0x3E], 0x56);
    EXPECT_EQ(g_vdp.cram[0x3F], 0x08);
    EXPECT_EQ(g_seen.back(), (ObservedWrite{1, 0x3E, 0x78}));
}

// Mode values other than 1 (only the low byte of the reset argument counts) keep the Master
// System colour RAM: one byte per write, no pairing.
TEST_F(VdpPorts, ColourWritesPairOnlyInModeOne) {
    vdp_reset(2);
    vdp_set_write_observer(record_write);
    control(0x10, 0xC0);
    vdp_data_write(0x5A);
    vdp_data_write(0xF3);
    EXPECT_EQ(g_vdp.cram[16], 0x5A);
    EXPECT_EQ(g_vdp.cram[17], 0xF3);
    EXPECT_EQ(g_vdp.cram_latch, 0x00);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1], (ObservedWrite{1, 17, 0xF3}));
}

// The observer runs after the store: what it reads back from the record is the new byte.
std::vector<uint8_t> g_stored_at_call;
void check_stored(int32_t kind, uint16_t index, uint8_t value) {
    const uint8_t stored = kind == 0 ? g_vdp.regs[index] : kind == 1 ? g_vdp.cram[index] : g_vdp.vram[index];
    g_stored_at_call.push_back(stored == value ? 1 : 0);
}

TEST_F(VdpPorts, ObserverCalledAfterStore) {
    g_stored_at_call.clear();
    vdp_set_write_observer(check_stored);
    control(0x12, 0x88);  // register 8
    control(0x40, 0x41);  // video RAM 0x0140
    vdp_data_write(0x9C);
    control(0x07, 0xC0);  // colour RAM 7
    vdp_data_write(0x2B);
    EXPECT_EQ(g_stored_at_call, (std::vector<uint8_t>{1, 1, 1}));
}

TEST_F(VdpPorts, DataReadAfterColourSetupReadsVideoRam) {
    g_vdp.vram[0x0003] = 0x77;
    control(0x03, 0xC0);
    vdp_data_read();  // returns the stale buffer, loads vram[3]
    EXPECT_EQ(vdp_data_read(), 0x77);
}

TEST_F(VdpPorts, VerticalCounterTable) {
    struct Case {
        int32_t line;
        uint8_t v;
    };
    const Case cases[] = {{0, 0x00}, {100, 0x64}, {191, 0xBF}, {218, 0xDA}, {219, 0xD5}, {250, 0xF4}, {261, 0xFF}};
    for (const Case &c : cases) {
        g_vdp.line = c.line;
        EXPECT_EQ(vdp_vcounter(), c.v) << "line " << c.line;
    }
}

TEST_F(VdpPorts, VerticalCounterFollowsLineSteps) {
    // A whole frame: 262 line steps bring the line back to 0, with the counter
    // running 0x00-0xDA then 0xD5-0xFF.
    std::vector<uint8_t> seen;
    for (int i = 0; i < 262; ++i) {
        seen.push_back(vdp_vcounter());
        vdp_step_line();
    }
    EXPECT_EQ(g_vdp.line, 0);
    EXPECT_EQ(seen[218], 0xDA);
    EXPECT_EQ(seen[219], 0xD5);
    EXPECT_EQ(seen[261], 0xFF);
}

TEST_F(VdpPorts, HorizontalCounterTable) {
    struct Case {
        int32_t cycles;
        uint8_t h;
    };
    const Case cases[] = {{-5, 0x00}, {0, 0x00}, {1, 0x00}, {4, 0x03},   {100, 0x4B},
                          {197, 0x93}, {198, 0xE9}, {226, 0xFE}, {227, 0xFF}, {300, 0xFF}};
    for (const Case &c : cases) EXPECT_EQ(vdp_hcounter(c.cycles), c.h) << "cycle " << c.cycles;
}

TEST_F(VdpPorts, LineInterruptEveryThirdLineFromSecondFrame) {
    set_reg(10, 2);
    set_reg(0, 0x10);
    auto flag_lines = [] {
        std::vector<int> lines;
        for (int i = 0; i < 262; ++i) {
            const int ending = g_vdp.line;
            vdp_step_line();
            if (g_vdp.line_irq_pending) {
                lines.push_back(ending);
                EXPECT_TRUE(vdp_irq_asserted());
                vdp_status_read();
            }
        }
        return lines;
    };
    EXPECT_TRUE(flag_lines().empty()) << "first frame counts down from 255";
    std::vector<int> expected;
    for (int l = 2; l <= 191; l += 3) expected.push_back(l);
    EXPECT_EQ(flag_lines(), expected);
    EXPECT_EQ(flag_lines(), expected);
}

TEST_F(VdpPorts, LineCounterZeroFlagsEveryCountedLine) {
    set_reg(10, 0);
    step_lines(262);  // reach a frame whose counter started from the reload value
    int flags = 0;
    for (int i = 0; i < 262; ++i) {
        vdp_step_line();
        if (g_vdp.line_irq_pending) {
            ++flags;
            g_vdp.line_irq_pending = 0;
        }
    }
    EXPECT_EQ(flags, 193);  // lines 0-192
}

TEST_F(VdpPorts, BlankingLinesReloadCounter) {
    set_reg(10, 9);
    g_vdp.line = 200;
    g_vdp.line_counter = 3;
    vdp_step_line();
    EXPECT_EQ(g_vdp.line_counter, 9);
    EXPECT_EQ(g_vdp.line, 201);
    EXPECT_EQ(g_vdp.line_irq_pending, 0);
}

TEST_F(VdpPorts, FrameInterruptAtEndOfLine191) {
    step_lines(191);
    EXPECT_EQ(g_vdp.frame_irq_pending, 0);
    vdp_step_line();  // line 191 ends
    EXPECT_EQ(g_vdp.line, 192);
    EXPECT_EQ(g_vdp.frame_irq_pending, 1);
    EXPECT_EQ(g_vdp.status & 0x80, 0x80);

    EXPECT_FALSE(vdp_irq_asserted()) << "frame interrupt disabled in register 1";
    set_reg(1, 0x20);
    EXPECT_TRUE(vdp_irq_asserted());
    set_reg(1, 0x00);
    EXPECT_FALSE(vdp_irq_asserted()) << "disabling only masks the flag";
    set_reg(1, 0x20);
    EXPECT_TRUE(vdp_irq_asserted());

    EXPECT_EQ(vdp_status_read(), 0x9F);
    EXPECT_FALSE(vdp_irq_asserted());
    EXPECT_EQ(g_vdp.frame_irq_pending, 0);
    EXPECT_EQ(vdp_status_read(), 0x1F);

    // The rest of the frame raises no second frame flag.
    step_lines(70);
    EXPECT_EQ(g_vdp.line, 0);
    EXPECT_EQ(g_vdp.frame_irq_pending, 0);
}

TEST_F(VdpPorts, StatusReadClearsLineFlag) {
    set_reg(10, 0);
    set_reg(0, 0x10);
    step_lines(262);
    vdp_status_read();
    vdp_step_line();
    EXPECT_EQ(g_vdp.line_irq_pending, 1);
    EXPECT_TRUE(vdp_irq_asserted());
    set_reg(0, 0x00);
    EXPECT_FALSE(vdp_irq_asserted());
    set_reg(0, 0x10);
    EXPECT_TRUE(vdp_irq_asserted());
    EXPECT_EQ(vdp_status_read(), 0x1F);
    EXPECT_EQ(g_vdp.line_irq_pending, 0);
    EXPECT_FALSE(vdp_irq_asserted());
}

TEST_F(VdpPorts, RecordImageKeepsZeroByte) {
    // The byte after status belongs to the hashed image and stays 0 through any traffic.
    for (int i = 0; i < 300; ++i) {
        vdp_control_write(static_cast<uint8_t>(i * 37));
        vdp_data_write(static_cast<uint8_t>(i));
        vdp_step_line();
    }
    vdp_status_read();
    const uint8_t *image = reinterpret_cast<const uint8_t *>(&g_vdp);
    EXPECT_EQ(image[16471], 0);
}

}  // namespace
