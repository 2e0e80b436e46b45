// The hand-written structured unit of sample_unit.h.
#include "sample_unit.h"

#include <cstring>

#include "reference/structured.h"
#include "z80/z80_alu.h"

bool g_break_0200;
int g_break_0230;
bool g_reset_returns;
uint64_t g_unit_entries[0x10000];

std::vector<uint8_t> test_unit_image() {
    // 262,144 bytes are 16 banks of 16,384 bytes; the zero filling reads as NOP.
    std::vector<uint8_t> rom(262144, 0x00);
    // Offsets in the image equal Z80 addresses here because all the placed code lies in the first
    // bank. The bytes must stay in step with the routines below, which render the same
    // instructions.
    auto place = [&](uint16_t at, std::initializer_list<uint8_t> bytes) {
        std::memcpy(&rom[at], bytes.begin(), bytes.size());
    };
    place(0x0000, {0xF3, 0xED, 0x56, 0xC3, 0x00, 0x01});
    place(0x0038, {0xF5, 0xDB, 0xBF, 0x3A, 0x00, 0xC0, 0x3C, 0x32, 0x00, 0xC0, 0xF1, 0xFB, 0xC9});
    // The closing 18 F8 is a jump of -8 from 0114, back to the CALL at 010C.
    place(0x0100, {0x31, 0xF0, 0xDF, 0x3E, 0x20, 0xD3, 0xBF, 0x3E, 0x81, 0xD3, 0xBF, 0xFB,
                   0xCD, 0x00, 0x02, 0xCD, 0x30, 0x02, 0x18, 0xF8});
    // The 10 F9 at 020A jumps -7 from 020C, back to the loop head at 0205.
    place(0x0200, {0x21, 0x10, 0xC0, 0x06, 0x08, 0x7E, 0xC6, 0x03, 0x77, 0x23, 0x10, 0xF9,
                   0x3A, 0x20, 0xC0, 0x3C, 0x32, 0x20, 0xC0, 0xE6, 0x0F, 0xD3, 0x7F,
                   0x3E, 0xC5, 0xD3, 0x7F, 0xC9});
    place(0x0230, {0x3A, 0x20, 0xC0, 0xFE, 0x80, 0xD0, 0xC9});
    place(0x0250, {0x18, 0xFE});
    place(0x0260, {0xE9});
    place(0x0270, {0x76, 0xC9});
    // This code has no entry in the switch table, so a jump here takes the miss path.
    place(0x0300, {0x3A, 0x00, 0xC0, 0x3C, 0x32, 0x00, 0xC0, 0xC9});
    return rom;
}

// ---- The unit's private tick and helpers ----

static void sms_tick(uint8_t t) {
    ++g_frame_ic;
    // The sync point comes before the instruction's cost and effect, so an interrupt is taken at
    // the boundary in front of it. The caller must have set g_dbg_pc by then, since that is the
    // address the interrupt pushes.
    if (g_z80.cycles >= g_sync_deadline) sms_sync();
    g_z80.cycles += t;
    // Cleared only after the sync check. EI sets the flag after its own tick, so the next
    // instruction's sync point still sees it and holds the interrupt off; the one after that can
    // accept it.
    g_z80.ei_delay = 0;
    // While g_diff_freeze is set, instructions are counted so that a routine that never returns,
    // such as func_0250, is stopped at the limit.
    if (g_diff_freeze != 0 && ++g_diff_icount > SMS_DIFF_GUARD) sms_diff_abort();
}

static inline void step_r(uint8_t k) {
    // Only the low seven bits count and bit 7 is kept: FF stepped by 1 gives 80.
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + k) & 0x7F));
}

static inline void prologue(uint16_t entry) {
    ++g_unit_entries[entry];
    // The ring holds the last 1024 entries; the position moves on after the store, so the newest
    // entry is at (g_enter_pos - 1) & 0x3FF.
    g_enter_ring[g_enter_pos & 0x3FF] = entry;
    ++g_enter_pos;
    if (g_diff_active != 0) sms_diff_enter(entry);
}

