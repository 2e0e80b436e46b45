// The choice control, window class "QuivraChoice": one item at a time between a left and a
// right arrow, stepping (with wrap-around) on arrow keys, Enter, Space, clicks and the wheel.
// It keeps its own list of strings and answers the combo-box messages the preferences pages
// send (CB_ADDSTRING, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXT,
// CB_GETLBTEXTLEN, CB_RESETCONTENT) and tells its parent of every step with
// WM_COMMAND / CBN_SELCHANGE.
#pragma once

#include <windows.h>

// Window class name of the control.
#define QUIVRA_CHOICE_CLASS L"QuivraChoice"

// Registers the class for `instance`; a second registration (class already there) is ignored.
void choice_register(HINSTANCE instance);
