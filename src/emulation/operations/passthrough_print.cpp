/*
 * Runs the passthrough loops that copy host bytes to a printer or output file until the family's
 * end sequence arrives, the connection drops, the session ends or the user aborts.
 * PassthroughMatcher checks each byte against one or two end sequences, holding a partial match
 * and releasing it as text once it fails. PassthroughPrint sends text through Output, to the open
 * output file when the hooks report one and to the printer otherwise, with optional code page
 * conversion through HostText; PassthroughToFile writes raw to a printer file. Passthrough.Active
 * stops a second run from starting while one is going, and the hooks in Passthrough are set from
 * outside, NullPassthroughHooks giving do-nothing defaults.
 */
#include "emulation/operations/passthrough_print.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "commands/host_command_origin.h"
#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/download_folder.h"
#include "console/console_primitives.h"
#include "console/status_line.h"
#include "console/text/utf8.h"
#include "emulation/command_line.h"
#include "emulation/host_ports.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/operations/host_mode_operations.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/pending_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "emulation/text/charsets.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/family_tables.h"
#include "printing/print_interface.h"

namespace emulation {

// Active and Hooks are the only fields read or set here.
PassthroughState Passthrough;

// Default for ReceiveHostData; RegisterPassthroughOperations compares the hook against it.
void NoHostData() {}

PassthroughHooks NullPassthroughHooks() {
    // Every default hook reports no output file, failed writes, no lost connection and no open
    // suppress notice.
    PassthroughHooks h{};
    h.OutputFileOpen = [] { return false; };
    h.WriteOutputFile = [](std::string_view, uint8_t) { return false; };
    h.ReceiveHostData = NoHostData;
    h.ConnectionLost = [] { return false; };
    h.OpenSuppressNotice = [] {};
    h.SuppressNoticeOpen = [] { return false; };
    return h;
}

void ResetPassthrough() {
    // Replaces the whole state, hooks included, with a default-constructed PassthroughState.
    Passthrough = PassthroughState{};
}

namespace {

using commands::Settings;

constexpr uint8_t kDc1 = 0x11, kDc2 = 0x12, kDc4 = 0x14, kFs = 0x1C;
// A code page value meaning bytes go out unconverted.
constexpr uint32_t kBytesUnchanged = 0x10000;
// The Settings.HostType value tested by RmcosHost and the run loop.
constexpr uint8_t kHostRmcos = 6;

bool IsPrefix(std::string_view held, std::string_view end) {
    // An empty end never matches; e.g. held ESC [ is a prefix of ESC [ 4 i.
    return !end.empty() && held.size() <= end.size() && end.substr(0, held.size()) == held;
}

bool RmcosHost() {
    // Needs both the host type and the Wyse 60 family.
    return Settings.HostType == kHostRmcos && EmulatorState.CurrentTermFamily == &FamilyWyse60;
}

void ShowAbortHint() {
    auto& l = console::ConsoleLayer;
    console::SaveCursorState();
    // Status mode is turned on just to write the hint on the status row at column 40, then put
    // back along with the cursor.
    const bool statusMode = l.StatusMode;
    l.StatusMode = true;
    console::GotoRowCol(l.StatusRow, 40);
    console::WriteString("Hit <alt-A> to abort PASSTHRU PRINT");
    l.StatusMode = statusMode;
    console::RestoreCursorState();
    // The status row is marked for the next idle refresh.
    ReceiveLoop.StatusLineDirty = true;
}

// One passthrough run's output: the buffer and where it goes.
struct Output {
    std::string Buffer;
    // One of the printing text encodings, passed with every write.
    uint8_t Encoding = printing::kTextOem;

