#pragma once
// The terminal window's mouse messages: selection by dragging, the click and
// double-click actions with their timers, and the reports to the host.

namespace emulation {

// Points the window's mouse, selection-removal and selection-paint handlers here.
void InstallMouseWin32();

}  // namespace emulation
