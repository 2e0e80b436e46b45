// The address switch: a Z80 address becomes a call of its structured routine, or a dispatch
// miss. The table is keyed by the entry address alone: no mapper register is consulted, so a
// routine of slot 2 runs for its address whatever bank the slot holds.
#include "reference/structured.h"

void call_by_address(uint16_t addr) {
    // Binary search over the sorted entry addresses (232 entries: at most eight halvings).
    uint32_t lo = 0, hi = g_switch_count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (g_switch_table[mid].addr < addr)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < g_switch_count && g_switch_table[lo].addr == addr)
        return g_switch_table[lo].fn();  // tail call: no frame of our own
    return sms_dispatch_miss(addr);
}
