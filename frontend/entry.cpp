// Process entry of QuivraRecompiled.exe.
#include "frontend/app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // The arguments are taken from the process's own command line inside front_main.
    return front_main(instance, show);
}
