#pragma once
// The AUX relay's Windows side: the serial devices of the AUX port and of a
// COM port opened as the input file, and the "AUX Debug" window that shows
// the relay's log.
#include <windows.h>

namespace emulation {

inline constexpr UINT WM_AUXDEBUGREFRESH = WM_USER + 1;

// Attaches Win32 serial devices as the AUX port and as a COM port opened as
// the input file, and fills the relay's window hook; owner gives the
// terminal window the debug window belongs to.
void InstallAuxPortWin32(HWND (*owner)());

// The debug window, or nullptr while none is open.
HWND AuxDebugWindow();

}  // namespace emulation