    void Write() {
        // An empty buffer writes nothing and does not touch the suppress notice.
        if (Buffer.empty()) return;
        const PassthroughHooks& h = Passthrough.Hooks;
        // Once a suppress notice is open, text is thrown away instead of written.
        if (h.SuppressNoticeOpen()) {
            Buffer.clear();
            return;
        }
        bool ok = false;
        if (h.OutputFileOpen()) {
            // Output file text is echoed to the screen unless receiving is quiet; the printer gets
            // it with the charset mode.
            if (!Settings.ReceiveQuiet) console::WriteString(Buffer);
            ok = h.WriteOutputFile(Buffer, Encoding);
        } else {
            ok = printing::WriteOutputLine(printing::PrinterOutput.PrinterFile, Buffer, Encoding,
                                           Settings.CharsetMode);
        }
        // A failed write opens the suppress notice, so later writes in the run are discarded; the
        // buffer is cleared in every case.
        if (!ok) h.OpenSuppressNotice();
        Buffer.clear();
    }
};

void AppendUtf8(std::string& out, char32_t c) {
    console::AppendUtf8(c, out);
}

// Only a plain file: a pipe or a device would hold the terminal in a read that never ends.
bool IsPlainFile(const std::string& name) {
    // The Windows device and long-path prefixes are rejected before stat is asked.
    if (name.starts_with("\\\\.\\") || name.starts_with("\\\\?\\")) return false;
    struct stat info {};
    return IsUsableFile(name) && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void PrintInitFile(Output& output) {
    // Printed only when no page is in progress and the wizard is not in state 1.
    if (printing::PrintJob.PageState != 0 || printing::PrintJob.WizardState == 1) return;
    const std::string name = console::InProgramFolder(Settings.PrintInitFile.View());
    if (!IsPlainFile(name)) return;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return;
    long size = -1;
    // The size comes from seeking to the end; a failed seek or tell prints nothing.
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return;
    }
    printing::DebugLine("Print init file being used: " + name);
    // Read a piece at a time, as it is printed: the file may be of any size.
    size_t left = static_cast<size_t>(size);
    while (left > 0) {
        // Pieces are up to 250 bytes, and a remainder of exactly 249 is taken as 248 then 1; e.g.
        // 499 bytes go as 250, 248 and 1.
        const size_t n = left == 249 ? 248 : std::min<size_t>(250, left);
        char piece[250];
        const size_t got = std::fread(piece, 1, n, f);
        // A short read ends the loop after this piece.
        left = got < n ? 0 : left - n;
        size_t length = got;
        // A trailing CR LF is dropped only when both bytes lie in the final piece.
        if (left == 0 && length >= 2 && piece[length - 2] == '\r' && piece[length - 1] == '\n')
            length -= 2;
        output.Buffer.assign(piece, length);
        output.Write();
    }
    std::fclose(f);
}

// Host bytes in a code page to UTF-8, holding the lead bytes of a character that is not whole.
struct HostText {
    uint32_t CodePage;
    // Refers to the caller's buffer, which must outlive this object.
    std::string& Out;
    // Bytes of a character not yet whole; under 8 are held while the decoder asks for more.
    std::string Lead;

    void Take(uint8_t c) {
        // Plain ASCII passes straight through when nothing is held.
        if (Lead.empty() && c < 0x80) {
            Out += static_cast<char>(c);
            return;
        }
        Lead += static_cast<char>(c);
        while (!Lead.empty()) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(Lead.data());
            char32_t ch = 0xFFFF;
            size_t used = Lead.size();
            const uint8_t result = HostToUnicode({bytes, Lead.size()}, CodePage, ch, &used);
            // At 8 held bytes an incomplete character is no longer waited for and its first byte
            // goes through the fallback below.
            if (result == kHostIncomplete && Lead.size() < 8) return;
            if (result == kHostChar && ch != 0xFFFF) {
                AppendUtf8(Out, ch);
                // At least one byte is removed, so the loop always makes progress.
                Lead.erase(0, std::max<size_t>(used, 1));
                continue;
            }
            // Not a character of the set: the system's own reading of the first byte, or the
            // byte itself; the rest is read again.
            const std::u16string wide = platform::BytesToWide(CodePage, Lead.substr(0, 1), 0);
            if (wide.empty()) Out += Lead[0];
            for (char16_t w : wide) AppendUtf8(Out, w);
            Lead.erase(0, 1);
        }
    }
    // What is held when the run ends is printed as it came.
    void Finish() {
        // Held bytes go out raw, unconverted.
        Out += Lead;
        Lead.clear();
    }
};

int ReadHostByte() {
    HostInput& in = HostIn();
    // Returns kNoHostByte at once when nothing is ready, so the loop never blocks here.
    if (!in.Ready(0)) return kNoHostByte;
    return in.Read(!EightBitFamily(), false);
}

// One pass of the run's loop around the byte reading: keys, abort, idle wait.
bool KeepAlive(bool idle) {
    PollKeyboard(false);
    // An abort clears the request, opens the suppress notice and tells the caller to stop.
    if (Keyboard.AbortRequested) {
        Keyboard.AbortRequested = false;
        Passthrough.Hooks.OpenSuppressNotice();
        return false;
    }
    if (!Keyboard.KeyRing.Empty()) ProcessKeyboard();
    if (idle) Keyboard.Hooks.WaitForMessage();
    HostIn().Poll();
    return true;
}

}  // namespace

