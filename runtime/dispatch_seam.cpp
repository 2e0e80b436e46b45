// Scripted bank dispatchers for tests of the driver, the timeline and the miss handler.
#include "runtime/dispatch_seam.h"

#include "runtime/glue.h"
#include "runtime/sms.h"

// Routes all sixteen bank dispatchers through dispatch, which records the unit and runs the
// handler installed for the current PC, else the default, else the miss handler. Handlers change
// g_z80 directly and must account for their own instruction, usually through seam_account.
// Handlers and records are global and outlive a test, so seam_clear is needed between independent
// tests.
static seam_handler s_handlers[65536];
static seam_handler s_default;
uint64_t seam_unit_calls[16];
int32_t seam_last_unit = -1;

void seam_set(uint16_t addr, seam_handler h) { s_handlers[addr] = h; }
void seam_set_default(seam_handler h) { s_default = h; }

void seam_clear() {
    for (seam_handler &h : s_handlers) h = nullptr;
    s_default = nullptr;
    for (uint64_t &c : seam_unit_calls) c = 0;
    seam_last_unit = -1;
}

void seam_account(uint16_t length, uint32_t tstates, int fetches) {
    // Only the low seven bits of R count; bit 7 is kept, so FF plus one fetch gives 80.
    g_z80.r = static_cast<uint8_t>((g_z80.r & 0x80) | ((g_z80.r + fetches) & 0x7F));
    // PC wraps at 16 bits: FFFF + 1 is 0000.
    g_z80.pc = static_cast<uint16_t>(g_z80.pc + length);
    g_z80.cycles += tstates;
}

void seam_nop() { seam_account(1, 4); }

void seam_ei() {
    seam_account(1, 4);
    g_z80.iff1 = 1;
    g_z80.iff2 = 1;
    // The run loop clears this after the step instead of taking an interrupt, so one more
    // instruction runs first.
    g_z80.ei_delay = 1;
}

void seam_di() {
    seam_account(1, 4);
    g_z80.iff1 = 0;
    g_z80.iff2 = 0;
}

void seam_halt() {
    seam_account(1, 4);
    // The run loop now idles without calling dispatchers until an interrupt or NMI clears the
    // flag.
    g_z80.halted = 1;
}

static void dispatch(int unit) {
    // Counted before the lookup, so a call that ends in a miss is recorded too.
    ++seam_unit_calls[unit];
    seam_last_unit = unit;
    const uint16_t pc = g_z80.pc;
    seam_handler h = s_handlers[pc] ? s_handlers[pc] : s_default;
    if (h)
        h();
    else
        sms_dispatch_miss(pc);
}

void quivra_bank00() { dispatch(0); }
void quivra_bank01() { dispatch(1); }
void quivra_bank02() { dispatch(2); }
void quivra_bank03() { dispatch(3); }
void quivra_bank04() { dispatch(4); }
void quivra_bank05() { dispatch(5); }
void quivra_bank06() { dispatch(6); }
void quivra_bank07() { dispatch(7); }
void quivra_bank08() { dispatch(8); }
void quivra_bank09() { dispatch(9); }
void quivra_bank10() { dispatch(10); }
void quivra_bank11() { dispatch(11); }
void quivra_bank12() { dispatch(12); }
void quivra_bank13() { dispatch(13); }
void quivra_bank14() { dispatch(14); }
void quivra_bank15() { dispatch(15); }

// Every window of a unit's table (bank 0: windows 0-47, bank 1: 16-47, the others 32-47) goes
// to its dispatcher, which records the call.
#define SEAM_W8(nn)                                                                      \
    quivra_bank##nn, quivra_bank##nn, quivra_bank##nn, quivra_bank##nn, quivra_bank##nn, \
        quivra_bank##nn, quivra_bank##nn, quivra_bank##nn
quivra_window_fn const quivra_bank00_windows[48] = {SEAM_W8(00), SEAM_W8(00), SEAM_W8(00),
                                                    SEAM_W8(00), SEAM_W8(00), SEAM_W8(00)};
// Entry 0 is window 16: the driver subtracts the unit's first window, so window 20 reads entry 4.
quivra_window_fn const quivra_bank01_windows[32] = {SEAM_W8(01), SEAM_W8(01), SEAM_W8(01), SEAM_W8(01)};
#define SEAM_WINDOWS(nn) quivra_window_fn const quivra_bank##nn##_windows[16] = {SEAM_W8(nn), SEAM_W8(nn)};
SEAM_WINDOWS(02)
SEAM_WINDOWS(03)
SEAM_WINDOWS(04)
SEAM_WINDOWS(05)
SEAM_WINDOWS(06)
SEAM_WINDOWS(07)
SEAM_WINDOWS(08)
SEAM_WINDOWS(09)
SEAM_WINDOWS(10)
SEAM_WINDOWS(11)
SEAM_WINDOWS(12)
SEAM_WINDOWS(13)
SEAM_WINDOWS(14)
SEAM_WINDOWS(15)
