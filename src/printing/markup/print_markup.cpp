#include "printing/markup/print_markup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "printing/barcodes/barcode_printing.h"
#include "printing/engine/print_engine_units.h"
#include "printing/engine/print_messages.h"
#include "printing/markup/overlays.h"
#include "printing/pictures/picture_loading.h"

namespace printing {

MarkupState Markups;

namespace {

constexpr std::string_view kTagNames[kMarkupTagCount] = {
    "!DOCTYPE", "HTML", "BODY", "XMP", "LISTING", "PLAINTEXT", "PRE", "HEAD", "PAGESIZE",
    "B", "U", "I", "GOTO", "HR", "FONT", "IMG", "BARCODE", "BASE", "BR", "SUP", "SUB",
    "LEGACY", "PWML", "P", "DIV", "BIG", "SMALL", "H1", "H2", "H3", "H4", "H5", "H6", "META"};
constexpr double kHeadingSizes[] = {24, 18, 14, 12, 10, 7};
constexpr size_t kMaxTagText = 1024;

std::string PendingBaseHref;
bool HasPendingBaseHref = false;

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
    return out;
}

int32_t Round32(double value) {
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -kMaxMarkupPixels, kMaxMarkupPixels)));
}

// A new face (reloadRanges) brings its own coverage of the characters.
void RecreateFont(bool bold, bool reloadRanges = false) {
    const PrintJobState& j = PrintJob;
    CreatePrintFont(bold, j.Underline, j.Italic, j.FontCharset, reloadRanges, true);
}

void Ascent(int32_t& ascent) {
    const int64_t height = PrintJob.Metrics.Height;
    ascent = PrintJob.Metrics.Ascent > 0 ? PrintJob.Metrics.Ascent : static_cast<int32_t>(height * 4 / 5);
}

bool AtLineStart() {
    const PrintJobState& j = PrintJob;
    return j.PrintX == (j.PrintRightToLeft ? j.RightMargin : j.LeftMargin);
}

// The size a BIG, SMALL or heading sets, for the font and the line spacing.
void TakeSavedSize(double size) {
    PrintJobState& j = PrintJob;
    Markups.SavedFontSize = size;
    j.FontSize = std::clamp(size, kMinMarkupPoints, kMaxMarkupPoints);
    j.FontSizeIsCellHeight = Markups.SavedCellHeight;
    j.CharWidth = 0;
}

[[nodiscard]] bool DrawRule() {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (!EnsurePrintPage()) return false;
    j.PrintY += 1.5 * j.LineHeight;
    // The rule is held to the sheet: no wider than the printable area, no taller than the room
    // between the top margin and the foot, its place where all of it shows, and a place below
    // the foot is the next page's top, as a GOTO's is.
    int32_t width = std::max(0, m.RuleWidth);
    if (j.PageWidth > 0) width = std::min(width, j.PageWidth - 1);
    int32_t size = std::max(0, m.RuleSize);
    if (j.PageBottom - j.TopMargin > 2) size = std::min(size, j.PageBottom - j.TopMargin - 2);
    int32_t x = j.LeftMargin + (j.RightMargin - j.LeftMargin - width) / 2;
    if (m.RuleX >= 0) x = m.RuleX;
    if (j.PageWidth > 0) x = std::clamp(x, 0, std::max(0, j.PageWidth - 1 - width));
    if (m.RuleY >= 0) j.PrintY = m.RuleY;
    int32_t height = size + 1;
    if (m.RuleOutline > 0 && size < 2) ++height;
    if (j.PageBottom > 0 && j.PrintY + height > j.PageBottom && j.PrintY > j.TopMargin &&
        (!NextColumnOrPage() || !EnsurePrintPage()))
        return false;
    const int32_t y = Round32(j.PrintY);
    (void)Device().FillRect(PixelRect{x, y, width + 1, height}, m.RuleColor,
                            m.RuleOutline > 0 ? m.RuleOutline : 0);
    ResetPrintColumn();
    j.PrintY += size + j.LineHeight / 2;
    // The line after it goes to the next page when it would not fit above the foot.
    if (j.PageBottom > 0 && std::lround(j.PrintY + j.Metrics.Height) > j.PageBottom &&
        j.PrintY > j.TopMargin)
        return NextColumnOrPage();
    return true;
}

