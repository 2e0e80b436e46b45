// Video display processor: ports, registers, counters and interrupts.
#include "chips/vdp.h"

#include <cstring>

vdp_state g_vdp;
vdp_write_observer g_vdp_obs = nullptr;
int32_t g_vdp_force_display = 0;

namespace {

constexpr uint16_t kAddrMask = 0x3FFF;
constexpr int32_t kLastVisibleLine = 191;  // the frame flag rises when this line ends
constexpr int32_t kLastCountedLine = 192;  // the line counter runs on lines 0-192
constexpr int32_t kLastLine = 261;         // 262 lines per frame

void notify(int32_t kind, uint16_t index, uint8_t value) {
    if (g_vdp_obs) g_vdp_obs(kind, index, value);
}

void advance_addr() { g_vdp.addr = static_cast<uint16_t>((g_vdp.addr + 1) & kAddrMask); }

}  // namespace

void vdp_reset(int32_t gg_mode) {
    std::memset(&g_vdp, 0, sizeof g_vdp);
    g_vdp.regs[2] = 0xFF;
    g_vdp.regs[5] = 0xFF;
    g_vdp.line_counter = 255;
    g_vdp.gg_mode = static_cast<uint8_t>(gg_mode & 0xFF);
}

void vdp_set_write_observer(vdp_write_observer observer) { g_vdp_obs = observer; }

void vdp_control_write(uint8_t value) {
    if (!g_vdp.control_pending) {
        // First byte: it becomes the low address byte at once.
        g_vdp.control_latch = value;
        g_vdp.control_pending = 1;
        g_vdp.addr = static_cast<uint16_t>((g_vdp.addr & 0x3F00) | value);
        return;
    }
    g_vdp.control_pending = 0;
    g_vdp.addr = static_cast<uint16_t>(((value & 0x3F) << 8) | g_vdp.control_latch);
    g_vdp.code = static_cast<uint8_t>(value >> 6);
    switch (g_vdp.code) {
    case 2: {
        const uint8_t reg = value & 0x0F;
        g_vdp.regs[reg] = g_vdp.control_latch;
        notify(0, reg, g_vdp.control_latch);
        break;
    }
    case 0:
        // Read setup: prefetch the first byte.
        g_vdp.read_buffer = g_vdp.vram[g_vdp.addr & kAddrMask];
        advance_addr();
        break;
    default:
        break;
    }
}

void vdp_data_write(uint8_t value) {
    g_vdp.control_pending = 0;
    if (g_vdp.code == 3) {
        if (g_vdp.gg_mode != 1) {
            const uint16_t pos = g_vdp.addr & 0x1F;
            g_vdp.cram[pos] = value;
            notify(1, pos, value);
        } else if ((g_vdp.addr & 1) == 0) {
            // Game Gear colours are 12 bits in a byte pair; the even byte waits for the odd one.
            g_vdp.cram_latch = value;
        } else {
            const uint16_t pos = g_vdp.addr & 0x3E;
            g_vdp.cram[pos] = g_vdp.cram_latch;
            g_vdp.cram[pos + 1] = value & 0x0F;
            notify(1, pos, value);
        }
    } else {
        const uint16_t a = g_vdp.addr & kAddrMask;
        g_vdp.vram[a] = value;
        notify(2, a, value);
    }
    g_vdp.read_buffer = value;
    advance_addr();
}

uint8_t vdp_data_read() {
    g_vdp.control_pending = 0;
    const uint8_t result = g_vdp.read_buffer;
    g_vdp.read_buffer = g_vdp.vram[g_vdp.addr & kAddrMask];
    advance_addr();
    return result;
}

uint8_t vdp_status_read() {
    const uint8_t result = static_cast<uint8_t>(g_vdp.status | 0x1F);
    g_vdp.status &= 0x1F;
    g_vdp.frame_irq_pending = 0;
    g_vdp.line_irq_pending = 0;
    g_vdp.control_pending = 0;
    return result;
}

uint8_t vdp_vcounter() {
    const int32_t line = g_vdp.line;
    // Lines 219-261 read 0xD5-0xFF: the counter jumps back by six after 0xDA.
    return static_cast<uint8_t>(line <= 218 ? line : line - 6);
}

uint8_t vdp_hcounter(int32_t cycle_in_line) {
    int32_t n = cycle_in_line;
    if (n < 0) n = 0;
    if (n > 227) n = 227;
    // 342 pixels per 228 cycles, counted in pairs of pixels.
    const int32_t b = 3 * n / 4;
    if (cycle_in_line < 198) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>((b + 85) & 0xFF);
}

void vdp_step_line() {
    const int32_t line = g_vdp.line;
    if (line > kLastCountedLine) {
        // Outside the counted lines the counter is held at its reload value.
        g_vdp.line_counter = g_vdp.regs[10];
        g_vdp.line = line >= kLastLine ? 0 : line + 1;
        return;
    }
    if (g_vdp.line_counter != 0) {
        --g_vdp.line_counter;
    } else {
        g_vdp.line_counter = g_vdp.regs[10];
        g_vdp.line_irq_pending = 1;
    }
    g_vdp.line = line + 1;
    if (g_vdp.line == kLastVisibleLine + 1) {
        g_vdp.status |= 0x80;
        g_vdp.frame_irq_pending = 1;
    }
}
