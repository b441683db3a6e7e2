#include "printing/markup/overlays.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/device_names.h"
#include "console/download_folder.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "printing/barcodes/barcode_printing.h"
#include "printing/barcodes/linear_barcode.h"
#include "printing/engine/print_engine_units.h"
#include "printing/engine/print_messages.h"
#include "printing/markup/pcl_overlay.h"
#include "printing/markup/print_markup.h"
#include "printing/pictures/picture_loading.h"
#include "printing/print_interface.h"

namespace printing {

namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
    return out;
}

std::string ExtensionOf(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
    return Upper(name.substr(dot + 1));
}

bool IsAbsolute(std::string_view name) {
    const std::string up = Upper(name.substr(0, 6));
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':') ||
           up.rfind("HTTP:/", 0) == 0 || up.rfind("FTP://", 0) == 0;
}

int32_t Round32(double value) {
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -kMaxMarkupPixels, kMaxMarkupPixels)));
}

uint8_t PrinterColourMode() {
    if (!PrintJob.HasDC) return kColourPalette;
    const int32_t colours = Device().Caps().Colours;
    return colours > 0 && colours < 3 ? kColourGrey : kColourFull;
}

std::u16string Widen(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// A name as the job's text spells it (UTF-8 in a UTF-8 job, else the job's code page), for the
// page.
std::u16string ShownMarkupName(std::string_view name) {
    if (Wizard.Kind == kTextUtf8) return console::Utf8ToWide(name);
    const uint32_t page = PrintJob.PrintCodePage ? PrintJob.PrintCodePage : platform::kAnsiCodePage;
    const std::u16string wide = platform::BytesToWide(page, name, 0);
    return wide.empty() ? Widen(name) : wide;
}

// A name the markup gives, in the system's code page that files are opened in: a UTF-8 job's
// name is converted exactly, or is no name (empty) when that page cannot spell it.
std::string MarkupFileName(std::string_view name) {
    if (Wizard.Kind != kTextUtf8 || !console::IsValidUtf8(name)) return std::string(name);
    std::string system;
    return console::SystemFileName(name, system) ? system : std::string();
}

// The barcodes draw straight on the printer page.
class PageCanvas final : public BarcodeCanvas {
  public:
    void FillRect(const DotRect& r) override {
        (void)Device().FillRect(PixelRect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top}, 0, 0);
        Reach(r.Bottom);
    }
    void UseFont(std::string_view face, int32_t pointSize) override {
        face_ = face;
        points_ = std::max(1, pointSize);
        Select(0);
    }
    int32_t TextHeight() override { return std::max(1, got_.Height); }
    int32_t TextWidth(std::string_view text) override {
        return std::max(0, Device().TextWidth(Widen(text)));
    }
    void Text(int32_t x, int32_t y, std::string_view text, int32_t escapement) override {
        if (escapement != escapement_) Select(escapement);
        (void)Device().DrawText(x, y, Widen(text), {});
        // Text turned a quarter clockwise runs down the page; other turns stay above y.
        if (escapement == 0)
            Reach(int64_t{y} + TextHeight());
        else if (escapement == 2700)
            Reach(int64_t{y} + TextWidth(text));
    }
    // The lowest dot drawn so far; kNoLineBottom when nothing was drawn.
    double Bottom() const { return bottom_; }

  private:
    void Select(int32_t escapement) {
        const PrintJobState& j = PrintJob;
        FontRequest request;
        request.Height = -std::max<int32_t>(1, Round32(static_cast<double>(points_) * j.DpiY / 72));
        request.Escapement = escapement;
        request.Face = face_;
        (void)Device().SelectFont(request, got_);
        escapement_ = escapement;
    }
    void Reach(int64_t y) { bottom_ = std::max(bottom_, static_cast<double>(y)); }
    std::string face_;
    int32_t points_ = kBarcodeCaptionPoints;
    FontMetrics got_;
    int32_t escapement_ = 0;
    double bottom_ = PrintJobState::kNoLineBottom;
};

