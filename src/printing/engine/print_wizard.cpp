/*
 * Collects the start of a print stream in the Wizard buffer, line by line, until the buffer is
 * full by line count or byte cap, then works out how the job should be printed. AnalyzePrintJob
 * either hands the stream to another print mode (on escape sequences or PostScript) or settles the
 * page length, longest line, orientation, margins, character width and line height into PrintJob
 * and LastAnalysis. EmitBufferedLines then replays the buffered lines through PrintString.
 * PrintJob.WizardState links the calls: 0 means no buffer yet, 1 means buffering, and 2 means
 * analysed, so later text goes straight to PrintString. FreeWizardBuffer returns everything to
 * state 0 together with the markup switches and the page request.
 */
#include "printing/engine/print_engine_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "commands/settings_record.h"
#include "console/glyphs/font_tables.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"

namespace printing {

WizardBuffer Wizard;
WizardAnalysis LastAnalysis;

namespace {

using commands::Settings;

// Indexed by the print mode that SwitchMode picks; a mode above ModeRaw is first replaced by
// ModeSpooler.
constexpr const char* kModeNames[] = {"HI", "LOW", "SPOOLER", "RAW"};

// Weights for the first 16 lines of a page in GuessPageLength; each is 0.7 of the one before and
// rounded, giving 1000, 700, 490, 343, 240, 168, 118 and so on, so lines near the page top count
// most.
const int32_t* LineWeights() {
    // Zero-initialised as a static, so weights[0] == 0 shows that the table has not been filled
    // yet.
    static int32_t weights[17];
    if (weights[0] == 0) {
        weights[0] = 1000;
        for (int k = 1; k < 17; ++k)
            weights[k] = static_cast<int32_t>(std::lround(weights[k - 1] * 0.7));
    }
    return weights;
}

// Drops any earlier buffer and leaves one spare line past kWizardLines, so Current stays a valid
// index when it reaches the limit. Both print modes go back to 0 until the analysis picks one.
bool WizardInit(uint8_t kind, uint8_t flag) {
    Wizard = WizardBuffer{};
    Wizard.Lines.assign(kWizardLines + 1, std::string());
    Wizard.Kind = kind;
    Wizard.Flag = flag;
    PrintJob.PrintMode = 0;
    PrintJob.WizardMode = 0;
    return true;
}

// Appends to the current line (amortised linear, not a copy per append); a
// line end moves on to the next line.
void AppendToLine(std::string_view bytes) {
    Wizard.Lines[Wizard.Current].append(bytes);
    Wizard.Bytes += bytes.size();
    // Current stops at kWizardLines, so text after that point keeps adding to the spare last line
    // instead of running past the vector.
    if (!bytes.empty() && bytes.back() == '\n' && Wizard.Current < kWizardLines) ++Wizard.Current;
}

bool BufferFull() {
    // The buffer counts as full once either the line limit or the byte cap is reached;
    // WizardBufferText analyses the job only at that point.
    return Wizard.Current >= kWizardLines || Wizard.Bytes >= kWizardByteCap;
}

std::string_view LineText(size_t index) {
    // The first analysed line may start inside a markup head; FirstOffset skips the head's bytes,
    // clamped so that an offset past the end gives an empty view.
    std::string_view line = Wizard.Lines[index];
    if (index == Wizard.FirstLine) line.remove_prefix(std::min(Wizard.FirstOffset, line.size()));
    return line;
}

size_t LastLine() {
    // The current line counts when it holds text that has no line end yet.
    return Wizard.Lines[Wizard.Current].empty() && Wizard.Current > 0 ? Wizard.Current - 1
                                                                      : Wizard.Current;
}

std::string_view Trimmed(std::string_view line) {
    // Removes trailing LF, CR and spaces, so the same text with different line ends or padding
    // compares as equal in LineDistance.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

// Another print mode takes over the whole stream, so any device context already opened for drawing
// is closed and its job state cleared. This lets the chosen mode start from nothing.
void SwitchMode(const char* why) {
    uint8_t mode = Settings.PrintOption4715;
    // An out-of-range setting falls back to the spooler mode, which also keeps kModeNames[mode]
    // inside the array.
    if (mode > ModeRaw) mode = ModeSpooler;
    PrintJob.WizardMode = mode;
    PrintJob.PrintMode = mode;
    DebugLine(std::string("Print stream contains ") + why + ", switching to " + kModeNames[mode] +
              " mode");
    PrintJobState& j = PrintJob;
    if (j.HasDC) {
        // A document that got no sheet is dropped rather than ended.
        if (j.DocOpen && j.DocumentHasSheet) (void)Device().EndDoc();
        else if (j.DocOpen) Device().AbortDoc();
        Device().DeleteDC();
        j.HasDC = j.DocOpen = false;
        j.DevicePage = j.DocumentHasSheet = false;
        j.FontSelected = false;
        j.PageState = 0;
    }
}

// Returns zero inches when the resolution is unknown, instead of dividing by zero.
double Inches(int32_t dots, int32_t dpi) {
    return dpi > 0 ? static_cast<double>(dots) / dpi : 0;
}

std::string Fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// Debug log only: the printable area in dots and in inches. For example, VertRes 3000 at 300 dpi
// logs 10.00 inches.
void LogPrintableArea(const DeviceCaps& caps, int32_t resX, int32_t resY) {
    DebugLine("Printable page height = " + std::to_string(caps.VertRes) + " dots at " +
              std::to_string(resY) + " dots per inch (" + Fixed2(Inches(caps.VertRes, resY)) +
              " inches)");
    DebugLine("   top offset = " + std::to_string(caps.OffsetY) + " dots (" +
              Fixed2(Inches(caps.OffsetY, resY)) + " inches)");
    DebugLine("Printable page width = " + std::to_string(caps.HorzRes) + " dots at " +
              std::to_string(resX) + " dots per inch (" + Fixed2(Inches(caps.HorzRes, resX)) +
              " inches)");
    DebugLine("   left offset = " + std::to_string(caps.OffsetX) + " dots (" +
              Fixed2(Inches(caps.OffsetX, resX)) + " inches)");
}

// Debug log only. With ResX 300 and CharWidth 30 it logs 10.00 columns per inch; with LineHeight
// 50 at ResY 300 it logs a 12.00 point font and 6.00 lines per inch.
void LogPageLayout(const DeviceCaps& caps, const PageLayout& p) {
    if (p.CharWidth == 0) {
        DebugLine("Character width is variable");
    } else {
        DebugLine("Character width = " + std::to_string(p.CharWidth) + " dots   yielding " +
                  Fixed2(static_cast<double>(p.ResX) / p.CharWidth) + " columns per inch, " +
                  std::to_string(p.Usable / p.CharWidth) + " columns per page");
    }
    DebugLine("Left margin (from edge of paper) = " + Fixed2(Inches(p.Left + caps.OffsetX, p.ResX)) +
              " inches");
    DebugLine("Font height = " + Fixed2(p.LineHeight * 72 / p.ResY) + " points");
    DebugLine("   Top margin (from edge of paper) = " + Fixed2(Inches(p.Top + caps.OffsetY, p.ResY)) +
              " inches");
    DebugLine("Line spacing = " + Fixed2(p.ResY / p.LineHeight) + " lines per inch, " +
              std::to_string(p.PageSize) + " lines per page");
}

namespace {

// The DEVMODE of the selection, at least the fixed part long, or empty.
std::vector<uint8_t>* SelectionDevMode() {
    // Returns null when no printer can be selected or the stored DEVMODE is shorter than its fixed
    // part, so callers never read fields beyond the buffer.
    if (!SelectPrinter()) return nullptr;
    std::vector<uint8_t>& dm = PrintJob.Selection.DevMode;
    if (dm.size() < devmode::FixedPart) return nullptr;
    return &dm;
}

// Pushes the edited DEVMODE to an open document. When there is no DC or no open document there is
// nothing to apply yet, and the change is still picked up when the job opens. A page in progress
// is ended first. A failed reset only shows an error box, and the font must be selected again
// after any reset.
bool ApplyDevMode() {
    PrintJobState& j = PrintJob;
    if (!j.HasDC || !j.DocOpen) return true;
    if (j.PageState == 2 && !EndPrintPage()) return false;
    j.FontSelected = false;
    if (!Device().ResetDC(j.Selection.DevMode)) PrinterErrorBox(j.LastPrintError);
    return true;
}

constexpr uint16_t kTractorBin = 8;

// The markup leaves the paper to a mini-page: no paper code or length, no fixed orientation.
bool MiniPageAllowed(const MarkupPageRequest& mp) {
    // Without a markup request the mini-page is always allowed; orientation 2 is the automatic
    // choice in AnalyzePrintJob.
    if (!mp.Given) return true;
    return mp.Paper <= 0 && mp.PaperLength <= 0 && (mp.Orientation < 0 || mp.Orientation == 2);
}

// Width and length, tenths of a millimetre, of the common paper codes.
bool PaperDimensions(uint16_t code, uint16_t& width, uint16_t& length) {
    static constexpr struct {
        uint16_t Code, Width, Length;
    } kPapers[] = {{1, 2159, 2794},  {2, 2159, 2794},  {3, 2794, 4318},  {4, 4318, 2794},
                   {5, 2159, 3556},  {6, 1397, 2159},  {7, 1842, 2667},  {8, 2970, 4200},
                   {9, 2100, 2970},  {10, 2100, 2970}, {11, 1480, 2100}, {12, 2570, 3640},
                   {13, 1820, 2570}, {14, 2159, 3302}, {20, 1048, 2413}, {27, 1100, 2200},
                   {28, 1620, 2290}, {34, 1760, 2500}, {118, 4580, 3240}};
    for (const auto& p : kPapers)
        if (p.Code == code) {
            width = p.Width;
            length = p.Length;
            return true;
        }
    return false;
}

// The page the markup and the orientation ask for, onto the selection's DEVMODE and the open
// document; false when the changed set-up cannot be applied.
bool SetUpPage(const MarkupPageRequest& mp, bool landscape) {
    const bool paper = mp.Given && mp.Paper > 0 && mp.Paper < 0x10000;
    const bool size = mp.Given && (mp.PaperWidth > 0 || mp.PaperLength > 0);
    const bool duplex = mp.Given && mp.Duplex >= 1 && mp.Duplex <= 5;
    const bool bin = mp.Given && mp.Bin > 0 && mp.Bin < 0x10000;
    // Orientation 0 forces portrait only when the analysis has not chosen landscape; landscape
    // always wins.
    const bool portrait = mp.Given && mp.Orientation == 0 && !landscape;
    if (!landscape && !portrait && !paper && !size && !duplex && !bin) return true;
    std::vector<uint8_t>* dm = SelectionDevMode();
    if (dm == nullptr) return true;
    uint32_t fields = devmode::Get32(*dm, devmode::Fields);
    if (landscape || portrait) {
        devmode::Set16(*dm, devmode::Orientation, landscape ? 2 : 1);
        fields |= devmode::FieldOrientation;
    }
    if (duplex) {
        int32_t value = mp.Duplex;
        // Values 4 and 5 name the binding edge, and the driver value depends on orientation: for
        // example, a binding at the left in landscape becomes 3, which is logged as short edge.
        if (value == 4) value = landscape ? 3 : 2;  // bound on the left
        if (value == 5) value = landscape ? 2 : 3;  // bound at the top
        devmode::Set16(*dm, devmode::Duplex, static_cast<uint16_t>(value));
        fields |= devmode::FieldDuplex;
        if (value == 2) DebugLine("Duplex set to long edge");
        if (value == 3) DebugLine("Duplex set to short edge");
    }
    if (bin) {
        devmode::Set16(*dm, devmode::DefaultSource, static_cast<uint16_t>(mp.Bin));
        fields |= devmode::FieldDefaultSource;
    }
    if (paper) {
        devmode::Set16(*dm, devmode::PaperSize, static_cast<uint16_t>(mp.Paper));
        fields |= devmode::FieldPaperSize;
    }
    if (size) {
        // The dimension not given comes from the paper in use.
        uint16_t width = 0, length = 0;
        const uint16_t code = devmode::Get16(*dm, devmode::PaperSize);
        // Paper code 256 keeps its own width and length in the DEVMODE; any other code is looked
        // up in PaperDimensions, and an unknown code leaves both at zero.
        if (code == 256) {
            width = devmode::Get16(*dm, devmode::PaperWidth);
            length = devmode::Get16(*dm, devmode::PaperLength);
        } else {
            (void)PaperDimensions(code, width, length);
        }
        if (mp.PaperWidth > 0)
            width = static_cast<uint16_t>(std::clamp(mp.PaperWidth, kLeastPaperTenths, kMostPaperTenths));
        if (mp.PaperLength > 0)
            length = static_cast<uint16_t>(std::clamp(mp.PaperLength, kLeastPaperTenths, kMostPaperTenths));
        // Any size request turns the paper into code 256 with explicit dimensions; a dimension
        // still unknown falls back to 2159 or 2794 tenths of a millimetre.
        devmode::Set16(*dm, devmode::PaperSize, 256);
        devmode::Set16(*dm, devmode::PaperWidth, width != 0 ? width : 2159);
        devmode::Set16(*dm, devmode::PaperLength, length != 0 ? length : 2794);
        fields |= devmode::FieldPaperSize | devmode::FieldPaperWidth | devmode::FieldPaperLength;
    }
    devmode::Set32(*dm, devmode::Fields, fields);
    return ApplyDevMode();
}

}  // namespace

namespace {

// Columns of a character: two for a wide one, none for a combining mark.
int32_t CharColumns(char16_t ch) {
    // Combining marks take no column, so a base character with its marks counts once.
    if (console::InRangeSet(ch, console::CombiningMarkSet())) return 0;
    // The double-width character set depends on a screen setting, so the page measures wide
    // characters the same way as that set.
    if (console::InRangeSet(ch, console::DoubleWidthSet(Settings.ScreenOption6860 ? 1 : 0)))
        return 2;
    return 1;
}

}  // namespace

// Counts display columns of every analysed line and returns the widest. In a markup document tags
// count nothing and an entity counts as its character's width; a carriage return starts an
// overprinted segment whose own width is compared separately. The legacy trigger character is
// skipped.
int32_t LongestLineColumns(bool markupDocument) {
    int32_t longest = 0;
    const bool utf8 = Wizard.Kind == kTextUtf8;
    // The trigger is taken into account only for a markup document with an open LEGACY block;
    // otherwise 0 turns the check off.
    const char trigger = markupDocument && Markup.Legacy ? Markup.Trigger : 0;
    for (size_t index = Wizard.FirstLine; index <= LastLine(); ++index) {
        std::string_view line = LineText(index);
        // Only the line end itself is left out: LF and the CR before it.
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        int32_t count = 0;
        bool inTag = false;
        size_t entity = std::string_view::npos;  // where the "&" of an open entity is
        for (size_t i = 0; i < line.size(); ++i) {
            const uint8_t c = static_cast<uint8_t>(line[i]);
            // Inside a tag every byte is skipped until the closing ">", which is skipped as well.
            if (markupDocument && inTag) {
                inTag = c != '>';
                continue;
            }
            if (markupDocument && entity != std::string_view::npos) {
                if (c == ';') {
                    char32_t ch = 0;
                    size_t length = 0;
                    // The "&" already counted one column, so a valid entity adds its width minus
                    // one: a wide character ends up at 2 and a combining mark at 0. An entity that
                    // does not parse to exactly these bytes keeps its single column.
                    if (ParseCharEntity(line.substr(entity, i + 1 - entity), ch, length) &&
                        length == i + 1 - entity)
                        count += CharColumns(ch > 0xFFFF ? 0xFFFD : static_cast<char16_t>(ch)) - 1;
                    entity = std::string_view::npos;
                    continue;
                }
                // Printable bytes of an unfinished entity add nothing. A space or control byte
                // ends the entity and counts as one column.
                if (c > 0x20) continue;
                entity = std::string_view::npos;
                ++count;
                continue;
            }
            if (markupDocument && c == '<') {
                inTag = true;
                continue;
            }
            if (markupDocument && c == '&') {
                ++count;
                entity = i;
                continue;
            }
            if (trigger != 0 && c == static_cast<uint8_t>(trigger)) continue;
            // A carriage return overprints the line, so the width so far is recorded and counting
            // starts again from zero.
            if (c == '\r') {
                longest = std::max(longest, count);
                count = 0;
            } else if (c == '\b') {
                --count;
            } else if (c == '\t') {
                // Moves to the next tab stop at 9, 17, 25 and so on: count 3 gives ((2)/8+1)*8+1 =
                // 9, and count 9 gives 17.
                count = ((count - 1) / 8 + 1) * 8 + 1;
            } else if (c == 0 || c == 0x1C || c == '<') {
            } else if (utf8 && c >= 0xC0) {
                // The lead byte sets the sequence length (F0 and up means 4, E0 and up means 3,
                // otherwise 2). A sequence cut off by the line end stops counting the line. A bad
                // continuation byte means only the lead byte is passed over, with no column.
                size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (i + n > line.size()) break;
                char32_t code = c & (0x3F >> (n - 1));
                bool valid = true;
                for (size_t k = 1; k < n; ++k) {
                    const uint8_t b = static_cast<uint8_t>(line[i + k]);
                    if ((b & 0xC0) != 0x80) valid = false;
                    code = code << 6 | (b & 0x3F);
                }
                if (valid) {
                    // Code points above U+FFFF are measured as U+FFFD, because CharColumns takes
                    // one UTF-16 unit.
                    count += CharColumns(code > 0xFFFF ? 0xFFFD : static_cast<char16_t>(code));
                    i += n - 1;
                }
            } else if (utf8 && c >= 0x80 && c < 0xC0) {
            } else {
                ++count;
            }
        }
        longest = std::max(longest, count);
    }
    return longest;
}

// Scores how unlike two lines are, scaled by weight. Two empty lines score 0, one empty or a
// length mismatch scores 1000, and otherwise each space against non-space adds 5 and each other
// difference adds 3. For example, "PAGE 1" against "PAGE 2" scores 3 * weight.
int32_t LineDistance(std::string_view a, std::string_view b, int32_t weight) {
    a = Trimmed(a);
    b = Trimmed(b);
    if (a.empty() && b.empty()) return 0;
    if (a.empty() || b.empty() || a.size() != b.size()) return 1000 * weight;
    if (a == b) return 0;
    int32_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == ' ' && b[i] == ' ') continue;
        if ((a[i] == ' ') != (b[i] == ' '))
            sum += 5;
        else if (a[i] != b[i])
            sum += 3;
    }
    return sum * weight;
}

// Tries page lengths from 51 to 90 lines. For each length it compares each of the first 16 lines
// with the lines that are a whole number of pages further on, and keeps the length whose mean
// weighted distance is lowest. If that fails it looks for equally spaced "PAGE n" lines. Returns
// -1 when neither gives a clear answer.
int32_t GuessPageLength() {
    const int32_t* w = LineWeights();
    const int64_t first = static_cast<int64_t>(Wizard.FirstLine);
    const int64_t n = static_cast<int64_t>(LastLine()) - first + 1;
    const auto line = [&](int64_t index) {
        return index == first ? LineText(static_cast<size_t>(index))
                              : std::string_view(Wizard.Lines[static_cast<size_t>(index)]);
    };
    double best = -1, second = -1;
    int32_t bestLength = 0;
    for (int32_t L = 51; L <= 90; ++L) {
        int64_t sum = 0, pairs = 0;
        for (int64_t k = 0; k <= 15; ++k) {
            const int64_t m = (n - k - 1) / L;
            for (int64_t jj = 1; jj <= m; ++jj) {
                sum += LineDistance(line(first + k), line(first + k + jj * L), w[k]);
                ++pairs;
            }
        }
        const double score = pairs > 0 ? static_cast<double>(sum) / pairs : 0;
        if (pairs == 0) continue;
        if (best < 0 || score < best) {
            if (best >= 0) second = second < 0 ? best : std::min(second, best);
            best = score;
            bestLength = L;
        } else if (second < 0 || score < second) {
            second = score;
        }
    }
    if (best >= 0 && second >= 0) {
        // The best length is accepted only when the runner-up scores over 1.4 times worse. A
        // perfect best score of 0 instead needs the runner-up itself above 1.4.
        const double ratio = best == 0 ? second : second / best;
        if (ratio > 1.4) {
            DebugLine("Page length assumed to be " + std::to_string(bestLength) +
                      " based on pattern analysis");
            return bestLength;
        }
    }
    // The word "PAGE" and a digit: the line of the last occurrence of each digit.
    int64_t found[10];
    std::fill(std::begin(found), std::end(found), -1);
    for (int64_t index = first; index < first + n; ++index) {
        const std::string_view text = line(index);
        // Looks for "P", then "AGE" in any case, then a space and a digit; the "P" itself must be
        // upper case and cannot be the line's first byte.
        for (size_t at = 1; at + 5 < text.size(); ++at) {
            if (text[at] != 'P' || text[at + 4] != ' ') continue;
            const std::string_view age = text.substr(at + 1, 3);
            if (std::toupper(static_cast<uint8_t>(age[0])) != 'A' ||
                std::toupper(static_cast<uint8_t>(age[1])) != 'G' ||
                std::toupper(static_cast<uint8_t>(age[2])) != 'E')
                continue;
            const char digit = text[at + 5];
            if (digit >= '1' && digit <= '9') found[digit - '0'] = index;
        }
        // Scanning stops at the first line that has page 9, since no higher digit is recorded.
        if (found[9] >= 0) break;
    }
    // Page 2 must be present. Page 1 is optional, and without it counting starts at page 2.
    if (found[2] < 0) return -1;
    const int firstPage = found[1] >= 0 ? 1 : 2;
    int lastPage = firstPage;
    for (int d = 9; d > firstPage; --d)
        if (found[d] >= 0) {
            lastPage = d;
            break;
        }
    // At least three consecutive pages are needed, with no digit missing between the first and the
    // last.
    if (lastPage - firstPage < 2) return -1;
    for (int d = firstPage; d <= lastPage; ++d)
        if (found[d] < 0) return -1;
    const int64_t distance = found[firstPage + 1] - found[firstPage];
    if (distance < 51 || distance > 90) return -1;
    for (int d = firstPage + 1; d < lastPage; ++d)
        if (found[d + 1] - found[d] != distance) return -1;
    DebugLine("Page length assumed to be " + std::to_string(distance) +
              " based on spacing of the word \"PAGE\"");
    return static_cast<int32_t>(distance);
}

// Buffers text until the wizard buffer is full and returns true while it is still filling. Once
// the buffer is full it analyses the job, shows the preview in GDI mode when that is set, replays
// the buffer and prints the rest of this text. Any failure after analysis begins cancels the job.
bool WizardBufferText(std::string_view text, uint8_t kind, uint8_t flag) {
    PrintJobState& j = PrintJob;
    // After the analysis the text goes to the chosen print mode; asking the
    // wizard again would buffer it for ever.
    if (j.WizardState == 2) return PrintString(text, kind, flag, false);
    if (j.WizardState == 0 && !WizardInit(kind, flag)) return false;
    j.WizardState = 1;
    while (!text.empty() && !BufferFull()) {
        const size_t lf = text.find('\n');
        const size_t ff = text.find('\f');
        // A form feed gets a line of its own. A non-empty current line is closed first, so the
        // "\f" does not replace its text.
        if (ff == 0) {
            if (!Wizard.Lines[Wizard.Current].empty() && Wizard.Current < kWizardLines)
                ++Wizard.Current;
            Wizard.Lines[Wizard.Current] = "\f";
            ++Wizard.Bytes;
            if (Wizard.Current < kWizardLines) ++Wizard.Current;
            text.remove_prefix(1);
            continue;
        }
        // Each piece ends just after an LF or just before an FF, so the line breaks and form feeds
        // decide the line boundaries in the buffer.
        size_t end = text.size();
        if (lf != std::string_view::npos) end = lf + 1;
        if (ff != std::string_view::npos && ff < end) end = ff;
        AppendToLine(text.substr(0, end));
        text.remove_prefix(end);
    }
    if (!BufferFull()) return true;
    if (!AnalyzePrintJob()) {
        CancelPrintJob(true);
        return false;
    }
    j.WizardState = 2;
    if (Settings.PrintPreview && j.PrintMode == ModeGdi && !PrintHostPort.ShowPrintPreview()) {
        CancelPrintJob(true);
        return false;
    }
    if (!EmitBufferedLines()) {
        CancelPrintJob(true);
        return false;
    }
    // The text left over after the buffer filled goes straight to PrintString, at most 255 bytes
    // per call, just as EmitBufferedLines does.
    while (!text.empty()) {
        if (!PrintString(text.substr(0, 255), kind, flag, false)) return false;
        text.remove_prefix(std::min<size_t>(255, text.size()));
    }
    return true;
}

// Inspects the buffered lines and sets up the job. It returns early after switching mode, and it
// returns false only when the page set-up, opening the job, or starting the first page fails.
bool AnalyzePrintJob() {
    PrintJobState& j = PrintJob;
    LastAnalysis = WizardAnalysis{};
    // An empty buffer leaves LastAnalysis at its defaults and is not an error.
    if (Wizard.Lines.empty() || Wizard.Lines[0].empty()) return true;
    for (size_t i = 0; i <= LastLine(); ++i)
        if (Wizard.Lines[i].find('\x1b') != std::string::npos) {
            SwitchMode("escape sequences");
            return true;
        }
    if (Wizard.Lines[0].rfind("%!", 0) == 0) {
        SwitchMode("PostScript");
        return true;
    }
    // A markup document's head sets the page up; the text proper follows it.
    bool markupHead = false;
    {
        // Only the first 9 bytes are upper-cased and checked, which is enough for the longest
        // prefix, "<!DOCTYPE".
        std::string head = Wizard.Lines[0].substr(0, 9);
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
        const bool markup = head.rfind("<!DOCTYPE", 0) == 0 || head.rfind("<HTML", 0) == 0 ||
                            head.rfind("<PWML", 0) == 0;
        size_t line = 0, offset = 0;
        // The prescan gives the line and byte offset where the document's text begins. Analysis
        // and replay then start there, and the head is not printed as text.
        if (Settings.PrintOption4247 && markup && MarkupScannerPort.Prescan(line, offset) &&
            line < Wizard.Lines.size()) {
            Wizard.FirstLine = line;
            Wizard.FirstOffset = offset;
            markupHead = true;
        }
    }
    // Form feeds: the largest number of lines between two of them.
    int32_t pageSize = -1, formFeeds = 0, run = 0;
    // The page size is the longest run of non-form-feed lines ending at a form feed. For example,
    // 60 lines, FF, 58 lines, FF gives 60. Lines after the last form feed are not measured.
    for (size_t i = Wizard.FirstLine; i <= LastLine(); ++i) {
        if (!Wizard.Lines[i].empty() && Wizard.Lines[i][0] == '\f') {
            ++formFeeds;
            pageSize = std::max(pageSize, run);
            run = 0;
        } else {
            ++run;
        }
    }
    const int32_t lines =
        std::max<int32_t>(1, static_cast<int32_t>(Wizard.Current - Wizard.FirstLine));
    if (formFeeds == 0)
        DebugLine("Data contains no pagefeeds; processed " + std::to_string(lines) + " lines");
    const bool autoOrientation = Settings.PrintAutoOrientation != 0;
    const MarkupPageRequest& mp = MarkupPage;
    const double unitsPerInch = mp.DotsPerInch > 0 ? mp.DotsPerInch : 120;
    // A short job with no form feeds may get paper cut to its length. This needs mini-pages to be
    // on and the markup to leave the paper free.
    if (formFeeds == 0 && Settings.MiniPages && lines < 52 && MiniPageAllowed(mp)) {
        if (std::vector<uint8_t>* dm = SelectionDevMode()) {
            // Only paper fed from a tractor can be cut to the text; a sheet feeder given a
            // custom size prints on whatever the driver makes of it.
            const bool tractor = mp.Given && mp.Bin >= 0
                                     ? mp.Bin == kTractorBin
                                     : devmode::Get16(*dm, devmode::DefaultSource) == kTractorBin;
            if (tractor) {
                // Length in tenths of a millimetre. At the default 6 lines per inch, 30 lines give
                // 30 / 6 * 254 = 1270, that is 5 inches. A markup spacing is counted in its own
                // units per inch, 120 by default.
                double tenths = mp.Given && mp.LineSpacing > 0
                                    ? mp.LineSpacing * lines * 254 / unitsPerInch
                                    : lines / 6.0 * 254;
                if (mp.Given && mp.TopMargin != mp.kUnset)
                    tenths += mp.TopMargin * 254 / unitsPerInch;
                const uint16_t length =
                    static_cast<uint16_t>(std::lround(std::clamp(tenths, 1.0, 65535.0)));
                devmode::Set16(*dm, devmode::PaperSize, 256);
                devmode::Set16(*dm, devmode::PaperLength, length);
                if (devmode::Get16(*dm, devmode::PaperWidth) == 0)
                    devmode::Set16(*dm, devmode::PaperWidth, 2159);
                devmode::Set32(*dm, devmode::Fields,
                               devmode::Get32(*dm, devmode::Fields) | devmode::FieldPaperSize |
                                   devmode::FieldPaperLength | devmode::FieldPaperWidth);
                pageSize = lines;
                LastAnalysis.MiniPage = true;
                DebugLine("Mini-page height set to " + Fixed2(length / 254.0) + " inches");
                if (!ApplyDevMode()) return false;
            }
        }
    }
    // A single form feed measures only the text before it, which is not taken as a page size.
    if (formFeeds == 1) pageSize = -1;
    if (mp.Given && mp.Length > 0) pageSize = mp.Length;
    // A markup width wins. Otherwise the measured longest line is used, counted with markup rules
    // only when a markup head was found.
    const int32_t longest = mp.Given && mp.Width >= 1 ? mp.Width : LongestLineColumns(markupHead);
    DebugLine("Longest line is " + std::to_string(longest) + " columns");
    DebugLine(pageSize < 0 ? "Maximum page size unknown (no pagefeeds in data)"
                           : "Maximum page size = " + std::to_string(pageSize) + " lines");
    bool landscape = false;
    // A markup document's own orientation wins over the setting.
    const bool autoTurn = mp.Given && mp.Orientation >= 0 ? mp.Orientation == 2 : autoOrientation;
    if (autoTurn && longest >= (mp.Given ? mp.RotateWidth : 100)) {
        landscape = true;
        DebugLine("Switching to landscape due to line length");
    }
    if (mp.Given && mp.Orientation == 1) landscape = true;
    bool repeated = false;
    // Runs at most twice: the second pass only happens after the pitch check below turns the page
    // to landscape, and the repeated flag stops a third.
    for (;;) {
        if (!SetUpPage(mp, landscape)) return false;
        // The job is opened only once. On the second pass the page state is no longer 0, and only
        // the DEVMODE is applied again.
        if (j.PageState == 0 && !OpenPrintJob()) {
            PrinterErrorBox(j.LastPrintError);
            return false;
        }
        // Opening the job set its defaults; the head's overlays come after them.
        if (markupHead) MarkupScannerPort.HandOverlays();
        if (pageSize < 0 && Settings.GuessLinage) {
            const int32_t guess = GuessPageLength();
            if (guess > 0) {
                pageSize = guess;
                j.MaxLinesPerPage = guess;
            } else {
                DebugLine("Couldn't guess page length");
            }
        }
        const DeviceCaps caps = Device().Caps();
        const int32_t resX = caps.DpiX > 0 ? caps.DpiX : 300;
        const int32_t resY = caps.DpiY > 0 ? caps.DpiY : 300;
        if (!j.Selection.DevMode.empty())
            DebugLine("Paper bin code = " +
                      std::to_string(devmode::Get16(j.Selection.DevMode, devmode::DefaultSource)) +
                      "; paper size code = " +
                      std::to_string(devmode::Get16(j.Selection.DevMode, devmode::PaperSize)));
        LogPrintableArea(caps, resX, resY);
        // Converts markup units to device dots and measures them from the printable area's origin.
        // At 300 dpi with 120 units per inch, a value of 120 is 300 dots, minus an offset of 50,
        // giving 250. The clamp keeps huge values inside int32_t.
        const auto markupDots = [&](int32_t value, int32_t res, int32_t offset) {
            const double dots = std::clamp(res * static_cast<double>(value) / unitsPerInch, -1e7, 1e7);
            return static_cast<int32_t>(std::lround(dots)) - offset;
        };
        // The right edge is the printable width less the job's gutter; 2400 dots is used when the
        // width is unknown or the result is not positive.
        int32_t width = (caps.HorzRes > 0 ? caps.HorzRes : 2400) - j.Gutter;
        if (mp.Given && mp.RightMargin != mp.kUnset) width = markupDots(mp.RightMargin, resX, caps.OffsetX) - j.Gutter;
        if (width <= 0) width = 2400;
        int32_t left = 0;
        const bool markupLeft = mp.Given && mp.LeftMargin != mp.kUnset;
        // Without a markup left margin, the setting gives the margin in points from the paper
        // edge, less the unprintable offset. With NiceMargins the margin stays 0 for now and is
        // centred once the character width is known.
        if (markupLeft)
            left = std::max(0, markupDots(mp.LeftMargin, resX, caps.OffsetX));
        else if (!Settings.NiceMargins)
            left = std::max<int32_t>(0, static_cast<int32_t>(std::lround(Settings.PrintReal186.ToDouble() * resX / 72)) - caps.OffsetX);
        int32_t usable = std::max<int32_t>(1, width - left);
        int32_t top = 0;
        const bool markupTop = mp.Given && mp.TopMargin != mp.kUnset;
        if (markupTop)
            top = std::max(0, markupDots(mp.TopMargin, resY, caps.OffsetY));
        else if (!Settings.NiceMargins)
            top = std::max<int32_t>(0, static_cast<int32_t>(std::lround(Settings.PrintReal192.ToDouble() * resY / 72)) - caps.OffsetY);
        // Half an inch from the paper edge, less the unprintable offset: the most a centred margin
        // may be.
        const int32_t mostCentredLeft = std::max<int32_t>(0, static_cast<int32_t>(std::lround(resX * 0.5)) - caps.OffsetX);
        const int32_t mostCentredTop = std::max<int32_t>(0, static_cast<int32_t>(std::lround(resY * 0.5)) - caps.OffsetY);
        // The print font is as tall as a line of the markup's spacing. A spacing whose font the
        // page cannot hold as it is (taller than the room from the top margin to the foot, or
        // wider than a line) would print a character or two a line and a line a sheet: such a
        // spacing is no spacing, and the lines are spaced as without it. Margins that are
        // centred later are taken at the most they may come to.
        bool markupSpacing = mp.Given && mp.LineSpacing > 0;
        if (markupSpacing) {
            const int32_t pageHeight = caps.VertRes > 0 ? caps.VertRes : 3000;
            const int32_t roomTop = Settings.NiceMargins && !markupTop ? mostCentredTop : top;
            int32_t foot = pageHeight;
            if (mp.BottomMargin != mp.kUnset)
                foot = std::clamp(markupDots(mp.BottomMargin, resY, caps.OffsetY), roomTop + 1, pageHeight);
            const int32_t line = usable - (Settings.NiceMargins && !markupLeft ? mostCentredLeft : 0);
            const double spacing = resY * mp.LineSpacing / unitsPerInch;
            markupSpacing = spacing <= foot - roomTop && spacing <= static_cast<double>(line) * resY / resX;
        }
        int32_t charWidth = 0;
        const double usableInches = static_cast<double>(usable) / resX;
        // A markup point size sets the pitch directly: for example, 12 points at 300 dpi gives 50
        // dots. A valid markup spacing leaves the width at 0, which means variable.
        if (mp.Given && mp.PointSize > 0) {
            charWidth = static_cast<int32_t>(std::lround(mp.PointSize * resX / 72));
        } else if (markupSpacing) {
            charWidth = 0;
        } else if (static_cast<int64_t>(longest) * resX / 10 <= usable) {
            charWidth = resX / 10;
        } else {
            // Otherwise the pitch needed to fit the line is worked out. For example, 132 columns
            // in 2400 dots at 300 dpi (8 inches) need 16.5 cpi, which turns a portrait page under
            // the automatic setting when the rotate pitch is 16.
            const double cpi = longest / usableInches;
            const bool portrait = !j.Selection.DevMode.empty()
                                      ? devmode::Get16(j.Selection.DevMode, devmode::Orientation) != 2
                                      : !landscape;
            if (autoTurn && portrait && !repeated && cpi >= (mp.Given ? mp.RotatePitch : 16)) {
                DebugLine("Switching to landscape due to pitch");
                landscape = true;
                repeated = true;
                continue;
            }
            // Above 20 cpi the pitch stays at 10 cpi. Otherwise the line is fitted exactly: 2400 /
            // 132 gives 18 dots a character.
            charWidth = cpi > 20 ? resX / 10 : std::max<int32_t>(1, usable / std::max(1, longest));
        }
        // The page starts only once its orientation is settled: a page started before a turn
        // to landscape would come out as an empty sheet.
        if (!EnsurePrintPage()) return false;
        MarkupScannerPort.JobOpened();
        if (Settings.NiceMargins && !markupLeft) {
            // Centres the longest line in the usable width, but never further in than the
            // half-inch cap, and never negative.
            left = (usable - static_cast<int32_t>(std::lround(static_cast<double>(longest) * charWidth))) / 2;
            left = std::clamp(left, 0, mostCentredLeft);
        }
        // Vertical.
        const int32_t height = std::max<int32_t>(1, (caps.VertRes > 0 ? caps.VertRes : 3000) - top);
        const double heightInches = static_cast<double>(height) / resY;
        // Six lines per inch is the default line height.
        double lineHeight = resY / 6.0;
        bool halfInchTop = false;
        if (markupSpacing) {
            // At least a point, the smallest font the lines print in: closer lines would all
            // print on one spot.
            lineHeight = std::clamp(resY * mp.LineSpacing / unitsPerInch, resY / 72.0, 1e6);
        } else if (pageSize > 0 && heightInches >= pageSize / 6.0) {
            lineHeight = resY / 6.0;
        } else if (pageSize < 0 && 66 / heightInches >= 6 && 66 / heightInches <= 12) {
            lineHeight = height / 66.0;
            pageSize = 66;
            j.MaxLinesPerPage = 66;
        } else if (pageSize > 0 && pageSize / heightInches >= 6 && pageSize / heightInches <= 12) {
            lineHeight = static_cast<double>(height) / pageSize;
        } else {
            // No spacing fits, so 6 lines per inch is kept and the top margin goes to the
            // half-inch cap when it is centred.
            halfInchTop = true;
        }
        if (Settings.NiceMargins && !markupTop) {
            const int32_t cap = mostCentredTop;
            // A centred top margin splits the spare height evenly, limited to 0 up to the cap. An
            // unknown page size, or one that does not fit, uses the cap itself.
            top = halfInchTop || pageSize <= 0
                      ? cap
                      : std::clamp<int32_t>(
                            (height - static_cast<int32_t>(std::lround(pageSize * lineHeight))) / 2,
                            0, cap);
        }
        LogPageLayout(caps, PageLayout{.CharWidth = charWidth, .Usable = usable, .Left = left, .Top = top,
                                       .LineHeight = lineHeight, .PageSize = pageSize, .ResX = resX,
                                       .ResY = resY});
        // The font size in points is the line height itself: 50 dots at 300 dpi is 12 points, a
        // cell height and not a character height.
        j.FontSize = lineHeight * 72 / resY;
        j.FontSizeIsCellHeight = true;
        j.CharWidth = static_cast<double>(charWidth) * 72 / resX;
        j.LineHeight = lineHeight;
        j.LeftMargin = j.BaseLeftMargin = left;
        j.RightMargin = j.BaseRightMargin = width;
        j.TopMargin = top;
        j.PageBottom = caps.VertRes > 0 ? caps.VertRes : 3000;
        if (mp.Given && mp.BottomMargin != mp.kUnset)
            j.PageBottom = std::clamp(markupDots(mp.BottomMargin, resY, caps.OffsetY), top + 1, j.PageBottom);
        HoldMarginsToSheet(caps.HorzRes, caps.VertRes);
        if (mp.Given && mp.ColumnOffset > 0) {
            // Newspaper columns: each starts a column offset right of the one before, its text a
            // gutter short of the next; a column keeps a tenth of an inch of text at least.
            const int32_t area = std::max(1, j.BaseRightMargin - j.BaseLeftMargin);
            // The column width lies between a tenth of an inch (or the whole area if that is
            // smaller) and the area. The gutter is limited so that at least that minimum is left
            // for text.
            const int32_t least = std::min(area, std::max(1, resX / 10));
            j.ColumnWidth = std::clamp(markupDots(mp.ColumnOffset, resX, 0), least, area);
            j.ColumnGutter =
                std::clamp(markupDots(std::max(0, mp.ColumnGutter), resX, 0), 0, j.ColumnWidth - least);
            // Only the first column's right edge is set here, and it never passes the page's right
            // margin.
            j.RightMargin = std::min(j.LeftMargin + j.ColumnWidth - j.ColumnGutter, j.BaseRightMargin);
        }
        j.PageLines = pageSize;
        j.LongestLine = longest;
        j.DpiX = resX;
        j.DpiY = resY;
        // The font is created from the sizes just set, so this must follow the assignments above
        // it.
        CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, true, true);
        ResetPageState();
        LastAnalysis.PageSize = pageSize;
        LastAnalysis.LongestLine = longest;
        LastAnalysis.Landscape = landscape;
        LastAnalysis.CharWidthDots = charWidth;
        LastAnalysis.LineHeightDots = static_cast<int32_t>(std::lround(lineHeight));
        LastAnalysis.LeftMargin = left;
        LastAnalysis.TopMargin = top;
        return true;
    }
}

