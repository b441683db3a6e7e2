/*
 * Implements a fake printer as a PrintDevice of lambdas that record into the global Recorder
 * instead of printing. Device() hands out a copy of the installed device whose drawing calls go
 * through PageForDrawing first, so pages are started on demand; SetPrintDevice replaces the
 * installed device and rebuilds that copy. The recording device keeps DC, document and page flags,
 * appends each drawn text, picture, filled rectangle and glyph cell to the last page, collects
 * spooler bytes in Spooled, and opens real files for raw names unless RawScript scripts the
 * writes. Recorder's Fail flags, faces and widths steer its answers, and Events, Pages and
 * RecordedLines read back what happened.
 */
#include "printing/pictures/metafile.h"
#include "printing/engine/recording_device.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>

#include "printing/engine/print_engine_units.h"

namespace printing {

RecordingDevice Recorder;

namespace {

// Namespace-scope objects in one file are initialised in declaration order, so installed is ready
// before drawing is built from it further down.
PrintDevice installed = RecordingPrintDevice();
// Starts white, so blank runs leave no mark until SetColors chooses another background.
uint32_t backColour = 0xFFFFFF;
// The selected font underlines what it draws: its blanks are a rule on the page.
bool underlined = false;

// An empty run counts as all blanks.
bool AllBlanks(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c == u' ' || console::InRangeSet(c, console::BlankLikeSet());
    });
}

// The installed device with its drawing calls behind PageForDrawing.
PrintDevice DrawingThroughPage(const PrintDevice& device) {
    // The copy keeps every other call of the device unchanged; the lambdas capture nothing and
    // reach installed by name, so they follow whatever SetPrintDevice last stored.
    PrintDevice d = device;
    // The background is kept here for the blank test in DrawText, which compares only its low 24
    // bits.
    d.SetColors = [](uint32_t text, uint32_t back) {
        backColour = back;
        installed.SetColors(text, back);
    };
    d.SelectFont = [](const FontRequest& request, FontMetrics& got) {
        const bool selected = installed.SelectFont(request, got);
        // A refused font leaves the previous underline state in force.
        if (selected) underlined = request.Underline;
        return selected;
    };
    d.DrawText = [](int32_t x, int32_t y, std::u16string_view text,
                    std::span<const int32_t> advances) {
        // Blanks on a white background in a font that does not underline leave no mark: they
        // start no page, and are drawn only on a page already started.
        if (AllBlanks(text) && !underlined && (backColour & 0xFFFFFF) == 0xFFFFFF)
            return !PageForDrawing(false) || installed.DrawText(x, y, text, advances);
        return PageForDrawing(true) && installed.DrawText(x, y, text, advances);
    };
    d.DrawPlacedText = [](int32_t x, int32_t y, std::u16string_view text,
                          std::span<const int32_t> advances, bool rightToLeft, bool arabic) {
        return PageForDrawing(true) && installed.DrawPlacedText(x, y, text, advances, rightToLeft, arabic);
    };
    d.DrawGlyphCell = [](std::u16string_view chars, PixelRect cell, int mode, console::FontBank& bank,
                         const console::UnicodeRangeTable* ranges) {
        return PageForDrawing(true) && installed.DrawGlyphCell(chars, cell, mode, bank, ranges);
    };
    d.Passthrough = [](std::string_view bytes) -> int32_t {
        // -1 tells the caller that no page could be had.
        return PageForDrawing(true) ? installed.Passthrough(bytes) : -1;
    };
    d.StretchDib = [](std::span<const uint8_t> dib, PixelRect dst, PixelRect src) {
        return PageForDrawing(true) && installed.StretchDib(dib, dst, src);
    };
    d.FillRect = [](PixelRect rect, uint32_t fill, int32_t frameWidth) {
        return PageForDrawing(true) && installed.FillRect(rect, fill, frameWidth);
    };
    d.DrawMetafile = [](std::string_view name, int32_t resolution, PixelRect dst) {
        return PageForDrawing(true) && installed.DrawMetafile(name, resolution, dst);
    };
    return d;
}

