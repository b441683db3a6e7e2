/*
 * Handlers for clearing, resetting, tabbing between fields and erasing unprotected cells,
 * collected in one binding table that RegisterFieldAndResetOperations passes entry by entry to
 * RegisterTermOp and FieldAndResetOperationBindings returns as a span. Several handlers serve more
 * than one operation and branch on the TermOp they receive. Some handlers do their work by running
 * other operations through RunTermOp (clear screen, horizontal tab, the SCO and Linux resets), so
 * those depend on the handlers bound to those operations. The status row is not redrawn here: the
 * handlers set ReceiveLoop.StatusLineDirty and the next idle refresh draws it.
 */
#include "emulation/operations/field_and_reset_operations.h"

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/protected_fields.h"
#include "console/screen_buffer.h"
#include "emulation/graphics/sixel_graphics.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "emulation/types/term_types.h"

namespace emulation {

// Only its Hooks are read here: HostStatusOff calls RebuildTitleLine through them.
FieldAndResetOperationsState FieldAndResetOperations;

namespace {

using console::ConsoleLayer;

// The screen operations' hooks stand for the console here too, so that both
// units see the same fields.
uint8_t ProtectedFields() {
    const auto& hooks = ScreenOperations.Hooks;
    return hooks.ProtectedFields();
}

void EraseUnprotected(console::UnprotectedArea area) {
    // The area's enumerator value is the erase mode byte the hook receives.
    const auto mode = static_cast<uint8_t>(area);
    const auto& hooks = ScreenOperations.Hooks;
    hooks.EraseUnprotected(mode, false, u' ');
}

void ClearScreen() {
    // Goes through whatever handler is bound to OpClearScreen, with empty parameters, rather than
    // clearing the console directly.
    RunTermOp(OpClearScreen, TermOpParams{});
}

// The status row is drawn anew by the next idle refresh.
void StatusLineChanged() {
    ReceiveLoop.StatusLineDirty = true;
}

void HostStatusOff() {
    ConsoleLayer.HostStatusActive = false;
    // The hook may be NoTitleLineRebuild, which does nothing.
    FieldAndResetOperations.Hooks.RebuildTitleLine();
    StatusLineChanged();
}

// Attribute selection, write protection and protected fields all return to 0 and insert mode ends
// before the screen is cleared.
void ClearAllResetOp(TermOp, const TermOpParams&) {
    auto& l = ConsoleLayer;
    l.AttrSelection = 0;
    l.ProtectMode = 0;
    l.ProtectedFields = 0;
    ReceiveLoop.InsertMode = false;
    ClearScreen();
}

// Every operation bound here other than OpHostStatusOff turns host status on.
void HostStatusOp(TermOp op, const TermOpParams&) {
    if (op == OpHostStatusOff) {
        HostStatusOff();
        return;
    }
    ConsoleLayer.HostStatusActive = true;
    StatusLineChanged();
}

// Besides clearing, this drops host status and gives the keyboard back.
void C332ClearAllOp(TermOp, const TermOpParams&) {
    ClearScreen();
    HostStatusOff();
    ReceiveLoop.KeyboardEnabled = true;
}

void SoftResetOp(TermOp op, const TermOpParams&) {
    // Reapplies the terminal type stored in the settings; only the Wyse reset also homes the
    // cursor to row 1, column 1.
    SetTerminalType(commands::Settings.TerminalType.View(), true);
    if (op == OpWyseReset) console::GotoRowCol(1, 1);
}

void TabToFieldOp(TermOp, const TermOpParams&) {
    console::TabField(true, commands::Settings.TabStops);
}

void TvTabOp(TermOp op, const TermOpParams& p) {
    // Mode 2 is what OpProtectFieldsOnTv sets; then a tab moves to the next field, otherwise it is
    // a single horizontal tab with count 1.
    if (ProtectedFields() == 2) {
        TabToFieldOp(op, p);
        return;
    }
    TermOpParams once{};
    once[0] = 1;
    RunTermOp(OpHorizontalTab, once);
}

void EraseUnprotectedToEndOp(TermOp, const TermOpParams&) {
    EraseUnprotected(console::UnprotectedArea::ToScreenEnd);
}

void SelectiveEraseOp(TermOp op, const TermOpParams& p) {
    using console::UnprotectedArea;
    // Other selections than 0, 1 and 2 erase nothing.
    if (p[0] < 0 || p[0] > 2) return;
    // The selection indexes one of these arrays, e.g. OpSelectiveEraseLine with p[0] = 1 erases
    // from the line start.
    static constexpr UnprotectedArea kDisplay[] = {UnprotectedArea::ToScreenEnd,
                                                   UnprotectedArea::FromScreenStart,
                                                   UnprotectedArea::WholeScreen};
    static constexpr UnprotectedArea kLine[] = {
        UnprotectedArea::ToLineEnd, UnprotectedArea::FromLineStart, UnprotectedArea::WholeLine};
    // Any operation bound here other than OpSelectiveEraseDisplay uses the line areas.
    EraseUnprotected(op == OpSelectiveEraseDisplay ? kDisplay[p[0]] : kLine[p[0]]);
}

void UnprotectedLineOp(TermOp op, const TermOpParams&) {
    // Exactly one line is inserted or deleted; the parameters are not read.
    if (op == OpC332InsertLineUnprotected) {
        console::InsertLinesUnprotected(1);
    } else {
        console::DeleteLinesUnprotected(1);
    }
}

void ResetToInitialStateOp(TermOp, const TermOpParams& p) {
    const uint8_t family = EmulatorState.EmulationFamily;
    // SCO ANSI and Linux get their own reset, run with the same parameters; every other family
    // only has its screen cleared.
    RunTermOp(family == kEmulationScoAnsi ? OpScoReset
              : family == kEmulationLinux ? OpLinuxReset
                                          : OpClearScreen,
              p);
}

void GraphicsModeLeaveOp(TermOp, const TermOpParams&) {
    // The graphics hook runs first, then the text screen and the window are both cleared.
    ConsoleLayer.Hooks.GraphicsLeave();
    console::ClrScr();
    // What graphics drew lies outside the text rows too; the status row
    // comes back with the next idle refresh.
    console::ClearWindowScreen();
    StatusLineChanged();
}

void SixelEndOp(TermOp, const TermOpParams&) {
    // A picture ended by its terminator or a control: what it held is its own.
    SixelReleaseHeld();
    // GL goes back to the set kept in SavedGL.
    EmulatorState.GL = EmulatorState.SavedGL;
}

// Each operation appears once; SoftResetOp, HostStatusOp, SelectiveEraseOp and UnprotectedLineOp
// each serve two.
constexpr TermOpBinding kBindings[] = {
    {OpClearAllReset, ClearAllResetOp},
    {OpGraphicsModeLeave, GraphicsModeLeaveOp},
    {OpSixelEnd, SixelEndOp},
    {OpHostStatusOff, HostStatusOp},
    {OpHostStatusOn, HostStatusOp},
    {OpSoftReset, SoftResetOp},
    {OpWyseReset, SoftResetOp},
    {OpTabToField, TabToFieldOp},
    {OpTvTab, TvTabOp},
    {OpEraseUnprotectedToEnd, EraseUnprotectedToEndOp},
    {OpSelectiveEraseDisplay, SelectiveEraseOp},
    {OpSelectiveEraseLine, SelectiveEraseOp},
    {OpC332ClearAll, C332ClearAllOp},

    {OpResetToInitialState, ResetToInitialStateOp},
    {OpC332InsertLineUnprotected, UnprotectedLineOp},
    {OpC332DeleteLineUnprotected, UnprotectedLineOp},
};

}  // namespace

// Default for the title-line rebuild hook: rebuilds nothing.
void NoTitleLineRebuild() {}

std::span<const TermOpBinding> FieldAndResetOperationBindings() {
    return kBindings;
}

void RegisterFieldAndResetOperations() {
    // Registers the entries in table order.
    for (const TermOpBinding& binding : kBindings) RegisterTermOp(binding.Op, binding.Handler);
}

}  // namespace emulation