[[nodiscard]] bool Goto() {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (!m.GotoYText.empty()) {
        LengthUnit last = LengthUnit::Dots;
        const double currentDots = j.DpiY == 0 ? 0 : (j.PrintY + j.OffsetY) * m.DotsPerInch / j.DpiY;
        const double dots = ParseMarkupLength(m.GotoYText, LengthUnit::Dots, last, currentDots);
        double y = dots * j.DpiY / m.DotsPerInch - j.OffsetY;
        int32_t ascent = 0;
        Ascent(ascent);
        if (m.GotoAlign == 1) y -= ascent;
        else if (m.GotoAlign == 2) y -= j.Metrics.Height;
        // A place above the printable area is its top; one below it is the next page's top.
        j.PrintY = std::clamp(y, 0.0, kMaxMarkupPixels);
    }
    if (j.PrintX > j.RightMargin) {
        ResetPrintColumn();
        if (!PrintNewLine()) return false;
    }
    // A line that would not fit above the foot goes to the next page's top.
    if (j.PageBottom > 0 && std::lround(j.PrintY + j.Metrics.Height) > j.PageBottom && j.PrintY > j.TopMargin)
        return NextColumnOrPage();
    return true;
}

// A script's place is held to the sheet, and its size to a point (a smaller size is no size, and
// prints in the device's default one): a deep nest of them would move the text off the sheet.
// Each closing tag gives back what its opening changed; one with nothing open changes nothing.
void Superscript(bool opening, bool sub) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    const auto heldY = [](double y) {
        const PrintJobState& job = PrintJob;
        const double lowest =
            std::max(0.0, static_cast<double>(job.PageBottom - job.Metrics.Height));
        return std::clamp(y, 0.0, lowest);
    };
    if (opening) {
        int32_t a = 0;
        Ascent(a);
        MarkupState::ScriptLevel level{0, j.FontSize, j.CharWidth};
        const double before = j.PrintY;
        j.PrintY = heldY(j.PrintY + (sub ? 0.375 * a + 0.25 * a : -0.125 * a));
        level.Rise = j.PrintY - before;
        if (j.FontSize * 0.75 >= 1.0) {
            j.FontSize *= 0.75;
            j.CharWidth *= 0.75;
        }
        m.ScriptLevels.push_back(level);
        RecomputePrintColumn();
        RecreateFont(j.Bold);
    } else {
        if (m.ScriptLevels.empty()) return;
        const MarkupState::ScriptLevel level = m.ScriptLevels.back();
        m.ScriptLevels.pop_back();
        j.FontSize = level.FontSize;
        j.CharWidth = level.CharWidth;
        RecreateFont(j.Bold);
        j.PrintY = heldY(j.PrintY - level.Rise);
    }
}

void ExecuteTagEffect(int32_t tag, bool closing, bool draw) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    const bool on = !closing;
    switch (tag) {
        case TagBody: m.InBody = on; break;
        case TagXmp:
            m.InXmp = on;
            // Its end, like LISTING's, gives tags and entities back.
            if (on) m.Width = 80, m.TagScan = 1, m.EntityScan = false;
            else m.TagScan = 2, m.EntityScan = true;
            break;
        case TagListing:
            m.InListing = on;
            if (on) m.Width = 132, m.TagScan = 1, m.EntityScan = false;
            else m.TagScan = 2, m.EntityScan = true;
            break;
        case TagPlaintext:
            m.InPlaintext = on;
            m.TagScan = 0, m.EntityScan = false;
            break;
        case TagPre:
            m.InPre = on;
            m.TagScan = 2, m.EntityScan = true;
            break;
        case TagHead: m.InHead = on; break;
        case TagPagesize:
            m.DotsPerInch = 720;
            m.ImageDotsPerInch = 300;
            m.SourceName.clear();
            break;
        case TagB: j.Bold = on; RecreateFont(j.Bold); break;
        case TagU: j.Underline = on; RecreateFont(j.Bold); break;
        case TagI: j.Italic = on; RecreateFont(j.Bold); break;
        case TagGoto: m.GotoAlign = 0, m.GotoYText.clear(); break;
        case TagHr:
            m.RuleSize = 1;
            m.RuleWidth = j.RightMargin - j.LeftMargin - 1;
            m.RuleColor = 0;
            m.RuleOutline = m.RuleX = m.RuleY = -1;
            break;
        case TagFont:
            m.PitchChanged = m.LineSpacingChanged = false;
            m.SavedFontSize = -1.0;
            break;
        case TagImg:
            m.ImgX = m.ImgY = m.ImgWidth = m.ImgHeight = kNotGiven;
            m.ImgWidthText.clear();
            m.ImgHeightText.clear();
            m.ImgAlign = 2;
            m.ImgBorder = m.ImgHSpace = m.ImgVSpace = 0;
            m.SourceName.clear();
            break;
        case TagBarcode: m.BarData.clear(), m.BarSupplement.clear(); break;
        case TagLegacy:
            m.InLegacy = on;
            m.TagScan = 0, m.EntityScan = false;
            m.LegacyTrigger = 26;
            break;
        default: break;
    }
    (void)draw;
}

