// CRC-32, FNV-1a and the machine state hash.
#include "chips/psg.h"
#include "chips/vdp.h"
#include "common/crc32.h"
#include "runtime/machine.h"

// The seed is the running hash, so passing one call's result to the next hashes the pieces as if
// they lay end to end; a zero len returns the seed unchanged.
uint64_t quivra_hash(const void *data, uint64_t len, uint64_t seed) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint64_t h = seed;
    for (uint64_t i = 0; i < len; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

uint32_t quivra_crc32(const void *data, uint64_t len) {
    return quivra::crc32(data, static_cast<size_t>(len));
}

uint64_t glue_state_hash() {
    uint64_t h = QUIVRA_FNV64_BASIS;
    // The order of these calls is part of the result: swapping two changes the hash of the same
    // state.
    h = quivra_hash(&g_z80, sizeof g_z80, h);
    h = quivra_hash(g_ram, sizeof g_ram, h);
    h = quivra_hash(g_bank, sizeof g_bank, h);
    h = quivra_hash(&g_vdp, sizeof g_vdp, h);
    h = quivra_hash(&g_next_line_cyc, 8, h);
    h = quivra_hash(&g_sync_deadline, 8, h);
    h = quivra_hash(&g_frame, 8, h);
    h = quivra_hash(&g_step_irq_pending, 1, h);
    h = quivra_hash(&g_io_control, 1, h);
    // Mixed in only when set, so a state with no pause NMI waiting hashes as if this field did not
    // exist.
    if (g_console_nmi_pending == 1) h = quivra_hash(&g_console_nmi_pending, 1, h);
    // A held pause bit decides whether glue_set_pad1 latches another NMI; without it, the other
    // pad bits leave the hash alone.
    if (g_pad1 & GLUE_PAD_PAUSE) h = quivra_hash(&g_pad1, 1, h);
    h = quivra_hash(&g_psg_cyc, 8, h);
    // The sound generator's 60-byte block, taken from memory.
    uint8_t psg_block[PSG_STATE_BYTES];
    // A failed save discards everything mixed so far and gives 0.
    if (!psg_save_state_mem(psg_block, sizeof psg_block)) return 0;
    return quivra_hash(psg_block, sizeof psg_block, h);
}
