// The switch table of a program without structured routines: every address is a miss.
#include "reference/structured.h"

extern const sms_switch_entry g_switch_table[] = {{0, nullptr}};
extern const uint32_t g_switch_count = 0;
