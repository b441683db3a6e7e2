#include "printing/engine/print_engine_units.h"

#include <cmath>
#include <string>
#include <vector>

#include "console/code_pages.h"
#include "console/glyphs/font_tables.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"

namespace printing {

namespace {

struct ComposerState {
    std::string Pending;
    bool PendingUtf8 = false;
};
ComposerState Composer;

size_t NoMarkupTag(std::string_view) {
    return 0;
}

bool NoMarkupPrescan(size_t&, size_t&) {
    return false;
}

void NoJobOpened() {}

bool IsSpecial(uint8_t c, bool utf8) {
    switch (c) {
        case '\r':
        case '\n':
        case '\f':
        case '\b':
        case '\t':
        case 0x1C:
            return true;
        default:
            break;
    }
    if (c == '<' && Markup.Tags) return true;
    if (c == '&' && Markup.Entities) return true;
    if (Markup.Legacy && c == static_cast<uint8_t>(Markup.Trigger)) return true;
    return utf8 && c >= 0xC0;
}

bool StartsWithMark(std::string_view text, bool utf8) {
    if (utf8 && static_cast<uint8_t>(text[0]) >= 0xC0) return CountUtf8Combining(text) > 0;
    if (Markup.Entities && text[0] == '&') {
        char32_t ch = 0;
        size_t length = 1;
        return ParseCharEntity(text, ch, length) && ch <= 0xFFFF &&
               console::InRangeSet(static_cast<char16_t>(ch), console::CombiningMarkSet());
    }
    return false;
}

bool PrintRun(std::string_view run) {
    const uint32_t codePage =
        PrintJob.PrintCodePage ? PrintJob.PrintCodePage : platform::kAnsiCodePage;
    const std::u16string wide = platform::BytesToWide(codePage, run, 0);
    if (!EnsurePrintPage()) return false;
    const bool full = PrintJob.PrintRightToLeft ? PrintJob.PrintX < PrintJob.LeftMargin
                                                : PrintJob.PrintX > LineEnd();
    if (full) {
        ResetPrintColumn();
        if (!PrintNewLine() || !EnsurePrintPage()) return false;
    }
    return PrintWrapped(wide);
}

// TAB: on to the next multiple of eight columns, plus one.
bool Tab() {
    PrintJobState& j = PrintJob;
    if (!EnsurePrintPage()) return false;
    const int32_t next = ((j.PrintColumn - 1) / 8 + 1) * 8 + 1;
    const int32_t skipped = next - j.PrintColumn;
    const int32_t width =
        PrintTextWidth(std::string(static_cast<size_t>(skipped), ' '), true, j.PrintColumn);
    if (width < 0) return false;
    // Underlined, the skipped columns are underlined blanks, a piece of rule the host asked for:
    // drawn column by column as far as the line goes.
    if (j.Underline && width > 0) {
        std::vector<int32_t> advances;
        int32_t used = 0;
        for (int32_t column = j.PrintColumn; column < next; ++column) {
            int32_t w = PrintTextWidth(" ", true, column);
            if (w < 0) return false;
            if (column + 1 == next) w = std::max(0, width - used);
            const bool fits = j.PrintRightToLeft ? j.PrintX - used - w >= j.LeftMargin
                                                 : j.PrintX + used + w <= LineEnd() + 1;
            if (!fits) break;
            advances.push_back(w);
            used += w;
        }
        const TextOrigin at = TurnedTextOrigin(j.PrintRightToLeft ? j.PrintX - used : j.PrintX,
                                               static_cast<int32_t>(std::lround(j.PrintY)), used);
        if (used > 0 &&
            !Device().DrawText(at.X, at.Y, std::u16string(advances.size(), u' '), advances))
            return false;
    }
    j.PrintX += j.PrintRightToLeft ? -width : width;
    j.PrintColumn = next;
    return true;
}

}  // namespace

MarkupScanner MarkupScannerPort{NoMarkupTag, NoMarkupPrescan, NoJobOpened, NoJobOpened};
MarkupPageRequest MarkupPage;

void ResetComposer() {
    Composer = ComposerState{};
    Markup = MarkupSwitches{};
    MarkupPage = MarkupPageRequest{};
    MarkupScannerPort = MarkupScanner{NoMarkupTag, NoMarkupPrescan, NoJobOpened, NoJobOpened};
}

void ClearPendingComposerText() {
    Composer.Pending.clear();
}

bool FlushComposer() {
    if (Composer.Pending.empty()) return true;
    const std::string pending = std::move(Composer.Pending);
    Composer.Pending.clear();
    return ComposePage(pending, Composer.PendingUtf8, false);
}

bool ComposePage(std::string_view input, bool utf8, bool partial) {
    std::string joined;
    if (!Composer.Pending.empty()) {
        joined = std::move(Composer.Pending);
        joined.append(input);
        Composer.Pending.clear();
        utf8 = Composer.PendingUtf8;
        input = joined;
    }
    const std::string_view text = input;
    PrintJobState& j = PrintJob;
    // Once the job is stopped from the keyboard, the pieces still coming are dropped too.
    if (j.KeyboardPolling && PrintHostPort.AbortKeyPressed()) return true;
    // The keyboard is read after every run and every tag (a picture or a barcode may take long
    // to draw), so that a job of marks without text between them stops at the abort key too.
    const auto stopped = [] {
        if (!PrintJob.KeyboardPolling) return false;
        PrintHostPort.PollKeyboard();
        return PrintHostPort.AbortKeyPressed();
    };
    size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        // A tag that began in an earlier piece goes on first.
        if (Markup.InsideTag) {
            i += MarkupScannerPort.RunTag(rest);
            if (stopped()) return true;
            continue;
        }
        if (partial && rest.find_first_of("\r\n") == std::string_view::npos &&
            rest.size() <= kMaxPendingText) {
            Composer.Pending.assign(rest);
            Composer.PendingUtf8 = utf8;
            return true;
        }
        size_t end = i;
        while (end < text.size() && !IsSpecial(static_cast<uint8_t>(text[end]), utf8)) ++end;
        // A run gives its last character to the combining mark after it, and
        // to the BS after it (overstrike).
        if (end > i && end < text.size() &&
            (text[end] == '\b' || StartsWithMark(text.substr(end), utf8)))
            --end;
        if (end > i) {
            if (!PrintRun(text.substr(i, end - i))) return false;
            if (stopped()) return true;
            i = end;
            continue;
        }
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (i + 1 < text.size() && text[i + 1] == '\b' && c >= 0x20 && c != '\b') {
            if (!EnsurePrintPage()) return false;
            i = PrintOverstrikeChar(text, i) + 1;
            continue;
        }
        switch (c) {
            case '\r':
                ResetPrintColumn();
                ++i;
                continue;
            case '\n':
                // A line end alone starts no page: a blank line that does not fit where the
                // last page ended would come out as an empty sheet.
                if (!EnsurePrintJob() || !PrintNewLine()) return false;
                ++i;
                continue;
            case '\f':
                ++i;
                // The page that the line count just ended is the one this
                // form feed ends: no empty page after it.
                if (j.PageState == 1 && j.BrokeByLength) {
                    j.BrokeByLength = false;
                    continue;
                }
                if (!EnsurePrintPage() || !EndPrintPage()) return false;
                continue;
            case '\b':
                BackspacePrintPosition();
                ++i;
                continue;
            case '\t':
                if (!Tab()) return false;
                ++i;
                continue;
            case 0x1C: {
                if (!EnsurePrintPage()) return false;
                // The column grid of a right-to-left job counts from the right margin.
                const double columnWidth = j.CharWidth * j.DpiX / 72;
                const int32_t offset =
                    static_cast<int32_t>(std::lround((j.PrintColumn - 1) * columnWidth));
                j.PrintX = j.PrintRightToLeft ? j.RightMargin - offset : j.LeftMargin + offset;
                ++i;
                while (i < text.size() && text[i] == ' ') {
                    const int32_t width = PrintTextWidth(" ", true, j.PrintColumn);
                    if (width < 0) return false;
                    // An underlined blank is a piece of rule: it is drawn.
                    const TextOrigin at =
                        TurnedTextOrigin(j.PrintRightToLeft ? j.PrintX - width : j.PrintX,
                                         static_cast<int32_t>(std::lround(j.PrintY)), width);
                    if (j.Underline && width > 0 &&
                        !Device().DrawText(at.X, at.Y, u" ", std::span<const int32_t>(&width, 1)))
                        return false;
                    j.PrintX += j.PrintRightToLeft ? -width : width;
                    ++j.PrintColumn;
                    ++i;
                }
                continue;
            }
            default:
                break;
        }
        if (Markup.Legacy && c == static_cast<uint8_t>(Markup.Trigger)) {
            ++i;
            // The trigger leads to a tag (the end of the block among them).
            if (i < text.size() && text[i] == '<') {
                i += MarkupScannerPort.RunTag(text.substr(i));
                if (stopped()) return true;
            }
            continue;
        }
        if (c == '<' && Markup.Tags) {
            size_t taken = 0;
            if (Markup.BlockMode == 1) {
                const size_t close = MatchListingEnd(text, i);
                taken = close == i ? 0 : MarkupScannerPort.RunTag(text.substr(i, close - i + 1));
            } else {
                taken = MarkupScannerPort.RunTag(text.substr(i));
            }
            if (taken > 0) {
                i += std::min(taken, text.size() - i);
                if (stopped()) return true;
                continue;
            }
        }
        size_t used = 0;
        const std::u16string cluster = NextCluster(text.substr(i), utf8, Markup.Entities, used);
        if (!PrintCluster(cluster)) return false;
        i += used == 0 ? 1 : used;
    }
    return true;
}

}  // namespace printing
