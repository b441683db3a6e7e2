#pragma once
// The printer through GDI, the spooler and Windows files and ports, and the
// Printer Debug window.
#include <windows.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace printing {

// The DEVMODE the print engine and the settings keep has the layout of the code-page calls; the
// system is given the wide one. Only the two names differ: the device's name is the printer's it
// goes to (cut to its field, as the system cuts it), the form's is read and spelt as the settings
// keep names. A form name that cannot cross whole is left out, with its field bit, and the paper
// fields stand for it. The driver's own bytes follow either unchanged. Empty when the sizes are
// out of bounds.
std::vector<uint8_t> WideDevMode(std::span<const uint8_t> kept, std::wstring_view device);
std::vector<uint8_t> NarrowDevMode(std::span<const uint8_t> wide);

// Installs the Windows printer as the print engine's device and the debug window.
void InstallWin32PrintDevice();
// The print engine draws into another context (the preview's page window)
// until the end call gives the printer's context and font back.
void BeginPrinterDrawingOn(HDC dc);
void EndPrinterDrawingOn();

}  // namespace printing
