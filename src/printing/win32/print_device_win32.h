#pragma once
// The printer through GDI, the spooler and Windows files and ports, and the
// Printer Debug window.

namespace printing {

// Installs the Windows printer as the print engine's device and the debug window.
void InstallWin32PrintDevice();

}  // namespace printing
