// Stand-ins for the preferences window and the controller layer, used when the program is
// built without them: the menu's "Controles", "Configurações" and "Sobre o projeto" then open
// nothing, and no controller is read.
#include "frontend/app.h"

// ---- preferences window ----
void preferences_open(HWND, preferences*, int32_t) {}
int32_t preferences_route(MSG*)
{
    return 0;
}
int32_t preferences_active()
{
    return 0;
}
void preferences_resize() {}

// ---- controller layer ----
int input_init()
{
    return 0;
}
void input_close() {}
void input_select(const char*) {}
void input_configure(const int32_t*) {}
void input_set_deadzone(int32_t) {}
void input_update() {}
uint64_t input_read()
{
    return 0;
}
