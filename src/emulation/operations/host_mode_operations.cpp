/*
 * Handlers for keyboard locking, the bell, host flow control and host command starts, graphics
 * counterparts of character sets and Wyse bank loading, ANSI, private and C332 mode sequences, and
 * the cursor position and setting reports. Replies to the host are built as strings and copied
 * byte by byte into TermExecutor.Reply, replacing what was there. Several handlers clear
 * TermExecutor.QuietLine once they act. The mode handlers either walk every parameter or read
 * fixed ones, act on the values they know and ignore the rest; some reach other operations through
 * the handler TermOpHandlerFor returns. HostModeOperationBindings hands the table out; nothing in
 * this file registers it.
 */
#include "emulation/operations/host_mode_operations.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "commands/gset_code.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/idle_refresh.h"
#include "console/tick_clock.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/operations/mode_flag_operations.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/report_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "emulation/text/host_char_display.h"
#include "emulation/types/term_types.h"

namespace emulation {

using enum commands::GSetCode;

// Its Hooks provide ReceiveHostCommand, which starts a host command string.
HostModeOperationsState HostModeOperations;

namespace {

using commands::Settings;
using console::ConsoleLayer;

// ESC and the 8-bit string terminator close the DCS replies.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kStringTerminator = 0x9C;
// The Settings.HostType value that UnixHostXoff and HostFlowOp test for.
constexpr uint8_t kUnixHost = 7;

bool UnixHostXoff() {
    // True only while an XOFF is being held and the host type is kUnixHost.
    return ReceiveLoop.HostXoff && Settings.HostType == kUnixHost;
}

// Paces line-by-line uploads: the host's prompt for the next line frees the
// keyboard only after the configured line delay.
void LineDelay() {
    // No delay while the keyboard is locked.
    if (!ReceiveLoop.KeyboardLocked) console::FineDelay(Settings.AsciiLineDelay.Get());
}

void LockKeyboard() {
    ReceiveLoop.KeyboardEnabled = false;
}

void UnlockKeyboard() {
    // Clears QuietLine and enables the keyboard before the line delay.
    TermExecutor.QuietLine = false;
    ReceiveLoop.KeyboardEnabled = true;
    LineDelay();
}

void RunOperation(TermOp op, const TermOpParams& p) {
    // An operation with no handler bound is skipped silently.
    if (TermOpHandler handler = TermOpHandlerFor(op)) handler(op, p);
}

void Reply(std::string_view text) {
    auto& reply = TermExecutor.Reply;
    // Each reply replaces the previous one rather than appending to it.
    reply.clear();
    for (char c : text) reply.push_back(static_cast<uint8_t>(c));
}

// The set a Wyse bank takes for the set bytes 0x40-0x48 and 0x60-0x6A.
constexpr commands::GSetCode kBankSetsUpper[9] = {
    kGSetAsciiAlt,  kGSetOemUpper,      kGSetAsciiAlt,  kGSetWyseSymbols, kGSetAscii,
    kGSetWyseBoxes, kGSetTv965Graphics, kGSetAsciiBank, kGSetAsciiBank};
// Indexed by setByte - 0x60, e.g. 0x62 gives kGSetAscii; all eleven bytes 0x60-0x6A are covered.
constexpr commands::GSetCode kBankSetsLower[11] = {
    kGSetAsciiAlt, kGSetOemUpper, kGSetAscii, kGSetAsciiAlt, kGSetAsciiAlt, kGSetAscii,
    kGSetAscii,    kGSetAscii,    kGSetAscii, kGSetAscii,    kGSetAscii};

}  // namespace

// Only three normal sets have graphics counterparts; any other set maps to itself, so
// NormalCounterpart undoes this exactly for those three.
uint8_t GraphicsCounterpart(uint8_t set) {
    switch (set) {
        case kGSetAsciiAlt:
            return kGSetControlPictures;
        case kGSetOemUpper:
            return kGSetC1Pictures;
        case kGSetAscii:
            return kGSetControlGlyphs;
        default:
            return set;
    }
}

uint8_t NormalCounterpart(uint8_t set) {
    switch (set) {
        case kGSetControlPictures:
            return kGSetAsciiAlt;
        case kGSetC1Pictures:
            return kGSetOemUpper;
        case kGSetControlGlyphs:
            return kGSetAscii;
        default:
            return set;
    }
}

void ShowInGraphicsCounterpart(uint8_t byte) {
    auto& e = EmulatorState;
    // GL and the pending single shift are read before the byte is shown, since ShowHostByte may
    // change both.
    const uint8_t saved = e.GL;
    const bool singleShift = e.SingleShiftPending;
    e.GL = GraphicsCounterpart(saved);
    ShowHostByte(byte);
    // A single shift that the byte ended has returned GL to G0, which stands;
    // otherwise the set that was in GL comes back.
    if (!singleShift || e.SingleShiftPending) e.GL = saved;
}

void KeyboardLockOp(TermOp op, const TermOpParams&) {
    // Every operation bound here other than OpLockKeyboard unlocks.
    if (op == OpLockKeyboard)
        LockKeyboard();
    else
        UnlockKeyboard();
}

void BellOp(TermOp, const TermOpParams&) {
    TermExecutor.QuietLine = false;
    // With a Unix host holding XOFF, the keyboard is marked locked and LineDelay below then skips
    // its wait.
    ReceiveLoop.KeyboardLocked = UnixHostXoff();
    if (ReceiveLoop.KeyboardEnabled) LineDelay();
    // Mode 1 sounds a tone at the configured pitch, mode 2 leaves a slow beep for the keyboard
    // side, any other mode stays silent.
    switch (Settings.BeepMode) {
        case 1:
            console::BeepTone(Settings.BeepPitch.Get());
            break;
        case 2:
            Keyboard.SlowBeepPending = true;
            break;
        default:
            break;
    }
    console::StatusIdleUpdate();
}

void HostFlowOp(TermOp op, const TermOpParams&) {
    auto& r = ReceiveLoop;
    // DC3 records XOFF only for the Unix host type and otherwise does nothing.
    if (op == OpDc3Received) {
        if (Settings.HostType == kUnixHost) r.HostXoff = true;
        return;
    }
    // DC1 first releases a held Unix XOFF; only when none is held can it start a host command, and
    // only if RemoteCmd11 allows it.
    if (UnixHostXoff()) {
        r.HostXoff = false;
    } else if (Settings.RemoteCmd11 != 0) {
        HostModeOperations.Hooks.ReceiveHostCommand();
        TermExecutor.QuietLine = false;
    }
}

// FS, and RS where the family gives it the same meaning, start a host
// command string when the settings let the host send them that way.
void HostCommandFsRsOp(TermOp, const TermOpParams&) {
    if (Settings.RemoteCmd1C == 0) return;
    HostModeOperations.Hooks.ReceiveHostCommand();
    TermExecutor.QuietLine = false;
}

// Default for the host command hook: receives nothing.
void NoHostCommand() {}

void GraphicsCounterpartOp(TermOp op, const TermOpParams& p) {
    auto& e = EmulatorState;
    switch (op) {
        case OpGraphicCharacter:
            // The byte to show comes in p[0] and is drawn in the graphics counterpart of GL
            // without leaving GL changed.
            ShowInGraphicsCounterpart(static_cast<uint8_t>(p[0]));
            break;
        case OpGraphicsOn:
            e.GL = GraphicsCounterpart(e.GL);
            break;
        case OpGraphicsOff:
            e.GL = NormalCounterpart(e.GL);
            break;
        default:
            break;
    }
}

void LoadCharBankOp(TermOp, const TermOpParams& p) {
    // Only banks 0-3 exist; another bank byte must not reach past them.
    uint8_t bank = 0;
    // BankFromByte accepts only '0' to '3'; any other byte leaves every bank unchanged.
    if (!BankFromByte(p[0], bank)) return;
    const int32_t setByte = p[1];
    // A set byte outside 0x40-0x48 and 0x60-0x6A loads nothing, e.g. 0x45 loads kGSetWyseBoxes,
    // 0x50 is ignored.
    if (setByte >= 0x40 && setByte <= 0x48) {
        EmulatorState.CharBanks[bank] = kBankSetsUpper[setByte - 0x40];
    } else if (setByte >= 0x60 && setByte <= 0x6A) {
        EmulatorState.CharBanks[bank] = kBankSetsLower[setByte - 0x60];
    }
}

// Under origin mode the position is counted from the margins' corner, as the
// host addresses the cursor there.
void CursorPositionReportOp(TermOp, const TermOpParams&) {
    int32_t row = ReportRow();
    int32_t column = ReportColumn();
    if (ScreenOperations.OriginMode) {
        const auto& l = ConsoleLayer;
        // E.g. TopMargin 5 and row 7 report row 3; a row above the margin is clamped to 1.
        row = std::max(row - l.TopMargin + 1, 1);
        column = std::max(column - l.LeftMargin + 1, 1);
    }
    Reply("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "R");
}

void C332VtModeOp(TermOp op, const TermOpParams&) {
    // Turning VT mode on stores and applies VT220 and sets C332Mode; turning it off stores and
    // applies C332 and drops the second key set if it is active.
    if (op == OpC332VtModeOn) {
        AssignZeroFilled(Settings.TerminalType, "VT220");
        SetTerminalType("VT220", true);
        EmulatorState.C332Mode = true;
        return;
    }
    AssignZeroFilled(Settings.TerminalType, "C332");
    SetTerminalType("C332", true);
    if (SecondKeySetActive()) UseSecondKeySet(false);
}

void MouseReportModeOp(TermOp, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    const int32_t mask = p[0];
    // Unless bit 0 or bit 1 is set, reporting turns off and the event flags are left as they were.
    if ((mask & 3) == 0) {
        l.MouseReporting = 0;
        return;
    }
    l.MouseReporting = 1;
    // The six event flags are taken in order from bits 0x2, 0x1, 0x40, 0x20, 0x800 and 0x400; e.g.
    // mask 3 sets only the first two.
    l.MouseEvents = {(mask & 2) != 0,    (mask & 1) != 0,     (mask & 0x40) != 0,
                     (mask & 0x20) != 0, (mask & 0x800) != 0, (mask & 0x400) != 0};
    // The last reported position is forgotten, so the next report is not compared with an old
    // cell.
    l.MouseLastCol = 0;
    l.MouseLastRow = 0;
}

void AnsiModeOp(TermOp op, const TermOpParams& p) {
    const bool set = op == OpSetMode;
    // Every parameter is applied in turn; unknown modes are passed over.
    for (const int32_t mode : p) {
        switch (mode) {
            case 2:
                if (set)
                    LockKeyboard();
                else
                    UnlockKeyboard();
                break;
            case 4:
                ReceiveLoop.InsertMode = set;
                break;
            case 12:
                // Mode 12 set means full duplex here, stored as 1.
                Settings.FullDuplex = set ? 1 : 0;
                break;
            case 20:
                EmulatorState.NewLineMode = set;
                break;
            default:
                break;
        }
    }
}

void PrivateModeOp(TermOp op, const TermOpParams& p) {
    const bool set = op == OpSetPrivateMode;
    auto& e = EmulatorState;
    for (const int32_t mode : p) {
        switch (mode) {
            case 1:
                e.CursorKeyMode = set;
                break;
            case 3:
                // Column count and origin mode go through their own registered operations.
                RunOperation(set ? OpColumns132 : OpColumns80, {});
                break;
            case 6:
                RunOperation(set ? OpOriginModeOn : OpOriginModeOff, {});
                break;
            case 7:
                // Reset keeps the cursor at the margin; set gives VT and Own families deferred
                // wrap and every other family wrap at once; unlike OpAutoWrapOn, the Linux family
                // gets wrap at once here.
                if (!set)
                    e.WrapStyle = kWrapStay;
                else
                    e.WrapStyle =
                        (e.EmulationFamily == kEmulationVt || e.EmulationFamily == kEmulationOwn)
                            ? kWrapDeferred
                            : kWrapAtOnce;
                break;
            case 25:
                SetCursorVisible(set);
                break;
            case 67:
                // Set sends backspace as 8, reset as 127.
                Settings.BackspaceChar = set ? 8 : 127;
                break;
            default:
                break;
        }
    }
}

void C332ModeOp(TermOp op, const TermOpParams& p) {
    const bool set = op == OpC332SetMode;
    // Only p[0] selects the mode; p[1] is read only by mode 62.
    switch (p[0]) {
        case 62:
            if (!set) {
                SetCursorVisible(false);
            } else if (p[1] >= 0 && p[1] <= 3) {
                const bool cell = p[1] <= 1;
                Settings.BlockCursor = cell ? 1 : 0;
                console::SetAttrCursorMode(cell);
                ConsoleLayer.CursorVisible = true;
                if (p[1] == 1)
                    console::PlaceCaret();
                else
                    console::ClampCursor();
            }
            break;
        case 63:
            // Inverted against mode 12: setting 63 selects half duplex.
            Settings.FullDuplex = set ? 0 : 1;
            break;
        case 65:
            Settings.AutoLF = set ? 1 : 0;
            break;
        default:
            break;
    }
}

void RequestSettingReplyOp(TermOp, const TermOpParams&) {
    const std::string_view text = TermExecutor.SequenceText.view();
    // The request is the two bytes after the DCS's "$q".
    const size_t header = text.find("$q", 2);
    // Needs the two request bytes after "$q"; a shorter or missing request gives no reply.
    if (header == std::string_view::npos || text.size() < header + 4) return;
    const std::string_view request = text.substr(header + 2, 2);
    std::string answer;
    if (request == "*|") {
        // E.g. 25 screen rows give ESC P 1 $ r 2 5 * | before the terminator.
        answer = "\x1BP1$r" + std::to_string(ConsoleLayer.ScreenRows) + "*|";
    } else if (request == "\"p") {
        answer = "\x1BP1$r64;1\"p";
    } else {
        return;
    }
    // The executor turns the leading ESC P into its C1 form; the terminator
    // is this reply's own.
    if (TermExecutor.EightBitControls) {
        answer.push_back(static_cast<char>(kStringTerminator));
    } else {
        answer.push_back(static_cast<char>(kEsc));
        answer.push_back('\\');
    }
    // Only the two known requests reach here; any other returns earlier without setting a reply.
    Reply(answer);
}

namespace {

// Each operation appears once; most handlers serve a set/reset or on/off pair.
constexpr TermOpBinding kBindings[] = {
    {OpBell, BellOp},
    {OpLockKeyboard, KeyboardLockOp},
    {OpUnlockKeyboard, KeyboardLockOp},
    {OpDc1Received, HostFlowOp},
    {OpDc3Received, HostFlowOp},
    {OpHostCommandFsRs, HostCommandFsRsOp},
    {OpGraphicCharacter, GraphicsCounterpartOp},
    {OpGraphicsOn, GraphicsCounterpartOp},
    {OpGraphicsOff, GraphicsCounterpartOp},
    {OpLoadCharBank, LoadCharBankOp},
    {OpCursorPositionReport, CursorPositionReportOp},
    {OpC332VtModeOn, C332VtModeOp},
    {OpC332VtModeOff, C332VtModeOp},
    {OpMouseReportMode, MouseReportModeOp},
    {OpSetMode, AnsiModeOp},
    {OpResetMode, AnsiModeOp},
    {OpSetPrivateMode, PrivateModeOp},
    {OpResetPrivateMode, PrivateModeOp},
    {OpC332SetMode, C332ModeOp},
    {OpC332ResetMode, C332ModeOp},
    {OpRequestSettingReply, RequestSettingReplyOp},
};

}  // namespace

std::span<const TermOpBinding> HostModeOperationBindings() {
    return kBindings;
}

}  // namespace emulation