// Draws nothing: finds how far left of the page's printable area and how far above its line a
// barcode would reach, and how far down, measuring its caption in the page's caption font.
class EdgeProbe final : public BarcodeCanvas {
  public:
    explicit EdgeProbe(BarcodeCanvas& page) : page_(page) {}
    void FillRect(const DotRect& r) override {
        Reach(r.Left, r.Top);
        Down(r.Bottom);
        Across(r.Right);
    }
    void UseFont(std::string_view face, int32_t pointSize) override { page_.UseFont(face, pointSize); }
    int32_t TextHeight() override { return page_.TextHeight(); }
    int32_t TextWidth(std::string_view text) override { return page_.TextWidth(text); }
    void Text(int32_t x, int32_t y, std::string_view text, int32_t escapement) override {
        // Turned a quarter anticlockwise the text runs up from y; half round it runs left of x
        // with its glyphs above y; a quarter clockwise its glyphs lie left of x and run down.
        if (escapement == 900) {
            Reach(x, int64_t{y} - TextWidth(text));
            Down(y);
            Across(int64_t{x} + TextHeight());
        } else if (escapement == 1800) {
            Reach(int64_t{x} - TextWidth(text), int64_t{y} - TextHeight());
            Down(y);
            Across(x);
        } else if (escapement == 2700) {
            Reach(int64_t{x} - TextHeight(), y);
            Down(int64_t{y} + TextWidth(text));
            Across(x);
        } else {
            Reach(x, y);
            Down(int64_t{y} + TextHeight());
            Across(int64_t{x} + TextWidth(text));
        }
    }
    // The leftmost and rightmost dot it would draw, and the highest and the lowest; nothing
    // drawn leaves left right of right and top below bottom.
    int64_t Left() const { return left_; }
    int64_t Right() const { return right_; }
    int64_t Top() const { return top_; }
    int64_t Bottom() const { return bottom_; }

  private:
    void Reach(int64_t x, int64_t y) {
        left_ = std::min(left_, x);
        top_ = std::min(top_, y);
    }
    void Down(int64_t y) { bottom_ = std::max(bottom_, y); }
    void Across(int64_t x) { right_ = std::max(right_, x); }
    BarcodeCanvas& page_;
    int64_t left_ = INT64_MAX, right_ = INT64_MIN;
    int64_t top_ = INT64_MAX, bottom_ = INT64_MIN;
};

// Sets the printer's orientation (1 portrait, 2 landscape) and resets the context to it between
// pages; the orientation it had, 0 when it cannot be set.
uint16_t SwitchOrientation(uint16_t orientation) {
    PrintJobState& j = PrintJob;
    if (!SelectPrinter()) return 0;
    std::vector<uint8_t>& dm = j.Selection.DevMode;
    if (dm.size() < devmode::FixedPart) return 0;
    const uint16_t before = devmode::Get16(dm, devmode::Orientation);
    devmode::Set16(dm, devmode::Orientation, orientation);
    devmode::Set32(dm, devmode::Fields, devmode::Get32(dm, devmode::Fields) | devmode::FieldOrientation);
    if (!j.DocOpen) return before;
    if (j.PageState == 2) {
        if (j.DevicePage) (void)Device().EndPage();
        j.DevicePage = false;
        j.PageState = 1;
    }
    if (!Device().ResetDC(dm)) {
        PrinterErrorBox(j.LastPrintError);
        return before;
    }
    if (orientation == 2) DebugLine("Switched to landscape mode");
    return before;
}

}  // namespace

std::string HostMarkupFile(std::string_view name) {
    // The locked download folder's rule: a bare name goes into the folder, a
    // path must lie in it (so a URL, a share, a drive or another folder is
    // refused); then no device, and nothing but a file that is there, so
    // that no open waits on a network, a pipe or a port.
    std::string path(name);
    const std::string folder = console::DownloadFolder(commands::Settings.DownloadDir.View());
    if (name.empty() || !console::ApplyDownloadFolder(path, 2, folder)) return {};
    const size_t cut = path.find_last_of("\\/:");
    const std::string_view bare =
        cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
    if (bare.empty() || console::IsDeviceName(bare)) return {};
    for (const char c : path)
        if (static_cast<uint8_t>(c) < 0x20) return {};
    std::error_code error;
    const auto status = std::filesystem::status(
        console::FilePath(platform::CurrentSystem().SystemToUtf8(path)), error);
    if (error || !std::filesystem::is_regular_file(status)) return {};
    return path;
}

std::string ResolveMarkupName(std::string_view name) {
    if (PrintJob.HostText) return HostMarkupFile(name);
    std::string full = IsAbsolute(name) ? std::string(name) : Markups.BaseHref + std::string(name);
    if (full.find("://") == std::string::npos) std::replace(full.begin(), full.end(), '/', '\\');
    return full;
}