PrintDevice drawing = DrawingThroughPage(installed);

void Note(std::string event) {
    Recorder.Events.push_back(std::move(event));
}

// Each UTF-16 unit below 0x80 is kept; any other, each half of a surrogate pair included, becomes
// one '?'.
std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Worked case: with ProportionalWidths 10, "i", "l" and "." measure 5 and "m" 10; with it at 0
// every character takes the font's AveCharWidth, at least 1.
int32_t CharWidthOf(char16_t c) {
    if (Recorder.ProportionalWidths > 0)
        return c == u'i' || c == u'l' || c == u'.' ? Recorder.ProportionalWidths / 2
                                                   : Recorder.ProportionalWidths;
    return std::max(1, Recorder.Font.AveCharWidth);
}

// Given advances win outright: "ab" with advances {7, 9} is 16 wide whatever the font says.
int32_t RunWidth(std::u16string_view text, std::span<const int32_t> advances) {
    int32_t width = 0;
    if (!advances.empty()) {
        for (int32_t a : advances) width += a;
        return width;
    }
    for (char16_t c : text) width += CharWidthOf(c);
    return width;
}

}  // namespace

// 156 bytes with the device name in the leading bytes, and only the orientation, paper size and
// default source fields marked as set.
std::vector<uint8_t> FakeDevMode() {
    std::vector<uint8_t> dm(156, 0);
    const char name[] = "Fake Printer";
    std::copy(name, name + sizeof name - 1, dm.begin());
    devmode::Set16(dm, devmode::Size, 156);
    devmode::Set32(
        dm, devmode::Fields,
        devmode::FieldOrientation | devmode::FieldPaperSize | devmode::FieldDefaultSource);
    devmode::Set16(dm, devmode::Orientation, 1);
    devmode::Set16(dm, devmode::PaperSize, 1);
    devmode::Set16(dm, devmode::DefaultSource, 7);
    return dm;
}

// Worked case for paper size 256 with PaperLength 2970 and DpiY 300: 2970 * 300 / 254 gives
// PhysHeight 3507, and with OffsetY 75 VertRes is 3507 - 150 = 3357; dividing by 254 reads
// PaperLength in tenths of a millimetre, as DEVMODE does.
DeviceCaps RecordedCaps() {
    DeviceCaps caps = Recorder.Caps;
    const std::vector<uint8_t>& dm = Recorder.DevMode;
    // A DEVMODE shorter than its fixed part is ignored and the recorded caps come back unchanged.
    if (dm.size() >= devmode::FixedPart) {
        if (devmode::Get16(dm, devmode::PaperSize) == 256 &&
            devmode::Get16(dm, devmode::PaperLength) > 0) {
            caps.PhysHeight =
                static_cast<int32_t>(devmode::Get16(dm, devmode::PaperLength) * caps.DpiY / 254);
            caps.VertRes = std::max(1, caps.PhysHeight - 2 * caps.OffsetY);
        }
        // The swap comes after the paper length is applied, so in landscape a user length becomes
        // the width.
        if (devmode::Get16(dm, devmode::Orientation) == 2) {
            std::swap(caps.HorzRes, caps.VertRes);
            std::swap(caps.PhysWidth, caps.PhysHeight);
            std::swap(caps.OffsetX, caps.OffsetY);
        }
    }
    return caps;
}

// Callers get the wrapper, so drawing through Device() starts pages on demand.
PrintDevice& Device() {
    return drawing;
}

void SetPrintDevice(const PrintDevice& device) {
    installed = device;
    // The underline state belonged to the old device's font and is dropped with it.
    underlined = false;
    drawing = DrawingThroughPage(installed);
}

void ResetRecordingDevice() {
    // Resetting Recorder first means the new device starts with no DC, document or page.
    Recorder = RecordingDevice{};
    SetPrintDevice(RecordingPrintDevice());
}

