#include "emulation/channels/capture.h"

#include <algorithm>
#include <string>

#include "commands/command_support.h"
#include "commands/host_files.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "emulation/receive_loop.h"
#include "emulation/text/charsets.h"
#include "emulation/types/emulator_state.h"
#include "printing/print_interface.h"
#include "ui/message_box.h"

namespace emulation {

CaptureUnitState CaptureUnit;

namespace {

constexpr uint16_t kMessageCaptureError = 3467;
constexpr uint8_t kCaptureMemory = 1;
constexpr uint8_t kCaptureFile = 3;
constexpr size_t kLongestWidth = 77;
constexpr size_t kPrintPiece = 255;
constexpr uint8_t kTextFormUtf8 = 3;

// The fixed-width form: two digits give the width, the third character
// whether a line end follows; a width that is short or not digits is 0.
void FixedWidth(std::u16string& line, bool& wantLineEnd) {
    size_t width = 0;
    if (line.size() >= 2 && line[0] >= u'0' && line[0] <= u'9' && line[1] >= u'0' && line[1] <= u'9')
        width = std::min<size_t>(static_cast<size_t>((line[0] - u'0') * 10 + (line[1] - u'0')),
                                 kLongestWidth);
    wantLineEnd = line.size() >= 3 && line[2] == u'Y';
    line.erase(0, std::min<size_t>(3, line.size()));
    line.resize(width, u' ');
}

void LineToMemory(std::u16string line, bool lineEnd) {
    auto& f = commands::HostFiles;
    bool wantLineEnd = true;
    if (f.CaptureFixedWidth) FixedWidth(line, wantLineEnd);
    if (line.size() + f.CaptureBuffer.size() + 2 > commands::CaptureBufferSize)
        commands::CaptureBlockAppend();
    // A line longer than the buffer goes on in the next blocks.
    for (char16_t c : line) commands::CaptureByte(static_cast<uint8_t>(c & 0xFF));
    // A coded line ends in its own sequence mark; a line end would be data.
    if (lineEnd && wantLineEnd && !f.CaptureCoded) {
        commands::CaptureByte('\r');
        commands::CaptureByte('\n');
    }
}

// Pieces of at most kPrintPiece bytes that do not split a UTF-8 character.
bool PrintInPieces(std::string_view text) {
    while (!text.empty()) {
        size_t n = std::min(text.size(), kPrintPiece);
        while (n < text.size() && n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
        if (n == 0) n = std::min(text.size(), kPrintPiece);
        if (!printing::PrintString(text.substr(0, n), kTextFormUtf8, false, false)) return false;
        text.remove_prefix(n);
    }
    return true;
}

bool LineToDevice(const std::u16string& line, bool lineEnd, uint8_t mode) {
    // Cells hold line graphics in the window's private codes; a file or a
    // printer gets the box-drawing characters they stand for.
    std::string text = commands::WideToUtf8(MapPrivateUseChars(line));
    if (lineEnd) text += "\r\n";
    if (mode == kCaptureFile) return commands::WriteOutputBytes(text);
    return PrintInPieces(text);
}

}  // namespace

void ResetCaptureUnit() {
    CaptureUnit = CaptureUnitState{};
    console::ConsoleLayer.Capturing = false;
}

void ClearCaptureLine() {
    CaptureUnit.Line.clear();
    CaptureUnit.Controls.clear();
    CaptureUnit.Row = 0;
}

namespace {

// The pending line ends because the cursor left its row: a line of characters with its line end;
// one of captured controls alone (a cursor move among them) runs on into the next.
void FlushForAnotherRow() {
    auto& c = CaptureUnit;
    if (c.Row != 0 && c.Row != console::ConsoleLayer.CursorRow) FlushCaptureLine(!c.Line.empty());
}

// The line's cells with the captured controls before the positions they arrived at.
std::u16string TakeLine() {
    auto& c = CaptureUnit;
    if (c.Controls.empty()) return std::move(c.Line);
    std::stable_sort(c.Controls.begin(), c.Controls.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::u16string line;
    line.reserve(c.Line.size() + c.Controls.size());
    size_t next = 0;
    for (size_t i = 0; i < c.Line.size(); ++i) {
        while (next < c.Controls.size() && c.Controls[next].first <= i)
            line += c.Controls[next++].second;
        line += c.Line[i];
    }
    for (; next < c.Controls.size(); ++next) line += c.Controls[next].second;
    return line;
}

}  // namespace

void CaptureChars(const char16_t* units, int32_t count) {
    auto& c = CaptureUnit;
    const auto& l = console::ConsoleLayer;
    FlushForAnotherRow();
    // A repeat count or a cursor beyond the screen never stretches the line
    // past the screen's width.
    const int32_t width = std::max<int32_t>(l.ScreenWidth, 1);
    // Cells past the last column (the filler of a wide character that took the last cell) are
    // not on the row: put in the last place, they would overwrite the character there.
    if (l.CursorCol > width) return;
    const int32_t col = std::max<int32_t>(l.CursorCol, 1);
    const int32_t n = std::clamp<int32_t>(count, 0, width - col + 1);
    const size_t end = static_cast<size_t>(col - 1 + n);
    if (c.Line.size() < end) c.Line.resize(end, u' ');
    std::copy(units, units + n, c.Line.begin() + (col - 1));
    c.Row = l.CursorRow;
}

void FlushCaptureLine(bool lineEnd) {
    auto& c = CaptureUnit;
    const uint8_t mode = commands::HostFiles.CaptureMode;
    if (c.Row == 0 || mode == 0) {
        ClearCaptureLine();
        return;
    }
    std::u16string line = TakeLine();
    ClearCaptureLine();
    if (mode == kCaptureMemory) {
        LineToMemory(std::move(line), lineEnd);
        return;
    }
    if (!LineToDevice(line, lineEnd, mode)) {
        commands::HostFiles.CaptureMode = 0;
        CaptureModeChanged();
        ui::LangMessageBoxShort(console::GetMessageText(kMessageCaptureError, true));
    }
}

void CaptureModeChanged() {
    console::ConsoleLayer.Capturing = commands::HostFiles.CaptureMode != 0;
    ClearCaptureLine();
}

void StopCapture() {
    commands::HostFiles.CaptureMode = 0;
    CaptureModeChanged();
}

void CaptureControl(uint8_t control) {
    if (commands::HostFiles.CaptureMode == 0) return;
    // Controls captured as characters: the host's own CR and LF end the
    // line, where the captured line would otherwise end in CR LF.
    if ((control == 10 || control == 13) && commands::Settings.CaptureCtrlMode == 1) {
        CaptureUnit.Line.push_back(static_cast<char16_t>(control));
        CaptureUnit.Row = console::ConsoleLayer.CursorRow;
        FlushCaptureLine(false);
        return;
    }
    if (CaptureUnit.Row == 0) return;
    if (control == 10) FlushCaptureLine(true);
    if (control == 0) FlushCaptureLine(false);
}

void CaptureReceivedControls(std::string_view bytes, bool sequence, int32_t row, int32_t col) {
    const uint8_t mode = commands::Settings.CaptureCtrlMode;
    if (commands::HostFiles.CaptureMode == 0 || (mode != 1 && mode != 2) || bytes.empty()) return;
    const auto b = static_cast<uint8_t>(bytes[0]);
    if (sequence || b == 0x1B) {
        if (mode != 1) return;
    } else if (b >= 0x20 || b == 9 || b == 10 || b == 13) {
        return;  // DEL and the C1 controls stay out of the text; line ends and tabs are taken apart
    }
    auto& c = CaptureUnit;
    const auto& l = console::ConsoleLayer;
    if (c.Row != 0 && c.Row != row) FlushCaptureLine(!c.Line.empty());
    // The pending-wrap position counts as the place after the last column.
    const int32_t width = std::max<int32_t>(l.ScreenWidth, 1);
    const auto at = static_cast<size_t>(std::clamp<int32_t>(col, 1, width + 1) - 1);
    for (const char byte : bytes) c.Controls.emplace_back(at, static_cast<uint8_t>(byte));
    c.Row = row;
}

bool CaptureTab() {
    if (commands::HostFiles.CaptureMode == 0) return false;
    auto& l = console::ConsoleLayer;
    FlushForAnotherRow();
    if (l.CursorCol > l.ScreenWidth && EmulatorState.WrapStyle == kWrapDeferred) {
        FlushCaptureLine(false);
        console::WriteString("\r\n");
    }
    const char16_t tab = u'\t';
    CaptureChars(&tab, 1);
    // The blank stands for the HT on the screen only: the console must not
    // capture it over the HT.
    const bool capturing = l.Capturing;
    l.Capturing = false;
    WriteRepeatedChar(' ', 1, 0, false, false);
    l.Capturing = capturing;
    return true;
}

}  // namespace emulation