void LoadOverlay(std::string_view name) {
    if (name.empty()) return;
    const std::string named = MarkupFileName(name);
    std::string full = named.empty() ? std::string() : ResolveMarkupName(named);
    MarkupState& m = Markups;
    if (full.empty()) {
        m.PclOverlayName.clear();
        m.OverlayMetafile.clear();
        m.OverlayPicture.clear();
        DebugLine("Overlay file refused: " + std::string(name));
        return;
    }
    // A local name is made whole now, against today's folder, since the pages use it later.
    if (full.find("://") == std::string::npos) full = platform::CurrentSystem().FullPath(full);
    const std::string ext = ExtensionOf(full);
    if (ext == "PCL") {
        m.PclOverlayName = full;
    } else if (ext == "EMF" || ext == "WMF") {
        // A metafile that cannot be read leaves the pages without it.
        int32_t width = 0, height = 0;
        const int32_t dpi = std::max(1, m.ImageDotsPerInch);
        if (Device().MeasureMetafile(full, dpi, width, height)) {
            m.OverlayMetafile = full;
            m.OverlayMetafileDpi = dpi;
        } else {
            m.OverlayMetafile.clear();
        }
    } else {
        PackedDibPtr dib = LoadPicture(full, kColourPalette);
        if (dib) m.OverlayPicture = dib->Bytes;
        else m.OverlayPicture.clear();
        DebugLine((dib ? "Overlay file loaded: " : "Overlay file not found: ") + full);
    }
}

void HandOverlaysToJob() {
    PrintJobState& j = PrintJob;
    const MarkupState& m = Markups;
    if (!m.OverlayPicture.empty()) j.PagePicture = m.OverlayPicture;
    if (!m.OverlayMetafile.empty()) {
        j.PageMetafile = m.OverlayMetafile;
        j.PageMetafileDpi = m.OverlayMetafileDpi;
    }
    j.TextColor = m.TextColor;
    j.BackColor = m.BackColor;
    j.Rotation = m.Rotation;
    if (m.Direction == 1) j.PrintRightToLeft = true;
    else if (m.Direction == 2) j.PrintRightToLeft = false;
}

void LoadMarkupPclOverlay() {
    const std::string& name = Markups.PclOverlayName;
    if (name.empty()) return;
    if (!LoadPclMacroFile(name)) DebugLine("Unable to load overlay file: " + name);
}

