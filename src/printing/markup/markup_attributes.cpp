// The attributes of the print markup's tags: lengths with units and relative
// forms, colours, paper names, and what each attribute sets.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "printing/engine/print_engine_units.h"
#include "printing/markup/print_markup.h"

namespace printing {

namespace {

// Casts through uint8_t before toupper, so characters above 127 are not passed as negative values.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
    return out;
}

// Compares lengths first, so texts of different sizes are never upper-cased.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
}

// NaN is the only value not equal to itself and becomes 0. Everything else is held to
// ±kMaxMarkupPixels before rounding, so the cast to int32 stays in range.
int32_t Round32(double value) {
    if (!(value == value)) return 0;
    value = std::clamp(value, -kMaxMarkupPixels, kMaxMarkupPixels);
    return static_cast<int32_t>(std::lround(value));
}

// Units per inch of a target unit. Dots and PictureDots read the current markup state, so a later
// DOTSPERINCH or IMGDOTSPERINCH changes every conversion after it. None gives 0, which
// ParseMarkupLength treats as "no conversion".
double PerInch(LengthUnit unit) {
    switch (unit) {
        case LengthUnit::Dots: return Markups.DotsPerInch;
        case LengthUnit::PictureDots: return Markups.ImageDotsPerInch;
        case LengthUnit::Points: return 72;
        case LengthUnit::Inches: return 1;
        case LengthUnit::None: break;
    }
    return 0;
}

// Per inch of a written suffix; 0 when it is no unit.
double SuffixPerInch(std::string_view suffix) {
    // Case-insensitive. PX, EM and EX are counted at one per inch, the same as IN. An unknown or
    // empty suffix gives 0.
    const std::string s = Upper(suffix);
    if (s == "PT") return 72;
    if (s == "IN" || s == "PX" || s == "EM" || s == "EX") return 1;
    if (s == "MM") return 25.4;
    if (s == "CM") return 2.54;
    if (s == "LI") {
        const PrintJobState& j = PrintJob;
        // Lines per inch from the job's resolution and current line height, or 6 when either is 0.
        return j.DpiY != 0 && j.LineHeight != 0 ? j.DpiY / j.LineHeight : 6;
    }
    return 0;
}

// Dots of the markup to device pixels.
int32_t DotsToPixels(double dots, int32_t dpi) {
    // Scales by device dpi over markup dots per inch. Example: 150 dots, dpi 600 and DotsPerInch
    // 300 give 300 pixels.
    return Round32(dots * dpi / Markups.DotsPerInch);
}
double PixelsToDots(double pixels, int32_t dpi) {
    // The inverse of DotsToPixels. A dpi of 0 gives 0 instead of dividing.
    return dpi == 0 ? 0 : pixels * Markups.DotsPerInch / dpi;
}

// For callers that do not follow the last unit: with a unit other than None, ParseMarkupLength
// only writes that unit back.
double Length(std::string_view value, LengthUnit unit, double base) {
    LengthUnit last = unit;
    return ParseMarkupLength(value, unit, last, base);
}

// A position in dots from the paper's edge, to pixels of the printable area.
int32_t PositionX(std::string_view value, int32_t currentPixels) {
    const PrintJobState& j = PrintJob;
    // The current place is turned into dots from the paper's edge, so "+30" is relative to it.
    // Example at 300/300 dpi with OffsetX 50 and current 100: the base is 150, "+30" gives 180
    // dots, which is 130 pixels in the printable area.
    const double base = PixelsToDots(currentPixels + j.OffsetX, j.DpiX);
    return DotsToPixels(Length(value, LengthUnit::Dots, base), j.DpiX) - j.OffsetX;
}
// The same as PositionX on the Y axis, but it takes a fractional current place.
int32_t PositionY(std::string_view value, double currentPixels) {
    const PrintJobState& j = PrintJob;
    const double base = PixelsToDots(currentPixels + j.OffsetY, j.DpiY);
    return DotsToPixels(Length(value, LengthUnit::Dots, base), j.DpiY) - j.OffsetY;
}

