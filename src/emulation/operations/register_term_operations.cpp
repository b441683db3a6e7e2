// Puts the operation groups into the executor's dispatch table.
#include "emulation/channels/aux_relay.h"
#include "emulation/channels/host_string_ops.h"
#include "emulation/graphics/sixel_graphics.h"
#include "emulation/graphics/soft_fonts.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/field_and_reset_operations.h"
#include "emulation/operations/host_mode_operations.h"
#include "emulation/operations/keyboard_operations.h"
#include "emulation/operations/mode_flag_operations.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/pending_operations.h"
#include "emulation/operations/report_operations.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/operations/screen_pages.h"
#include "emulation/operations/shown_character_operations.h"
#include "emulation/operations/status_line_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/operations/transfer_operations.h"

namespace emulation {
namespace {

// Hands each binding of a group to RegisterTermOp, one after another in the order the group's span
// lists them.
void RegisterAll(std::span<const TermOpBinding> bindings) {
    for (const TermOpBinding& binding : bindings) RegisterTermOp(binding.Op, binding.Handler);
}

// Codes whose handler does what it is for only through a hook that a unit
// still to come fills; while the hook is empty the code waits for that unit.
struct HookedCode {
    // The code whose handler is noted as waiting; NoteHookedCodes looks it up in the group that
    // Bindings returns.
    TermOp Op;
    // The group function whose span holds the handler for Op, so the noted handler is the one that
    // group itself binds.
    std::span<const TermOpBinding> (*Bindings)();
    // Tested by NoteHookWait's caller rules rather than here; true while the hook still holds its
    // do-nothing default.
    bool (*HookEmpty)();
    // The name PendingUnitOf reports while the hook stays empty, spelled as the pending entry
    // points are where one exists.
    const char* Unit;
};

// Each of these predicates compares a hook with the default function it starts with, so it turns
// false once a unit installs its own function.
bool NoGeometry() {
    return ScreenOperations.Hooks.SetScreenGeometry == NoGeometryChange;
}
bool NoFrameBox() {
    return ScreenOperations.Hooks.DrawFrameBox == NoFrameBoxDrawing;
}
bool NoTitleLine() {
    return FieldAndResetOperations.Hooks.RebuildTitleLine == NoTitleLineRebuild;
}

// Captureless lambdas convert to plain function pointers, which lets them sit beside the named
// predicates in HookEmpty; several codes share one predicate and one unit.
constexpr HookedCode kHookedCodes[] = {
    {OpCtrlXPrint, ShownCharacterOperationBindings,
     [] { return ShownCharacterOperations.Hooks.StartPassthroughPrint == NoPassthroughPrinter; },
     "PassthroughPrintPending"},
    {OpDc1Received, HostModeOperationBindings,
     [] { return HostModeOperations.Hooks.ReceiveHostCommand == NoHostCommand; },
     "HostCommands"},
    {OpHostCommandFsRs, HostModeOperationBindings,
     [] { return HostModeOperations.Hooks.ReceiveHostCommand == NoHostCommand; },
     "HostCommands"},
    {OpHostStatusOff, FieldAndResetOperationBindings, NoTitleLine, "ScreenPagesPending"},
    {OpC332ClearAll, FieldAndResetOperationBindings, NoTitleLine, "ScreenPagesPending"},
    {134, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {135, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {249, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {250, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {251, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {252, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {320, ScreenOperationBindings, NoGeometry, "ScreenPagesPending"},
    {152, ScreenOperationBindings, NoFrameBox, "ScreenPagesPending"},
    {153, ScreenOperationBindings, NoFrameBox, "ScreenPagesPending"},
    {154, ScreenOperationBindings, NoFrameBox, "ScreenPagesPending"},
    {155, ScreenOperationBindings, NoFrameBox, "ScreenPagesPending"},
};

// For every entry, scans that entry's group for a binding of its code and notes the bound handler;
// an entry whose code the group does not bind notes nothing, and a code bound twice is noted
// twice.
void NoteHookedCodes() {
    for (const HookedCode& code : kHookedCodes)
        for (const TermOpBinding& binding : code.Bindings())
            if (binding.Op == code.Op)
                NoteHookWait(code.Op, binding.Handler, code.HookEmpty, code.Unit);
}

}  // namespace

// The hook waits are noted together with the screen group, so any path that registers this group
// also records them, including codes owned by other groups.
void RegisterScreenOperations() {
    RegisterAll(ScreenOperationBindings());
    NoteHookedCodes();
}

void RegisterAttributeOperations() {
    RegisterAll(AttributeOperationBindings());
}

void RegisterHostModeOperations() {
    RegisterAll(HostModeOperationBindings());
}
void RegisterReportOperations() {
    RegisterAll(ReportOperationBindings());
}

void RegisterShownCharacterOperations() {
    RegisterAll(ShownCharacterOperationBindings());
}
void RegisterModeFlagOperations() {
    RegisterAll(ModeFlagOperationBindings());
}

// ResetTermOpHandlers runs before any group registers; the groups then register in this fixed
// order.
void InstallTermOperations() {
    ResetTermOpHandlers();
    RegisterScreenOperations();
    RegisterAttributeOperations();
    RegisterKeyboardOperations();
    RegisterHostModeOperations();
    RegisterReportOperations();
    RegisterShownCharacterOperations();
    RegisterFieldAndResetOperations();
    RegisterModeFlagOperations();
    RegisterScreenPageOperations();
    RegisterStatusLineOperations();
    RegisterTransferOperations();
    RegisterPassthroughOperations();
    RegisterHostStringOperations();
    RegisterGraphicsOperations();
    RegisterSoftFontOperations();
    RegisterAuxRelayOperations();
}

}  // namespace emulation
