// Memory map with the mapper, and the port bus.
#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime_test_util.h"

namespace {

class BusTest : public RuntimeTest {
protected:
    std::vector<uint8_t> image;
    void SetUp() override {
        RuntimeTest::SetUp();
        image = make_image(GLUE_ROM_SIZE, 21);
        install_image(image);
    }
};

TEST_F(BusTest, MapperSlotsAndTheFixedFirstKilobyte) {
    g_bank[0] = 5;
    EXPECT_EQ(sms_read8(0x0123), image[0x0123]);
    EXPECT_EQ(sms_read8(0x0400), image[5 * 16384 + 0x400]);
    EXPECT_EQ(sms_read8(0x4567), image[1 * 16384 + 0x0567]);

    sms_write8(0xFFFF, 0x13);  // register values of 16 and more show bank value mod 16
    EXPECT_EQ(g_bank[2], 0x13u);
    EXPECT_EQ(sms_slot_bank(0x8000), 19u);
    EXPECT_EQ(sms_read8(0x8000), image[3 * 16384]);
    EXPECT_EQ(sms_read8(0xFFFF), 0x13);  // mapper registers read back through RAM

    sms_write8(0xFFFD, 2);
    sms_write8(0xFFFE, 7);
    EXPECT_EQ(g_bank[0], 2u);
    EXPECT_EQ(g_bank[1], 7u);
    sms_write8(0xFFFC, 9);  // RAM only
    EXPECT_EQ(g_bank[0], 2u);
    EXPECT_EQ(sms_read8(0xFFFC), 9);

    sms_write8(0xDFFF, 0x44);  // same RAM byte as FFFF, no mapper effect
    EXPECT_EQ(sms_read8(0xFFFF), 0x44);
    EXPECT_EQ(g_bank[2], 0x13u);
    uint8_t before = sms_read8(0x8000);
    sms_write8(0x8000, ~before);  // ROM: ignored
    EXPECT_EQ(sms_read8(0x8000), before);

    sms_write8(0x1C123, 0x5E);  // only the low 16 bits of the address count
    EXPECT_EQ(sms_read8(0xE123), 0x5E);
    EXPECT_EQ(sms_slot_bank(0x03FF), 2u);
    EXPECT_EQ(sms_slot_bank(0xC000), 0xFFFFFFFFu);
}

TEST_F(BusTest, SmallAndMissingImages) {
    // An image smaller than the banks is reduced modulo its size, also in the first kilobyte.
    std::vector<uint8_t> small = make_image(0x300, 4);
    install_image(small);
    EXPECT_EQ(sms_read8(0x0010), small[0x10]);
    EXPECT_EQ(sms_read8(0x0310), small[0x10]);
    EXPECT_EQ(sms_read8(0x4001), small[(16384 + 1) % 0x300]);

    uint8_t *saved = g_rom;
    uint64_t saved_size = g_rom_size;
    g_rom_size = 0;
    EXPECT_EQ(sms_read8(0x0000), 0xFF);
    EXPECT_EQ(sms_read8(0xBFFF), 0xFF);
    g_rom_size = saved_size;
    g_rom = saved;
}

// The byte checks of translated code read through sms_code8, a fast path that the driver
// keeps in step with the mapper and the image before each instruction. Whatever the image
// size and the mapper registers (banks past the image's end, values of 16 and more), it must
// give the bytes sms_read8 gives at every address.
namespace code8 {
int mismatches;
int checks;
void compare_all_addresses() {
    ++checks;
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (sms_code8(a) != sms_read8(a)) ++mismatches;
    seam_account(1, 4);
}
}  // namespace code8

TEST_F(BusTest, ByteCheckReaderAgreesWithTheBusInEveryMapperState) {
    struct Case {
        size_t image_size;
        uint32_t banks[3];
    };
    const Case cases[] = {
        {GLUE_ROM_SIZE, {0, 1, 2}},
        {GLUE_ROM_SIZE, {15, 3, 10}},
        {GLUE_ROM_SIZE, {5, 5, 5}},
        {GLUE_ROM_SIZE, {16, 31, 0xFF}},         // unreduced registers: the bus reduces modulo
        {3 * 16384 + 5, {0, 2, 3}},              // a bank that runs past the image's end
        {0x300, {0, 1, 2}},                      // smaller than one bank
    };
    code8::mismatches = 0;
    code8::checks = 0;
    seam_set_default(code8::compare_all_addresses);
    for (const Case &c : cases) {
        install_image(make_image(c.image_size, static_cast<uint32_t>(c.image_size)));
        for (int s = 0; s < 3; ++s) g_bank[s] = c.banks[s];
        // A PC in bank 0's first kilobyte always reaches a unit, whatever the registers.
        g_z80.pc = 0x0100;
        quivra_step();
    }
    EXPECT_EQ(code8::checks, static_cast<int>(sizeof cases / sizeof cases[0]));
    EXPECT_EQ(code8::mismatches, 0);
}

TEST_F(BusTest, PadPortsFollowPadBytesAndTheControlRegister) {
    struct Case {
        uint8_t control, pad1, pad2, dc, dd;
    } cases[] = {
        {0xFF, 0x00, 0x00, 0xFF, 0xFF},
        {0xFF, 0x3F, 0x00, 0xC0, 0xFF},
        {0xFF, 0x00, 0x3F, 0x3F, 0xF0},
        {0xFF, 0xC0, 0x00, 0xFF, 0xFF},  // pause and bit 7 never reach the ports
        {0x00, 0x00, 0x00, 0xDF, 0x37},
        {0x55, 0x00, 0x00, 0xFF, 0x3F},
        {0xDD, 0x00, 0x00, 0xFF, 0xBF},
        {0x10, 0x00, 0x00, 0xFF, 0x37},  // TR of port A as output, level high
        {0x01, 0x20, 0x00, 0xDF, 0x37},  // TR of port A as input: button 2 pressed
    };
    for (const Case &c : cases) {
        g_io_control = c.control;
        g_pad1 = c.pad1;
        g_pad2 = c.pad2;
        EXPECT_EQ(sms_io_in(0xDC), c.dc) << std::hex << int(c.control) << " " << int(c.pad1);
        EXPECT_EQ(sms_io_in(0xDD), c.dd) << std::hex << int(c.control) << " " << int(c.pad2);
        EXPECT_EQ(sms_io_in(0xC0), c.dc);  // the whole C0-FF range mirrors DC/DD
        EXPECT_EQ(sms_io_in(0xFF), c.dd);
    }
}

TEST_F(BusTest, PortWritesReachTheirDevicesAndEveryAccessIsCounted) {
    const uint64_t in0 = g_io_in_count[0x00], out3f = g_io_out_count[0x3F];
    EXPECT_EQ(sms_io_in(0x00), 0xFF);
    glue_set_pad1(0x40);
    EXPECT_EQ(sms_io_in(0x00), 0xFF);  // Master System: no start button
    EXPECT_EQ(g_io_in_count[0x00], in0 + 2);

    sms_io_out(0x3F, 0x12);
    EXPECT_EQ(g_io_control, 0x12);
    sms_io_out(0x3E, 0x34);  // even: ignored
    EXPECT_EQ(g_io_control, 0x12);
    sms_io_out(0x06, 0x00);  // even outside Game Gear mode: ignored
    EXPECT_EQ(s_sn.gg_panning, 0xFF);
    sms_io_out(0xF1, 0x00);  // C0-FF: ignored
    EXPECT_EQ(g_io_out_count[0x3F], out3f + 1);

    sms_io_out(0x7F, 0x90);  // tone 0 full volume
    EXPECT_EQ(s_sn.vol[0], 0);
    sms_io_out(0xBF, 0x34);
    sms_io_out(0xBF, 0x81);
    EXPECT_EQ(g_vdp.regs[1], 0x34);
    sms_io_out(0xBF, 0x00);
    sms_io_out(0xBF, 0x40);
    sms_io_out(0xBE, 0xAB);
    EXPECT_EQ(g_vdp.vram[0], 0xAB);
    EXPECT_EQ(sms_io_in(0x7E), 0x00);  // vertical counter, line 0
    g_z80.cycles = 197;                // H counter from the cycle position in the line
    EXPECT_EQ(sms_io_in(0x7F), 0x93);
    g_z80.cycles = 198;
    EXPECT_EQ(sms_io_in(0x41), 0xE9);
    g_vdp.frame_irq_pending = 1;
    g_vdp.status = 0x80;
    EXPECT_EQ(sms_io_in(0xBF), 0x9F);
    EXPECT_EQ(sms_io_in(0xBF), 0x1F);

    glue_init(1, 0);  // Game Gear
    glue_set_pad1(0x40);
    EXPECT_EQ(sms_io_in(0x00), 0x7F);
    glue_set_pad1(0x00);
    EXPECT_EQ(sms_io_in(0x00), 0xFF);
    sms_io_out(0x05, 0x00);
    EXPECT_EQ(g_io_control, 0xFF);
    sms_io_out(0x07, 0x00);
    EXPECT_EQ(g_io_control, 0x00);
    sms_io_out(0x06, 0x0F);
    EXPECT_EQ(s_sn.gg_panning, 0x0F);
}

}  // namespace
