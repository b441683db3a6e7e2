/*
 * Handlers that set mode flags: wrap style, write protection and protected fields, TV965 bank
 * loading and primary or secondary bank selection, duplex, scrolling, cursor keys, insert mode,
 * propagation, column-change clearing, mouse tracking, control width, the enquiry flags, the
 * answerback text and the cursor's visibility and shape. Each handler serves a group of operations
 * and switches on the TermOp it gets, doing nothing for one it does not handle. BankFromByte and
 * SetCursorVisible are also called by the host mode handlers. ModeFlagOperationBindings hands the
 * table out; nothing here registers it.
 */
#include "emulation/operations/mode_flag_operations.h"

#include <string_view>

#include "commands/gset_code.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/text/utf8.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/report_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "emulation/text/host_text.h"
#include "emulation/types/term_types.h"

namespace emulation {

using enum commands::GSetCode;

namespace {

using console::ConsoleLayer;

// The byte that must end the answerback sequence.
constexpr uint8_t kEm = 0x19;

// The set a TV965 bank takes for the set bytes 0x40 to 0x48.
constexpr commands::GSetCode kTvBankSets[9] = {kGSetAsciiAlt, kGSetAsciiAlt, kGSetAsciiAlt,
                                               kGSetAsciiAlt, kGSetAscii,    kGSetOemUpper,
                                               kGSetAscii,    kGSetAscii,    kGSetAscii};

// The family tables are shared constants but for ColumnChangeClear, which the
// current family's own entry keeps.
void SetColumnChangeClear(uint8_t value) {
    // Only the entry equal to CurrentTermFamily changes; if the current family is not in
    // TermFamilies, nothing does.
    for (TermFamilyTable* family : TermFamilies)
        if (family == EmulatorState.CurrentTermFamily) family->ColumnChangeClear = value;
}

}  // namespace

bool BankFromByte(int32_t byte, uint8_t& bank) {
    // Digits '0' to '3' give banks 0 to 3, e.g. '2' gives 2; on false, bank is left untouched.
    if (byte < '0' || byte > '3') return false;
    bank = static_cast<uint8_t>(byte - '0');
    return true;
}

void SetCursorVisible(bool visible) {
    // The flag is stored before the cursor is hidden or clamped, so both calls see the new state.
    ConsoleLayer.CursorVisible = visible;
    // Placing the caret may wait for output to settle, so the cell cursor
    // leaves its cell now.
    if (!visible) console::HideAttrCursor();
    console::ClampCursor();
}

void WrapStyleOp(TermOp op, const TermOpParams&) {
    auto& e = EmulatorState;
    switch (op) {
        case OpAutoWrapStay:
            e.WrapStyle = kWrapStay;
            break;
        case OpAutoWrapImmediate:
            e.WrapStyle = kWrapAtOnce;
            break;
        case OpAutoWrapOn: {
            // VT, Own and Linux families wrap deferred; every other family wraps at once.
            const uint8_t family = e.EmulationFamily;
            e.WrapStyle =
                (family == kEmulationVt || family == kEmulationOwn || family == kEmulationLinux)
                    ? kWrapDeferred
                    : kWrapAtOnce;
            break;
        }
        default:
            break;
    }
}

void ProtectOp(TermOp op, const TermOpParams&) {
    auto& l = ConsoleLayer;
    switch (op) {
        case OpTvGraphicsOn:
            // Selecting TV965 graphics also turns write protection on, mode 1.
            EmulatorState.GL = kGSetTv965Graphics;
            l.ProtectMode = 1;
            break;
        case OpWriteProtectOn:
            l.ProtectMode = 1;
            break;
        case OpWriteProtectOff:
        case OpSelectUnprotectedWrite:
            l.ProtectMode = 0;
            break;
        case OpSelectProtectedWrite:
            l.ProtectMode = 2;
            break;
        case OpProtectFieldsOn:
            // While protected fields are on, scrolling is off; turning fields off turns scrolling
            // back on. TvTabOp tests for value 2.
            l.ProtectedFields = 1;
            l.ScrollOn = false;
            break;
        case OpProtectFieldsOnTv:
            l.ProtectedFields = 2;
            l.ScrollOn = false;
            break;
        case OpProtectFieldsOff:
            l.ProtectedFields = 0;
            l.ScrollOn = true;
            break;
        default:
            break;
    }
}

void CharBankOp(TermOp op, const TermOpParams& p) {
    auto& e = EmulatorState;
    uint8_t bank = 0;
    switch (op) {
        case OpLoadCharBankTv:
            // E.g. bank byte '1' with set byte 0x45 loads kGSetOemUpper into bank 1; an invalid
            // bank or set byte changes nothing.
            if (BankFromByte(p[0], bank) && p[1] >= 0x40 && p[1] <= 0x48)
                e.CharBanks[bank] = kTvBankSets[p[1] - 0x40];
            break;
        case OpSelectPrimaryBank:
            // Only the low two bits of the digit count here.
            e.GSlots[0] = e.CharBanks[static_cast<uint32_t>(p[0] - '0') & 3];
            break;
        case OpSelectSecondaryBank:
            // The secondary slot, unlike the primary, ignores a byte outside '0' to '3'.
            if (BankFromByte(p[0], bank)) e.GSlots[1] = e.CharBanks[bank];
            break;
        default:
            break;
    }
}

void TerminalModeOp(TermOp op, const TermOpParams& p) {
    auto& s = commands::Settings;
    switch (op) {
        case OpSetDuplex:
            // Only 'F' and 'H' change the duplex; any other byte leaves it.
            if (p[0] == 'F') s.FullDuplex = 1;
            if (p[0] == 'H') s.FullDuplex = 0;
            break;
        case OpScrollModeOn:
            ConsoleLayer.ScrollOn = true;
            break;
        case OpScrollModeOff:
            ConsoleLayer.ScrollOn = false;
            break;
        case OpCursorKeysApplication:
            EmulatorState.CursorKeyMode = true;
            break;
        case OpCursorKeysNormal:
            EmulatorState.CursorKeyMode = false;
            break;
        case OpInsertModeOn:
            ReceiveLoop.InsertMode = true;
            break;
        case OpInsertModeOff:
            ReceiveLoop.InsertMode = false;
            break;
        case OpInsertModeToggle:
            ReceiveLoop.InsertMode = !ReceiveLoop.InsertMode;
            break;
        case OpPropagateOn:
            s.Propagate = 1;
            break;
        case OpPropagateOff:
            s.Propagate = 0;
            break;
        case OpColumnChangeClearWhenChanged:
            // 2 clears on a column change and 1 does not; only the current family's entry is
            // written.
            SetColumnChangeClear(2);
            break;
        case OpColumnChangeNoClear:
            SetColumnChangeClear(1);
            break;
        case OpMouseTrackingOn:
            // Tracking is reporting mode 2, where MouseReportModeOp sets 1.
            ConsoleLayer.MouseReporting = 2;
            break;
        case OpMouseTrackingOff:
            ConsoleLayer.MouseReporting = 0;
            break;
        case OpSevenBitControls:
            TermExecutor.EightBitControls = false;
            break;
        case OpEightBitControls:
            TermExecutor.EightBitControls = true;
            break;
        default:
            break;
    }
}

// Each operation writes 1 or 0 to one of two enquiry settings.
void EnquiryFlagOp(TermOp op, const TermOpParams&) {
    auto& s = commands::Settings;
    switch (op) {
        case OpEnqReplyOn:
            s.TermFlag1702 = 1;
            break;
        case OpEnqReplyOff:
            s.TermFlag1702 = 0;
            break;
        case OpEnqMessageOn:
            s.TermFlag1703 = 1;
            break;
        case OpEnqMessageOff:
            s.TermFlag1703 = 0;
            break;
        default:
            break;
    }
}

void SetAnswerBackOp(TermOp, const TermOpParams&) {
    // ESC c ; opens the text and EM ends it.
    constexpr size_t kOpening = 3;
    const auto& text = TermExecutor.SequenceText;
    // The text must hold at least one byte past the opening and end in EM, or the answerback stays
    // as it is.
    if (text.size() <= kOpening || text[text.size() - 1] != kEm) return;
    const std::string_view all = text.view();
    // Kept as UTF-8 like the text the user gives, cut whole characters only.
    std::string answer = HostTextToUtf8(all.substr(kOpening, all.size() - kOpening - 1));
    AssignZeroFilled(commands::Settings.AnswerBack,
                     console::FitUtf8(std::move(answer), commands::Settings.AnswerBack.Capacity));
}

void CursorLookOp(TermOp op, const TermOpParams& p) {
    auto& s = commands::Settings;
    switch (op) {
        case OpCursorHide:
            SetCursorVisible(false);
            break;
        case OpCursorShow:
            SetCursorVisible(true);
            break;
        case OpScoCursorShape:
            // Visible only when the start line is below 21 and not past the end line, e.g. 6,7
            // shows the cursor and 7,6 hides it.
            SetCursorVisible(p[0] < 21 && p[0] <= p[1]);
            break;
        case OpScoCursorVisible:
            // The DEC terminals read ESC [ = c as the request for their unit id.
            if (EmulatorState.EmulationFamily == kEmulationVt) {
                TertiaryDeviceAttributes();
                break;
            }
            // Values other than 0, 1 and 2 leave visibility as it is.
            if (p[0] == 0) SetCursorVisible(false);
            if (p[0] == 1 || p[0] == 2) SetCursorVisible(true);
            break;
        case OpCursorSteadyLine:
        case OpCursorBlinkingLine:
        case OpCursorSteadyBlock:
        case OpCursorBlinkingBlock:
            // Block shapes set BlockCursor 1, line shapes 0; every one of these shows the cursor.
            s.BlockCursor = (op == OpCursorSteadyBlock || op == OpCursorBlinkingBlock) ? 1 : 0;
            SetCursorVisible(true);
            // A steady cursor is the reverse-video cell; a blinking one the window caret.
            console::SetAttrCursorMode(op == OpCursorSteadyLine || op == OpCursorSteadyBlock);
            break;
        default:
            break;
    }
}

namespace {

// Each operation appears once; ProtectOp, CharBankOp, TerminalModeOp, EnquiryFlagOp and
// CursorLookOp serve several.
constexpr TermOpBinding kBindings[] = {
    {OpTvGraphicsOn, ProtectOp},
    {OpLoadCharBankTv, CharBankOp},
    {OpSelectPrimaryBank, CharBankOp},
    {OpSelectSecondaryBank, CharBankOp},
    {OpAutoWrapStay, WrapStyleOp},
    {OpAutoWrapImmediate, WrapStyleOp},
    {OpAutoWrapOn, WrapStyleOp},
    {OpWriteProtectOn, ProtectOp},
    {OpWriteProtectOff, ProtectOp},
    {OpProtectFieldsOn, ProtectOp},
    {OpProtectFieldsOnTv, ProtectOp},
    {OpProtectFieldsOff, ProtectOp},
    {OpSelectProtectedWrite, ProtectOp},
    {OpSelectUnprotectedWrite, ProtectOp},
    {OpSetDuplex, TerminalModeOp},
    {OpScrollModeOn, TerminalModeOp},
    {OpScrollModeOff, TerminalModeOp},
    {OpCursorKeysApplication, TerminalModeOp},
    {OpCursorKeysNormal, TerminalModeOp},
    {OpInsertModeOn, TerminalModeOp},
    {OpInsertModeOff, TerminalModeOp},
    {OpInsertModeToggle, TerminalModeOp},
    {OpPropagateOn, TerminalModeOp},
    {OpPropagateOff, TerminalModeOp},
    {OpColumnChangeClearWhenChanged, TerminalModeOp},
    {OpColumnChangeNoClear, TerminalModeOp},
    {OpMouseTrackingOn, TerminalModeOp},
    {OpMouseTrackingOff, TerminalModeOp},
    {OpEnqReplyOn, EnquiryFlagOp},
    {OpEnqReplyOff, EnquiryFlagOp},
    {OpEnqMessageOn, EnquiryFlagOp},
    {OpEnqMessageOff, EnquiryFlagOp},
    {OpSetAnswerBack, SetAnswerBackOp},
    {OpCursorHide, CursorLookOp},
    {OpCursorShow, CursorLookOp},
    {OpScoCursorShape, CursorLookOp},
    {OpCursorSteadyLine, CursorLookOp},
    {OpCursorBlinkingLine, CursorLookOp},
    {OpCursorSteadyBlock, CursorLookOp},
    {OpCursorBlinkingBlock, CursorLookOp},
    {OpScoCursorVisible, CursorLookOp},
    {OpSevenBitControls, TerminalModeOp},
    {OpEightBitControls, TerminalModeOp},
};

}  // namespace

std::span<const TermOpBinding> ModeFlagOperationBindings() {
    return kBindings;
}

}  // namespace emulation
