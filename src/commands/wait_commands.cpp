/*
 * Implements the script commands that send text or screen contents to the host, wait for text,
 * quiet or time, show the version and time, prompt the user, and write to the output file or
 * printer; AddWaitCommands enters each handler in the table by function code. Handlers read their
 * arguments from the FunctionCall, whose Position starts after the command word, and report
 * failure through call.Succeeded or DivertToErrorKey. Text meant for the host is left in
 * Interpreter.PendingSendText, replacing what was there, and ADD128 leaves a byte in
 * Interpreter.PendingInput. Status-row output saves the cursor state before StatusMode is turned
 * on and restores it afterwards.
 */
#include "commands/wait_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/screen_read_back.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/tick_clock.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace commands {

namespace {

// In WriteEscapedText this character followed by two characters that HexByte reads as a byte
// stands for that byte; all three are replaced by it.
constexpr char kDle = 0x10;
// The character-set form of text that is written as it is.
constexpr uint8_t kBytesUnchanged = 4;
// UTF-8 text, converted to the printer's character set.
constexpr uint8_t kPrintTextUtf8 = 3;
constexpr uint16_t kEsc = 27;
constexpr uint16_t kCr = 13;
constexpr uint16_t kKeyF1 = 315;
// Attribute selection for ordinary echoed text; the prompt selection below is used for the prompt
// itself and for bytes echoed in hex.
constexpr int32_t kNormalSelection = 4;
constexpr int32_t kPromptSelection = 5;

// A whole decimal word (blanks around it allowed); false when malformed.
bool DecimalWord(std::string_view text, int64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.size();
    while (end > i && text[end - 1] == ' ') --end;
    bool negative = false;
    // A sign with nothing after it, such as "  - ", fails at the next check.
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == end) return false;
    int64_t v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Checked after every digit, so v never grows past int64 and any magnitude above
        // 2147483647 fails; "-2147483648" is therefore refused too.
        if (v > 0x7FFFFFFF) return false;
    }
    // Example: "  -12 " trims to "-12" and gives -12.
    value = negative ? -v : v;
    return true;
}

// The characters of a screen rectangle, rows separated by a carriage return;
// the rectangle is clamped to the screen.
std::u16string ScreenText(CellRectangle r) {
    const auto& l = console::ConsoleLayer;
    // Clamping lets a rectangle that runs off the screen still read its visible part; one lying
    // wholly outside gives empty text.
    r.FirstColumn = std::max<int32_t>(r.FirstColumn, 1);
    r.LastColumn = std::min<int32_t>(r.LastColumn, console::Columns());
    r.FirstRow = std::max<int32_t>(r.FirstRow, 1);
    r.LastRow = std::min<int32_t>(r.LastRow, l.ScreenRows);
    std::u16string text;
    if (r.FirstColumn > r.LastColumn || r.FirstRow > r.LastRow) return text;
    // One row's worth of cells, reused for every row.
    std::vector<uint32_t> cells(static_cast<std::size_t>(r.LastColumn - r.FirstColumn + 1));
    for (int32_t row = r.FirstRow; row <= r.LastRow; ++row) {
        if (row != r.FirstRow) text.push_back(u'\r');
        // ReadCells answers how many cells it filled; the rest of the row is padded with blanks.
        const int32_t n = console::ReadCells(row, r.FirstColumn, static_cast<int32_t>(cells.size()),
                                             cells.data());
        std::u16string stored;
        for (int32_t k = 0; k < static_cast<int32_t>(cells.size()); ++k) {
            // Only the low 16 bits of a cell hold the character, and a zero character is read as a
            // blank.
            char16_t ch = k < n ? static_cast<char16_t>(cells[k] & 0xFFFF) : u' ';
            if (ch == 0) ch = u' ';
            stored.push_back(ch);
        }
        // The host gets the characters shown: no filler cells, no glyph codes of the window.
        text += console::StoredCharsToText(stored, true);
    }
    return text;
}