// Colours are stored with red in the low byte and blue in the high byte (RED is 0x0000FF). MAGENTA
// and CYAN repeat FUCHSIA and AQUA.
const std::pair<std::string_view, uint32_t> kColours[] = {
    {"AQUA", 0xFFFF00},   {"BLACK", 0x000000}, {"BLUE", 0xFF0000},    {"FUCHSIA", 0xFF00FF},
    {"GREEN", 0x008000},  {"LIME", 0x00FF00},  {"MAROON", 0x000080},  {"WHITE", 0xFFFFFF},
    {"NAVY", 0x800000},   {"OLIVE", 0x008080}, {"PURPLE", 0x800080},  {"RED", 0x0000FF},
    {"SILVER", 0xC0C0C0}, {"TEAL", 0x808000},  {"YELLOW", 0x00FFFF}, {"MAGENTA", 0xFF00FF},
    {"CYAN", 0xFFFF00},
};

// PaperCode returns index + 1, so the order fixes the codes: LETTER is 1 and A4 is 9.
const std::string_view kPapers[] = {"LETTER", "LETTERSMALL", "TABLOID", "LEDGER", "LEGAL",
                                    "STATEMENT", "EXECUTIVE", "A3", "A4", "A4SMALL",
                                    "A5", "B4", "B5", "FOLIO", "QUARTO"};

// A style's index is the BarStyle value. CODE128B and POSTNET are handled apart as 9 and 10.
const std::string_view kBarStyles[] = {"UPCA", "UPCE", "EAN8", "EAN13", "2OF5", "CODABAR",
                                       "CODE11", "CODE39", "CODE93", "CODE128"};

// Point sizes for the numbered font sizes 1 to 7.
constexpr double kFontSteps[] = {6, 8, 10, 12, 16, 20, 24};

std::string Limit(std::string_view text, size_t most) {
    return std::string(text.substr(0, most));
}

// The text "OZM_LAST_RECD" is replaced by the hook's last received name when that name is not
// empty. Either result is cut to 255 characters.
std::string LastReceivedOr(std::string_view text) {
    if (text == "OZM_LAST_RECD") {
        const std::string last = MarkupHookPort.LastReceivedName();
        if (!last.empty()) return Limit(last, 255);
    }
    return Limit(text, 255);
}

// Names arrive upper-cased from ParseMarkupAttribute. Unknown names and unknown values change
// nothing.
void PagesizeAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    if (name == "LENGTH") m.Length = ParseMarkupInt(value);
    else if (name == "LINESPACING") m.LineSpacing = Length(value, LengthUnit::Dots, 0);
    else if (name == "ORIENTATION") {
        const std::string v = Upper(value);
        if (v == "1" || v == "LANDSCAPE") m.Orientation = 1;
        else if (v == "0" || v == "PORTRAIT") m.Orientation = 0;
        else if (v == "2" || v == "AUTO") m.Orientation = 2;
    } else if (name == "ROTATEWIDTH") m.RotateWidth = ParseMarkupInt(value);
    else if (name == "ROTATEPITCH") {
        // A width of 0 or less would make the pitch infinite or negative.
        const double width = Length(value, LengthUnit::Dots, m.DotsPerInch / m.RotatePitch);
        // The base is the current character width in dots, so relative forms work; the pitch is
        // characters per inch. Example: DotsPerInch 300 and "30" give a pitch of 10.
        if (width > 0) m.RotatePitch = m.DotsPerInch / width;
    } else if (name == "DUPLEX") {
        const std::string v = Upper(value);
        if (v == "VERTICAL") m.Duplex = 2;
        else if (v == "HORIZONTAL") m.Duplex = 3;
        else if (v == "OFF") m.Duplex = 1;
        else if (v == "LEFT") m.Duplex = 4;
        else if (v == "TOP") m.Duplex = 5;
    } else if (name == "BIN") {
        // Both forms are kept: "3" gives Bin 3, while "TRAY" gives Bin 0 and BinName "TRAY".
        m.Bin = ParseMarkupInt(value);
        m.BinName = Limit(value, 255);
    } else if (name == "PAPER") m.Paper = PaperCode(value);
    else if (name == "X" || name == "Y") {
        // A size of nothing or less is none and keeps the last one; a smaller size than any
        // sheet is the smallest sheet, a larger one the largest the set-up holds.
        int32_t& size = name == "X" ? m.PaperWidth : m.PaperLength;
        // Sizes are in tenths of a millimetre (254 per inch), turned into dots as the base for
        // relative forms. A negative size has base 0. Example: 2100 tenths at 300 dots per inch is
        // about 2480 dots.
        const double base = size < 0 ? 0 : size * m.DotsPerInch / 254.0;
        const double tenths = Length(value, LengthUnit::Dots, base) * 254 / m.DotsPerInch;
        if (tenths > 0)
            size = Round32(std::clamp<double>(tenths, kLeastPaperTenths, kMostPaperTenths));
    } else if (name == "DOTSPERINCH" || name == "IMGDOTSPERINCH") {
        // Every length is divided by these: 0 or less keeps the last good value.
        const int32_t v = ParseMarkupInt(value);
        // Only a positive value is stored; the other name is left as it was.
        if (v > 0) (name == "DOTSPERINCH" ? m.DotsPerInch : m.ImageDotsPerInch) = v;
    } else if (name == "OVERLAY") m.SourceName = LastReceivedOr(value);
}

void GotoAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (name == "X") {
        // A place left of the printable area is its left edge.
        j.PrintX = std::max(0, PositionX(value, j.PrintX));
        RecomputePrintColumn();
    } else if (name == "Y") m.GotoYText = Limit(value, 20);
    else if (name == "ALIGN") {
        const std::string v = Upper(value);
        if (v == "TOP") m.GotoAlign = 0;
        else if (v == "BASE") m.GotoAlign = 1;
        else if (v == "BOTTOM") m.GotoAlign = 2;
    } else if (name == "SAVE" || name == "RESTORE") {
        const std::string v = Upper(value);
        const bool save = name == "SAVE";
        if (v == "X") {
            if (save) j.SavedX = j.PrintX, j.SavedColumn = j.PrintColumn;
            else j.PrintX = j.SavedX, j.PrintColumn = j.SavedColumn;
        } else if (v == "Y") {
            if (save) j.SavedY = j.PrintY, j.SavedLine = j.PrintLine;
            else j.PrintY = j.SavedY, j.PrintLine = j.SavedLine;
        }
    }
}

void RuleAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    const PrintJobState& j = PrintJob;
    // The current rule size, converted to dots, is the base, so "+10" and "50%" are relative to
    // it.
    if (name == "SIZE")
        m.RuleSize = DotsToPixels(Length(value, LengthUnit::Dots, PixelsToDots(m.RuleSize, j.DpiY)), j.DpiY);
    else if (name == "WIDTH")
        m.RuleWidth = DotsToPixels(Length(value, LengthUnit::Dots, PixelsToDots(m.RuleWidth, j.DpiX)), j.DpiX);
    else if (name == "COLOR") m.RuleColor = ParseColor(value);
    else if (name == "OUTLINE")
        m.RuleOutline = std::max(1, DotsToPixels(Length(value, LengthUnit::Dots, 0), j.DpiX));
    else if (name == "X") m.RuleX = PositionX(value, m.RuleX >= 0 ? m.RuleX : j.PrintX);
    else if (name == "Y")
        m.RuleY = PositionY(value, m.RuleY >= 0 ? m.RuleY : j.PrintY + j.Metrics.Ascent);
}

void FontAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    // Example: "Arial,Helvetica,Sans" gives the face "Arial" and the fall-back list
    // "Helvetica|Sans". The old list is always freed, even for a single face.
    if (name == "FACE") {
        // The first face of a list is the font, the others its fall-backs in
        // the fall-back list's own form; a single face leaves none.
        const std::string faces = Limit(value, 255);
        const size_t comma = faces.find(',');
        j.FontFace = faces.substr(0, comma);
        m.Face = j.FontFace;
        FreePrinterFontList();
        if (comma != std::string::npos) {
            std::string rest = faces.substr(comma + 1);
            std::replace(rest.begin(), rest.end(), ',', '|');
            console::ParseFontList(j.PrinterFontList, rest);
        }
    } else if (name == "SIZE") {
        // The current size's step is the first entry at or above it, counted from 1, or 8 when it
        // is above 24. Example: 11 pt is step 4, so "+1" gives step 5, which is 16 pt.
        int32_t step = 8;
        for (int32_t i = 0; i < 7; ++i)
            if (kFontSteps[i] >= j.FontSize) {
                step = i + 1;
                break;
            }
        LengthUnit last = LengthUnit::None;
        // With unit None and last unit None there is never a unit conversion, so "12pt" reads as
        // 12.
        const double v = ParseMarkupLength(value, LengthUnit::None, last, step);
        const std::string_view digits = "0123456789.+-\"' ";
        // Any character besides digits, sign, point, quotes and spaces marks a point size. A bare
        // number is a step held to 1..7. Example: "-10" from step 4 is -6, which is held to 1, so
        // 6 pt.
        const bool suffixed = value.find_first_not_of(digits) != std::string_view::npos;
        if (suffixed)
            j.FontSize = std::clamp(v, kMinMarkupPoints, kMaxMarkupPoints);
        else
            j.FontSize = kFontSteps[std::clamp(Round32(v), 1, 7) - 1];
        // An explicit size is a point size, never a cell height, and becomes the saved size.
        j.FontSizeIsCellHeight = false;
        m.SavedFontSize = j.FontSize;
        m.SavedCellHeight = false;
    } else if (name == "POINTSIZE") {
        // Relative to the current size in points. The character width is reset so it follows the
        // new size.
        j.FontSize = std::clamp(Length(value, LengthUnit::Points, j.FontSize), kMinMarkupPoints,
                                kMaxMarkupPoints);
        j.FontSizeIsCellHeight = false;
        m.SavedFontSize = j.FontSize;
        m.SavedCellHeight = false;
        j.CharWidth = 0;
    } else if (name == "PITCH") {
        // CharWidth is in points, so it goes to dots for the base and back. Example: "30" at 300
        // dots per inch is 7.2 points. A negative result is ignored.
        const double width = Length(value, LengthUnit::Dots, j.CharWidth * m.DotsPerInch / 72);
        if (width >= 0) {
            j.CharWidth = std::min(width * 72 / m.DotsPerInch, kMaxMarkupPoints);
            m.Pitch = j.CharWidth;
            RecomputePrintColumn();
            m.PitchChanged = true;
        }
    } else if (name == "COLOR") {
        j.TextColor = m.TextColor = ParseColor(value);
    } else if (name == "BACKGROUND") {
        j.BackColor = m.BackColor = ParseColor(value);
    } else if (name == "LINESPACING") {
        // The current line height in dots is the base. Only a positive spacing changes anything.
        const double base = PixelsToDots(j.LineHeight, j.DpiY);
        const double spacing = Length(value, LengthUnit::Dots, base);
        if (spacing > 0) {
            m.LineSpacing = spacing;
            // At least a point: lines closer than that would all print on one spot.
            j.LineHeight = std::clamp(spacing * j.DpiY / m.DotsPerInch, j.DpiY / 72.0,
                                      std::max(j.DpiY / 72.0, kMaxMarkupPixels));
            m.LineSpacingChanged = true;
        }
    } else if (name == "ROTATION") {
        // Stored in both the markup and the job state.
        m.Rotation = j.Rotation = ParseMarkupInt(value);
    }
}

void ImgAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    const PrintJobState& j = PrintJob;
    if (name == "SRC") m.SourceName = LastReceivedOr(value);
    else if (name == "WIDTH" || name == "HEIGHT") {
        const bool width = name == "WIDTH";
        const int32_t dpi = width ? j.DpiX : j.DpiY;
        // The number is in image dots; units are not read. Example: "50" with ImageDotsPerInch 100
        // and DpiX 300 gives 150 pixels. The text, up to 20 characters, is kept too.
        const int64_t v = ParseMarkupInt(value);
        (width ? m.ImgWidth : m.ImgHeight) = Round32(static_cast<double>(v) * dpi / m.ImageDotsPerInch);
        (width ? m.ImgWidthText : m.ImgHeightText) = Limit(value, 20);
    } else if (name == "X") m.ImgX = PositionX(value, kNotGiven);
    else if (name == "Y") m.ImgY = PositionY(value, kNotGiven);
    else if (name == "ALIGN") {
        const std::string v = Upper(value);
        if (v == "TOP") m.ImgAlign = 0;
        else if (v == "MIDDLE") m.ImgAlign = 1;
        else if (v == "BOTTOM") m.ImgAlign = 2;
    } else if (name == "BORDER")
        m.ImgBorder = DotsToPixels(Length(value, LengthUnit::Dots, PixelsToDots(m.ImgBorder, j.DpiX)), j.DpiX);
    else if (name == "HSPACE")
        m.ImgHSpace = DotsToPixels(Length(value, LengthUnit::Dots, PixelsToDots(m.ImgHSpace, j.DpiX)), j.DpiX);
    else if (name == "VSPACE")
        m.ImgVSpace = DotsToPixels(Length(value, LengthUnit::Dots, PixelsToDots(m.ImgVSpace, j.DpiY)), j.DpiY);
}

void BodyAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    // The field keeps dots, with kNotGiven read as base 0. It stores the rounded dots and returns
    // them for conversion.
    const auto margin = [&](int32_t& field) {
        const double base = field == kNotGiven ? 0 : field;
        field = Round32(Length(value, LengthUnit::Dots, base));
        return field;
    };
    if (name == "LEFTMARGIN") {
        // Sets both the margin and its base copy to the printable-area pixel value.
        j.LeftMargin = j.BaseLeftMargin = DotsToPixels(margin(m.LeftMargin), j.DpiX) - j.OffsetX;
    } else if (name == "RIGHTMARGIN") {
        j.RightMargin = j.BaseRightMargin = DotsToPixels(margin(m.RightMargin), j.DpiX) - j.OffsetX;
    } else if (name == "TOPMARGIN") {
        j.TopMargin = DotsToPixels(margin(m.TopMargin), j.DpiY) - j.OffsetY;
    } else if (name == "BOTTOMMARGIN") {
        // The bottom margin sets the page's foot.
        j.PageBottom = DotsToPixels(margin(m.BottomMargin), j.DpiY) - j.OffsetY;
    } else if (name == "COLUMNOFFSET") {
        // COLUMNOFFSET and COLUMNGUTTER stay in dots, in the markup state only.
        m.ColumnOffset = Round32(Length(value, LengthUnit::Dots, m.ColumnOffset));
    } else if (name == "COLUMNGUTTER") {
        m.ColumnGutterDots = Round32(Length(value, LengthUnit::Dots, m.ColumnGutterDots));
    } else if (name == "GUTTER") {
        // Kept in dots and in pixels.
        m.Gutter = Round32(Length(value, LengthUnit::Dots, m.Gutter));
        j.Gutter = DotsToPixels(m.Gutter, j.DpiX);
    } else if (name == "DOTSPERINCH" || name == "IMGDOTSPERINCH") {
        PagesizeAttribute(name, value);
    }
    // Runs after every BODY attribute, even an unknown one, so the margins are always held to the
    // sheet.
    HoldMarginsToSheet(j.PageWidth, j.PageHeight);
}

void BarcodeAttribute(std::string_view name, std::string_view value) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (name == "FACE") m.BarFace = Limit(value, 255);
    else if (name == "POINTSIZE" || name == "SIZE") {
        // Never above kMaxMarkupPoints. SIZE also rounds to whole points.
        m.BarPointSize = std::min(Length(value, LengthUnit::Points, m.BarPointSize), kMaxMarkupPoints);
        if (name == "SIZE") m.BarPointSize = std::round(m.BarPointSize);
    } else if (name == "LEADIN") m.BarLeadIn = Limit(value, 255);
    else if (name == "LEADOUT") m.BarLeadOut = Limit(value, 255);
    else if (name == "TRANSLATION") m.BarTranslation = Limit(value, 255);
    else if (name == "SRC") m.BarData = Limit(value, 255);
    else if (name == "STYLE") {
        const std::string v = Upper(value);
        for (size_t i = 0; i < std::size(kBarStyles); ++i)
            if (v == kBarStyles[i]) m.BarStyle = static_cast<uint8_t>(i), m.BarCode128B = false;
        if (v == "CODE128B") m.BarStyle = 9, m.BarCode128B = true;
        if (v == "POSTNET") m.BarStyle = 10;
    } else if (name == "X") {
        // The same as GOTO X.
        j.PrintX = std::max(0, PositionX(value, j.PrintX));
        RecomputePrintColumn();
    } else if (name == "Y") {
        // As a GOTO: a place above the printable area is its top; one below its foot starts the
        // next page (the barcode's own test of the foot).
        j.PrintY = std::max(0, PositionY(value, j.PrintY));
    } else if (name == "SUPPLEMENT") m.BarSupplement = Limit(value, 255);
    else if (name == "BARWIDTH") {
        // Inches unless a suffix is given. Only a positive width is taken, and it is capped at one
        // inch.
        LengthUnit last = LengthUnit::Inches;
        const double width = ParseMarkupLength(value, LengthUnit::Inches, last, m.BarWidth);
        if (width > 0) m.BarWidth = static_cast<float>(std::min(width, 1.0));
    } else if (name == "BEARERBARS") m.BarBearerBars = IsOn(value);
    else if (name == "TALLGUARDBARS") m.BarTallGuardBars = IsOn(value);
    else if (name == "CAPTION") m.BarCaption = IsOn(value);
    else if (name == "SHOWGUARDCHARS") m.BarShowGuardChars = IsOn(value);
    else if (name == "ADDCHECKCHAR") m.BarAddCheckChar = IsOn(value);
    else if (name == "ROTATION") m.BarRotation = ParseMarkupInt(value);
}

}  // namespace

