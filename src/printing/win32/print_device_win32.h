#pragma once
// The printer through GDI, the spooler and Windows files and ports, and the
// Printer Debug window.
#include <windows.h>

namespace printing {

// Installs the Windows printer as the print engine's device and the debug window.
void InstallWin32PrintDevice();
// The print engine draws into another context (the preview's page window)
// until the end call gives the printer's context and font back.
void BeginPrinterDrawingOn(HDC dc);
void EndPrinterDrawingOn();

}  // namespace printing