void SendCommand(FunctionCall& call, bool carriageReturn) {
    // The expanded line is scanned on from where the command word ended.
    call.Line = call.Line.substr(0, call.Position) +
                WideToUtf8(ExpandVariablesWide(Utf8ToWide(call.RestOfLine(call.Line.size()))));
    call.SkipBlanks();
    // A quoted first token is sent literally; anything else is read as screen coordinates.
    if (!call.AtEnd() && call.Line[call.Position] == '"') {
        Interpreter.PendingSendText = Utf8ToWide(call.NextToken());
    } else {
        CellRectangle r;
        const auto& l = console::ConsoleLayer;
        if (call.AtEnd()) {
            // No arguments sends the whole screen, rows joined by carriage returns.
            r = {1, console::Columns(), 1, l.ScreenRows};
        } else {
            // A separate call over the rest of the line, so ParseCoordinates starts at its
            // beginning.
            FunctionCall rest(call.RestOfLine());
            rest.Position = 0;
            if (!rest.ParseCoordinates(r)) {
                ShowMessage(MessageInvalidFunction);
                call.Succeeded = false;
                return;
            }
        }
        Interpreter.PendingSendText = ScreenText(r);
    }
    // The return is added only to text that was set by this call and only while the call still
    // counts as succeeded.
    if (carriageReturn && call.Succeeded) Interpreter.PendingSendText.push_back(u'\r');
}

void SendLineCommand(FunctionCall& call) {
    SendCommand(call, true);
}
void SendNoReturnCommand(FunctionCall& call) {
    SendCommand(call, false);
}

void WaitForCommand(FunctionCall& call) {
    std::string text = call.NextToken();
    // Matching text is kept upper-cased and cut to 255 characters, and it is set even when the
    // seconds word turns out invalid.
    UpperCaseAscii(text);
    CommandServices.SetWaitForText(text.substr(0, 255));
    const std::string seconds = call.NextToken();
    if (seconds.empty()) {
        // A full day ahead: no time-out.
        CommandServices.SetWaitForDeadline(console::BiosTicks() + console::TicksPerDay);
        return;
    }
    const NumberWord n = ParseNumberWord(seconds);
    if (!n.Ok) {
        call.Succeeded = false;
        return;
    }
    // Seconds become clock ticks at 18.2 a second: 5 seconds gives 91 ticks.
    const int64_t ticks = std::llround(static_cast<double>(n.Value) * 18.2);
    CommandServices.SetWaitForDeadline(console::DeadlineAfterTicks(ticks));
}

void WaitQuietCommand(FunctionCall& call) {
    const NumberWord n = ParseNumberWord64(call.NextToken());
    if (!n.Ok) {
        // An invalid word still starts a quiet wait, with zero, before the call fails.
        CommandServices.StartQuietWait(0);
        call.Succeeded = false;
        return;
    }
    CommandServices.StartQuietWait(static_cast<uint32_t>(n.Value));
}

// WAIT: tenths of a second, ended early by the abort key.
void WaitCommand(FunctionCall& call) {
    call.SkipBlanks();
    int64_t tenths = 0;
    // A malformed count shows a message and returns without marking the call failed.
    if (!DecimalWord(call.RestOfLine(80), tenths)) {
        ShowMessage(MessageInvalidFunction);
        return;
    }
    // Waits longer than five seconds get the status line redrawn afterwards.
    if (tenths > 50) CommandServices.MarkStatusLineDirty();
    if (tenths <= 0) return;
    // Tenths become ticks at 1.8 a tenth: 10 tenths gives 18 ticks.
    const int32_t deadline = console::DeadlineAfterTicks(std::llround(tenths * 1.8));
    // At least one turn is yielded; the abort key ends the wait at the next turn.
    do {
        CommandServices.WaitTurn();
        if (CommandServices.AbortRequested()) return;
    } while (!console::DeadlinePassed(deadline));
}

// SLEEP: until the time of day, the clock shown on the status row.
void SleepCommand(FunctionCall& call) {
    const int32_t hour = call.ParseIntAt();
    const int32_t minute = call.ParseIntAt();
    const int32_t second = call.ParseIntAt();
    int lastShown = -1;
    auto& l = console::ConsoleLayer;
    for (;;) {
        CommandServices.WaitTurn();
        if (CommandServices.AbortRequested()) break;
        uint16_t h = 0, m = 0, s = 0, ms = 0;
        console::GetTime(h, m, s, ms);
        // The hour must match exactly while minutes and seconds only need to be reached: for
        // 14:30:00, 14:59 ends the wait but 15:00 waits until 14:30 comes round again.
        if (h == hour && minute * 60 + second <= m * 60 + s) break;
        // The clock is redrawn only when the second changes, not on every turn.
        if (s != lastShown) {
            lastShown = s;
            char clock[16];
            std::snprintf(clock, sizeof clock, "%2u:%02u:%02u", static_cast<unsigned>(h),
                          static_cast<unsigned>(m), static_cast<unsigned>(s));
            // Order matters: the cursor is saved before StatusMode is set and restored before it
            // is cleared, and the window is repainted after.
            const console::KeepSavedCursorState keep;
            console::SaveCursorState();
            l.StatusMode = true;
            console::GotoRowCol(l.StatusRow, 40);
            console::WriteString(clock);
            console::RestoreCursorState();
            l.StatusMode = false;
            CommandServices.RepaintWindow();
        }
    }
    // The status row no longer holds the clock once the sleep ends, by time or abort.
    CommandServices.MarkStatusLineDirty();
}

