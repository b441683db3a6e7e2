#include "emulation/operations/term_executor.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "commands/gset_code.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "emulation/graphics/sixel_graphics.h"
#include "emulation/host_ports.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/pending_operations.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/text/charsets.h"
#include "emulation/text/host_char_display.h"
#include "emulation/text/host_text.h"
#include "emulation/text/national_charsets.h"
#include "emulation/types/emulator_state.h"

namespace emulation {

using enum commands::GSetCode;

TermExecutorState TermExecutor;
TermExecutorHooks TermExecutorPorts;

int NoAwaitedHostByte(bool) {
    return kNoHostByte;
}
WholeRepeatsBurst RepeatsBurst;

void ResetTermExecutor() {
    TermExecutor = TermExecutorState{};
}

namespace {

constexpr uint8_t kEsc = 0x1B;

using console::ConsoleLayer;

int32_t Count(int32_t p) {
    return p <= 0 ? 1 : p;
}

int32_t ScreenCols() {
    return std::max<int32_t>(1, console::Columns());
}

// --- Screen and cursor basics (the screen unit registers fuller ones) ---

void ClearScreenOp(TermOp, const TermOpParams&) {
    console::ClrScr();
    console::GotoRowCol(1, 1);
}

void ClearScreenKeepCursorOp(TermOp, const TermOpParams&) {
    const int32_t row = ConsoleLayer.CursorRow;
    const int32_t col = ConsoleLayer.CursorCol;
    console::ClrScr();
    console::GotoRowCol(row, std::min(col, ScreenCols()));
}

void InsertLinesOp(TermOp, const TermOpParams& p) {
    console::InsertLines(std::min(Count(p[0]), ConsoleLayer.ScreenRows));
}
void DeleteLinesOp(TermOp, const TermOpParams& p) {
    console::DeleteLines(std::min(Count(p[0]), ConsoleLayer.ScreenRows));
}

void CursorPositionOp(TermOp, const TermOpParams& p) {
    const int32_t row = std::clamp<int32_t>(p[0], 1, ConsoleLayer.ScreenRows);
    const int32_t col = std::clamp<int32_t>(p[1], 1, ScreenCols());
    console::GotoRowCol(row, col);
}

void CursorRowAbsoluteOp(TermOp, const TermOpParams& p) {
    console::GotoRowCol(std::clamp<int32_t>(p[0], 1, ConsoleLayer.ScreenRows),
                        std::min(ConsoleLayer.CursorCol, ScreenCols()));
}

void CursorColumnAbsoluteOp(TermOp, const TermOpParams& p) {
    console::GotoRowCol(ConsoleLayer.CursorRow, std::clamp<int32_t>(p[0], 1, ScreenCols()));
}

void EraseToEndOfScreenOp(TermOp, const TermOpParams&) {
    console::ClrEos();
}
void EraseToStartOfScreenOp(TermOp, const TermOpParams&) {
    console::ClrBos();
}
void EraseToEndOfLineOp(TermOp, const TermOpParams&) {
    console::ClrEolKeepCursor();
}
void EraseLineOp(TermOp, const TermOpParams&) {
    const int32_t col = ConsoleLayer.CursorCol;
    console::ClrBol();
    console::ClrEolKeepCursor();
    ConsoleLayer.CursorCol = col;
}
void EraseToStartOfLineOp(TermOp, const TermOpParams&) {
    console::ClrBol();
}

void CursorForwardOp(TermOp, const TermOpParams& p) {
    const int32_t n = (p[0] <= 0 || p[0] == kTermParamMax) ? 1 : p[0];
    const int32_t col =
        static_cast<int32_t>(std::min<int64_t>(int64_t{ConsoleLayer.CursorCol} + n, ScreenCols()));
    console::GotoRowCol(ConsoleLayer.CursorRow, col);
}

void CursorBackwardOp(TermOp, const TermOpParams& p) {
    const int32_t col = std::min(ConsoleLayer.CursorCol, ScreenCols());
    console::GotoRowCol(ConsoleLayer.CursorRow, std::max(1, col - Count(p[0])));
}

void CursorUpOp(TermOp, const TermOpParams& p) {
    const int32_t top =
        ConsoleLayer.CursorRow >= ConsoleLayer.TopMargin ? ConsoleLayer.TopMargin : 1;
    const int32_t row = std::max(top, ConsoleLayer.CursorRow - std::min(Count(p[0]), 10000));
    console::GotoRowCol(row, std::min(ConsoleLayer.CursorCol, ScreenCols()));
}

void CursorDownOp(TermOp, const TermOpParams& p) {
    const int32_t bottom = ConsoleLayer.CursorRow <= ConsoleLayer.BottomMargin
                               ? ConsoleLayer.BottomMargin
                               : ConsoleLayer.ScreenRows;
    const int32_t row = std::min(bottom, ConsoleLayer.CursorRow + std::min(Count(p[0]), 10000));
    console::GotoRowCol(row, std::min(ConsoleLayer.CursorCol, ScreenCols()));
}

void LineFeedOp(TermOp, const TermOpParams& p) {
    // More line feeds than rows only scroll blank lines through the region.
    const int32_t n = std::min(Count(p[0]), ConsoleLayer.ScreenRows + 1);
    for (int32_t i = 0; i < n; ++i) console::LineFeed();
}

void CursorHomeOp(TermOp, const TermOpParams&) {
    console::GotoRowCol(1, 1);
}
void CursorHomeDownOp(TermOp, const TermOpParams&) {
    console::GotoRowCol(ConsoleLayer.ScreenRows, 1);
}

void CarriageReturnOp(TermOp, const TermOpParams&) {
    ConsoleLayer.CursorCol = 1;
}

void NextLineOp(TermOp, const TermOpParams& p) {
    const int32_t n = std::min(Count(p[0]), ConsoleLayer.ScreenRows + 1);
    for (int32_t i = 0; i < n; ++i) console::WriteString("\r\n");
}

void CursorPrecedingLineOp(TermOp op, const TermOpParams& p) {
    ConsoleLayer.CursorCol = 1;
    CursorUpOp(op, p);
}

// --- Characters ---

void SubstituteCharacterOp(TermOp, const TermOpParams&) {
    console::WriteScreenStr("\xBF", 1252);
    WrapAfterWrite();
}

void ShowControlOp(TermOp, const TermOpParams&) {
    const auto& text = TermExecutor.SequenceText;
    if (text.empty()) return;
    DisplayHostChar(text[text.size() - 1], 1, false);
}

void AnsiDeleteOp(TermOp, const TermOpParams&) {
    const uint8_t family = EmulatorState.EmulationFamily;
    if (family != kEmulationVt && family != kEmulationLinux) DisplayHostChar(0x7F, 1, false);
}

void MultibyteCharacterOp(TermOp op, const TermOpParams& p) {
    // The character may lie outside the BMP (up to U+10FFFF).
    DisplayMultibyteChar(static_cast<char32_t>(p[0] & 0x1FFFFF), op == OpMultibyteCharacterWide);
}

// --- Character-set shifts and designations ---

void InvokeIntoGl(uint8_t slot) {
    auto& e = EmulatorState;
    e.GL = e.GSlots[slot & 3];
    commands::Settings.CharsetMode = e.NationalSlots[slot & 3];
    e.NationalExtra = slot & 3;
}

void LockingShiftOp(TermOp op, const TermOpParams&) {
    auto& e = EmulatorState;
    switch (op) {
        case OpLockingShift0:
            InvokeIntoGl(0);
            break;
        case OpLockingShift0Unprotect:
            InvokeIntoGl(0);
            ConsoleLayer.ProtectMode = 0;
            break;
        case OpLockingShift1:
            InvokeIntoGl(1);
            break;
        case OpLockingShift2:
            InvokeIntoGl(2);
            break;
        case OpLockingShift3:
            InvokeIntoGl(3);
            break;
        case OpSingleShift2:
            InvokeIntoGl(2);
            e.SingleShiftPending = true;
            break;
        case OpSingleShift3:
            InvokeIntoGl(3);
            e.SingleShiftPending = true;
            break;
        default:
            break;
    }
}

void RightShiftOp(TermOp op, const TermOpParams&) {
    auto& e = EmulatorState;
    const uint8_t slot = op == OpLockingShift1Right ? 1 : op == OpLockingShift2Right ? 2 : 3;
    e.GR = e.GSlots[slot];
    e.GRSlot = slot;
}

// The G slot a designation fills.
uint8_t DesignatedSlot(TermOp op) {
    switch (op) {
        case OpDesignateG1:
        case OpDesignateG1Of96:
            return 1;
        case OpDesignateG2:
        case OpDesignateG2Of96:
            return 2;
        case OpDesignateG3:
        case OpDesignateG3Of96:
            return 3;
        default:
            return 0;
    }
}

bool DesignatesOf96(TermOp op) {
    return op == OpDesignateG1Of96 || op == OpDesignateG2Of96 || op == OpDesignateG3Of96;
}

// The set (and national replacement set) a designator names.
void SetForDesignator(const uint8_t* designator, size_t length, bool of96, uint8_t& set,
                      uint8_t& national) {
    set = kGSetAscii;
    national = kNationalNone;
    const auto& font = EmulatorState.SoftFontName;
    bool isSoftFont = !font.empty() && font.size() == length;
    for (size_t i = 0; isSoftFont && i < font.size(); ++i) isSoftFont = font[i] == designator[i];
    if (isSoftFont) {
        set = kGSetSoftFont;
    } else if (length == 2 && designator[0] == '%' && designator[1] == '5') {
        set = kGSetDecSupplemental;
    } else {
        switch (designator[0]) {
            case '0':
                set = kGSetLineDrawing;
                break;
            case '<':
                set = commands::Settings.CharsetKind;
                break;
            case '>':
                set = kGSetTechnical;
                break;
            case '?':
                set = kGSetOemUpper;
                break;
            case 'A':
                if (of96)
                    set = kGSetMultinational;
                else
                    national = kNationalUk;
                break;
            case '5':
            case 'C':
                national = kNationalFinnish;
                break;
            case '6':
            case 'E':
                national = kNationalNorwegian;
                break;
            case '7':
            case 'H':
                national = kNationalSwedish;
                break;
            case '=':
                national = kNationalSwiss;
                break;
            case 'K':
                national = kNationalGerman;
                break;
            case 'Q':
                national = kNationalCanadian;
                break;
            case 'R':
                national = kNationalFrench;
                break;
            case 'Y':
                national = kNationalItalian;
                break;
            case 'Z':
                national = kNationalSpanish;
                break;
            case 'z':
                national = kNationalSlovenian;
                break;
            default:
                break;
        }
    }
}

// The set a designation chose goes into its slot, and into GL or GR where
// that slot is the one invoked there.
static void PutDesignatedSet(uint8_t slot, uint8_t set, uint8_t national) {
    auto& e = EmulatorState;
    e.GSlots[slot] = set;
    e.NationalSlots[slot] = national;
    if (e.NationalExtra == slot) {
        e.GL = set;
        commands::Settings.CharsetMode = national;
    }
    if (e.GRSlot == slot) e.GR = set;
}

void DesignateOp(TermOp op, const TermOpParams& p) {
    auto& e = EmulatorState;
    const uint8_t slot = DesignatedSlot(op);
    e.GSlots[slot] = kGSetAscii;
    e.NationalSlots[slot] = kNationalNone;

    // An intermediate designator is followed by its final byte from the
    // connection, which may come in a later piece; only a few bytes are
    // taken, and one not yet on its way after a short wait ends the reading,
    // so a host cannot hold the terminal here.
    ByteText<8> designator;
    designator.push_back(static_cast<uint8_t>(p[0]));
    while (designator[designator.size() - 1] < '0' && designator.size() < designator.Capacity()) {
        const int next = HostIn().Ready(0)
                             ? HostIn().Read(SevenBitReading(), commands::Settings.IgnoreNul != 0)
                             : TermExecutorPorts.AwaitHostByte(SevenBitReading());
        if (next == kNoHostByte) break;
        designator.push_back(static_cast<uint8_t>(next));
    }

    uint8_t set = kGSetAscii;
    uint8_t national = kNationalNone;
    SetForDesignator(designator.data(), designator.size(), DesignatesOf96(op), set, national);
    PutDesignatedSet(slot, set, national);
}

// What DesignateByFinal does once it knows the set: a plain code's start
// clears these, and a designation sends no reply.
[[gnu::always_inline]] inline void DesignateChosen(uint8_t slot, uint8_t set, uint8_t national) {
    auto& x = TermExecutor;
    x.QuietLine = false;
    x.QuietLineEnd = false;
    x.Reply.clear();
    PutDesignatedSet(slot, set, national);
}

// A designation or rendition list taken whole, kept for StartWholeRepeats'
// bursts.
struct KeptDesignation {
    uint8_t Intermediate = 0;
    uint8_t Final = 0;
    TermOp Op = 0;
    uint8_t Slot = 0;
    uint8_t Set = 0;
    uint8_t National = 0;
    // What the set was chosen from: the recogniser's entry, and the choice
    // of "<" (a soft font's name, which could also be the designator, was
    // empty).
    const RememberedEscape* Entry = nullptr;
    int32_t Designator = 0;
    uint8_t CharsetKind = 0;
    uint64_t Checked = 0;
};
struct KeptRendition {
    // The bytes after the ESC, "[" to "m".
    uint8_t Length = 0;
    // Kept lists are at most 6 bytes; the rest stays zero.
    uint8_t Bytes[8] = {};
    uint8_t Given = 0;
    int32_t Values[kTermOpParamCount] = {};
    // The remembered entry that read them, where it was and what it held.
    const RememberedDigitsEntry* Entry = nullptr;
    RememberedDigitsEntry Held;
    uint64_t Checked = 0;
};
struct WholeRepeatsState {
    static constexpr uint8_t kKept = 2;
    KeptDesignation Designations[kKept];
    KeptRendition Renditions[kKept];
    uint8_t NextDesignation = 0;
    uint8_t NextRendition = 0;
};
WholeRepeatsState WholeRepeats;

// A designation whose designator is its one final byte (no bytes to wait
// for), carried out as DesignateOp would; full-screen programs send the same
// few again and again, and one that leaves every set as it is changes
// nothing. False, with nothing done, for any other operation.
// With kept, the operation and the set chosen go there too.
bool DesignateByFinal(TermOp op, const TermOpParams& p, KeptDesignation* kept = nullptr) {
    const uint8_t slot = DesignatedSlot(op);
    if ((slot == 0 && op != OpDesignateG0) || p[0] < '0' || p[0] > 0xFF) return false;
    const auto designator = static_cast<uint8_t>(p[0]);
    uint8_t set = kGSetAscii;
    uint8_t national = kNationalNone;
    SetForDesignator(&designator, 1, DesignatesOf96(op), set, national);
    if (kept != nullptr) {
        kept->Op = op;
        kept->Slot = slot;
        kept->Set = set;
        kept->National = national;
    }
    DesignateChosen(slot, set, national);
    return true;
}

void SelectUtf8Op(TermOp, const TermOpParams&) {
    auto& e = EmulatorState;
    commands::Settings.CodePage.Set(kCharsetUtf8);
    commands::Settings.CharsetKind = kGSetCodePage;
    e.GR = kGSetCodePage;
    e.GSlots[e.GRSlot & 3] = kGSetCodePage;
}

// --- Two-step continuations: the sequence goes back for the next bytes ---

void PutSequenceBack(uint8_t state) {
    SeqBuffer = TermExecutor.SequenceText;
    EmulatorState.TwoStepState = state;
}

void TwoStepOp(TermOp op, const TermOpParams&) {
    switch (op) {
        case OpTwoStepE:
            PutSequenceBack(1);
            break;
        case OpTwoStepC:
            PutSequenceBack(2);
            break;
        case OpTwoStepGs:
            PutSequenceBack(3);
            break;
        case OpTwoStepLabel:
            PutSequenceBack(4);
            break;
        case OpTwoStepHexGlyphs:
            PutSequenceBack(5);
            break;
        default:
            break;
    }
}

uint8_t ByteBeforeFinal() {
    const auto& t = TermExecutor.SequenceText;
    return t.size() >= 2 ? t[t.size() - 2] : 0;
}

void DeviceControlQOp(TermOp, const TermOpParams& params) {
    const uint8_t beforeFinal = ByteBeforeFinal();
    if (beforeFinal == '$') {
        PutSequenceBack(6);
    } else if (beforeFinal == 'P' || (beforeFinal >= '0' && beforeFinal <= '9') ||
               beforeFinal == ';') {
        // Pictures commonly open with numeric parameters (ESC P 0;0;0 q):
        // they start sixel data as the bare form does.
        RunTermOp(OpSixelStart, params);
    }
}

void StatusReportOp(TermOp, const TermOpParams&) {
    TermExecutor.Reply = ByteText<255>("\x1B[0n");
}

void AnsiEnquiryOp(TermOp, const TermOpParams&) {
    // The answerback is the user's text, sent as the host reads typed text.
    const std::string answer = Utf8TextToHost(commands::Settings.AnswerBack.View());
    auto& reply = TermExecutor.Reply;
    reply.clear();
    for (char c : answer) reply.push_back(static_cast<uint8_t>(c));
}

// The operations the executor runs itself; the rest keep their stand-ins.
struct BuiltIn {
    TermOp Op;
    TermOpHandler Handler;
};
constexpr BuiltIn kBuiltIns[] = {
    {OpClearScreen, ClearScreenOp},
    {OpClearScreenKeepCursor, ClearScreenKeepCursorOp},
    {OpInsertLines, InsertLinesOp},
    {OpDeleteLines, DeleteLinesOp},
    {OpCursorPosition, CursorPositionOp},
    {OpCursorRowAbsolute, CursorRowAbsoluteOp},
    {OpCursorColumnAbsolute, CursorColumnAbsoluteOp},
    {OpEraseToEndOfScreen, EraseToEndOfScreenOp},
    {OpEraseToStartOfScreen, EraseToStartOfScreenOp},
    {OpEraseToEndOfLine, EraseToEndOfLineOp},
    {OpEraseLine, EraseLineOp},
    {OpEraseToStartOfLine, EraseToStartOfLineOp},
    {OpCursorForward, CursorForwardOp},
    {OpBackspace, CursorBackwardOp},
    {OpCursorBackward, CursorBackwardOp},
    {OpCursorUp, CursorUpOp},
    {OpCursorDown, CursorDownOp},
    {OpLineFeed, LineFeedOp},
    {OpCursorHome, CursorHomeOp},
    {OpCursorHomeDown, CursorHomeDownOp},
    {OpCarriageReturn, CarriageReturnOp},
    {OpNextLine, NextLineOp},
    {OpCursorPrecedingLine, CursorPrecedingLineOp},
    {OpLockingShift0, LockingShiftOp},
    {OpLockingShift0Unprotect, LockingShiftOp},
    {OpLockingShift1, LockingShiftOp},
    {OpLockingShift2, LockingShiftOp},
    {OpLockingShift3, LockingShiftOp},
    {OpSingleShift2, LockingShiftOp},
    {OpSingleShift3, LockingShiftOp},
    {OpLockingShift1Right, RightShiftOp},
    {OpLockingShift2Right, RightShiftOp},
    {OpLockingShift3Right, RightShiftOp},
    {OpDesignateG0, DesignateOp},
    {OpDesignateG1, DesignateOp},
    {OpDesignateG2, DesignateOp},
    {OpDesignateG3, DesignateOp},
    {OpDesignateG1Of96, DesignateOp},
    {OpDesignateG2Of96, DesignateOp},
    {OpDesignateG3Of96, DesignateOp},
    {OpSubstituteCharacter, SubstituteCharacterOp},
    {OpShowControl, ShowControlOp},
    {OpAnsiDelete, AnsiDeleteOp},
    {OpMultibyteCharacter, MultibyteCharacterOp},
    {OpMultibyteCharacterWide, MultibyteCharacterOp},
    {OpSelectUtf8, SelectUtf8Op},
    {OpTwoStepE, TwoStepOp},
    {OpTwoStepC, TwoStepOp},
    {OpTwoStepGs, TwoStepOp},
    {OpTwoStepLabel, TwoStepOp},
    {OpTwoStepHexGlyphs, TwoStepOp},
    {OpDeviceControlQ, DeviceControlQOp},
    {OpStatusReport, StatusReportOp},
    {OpAnsiEnquiry, AnsiEnquiryOp},
};

// nullptr where a code keeps its stand-in (pending_operations).
struct HandlerTable {
    TermOpHandler Handlers[kTermOpCount];
    constexpr HandlerTable() : Handlers{} {
        for (const auto& b : kBuiltIns) Handlers[b.Op] = b.Handler;
    }
};
constexpr HandlerTable kHandlers;

void SendReply() {
    auto& reply = TermExecutor.Reply;
    if (reply.empty()) return;
    uint8_t out[255];
    size_t n = 0;
    size_t i = 0;
    if (TermExecutor.EightBitControls && reply.size() >= 2 && reply[0] == kEsc &&
        (reply[1] == '[' || reply[1] == 'P' || reply[1] == '\\')) {
        out[n++] = reply[1] == '[' ? 0x9B : reply[1] == 'P' ? 0x90 : 0x9C;
        i = 2;
    }
    for (; i < reply.size(); ++i) out[n++] = reply[i];
    // A reply that cannot go out is dropped: the connection reports its own
    // failure, and the host asked nothing the user could answer instead.
    (void)HostOut().Transmit(out, n);
    reply.clear();
}

constexpr bool IsParameterOrIntermediate(uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}

class HostRecogniserSource final : public RecogniserSource {
  public:
    bool ReadWaitingByte(bool sevenBit, bool skipNul, uint8_t& byte) override {
        if (!HostIn().Ready(0)) return false;
        const int b = HostIn().Read(sevenBit, skipNul);
        if (b == kNoHostByte) return false;
        byte = static_cast<uint8_t>(b);
        return true;
    }
    void ReadParameterBytes(bool sevenBit, bool skipNul, SeqBufferText& buf) override {
        while (buf.size() < kSeqBufferSize && IsParameterOrIntermediate(buf[buf.size() - 1])) {
            // Bytes that wait as plain data are taken together.
            const uint8_t* head = nullptr;
            bool stopped = false;
            const HostDataRange parameters{static_cast<uint8_t>(sevenBit ? 0x7F : 0xFF), 0x20, 0x3F,
                                           true};
            const uint32_t n =
                HostIn().Peek(skipNul, static_cast<uint32_t>(kSeqBufferSize - buf.size()),
                              parameters, head, stopped);
            if (n == 0) {
                uint8_t next;
                if (!ReadWaitingByte(sevenBit, skipNul, next)) return;
                buf.push_back(next);
                continue;
            }
            for (uint32_t k = 0; k < n; ++k) buf.push_back(head[k] & parameters.Mask);
            HostIn().Take(n);
            if (stopped) return;
        }
    }
    uint16_t ScreenWidth() override {
        return static_cast<uint16_t>(std::clamp<int32_t>(ConsoleLayer.ScreenWidth, 1, 255));
    }
};
HostRecogniserSource HostSource;

}  // namespace

TermOpHandler BuiltInTermOpHandler(TermOp op) {
    if (op >= kTermOpCount) return nullptr;
    const TermOpHandler h = kHandlers.Handlers[op];
    return h != nullptr ? h : PendingEntryPoint(op);
}

void UseHostRecogniserSource() {
    SetRecogniserSource(&HostSource);
}

namespace {

// Runs one operation, with the hand-overs from one code to another; none of
// the targets hands over again.
inline void RunTermOpWithHandOvers(TermOp op, const TermOpParams& params) {
    switch (op) {
        case OpCsiC:
            if (EmulatorState.EmulationFamily == kEmulationVt) op = OpDeviceAttributesReply;
            break;
        case OpCsiZ:
            if (ByteBeforeFinal() != '$') op = OpSelectPage;
            break;
        case OpCsiR:
            if (ByteBeforeFinal() != '$') {
                TermOpParams p = params;
                if (p[0] == 127) p[0] = 0;
                if (p[1] == 127) p[1] = 0;
                if (TermOpHandler h = TermOpHandlerFor(OpSetScrollRegion)) h(OpSetScrollRegion, p);
                return;
            }
            break;
        default:
            break;
    }
    if (TermOpHandler h = TermOpHandlerFor(op)) h(op, params);
}

// The codes that only run their handler after recognition: all but the line
// ends (the quiet line), the form feed and the codes that hand over.
struct PlainCodeTable {
    bool Plain[kTermOpCount] = {};
    constexpr PlainCodeTable() {
        for (size_t i = 0; i < kTermOpCount; ++i) Plain[i] = true;
        for (TermOp op : {OpCarriageReturn, OpLineFeed, OpAnsiFormFeed, OpCsiC, OpCsiZ, OpCsiR})
            Plain[op] = false;
    }
};
constexpr PlainCodeTable kPlainCodes;

// Before a plain code's handler runs: no quiet line is pending and no reply
// is waiting.
[[gnu::always_inline]] inline void StartPlainTermOp() {
    auto& x = TermExecutor;
    x.QuietLine = false;
    x.QuietLineEnd = false;
    x.Reply.clear();
}

// What follows recognition, for a sequence collected in SeqBuffer or taken whole.
inline void FinishTermOp(TermOp op, const TermOpParams& params) {
    auto& x = TermExecutor;
    if (op < kTermOpCount && kPlainCodes.Plain[op]) {
        StartPlainTermOp();
        if (TermOpHandler h = TermOpHandlerFor(op)) h(op, params);
        if (!x.Reply.empty()) SendReply();
        return;
    }
    const auto& e = EmulatorState;
    if (op == OpCarriageReturn || op == OpLineFeed) {
        if (x.QuietLine) {
            x.QuietLine = false;
            x.QuietLineEnd = true;
        }
        if (x.QuietLineEnd) op = kTermOpIgnore;
    } else {
        x.QuietLine = false;
        x.QuietLineEnd = false;
    }

    if (op == OpAnsiFormFeed) {
        const uint8_t family = e.EmulationFamily;
        op = (family == kEmulationVt || family == kEmulationLinux) ? OpLineFeed : OpClearScreen;
    }

    x.Reply.clear();
    RunTermOpWithHandOvers(op, params);
    if (!x.Reply.empty()) SendReply();
}

}  // namespace

void RunTermOp(TermOp op, const TermOpParams& params) {
    RunTermOpWithHandOvers(op, params);
}

TermOp ControlByteOp(uint8_t byte) {
    const auto& e = EmulatorState;
    const TermFamilyTable* family = e.CurrentTermFamily;
    // What the recogniser reads a lone control byte as; in a multibyte set
    // only UTF-8 is known to leave C0 bytes alone (unless one is the euro).
    if (byte >= 0x20 || byte == kEsc || !SeqBuffer.empty() || family == nullptr ||
        e.TwoStepState != 0 || e.GL == kGSetControlsShown || e.GL == kGSetOemControlsShown ||
        e.GL == kGSetSomeControlsShown || e.GL == kGSetSixelData ||
        (e.GR == kGSetCodePage && (commands::Settings.CodePage.Get() != kCharsetUtf8 ||
                                   commands::Settings.EuroChar == byte)))
        return kTermOpSequence;
    return family->ControlOps[byte];
}

void RunControlByte(uint8_t byte, TermOp op) {
    HostIn().ResumeOutput();
    auto& text = TermExecutor.SequenceText;
    text.Bytes[0] = byte;
    text.Length = 1;
    FinishTermOp(op, TermOpParams{});
}

// AsciiReadAsIn8Bit for the paths that ask it for every sequence.
[[gnu::always_inline]] static inline bool AsciiReadAsIn8BitHere() {
    const uint8_t euro = commands::Settings.EuroChar;
    return EmulatorState.GR != kGSetCodePage ||
           (commands::Settings.CodePage.Get() == kCharsetUtf8 && (euro == 0 || euro >= 0x80));
}

bool AsciiReadAsIn8Bit() {
    return AsciiReadAsIn8BitHere();
}

bool ExecuteControlByte(uint8_t byte) {
    const TermOp op = ControlByteOp(byte);
    if (op == kTermOpSequence) return false;
    RunControlByte(byte, op);
    return true;
}

// After ESC: a control sequence of a CSI family that waits whole as plain
// data goes into SeqBuffer at once: the bytes the ESC read-ahead and
// the recogniser's read-ahead would have taken one by one: "[", the
// parameter and intermediate bytes, and the byte that ends them.
// Puts n bytes that the ring holds as plain data into SeqBuffer, which has
// room for them, and takes them from the ring.
static void TakeIntoSequence(const uint8_t* bytes, uint32_t n, uint8_t mask) {
    auto& buf = SeqBuffer;
    for (uint32_t k = 0; k < n; ++k) buf.Bytes[buf.Length + k] = bytes[k] & mask;
    buf.Length = static_cast<uint8_t>(buf.Length + n);
    HostIn().Take(n);
}

static bool TakeWholeControlSequence(std::span<const uint8_t> waiting, bool waitingEndsSequence) {
    const auto& e = EmulatorState;
    const TermFamilyTable* family = e.CurrentTermFamily;
    if (family == nullptr || family->CsiSequences == 0 || e.TwoStepState != 0 ||
        (e.GR == kGSetCodePage && commands::Settings.CodePage.Get() != kCharsetUtf8))
        return false;
    const uint8_t* head = nullptr;
    bool stopped = false;
    const uint8_t mask = SevenBitReading() ? 0x7F : 0xFF;
    // The bytes the caller already saw answer when the sequence ends among
    // them; they are the start of what the peek below would find.
    if (!waiting.empty() && (waiting[0] & mask) != '[') return false;
    if (waiting.size() >= 2) {
        if (waitingEndsSequence) {
            TakeIntoSequence(waiting.data(), static_cast<uint32_t>(waiting.size()), mask);
            return true;
        }
        const size_t most = std::min<size_t>(waiting.size(), kSeqBufferSize - 1);
        size_t i = 1;
        while (i < most && (waiting[i] & mask) >= 0x20 && (waiting[i] & mask) <= 0x3F) ++i;
        if (i < most) {
            TakeIntoSequence(waiting.data(), static_cast<uint32_t>(i + 1), mask);
            return true;
        }
        if (most == kSeqBufferSize - 1) return false;
    }
    const HostDataRange sequence{mask, 0x20, 0x3F, true, 1};
    const uint32_t n = HostIn().Peek(commands::Settings.IgnoreNul != 0, kSeqBufferSize - 1,
                                     sequence, head, stopped);
    // Not there whole, or not a control sequence.
    if (!stopped || n < 2 || (head[0] & mask) != '[') return false;
    TakeIntoSequence(head, n, mask);
    return true;
}

bool MultibyteCharactersShowPlainly() {
    return TermOpHandlerFor(OpMultibyteCharacter) == &MultibyteCharacterOp;
}

void MultibyteCharactersShown(const uint8_t* lastBytes, size_t length) {
    auto& x = TermExecutor;
    HostIn().ResumeOutput();
    x.SequenceText.clear();
    for (size_t i = 0; i < length && i < kSeqBufferSize; ++i)
        x.SequenceText.push_back(lastBytes[i]);
    x.QuietLine = false;
    x.QuietLineEnd = false;
    x.Reply.clear();
}

void ExecuteTermOp(uint8_t byte) {
    ExecuteTermOp(byte, {}, false);
}

// The DEC terminals act on a control byte that arrives inside a control
// sequence and go on collecting the sequence; hosts written for them rely on
// it. ESC, CAN and SUB still end the sequence as the recogniser decides.
// The string terminator after sixel data gives GL back, so that the text
// after a picture is shown again.
static bool EndsSixelData() {
    const auto& b = SeqBuffer;
    return (b.size() == 1 && b[0] == 0x9C) || (b.size() == 2 && b[0] == kEsc && b[1] == '\\');
}

// A control byte that arrives in sixel data. A picture the host cuts short
// (a cancel, or any escape: a reset, an erase, graphics mode left) ends the
// data with GL given back, or everything after it would be lost; the
// escape then goes on as a sequence of its own. Line ends and the other C0
// bytes belong to no picture (encoders wrap their output) and are dropped.
// True when the byte was taken here.
[[gnu::noinline]] static bool SixelDataControl(uint8_t byte) {
    if ((byte >= 0x20 && byte < 0x80) || byte >= 0xA0) return false;
    const bool ends = byte == kEsc || byte == 0x18 || byte == 0x1A || byte >= 0x80;
    if (ends) RunTermOp(OpSixelEnd, TermOpParams{});
    if (byte == '\r' || byte == '\n') SixelLineBreak();
    TermExecutor.SixelEscape = byte == kEsc;
    // A C1 control other than the terminator goes on as a sequence.
    return byte != kEsc && (byte < 0x80 || byte == 0x9C);
}

static bool RunControlInsideSequence() {
    const auto& e = EmulatorState;
    const size_t n = SeqBuffer.size();
    if (e.EmulationFamily != kEmulationVt || n < 2) return false;
    const uint8_t last = SeqBuffer[n - 1];
    if (last >= 0x20 || last == kEsc || last == 0x18 || last == 0x1A) return false;
    const bool csi =
        SeqBuffer[0] == 0x9B || (SeqBuffer[0] == kEsc && SeqBuffer[1] == '[' && n >= 3);
    if (!csi) return false;
    SeqBufferText sequence;
    for (size_t i = 0; i + 1 < n; ++i) sequence.push_back(SeqBuffer[i]);
    SeqBuffer.clear();
    const bool lost = TermExecutor.SequenceLostBit7;
    ExecuteTermOp(last);
    SeqBuffer = sequence;
    TermExecutor.SequenceLostBit7 = lost;
    return true;
}

enum class LongName { NotOne, GoesOn, Closes };

// A byte after a full sequence buffer that holds the opening of the host's
// file naming: the rest of the name is dropped up to its closing byte, which
// then ends the sequence as usual, so that the host gets its answer. ESC, CAN
// and SUB give the sequence up as for any other overlong one.
static LongName OverlongFileName(uint8_t byte) {
    const TermFamilyTable* family = EmulatorState.CurrentTermFamily;
    if (family == nullptr || byte == kEsc || byte == 0x18 || byte == 0x1A) return LongName::NotOne;
    for (uint32_t i = 0; i < family->SeqCount; ++i) {
        const TermSeqEntry& entry = family->SeqTable[i];
        if ((entry.Op != OpC332OpenFile && entry.Op != OpC332ReadFile) ||
            entry.Kind != kSeqOpenString || entry.Seq.size() < 2)
            continue;
        const size_t opening = entry.Seq.size() - 1;
        if (!std::equal(entry.Seq.data(), entry.Seq.data() + opening, SeqBuffer.data())) continue;
        return byte == entry.Seq[opening] ? LongName::Closes : LongName::GoesOn;
    }
    return LongName::NotOne;
}

void ExecuteTermOp(uint8_t byte, std::span<const uint8_t> waiting, bool waitingEndsSequence) {
    auto& x = TermExecutor;
    auto& e = EmulatorState;
    HostIn().ResumeOutput();
    // Whether the byte last put in SeqBuffer lost its bit 7 in reading.
    bool lastLost = std::exchange(x.ByteLostBit7, false);
    x.SequenceLostBit7 = (!SeqBuffer.empty() && x.SequenceLostBit7) || lastLost;
    if (SeqBuffer.size() > kSeqBufferSize - 1) {
        const LongName name = OverlongFileName(byte);
        if (name == LongName::GoesOn) return;
        if (name == LongName::NotOne) {
            SeqBuffer.clear();
            return;
        }
        // The closing byte takes the last place of the name.
        SeqBuffer.Length = static_cast<uint8_t>(SeqBuffer.Length - 1);
        x.FileNameCut = true;
    }
    if (e.GL == kGSetSixelData && SeqBuffer.empty() && SixelDataControl(byte)) return;
    SeqBuffer.push_back(byte);

    if (byte == kEsc && e.GL != kGSetControlsShown && SeqBuffer.size() == 1 &&
        !TakeWholeControlSequence(waiting, waitingEndsSequence)) {
        if (!HostIn().Ready(0)) return;
        const int next = HostIn().Read(false, commands::Settings.IgnoreNul != 0);
        if (next == kNoHostByte) return;
        lastLost = next > 0x7F && SevenBitReading();
        x.SequenceLostBit7 = x.SequenceLostBit7 || lastLost;
        SeqBuffer.push_back(static_cast<uint8_t>(lastLost ? next & 0x7F : next));
    }

    if (x.SixelEscape && SeqBuffer.size() >= 2) {
        x.SixelEscape = false;
        if (EndsSixelData()) {
            SeqBuffer.clear();
            return;
        }
    }

    if (RunControlInsideSequence()) return;

    TermOp op = kTermOpIgnore;
    TermOpParams params{};
    bool recognised = false;
    if (e.GR == kGSetCodePage) {
        char32_t ch = 0xFFFF;
        size_t used = SeqBuffer.size();
        const uint8_t result =
            HostToUnicode(std::span<const uint8_t>(SeqBuffer.data(), SeqBuffer.size()),
                          commands::Settings.CodePage.Get(), ch, &used);
        if (result == kHostIncomplete) return;
        if (result == kHostChar) {
            op = OpMultibyteCharacter;
            params[0] = static_cast<int32_t>(ch);
            recognised = true;
            // A broken sequence accounts only for the bytes before the one that
            // broke it; the rest is offered again after the character.
            if (used > 0 && used < SeqBuffer.size()) {
                SeqBufferText rest;
                for (size_t i = used; i < SeqBuffer.size(); ++i) rest.push_back(SeqBuffer[i]);
                x.SequenceText = SeqBuffer;
                SeqBuffer.clear();
                x.QuietLine = x.QuietLineEnd = false;
                RunTermOp(op, params);
                // As received again: a printable byte is text, which the sequence
                // collection would take as the start of a sequence and drop.
                ReadAgainAsData(std::span<const uint8_t>(rest.data(), rest.size()));
                return;
            }
        }
    }
    if (!recognised) {
        const RecogniseStatus status = DecodeHostSequence(op, params);
        if (status == RecogniseStatus::Incomplete) return;
        if (status == RecogniseStatus::Discard) {
            const bool keepEsc = !SeqBuffer.empty() && SeqBuffer[SeqBuffer.size() - 1] == kEsc;
            SeqBuffer.clear();
            if (keepEsc) {
                SeqBuffer.push_back(kEsc);
                x.SequenceLostBit7 = lastLost;
            }
            return;
        }
    }

    x.SequenceText = SeqBuffer;
    SeqBuffer.clear();
    FinishTermOp(op, params);
}

// Copies n bytes, a short run (up to 16) as two overlapping pieces of the
// widest size that fits instead of byte by byte.
static void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// A sequence executed straight from the ring: taken bytes of it (its ESC
// and waiting) leave the ring, and its text is kept as the recogniser keeps
// the text of a sequence it collected.
[[gnu::always_inline]] inline void KeepWholeSequence(std::span<const uint8_t> waiting,
                                                     uint32_t taken) {
    HostIn().ResumeOutput();
    if (taken > 0) HostIn().Take(taken);
    auto& text = TermExecutor.SequenceText;
    text.Bytes[0] = kEsc;
    CopyBytes(text.Bytes + 1, waiting.data(), waiting.size());
    text.Length = static_cast<uint8_t>(waiting.size() + 1);
}

// A rendition list ESC [ <decimal numbers and ';'> m, the colour text of
// full-screen programs, goes to the rendition operation as its values
// without the whole parameter array that the catalogue's handlers take,
// when the remembered entry reads it as a plain list. Its bytes are read as
// they are: all of them are below 0x80, which 7-bit reading leaves alone.
// False, with nothing done, otherwise.
// take: the bytes leave the ring here (or, false, are left to the caller).
[[gnu::always_inline]] static inline bool ExecuteRenditionList(std::span<const uint8_t> waiting,
                                                               bool escWaiting, bool keep,
                                                               bool take = true) {
    const RememberedDigitsEntry* entry = nullptr;
    if (LookUpRememberedDigits(waiting.data(), waiting.size(), 0xFF, entry) !=
            RememberedReading::PlainList ||
        entry->Op != OpSelectGraphicRendition || !RenditionValuesApply(entry->Bias))
        return false;
    int32_t values[kTermOpParamCount];
    size_t given = 0;
    if (!recogniser_detail::ReadPlainValues(waiting.data() + 1, waiting.size() - 2, 0xFF, *entry,
                                            values, given))
        return false;
    // Only short lists are kept: the ones programs send again and again.
    if (keep && waiting.size() <= 6 && given <= kTermOpParamCount) {
        auto& w = WholeRepeats;
        auto& kept = w.Renditions[w.NextRendition];
        w.NextRendition = static_cast<uint8_t>((w.NextRendition + 1) % WholeRepeatsState::kKept);
        kept.Length = static_cast<uint8_t>(waiting.size());
        std::fill(std::begin(kept.Bytes), std::end(kept.Bytes), uint8_t{0});
        for (size_t k = 0; k < waiting.size(); ++k) kept.Bytes[k] = waiting[k];
        kept.Given = static_cast<uint8_t>(given);
        for (size_t k = 0; k < given; ++k) kept.Values[k] = values[k];
        kept.Entry = entry;
        kept.Held = *entry;
        kept.Checked = RepeatsBurst.Number;
        RepeatsBurst.Checked = true;
    }
    KeepWholeSequence(waiting,
                      take ? static_cast<uint32_t>(waiting.size() + (escWaiting ? 1 : 0)) : 0);
    StartPlainTermOp();
    auto& x = TermExecutor;
    SelectRenditionValues(values, given);
    if (!x.Reply.empty()) SendReply();
    return true;
}

static bool SameEntry(const RememberedDigitsEntry& a, const RememberedDigitsEntry& b) {
    return a.Entry == b.Entry && a.PlainList == b.PlainList && a.Count == b.Count &&
           a.Bias == b.Bias && a.Op == b.Op;
}

bool RepeatWholeRendition(std::span<const uint8_t> waiting) {
    const size_t n = waiting.size();
    for (auto& kept : WholeRepeats.Renditions) {
        if (kept.Length != n) continue;
        size_t k = 0;
        while (k < n && kept.Bytes[k] == waiting[k]) ++k;
        if (k < n) continue;
        if (!SeqBuffer.empty() || !AsciiReadAsIn8BitHere()) return false;
        if (kept.Checked != RepeatsBurst.Number) {
            // The first use in a burst: the recogniser must still read the
            // bytes with the same entry, and the entry with the same values.
            const RememberedDigitsEntry* entry = nullptr;
            if (LookUpRememberedDigits(waiting.data(), n, 0xFF, entry) !=
                    RememberedReading::PlainList ||
                entry != kept.Entry || !SameEntry(*entry, kept.Held) ||
                entry->Op != OpSelectGraphicRendition || !RenditionValuesApply(entry->Bias)) {
                kept.Length = 0;
                return false;
            }
            kept.Checked = RepeatsBurst.Number;
            RepeatsBurst.Checked = true;
        }
        // KeepWholeSequence, the kept bytes copied as one block.
        HostIn().ResumeOutput();
        auto& text = TermExecutor.SequenceText;
        text.Bytes[0] = kEsc;
        std::memcpy(text.Bytes + 1, kept.Bytes, sizeof kept.Bytes);
        text.Length = static_cast<uint8_t>(n + 1);
        StartPlainTermOp();
        SelectRenditionValues(kept.Values, kept.Given);
        auto& x = TermExecutor;
        if (!x.Reply.empty()) SendReply();
        x.WholeSequenceOp = kTermOpIgnore;
        return true;
    }
    return false;
}

bool ExecuteRenditionListInPlace(std::span<const uint8_t> waiting) {
    if (!SeqBuffer.empty() || !AsciiReadAsIn8Bit() || waiting.empty() || waiting.back() != 'm' ||
        !ExecuteRenditionList(waiting, true, true, false))
        return false;
    TermExecutor.WholeSequenceOp = kTermOpIgnore;
    return true;
}

bool ExecuteWholeControlSequence(std::span<const uint8_t> waiting, bool escWaiting) {
    if (!SeqBuffer.empty() || !AsciiReadAsIn8Bit() || waiting.empty()) return false;
    if (waiting.back() == 'm' && ExecuteRenditionList(waiting, escWaiting, false)) {
        TermExecutor.WholeSequenceOp = kTermOpIgnore;
        return true;
    }
    const uint8_t mask = SevenBitReading() ? 0x7F : 0xFF;
    // Room past the longest sequence, so that a short one is copied whole
    // as one fixed-size block.
    constexpr size_t kBlock = 16;
    uint8_t text[kSeqBufferSize + kBlock];
    TermOp op = kTermOpIgnore;
    TermOpParams params;
    if (!DecodeRememberedDigitsSequence(waiting.data(), waiting.size(), mask, text, op, params) &&
        !DecodeRememberedMarkedSequence(waiting.data(), waiting.size(), mask, text, op, params))
        return false;
    HostIn().ResumeOutput();
    HostIn().Take(static_cast<uint32_t>(waiting.size() + (escWaiting ? 1 : 0)));
    const size_t length = waiting.size() + 1;
    auto& sequenceText = TermExecutor.SequenceText;
    if (length <= kBlock) {
        std::memcpy(sequenceText.Bytes, text, kBlock);
        sequenceText.Length = static_cast<uint8_t>(length);
    } else {
        sequenceText.assign(text, length);
    }
    TermExecutor.WholeSequenceOp = op;
    FinishTermOp(op, params);
    return true;
}


// An escape sequence taken whole: its ESC (when escWaiting) and the n bytes
// after it come off the ring, and are kept as the sequence run, with its
// operation.
[[gnu::always_inline]] inline void TakeWholeEscape(const uint8_t* after, uint8_t n,
                                                   bool escWaiting, TermOp op) {
    HostIn().ResumeOutput();
    HostIn().Take(escWaiting ? n + 1u : n);
    auto& sequenceText = TermExecutor.SequenceText;
    sequenceText.Bytes[0] = kEsc;
    for (uint8_t k = 0; k < n; ++k) sequenceText.Bytes[k + 1] = after[k];
    sequenceText.Length = static_cast<uint8_t>(n + 1);
    TermExecutor.WholeSequenceOp = op;
}

// What ExecuteWholeEscapeSequence asks of the state before it looks the
// sequence up.
[[gnu::always_inline]] inline bool EscapeSequencesTakenWhole() {
    const auto& e = EmulatorState;
    return SeqBuffer.empty() && AsciiReadAsIn8BitHere() && e.GL != kGSetControlsShown &&
           e.GL != kGSetOemControlsShown && e.GL != kGSetSixelData;
}

bool RepeatWholeDesignation(std::span<const uint8_t> waiting) {
    if (waiting.size() < 2) return false;
    for (auto& kept : WholeRepeats.Designations) {
        if (kept.Entry == nullptr || kept.Intermediate != waiting[0] || kept.Final != waiting[1])
            continue;
        if (!EscapeSequencesTakenWhole()) return false;
        if (kept.Checked != RepeatsBurst.Number) {
            // The first use in a burst: the recogniser must still give the
            // same entry, and the designator still name the same set.
            const RememberedEscape* known = RememberedEscapeFor(kept.Intermediate, kept.Final);
            if (known != kept.Entry || known->Op != kept.Op ||
                known->Params[0] != kept.Designator || !EmulatorState.SoftFontName.empty() ||
                commands::Settings.CharsetKind != kept.CharsetKind) {
                kept.Entry = nullptr;
                return false;
            }
            kept.Checked = RepeatsBurst.Number;
            RepeatsBurst.Checked = true;
        }
        HostIn().ResumeOutput();
        auto& sequenceText = TermExecutor.SequenceText;
        sequenceText.Bytes[0] = kEsc;
        sequenceText.Bytes[1] = kept.Intermediate;
        sequenceText.Bytes[2] = kept.Final;
        sequenceText.Length = 3;
        TermExecutor.WholeSequenceOp = kept.Op;
        DesignateChosen(kept.Slot, kept.Set, kept.National);
        return true;
    }
    return false;
}

// ExecuteWholeEscapeSequence, keeping a designation it carries out where
// keep asks for it.
[[gnu::always_inline]] static inline bool EscapeSequenceWhole(std::span<const uint8_t> waiting,
                                                              bool escWaiting, bool keep) {
    const auto& e = EmulatorState;
    // Most escape sequences that come here have no intermediate: they are
    // turned away before anything else is asked.
    if (waiting.size() < 2 || (waiting[0] & 0x7F) < kEscIntermediateLow ||
        (waiting[0] & 0x7F) > kEscIntermediateHigh || !SeqBuffer.empty() ||
        !AsciiReadAsIn8Bit() || e.GL == kGSetControlsShown || e.GL == kGSetOemControlsShown ||
        e.GL == kGSetSixelData)
        return false;
    const uint8_t mask = SevenBitReading() ? 0x7F : 0xFF;
    const auto intermediate = static_cast<uint8_t>(waiting[0] & mask);
    const auto final = static_cast<uint8_t>(waiting[1] & mask);
    const RememberedEscape* known = RememberedEscapeFor(intermediate, final);
    if (known == nullptr) return false;
    const TermOp op = known->Op;
    const uint8_t bytes[2] = {intermediate, final};
    TakeWholeEscape(bytes, 2, escWaiting, op);
    // A designation reads the entry in place; any other operation gets a
    // copy, as it may build the indexes that hold the entry again. Only a
    // designation whose bytes stand as they are read is kept (a repeat
    // compares them unmasked), and only while no soft font has a name.
    KeptDesignation designation;
    keep = keep && waiting[0] == intermediate && waiting[1] == final &&
           e.SoftFontName.empty();
    if (DesignateByFinal(op, known->Params, keep ? &designation : nullptr)) {
        if (keep) {
            auto& w = WholeRepeats;
            designation.Intermediate = intermediate;
            designation.Final = final;
            designation.Entry = known;
            designation.Designator = known->Params[0];
            designation.CharsetKind = commands::Settings.CharsetKind;
            designation.Checked = RepeatsBurst.Number;
            RepeatsBurst.Checked = true;
            w.Designations[w.NextDesignation] = designation;
            w.NextDesignation =
                static_cast<uint8_t>((w.NextDesignation + 1) % WholeRepeatsState::kKept);
        }
        return true;
    }
    const TermOpParams params = known->Params;
    FinishTermOp(op, params);
    return true;
}

bool ExecuteWholeEscapeSequence(std::span<const uint8_t> waiting, bool escWaiting) {
    return EscapeSequenceWhole(waiting, escWaiting, false);
}

bool ExecuteWholeTwoByteEscape(std::span<const uint8_t> waiting, bool escWaiting) {
    if (waiting.empty() || waiting[0] == '[' || !EscapeSequencesTakenWhole()) return false;
    const auto final = static_cast<uint8_t>(waiting[0] & (SevenBitReading() ? 0x7F : 0xFF));
    const RememberedEscape* known = RememberedEscapeFinal(final);
    if (known == nullptr) return false;
    const TermOp op = known->Op;
    const TermOpParams params = known->Params;
    TakeWholeEscape(&final, 1, escWaiting, op);
    FinishTermOp(op, params);
    return true;
}

bool ExecuteWholeEscapeSequence(std::span<const uint8_t> waiting, bool escWaiting, bool keep) {
    return EscapeSequenceWhole(waiting, escWaiting, keep);
}

// Whether the recogniser reads whole sequences the way LookUpRememberedDigits
// and WholeSequenceReadable find them, with the remembered entries of the
// family now in force.
[[gnu::always_inline]] static inline bool RememberedDigitsInForce() {
    const auto& e = EmulatorState;
    const TermFamilyTable* family = e.CurrentTermFamily;
    return SeqBuffer.empty() && AsciiReadAsIn8Bit() && family != nullptr &&
           RememberedDigits->Family == family && e.TwoStepState == 0 && !e.C332Mode &&
           e.GL != kGSetControlsShown && e.GL != kGSetOemControlsShown &&
           family->ControlOps[kEsc] == kTermOpSequence;
}

void PrepareWholeErases(WholeErases& facts) {
    facts = WholeErases{};
    if (!RememberedDigitsInForce() || !ErasesChangeOnlyCells()) return;
    const auto& e = EmulatorState;
    const RememberedDigitsTable& table = *RememberedDigits;
    // ESC [ K: no parameter bytes, so nothing is spelled out.
    const RememberedDigitsEntry& line = table.ByFinal['K'][0];
    if (e.CsiFinals.Has('K') && line.Entry != 0 && line.PlainList &&
        (line.Op == OpEraseToEndOfLine || line.Op == OpEraseLine ||
         line.Op == OpEraseToStartOfLine)) {
        facts.Line = TermOpHandlerFor(line.Op);
        facts.LineOp = line.Op;
        facts.LineBias = line.Bias;
    }
    const RememberedDigitsEntry& chars = table.ByFinal['X'][1];
    if (e.CsiFinals.Has('X') && chars.Entry != 0 && chars.PlainList && chars.Count >= 1 &&
        chars.Op == OpEraseCharacters) {
        facts.Chars = TermOpHandlerFor(chars.Op);
        facts.CharsOp = chars.Op;
        facts.CharsBias = chars.Bias;
        facts.CharsSpelled = table.SpelledFirst['X'];
    }
    const RememberedDigitsEntry& forward = table.ByFinal['C'][1];
    if (e.CsiFinals.Has('C') && forward.Entry != 0 && forward.PlainList && forward.Count >= 1 &&
        forward.Op == OpCursorForward && kPlainCodes.Plain[OpCursorForward] &&
        CursorForwardMovesOnlyTheCursor()) {
        facts.Forward = TermOpHandlerFor(OpCursorForward);
        facts.ForwardBias = forward.Bias;
        facts.ForwardSpelled = table.SpelledFirst['C'];
    }
}

bool ExecuteWholeErase(const WholeErases& facts, std::span<const uint8_t> waiting) {
    const size_t length = waiting.size();
    if (length < 2 || waiting[0] != '[') return false;
    TermOpHandler handler;
    TermOp op;
    TermOpParams params;
    if (length == 2 && waiting[1] == 'K' && facts.Line != nullptr) {
        handler = facts.Line;
        op = facts.LineOp;
        recogniser_detail::FillParams(params, facts.LineBias);
    } else if (length >= 3 && length <= 5) {
        const uint8_t final = waiting[length - 1];
        const uint16_t first = recogniser_detail::FirstByteBit(waiting[1]);
        if (final == 'X' && facts.Chars != nullptr && (facts.CharsSpelled & first) == 0) {
            handler = facts.Chars;
            op = facts.CharsOp;
            recogniser_detail::FillParams(params, facts.CharsBias);
        } else if (final == 'C' && facts.Forward != nullptr &&
                   (facts.ForwardSpelled & first) == 0) {
            handler = facts.Forward;
            op = OpCursorForward;
            recogniser_detail::FillParams(params, facts.ForwardBias);
        } else {
            return false;
        }
        uint32_t value = 0;
        for (size_t k = 1; k + 1 < length; ++k) {
            const uint32_t digit = static_cast<uint32_t>(waiting[k]) - '0';
            if (digit > 9) return false;
            value = value * 10 + digit;
        }
        params[0] = static_cast<int32_t>(value);
    } else {
        return false;
    }
    KeepWholeSequence(waiting, static_cast<uint32_t>(length + 1));
    auto& x = TermExecutor;
    x.WholeSequenceOp = op;
    // FinishTermOp of a code that only runs its handler.
    StartPlainTermOp();
    handler(op, params);
    if (!x.Reply.empty()) SendReply();
    return true;
}

void PrepareWholeCursorPositions(WholeCursorPositions& facts) {
    facts.Ready = false;
    facts.OnlyMoves = CursorPositionMovesOnlyTheCursor();
    const RememberedDigitsTable& table = *RememberedDigits;
    // As LookUpRememberedDigits and WholeSequenceReadable find them for a
    // final 'H' after parameter bytes that spell out no entry.
    if (!RememberedDigitsInForce() || !EmulatorState.CsiFinals.Has('H') ||
        table.SpelledFirst['H'] != 0)
        return;
    const RememberedDigitsEntry& entry = table.ByFinal['H'][1];
    if (entry.Entry == 0 || !entry.PlainList || entry.Op != OpCursorPosition) return;
    facts.Count = entry.Count;
    facts.Bias = entry.Bias;
    facts.Ready = true;
}

bool ExecuteWholeCursorPosition(const WholeCursorPositions& facts, std::span<const uint8_t> waiting,
                                bool take) {
    const size_t length = waiting.size();
    if (!facts.Ready || length < 3 || length > 15 || waiting[0] != '[' ||
        waiting[length - 1] != 'H')
        return false;
    // The numbers, read up to the final byte, which is neither a digit nor
    // ';'. All the bytes are below 0x80, which 7-bit reading leaves alone.
    const uint8_t* b = waiting.data() + 1;
    size_t k = 0;
    uint32_t first = 0;
    for (uint32_t digit; (digit = static_cast<uint32_t>(b[k]) - '0') <= 9; ++k)
        first = first * 10 + digit;
    const size_t firstDigits = k;
    uint32_t second = 0;
    size_t secondDigits = 0;
    const bool separated = b[k] == ';';
    if (separated) {
        const size_t begin = ++k;
        for (uint32_t digit; (digit = static_cast<uint32_t>(b[k]) - '0') <= 9; ++k)
            second = second * 10 + digit;
        secondDigits = k - begin;
    }
    if (k != length - 2 || firstDigits > 9 || secondDigits > 9) return false;
    const int32_t row =
        facts.Count >= 1 && firstDigits > 0 ? static_cast<int32_t>(first) : facts.Bias;
    const int32_t col = facts.Count >= 2 && separated ? static_cast<int32_t>(second) : facts.Bias;

    KeepWholeSequence(waiting, take ? static_cast<uint32_t>(length + 1) : 0);
    auto& x = TermExecutor;
    x.WholeSequenceOp = OpCursorPosition;
    if (facts.OnlyMoves && !ConsoleLayer.GraphicsActive) {
        // FinishTermOp with the handler's move; the operation answers nothing.
        StartPlainTermOp();
        CursorPositionOnlyMoves(row, col);
        return true;
    }
    TermOpParams params;
    recogniser_detail::FillParams(params, facts.Bias);
    params[0] = row;
    params[1] = col;
    FinishTermOp(OpCursorPosition, params);
    return true;
}

}  // namespace emulation
