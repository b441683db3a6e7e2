/*
 * Mirrors the chosen printer into the settings record and back, opens the device context, picks
 * the printer font and measures text and page pictures on it. A DEVMODE travels as a byte vector
 * read and written through the devmode helpers; SaveDevMode splits it into the settings' fixed
 * record and the separate setup block, and SavedDevMode joins them again. SelectPrinter caches its
 * choice in PrintJob.Selected, so the setup dialog, GetPrinterName and CreatePrinterDC all work
 * from one PrintJob.Selection until that flag is cleared. CreatePrintFont acts only while a device
 * context is open and the page state is 2.
 */
#include "printing/engine/print_engine_units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/file_names.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"

namespace printing {

namespace devmode {
// Little-endian 16-bit read; a word that does not lie wholly inside the span reads as 0, so short
// records give zeros instead of reading past their end.
uint16_t Get16(std::span<const uint8_t> dm, size_t at) {
    return at + 2 <= dm.size() ? static_cast<uint16_t>(dm[at] | dm[at + 1] << 8) : 0;
}
// Writes little-endian and silently drops a word that would not fit, leaving the vector unchanged.
void Set16(std::vector<uint8_t>& dm, size_t at, uint16_t value) {
    if (at + 2 > dm.size()) return;
    dm[at] = static_cast<uint8_t>(value);
    dm[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Two 16-bit reads, low word first; if only the low word fits, the high half comes back 0.
uint32_t Get32(std::span<const uint8_t> dm, size_t at) {
    return Get16(dm, at) | static_cast<uint32_t>(Get16(dm, at + 2)) << 16;
}
void Set32(std::vector<uint8_t>& dm, size_t at, uint32_t value) {
    Set16(dm, at, static_cast<uint16_t>(value));
    Set16(dm, at + 2, static_cast<uint16_t>(value >> 16));
}
}  // namespace devmode

namespace {

using commands::Settings;

// The device name is at most 32 bytes and ends at the first zero byte or at the end of the span,
// whichever comes first.
std::string DeviceNameOf(std::span<const uint8_t> dm) {
    std::string name;
    for (size_t i = 0; i < 32 && i < dm.size() && dm[i] != 0; ++i) name += static_cast<char>(dm[i]);
    return name;
}

// Public fields of the saved DEVMODE that the user chose, onto the default printer's.
void ApplySavedFields(std::vector<uint8_t>& target, std::span<const uint8_t> saved) {
    using namespace devmode;
    // Both records must hold every public field up to TTOption (offset 66, two bytes); otherwise
    // nothing is copied.
    if (target.size() < FixedPart || saved.size() < FixedPart) return;
    const uint32_t fields = Get32(saved, Fields);
    const struct {
        uint32_t bit;
        size_t at;
    } kFields[] = {{FieldOrientation, Orientation},
                   {FieldPaperSize, PaperSize},
                   {FieldPaperLength, PaperLength},
                   {FieldPaperWidth, PaperWidth},
                   {FieldScale, Scale},
                   {FieldCopies, Copies},
                   {FieldDefaultSource, DefaultSource},
                   {FieldPrintQuality, PrintQuality},
                   {FieldColor, Color},
                   {FieldDuplex, Duplex},
                   {FieldTTOption, TTOption}};
    // Only fields whose bit is set in the saved Fields mask are copied, each as one 16-bit word,
    // and the same bit is raised in the target's mask; a saved mask of 0x1 | 0x100 copies just
    // Orientation and Copies.
    for (const auto& f : kFields) {
        if (!(fields & f.bit)) continue;
        Set16(target, f.at, Get16(saved, f.at));
        Set32(target, Fields, Get32(target, Fields) | f.bit);
    }
    // Driver bytes carry over only to the same device, when both DEVMODEs claim the same nonzero
    // length of at most 100; they come from the settings' setup block and go right after the
    // target's public part, whose length is its Size word.
    const uint16_t extra = Get16(saved, DriverExtra);
    if (DeviceNameOf(saved) == DeviceNameOf(target) && extra != 0 && extra <= 100 &&
        extra == Get16(target, DriverExtra)) {
        const size_t at = Get16(target, Size);
        if (at + extra <= target.size())
            std::memcpy(target.data() + at, Settings.PrinterSetupBlock.data(), extra);
    }
}

}  // namespace

// Rebuilds the DEVMODE: the first Size bytes of the fixed record, then DriverExtra bytes of the
// setup block; Size 156 with DriverExtra 40 gives 196 bytes.
std::vector<uint8_t> SavedDevMode() {
    using namespace devmode;
    const auto& saved = Settings.PrinterDevMode;
    // A zero first byte is an empty device name, which is how no saved DEVMODE is recorded.
    if (saved[0] == 0) return {};
    const uint16_t size = Get16(saved, Size);
    // A record that a file or HEXPATCH filled may hold any size: one outside
    // the DEVMODE's own bounds would make the driver read past the block.
    if (size < FixedPart || size > Saved) return {};
    uint16_t extra = Get16(saved, DriverExtra);
    // A driver length larger than the setup block is dropped to 0, and that 0 is written into the
    // copy's DriverExtra so it never claims bytes that were not appended.
    if (extra > Settings.PrinterSetupBlock.size()) extra = 0;
    std::vector<uint8_t> dm(size + extra, 0);
    std::memcpy(dm.data(), saved.data(), size);
    Set16(dm, DriverExtra, extra);
    if (extra) std::memcpy(dm.data() + size, Settings.PrinterSetupBlock.data(), extra);
    return dm;
}

void SaveDevMode(std::span<const uint8_t> dm) {
    using namespace devmode;
    auto& saved = Settings.PrinterDevMode;
    // The record is cleared first, so an input shorter than FixedPart leaves a zero device name
    // that SavedDevMode reads as none; the setup block keeps its old bytes in that case.
    saved.fill(0);
    if (dm.size() < FixedPart) return;
    // The public part is clipped to Saved bytes and to the input, but the Size word is stored as
    // it was, so a Size above Saved makes SavedDevMode return empty later.
    const size_t size = std::min<size_t>({Get16(dm, Size), Saved, dm.size()});
    std::memcpy(saved.data(), dm.data(), size);
    const size_t extra = Get16(dm, DriverExtra);
    Settings.PrinterSetupBlock.fill(0);
    // Driver bytes start at the input's full Size offset and are kept only if they fit the setup
    // block and lie inside the input; otherwise the stored DriverExtra is zeroed.
    if (extra <= Settings.PrinterSetupBlock.size() && Get16(dm, Size) + extra <= dm.size()) {
        std::memcpy(Settings.PrinterSetupBlock.data(), dm.data() + Get16(dm, Size), extra);
    } else {
        saved[DriverExtra] = saved[DriverExtra + 1] = 0;
    }
}

// Returns the text between the first and second comma, or all after the first comma when there is
// no second: "drv,Office,LPT1:" and "drv,Office" both give "Office", and no comma gives empty.
std::string DeviceOfNames(std::string_view names) {
    const size_t first = names.find(',');
    if (first == std::string_view::npos) return {};
    // A printer chosen by name alone is kept as driver and device, without a port.
    const size_t second = names.find(',', first + 1);
    return std::string(names.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
}

std::string KeptPrinterNames() {
    return console::SettingsFieldName(Settings.PrinterDevice.View());
}

void KeepPrinterNames(std::string_view names) {
    // One byte of the field's capacity is left for the terminating zero.
    constexpr size_t kField = decltype(Settings.PrinterDevice)::Capacity - 1;
    std::string stored = console::NameForSettingsField(names);
    // A printer is found by its name alone, without its port; a name cut to the field would
    // be another printer's, and is not kept.
    if (stored.size() > kField) {
        // Retries with the port cut off at the second comma; without a second comma the name is
        // dropped. With no comma at all, npos + 1 wraps to 0 and the second search misses too.
        const size_t port = names.find(',', names.find(',') + 1);
        stored = port == std::string_view::npos
                     ? std::string()
                     : console::NameForSettingsField(names.substr(0, port));
        if (stored.size() > kField) stored.clear();
    }
    commands::AssignZeroFilled(Settings.PrinterDevice, stored);
}

// The choice is reused until PrintJob.Selected is cleared, as the setup dialog does when it falls
// back to the default printer.
bool SelectPrinter() {
    PrintJobState& j = PrintJob;
    if (j.Selected) return true;
    if (!Settings.PrinterIsDefault && !Settings.PrinterDevice.Empty()) {
        j.Selection.Names = KeptPrinterNames();
        j.Selection.IsDefault = false;
        j.Selection.DevMode = SavedDevMode();
        // Without a usable saved DEVMODE, the driver's own DEVMODE for the kept device is taken.
        if (j.Selection.DevMode.empty())
            j.Selection.DevMode = Device().DeviceDevMode(DeviceOfNames(j.Selection.Names));
        j.Selected = true;
        j.NoPrinter = false;
        return true;
    }
    PrinterSelection selection;
    uint32_t error = 0;
    // Asked again each time, so that a printer installed since is found; a host asking to
    // print over and over gets one box for the missing printer, not one a request.
    if (!Device().DefaultPrinter(selection, error)) {
        // Only the first failure in a row shows a box; NoPrinter stays set until a printer is
        // found.
        if (!j.NoPrinter) PrinterDialogErrorBox(error);
        j.NoPrinter = true;
        return false;
    }
    j.NoPrinter = false;
    const std::vector<uint8_t> saved = SavedDevMode();
    // The default printer's DEVMODE keeps its own layout and takes only the saved fields whose
    // bits were set.
    if (!saved.empty()) ApplySavedFields(selection.DevMode, saved);
    j.Selection = std::move(selection);
    j.Selected = true;
    return true;
}

bool PrinterSetupDialog() {
    // A job that holds a device context is ended before the dialog runs.
    if (PrintJob.HasDC) EndPrintJob(true);
    (void)SelectPrinter();
    // The selection made just above seeds the dialog; its result is ignored, so the dialog still
    // opens when no printer is found and the selection is empty.
    PrinterSelection selection = PrintJob.Selection;
    bool toFile = Settings.PrintToFile != 0;
    uint32_t answer = Device().SetupDialog(selection, toFile, selection.DevMode.empty());
    // An answer of 1 returns false with the settings untouched; any other nonzero answer is taken
    // as a failure of the kept printer.
    if (answer == 1) return false;
    if (answer != 0) {
        // The kept printer may be gone: try once more with the default printer.
        Settings.PrinterIsDefault = 1;
        // Zeroing the record's first byte makes SavedDevMode report none, so the second attempt
        // starts from the default printer alone.
        Settings.PrinterDevMode[0] = 0;
        PrintJob.Selected = false;
        PrintJob.Selection = {};
        selection = {};
        answer = Device().SetupDialog(selection, toFile, true);
        if (answer == 1) return false;
        if (answer != 0) {
            PrinterDialogErrorBox(answer);
            return false;
        }
    }
    // Only a zero answer reaches this point: the DEVMODE, names and default flag are written back
    // and the selection becomes current.
    SaveDevMode(selection.DevMode);
    KeepPrinterNames(selection.Names);
    Settings.PrinterIsDefault = selection.IsDefault ? 1 : 0;
    PrintJob.Selection = std::move(selection);
    PrintJob.Selected = true;
    PrintJob.NoPrinter = false;
    Settings.PrintToFile = toFile ? 1 : 0;
    // Turning print-to-file off also empties the kept file name.
    if (!toFile) commands::AssignZeroFilled(Settings.PrintFileName, "");
    // The printer chosen is the user's, even where it is the one the host's turn left.
    commands::TakeAsUsers(Settings.PrinterDevice);
    commands::TakeAsUsers(Settings.PrinterDevMode);
    commands::TakeAsUsers(Settings.PrinterSetupBlock);
    commands::TakeAsUsers(Settings.PrinterIsDefault);
    commands::TakeAsUsers(Settings.PrintToFile);
    commands::TakeAsUsers(Settings.PrintFileName);
    return true;
}

bool CreatePrinterDC() {
    if (!SelectPrinter()) return false;
    return Device().CreateDC(PrintJob.Selection);
}

std::string GetPrinterName() {
    // A raw port name in the settings wins over any printer and is returned as it stands.
    if (!Settings.RawPortName.Empty()) {
        // A port of its own needs no printer: its failures are its own to report.
        PrintJob.NoPrinter = false;
        return Settings.RawPortName.Str();
    }
    if (!SelectPrinter()) return {};
    KeepPrinterNames(PrintJob.Selection.Names);
    Settings.PrinterIsDefault = PrintJob.Selection.IsDefault ? 1 : 0;
    const std::string device = DeviceOfNames(PrintJob.Selection.Names);
    if (device.empty()) return {};
    std::string port = Device().PrinterPort(device);
    // A trailing colon on the port is removed: "LPT1:" gives "LPT1".
    if (!port.empty() && port.back() == ':') port.pop_back();
    return port;
}

bool OpenRawPrinter(RawPrintFile& file) {
    const std::string name = GetPrinterName();
    if (name.empty()) return false;
    // A configured raw port, or a name that IsRawDevicePort accepts, is opened directly with its
    // serial setup; every other name goes through the spooler under the selected device.
    if (!Settings.RawPortName.Empty() || IsRawDevicePort(name)) {
        if (!rawprint_open(name, file)) return false;
        RawPrintSerialSetup(file, name);
        return true;
    }
    // The spooler holds one document at a time, and a job of the printer's may hold it.
    if (PrintJob.SpoolerOpen) return false;
    return RawPrintSpool(DeviceOfNames(PrintJob.Selection.Names), file);
}

void FreePrinterFontList() {
    console::FontBank& bank = PrintJob.PrinterFontList;
    // Each font the bank created is deleted before the whole bank is reset to its empty state.
    for (console::FontItem& item : bank.Items)
        if (item.Font != 0) Device().DeleteFont(item.Font);
    bank = console::FontBank{};
}

namespace {

// Face names compare case-insensitively byte by byte through toupper; different lengths never
// match.
bool SameFace(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<uint8_t>(x)) ==
                      std::toupper(static_cast<uint8_t>(y));
           });
}

bool VariablePitch(const FontMetrics& font) {
    // Tests bit 0 of the metrics' PitchAndFamily.
    return (font.PitchAndFamily & 0x01) != 0;
}

// The fall-back faces lose their fonts, made for the font before; their coverage stays.
void ResetFallbackFonts() {
    console::FontBank& bank = PrintJob.PrinterFontList;
    // Font handles are deleted and zeroed while the items stay, then ForgetMissingCharacters
    // clears the bank's record of missing characters.
    for (console::FontItem& item : bank.Items) {
        if (item.Font != 0) Device().DeleteFont(item.Font);
        item.Font = 0;
    }
    console::ForgetMissingCharacters(bank);
}

}  // namespace

namespace {

// A character taller than the printable area or wider than a line prints nothing anyone can
// read and spends a sheet on it: the font's size and pitch are held to what the area takes,
// whichever way they were asked for.
void HoldFontToPrintableArea() {
    PrintJobState& j = PrintJob;
    const int32_t tall = j.PageBottom - j.TopMargin;
    const int32_t wide = j.RightMargin - j.LeftMargin;
    // Without a positive printable area or resolution the size stays as asked.
    if (tall <= 0 || wide <= 0 || j.DpiX <= 0 || j.DpiY <= 0) return;
    // A character's advance is at most about its em: the em fits the line as well.
    const double most = std::min<double>(tall, static_cast<double>(wide) * j.DpiY / j.DpiX) * 72 / j.DpiY;
    if (j.FontSize > most) j.FontSize = most;
    const double widest = static_cast<double>(wide) * 72 / j.DpiX;
    if (j.CharWidth > widest) j.CharWidth = widest;
}

}  // namespace

void CreatePrintFont(bool bold, bool underline, bool italic, uint8_t charset, bool reloadRanges,
                     bool resetFallbacks) {
    PrintJobState& j = PrintJob;
    if (!j.HasDC || j.PageState != 2) return;
    // Sizes below one point are requested as 0.
    if (j.FontSize < 1.0) j.FontSize = 0;
    HoldFontToPrintableArea();
    // Points to dots: a cell height is requested as a positive height, a character height as a
    // negative one; 12 points at 300 dpi gives 50 or -50, and a 7.2-point pitch gives width 30.
    int32_t height = j.FontSizeIsCellHeight
                         ? static_cast<int32_t>(std::lround(j.DpiY * j.FontSize / 72))
                         : -static_cast<int32_t>(std::lround(j.FontSize * j.DpiY / 72));
    int32_t width = static_cast<int32_t>(std::lround(j.CharWidth * j.DpiX / 72));
    std::string face = j.FontFace;
    uint8_t cs = charset;
    FontMetrics got;
    std::vector<std::string> fixedFaces;
    size_t nextFixed = 0;
    bool inFixedList = false;
    // Each retry changes the face, the character set or the size; the count
    // bounds a driver whose answers would send the search round in a circle.
    for (int attempt = 0; attempt < 64; ++attempt) {
        FontRequest request;
        request.Height = height;
        request.Width = width;
        // A turn of any size is the same angle as its remainder of a full circle.
        request.Escapement = j.Rotation % 360 * 10;
        request.Weight = bold ? 700 : 400;
        request.Italic = italic;
        request.Underline = underline;
        request.Charset = cs;
        request.Face = face;
        // A failed selection ends the search, and got is used as that call left it.
        if (!Device().SelectFont(request, got)) break;
        j.FontSelected = true;
        const bool faceMatches = !face.empty() && SameFace(face, got.Face);
        if (!faceMatches && !face.empty()) {
            // On a face mismatch the fallbacks run in order: character set 255 is retried as 1
            // with the same face, then a face other than the two fallbacks becomes Courier New
            // when a width is set or Arial when not, then a variable-pitch answer to Courier New
            // walks the installed fixed-pitch faces.
            if (cs == 255) {
                cs = 1;
                continue;
            }
            if (!inFixedList && face != "Courier New" && face != "Arial") {
                face = width != 0 ? "Courier New" : "Arial";
                cs = charset;
                continue;
            }
            // Text on a grid of columns keeps a fixed-pitch face when Courier New is missing:
            // the installed fixed-pitch faces are tried in turn.
            if ((inFixedList || face == "Courier New") && VariablePitch(got)) {
                if (!inFixedList) fixedFaces = Device().FixedPitchFaces();
                inFixedList = true;
                // Entries equal to the face just tried are skipped and each entry is tried once;
                // when the list is spent, the search goes on to the checks below.
                while (nextFixed < fixedFaces.size() && SameFace(fixedFaces[nextFixed], face))
                    ++nextFixed;
                if (nextFixed < fixedFaces.size()) {
                    face = fixedFaces[nextFixed++];
                    cs = charset;
                    continue;
                }
            }
        }
        // If the low four bits of PitchAndFamily equal 8 and the width differs from the one asked,
        // a device font of the asked height and width is looked up under this face, then under any
        // face; only in the first four attempts.
        if ((got.PitchAndFamily & 0x0F) == 8 && width != 0 && got.AveCharWidth != width &&
            attempt < 4) {
            std::string found = Device().FindDeviceFont(face, std::abs(height), width);
            if (found.empty()) found = Device().FindDeviceFont("", std::abs(height), width);
            if (!found.empty() && found != face) {
                face = found;
                continue;
            }
        }
        // For a cell height above 10 dots, a font taller or wider than asked shrinks the request
        // by one dot in height and width; the 64-attempt bound also ends this shrinking.
        if (j.FontSizeIsCellHeight && height > 10 &&
            (got.Height > height || (width != 0 && width < got.AveCharWidth))) {
            --height;
            if (width != 0) --width;
            continue;
        }
        break;
    }
    // The job keeps the metrics and character set of the final selection, not of the request.
    j.Metrics = got;
    j.PrintCharset = got.Charset;
    if (!j.FontFace.empty() && got.Face != j.FontFace)
        DebugLine("Requested font: " + j.FontFace + "\r\n   Got font: " + got.Face);
    // Font ranges load on request or when none are loaded yet.
    if (reloadRanges || j.PrintFontRanges.empty()) (void)Device().FontRanges(j.PrintFontRanges);
    if (resetFallbacks) ResetFallbackFonts();
    Device().SetColors(j.TextColor, j.BackColor);
}

// Each column edge is rounded from the start of the line, so spans add up exactly: at a 5-point
// pitch and 300 dpi, columns 1 to 4 get 21, 21, 21 and 20 dots, together 83, the rounded edge of
// column 5.
int32_t ColumnSpanWidth(double pitch, int32_t dpi, int32_t column, int32_t count) {
    return static_cast<int32_t>(std::lround(pitch * (column + count - 1) * dpi / 72.0) -
                                std::lround(pitch * (column - 1) * dpi / 72.0));
}

int32_t PrintTextWidth(std::string_view text, bool fixed, int32_t column) {
    const PrintJobState& j = PrintJob;
    // Fixed pitch counts one column per byte of the text.
    if (fixed && j.CharWidth != 0)
        return ColumnSpanWidth(j.CharWidth, j.DpiX, column, static_cast<int32_t>(text.size()));
    // Proportional text is converted with the job's print code page, or the ANSI code page when
    // none is set, and measured by the device; a negative width shows a box and gives -1.
    const uint32_t codePage = j.PrintCodePage ? j.PrintCodePage : platform::kAnsiCodePage;
    const int32_t width = Device().TextWidth(platform::BytesToWide(codePage, text, 0));
    if (width < 0) PrintHostPort.MessageBox("Error in GetTextExtentPoint", BannerCaption());
    return width < 0 ? -1 : width;
}

bool PagePictureRects(int32_t bitmapWidth, int32_t bitmapHeight, const DeviceCaps& caps,
                      PixelRect& dst, PixelRect& src) {
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || caps.PhysWidth <= 0 || caps.PhysHeight <= 0)
        return false;
    // By default the picture covers the whole physical sheet, shifted back by the unprintable
    // offsets.
    dst = {-caps.OffsetX, -caps.OffsetY, caps.PhysWidth, caps.PhysHeight};
    src = {0, 0, bitmapWidth, bitmapHeight};
    const auto scale = [](int32_t size, int32_t part, int32_t whole) {
        return static_cast<int32_t>(std::lround(static_cast<double>(size) * part / whole));
    };
    // With unprintable strips left or right, their share is cut from the source and the rest fills
    // the printable width: a 2550-dot sheet, 2400 printable, offset 75, cuts 38 pixels from each
    // side of a 1275-pixel bitmap.
    const int32_t rightStrip = caps.PhysWidth - caps.HorzRes - caps.OffsetX;
    if (caps.OffsetX > 0 || rightStrip > 0) {
        src.X = scale(bitmapWidth, std::max(0, caps.OffsetX), caps.PhysWidth);
        src.Width =
            bitmapWidth - src.X - scale(bitmapWidth, std::max(0, rightStrip), caps.PhysWidth);
        dst.X = 0;
        dst.Width = caps.HorzRes;
    }
    const int32_t bottomStrip = caps.PhysHeight - caps.VertRes - caps.OffsetY;
    if (caps.OffsetY > 0 || bottomStrip > 0) {
        // Vertically the source start is scaled from the bottom strip and the top offset comes off
        // the height: with 3300 dots, 3200 printable and offset 50, a 1100-row bitmap starts at
        // row 17 and keeps 1066 rows.
        src.Y = scale(bitmapHeight, std::max(0, bottomStrip), caps.PhysHeight);
        src.Height =
            bitmapHeight - src.Y - scale(bitmapHeight, std::max(0, caps.OffsetY), caps.PhysHeight);
        dst.Y = 0;
        dst.Height = caps.VertRes;
    }
    // Strips that take the whole bitmap leave nothing to draw and give false.
    return src.Width > 0 && src.Height > 0;
}