void VersionCommand(FunctionCall&) {
    ui::LangMessageBoxShort(console::globals.VersionText);
}

void VersionReplyCommand(FunctionCall& call) {
    std::string number;
    // Only digits and dots are kept from the version string.
    for (char c : std::string_view(console::kVersionNumber))
        if ((c >= '0' && c <= '9') || c == '.') number.push_back(c);
    call.SetReply(number);
}

void TimeCommand(FunctionCall& call) {
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    console::GetTime(h, m, s, ms);
    char text[16];
    // Each field is taken modulo 100 so the text always fits two digits per field.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(h % 100),
                  static_cast<unsigned>(m % 100), static_cast<unsigned>(s % 100));
    call.SetReply(text);
}

void PromptReplyCommand(FunctionCall& call) {
    const std::u16string caption = Utf8ToWide(call.NextToken());
    const std::u16string label = Utf8ToWide(call.NextToken());
    std::u16string typed;
    // Cancelling the prompt diverts to the error key and leaves PendingSendText as it was.
    if (ui::StringInputPrompt(caption, label, typed, u""))
        Interpreter.PendingSendText = typed;
    else
        call.DivertToErrorKey();
}

void CalcCommand(FunctionCall&) {
    CommandServices.CalculatorPrompt();
}

void MessageCommand(FunctionCall& call) {
    // The text starts at the second character after the command word.
    const std::size_t start = std::min(call.Position + 1, call.Line.size());
    // The line is UTF-8; the box shows text in the system's code page.
    ui::LangMessageBoxShort(console::SystemFromUtf8(call.Line.substr(start)));
}

// The text after the command word, from its second character on.
std::string TextAfterWord(const FunctionCall& call) {
    const std::size_t start = std::min(call.Position + 1, call.Line.size());
    return call.Line.substr(start);
}

void WriteCommand(FunctionCall& call) {
    // To the output file, unexpanded; WriteEscapedText fails when no output file is open.
    if (!WriteEscapedText(call, TextAfterWord(call), false, 3)) call.Succeeded = false;
}
// WRITELINE and PRINTLINE give their text with its variables filled in, WRITE as typed.
void WriteLineCommand(FunctionCall& call) {
    if (!WriteEscapedText(call, ExpandVariablesUtf8(TextAfterWord(call)) + "\r\n", false, 3))
        call.Succeeded = false;
}
void PrintLineCommand(FunctionCall& call) {
    // Same as WRITELINE but to the printer, so no output file is needed.
    if (!WriteEscapedText(call, ExpandVariablesUtf8(TextAfterWord(call)) + "\r\n", true, 3))
        call.Succeeded = false;
}