// The tag's action once its attributes are read.
[[nodiscard]] bool TagAction(int32_t tag, bool closing, bool draw) {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    switch (tag) {
        case TagHr: return !draw || closing || DrawRule();
        case TagFont: {
            if (closing) return true;
            if (m.PitchChanged) {
                j.CharWidth = m.Pitch;
                RecomputePrintColumn();
            }
            if (m.Rotation == 0 && AtLineStart()) {
                // Nothing on the line yet: no baseline to keep, the line's top stays.
                RecreateFont(j.Bold, true);
            } else if (m.Rotation == 0) {
                // Text already on the line keeps its baseline, but a taller font
                // never lifts the line above the page's first line.
                const double top = std::min(j.PrintY, static_cast<double>(j.TopMargin));
                int32_t a = 0;
                Ascent(a);
                j.PrintY += a;
                RecreateFont(j.Bold, true);
                Ascent(a);
                j.PrintY = std::max(j.PrintY - a, top);
            } else {
                RecreateFont(j.Bold, true);
            }
            RecomputeLineHeight();
            return true;
        }
        case TagBig:
        case TagSmall: {
            const bool grow = (tag == TagBig) != closing;
            TakeSavedSize(std::round(j.FontSize * (grow ? 1.25 : 0.8)));
            RecreateFont(j.Bold);
            RecomputeLineHeight();
            return true;
        }
        case TagH1: case TagH2: case TagH3: case TagH4: case TagH5: case TagH6:
            if (!closing) {
                TakeSavedSize(kHeadingSizes[tag - TagH1]);
                RecreateFont(true);
            } else {
                j.FontSize = 12;
                RecreateFont(j.Bold);
            }
            RecomputeLineHeight();
            return true;
        case TagPagesize:
            if (!closing) LoadOverlay(m.SourceName);
            return true;
        case TagImg: return !draw || closing || PrintMarkupPicture();
        case TagBarcode: return !draw || closing || PrintBarcodeTag();
        case TagBr:
        case TagP:
        case TagDiv:
            if (!draw || (closing && tag != TagBr)) return true;
            ResetPrintColumn();
            return EnsurePrintPage() && PrintNewLine();
        case TagSup:
        case TagSub:
            if (draw) Superscript(!closing, tag == TagSub);
            return true;
        case TagGoto: return !draw || closing || Goto();
        default: return true;
    }
}

size_t NextToken(std::string_view text, size_t at, std::string_view& token) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') {
        if (text[at] == '"' || text[at] == '\'') {
            const size_t close = text.find(text[at], at + 1);
            at = close == std::string_view::npos ? text.size() : close + 1;
            break;
        }
        ++at;
    }
    token = text.substr(start, at - start);
    return at;
}

bool drawFailed = false;

size_t RunTag(std::string_view text) {
    size_t taken = MarkupScanChar(text, true);
    if (taken == 1 && !text.empty() && text[0] == '<' && Markups.InTag) {
        const size_t more = MarkupScanChar(text.substr(1), true);
        // A tag too long to be one prints as text, its "<" among it.
        taken = more == 0 && !Markups.InTag ? 0 : taken + more;
    }
    PublishMarkupSwitches();
    return taken;
}