PassthroughMatcher::Step PassthroughMatcher::Feed(uint8_t c, std::string& out) {
    const char ch = static_cast<char>(c);
    // With nothing held, a byte that cannot start either end sequence is Outside and left for the
    // caller to handle.
    if (Match.empty()) {
        const bool startsEnd =
            (!End.empty() && ch == End[0]) || (!SecondEnd.empty() && ch == SecondEnd[0]);
        if (!startsEnd) return Step::Outside;
        // A one-byte end sequence ends the run at once without holding anything.
        if ((End.size() == 1 && ch == End[0]) || (SecondEnd.size() == 1 && ch == SecondEnd[0]))
            return Step::Done;
        Match.assign(1, ch);
        return Step::Held;
    }
    Match += ch;
    // A whole match clears the hold and ends the run; its bytes are never output.
    if (Match == End || Match == SecondEnd) {
        Match.clear();
        return Step::Done;
    }
    if (IsPrefix(Match, End) || IsPrefix(Match, SecondEnd)) return Step::Held;
    // A failed match whose last byte is the restart byte and can begin an end is restarted from
    // it: e.g. with end ESC [ 4 i, ESC [ ESC releases ESC [ and holds the new ESC.
    const bool restarts = c == RestartByte && ((!End.empty() && ch == End[0]) ||
                                               (!SecondEnd.empty() && ch == SecondEnd[0]));
    if (restarts) {
        out.append(Match, 0, Match.size() - 1);
        Match.assign(1, ch);
    } else {
        // Otherwise everything held, including this byte, is released as text, e.g. ESC [ 5.
        out += Match;
        Match.clear();
    }
    return Step::Released;
}

