/*
 * Dials and hangs up a modem through ModemDial, a set of function pointers that ModemDialDefaults
 * fills from the command services, the console and the comm interface. DialModem first checks and
 * stores its arguments in Settings. It then repeats one cycle: drain pending input, send ATV1E1
 * and expect OK, send the ATD command, and read lines until a result. A retry word starts another
 * cycle after the stored pause. HangUpModem sends the escape and then ATH, expecting each echo and
 * OK in turn. Both read through ReadModemLineUntil, which pumps WaitTurn and checks for abort on
 * every turn, and both finish by clearing the quiet line.
 */
#include "commands/modem_dialler.h"

#include <algorithm>
#include <cctype>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "console/tick_clock.h"

namespace commands {

// The global port every function here calls through, so replacing one slot redirects that step for
// dialling and hanging up alike.
ModemDialPort ModemDial = ModemDialDefaults();

namespace {

// The cap on a stored modem line and on each of DialModem's three arguments.
constexpr size_t kLineMax = 80;
// "ATD" plus an 80-character number: 3 + 80 = 83, so the longest accepted number is never cut.
constexpr size_t kDialCommandMax = 83;
constexpr int32_t kStatusColumn = 40;
// Turned into ticks by integer division: 500 * 18 / 1000 = 9 ticks.
constexpr uint32_t kDialPauseMs = 500;

// Whole-line match, so a line such as "OK " with a trailing blank does not count.
bool IsOk(const std::string& line) {
    return line == "OK" || line == "0";
}

// Whole-line match against the listed words and digits; any other line ends the retry loop in
// DialModem.
bool IsRetry(const std::string& line) {
    static constexpr std::string_view kWords[] = {"NO CARRIER", "3", "BUSY",       "7",
                                                  "NO ANSWER",  "8", "NO DIALTONE"};
    return std::find(std::begin(kWords), std::end(kWords), line) != std::end(kWords);
}

bool IsConnected(const std::string& line) {
    // A prefix match accepts lines such as "CONNECT 9600"; the digits must match exactly.
    return line == "1" || line == "5" || line == "10" || line.rfind("CONNECT", 0) == 0;
}

bool IsEcho(const std::string& line) {
    // Any line starting with AT counts, so the modem's echo of ATV1E1, ATD... or ATH is
    // recognised.
    return line.rfind("AT", 0) == 0;
}

// A decimal count; empty counts as 0.
bool DecimalCount(std::string_view text, uint32_t& value) {
    // The bound is checked before each multiply, so value stays at most 65535 * 10 + 9 and never
    // overflows. The final test keeps the uint16 casts exact: "70000" fails and "" gives 0.
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 0xFFFF) return false;
        value = value * 10 + uint32_t(c - '0');
    }
    return value <= 0xFFFF;
}

void Report(uint16_t id, std::string_view after) {
    // A defined error-key macro takes the place of the message box.
    if (!ModemDial.RunErrorKeyMacro()) ModemDial.ShowStatusMessage(id, after);
}

// Waits the ticks, pumping, until they pass or the user aborts.
void WaitTicks(int64_t ticks) {
    // An abort ends the wait early without a signal; callers check AbortRequested afterwards.
    const int32_t deadline = console::DeadlineAfterTicks(ticks);
    while (!console::DeadlinePassed(deadline)) {
        ModemDial.WaitTurn();
        if (ModemDial.AbortRequested()) return;
    }
}

}  // namespace

ModemDialPort ModemDialDefaults() {
    ModemDialPort p;
    p.Send = [](std::string_view text) { return CommandServices.TransmitString(text, 4); };
    p.ReadChar = [] {
        // -1 when nothing is ready, so ReadModemLineUntil keeps pumping and checking its deadline
        // instead of blocking.
        return connections::CommInputReady(0) ? connections::CommReadChar(true, false) : -1;
    };
    p.WaitTurn = [] { CommandServices.WaitTurn(); };
    p.AbortRequested = [] { return CommandServices.AbortRequested(); };
    p.ReceiveOnce = [] { CommandServices.ReceiveOnce(); };
    p.ShowLine = [](std::string_view line) {
        console::WriteString(line);
        console::WriteCharCtl(13);
        console::WriteCharCtl(10);
    };
    // The default does nothing.
    p.SetQuietLine = [](bool) {};
    p.RunErrorKeyMacro = [] { return InterpreterHooks.RunErrorKeyMacro(); };
    p.ShowStatusMessage = [](uint16_t id, std::string_view after) {
        auto& l = console::ConsoleLayer;
        // The command line keeps the cursor's place on the screen in the saved state, also when
        // the report comes before the dialler has given the screen back.
        const console::KeepSavedCursorState keep;
        console::SaveCursorState();
        console::GotoRowCol(l.StatusRow, 1);
        ShowMessage(id, after);
        console::RestoreCursorState();
    };
    p.WriteStatusMessage = [](int32_t column, uint16_t id) {
        auto& l = console::ConsoleLayer;
        // Status mode is on only for this one write.
        l.StatusMode = true;
        console::GotoRowCol(l.StatusRow, column);
        console::WriteString(console::GetMessageText(id, true));
        l.StatusMode = false;
    };
    p.SaveCursorState = console::SaveCursorState;
    p.RestoreCursorState = console::RestoreCursorState;
    p.MarkStatusLineDirty = [] { CommandServices.MarkStatusLineDirty(); };
    return p;
}