bool PrintMarkupPicture() {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (!EnsurePrintPage()) return false;
    std::string name;
    bool refused = false;
    const std::string named = MarkupFileName(m.SourceName + m.DefaultExtension);
    if (PrintJob.HostText || named.empty()) {
        // A host's name is checked whole, with the extension its markup adds;
        // a refused one is shown in the picture's place, as one not found is.
        name = named.empty() ? std::string() : ResolveMarkupName(named);
        refused = name.empty();
        if (refused) name = m.SourceName + m.DefaultExtension;
    } else {
        name = ResolveMarkupName(MarkupFileName(m.SourceName)) + MarkupFileName(m.DefaultExtension);
    }
    if (name.size() > 511) name.resize(511);
    const std::string ext = ExtensionOf(name);
    PackedDibPtr dib;
    if (!refused && (ext == "BMP" || ext == "GIF" || ext == "JPG"))
        dib = LoadPicture(name, PrinterColourMode());
    DibHeader header;
    const int32_t imageDpi = std::max(1, m.ImageDotsPerInch);
    int32_t naturalW = imageDpi / 2, naturalH = imageDpi / 2;
    bool loaded = dib && DibInfo(dib.get(), header) && header.Width > 0 && header.Height != 0;
    if (loaded) {
        naturalW = header.Width;
        naturalH = std::abs(header.Height);
    }
    bool metafile = !refused && (ext == "WMF" || ext == "EMF") &&
                    Device().MeasureMetafile(name, imageDpi, naturalW, naturalH);
    // A picture of no size is no picture: the box and the name stand in for it.
    if (naturalW <= 0 || naturalH <= 0) {
        loaded = metafile = false;
        naturalW = naturalH = imageDpi / 2;
    }
    loaded = loaded || metafile;
    int32_t width = 0, height = 0;
    const bool hasW = !m.ImgWidthText.empty(), hasH = !m.ImgHeightText.empty();
    LengthUnit last = LengthUnit::PictureDots;
    if (hasW) width = Round32(ParseMarkupLength(m.ImgWidthText, LengthUnit::PictureDots, last, naturalW) * j.DpiX / imageDpi);
    if (hasH) height = Round32(ParseMarkupLength(m.ImgHeightText, LengthUnit::PictureDots, last, naturalH) * j.DpiY / imageDpi);
    if (hasW && !hasH) height = Round32(static_cast<double>(naturalH) * width / naturalW * j.DpiY / std::max(1, j.DpiX));
    if (hasH && !hasW) width = Round32(static_cast<double>(naturalW) * height / naturalH * j.DpiX / std::max(1, j.DpiY));
    if (!hasW && !hasH) {
        width = Round32(static_cast<double>(naturalW) * j.DpiX / imageDpi);
        height = Round32(static_cast<double>(naturalH) * j.DpiY / imageDpi);
    }
    // Every term is held to a page's size, so the sums below stay in range.
    const auto held = [](int64_t v) { return Round32(static_cast<double>(v)); };
    // A size below nothing (a relative size taken past the natural one) is no size: a negative
    // one would move what follows on the line back off the sheet.
    width = std::max(0, held(width)), height = std::max(0, held(height));
    const int32_t areaW = j.RightMargin - j.LeftMargin, areaH = j.PageBottom - j.TopMargin;
    // The frame and the space beside the picture take at most an eighth of the area each, so
    // that the framed picture with its space on both sides stays inside the area.
    int32_t border = std::clamp(held(m.ImgBorder), 0, std::max(1, std::min(areaW, areaH) / 8));
    if (!loaded) border = std::max(1, border);
    const int32_t hspace = std::clamp(held(m.ImgHSpace), 0, std::max(0, areaW / 8));
    // A picture larger than the printable area (less its frame and space) is drawn as large as
    // the area takes, in its own shape: more would be lost off the sheet and push the text after
    // it off the page.
    const int32_t roomW = areaW - 2 * (border + hspace), roomH = areaH - 2 * border;
    if (roomW > 0 && roomH > 0 && width > 0 && height > 0 && (width > roomW || height > roomH)) {
        const double scale =
            std::min(static_cast<double>(roomW) / width, static_cast<double>(roomH) / height);
        width = std::max(1, Round32(width * scale));
        height = std::max(1, Round32(height * scale));
    }
    // The box that stands in for a picture is as wide as the name it shows, within the line, so
    // that the name runs neither over what follows it nor off the sheet.
    std::u16string shown;
    if (!loaded) {
        shown = refused ? ShownMarkupName(name)
                        : platform::BytesToWide(platform::kAnsiCodePage, name, 0);
        const int32_t nameWidth = Device().TextWidth(shown);
        if (nameWidth > width) width = std::max(width, std::min(nameWidth, roomW));
    }
    // A picture that does not fit the rest of its line starts the next one: past the margin it
    // would run off the sheet or over the text.
    const int64_t box = int64_t{width} + 2 * (int64_t{border} + hspace);
    const int32_t lineStart = j.PrintRightToLeft ? j.RightMargin : j.LeftMargin;
    const bool fits = j.PrintRightToLeft ? int64_t{j.PrintX} - box >= j.LeftMargin
                                         : int64_t{j.PrintX} + box <= int64_t{j.RightMargin} + 1;
    if (m.ImgX == kNotGiven && j.PrintX != lineStart && !fits) {
        ResetPrintColumn();
        if (!PrintNewLine() || !EnsurePrintPage()) return false;
    }
    const int64_t ascent = held(j.Metrics.Ascent);
    const int32_t dy =
        j.DpiX == 0 ? border : Round32(static_cast<double>(border) * j.DpiY / j.DpiX);
    // The picture's top on its line, by its alignment, and how far the framed picture would rise
    // above the line's top into the line before it.
    int64_t printY = 0, top = 0, rise = 0;
    const auto place = [&] {
        printY = Round32(j.PrintY);
        top = m.ImgAlign == 0   ? printY + border
              : m.ImgAlign == 1 ? printY + ascent - height / 2
                                : printY + ascent - height + 1 - border;
        rise = std::max<int64_t>(0, printY - (top - dy));
    };
    if (m.ImgY == kNotGiven) {
        place();
        // A picture reaching the foot of the page, after a line at the page's top, goes to the
        // next column or page.
        if (top + rise + height + 1 + dy > j.PageBottom && printY > j.TopMargin) {
            if (!NextColumnOrPage() || !EnsurePrintPage()) return false;
            place();
        }
    }
    // A right-to-left line puts the picture left of the position, as it does text.
    const int64_t along = int64_t{hspace} + border;
    int32_t x = held(m.ImgX != kNotGiven  ? int64_t{held(m.ImgX)} + border
                     : j.PrintRightToLeft ? int64_t{held(j.PrintX)} - along - width
                                          : int64_t{held(j.PrintX)} + along);
    if (m.ImgY != kNotGiven) {
        top = held(m.ImgY);
    } else if (rise > 0) {
        // Taller than its line: the line grows to hold it, and it draws over nothing above its
        // line's top. With nothing before it on the line the line moves down by the rise, so the
        // picture keeps its alignment and the text after it shares the line with it; after text
        // the line stays where that text is, the picture hangs from the line's top.
        top += rise;
        if (j.PrintX == (j.PrintRightToLeft ? j.RightMargin : j.LeftMargin))
            j.PrintY += static_cast<double>(rise);
    }
    int32_t y = held(top);
    // A place the host gave is held to the sheet: the framed picture lies on the printable area.
    if (m.ImgX != kNotGiven && j.PageWidth > 0)
        x = std::clamp(x, border, std::max(border, j.PageWidth - width - border));
    if (m.ImgY != kNotGiven && j.PageHeight > 0)
        y = std::clamp(y, dy, std::max(dy, j.PageHeight - height - dy));
    // The line after it starts below it.
    if (m.ImgY == kNotGiven)
        j.LineBottom = std::max(j.LineBottom, static_cast<double>(int64_t{y} + height + 1 + dy));
    if (border > 0) {
        (void)Device().FillRect(PixelRect{x - border, y - dy, width + 2 * border + 1, height + 1 + 2 * dy},
                                0xFFFFFF, border);
    }
    bool drawn = false;
    if (metafile && width > 0 && height > 0) {
        drawn = Device().DrawMetafile(name, imageDpi, PixelRect{x, y, width, height});
    } else if (loaded && width > 0 && height > 0) {
        PixelRect dst{x, y, width, height};
        PixelRect src{0, 0, naturalW, naturalH};
        // A picture that starts off the page loses its hidden part.
        if (dst.X < 0) {
            const int32_t cut = Round32(static_cast<double>(-dst.X) * naturalW / width);
            src.X = cut, src.Width -= cut, dst.Width += dst.X, dst.X = 0;
        }
        if (dst.Y < 0) {
            const int32_t cut = Round32(static_cast<double>(-dst.Y) * naturalH / height);
            src.Height -= cut, dst.Height += dst.Y, dst.Y = 0;
        }
        if (dst.Width > 0 && dst.Height > 0 && src.Width > 0 && src.Height > 0)
            drawn = Device().StretchDib(dib->Bytes, dst, src);
    }
    if (!drawn) {
        // The name stands in the picture's box: what does not fit the box (a name longer than
        // the line) is left out.
        if (shown.empty()) shown = platform::BytesToWide(platform::kAnsiCodePage, name, 0);
        const int32_t fit = Device().FitCount(shown, width);
        if (fit >= 0 && static_cast<size_t>(fit) < shown.size())
            shown.resize(static_cast<size_t>(fit));
        if (!shown.empty()) {
            const TextOrigin at = TurnedTextOrigin(x, y, std::max(0, Device().TextWidth(shown)));
            (void)Device().DrawText(at.X, at.Y, shown, {});
        }
    }
    // The frame and the space beside the picture are on both its sides: what follows on the
    // line starts clear of them.
    j.PrintX = held(j.PrintRightToLeft ? int64_t{j.PrintX} - box : int64_t{j.PrintX} + box);
    RecomputePrintColumn();
    return true;
}