void PassthroughPrint(uint8_t mode, std::span<const uint8_t> initial) {
    PassthroughHooks& hooks = Passthrough.Hooks;
    // The RMCOS host on a Wyse 60 hands the data to the hook instead of printing.
    if (RmcosHost()) {
        hooks.ReceiveHostData();
        return;
    }
    // A run already going stops a new one, without touching the first.
    if (Passthrough.Active) return;
    Passthrough.Active = true;
    PassthroughMatcher matcher;
    // Mode 0 ends on the auto print off sequence, 1 on printer controller off, 2 on DC4, any other
    // mode on either of the first two.
    switch (mode) {
        case 0:
            matcher.End = FamilySequence(OpAutoPrintOff);
            break;
        case 1:
            matcher.End = FamilySequence(OpPrinterControllerOff);
            break;
        case 2:
            matcher.End = std::string(1, static_cast<char>(kDc4));
            break;
        default:
            matcher.End = FamilySequence(OpAutoPrintOff);
            matcher.SecondEnd = FamilySequence(OpPrinterControllerOff);
            break;
    }
    const std::string_view started = TermExecutor.SequenceText.view();
    // The restart byte is the first byte of the sequence that started the run, ESC when there is
    // none.
    matcher.RestartByte = started.empty() ? 0x1B : static_cast<uint8_t>(started[0]);
    uint32_t codePage = kBytesUnchanged;
    Output output;
    // The host's text is in the code page its terminal type sends, unless a passthrough code
    // page says otherwise.
    output.Encoding = EmulatorState.HostTextAnsi ? printing::kTextAnsi : printing::kTextOem;
    // Conversion happens only for the wizard's WPRN printer with a passthrough code page that is
    // set and not zero; the output is then UTF-8.
    if (Settings.PrintWizard && Settings.PrinterName.Str() == "WPRN" &&
        Settings.PassthroughCodePage.Get() != kBytesUnchanged &&
        Settings.PassthroughCodePage.Get() != 0) {
        codePage = Settings.PassthroughCodePage.Get();
        output.Encoding = printing::kTextUtf8;
    }
    HostText host{codePage, output.Buffer};
    PrintInitFile(output);
    // The start data goes into the buffer unconverted, after the init file has been written.
    output.Buffer.assign(initial.begin(), initial.end());
    ShowAbortHint();
    // As RmcosHost returned early, this is true here only for the RMCOS host type with a family
    // other than Wyse 60.
    const bool rmcos = Settings.HostType == kHostRmcos;
    // Once hostData is set, later bytes outside a match are dropped.
    bool hostData = false, done = false, lostReported = false;
    while (!done) {
        bool idle = true;
        if (!KeepAlive(false)) break;
        const int b = ReadHostByte();
        // A program asked to end ends the run as a hang-up does, once what has come is printed.
        if (b == kNoHostByte && !hooks.ConnectionLost() && SessionEnding()) done = true;
        if (b == kNoHostByte && hooks.ConnectionLost()) {
            // Reported once: the run ends, since no end sequence can come now.
            if (!lostReported) {
                console::WriteCharCtl(7);
                console::WriteString("ERROR ON RECEIVE");
                lostReported = true;
            }
            done = true;
        }
        if (b != kNoHostByte) {
            idle = false;
            const uint8_t c = static_cast<uint8_t>(b);
            std::string released;
            const PassthroughMatcher::Step step = matcher.Feed(c, released);
            if (step == PassthroughMatcher::Step::Done) {
                done = true;
            } else if (step == PassthroughMatcher::Step::Released) {
                for (char r : released) {
                    if (codePage == kBytesUnchanged)
                        output.Buffer += r;
                    else
                        host.Take(static_cast<uint8_t>(r));
                }
            } else if (step == PassthroughMatcher::Step::Outside) {
                // The empty branches drop the byte: everything after a host data block, and DC2 or
                // DC4 from RMCOS otherwise.
                if (hostData) {
                } else if (rmcos && (c == kDc1 || c == kFs)) {
                    // What the run holds is printed before the command runs.
                    output.Write();
                    HostModeOperations.Hooks.ReceiveHostCommand();
                } else if (rmcos && c == kDc2 && hooks.OutputFileOpen()) {
                    hooks.ReceiveHostData();
                    hostData = true;
                } else if (rmcos && (c == kDc2 || c == kDc4)) {
                } else if (Settings.PrintMacroKey.Get() != 0 && c >= 1 && c <= 6 &&
                           MacroExists(
                               static_cast<uint16_t>(Settings.PrintMacroKey.Get() + c - 1))) {
                    // The host picks the moment and the macro: it plays as the host's.
                    const commands::HostOriginScope origin;
                    (void)StartMacro(static_cast<uint16_t>(Settings.PrintMacroKey.Get() + c - 1),
                                     false);
                    done = true;
                } else if (codePage == kBytesUnchanged) {
                    output.Buffer += static_cast<char>(
                        Settings.EuroChar != 0 && c == Settings.EuroChar ? 0x80 : c);
                    // A run of printable bytes is read straight in to fill the buffer up to 245,
                    // e.g. 10 held bytes allow 235 more.
                    if (output.Buffer.size() < 245) {
                        uint8_t run[245];
                        const uint32_t n = HostIn().ReadRun(
                            run, static_cast<uint32_t>(245 - output.Buffer.size()), 0x20, 0x7E);
                        output.Buffer.append(reinterpret_cast<const char*>(run), n);
                    }
                } else {
                    host.Take(c);
                }
            }
        }
        // Held lead bytes go into the buffer before the final write.
        if (done) host.Finish();
        // Written when idle with more than 50 bytes, past 245 bytes, or at the end with anything
        // held.
        if ((idle && output.Buffer.size() > 50) || output.Buffer.size() > 245 ||
            (done && !output.Buffer.empty()))
            output.Write();
        if (idle && !done) Keyboard.Hooks.WaitForMessage();
    }
    // The status row is redrawn next idle refresh, which removes the abort hint.
    ReceiveLoop.StatusLineDirty = true;
    Passthrough.Active = false;
}

