/*
 * Carries out the host's status-line sequences: status text sent by the host, switching the status
 * line off or on, Wyse function-key labels, and the column insert and delete that share their
 * final bytes. Each handler reads its bytes from the executor's text of the sequence just
 * recognised and turns them into status-line characters. It hands them to the console, then sets
 * StatusLineDirty so the receive loop knows the line changed. ESC [ 1 $ } hands its sequence back
 * with a collecting state, so the bytes that follow are gathered as status text.
 */
#include "emulation/operations/status_line_operations.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/status_line.h"
#include "console/text/utf8.h"
#include "emulation/operations/term_executor.h"
#include "emulation/parser/recogniser.h"
#include "emulation/receive_loop.h"
#include "emulation/text/host_text.h"

namespace emulation {

namespace {

using console::ConsoleLayer;

constexpr uint8_t kCollectStatusText = 7;
constexpr int32_t kLabelLine = 132;

std::string_view Sequence() {
    const auto& t = TermExecutor.SequenceText;
    return {reinterpret_cast<const char*>(t.data()), t.size()};
}

// The intermediate byte, just before the final one; 0 for a sequence of fewer than two bytes.
uint8_t ByteBeforeFinal() {
    const std::string_view s = Sequence();
    return s.size() >= 2 ? static_cast<uint8_t>(s[s.size() - 2]) : 0;
}

// Host bytes as status-line characters, read in the host's character set; a
// control byte shows as a blank.
std::u16string StatusChars(std::string_view bytes) {
    std::u16string text = console::Utf8ToWide(HostTextToUtf8(bytes));
    for (char16_t& c : text)
        if (c < 0x20 || c == 0x7F) c = u' ';
    return text;
}

// The bytes from 1-based position first to the byte before the final one.
std::string_view StringData(int64_t first) {
    const std::string_view s = Sequence();
    // A position below 1 counts as 1. For a 6-byte sequence and first 3, the result is bytes 3 to
    // 5. A first at or past the final byte gives nothing.
    const size_t from = first < 1 ? 0 : static_cast<size_t>(first - 1);
    if (s.empty() || from >= s.size() - 1) return {};
    return s.substr(from, s.size() - 1 - from);
}

void StatusLineChanged() {
    ReceiveLoop.StatusLineDirty = true;
}

void HostStatusTextOp(TermOp op, const TermOpParams& p) {
    std::u16string text = StatusChars(StringData(p[0]));
    // The TV form's text ends with one more blank.
    if (op == OpTvStatusText) text.push_back(u' ');
    console::SetHostStatusText(text);
    ConsoleLayer.HostStatusActive = true;
    StatusLineChanged();
}

// The text between the opening ESC [ 1 $ } and either closing form.
void HostStatusLineEndOp(TermOp, const TermOpParams&) {
    std::string_view s = Sequence();
    // Everything up to the first '}' is the opening, and with no '}' the text is empty; at most
    // one closing form is cut, the longer one tried first.
    const size_t open = s.find('}');
    s = open == std::string_view::npos ? std::string_view{} : s.substr(open + 1);
    for (std::string_view close : {std::string_view("\x1b[0$}"), std::string_view("\x1b[$}")}) {
        if (s.size() >= close.size() && s.substr(s.size() - close.size()) == close) {
            s.remove_suffix(close.size());
            break;
        }
    }
    console::SetHostStatusText(StatusChars(s));
    StatusLineChanged();
}

int32_t CountOf(const TermOpParams& p) {
    // A count of 0 or below means 1, and larger counts stop at 255.
    return p[0] < 1 ? 1 : static_cast<int32_t>(std::min<int64_t>(p[0], 255));
}

void CsiBraceRightOp(TermOp, const TermOpParams& p) {
    const uint8_t intermediate = ByteBeforeFinal();
    if (intermediate == '\'') {
        console::InsertColumns(CountOf(p));
    } else if (intermediate == '$' && p[0] == 1 && ConsoleLayer.HostStatusActive) {
        SeqBuffer = TermExecutor.SequenceText;
        EmulatorState.TwoStepState = kCollectStatusText;
    }
}

void CsiTildeRightOp(TermOp, const TermOpParams& p) {
    const uint8_t intermediate = ByteBeforeFinal();
    if (intermediate == '\'') {
        console::DeleteColumns(CountOf(p));
        return;
    }
    if (intermediate != '$') return;
    // 0 turns the status line off, 1 turns it on without the host's text, and 2 turns it on with
    // it; any other value changes nothing and leaves the line unmarked.
    switch (p[0]) {
        case 0:
            commands::Settings.StatusLine = 0;
            console::ClearHostStatusText();
            break;
        case 1:
            commands::Settings.StatusLine = 1;
            ConsoleLayer.HostStatusActive = false;
            console::ClearHostStatusText();
            break;
        case 2:
            commands::Settings.StatusLine = 1;
            ConsoleLayer.HostStatusActive = true;
            break;
        default:
            return;
    }
    StatusLineChanged();
}

// A Wyse function-key label: its slot of a 132-column label line.
void WyseLabelTextOp(TermOp, const TermOpParams&) {
    const std::string_view s = Sequence();
    if (s.size() < 3) return;
    const auto key = static_cast<uint8_t>(s[2]);
    if (key < 0x30 || key > 0x3F) return;
    // Keys '0' to '?' give slots 0 to 15.
    const int32_t n = key - '0';
    int32_t first = 0;
    int32_t last = 0;
    // At 80 columns or fewer each key has ten columns (key 1: 11 to 20). Wider screens split 132
    // columns into sixteenths (key 1: 10 to 17). A slot ending past column 132 leaves the line
    // unchanged.
    if (console::Columns() <= 80) {
        first = n * 10 + 1;
        last = first + 9;
    } else {
        first = (n * kLabelLine) / 16 + 2;
        last = ((n + 1) * kLabelLine) / 16 + 1;
    }
    if (last > kLabelLine) return;
    std::string_view label = s.substr(3);
    if (!label.empty() && label.back() == '\r') label.remove_suffix(1);
    // The label is laid over the host text already shown, padded or cut to 132 columns; text
    // longer than the slot is cut and a shorter one is blank-filled.
    std::u16string line =
        console::StatusLine.HostTextSet ? console::StatusLine.HostStatusText : std::u16string();
    line.resize(kLabelLine, u' ');
    const std::u16string text = StatusChars(label);
    for (int32_t c = first; c <= last; ++c) {
        const auto i = static_cast<size_t>(c - first);
        line[static_cast<size_t>(c - 1)] = i < text.size() ? text[i] : u' ';
    }
    console::SetHostStatusText(line);
    ConsoleLayer.HostStatusActive = true;
    StatusLineChanged();
}

constexpr TermOpBinding kBindings[] = {
    {OpHostStatusText, HostStatusTextOp},       {OpTvStatusText, HostStatusTextOp},
    {OpHostStatusLineEnd, HostStatusLineEndOp}, {OpWyseLabelText, WyseLabelTextOp},
    {OpCsiBraceRight, CsiBraceRightOp},         {OpCsiTildeRight, CsiTildeRightOp},
};

}  // namespace

std::span<const TermOpBinding> StatusLineOperationBindings() {
    return kBindings;
}

void RegisterStatusLineOperations() {
    // Registration and StatusLineOperationBindings read the same table, so both always agree.
    for (const TermOpBinding& b : kBindings) RegisterTermOp(b.Op, b.Handler);
}

}  // namespace emulation