bool PrintBarcodeTag() {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (m.BarData.empty()) return true;
    if (m.BarPointSize <= 0) m.BarPointSize = j.FontSize;
    // Bars taller than the printable area, with room for the caption below them, are held to it:
    // the rest would be lost off the sheet's foot.
    double barPoints = m.BarPointSize;
    if (j.DpiY > 0 && j.PageBottom > j.TopMargin) {
        const double room = (j.PageBottom - j.TopMargin) - 2.0 * kBarcodeCaptionPoints * j.DpiY / 72;
        if (room > 0) barPoints = std::min(barPoints, room * 72 / j.DpiY);
    }
    if (j.PageBottom > 0 && j.PrintY + barPoints / 72 * j.DpiY > j.PageBottom &&
        j.PrintY > j.TopMargin && !NextColumnOrPage())
        return false;
    if (!EnsurePrintPage()) return false;
    BarcodeRequest r;
    r.Code = m.BarData;
    r.SupplementalCode = m.BarSupplement;
    r.Type = m.BarStyle;
    r.Code128Subset = m.BarCode128B ? 1 : 0;
    r.ResolutionX = j.DpiX;
    r.ResolutionY = j.DpiY;
    r.Y = j.DpiY == 0 ? 0 : j.PrintY / j.DpiY;
    r.BarHeight = barPoints / 72;
    r.RotationDegrees = m.BarRotation;
    r.FontName = m.BarFace.empty() ? j.FontFace : m.BarFace;
    r.AddCheckChar = m.BarAddCheckChar;
    r.ShowGuardChars = m.BarShowGuardChars;
    r.ShowCode = m.BarCaption;
    r.TallGuardBars = m.BarTallGuardBars;
    r.BearerBars = m.BarBearerBars;
    r.BarWidth = m.BarWidth * 1000;
    PageCanvas canvas;
    int32_t width = 0;
    // What the barcode draws, measured with its origin at the page's left edge: how far its bars,
    // guard digits and caption reach across, and above and below its line.
    struct Extent {
        bool Legal = false;
        int64_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    };
    const auto measure = [&] {
        EdgeProbe probe(canvas);
        r.X = 0;
        const bool legal = PrintBarcode(probe, r, width) && probe.Left() <= probe.Right() &&
                           probe.Top() <= probe.Bottom();
        return Extent{legal, probe.Left(), probe.Right(), probe.Top(), probe.Bottom()};
    };
    Extent probe = measure();
    const int32_t lineWidth = j.RightMargin + 1 - j.LeftMargin;
    if (probe.Legal && lineWidth > 0 && probe.Right - probe.Left > lineWidth) {
        // Wider than a line: its bars are narrowed until it fits between the margins.
        r.BarWidth *=
            static_cast<double>(lineWidth) / static_cast<double>(probe.Right - probe.Left);
        probe = measure();
    }
    // A code that is still wider than the line at the narrowest bars the printer draws would run
    // off the sheet: it is refused, as a code that cannot be drawn is.
    const bool legal = probe.Legal && (lineWidth <= 0 || probe.Right - probe.Left <= lineWidth);
    const int64_t reach = legal ? probe.Right - probe.Left : 0;
    // Readers want a quiet zone of ten bars' widths on either side: text beside the code keeps
    // that far from it.
    const int64_t quiet = std::max<int64_t>(1, std::llround(10 * r.BarWidth / 1000 * j.DpiX));
    const auto lineStart = [&] { return j.PrintRightToLeft ? j.RightMargin : j.LeftMargin; };
    // Its left edge: after the position on a left-to-right line, before it on a right-to-left one
    // (as text goes), clear of the text before it by the quiet zone.
    const auto leftEdge = [&]() -> int64_t {
        const int64_t gap = j.PrintX == lineStart() ? 0 : quiet;
        return j.PrintRightToLeft ? int64_t{j.PrintX} - gap - reach : int64_t{j.PrintX} + gap;
    };
    const auto fits = [&] {
        const int64_t left = leftEdge();
        return left >= j.LeftMargin && left + reach <= j.RightMargin + 1;
    };
    double drop = 0;
    if (legal) {
        // A code that does not fit the rest of its line starts the next one.
        if (!fits() && j.PrintX != lineStart()) {
            ResetPrintColumn();
            if (!PrintNewLine() || !EnsurePrintPage()) return false;
        }
        // What it draws above its line (a code turned to run upward or upside down) would cover
        // the lines before it: it moves down to start at its line's top, and the lines after it
        // follow below it. Turned, it may be longer than the bars are high: it starts a page when
        // it would run past the bottom, unless it starts a page already.
        const double top = static_cast<double>(probe.Top) - std::round(r.Y * j.DpiY);
        drop = std::max(0.0, -top);
        const double depth = static_cast<double>(probe.Bottom) - std::round(r.Y * j.DpiY) + drop;
        if (j.PageBottom > 0 && j.PrintY + depth > j.PageBottom && j.PrintY > j.TopMargin) {
            if (!NextColumnOrPage() || !EnsurePrintPage()) return false;
        }
    }
    // Held to the margins, whatever place the host gave (a code wider than the line from the
    // left one), so that nothing runs off the sheet.
    const int64_t left =
        legal ? std::max<int64_t>(std::min<int64_t>(leftEdge(), j.RightMargin + 1 - reach),
                                  j.LeftMargin)
              : 0;
    r.X = j.DpiX == 0 ? 0 : static_cast<double>(left - probe.Left) / j.DpiX;
    r.Y = j.DpiY == 0 ? 0 : (j.PrintY + drop) / j.DpiY;
    double after = 0;
    if (legal && PrintBarcode(canvas, r, width)) {
        after = j.PrintRightToLeft ? static_cast<double>(left - quiet)
                                   : static_cast<double>(left + reach + quiet);
    } else {
        DebugLine("Illegal barcode");
        CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, false, false);
        const std::u16string text = u"Illegal barcode";
        width = std::max(0, Device().TextWidth(text));
        const int32_t x = j.PrintRightToLeft ? j.PrintX - width : j.PrintX;
        const TextOrigin at =
            TurnedTextOrigin(x, static_cast<int32_t>(std::lround(j.PrintY)), width);
        (void)Device().DrawText(at.X, at.Y, text, {});
        after = j.PrintRightToLeft ? x : static_cast<double>(j.PrintX) + width;
    }
    // The bars and the caption below them may reach deeper than the line.
    j.LineBottom = std::max(j.LineBottom, canvas.Bottom());
    j.PrintX = Round32(after);
    RecomputePrintColumn();
    CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, false, false);
    return true;
}