bool Prescan(size_t& firstLine, size_t& firstOffset);

}  // namespace

MarkupHooks MarkupHookPort = NullMarkupHooks();

MarkupHooks NullMarkupHooks() {
    MarkupHooks h{};
    h.LastReceivedName = [] { return std::string(); };
    h.SetUtf8Text = [] {};
    return h;
}

int32_t MarkupTagNumber(std::string_view name) {
    if (name.size() > 139) return -1;
    const std::string up = Upper(name);
    for (int32_t i = 0; i < kMarkupTagCount; ++i)
        if (up == kTagNames[i]) return i;
    return -1;
}

void ResetMarkupState() {
    Markups = MarkupState{};
    if (HasPendingBaseHref) {
        Markups.BaseHref = std::move(PendingBaseHref);
        Markups.HasBaseHref = true;
    }
    PendingBaseHref.clear();
    HasPendingBaseHref = false;
}

void SetPrintBasePath(std::string_view path) {
    const std::string folder(path.substr(0, 255));
    if (PrintJob.WizardState != 0) {
        Markups.BaseHref = folder;
        Markups.HasBaseHref = true;
    } else {
        PendingBaseHref = folder;
        HasPendingBaseHref = true;
    }
}

void RecomputePrintColumn() {
    PrintJobState& j = PrintJob;
    double width = 0;
    if (j.CharWidth > 0) width = j.CharWidth * j.DpiX / 72;
    else if (j.AverageCharWidth > 0) width = j.AverageCharWidth;
    // A right-to-left line's columns count from the right margin.
    const int32_t used = j.PrintRightToLeft ? j.RightMargin - j.PrintX : j.PrintX - j.LeftMargin;
    if (width > 0) j.PrintColumn = Round32(used / width) + 1;
}

void RecomputeLineHeight() {
    MarkupState& m = Markups;
    PrintJobState& j = PrintJob;
    if (m.SavedFontSize > 0 && !m.LineSpacingChanged) {
        m.LineSpacing = m.DotsPerInch / 72.0 * j.FontSize;
        j.LineHeight = m.LineSpacing * j.DpiY / m.DotsPerInch;
    } else if (m.LineSpacingChanged && m.LineSpacing > 0) {
        // A spacing the host set is held to the height of the font the lines print in, as the
        // page's own spacing is: closer lines would print over one another.
        j.LineHeight = std::clamp(
            m.LineSpacing * j.DpiY / m.DotsPerInch,
            std::max(j.DpiY / 72.0, static_cast<double>(j.Metrics.Height)),
            std::max({j.DpiY / 72.0, static_cast<double>(j.Metrics.Height), kMaxMarkupPixels}));
    }
}

size_t MarkupScanChar(std::string_view text, bool draw) {
    MarkupState& m = Markups;
    if (m.InTag) {
        const size_t close = text.find('>');
        if (close != std::string_view::npos) {
            m.TagText.append(text.substr(0, close));
            ExecuteMarkupTag(draw);
            m.InTag = false;
            return close + 1;
        }
        std::string_view piece = text;
        while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.remove_suffix(1);
        if (m.TagText.size() + piece.size() + 1 < kMaxTagText) {
            m.TagText.append(piece);
            m.TagText += ' ';
            return text.size();
        }
        // Too long for a tag: the text is read again as ordinary text.
        m.InTag = false;
        return 0;
    }
    if (!text.empty() && text[0] == '<') {
        m.InTag = true;
        m.TagText.clear();
    }
    return text.empty() ? 0 : 1;
}