void PassthroughToFile() {
    // A print run going stops this one too.
    if (Passthrough.Active) return;
    PassthroughMatcher matcher;
    // The only end sequence here is print-to-file off.
    matcher.End = FamilySequence(OpPrintToFileOff);
    const std::string_view started = TermExecutor.SequenceText.view();
    matcher.RestartByte = started.empty() ? 0x1B : static_cast<uint8_t>(started[0]);
    ShowAbortHint();
    printing::RawPrintFile file;
    // If the raw printer cannot be opened the run never becomes active; only the hint's status row
    // is marked for redraw.
    if (!printing::OpenRawPrinter(file)) {
        ReceiveLoop.StatusLineDirty = true;
        return;
    }
    Passthrough.Active = true;
    std::string buffer;
    bool done = false;
    while (!done) {
        if (!KeepAlive(false)) break;
        bool idle = true;
        const int b = ReadHostByte();
        // A lost connection or ending session ends this run without a message.
        if (b == kNoHostByte && (Passthrough.Hooks.ConnectionLost() || SessionEnding()))
            done = true;
        if (b != kNoHostByte) {
            idle = false;
            const uint8_t c = static_cast<uint8_t>(b);
            // Released bytes go straight into the buffer through Feed's output.
            const PassthroughMatcher::Step step = matcher.Feed(c, buffer);
            if (step == PassthroughMatcher::Step::Done) {
                done = true;
            } else if (step == PassthroughMatcher::Step::Outside) {
                // Outside bytes are stored raw, then a printable run is read in up to 245 bytes.
                buffer += static_cast<char>(c);
                if (buffer.size() < 245) {
                    uint8_t run[245];
                    const uint32_t n = HostIn().ReadRun(
                        run, static_cast<uint32_t>(245 - buffer.size()), 0x20, 0x7E);
                    buffer.append(reinterpret_cast<const char*>(run), n);
                }
            }
        }
        // Written whenever idle, at 246 bytes or more, or at the end; a failed write ends the run.
        if ((idle && !buffer.empty()) || buffer.size() >= 246 || (done && !buffer.empty())) {
            if (!printing::RawPrintWrite(file, buffer, true)) done = true;
            buffer.clear();
        }
        if (idle && !done) Keyboard.Hooks.WaitForMessage();
    }
    (void)printing::RawPrintClose(file);
    ReceiveLoop.StatusLineDirty = true;
    Passthrough.Active = false;
}

bool StartPassthroughPrint(uint8_t mode, std::span<const uint8_t> startData) {
    // Always reports true, whether or not a run took place.
    PassthroughPrint(mode, startData);
    return true;
}

namespace {

void AutoPrintOnOp(TermOp, const TermOpParams&) {
    // Runs until the auto print off sequence.
    PassthroughPrint(0, {});
}
void PrinterControllerOnOp(TermOp, const TermOpParams&) {
    // Runs until the printer controller off sequence.
    PassthroughPrint(1, {});
}
void PrintToFileOnOp(TermOp, const TermOpParams&) {
    PassthroughToFile();
}
// DC2 acts only with Ctrl-R passthrough on: into the open output file as a
// host data block, else to the printer up to DC4.
void Dc2ReceivedOp(TermOp, const TermOpParams&) {
    if (!Settings.CtrlRPassthrough) return;
    if (Passthrough.Hooks.OutputFileOpen()) {
        Passthrough.Hooks.ReceiveHostData();
        return;
    }
    PassthroughPrint(2, {});
}
// A page image needs a device context: only the GDI level, or the wizard that
// chooses it, can draw one; spooler and raw printers get the text.
void PrintScreenOp(TermOp, const TermOpParams&) {
    if ((Settings.PrintLevel == printing::ModeGdi || Settings.PrintWizard) &&
        Settings.PrintScreenAsPage)
        printing::PrintScreenPage();
    else
        printing::PrintScreenText();
}

}  // namespace

std::span<const TermOpBinding> PassthroughOperationBindings() {
    // Built on the first call and shared after that.
    static const TermOpBinding kBindings[] = {
        {OpAutoPrintOn, AutoPrintOnOp},     {OpPrinterControllerOn, PrinterControllerOnOp},
        {OpPrintToFileOn, PrintToFileOnOp}, {OpDc2Received, Dc2ReceivedOp},
        {OpPrintScreen, PrintScreenOp},
    };
    return kBindings;
}

void RegisterPassthroughOperations() {
    for (const TermOpBinding& binding : PassthroughOperationBindings())
        RegisterTermOp(binding.Op, binding.Handler);
    // For DC2 it also notes, as HostDataPending, a condition that holds while ReceiveHostData is
    // still the empty NoHostData default.
    for (const TermOpBinding& binding : PassthroughOperationBindings())
        if (binding.Op == OpDc2Received)
            NoteHookWait(
                binding.Op, binding.Handler,
                [] { return Passthrough.Hooks.ReceiveHostData == NoHostData; }, "HostDataPending");
}

}  // namespace emulation