static inline uint16_t hl() { return static_cast<uint16_t>(g_z80.h << 8 | g_z80.l); }

// ---- Routines ----

void vec_reset() {
    prologue(0x0000);
    if (g_reset_returns) return;  // test switch, not part of the rendering
    // 0000 DI
    g_dbg_pc = 0x0000; step_r(1); sms_tick(4);
    g_z80.iff1 = g_z80.iff2 = 0;
    // 0001 IM 1
    g_dbg_pc = 0x0001; step_r(2); sms_tick(8);
    g_z80.im = 1;
    // 0003 JP 0100 (another routine's entry: tail call)
    g_dbg_pc = 0x0003; step_r(1); sms_tick(10);
    // A jump pushes no return address, so a return from func_0100 goes straight to the caller of
    // vec_reset.
    return func_0100();
}

// The ticks add up to 11 + 11 + 13 + 4 + 13 + 10 + 4 + 10 = 76 T-states, a sum the sync tests rely
// on.
void vec_irq() {
    prologue(0x0038);
    // 0038 PUSH AF
    g_dbg_pc = 0x0038; step_r(1); sms_tick(11);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
    sms_write8(g_z80.sp, g_z80.f);
    sms_write8(static_cast<uint16_t>(g_z80.sp + 1), g_z80.a);
    // 0039 IN A,(BF)
    g_dbg_pc = 0x0039; step_r(1); sms_tick(11);
    // The value is overwritten at once; the read matters because it drops the video chip's
    // interrupt, which would otherwise still be asserted after the EI below.
    g_z80.a = sms_io_in(0xBF);
    // 003B LD A,(C000)
    g_dbg_pc = 0x003B; step_r(1); sms_tick(13);
    g_z80.a = sms_read8(0xC000);
    // 003E INC A
    g_dbg_pc = 0x003E; step_r(1); sms_tick(4);
    { z80_res r = z80alu::z80_inc8(g_z80.a, g_z80.f); g_z80.a = r.v; g_z80.f = r.f; }
    // 003F LD (C000),A
    g_dbg_pc = 0x003F; step_r(1); sms_tick(13);
    sms_write8(0xC000, g_z80.a);
    // 0042 POP AF
    g_dbg_pc = 0x0042; step_r(1); sms_tick(10);
    g_z80.f = sms_read8(g_z80.sp);
    g_z80.a = sms_read8(static_cast<uint16_t>(g_z80.sp + 1));
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
    // 0043 EI
    g_dbg_pc = 0x0043; step_r(1); sms_tick(4);
    g_z80.iff1 = g_z80.iff2 = 1;
    // Holds off the next interrupt at the RET's sync point, so the stack is unwound before another
    // one can be accepted.
    g_z80.ei_delay = 1;
    // 0044 RET
    g_dbg_pc = 0x0044; step_r(1); sms_tick(10);
    // RET only moves SP; the C++ return does the transfer, and the stacked address is not read.
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
}