void ExecuteMarkupTag(bool draw) {
    MarkupState& m = Markups;
    const std::string tagText = m.TagText;
    std::string_view text = tagText;
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    const bool closing = !text.empty() && text[0] == '/';
    if (closing) text.remove_prefix(1);
    // "< / LISTING >" is the block's end as the composer finds it: the name after the "/" may
    // stand behind blanks too, or the end would be taken and not closed.
    while (closing && !text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    size_t nameEnd = 0;
    while (nameEnd < text.size() && text[nameEnd] != ' ' && text[nameEnd] != '\t' && text[nameEnd] != 0)
        ++nameEnd;
    const int32_t tag = MarkupTagNumber(text.substr(0, nameEnd));
    if (tag < 0) {
        // The host's text goes out as data, never as a format.
        DebugLine("Unknown tag: <" + tagText + ">");
        return;
    }
    ExecuteTagEffect(tag, closing, draw);
    m.LiteralBlock = m.InXmp || m.InListing || m.InPlaintext || m.InPre || m.InLegacy;
    std::string buffer;
    std::string_view token;
    size_t at = nameEnd;
    while ((at = NextToken(text, at, token)), !token.empty()) {
        buffer.append(token);
        const size_t eq = buffer.find('=');
        if (eq != std::string::npos && eq + 1 < buffer.size()) {
            ParseMarkupAttribute(buffer, tag);
            buffer.clear();
        }
    }
    if (!TagAction(tag, closing, draw)) drawFailed = true;
}

void PublishMarkupSwitches() {
    const MarkupState& m = Markups;
    Markup.Tags = m.TagScan != 0;
    Markup.BlockMode = m.TagScan == 1 ? 1 : 0;
    Markup.Entities = m.EntityScan;
    Markup.Legacy = m.InLegacy;
    Markup.Trigger = static_cast<char>(m.LegacyTrigger);
    Markup.InsideTag = m.InTag;
    Markup.Listing = m.InListing;
    Markup.Xmp = m.InXmp && !m.InListing;
}

void InstallMarkupScanner() {
    MarkupScannerPort = MarkupScanner{RunTag, Prescan, LoadMarkupPclOverlay, HandOverlaysToJob};
}

namespace {

// The head's page set-up, for the wizard's analysis.
void RequestPage() {
    const MarkupState& m = Markups;
    MarkupPageRequest& r = MarkupPage;
    r = MarkupPageRequest{};
    r.Given = true;
    // Counts beyond any page are no request at all.
    r.Length = m.Length <= 0xFFFF ? m.Length : -1;
    r.Width = m.Width <= 0xFFFF ? m.Width : -1;
    r.Orientation = m.Orientation;
    r.RotateWidth = m.RotateWidth;
    r.RotatePitch = m.RotatePitch;
    r.Paper = m.Paper;
    r.PaperWidth = m.PaperWidth;
    r.PaperLength = m.PaperLength;
    r.Duplex = m.Duplex;
    r.Bin = m.Bin;
    r.DotsPerInch = m.DotsPerInch;
    r.LeftMargin = m.LeftMargin;
    r.RightMargin = m.RightMargin;
    r.TopMargin = m.TopMargin;
    r.BottomMargin = m.BottomMargin;
    r.PointSize = m.SavedFontSize;
    r.LineSpacing = m.LineSpacing;
    r.ColumnOffset = m.ColumnOffset;
    r.ColumnGutter = m.ColumnGutterDots;
}

bool Prescan(size_t& firstLine, size_t& firstOffset) {
    ResetMarkupState();
    MarkupState& m = Markups;
    const size_t last = std::min(Wizard.Current, Wizard.Lines.size() - 1);
    size_t line = 0, offset = 0;
    bool stopped = false;
    for (; line <= last && !stopped; ++line) {
        const std::string_view text = Wizard.Lines[line];
        offset = 0;
        while (offset < text.size()) {
            if (m.LiteralBlock && !m.InTag) {
                stopped = true;
                break;
            }
            if (m.InLegacy && static_cast<uint8_t>(text[offset]) == m.LegacyTrigger) {
                ++offset;
                continue;
            }
            const size_t taken = MarkupScanChar(text.substr(offset), false);
            offset += taken == 0 ? 1 : taken;
        }
        if (stopped) break;
    }
    if (!stopped && !(m.LiteralBlock && !m.InTag)) {
        // No literal block: the whole job was head; print from where it ended.
        PublishMarkupSwitches();
        firstLine = last;
        firstOffset = Wizard.Lines[last].size();
        HandOverlaysToJob();
        RequestPage();
        return true;
    }
    if (line <= last && Wizard.Lines[line].substr(offset) == "\r\n") {
        ++line;
        offset = 0;
    }
    firstLine = line;
    firstOffset = offset;
    PublishMarkupSwitches();
    HandOverlaysToJob();
    RequestPage();
    return true;
}

}  // namespace

}  // namespace printing