PrintDevice RecordingPrintDevice() {
    PrintDevice d{};
    d.DefaultPrinter = [](PrinterSelection& selection, uint32_t& error) {
        // The forced failure reports a fixed error code and leaves the selection untouched.
        if (Recorder.NoDefaultPrinter) {
            error = 0x1008;
            return false;
        }
        selection = Recorder.Default;
        return true;
    };
    // A printer known by name has the fake printer's own set-up under that name.
    d.DeviceDevMode = [](std::string_view device) {
        // An unnamed device gets an empty DEVMODE; any other gets the fake one with its first 32
        // bytes cleared and at most 31 name bytes written, so the name always ends in a zero byte.
        if (device.empty()) return std::vector<uint8_t>{};
        std::vector<uint8_t> dm = FakeDevMode();
        std::fill(dm.begin(), dm.begin() + 32, uint8_t{0});
        std::copy_n(device.begin(), std::min<size_t>(device.size(), 31), dm.begin());
        return dm;
    };
    d.SetupDialog = [](PrinterSelection& selection, bool&, bool) {
        Note("SetupDialog");
        // Only answer 0 fills in a selection, and only one that is still empty; every answer is
        // returned as given.
        if (Recorder.SetupAnswer == 0 && selection.Empty()) selection = Recorder.Default;
        return Recorder.SetupAnswer;
    };
    d.PrinterPort = [](std::string_view) { return Recorder.Port; };
    d.CreateDC = [](const PrinterSelection& selection) {
        Note("CreateDC " + selection.Names);
        // A failed create leaves HasDC and DevMode as they were.
        if (Recorder.FailCreateDC) return false;
        Recorder.HasDC = true;
        Recorder.DevMode = selection.DevMode;
        return true;
    };
    d.DeleteDC = [] {
        Note("DeleteDC");
        Recorder.HasDC = false;
    };
    d.HasPassthrough = [] { return !Recorder.NoPassthrough; };
    d.Caps = [] { return RecordedCaps(); };
    d.StartDoc = [](std::string_view, std::string_view output, uint32_t& error) {
        Note("StartDoc");
        if (Recorder.FailStartDoc || !Recorder.HasDC) {
            error = 5;
            return false;
        }
        Recorder.DocOpen = true;
        Recorder.DocOutput.assign(output);
        return true;
    };
    // A page needs an open document, which in turn needs a DC; each page started adds a recorded
    // page that later drawing calls append to.
    d.StartPage = [](uint32_t& error) {
        Note("StartPage");
        if (Recorder.FailStartPage || !Recorder.DocOpen) {
            error = 5;
            return false;
        }
        Recorder.PageOpen = true;
        Recorder.Pages.emplace_back();
        return true;
    };
    d.EndPage = [] {
        Note("EndPage");
        // A forced EndPage failure leaves the page open, so a later EndDoc or AbortDoc still
        // closes it.
        if (!Recorder.PageOpen || Recorder.FailEndPage) return false;
        Recorder.PageOpen = false;
        return true;
    };
    d.EndDoc = [] {
        Note("EndDoc");
        const bool ok = Recorder.DocOpen;
        Recorder.DocOpen = Recorder.PageOpen = false;
        return ok;
    };
    d.AbortDoc = [] {
        Note("AbortDoc");
        Recorder.DocOpen = Recorder.PageOpen = false;
    };
    d.ResetDC = [](std::span<const uint8_t> devMode) {
        Note("ResetDC");
        // Every DEVMODE passed is kept in order in ResetDevModes and the last becomes the DC's;
        // without a DC the answer is false but the recording still happens.
        Recorder.ResetDevModes.emplace_back(devMode.begin(), devMode.end());
        Recorder.DevMode.assign(devMode.begin(), devMode.end());
        return Recorder.HasDC;
    };
    d.SelectFont = [](const FontRequest& request, FontMetrics& got) {
        Recorder.LastFont = request;
        // Worked case: Height -20 gives 20, Ascent 16 and AveCharWidth 12; Height 0 gives 50,
        // Ascent 40 and AveCharWidth 30; a requested Width above 0 replaces the derived width.
        const int32_t height = std::max(1, request.Height < 0 ? -request.Height : request.Height);
        got.Height = request.Height == 0 ? 50 : height;
        got.Ascent = static_cast<int32_t>(int64_t{got.Height} * 4 / 5);
        got.AveCharWidth = request.Width > 0 ? request.Width : std::max(1, static_cast<int32_t>(int64_t{got.Height} * 3 / 5));
        // Charset 1 is reported back as 0; every other charset is echoed.
        got.Charset = request.Charset == 1 ? 0 : request.Charset;
        const auto has = [](const std::vector<std::string>& faces, const std::string& face) {
            return std::find(faces.begin(), faces.end(), face) != faces.end();
        };
        // This local shadows the installed device above; with no InstalledFaces list every face
        // but "Missing Face" is present, and an empty or absent face comes back as SubstituteFace.
        const bool installed = Recorder.InstalledFaces.empty()
                                   ? request.Face != "Missing Face"
                                   : has(Recorder.InstalledFaces, request.Face);
        got.Face = request.Face.empty() || !installed ? Recorder.SubstituteFace : request.Face;
        // Modern and fixed, or Swiss, vector and variable.
        got.PitchAndFamily =
            Recorder.ProportionalWidths > 0 || has(Recorder.ProportionalFaces, got.Face) ? 0x23
                                                                                         : 0x30;
        // Metrics are stored even without a DC, though the call then answers false.
        Recorder.Font = got;
        return Recorder.HasDC;
    };
    d.FindDeviceFont = [](std::string_view, int32_t, int32_t) { return std::string(); };
    d.FixedPitchFaces = [] { return Recorder.FixedFaces; };
    d.FontRanges = [](console::UnicodeRangeTable& ranges) {
        // Coverage follows the face last selected, falling back to FontCoverage.
        const auto own = Recorder.FaceCoverage.find(Recorder.Font.Face);
        ranges = own != Recorder.FaceCoverage.end() ? own->second : Recorder.FontCoverage;
        return Recorder.HasDC;
    };
    d.DeleteFont = [](uintptr_t font) { Recorder.DeletedFonts.push_back(font); };
    d.SetColors = [](uint32_t, uint32_t) {};
    d.DrawText = [](int32_t x, int32_t y, std::u16string_view text,
                    std::span<const int32_t> advances) {
        // Drawing with no open page records nothing and fails; Bold means a requested weight of
        // 700 or more.
        if (!Recorder.PageOpen) return false;
        DrawnText drawn{x,
                        y,
                        std::u16string(text),
                        Recorder.Font.Height,
                        Recorder.LastFont.Weight >= 700,
                        Recorder.LastFont.Underline};
        drawn.Escapement = Recorder.LastFont.Escapement;
        drawn.Width = RunWidth(text, advances);
        Recorder.Pages.back().Texts.push_back(std::move(drawn));
        return true;
    };
    d.DrawPlacedText = [](int32_t x, int32_t y, std::u16string_view text,
                          std::span<const int32_t> advances, bool rightToLeft, bool) {
        // FailPlacement fails only this call, leaving plain DrawText working.
        if (!Recorder.PageOpen || Recorder.FailPlacement) return false;
        DrawnText drawn{x,
                        y,
                        std::u16string(text),
                        Recorder.Font.Height,
                        Recorder.LastFont.Weight >= 700,
                        Recorder.LastFont.Underline,
                        true,
                        rightToLeft};
        drawn.Escapement = Recorder.LastFont.Escapement;
        drawn.Width = RunWidth(text, advances);
        Recorder.Pages.back().Texts.push_back(std::move(drawn));
        return true;
    };
    d.DrawGlyphCell = [](std::u16string_view chars, PixelRect cell, int, console::FontBank& bank,
                         const console::UnicodeRangeTable*) {
        if (!Recorder.PageOpen) return false;
        std::vector<std::string> faces;
        for (const auto& item : bank.Items) faces.push_back(item.Name);
        // Only the bank's face names are kept, in the bank's order.
        Recorder.Pages.back().Glyphs.push_back({cell, std::u16string(chars), faces});
        return true;
    };
    d.GlyphCellWidth = [](char16_t ch, int, console::FontBank&,
                          const console::UnicodeRangeTable*) -> int32_t {
        // Each width call here answers -1 while FailTextWidth is set.
        if (Recorder.FailTextWidth) return -1;
        return Recorder.FallbackWidth > 0 ? Recorder.FallbackWidth : CharWidthOf(ch);
    };
    // Worked case: width 25 with characters 12 wide fits 2, since a third would reach 36; a first
    // character wider than the width gives 0.
    d.FitCount = [](std::u16string_view text, int32_t width) -> int32_t {
        if (Recorder.FailTextWidth || Recorder.FailFitCount) return -1;
        int32_t used = 0, n = 0;
        for (char16_t c : text) {
            if (used + CharWidthOf(c) > width) break;
            used += CharWidthOf(c);
            ++n;
        }
        return n;
    };
    d.TextWidth = [](std::u16string_view text) -> int32_t {
        if (Recorder.FailTextWidth) return -1;
        int32_t width = 0;
        for (char16_t c : text) width += CharWidthOf(c);
        return width;
    };
    d.Passthrough = [](std::string_view bytes) -> int32_t {
        if (!Recorder.PageOpen) return -1;
        Recorder.Passthrough.append(bytes);
        // The count returned is one more than the bytes taken.
        return static_cast<int32_t>(bytes.size()) + 1;
    };
    d.StretchDib = [](std::span<const uint8_t> dib, PixelRect dst, PixelRect) {
        if (!Recorder.PageOpen) return false;
        ++Recorder.Pages.back().Pictures;
        Recorder.Pages.back().PictureRects.push_back(dst);
        // The DIB bytes are copied, so they outlive the caller's buffer.
        Recorder.Pages.back().PictureBlocks.emplace_back(dib.begin(), dib.end());
        return true;
    };
    // Placeable and plain WMF files are measured; enhanced metafiles are not read here.
    d.MeasureMetafile = [](std::string_view name, int32_t resolution, int32_t& width, int32_t& height) {
        // Reads the whole file and measures it with MeasureWmf; either step failing makes the
        // measure fail.
        const std::optional<std::vector<uint8_t>> file = ReadWholeFile(name);
        if (!file) return false;
        const std::optional<WmfLayout> layout = MeasureWmf(*file, resolution);
        if (!layout) return false;
        width = layout->Size.Width;
        height = layout->Size.Height;
        return true;
    };
    d.DrawMetafile = [](std::string_view name, int32_t resolution, PixelRect dst) {
        int32_t width = 0, height = 0;
        // The measure is called through Device(), so it is the installed device's; a file that
        // cannot be measured records nothing and fails.
        if (!Recorder.PageOpen || !Device().MeasureMetafile(name, resolution, width, height)) return false;
        ++Recorder.Pages.back().Pictures;
        Recorder.Pages.back().PictureRects.push_back(dst);
        return true;
    };
    d.FillRect = [](PixelRect rect, uint32_t fill, int32_t frame) {
        if (!Recorder.PageOpen) return false;
        Recorder.Pages.back().Rects.push_back({rect, fill, frame});
        return true;
    };
    // The spooler side keeps its own open and document flags, apart from the DC's, and
    // SpoolEndPage counts a page even when no document is open.
    d.SpoolOpen = [](std::string_view printer, uint32_t& error) {
        Note("SpoolOpen " + std::string(printer));
        if (Recorder.FailSpoolOpen) {
            error = 1801;
            return false;
        }
        Recorder.SpoolOpen = true;
        return true;
    };
    d.SpoolStartDoc = [](std::string_view) {
        Note("SpoolStartDoc");
        if (Recorder.FailSpoolStartDoc || !Recorder.SpoolOpen) return false;
        Recorder.SpoolDocOpen = true;
        return true;
    };
    d.SpoolStartPage = [] {
        Note("SpoolStartPage");
        return Recorder.SpoolDocOpen;
    };
    // Every byte is taken at once, so RawPrintWrite's check that written equals the length holds
    // whenever a document is open.
    d.SpoolWrite = [](std::string_view bytes, uint32_t& written) {
        if (!Recorder.SpoolDocOpen) return false;
        Recorder.Spooled.append(bytes);
        written = static_cast<uint32_t>(bytes.size());
        return true;
    };
    d.SpoolEndPage = [] {
        Note("SpoolEndPage");
        ++Recorder.SpoolPages;
        return Recorder.SpoolDocOpen;
    };
    d.SpoolEndDoc = [] {
        Note("SpoolEndDoc");
        const bool ok = Recorder.SpoolDocOpen;
        Recorder.SpoolDocOpen = false;
        return ok;
    };
    d.SpoolAbort = [] {
        Note("SpoolAbort");
        Recorder.SpoolDocOpen = false;
    };
    d.SpoolClose = [] {
        Note("SpoolClose");
        Recorder.SpoolOpen = false;
    };
    d.RawOpen = [](std::string_view name, uint32_t& error) -> intptr_t {
        Note("RawOpen " + std::string(name));
        if (Recorder.FailRawOpen) {
            error = 2;
            return -1;
        }
        // Raw names open real files in binary, truncating any existing one; the FILE pointer
        // itself serves as the handle.
        std::FILE* f = std::fopen(std::string(name).c_str(), "wb");
        if (!f) {
            error = 2;
            return -1;
        }
        ++Recorder.OpenRawFiles;
        return reinterpret_cast<intptr_t>(f);
    };
    d.RawWrite = [](intptr_t handle, std::string_view bytes, uint32_t& written, uint32_t& error) {
        if (!Recorder.RawScript.empty()) {
            // Each scripted step answers one write: it takes at most Taken bytes, copies them to
            // RawScripted and the real file, and reports Error; Taken 3 with Error 0 on 10 bytes
            // returns true with written 3.
            const ScriptedWrite step = Recorder.RawScript.front();
            Recorder.RawScript.pop_front();
            written = std::min<uint32_t>(step.Taken, static_cast<uint32_t>(bytes.size()));
            Recorder.RawScripted.append(bytes.substr(0, written));
            error = step.Error;
            if (written)
                std::fwrite(bytes.data(), 1, written, reinterpret_cast<std::FILE*>(handle));
            return step.Error == 0;
        }
        written = static_cast<uint32_t>(
            std::fwrite(bytes.data(), 1, bytes.size(), reinterpret_cast<std::FILE*>(handle)));
        // Unscripted, a short fwrite is a failure with a fixed error code.
        error = written == bytes.size() ? 0 : 29;
        return error == 0;
    };
    d.RawFlush = [](intptr_t handle) { std::fflush(reinterpret_cast<std::FILE*>(handle)); };
    d.RawClose = [](intptr_t handle) {
        Note("RawClose");
        // OpenRawFiles counts opens minus closes, so it is back to 0 once every raw file is
        // closed.
        --Recorder.OpenRawFiles;
        return std::fclose(reinterpret_cast<std::FILE*>(handle)) == 0 ? 0 : 1;
    };
    // Every handle gets the default RawSerialReport.
    d.RawSerialSetup = [](intptr_t, const RawPortSettings&) { return RawSerialReport{}; };
    return d;
}

std::vector<std::string> RecordedLines(const RecordedPage& page, int32_t left,
                                       int32_t columnWidth) {
    // Texts drawn later at the same place overprint the earlier ones.
    std::map<int32_t, std::vector<const DrawnText*>> rows;
    // std::map orders rows by y; within a row the pieces keep drawing order, not x order, so a
    // later text overwrites an earlier one where they meet.
    for (const DrawnText& t : page.Texts) rows[t.Y].push_back(&t);
    std::vector<std::string> lines;
    for (auto& [y, pieces] : rows) {
        std::string line;
        for (const DrawnText* t : pieces) {
            const std::string text = Narrow(t->Text);
            const int32_t column =
                columnWidth > 0 ? std::max(0, (t->X - left + columnWidth / 2) / columnWidth) : 0;
            // Gaps are padded with blanks before the text is written over them.
            if (column + text.size() > line.size()) line.resize(column + text.size(), ' ');
            line.replace(static_cast<size_t>(column), text.size(), text);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace printing