// Takes an optional quote, then a sign, then digits up to the first non-digit: "12pt" gives 12 and
// "abc" gives 0.
int32_t ParseMarkupInt(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2^31 keeps the int64 from overflowing and still lets "-2147483648" reach the
        // int32 minimum. Larger positive values clamp to the maximum.
        if (value > int64_t{1} << 31) value = int64_t{1} << 31;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A sign makes the value relative to base. The integer part is capped at 1e12, and spaces and a
// closing quote before the suffix are dropped.
double ParseMarkupLength(std::string_view text, LengthUnit unit, LengthUnit& lastUnit, double base) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    char sign = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++];
    double value = 0;
    for (; i < text.size() && std::isdigit(static_cast<uint8_t>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1e12);
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && std::isdigit(static_cast<uint8_t>(text[i])); ++i, scale /= 10)
            value += (text[i] - '0') * scale;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    std::string_view suffix = text.substr(i);
    if (!suffix.empty() && (suffix.back() == '"' || suffix.back() == '\'')) suffix.remove_suffix(1);
    // A percentage is of the base: with base 200, "50%" gives 100, "+10%" gives 220 and "-10%"
    // gives 180.
    if (suffix == "%") {
        double result = base * value / 100;
        if (sign == '+') result = base * (value / 100 + 1);
        else if (sign == '-') result = base * (1 - value / 100);
        return std::clamp(result, -kMaxMarkupPixels, kMaxMarkupPixels);
    }
    LengthUnit target = unit;
    // With unit None and a suffix, the last unit is used. Otherwise the given unit is recorded as
    // the last one, None included.
    if (unit == LengthUnit::None && !suffix.empty()) target = lastUnit;
    else lastUnit = unit;
    const double from = SuffixPerInch(suffix);
    // Converts only for a known suffix and a real target. Example into Dots at 300 dots per inch:
    // "1in", "72pt" and "25.4mm" each give 300. An unknown suffix leaves the number in the
    // caller's unit.
    if (from > 0 && target != LengthUnit::None) {
        const double to = PerInch(target);
        value = value / from * to;
    }
    // "-5" means five under the base, not minus five.
    if (sign == '-') value = base - value;
    else if (sign == '+') value = base + value;
    return std::clamp(value, -kMaxMarkupPixels, kMaxMarkupPixels);
}

