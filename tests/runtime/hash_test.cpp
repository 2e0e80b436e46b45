// CRC-32, FNV-1a and the state hash, byte for byte.
#include <cstddef>
#include <cstring>

#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime_test_util.h"

namespace {

// The records are hashed as byte images; their layouts must not drift.
static_assert(sizeof(z80_regs) == 48 && offsetof(z80_regs, zero) == 33 &&
                  offsetof(z80_regs, cycles) == 40,
              "register image");
// The fields before zero0 add up without gaps: 16384 + 64 + 16 bytes of arrays, 2 for addr and
// five single bytes make 16471, so one zero byte brings line to a multiple of four.
static_assert(sizeof(vdp_state) == 16484 && offsetof(vdp_state, zero0) == 16471 &&
                  offsetof(vdp_state, line) == 16472,
              "video record");
// zero0 follows three 16-bit periods (6 bytes) and zero1 follows gg_panning. Both fill the gaps
// before 32-bit fields, so they are named members with a known value instead of padding with an
// undefined one.
static_assert(sizeof(sn_state) == 56 && offsetof(sn_state, zero0) == 6 &&
                  offsetof(sn_state, zero1) == 37 && offsetof(sn_state, left_out) == 40,
              "sound record");

using HashTest = RuntimeTest;

TEST(Checksums, KnownValues) {
    EXPECT_EQ(quivra_hash("abc", 3, 0xCBF29CE484222325ull), 0xE71FA2190541574Bull);
    // With no input the starting value comes back unchanged, which is what lets a digest be built
    // up in pieces.
    EXPECT_EQ(quivra_hash("", 0, 42), 42u);
    // Feeding the result of "ab" in as the start for "c" must equal hashing "abc" at once.
    EXPECT_EQ(quivra_hash("c", 1, quivra_hash("ab", 2, QUIVRA_FNV64_BASIS)),
              quivra_hash("abc", 3, QUIVRA_FNV64_BASIS));
    EXPECT_EQ(quivra_crc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(quivra_crc32("", 0), 0u);
    // The standard check value of CRC-32, taken over the nine digits as text.
    EXPECT_EQ(quivra_crc32("123456789", 9), 0xCBF43926u);
}

TEST(Checksums, ForcedImageGetsTheCartridgeCrc) {
    // Several seeds show that the forced result does not depend on what the image held before.
    for (uint32_t seed : {1u, 2u, 77u}) {
        std::vector<uint8_t> image = make_image(GLUE_ROM_SIZE, seed);
        force_crc32(image, 0x01D67C0Bu);
        EXPECT_EQ(quivra_crc32(image.data(), image.size()), 0x01D67C0Bu);
    }
}

// The digest's input, assembled field by field from the documented layout.
class Layout {
public:
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    // The integer writers put the low byte first whatever the host's byte order: 0x3ABC becomes BC
    // 3A.
    void u16(uint16_t v) { for (int i = 0; i < 2; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
    void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
    void u64(uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
    void zeros(int n) { for (int i = 0; i < n; ++i) u8(0); }
    void raw(const uint8_t *p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
};

// Builds the input from the live globals at the time of the call, so it has to be called again
// after each state change. The order of the items is part of the hash: moving one changes the
// result even when the size stays the same.
std::vector<uint8_t> expected_digest_input() {
    Layout l;
    const z80_regs &z = g_z80;
    for (uint8_t v : {z.a, z.f, z.b, z.c, z.d, z.e, z.h, z.l, z.a_, z.f_, z.b_, z.c_, z.d_, z.e_,
                      z.h_, z.l_})
        l.u8(v);
    for (uint16_t v : {z.ix, z.iy, z.sp, z.pc, z.wz}) l.u16(v);
    for (uint8_t v : {z.i, z.r, z.iff1, z.iff2, z.im, z.halted, z.ei_delay}) l.u8(v);
    // 16 + 10 + 7 bytes have gone in so far, which is 33. Seven zeros bring cycles to offset 40,
    // as the register image has it.
    l.zeros(7);
    l.u64(z.cycles);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(l.bytes.size(), 48u);

    l.raw(g_ram, sizeof g_ram);
    for (uint32_t b : g_bank) l.u32(b);

    const vdp_state &v = g_vdp;
    l.raw(v.vram, 16384);
    l.raw(v.cram, 64);
    l.raw(v.regs, 16);
    l.u16(v.addr);
    for (uint8_t b : {v.code, v.control_latch, v.control_pending, v.read_buffer, v.status}) l.u8(b);
    l.zeros(1);
    // The signed counters go in as their 32-bit two's complement pattern, so a negative one keeps
    // all its bits.
    l.u32(static_cast<uint32_t>(v.line));
    l.u32(static_cast<uint32_t>(v.line_counter));
    for (uint8_t b : {v.frame_irq_pending, v.line_irq_pending, v.gg_mode, v.cram_latch}) l.u8(b);

    l.u64(g_next_line_cyc);
    l.u64(g_sync_deadline);
    l.u64(g_frame);
    l.u8(g_step_irq_pending);
    l.u8(g_io_control);
    // These two items add a byte only when they are set, so the input has no fixed length. For the
    // pad, bit 6 decides, but the whole byte goes in: 0x41 adds 41, while 0x01 adds nothing.
    if (g_console_nmi_pending == 1) l.u8(1);
    if (g_pad1 & 0x40) l.u8(g_pad1);
    l.u64(g_psg_cyc);

    const sn_state &s = s_sn;
    for (uint16_t p : s.tone_period) l.u16(p);
    l.zeros(2);
    for (int32_t c : s.tone_counter) l.u32(static_cast<uint32_t>(c));
    l.raw(s.tone_output, 3);
    l.raw(s.vol, 4);
    l.u8(s.noise_ctrl);
    l.u32(static_cast<uint32_t>(s.noise_counter));
    l.u16(s.lfsr);
    l.u8(s.noise_output);
    l.u8(s.latch);
    l.u8(s.gg_panning);
    l.zeros(3);
    for (int32_t f : {s.left_out, s.left_prev, s.right_out, s.right_prev}) l.u32(static_cast<uint32_t>(f));
    l.u32(s_leftover_z80_cycles);
    return l.bytes;
}

uint64_t expected_hash() {
    std::vector<uint8_t> in = expected_digest_input();
    return quivra_hash(in.data(), in.size(), QUIVRA_FNV64_BASIS);
}

// Puts a distinctive value in every hashed field.
void scatter_state() {
    uint8_t *regs = reinterpret_cast<uint8_t *>(&g_z80);
    // Stops at 33, where the zero bytes begin. They must stay zero, since the expected input has
    // literal zeros there.
    for (int i = 0; i < 33; ++i) regs[i] = static_cast<uint8_t>(0x11 * (i + 1));
    g_z80.cycles = 0x0102030405060708ull;
    for (uint32_t i = 0; i < SMS_RAM_SIZE; ++i) g_ram[i] = static_cast<uint8_t>(i * 7);
    g_bank[0] = 0x12345678;
    g_bank[1] = 3;
    g_bank[2] = 255;
    for (int i = 0; i < 16384; ++i) g_vdp.vram[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < 64; ++i) g_vdp.cram[i] = static_cast<uint8_t>(i);
    g_vdp.addr = 0x3ABC;
    g_vdp.code = 3;
    g_vdp.control_latch = 0x42;
    g_vdp.control_pending = 1;
    g_vdp.read_buffer = 0x99;
    g_vdp.status = 0x80;
    g_vdp.line = 201;
    g_vdp.line_counter = 77;
    g_vdp.frame_irq_pending = 1;
    g_vdp.cram_latch = 0x5A;
    g_next_line_cyc = 0xAAAA5555;
    g_sync_deadline = 0x1111;
    g_frame = 0x0123456789ull;
    g_step_irq_pending = 1;
    g_io_control = 0x3C;
    g_psg_cyc = 0xFEDCBA;
    // In the sound chip's register format the first two writes set tone 0 to period 0x0FE (low
    // four bits E, then 0F above them), and the third sets the noise control to 4.
    sms_io_out(0x7F, 0x8E);
    sms_io_out(0x7F, 0x0F);
    sms_io_out(0x7F, 0xE4);
    // The samples themselves do not matter here, so a sink that drops them is in place only while
    // the chip is advanced.
    glue_set_audio_sink([](const int16_t *, uint64_t) {});
    psg_advance(1000);
    glue_set_audio_sink(nullptr);
    // Set again so that the hashed value is this one, whatever the port writes and the advance did
    // to the counter.
    g_psg_cyc = 0xFEDCBA;
}

TEST_F(HashTest, DigestInputIsTheDocumentedLayout) {
    // Power-on state.
    EXPECT_EQ(expected_digest_input().size(), 24830u);
    // The sizes are checked apart from the hashes: 48 registers, 8204 RAM and banks, 16484 video,
    // 34 timing and control, 56 sound and 4 leftover bytes make 24830.
    EXPECT_EQ(glue_state_hash(), expected_hash());

    scatter_state();
    EXPECT_EQ(glue_state_hash(), expected_hash());

    // The optional items.
    g_console_nmi_pending = 1;
    EXPECT_EQ(expected_digest_input().size(), 24831u);
    EXPECT_EQ(glue_state_hash(), expected_hash());
    g_pad1 = 0x41;
    EXPECT_EQ(expected_digest_input().size(), 24832u);
    EXPECT_EQ(glue_state_hash(), expected_hash());
}

TEST_F(HashTest, WhatTheDigestSeesAndIgnores) {
    const uint64_t base = glue_state_hash();

    // Not hashed.
    g_pad2 = 0x3F;
    g_frame_ic = 99;
    g_dbg_pc = 0x1234;
    g_irq_taken += 5;
    g_console_nmi_count = 7;
    g_io_in_count[0x12] += 3;
    g_miss_count = 4;
    g_native_only = 0;
    g_frame_limit = 9;
    // Bit 6 is clear, so this pad value stays out of the digest.
    g_pad1 = 0x01;
    EXPECT_EQ(glue_state_hash(), base);
    g_pad1 = 0x00;

    // Hashed.
    struct Change {
        // Plain function pointers are enough because the lambdas capture nothing and work on
        // globals.
        const char *what;
        void (*apply)();
        void (*undo)();
    } changes[] = {
        {"pending pause NMI", [] { g_console_nmi_pending = 1; }, [] { g_console_nmi_pending = 0; }},
        {"pad pause bit", [] { g_pad1 = 0x40; }, [] { g_pad1 = 0; }},
        {"RAM byte", [] { g_ram[4321] ^= 1; }, [] { g_ram[4321] ^= 1; }},
        {"video RAM byte", [] { g_vdp.vram[9999] ^= 1; }, [] { g_vdp.vram[9999] ^= 1; }},
        {"colour RAM byte", [] { g_vdp.cram[63] ^= 1; }, [] { g_vdp.cram[63] ^= 1; }},
        {"register zero byte", [] { g_z80.zero[6] = 1; }, [] { g_z80.zero[6] = 0; }},
        {"sound register", [] { s_sn.vol[3] ^= 1; }, [] { s_sn.vol[3] ^= 1; }},
        {"leftover cycles", [] { s_leftover_z80_cycles ^= 1; }, [] { s_leftover_z80_cycles ^= 1; }},
    };
    // Every row is compared with the same base, so an undo must restore the state exactly; the
    // second check catches one that does not before it can spoil the next row. The zero byte row
    // shows that those bytes are read from memory and not assumed to be zero.
    for (const Change &c : changes) {
        c.apply();
        EXPECT_NE(glue_state_hash(), base) << c.what;
        c.undo();
        EXPECT_EQ(glue_state_hash(), base) << c.what;
    }
}

}  // namespace
