// The address switch: a Z80 address becomes a call of its structured routine, or a dispatch
// miss. A routine alone at its address runs whatever bank slot 2 holds; where routines of
// several banks share a slot-2 address, the mapper register of slot 2 chooses among them.
#include "reference/structured.h"

#include "runtime/machine.h"

void call_by_address(uint16_t addr) {
    // Binary search for the first entry at addr (232 entries: at most eight halvings).
    uint32_t lo = 0, hi = g_switch_count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (g_switch_table[mid].addr < addr)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < g_switch_count && g_switch_table[lo].addr == addr) {
        if (lo + 1 == g_switch_count || g_switch_table[lo + 1].addr != addr)
            return g_switch_table[lo].fn();  // tail call: no frame of our own
        for (uint32_t k = lo; k < g_switch_count && g_switch_table[k].addr == addr; ++k)
            if (g_switch_table[k].bank == g_bank[2]) return g_switch_table[k].fn();
    }
    return sms_dispatch_miss(addr);
}
