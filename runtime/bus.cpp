// Memory map (Sega mapper, work RAM mirror) and port buses (video, sound, pads).
#include "chips/psg.h"
#include "chips/vdp.h"
#include "runtime/machine.h"

// Image byte at `offset`, reduced modulo the image size; 0xFF without an image.
static inline uint8_t rom_byte(uint64_t offset) {
    const uint64_t size = g_rom_size;
    const uint8_t *rom = g_rom;
    if (offset < size && rom) return rom[offset];  // the usual case: inside the image
    if (size == 0 || !rom) return 0xFF;
    // Offsets past the end repeat the image: with a size of 0x8000, offset 0x9000 reads 0x1000.
    return rom[offset % size];
}

uint8_t sms_read8(uint32_t addr) {
    addr &= 0xFFFF;
    if (addr >= 0xC000) return g_ram[addr & 0x1FFF];
    // The first 1 KB ignores g_bank[0], so code there stays in place while slot 0 is switched.
    if (addr < 0x0400) return rom_byte(addr);
    uint32_t slot = addr >> 14;
    // The product is widened to 64 bits so that it cannot wrap before rom_byte reduces it.
    return rom_byte(static_cast<uint64_t>(g_bank[slot]) * SMS_BANK_SIZE + (addr & 0x3FFF));
}

void sms_write8(uint32_t addr, uint32_t value) {
    addr &= 0xFFFF;
    if (addr < 0xC000) return;
    uint8_t v = static_cast<uint8_t>(value);
    g_ram[addr & 0x1FFF] = v;
    // The top three addresses are also RAM, so the bank number can be read back. Their mirror at
    // 0xDFFD to 0xDFFF changes RAM only. The bank is stored unreduced; 0xFFFF sets g_bank[2].
    if (addr >= 0xFFFD) {
        g_bank[addr - 0xFFFD] = v;
        g_map_stale = 1;
    }
}

uint32_t sms_slot_bank(uint32_t addr) {
    addr &= 0xFFFF;
    if (addr > 0xBFFF) return 0xFFFFFFFFu;
    return g_bank[addr >> 14];
}

// Joypad port A (DC): player 1 and player 2's Up/Down; 0 = pressed or low.
static uint8_t pad_port_a() {
    uint8_t v = 0;
    for (int b = 0; b < 5; ++b)
        if (!(g_pad1 & (1 << b))) v |= static_cast<uint8_t>(1 << b);
    // Bit 0 set makes TR an input that shows the button; clear, it is an output that reads back
    // the level in bit 4. With 0x10, bit 5 reads 1 even while the button is held.
    if (g_io_control & 0x01) {
        if (!(g_pad1 & 0x20)) v |= 0x20;
    } else if (g_io_control & 0x10) {
        v |= 0x20;
    }
    if (!(g_pad2 & 0x01)) v |= 0x40;
    if (!(g_pad2 & 0x02)) v |= 0x80;
    return v;
}

// Joypad port B (DD): the rest of player 2, reset button, TH lines.
static uint8_t pad_port_b() {
    uint8_t v = 0x30;  // reset button never pressed; bit 5 always 1
    if (!(g_pad2 & 0x04)) v |= 0x01;
    if (!(g_pad2 & 0x08)) v |= 0x02;
    if (!(g_pad2 & 0x10)) v |= 0x04;
    if (g_io_control & 0x04) {
        if (!(g_pad2 & 0x20)) v |= 0x08;
    } else if (g_io_control & 0x40) {
        v |= 0x08;
    }
    // TH reads 1 as an input, or else its output level.
    if ((g_io_control & 0x02) || (g_io_control & 0x20)) v |= 0x40;
    if ((g_io_control & 0x08) || (g_io_control & 0x80)) v |= 0x80;
    return v;
}

uint8_t sms_io_in(uint8_t port) {
    ++g_io_in_count[port];
    // The top two bits choose one of four port ranges, and mostly bit 0 chooses within it: 0xBF is
    // range 2, odd.
    switch (port >> 6) {
    case 0:
        if (port == 0x00 && g_is_gg == 1) return (g_pad1 & 0x40) ? 0x7F : 0xFF;
        return 0xFF;
    case 1:
        if (!(port & 1)) return vdp_vcounter();
        // Cycles into the 228-cycle line: at cycle 900 with the next line at 1000, the result is
        // 128. Unsigned arithmetic makes the negative difference wrap correctly.
        return vdp_hcounter(static_cast<int32_t>(static_cast<uint32_t>(g_z80.cycles) -
                                                 static_cast<uint32_t>(g_next_line_cyc) + 228u));
    case 2:
        g_vdp_irq_stale = 1;
        return (port & 1) ? vdp_status_read() : vdp_data_read();
    default:
        return (port & 1) ? pad_port_b() : pad_port_a();
    }
}

void sms_io_out(uint8_t port, uint8_t value) {
    ++g_io_out_count[port];
    switch (port >> 6) {
    case 0:
        if (g_is_gg == 1) {
            if (port == 0x06) {
                // Sound catches up before the register changes, or the new value would apply to
                // time already past.
                sms_sound_catch_up();
                psg_write_stereo(value);
                return;
            }
            // Without this return, these odd ports would fall through and overwrite g_io_control.
            if (port == 0x01 || port == 0x03 || port == 0x05) return;
        }
        if (port & 1) g_io_control = value;
        return;
    case 1:
        if (g_psg_log)
            std::fprintf(g_psg_log, "%llu,%u\n", static_cast<unsigned long long>(g_z80.cycles),
                         static_cast<unsigned>(value));
        sms_sound_catch_up();
        psg_write(value);
        return;
    case 2:
        g_vdp_irq_stale = 1;
        if (port & 1)
            vdp_control_write(value);
        else
            vdp_data_write(value);
        return;
    default:
        return;
    }
}