bool ReadModemLine(std::string& line, int32_t seconds) {
    // Widened before multiplying, at 18 ticks to a second: 2 seconds gives 36 ticks.
    return ReadModemLineUntil(line, console::DeadlineAfterTicks(int64_t(seconds) * 18));
}

bool ReadModemLineUntil(std::string& line, int32_t deadline) {
    // Cleared on entry, so after a failed read the line holds only what came during this call.
    line.clear();
    for (;;) {
        ModemDial.WaitTurn();
        if (ModemDial.AbortRequested()) return false;
        const int b = ModemDial.ReadChar();
        // Bytes 0 to 254 are taken and upper-cased. Controls below 32 are never stored, and a CR
        // ends a line only when it has text, so CR LF pairs and blank lines are skipped.
        if (b >= 0 && b < 255) {
            const char c = char(std::toupper(b));
            if (b >= 32 && line.size() < kLineMax) line += c;
            if (b == 13 && !line.empty()) return true;
        }
        // A full 80 characters ends the line without a CR; the rest arrives in the next read.
        if (line.size() >= kLineMax) return true;
        // Checked even while bytes keep coming, so a stream of noise cannot hold the read past the
        // deadline.
        if (console::DeadlinePassed(deadline)) return false;
    }
}

bool DialModem(std::string_view numberText, std::string_view waitText,
               std::string_view retriesText) {
    std::string number(numberText.substr(0, kLineMax));
    std::string wait(waitText.substr(0, kLineMax));
    std::string retriesWord(retriesText.substr(0, kLineMax));
    // An empty number takes all three values from Settings, ignoring any wait or count given.
    if (number.empty()) {
        number = Settings.PhoneNumber.Str();
        wait = std::to_string(Settings.DialRetryWait.Get());
        retriesWord = std::to_string(Settings.DialRetryCount.Get());
    }
    uint32_t waitTenths = 0, retryCount = 0;
    // A line end inside the number would end the dial command early and
    // start whatever follows as another command.
    if (!DecimalCount(wait, waitTenths) || !DecimalCount(retriesWord, retryCount) ||
        number.find_first_of("\r\n") != std::string::npos) {
        ModemDial.ShowStatusMessage(MessageInvalidFunction, {});
        return false;
    }
    // The stored copy is zero-filled and at most 60 characters; the dial itself uses the full
    // number of up to 80.
    AssignZeroFilled(Settings.PhoneNumber, std::string_view(number).substr(0, 60));
    Settings.DialRetryWait.Set(uint16_t(waitTenths));
    Settings.DialRetryCount.Set(uint16_t(retryCount));
    // Every later exit turns the quiet line off again before returning.
    ModemDial.RestoreCursorState();
    const bool quiet = Settings.ReceiveQuiet != 0;
    // Counted down after each retry word. With a count of 2 it goes 1, 0, -1, and the break at -1
    // means three dials in all, one more than the count.
    int32_t retries = int32_t(retryCount);
    std::string line;
    for (;;) {
        // Whatever the modem still says is shown and dropped.
        const int32_t drained = console::DeadlineAfterTicks(18);
        while (!console::DeadlinePassed(drained)) {
            ModemDial.ReceiveOnce();
            ModemDial.WaitTurn();
        }
        // ATV1E1 is sent next: verbose words and echo on, which IsEcho, IsOk and the retry words
        // expect.
        ModemDial.SetQuietLine(quiet);
        (void)ModemDial.Send("ATV1E1\r");
        // The 3 seconds hold for the whole answer: echo-like lines without
        // end do not make a modem that answers.
        const int32_t answerBy = console::DeadlineAfterTicks(3 * 18);
        bool answered = false;
        // Echo lines are skipped; the loop stops at the first other line or when the shared
        // 3-second deadline fails a read.
        while ((answered = ReadModemLineUntil(line, answerBy)) && IsEcho(line)) {
        }
        // True here and below means only that the arguments were valid; failures are reported, not
        // returned.
        if (!answered) {
            if (!ModemDial.AbortRequested()) Report(MessageModemNotResponding, {});
            ModemDial.SetQuietLine(false);
            return true;
        }
        // The first non-echo line must be OK; otherwise it is shown after the message.
        if (!IsOk(line)) {
            Report(MessageBadModemStatus, line);
            ModemDial.SetQuietLine(false);
            return true;
        }
        // A 9-tick pause, then ATD and the number, cut to 83 characters.
        WaitTicks(kDialPauseMs * 18 / 1000);
        (void)ModemDial.Send(("ATD" + number).substr(0, kDialCommandMax) + "\r");
        ModemDial.SaveCursorState();
        // The abort hint goes to column 40 of the status row with the cursor kept in place; the
        // status line is then marked dirty.
        ModemDial.WriteStatusMessage(kStatusColumn, MessageAbortDial);
        ModemDial.RestoreCursorState();
        ModemDial.MarkStatusLineDirty();
        // Cleared so that an abort before any read leaves an empty line, which IsRetry rejects,
        // ending the dial.
        line.clear();
        // 500 seconds (9000 ticks) for the result, shared by every read of this attempt.
        const int32_t resultBy = console::DeadlineAfterTicks(500 * 18);
        while (!ModemDial.AbortRequested()) {
            const bool got = ReadModemLineUntil(line, resultBy);
            if (got && !quiet) ModemDial.ShowLine(line);
            if (ModemDial.AbortRequested()) break;
            // RING, DIALTONE and echoes keep waiting; any other line, or a time-out, ends the
            // wait.
            if (got && (line == "RING" || line == "DIALTONE" || IsEcho(line))) continue;
            break;
        }
        // Any line that is not a retry word ends dialling without a message: a connection, a
        // time-out or any other answer.
        if (!IsRetry(line)) {
            ModemDial.SaveCursorState();
            ModemDial.SetQuietLine(false);
            return true;
        }
        // The pause in tenths becomes ticks, for example 30 tenths gives 30 * 18 / 10 = 54 ticks.
        WaitTicks(int64_t(waitTenths) * 18 / 10);
        --retries;
        if (retries < 0 || ModemDial.AbortRequested()) break;
    }
    ModemDial.SaveCursorState();
    // Reached only when the retries ran out or an abort came during the pause; the last line is
    // reported unless aborted.
    if (!IsConnected(line) && !ModemDial.AbortRequested()) {
        Report(MessageBadModemStatus, line);
        ModemDial.ShowLine("");
        ModemDial.SaveCursorState();
    }
    ModemDial.SetQuietLine(false);
    return true;
}