void func_0100() {
    prologue(0x0100);
    // 0100 LD SP,DFF0
    g_dbg_pc = 0x0100; step_r(1); sms_tick(10);
    g_z80.sp = 0xDFF0;
    // 0103 LD A,20
    g_dbg_pc = 0x0103; step_r(1); sms_tick(7);
    g_z80.a = 0x20;
    // 0105 OUT (BF),A
    g_dbg_pc = 0x0105; step_r(1); sms_tick(11);
    // First half of a register command: 20 is the value, and the 81 written next selects video
    // register 1, where it enables the frame interrupt.
    sms_io_out(0xBF, g_z80.a);
    // 0107 LD A,81
    g_dbg_pc = 0x0107; step_r(1); sms_tick(7);
    g_z80.a = 0x81;
    // 0109 OUT (BF),A
    g_dbg_pc = 0x0109; step_r(1); sms_tick(11);
    sms_io_out(0xBF, g_z80.a);
    // 010B EI
    g_dbg_pc = 0x010B; step_r(1); sms_tick(4);
    g_z80.iff1 = g_z80.iff2 = 1;
    g_z80.ei_delay = 1;
L_010C:
    // 010C CALL 0200
    g_dbg_pc = 0x010C; step_r(1); sms_tick(17);
    {
        // SP before the push is kept to judge how the callee came back. The address pushed is
        // 010F, the instruction after the CALL, low byte at the lower address.
        const uint16_t sp0 = g_z80.sp;
        g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
        sms_write8(g_z80.sp, 0x0F);
        sms_write8(static_cast<uint16_t>(g_z80.sp + 1), 0x01);
        func_0200();
        // A plain RET leaves SP equal to sp0 and the loop goes on. If the callee discarded its
        // return address, SP ends above sp0 and this routine must return as well. The signed
        // 16-bit difference stays right across a wrap: from FFFE to 0000 gives 2.
        if (static_cast<int16_t>(g_z80.sp - sp0) > 0) return;
    }
    // 010F CALL 0230
    g_dbg_pc = 0x010F; step_r(1); sms_tick(17);
    {
        const uint16_t sp0 = g_z80.sp;
        g_z80.sp = static_cast<uint16_t>(g_z80.sp - 2);
        sms_write8(g_z80.sp, 0x12);
        sms_write8(static_cast<uint16_t>(g_z80.sp + 1), 0x01);
        func_0230();
        if (static_cast<int16_t>(g_z80.sp - sp0) > 0) return;
    }
    // 0112 JR 010C
    g_dbg_pc = 0x0112; step_r(1); sms_tick(12);
    goto L_010C;
}

void func_0200() {
    prologue(0x0200);
    // 0200 LD HL,C010
    g_dbg_pc = 0x0200; step_r(1); sms_tick(10);
    g_z80.h = 0xC0; g_z80.l = 0x10;
    // 0203 LD B,08
    g_dbg_pc = 0x0203; step_r(1); sms_tick(7);
    g_z80.b = 0x08;
L_0205:
    // 0205 LD A,(HL)
    g_dbg_pc = 0x0205; step_r(1); sms_tick(7);
    g_z80.a = sms_read8(hl());
    // 0206 ADD A,03
    g_dbg_pc = 0x0206; step_r(1); sms_tick(7);
    { z80_res r = z80alu::z80_add8(g_z80.a, g_break_0200 ? 4 : 3, 0); g_z80.a = r.v; g_z80.f = r.f; }
    // 0208 LD (HL),A
    g_dbg_pc = 0x0208; step_r(1); sms_tick(7);
    sms_write8(hl(), g_z80.a);
    // 0209 INC HL
    g_dbg_pc = 0x0209; step_r(1); sms_tick(6);
    { const uint16_t v = static_cast<uint16_t>(hl() + 1); g_z80.h = v >> 8; g_z80.l = v & 0xFF; }
    // 020A DJNZ 0205
    g_dbg_pc = 0x020A; step_r(1); sms_tick(8);
    // A taken DJNZ costs 8 + 5 = 13. The extra 5 are added directly, since a second sms_tick would
    // make another sync point inside one instruction. B starts at 8, so the jump is taken seven
    // times; F is left alone.
    if (--g_z80.b != 0) { g_z80.cycles += 5; goto L_0205; }
    // 020C LD A,(C020)
    g_dbg_pc = 0x020C; step_r(1); sms_tick(13);
    g_z80.a = sms_read8(0xC020);
    // 020F INC A
    g_dbg_pc = 0x020F; step_r(1); sms_tick(4);
    { z80_res r = z80alu::z80_inc8(g_z80.a, g_z80.f); g_z80.a = r.v; g_z80.f = r.f; }
    // 0210 LD (C020),A
    g_dbg_pc = 0x0210; step_r(1); sms_tick(13);
    sms_write8(0xC020, g_z80.a);
    // 0213 AND 0F
    g_dbg_pc = 0x0213; step_r(1); sms_tick(7);
    { z80_res r = z80alu::z80_and8(g_z80.a, 0x0F); g_z80.a = r.v; g_z80.f = r.f; }
    // 0215 OUT (7F),A
    g_dbg_pc = 0x0215; step_r(1); sms_tick(11);
    sms_io_out(0x7F, g_z80.a);
    // 0217 LD A,C5
    g_dbg_pc = 0x0217; step_r(1); sms_tick(7);
    g_z80.a = 0xC5;
    // 0219 OUT (7F),A
    g_dbg_pc = 0x0219; step_r(1); sms_tick(11);
    sms_io_out(0x7F, g_z80.a);
    // 021B RET
    g_dbg_pc = 0x021B; step_r(1); sms_tick(10);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
}