// Replays the buffered lines through PrintString in pieces of at most 255 bytes, starting at the
// first analysed line and offset. Returns false as soon as one piece fails.
bool EmitBufferedLines() {
    size_t first = Wizard.FirstLine;
    size_t offset = Wizard.FirstOffset;
    // The blank start is dropped only when no page overlay is set; with an overlay the first page
    // is kept as it is.
    if (!JobHasPageOverlay()) {
        // Blank lines and a form feed at the start would eject an empty page.
        for (size_t i = first; i <= LastLine(); ++i) {
            const std::string_view line =
                i == first ? LineText(i) : std::string_view(Wizard.Lines[i]);
            // Dropping stops at the first line with any byte other than LF, FF, CR or space.
            // Everything up to and including the last form feed before it is dropped.
            if (line.find_first_not_of("\n\f\r ") != std::string_view::npos) break;
            if (!line.empty() && line[0] == '\f') {
                for (size_t k = first; k <= i; ++k)
                    DebugLine("Wasted page at beginning eliminated");
                first = i + 1;
                offset = 0;
            }
        }
    }
    // Goes up to Current rather than LastLine, so a last line with no line end is printed too.
    for (size_t i = first; i <= Wizard.Current && i < Wizard.Lines.size(); ++i) {
        std::string_view line = Wizard.Lines[i];
        if (i == first) line.remove_prefix(std::min(offset, line.size()));
        while (!line.empty()) {
            const std::string_view piece = line.substr(0, 255);
            if (!PrintString(piece, Wizard.Kind, Wizard.Flag, false)) return false;
            line.remove_prefix(piece.size());
        }
    }
    return true;
}

void FreeWizardBuffer() {
    // Clears the buffer and its line and byte counts, so the next job's text fills a new buffer.
    Wizard = WizardBuffer{};
    // The markup's switches belong to the job that set them.
    Markup = MarkupSwitches{};
    MarkupPage = MarkupPageRequest{};
    // State 0 makes the next WizardBufferText call start a new buffer instead of printing
    // directly.
    PrintJob.WizardState = 0;
}

}  // namespace printing
