/* The shared memory block through which a test drives the stand-in SDL3.dll's joystick
 * (nav_pad_sdl3.c) inside a running copy of the program. */
#ifndef NAV_PAD_H
#define NAV_PAD_H

#include <stdint.h>

#define NAV_PAD_BLOCK L"Local\\QuivraNavPad"

typedef struct {
  int32_t connected; /* non-zero: the joystick is plugged in */
  uint32_t buttons;  /* raw buttons 0-7 held (bit n = button n) */
  uint32_t hat;      /* hat 0 in SDL's bits: up 1, right 2, down 4, left 8 */
  int32_t readings;  /* readings taken by the program so far */
} nav_pad_block;

/* Raw buttons of the joystick's automatic sources (eight buttons, no gamepad mapping). */
enum {
  NAV_PAD_BUTTON1 = 1u << 0,
  NAV_PAD_BUTTON2 = 1u << 1,
  NAV_PAD_MENU = 1u << 6,
  NAV_PAD_PAUSE = 1u << 7,
};
enum { NAV_HAT_UP = 1, NAV_HAT_RIGHT = 2, NAV_HAT_DOWN = 4, NAV_HAT_LEFT = 8 };

#endif