// PRINTER-SETUP alone: characters typed straight to the printer until F1.
void PrinterSetupPrompt() {
    auto& l = console::ConsoleLayer;
    const console::KeepSavedCursorState keep;
    console::SaveCursorState();
    l.StatusMode = true;
    console::GotoRowCol(l.StatusRow, 1);
    l.AttrSelection = kPromptSelection;
    console::WriteString(console::GetMessageText(MessagePrinterSetup, true));
    console::ClrEol();
    // A character typed beyond ASCII is shown as itself and converted whole to the printer's
    // set; a control and bytes that form no character are shown in hex and sent as they are.
    for (;;) {
        const TypedChar typed = CommandServices.ReadTypedChar(KeySource::Keyboard);
        // Only F1 or the abort key ends the prompt; other non-character keys are ignored by the
        // next line.
        if ((!typed.IsChar && typed.Code == kKeyF1) || CommandServices.AbortRequested()) break;
        if (!typed.IsChar) continue;
        // Past column 78, the echo area from column 36 is cleared and reused.
        if (l.CursorCol > 78) {
            console::GotoRowCol(l.StatusRow, 36);
            console::ClrEol();
        }
        // A formed character above ASCII is UTF-8 encoded, echoed as itself, and written in the
        // printer-conversion form; a failed write ends the prompt.
        if (typed.Code >= 0x80 && typed.Unformed.empty()) {
            std::string bytes;
            console::AppendUtf8(static_cast<char32_t>(typed.Code), bytes);
            l.AttrSelection = kNormalSelection;
            console::WriteScreenUnits(console::Utf8ToWide(bytes));
            if (!CommandServices.WriteOutputLine(true, bytes, kPrintTextUtf8)) break;
            continue;
        }
        // Otherwise a single byte, or the raw bytes that formed no character, are sent one at a
        // time.
        const std::string bytes = typed.Unformed.empty()
                                      ? std::string(1, static_cast<char>(typed.Code))
                                      : typed.Unformed;
        bool written = true;
        for (const char c : bytes) {
            const auto byte = static_cast<uint8_t>(c);
            // Printable ASCII echoes as itself; any other byte echoes as two hex digits in the
            // prompt attribute.
            if (byte >= ' ' && byte <= '~') {
                l.AttrSelection = kNormalSelection;
                console::WriteString(std::string(1, c));
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte));
                l.AttrSelection = kPromptSelection;
                console::WriteString(hex);
            }
            // Each byte is written alone in form 1; the first failed write ends the prompt.
            if (!CommandServices.WriteOutputLine(true, std::string(1, c), 1)) {
                written = false;
                break;
            }
        }
        if (!written) break;
    }
    EndStatusPrompt();
}

void PrinterSetupCommand(FunctionCall& call) {
    call.SkipBlanks();
    // Without arguments the interactive prompt runs; otherwise the expanded rest of the line goes
    // to the printer with escapes.
    if (call.AtEnd()) {
        PrinterSetupPrompt();
        return;
    }
    if (!WriteEscapedText(call, ExpandVariablesUtf8(call.RestOfLine(call.Line.size())), true, 3))
        call.Succeeded = false;
}

void Add128Command(FunctionCall&) {
    // The cursor state is restored before the status prompt opens.
    console::RestoreCursorState();
    const uint8_t b = PromptFuncKey(true);
    // The byte answered by the prompt becomes the next input.
    Interpreter.PendingInput = std::string(1, static_cast<char>(b));
}

}  // namespace

bool WriteEscapedText(FunctionCall& call, std::string_view text, bool toPrinter, uint8_t mode) {
    // Output-file writes need an open file; printer writes skip this check.
    if (!toPrinter && !CommandServices.OutputFileOpen()) {
        DivertOrShowMessage(call, MessageNoOutputFile);
        return false;
    }
    // With no escape character the whole text goes in a single write.
    if (text.find(kDle) == std::string_view::npos) {
        if (CommandServices.WriteOutputLine(toPrinter, text, mode)) return true;
        call.DivertToErrorKey();
        return false;
    }
    // The text between escapes goes whole, so that its characters are converted whole; an
    // escaped byte is written as that very byte.
    auto write = [&](std::string_view piece, uint8_t form) {
        if (piece.empty() || CommandServices.WriteOutputLine(toPrinter, piece, form)) return true;
        call.DivertToErrorKey();
        return false;
    };
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        uint8_t value = 0;
        // An escape character not followed by a valid hex byte stays in the text as an ordinary
        // character.
        if (text[i] != kDle || !HexByte(text.substr(i + 1), value)) {
            ++i;
            continue;
        }
        const char byte = static_cast<char>(value);
        // The run before the escape is flushed first to keep order: "ab", DLE, "0D", "cd" writes
        // "ab", then byte 0x0D unchanged, then "cd".
        if (!write(text.substr(run, i - run), mode) ||
            !write(std::string_view(&byte, 1), kBytesUnchanged))
            return false;
        i += 3;
        run = i;
    }
    // Also writes the whole text when every escape character was left in place as ordinary text.
    return write(text.substr(run), mode);
}