// A #RRGGBB value has its bytes swapped into the table's order: "#FF8000" gives 0x0080FF.
uint32_t ParseColor(std::string_view text) {
    const std::string v = Unquote(text);
    if (v.size() == 7 && v[0] == '#' &&
        std::all_of(v.begin() + 1, v.end(), [](char c) { return std::isxdigit(static_cast<uint8_t>(c)); })) {
        const uint32_t rgb = static_cast<uint32_t>(std::stoul(v.substr(1), nullptr, 16));
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    const std::string up = Upper(v);
    // "GRAY50" gives lround(127.5) = 128, which is 0x808080. When no digit comes right after the
    // word, as in "GRAY" or "GRAY 50", the level is 75, which is 0xBFBFBF.
    if (up.rfind("GREY", 0) == 0 || up.rfind("GRAY", 0) == 0) {
        const std::string_view rest = std::string_view(up).substr(4);
        int32_t level = rest.find_first_of("0123456789") == 0 ? ParseMarkupInt(rest) : 75;
        // Levels are percentages: more than 100 is white, not a wrapped byte.
        level = std::clamp(level, 0, 100);
        const uint32_t g = static_cast<uint32_t>(std::lround(level * 255 / 100.0));
        return g | g << 8 | g << 16;
    }
    for (const auto& [name, colour] : kColours)
        if (up == name) return colour;
    // An unknown colour is white.
    return 0xFFFFFF;
}

// A known name gives its index + 1. Otherwise the text is read as a number, so an unknown word
// gives 0.
int32_t PaperCode(std::string_view text) {
    const std::string v = Upper(Unquote(text));
    for (size_t i = 0; i < std::size(kPapers); ++i)
        if (v == kPapers[i]) return static_cast<int32_t>(i) + 1;
    return ParseMarkupInt(v);
}

// Only a matching pair of quotes is removed; "'abc" stays as it is.
std::string Unquote(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

bool IsOn(std::string_view text) {
    return !SameText(Unquote(text), "OFF");
}

// Example: "text/html; charset=utf-8" switches the hook to UTF-8 text. The charset is the run of
// letters, digits and hyphens, so "UTF-8X" does not switch.
void ApplyMetaContent(std::string_view text) {
    const std::string up = Upper(text);
    const size_t at = up.find("CHARSET=");
    if (at == std::string::npos) return;
    size_t end = at + 8;
    while (end < up.size() && (up[end] == '-' || std::isdigit(static_cast<uint8_t>(up[end])) ||
                               (up[end] >= 'A' && up[end] <= 'Z')))
        ++end;
    if (up.substr(at + 8, end - at - 8) == "UTF-8") MarkupHookPort.SetUtf8Text();
}

// Takes one "name=value" text; without "=" it does nothing. A resolution of 0 becomes 300, so
// pixel conversions always have a resolution. The name is upper-cased and loses trailing spaces
// and tabs.
void ParseMarkupAttribute(std::string_view text, int32_t tag) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return;
    PrintJobState& j = PrintJob;
    if (j.DpiX == 0) j.DpiX = 300;
    if (j.DpiY == 0) j.DpiY = 300;
    std::string name = Upper(text.substr(0, eq));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const std::string value = Unquote(text.substr(eq + 1));
    // WIDTH on any tag other than HR and IMG also sets the markup width before the tag's own
    // handler runs.
    if (name == "WIDTH" && tag != TagHr && tag != TagImg) Markups.Width = ParseMarkupInt(value);
    // DIR is taken on every tag. A value other than RTL or LTR changes nothing.
    if (name == "DIR") {
        const std::string v = Upper(value);
        if (v == "RTL") Markups.Direction = 1, j.PrintRightToLeft = true;
        else if (v == "LTR") Markups.Direction = 2, j.PrintRightToLeft = false;
    }
    switch (tag) {
        case TagPagesize: PagesizeAttribute(name, value); break;
        case TagGoto: GotoAttribute(name, value); break;
        case TagHr: RuleAttribute(name, value); break;
        case TagFont: FontAttribute(name, value); break;
        case TagImg: ImgAttribute(name, value); break;
        case TagBody: BodyAttribute(name, value); break;
        case TagBarcode: BarcodeAttribute(name, value); break;
        case TagBase:
            if (name == "HREF") {
                std::string href = Limit(value, 255);
                // Ensures a trailing separator: "docs" becomes "docs/" and an empty value becomes
                // "/".
                if (href.empty() || (href.back() != '/' && href.back() != '\\')) href += '/';
                Markups.BaseHref = href;
                Markups.HasBaseHref = true;
            } else if (name == "EXT") {
                Markups.DefaultExtension = Limit(value, 255);
            }
            break;
        case TagLegacy:
            // The number is cut to its low byte.
            if (name == "TRIGGER") Markups.LegacyTrigger = static_cast<uint8_t>(ParseMarkupInt(value));
            break;
        case TagMeta:
            if (name == "CONTENT") ApplyMetaContent(value);
            break;
        default: break;
    }
}

}  // namespace printing