void PrintGraphicsFile(std::string_view name) {
    PrintJobState& j = PrintJob;
    const std::string shown(name);
    PackedDibPtr dib = LoadPicture(name, PrinterColourMode());
    if (!dib) {
        DebugLine("Can't read graphics file: " + shown);
        return;
    }
    DibHeader header;
    if (!DibInfo(dib.get(), header) || header.Width <= 0 || header.Height == 0) {
        DebugLine("Invalid graphics file: " + shown);
        return;
    }
    // GDI for this page only; the setting comes back on every way out.
    struct LevelGuard {
        uint8_t Saved = commands::Settings.PrintLevel;
        ~LevelGuard() { commands::Settings.PrintLevel = Saved; }
    } guard;
    commands::Settings.PrintLevel = ModeGdi;
    // One picture file on a page of its own: what the job holds goes out first, and the
    // orientation is settled before the page starts, so that no sheet comes out empty.
    if (!ClearPageForImage(false) || !EnsurePrintJob() || !j.HasDC) {
        DebugLine("Can't open printer");
        return;
    }
    DeviceCaps caps = Device().Caps();
    const int32_t w = header.Width, h = std::abs(header.Height);
    const auto shape = [](double width, double dpiX, double height, double dpiY) {
        return (width / dpiX) / (height / dpiY);
    };
    // The turn belongs to the picture's own sheet: what follows gets the page as it was.
    uint16_t turnedFrom = 0;
    if (caps.DpiX > 0 && caps.DpiY > 0 && caps.HorzRes > 0 && caps.VertRes > 0 &&
        shape(w, caps.DpiX, h, caps.DpiY) > 1.0 && shape(caps.HorzRes, caps.DpiX, caps.VertRes, caps.DpiY) < 1.0) {
        turnedFrom = SwitchOrientation(2);
        caps = Device().Caps();
    }
    bool ok = false;
    if (caps.HorzRes > 0 && caps.VertRes > 0 && caps.DpiX > 0 && caps.DpiY > 0) {
        const double perInch = std::max(static_cast<double>(w) * caps.DpiX / caps.HorzRes,
                                        static_cast<double>(h) * caps.DpiY / caps.VertRes);
        if (EnsurePrintPage()) {
            const PixelRect dst{0, 0, Round32(w / perInch * caps.DpiX), Round32(h / perInch * caps.DpiY)};
            ok = Device().StretchDib(dib->Bytes, dst, PixelRect{0, 0, w, h});
            // Nothing after it is drawn over the picture: the next text or picture starts a page.
            if (!EndPrintPage()) ok = false;
        }
    }
    if (turnedFrom != 0 && turnedFrom != 2) (void)SwitchOrientation(turnedFrom);
    DebugLine((ok ? "Graphics file printed: " : "Failed to print file: ") + shown);
}

}  // namespace printing
