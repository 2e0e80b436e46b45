// The differential checker's entry points for programs built without it: the checker stays
// disarmed and time is never frozen.
#include "runtime/machine.h"

int32_t g_diff_active;
int32_t g_diff_freeze;

int glue_diff_init() { return 0; }
void sms_diff_enter(uint16_t) {}
