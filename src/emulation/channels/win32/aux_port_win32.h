#pragma once
// The AUX relay's Windows side: the AUX port's serial device and the
// "AUX Debug" window that shows the relay's log.
#include <windows.h>

namespace emulation {

inline constexpr UINT WM_AUXDEBUGREFRESH = WM_USER + 1;

// Attaches a Win32 serial device as the AUX port and fills the relay's
// window hook; owner gives the terminal window the debug window belongs to.
void InstallAuxPortWin32(HWND (*owner)());

// The debug window, or nullptr while none is open.
HWND AuxDebugWindow();

}  // namespace emulation