void func_0230() {
    prologue(0x0230);
    // 0230 LD A,(C020)
    g_dbg_pc = 0x0230; step_r(1); sms_tick(13);
    g_z80.a = sms_read8(0xC020);
    // 0233 CP 80
    g_dbg_pc = 0x0233; step_r(1); sms_tick(7);
    g_z80.f = z80alu::z80_cp8(g_z80.a, 0x80);
    // Neither fault touches carry, so the RET NC below takes the same path and only F differs.
    if (g_break_0230 == 2) g_z80.f ^= 0x28;
    if (g_break_0230 == 3) g_z80.f ^= 0x80;
    // 0235 RET NC
    g_dbg_pc = 0x0235; step_r(1); sms_tick(g_break_0230 == 1 ? 4 : 5);
    // Carry is clear for A of 80 or more, and the taken return costs 5 + 6 = 11. With A at 7F
    // carry is set and control falls through to the RET at 0236.
    if (!(g_z80.f & 0x01)) { g_z80.cycles += 6; g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2); return; }
    // 0236 RET
    g_dbg_pc = 0x0236; step_r(1); sms_tick(10);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
}

void func_0250() {
    prologue(0x0250);
L_0250:
    // 0250 JR 0250
    g_dbg_pc = 0x0250; step_r(1); sms_tick(12);
    // The loop has no exit of its own; control can leave it only from within sms_tick.
    goto L_0250;
}

void func_0260() {
    prologue(0x0260);
    // 0260 JP (HL)
    g_dbg_pc = 0x0260; step_r(1); sms_tick(4);
    // Nothing is pushed, so the target's RET takes the return address of func_0260's caller.
    return call_by_address(hl());
}

void func_0270() {
    prologue(0x0270);
    // 0270 HALT
    g_dbg_pc = 0x0270; step_r(1); sms_tick(4);
    { sms_halt(); }
    // 0271 RET
    g_dbg_pc = 0x0271; step_r(1); sms_tick(10);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
}

void func_8CFE_b10() {
    prologue(0x8CFE);
    // 8CFE RET
    g_dbg_pc = 0x8CFE; step_r(1); sms_tick(10);
    g_z80.sp = static_cast<uint16_t>(g_z80.sp + 2);
}

// The unit's switch table, in address order.
extern const sms_switch_entry g_switch_table[] = {
    {0x0000, vec_reset}, {0x0038, vec_irq},  {0x0100, func_0100}, {0x0200, func_0200},
    {0x0230, func_0230}, {0x0250, func_0250}, {0x0260, func_0260}, {0x0270, func_0270},
    {0x8CFE, func_8CFE_b10},
};
// A const at namespace scope is local to its file unless declared extern. The count follows the
// array, nine entries here.
extern const uint32_t g_switch_count = sizeof g_switch_table / sizeof g_switch_table[0];
