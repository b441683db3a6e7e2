#pragma once
// The printer selection mirrored into the settings, the device context, the
// printer font, measuring on the printer and the picture behind each page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "printing/engine/print_device.h"

namespace printing {

// Positions in the DEVMODE the settings keep (the ANSI layout).
namespace devmode {
inline constexpr size_t DeviceName = 0, Size = 36, DriverExtra = 38, Fields = 40;
inline constexpr size_t Orientation = 44, PaperSize = 46, PaperLength = 48, PaperWidth = 50;
inline constexpr size_t Scale = 52, Copies = 54, DefaultSource = 56, PrintQuality = 58;
inline constexpr size_t Color = 60, Duplex = 62, TTOption = 66;
// The smallest DEVMODE that holds every public field the printer code reads.
inline constexpr size_t FixedPart = 68;
inline constexpr size_t Saved = 200;
inline constexpr uint32_t FieldOrientation = 0x1, FieldPaperSize = 0x2, FieldPaperLength = 0x4,
                          FieldPaperWidth = 0x8, FieldScale = 0x10, FieldCopies = 0x100,
                          FieldDefaultSource = 0x200, FieldPrintQuality = 0x400, FieldColor = 0x800,
                          FieldDuplex = 0x1000, FieldTTOption = 0x4000;
uint16_t Get16(std::span<const uint8_t> dm, size_t at);
void Set16(std::vector<uint8_t>& dm, size_t at, uint16_t value);
uint32_t Get32(std::span<const uint8_t> dm, size_t at);
void Set32(std::vector<uint8_t>& dm, size_t at, uint32_t value);
}  // namespace devmode

// The DEVMODE saved in the settings with its driver bytes; empty when none
// is saved or its size words are out of range (a patched record).
std::vector<uint8_t> SavedDevMode();
// Stores a DEVMODE into the settings' mirror.
void SaveDevMode(std::span<const uint8_t> dm);
// The middle field (the device) of "driver,device,port"; empty without a second comma.
std::string DeviceOfNames(std::string_view names);

[[nodiscard]] bool SelectPrinter();
[[nodiscard]] bool PrinterSetupDialog();
[[nodiscard]] bool CreatePrinterDC();
std::string GetPrinterName();
void CreatePrintFont(bool bold, bool underline, bool italic, uint8_t charset, bool reloadRanges,
                     bool resetFallbacks);
// Width of a code-page text on the printer; -1 when measuring fails.
int32_t PrintTextWidth(std::string_view text, bool fixed, int32_t column);
// Width of columns column..column+count-1 in fixed pitch, so that rounding never adds up.
int32_t ColumnSpanWidth(double pitch, int32_t dpi, int32_t column, int32_t count);
// The source and destination of the page picture; false when a size is 0.
bool PagePictureRects(int32_t bitmapWidth, int32_t bitmapHeight, const DeviceCaps& caps,
                      PixelRect& dst, PixelRect& src);
void DrawPagePicture(const DeviceCaps& caps);

}  // namespace printing
