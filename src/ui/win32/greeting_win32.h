#pragma once
// The about box as the program's start-up greeting: shown beside the terminal
// window without taking the keyboard, it closes itself after the time the
// settings give.
#include <windows.h>

namespace ui {

// The greeting over the owner; nullptr when its template cannot be found.
HWND ShowStartupGreeting(HWND owner);

}  // namespace ui
