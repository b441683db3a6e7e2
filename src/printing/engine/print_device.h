#pragma once
// The printer as the print engine sees it: one device context for GDI and
// driver-passthrough jobs, one spooler job, and raw devices, ports and files.
// The Windows side draws through GDI and winspool; natively a recording fake
// stands in for GDI and the spooler while raw files are real files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs/font_tables.h"
#include "console/glyphs/glyph_fallback.h"

namespace printing {

struct DeviceCaps {
    int32_t DpiX = 0, DpiY = 0;
    int32_t HorzRes = 0, VertRes = 0;       // printable area in dots
    int32_t PhysWidth = 0, PhysHeight = 0;  // the paper in dots
    int32_t OffsetX = 0, OffsetY = 0;       // where the printable area starts on the paper
    int32_t Colours = -1;                   // colours the device shows; -1 for more than 256
};

struct FontRequest {
    int32_t Height = 0;  // above 0 the cell height, below 0 the character height, 0 the default
    int32_t Width = 0;
    int32_t Escapement = 0;  // tenths of a degree
    int32_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    uint8_t Charset = 1;
    std::string Face;
};

struct FontMetrics {
    int32_t Height = 0;
    int32_t Ascent = 0;
    int32_t AveCharWidth = 0;
    uint8_t Charset = 0;
    // As GDI gives it: bit 0 set for variable pitch, low four bits 8 for a device font.
    uint8_t PitchAndFamily = 0;
    std::string Face;
};

// The selected printer: "driver,device,port" in UTF-8, as every name the device table takes and
// gives, and its DEVMODE bytes in the layout of the code-page calls (may be empty).
struct PrinterSelection {
    std::string Names;
    bool IsDefault = false;
    std::vector<uint8_t> DevMode;
    bool Empty() const { return Names.empty(); }
};

struct PixelRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// Serial parameters of a raw port, as the settings keep them.
struct RawPortSettings {
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = 8;
    uint8_t StopBits = 0;
    uint8_t Parity = 0;
    uint32_t Flags = 0x2315;
};

enum class RawSerialResult : uint8_t {
    NotSerial,     // the line state could not be read: a file or a parallel port
    Set,           // line parameters applied
    StateRefused,  // the line state was read but not accepted
};

struct RawSerialReport {
    RawSerialResult Result = RawSerialResult::NotSerial;
    bool TimeoutsRefused = false;  // the port announced total time-outs and refused them
};

struct PrintDevice {
    // --- printer selection ---
    // The system's default printer; false with the dialog error when there is none.
    bool (*DefaultPrinter)(PrinterSelection& selection, uint32_t& dialogError);
    // The driver's own DEVMODE of a device; empty when it cannot be read.
    std::vector<uint8_t> (*DeviceDevMode)(std::string_view device);
    // The printer dialog over the selection: 0 confirmed, 1 cancelled, else its error code.
    uint32_t (*SetupDialog)(PrinterSelection& selection, bool& printToFile, bool setupOnly);
    // The port a printer prints to; empty when it cannot be asked.
    std::string (*PrinterPort)(std::string_view device);
    // --- the device context of GDI and driver-passthrough jobs ---
    bool (*CreateDC)(const PrinterSelection& selection);
    void (*DeleteDC)();
    bool (*HasPassthrough)();
    DeviceCaps (*Caps)();
    // Starts the document; output is a file name or empty for the printer.
    bool (*StartDoc)(std::string_view docName, std::string_view output, uint32_t& error);
    bool (*StartPage)(uint32_t& error);
    bool (*EndPage)();
    bool (*EndDoc)();
    // Drops the open document so that no job stays behind in the spooler.
    void (*AbortDoc)();
    bool (*ResetDC)(std::span<const uint8_t> devMode);
    bool (*SelectFont)(const FontRequest& request, FontMetrics& got);
    // The face of a fixed-pitch raster device font of that size whose face begins
    // like face (any face when empty); empty when there is none.
    std::string (*FindDeviceFont)(std::string_view face, int32_t height, int32_t width);
    // The installed fixed-pitch faces the printer draws text in, vertical faces left out.
    std::vector<std::string> (*FixedPitchFaces)();
    // The coverage of the selected font; false, with the table emptied, when it has no usable
    // character map.
    bool (*FontRanges)(console::UnicodeRangeTable& ranges);
    // Gives back a font made for a fall-back face.
    void (*DeleteFont)(uintptr_t font);
    // Text colour and background; a white background draws transparently.
    void (*SetColors)(uint32_t text, uint32_t back);
    // Text at (x, y); advances, one per character, may be empty.
    bool (*DrawText)(int32_t x, int32_t y, std::u16string_view text,
                     std::span<const int32_t> advances);
    // Text holding Hebrew or Arabic at (x, y), its left edge: the system places its glyphs
    // (reordered and shaped for the script; read right to left when rightToLeft), falling back
    // to the script's own code page (Arabic when arabic, else Hebrew), and draws them as glyph
    // indices; advances, one per character in reading order, may be empty. false when it could
    // not be placed.
    bool (*DrawPlacedText)(int32_t x, int32_t y, std::u16string_view text,
                           std::span<const int32_t> advances, bool rightToLeft, bool arabic);
    // One cell drawn through the glyph fallback: a character and its marks from the print font
    // or the fall-back faces (search mode as the fallback takes it), with the print font's
    // coverage; false when there is no page.
    bool (*DrawGlyphCell)(std::u16string_view chars, PixelRect cell, int mode,
                          console::FontBank& bank, const console::UnicodeRangeTable* ranges);
    // The width in dots of the cell DrawGlyphCell draws for a character the print font lacks:
    // its advance in the fall-back face that draws it (same mode, faces and coverage); -1 when no
    // face has it or measuring fails.
    int32_t (*GlyphCellWidth)(char16_t ch, int mode, console::FontBank& bank,
                              const console::UnicodeRangeTable* ranges);
    // How many characters of the text fit the width in dots, measured together; -1 when
    // measuring fails.
    int32_t (*FitCount)(std::u16string_view text, int32_t width);
    // Width of a text in dots; -1 when measuring fails.
    int32_t (*TextWidth)(std::u16string_view text);
    // Sends bytes through the driver's PASSTHROUGH escape; its result.
    int32_t (*Passthrough)(std::string_view bytes);
    // Stretches a packed device-independent bitmap from src (bitmap pixels) to dst (dots).
    bool (*StretchDib)(std::span<const uint8_t> dib, PixelRect dst, PixelRect src);
    // Fills a rectangle; a frame width above 0 draws a black frame inside it.
    bool (*FillRect)(PixelRect rect, uint32_t fill, int32_t frameWidth);
    // A metafile (WMF or EMF) file's size in pixels at a resolution; false when unreadable.
    bool (*MeasureMetafile)(std::string_view name, int32_t resolution, int32_t& width, int32_t& height);
    // Plays the metafile file stretched into the rectangle.
    bool (*DrawMetafile)(std::string_view name, int32_t resolution, PixelRect dst);
    // --- the spooler ---
    bool (*SpoolOpen)(std::string_view printer, uint32_t& error);
    bool (*SpoolStartDoc)(std::string_view docName);
    bool (*SpoolStartPage)();
    bool (*SpoolWrite)(std::string_view bytes, uint32_t& written);
    bool (*SpoolEndPage)();
    bool (*SpoolEndDoc)();
    // Deletes the document being spooled.
    void (*SpoolAbort)();
    void (*SpoolClose)();
    // --- raw devices, ports and files ---
    // A handle, or -1 with the error.
    intptr_t (*RawOpen)(std::string_view name, uint32_t& error);
    // false with the error when the call failed; written says how many bytes it took.
    bool (*RawWrite)(intptr_t handle, std::string_view bytes, uint32_t& written, uint32_t& error);
    void (*RawFlush)(intptr_t handle);
    // 0 when closed cleanly.
    int (*RawClose)(intptr_t handle);
    RawSerialReport (*RawSerialSetup)(intptr_t handle, const RawPortSettings& settings);
};

// The device in use; the recording device until one is installed. What draws on the page (text,
// glyph cells, pictures, fills, metafiles and passthrough bytes) first asks PageForDrawing, which
// starts the page the drawing goes on; text of blanks alone on a white background makes no mark
// and starts none.
PrintDevice& Device();
void SetPrintDevice(const PrintDevice& device);
// With marks, false when the page cannot be had (the drawing is not done and fails); without,
// whether a page is there to draw on.
extern bool (*PageForDrawing)(bool marks);

}  // namespace printing