void HangUpModem() {
    ModemDial.RestoreCursorState();
    const bool quiet = Settings.ReceiveQuiet != 0;
    ModemDial.SetQuietLine(quiet);
    // An abort returns before anything is sent.
    if (ModemDial.AbortRequested()) return;
    // Used as "return fail()", since both return void: it reports, then turns the quiet line off
    // and saves the cursor.
    auto fail = [] {
        Report(MessageModemNotResponding, {});
        ModemDial.SetQuietLine(false);
        ModemDial.SaveCursorState();
    };
    (void)ModemDial.Send("+++");
    std::string line;
    // The escape's guard times fit twice the 2-second read: lines without
    // end that are not OK do not keep the hang-up waiting.
    const int32_t escapedBy = console::DeadlineAfterTicks(2 * 2 * 18);
    for (;;) {
        // The escape's echo comes without a CR: a time-out on it alone is
        // no failure.
        if (!ReadModemLine(line, 2)) {
            // A read that timed out holding exactly "+++" is the echo and is read again; any other
            // time-out, or the shared deadline, fails.
            if (line != "+++" || console::DeadlinePassed(escapedBy)) return fail();
            continue;
        }
        if (!quiet) ModemDial.ShowLine(line);
        // Lines other than OK are shown and skipped until the 72-tick deadline.
        if (IsOk(line)) break;
        if (console::DeadlinePassed(escapedBy)) return fail();
    }
    (void)ModemDial.Send("ATH\r");
    // With echo on, the first line after ATH must be "ATH" itself within 2 seconds, and then OK
    // within 3.
    if (!ReadModemLine(line, 2) || line != "ATH") return fail();
    if (!quiet) ModemDial.ShowLine(line);
    if (!ReadModemLine(line, 3) || !IsOk(line)) return fail();
    if (!quiet) ModemDial.ShowLine(line);
    ModemDial.SaveCursorState();
    ModemDial.SetQuietLine(false);
}

}  // namespace commands