uint8_t PromptFuncKey(bool add128) {
    BeginStatusPrompt();
    console::WriteString(console::GetMessageText(MessageFuncPrompt, true));
    auto& l = console::ConsoleLayer;
    // Moves the cursor two columns back from the end of the prompt text, but never before column
    // 1.
    console::GotoRowCol(l.StatusRow, std::max<int32_t>(1, l.CursorCol - 2));
    const uint16_t key = CommandServices.ReadCharKey();
    // Only keys from a blank to 255 are echoed.
    if (key >= ' ' && key < 256) console::WriteString(std::string(1, static_cast<char>(key)));
    uint8_t result = 0;
    if (add128) {
        // The key plus 128, kept to a byte: 'A' (65) gives 193, and 200 gives 72.
        result = static_cast<uint8_t>((key + 128) & 0xFF);
    } else if (key == kCr) {
        result = 128;
    } else {
        // Any other key is transmitted after a 0x02 byte, and the answer is then 13.
        const char sent[2] = {0x02, static_cast<char>(key)};
        (void)CommandServices.TransmitString(std::string_view(sent, 2), 4);
        result = 13;
    }
    EndStatusPrompt();
    return result;
}

uint16_t ComposePrompt(std::u16string_view text) {
    BeginStatusPrompt();
    auto& l = console::ConsoleLayer;
    if (!text.empty()) {
        // All but the last unit are written plainly and the last with the current attribute,
        // leaving the cursor after the prompt.
        console::WriteScreenUnits(text.substr(0, text.size() - 1));
        console::WriteWideCharAttr(text.back(), static_cast<uint8_t>(l.AttrSelection));
    }
    // A key code drops the mark of a key played from a macro; a typed character keeps its own
    // number (one past the BMP has no place in the 16-bit answer and is read as no character).
    const TypedChar typed = CommandServices.ReadTypedChar(KeySource::MacroOrKeyboard);
    const auto key = static_cast<uint16_t>(
        !typed.IsChar ? typed.Code & 0x7FFF : typed.Code <= 0xFFFF ? typed.Code : 0xFFFD);
    // Esc and CR are not echoed, nor is any code from 0xD800 up, which includes the 0xFFFD used
    // above.
    if (key != kEsc && key != kCr && key < 0xD800)
        console::WriteWideCharAttr(static_cast<char16_t>(key),
                                   static_cast<uint8_t>(l.AttrSelection));
    EndStatusPrompt();
    return key;
}

bool PromptForKey(std::string_view prompt, uint16_t& key) {
    BeginStatusPrompt();
    console::WriteString(prompt.substr(0, 255));
    key = CommandServices.ReadKeyCode();
    EndStatusPrompt();
    // Only Esc counts as cancelling; any other key is returned as chosen.
    return key != kEsc;
}

void AddWaitCommands(CommandHandlerTable& t) {
    t.ByCode[FunctionCodeOf("SEND")] = SendLineCommand;
    t.ByCode[FunctionCodeOf("SEND/N")] = SendNoReturnCommand;
    t.ByCode[FunctionCodeOf("WAITFOR")] = WaitForCommand;
    // WF shares the WAITFOR handler; a name whose code repeats would keep the last handler
    // assigned.
    t.ByCode[FunctionCodeOf("WF")] = WaitForCommand;
    t.ByCode[FunctionCodeOf("WAITQUIET")] = WaitQuietCommand;
    t.ByCode[FunctionCodeOf("WAIT")] = WaitCommand;
    t.ByCode[FunctionCodeOf("SLEEP")] = SleepCommand;
    t.ByCode[FunctionCodeOf("VERSION")] = VersionCommand;
    t.ByCode[FunctionCodeOf("VERSION/S")] = VersionReplyCommand;
    t.ByCode[FunctionCodeOf("TIME")] = TimeCommand;
    t.ByCode[FunctionCodeOf("PROMPT/S")] = PromptReplyCommand;
    t.ByCode[FunctionCodeOf("CALC")] = CalcCommand;
    t.ByCode[FunctionCodeOf("MESSAGE")] = MessageCommand;
    t.ByCode[FunctionCodeOf("WRITE")] = WriteCommand;
    t.ByCode[FunctionCodeOf("WRITELINE")] = WriteLineCommand;
    t.ByCode[FunctionCodeOf("PRINTLINE")] = PrintLineCommand;
    t.ByCode[FunctionCodeOf("PRINTER-SETUP")] = PrinterSetupCommand;
    t.ByCode[FunctionCodeOf("ADD128")] = Add128Command;
}

}  // namespace commands