void DrawPagePicture(const DeviceCaps& caps) {
    PrintJobState& j = PrintJob;
    const std::vector<uint8_t>& dib = j.PagePicture;
    // The picture is a packed DIB: a header of at least 40 bytes, width at offset 4, height at
    // offset 8, whose sign only sets the row order.
    if (dib.size() >= 40) {
        const int32_t width = static_cast<int32_t>(devmode::Get32(dib, 4));
        const int32_t height = std::abs(static_cast<int32_t>(devmode::Get32(dib, 8)));
        PixelRect dst, src;
        if (PagePictureRects(width, height, caps, dst, src)) Device().StretchDib(dib, dst, src);
    }
    // The metafile is drawn over the whole sheet; one that fails to draw is cleared so later pages
    // skip it.
    if (!j.PageMetafile.empty() &&
        !Device().DrawMetafile(j.PageMetafile, j.PageMetafileDpi,
                               PixelRect{-caps.OffsetX, -caps.OffsetY, caps.PhysWidth, caps.PhysHeight}))
        j.PageMetafile.clear();
}

bool JobHasPageOverlay() {
    const PrintJobState& j = PrintJob;
    return !j.PagePicture.empty() || !j.PageMetafile.empty() || j.PclMacroPageCount > 0;
}

bool PrinterMissingTold() {
    return PrintJob.NoPrinter;
}

}  // namespace printing
