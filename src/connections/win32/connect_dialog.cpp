/*
 * Runs a ConnectSequence inside the modeless CONNECT dialog, which has a message loop of its own.
 * RunConnectDialog resets the shared ConnectDialog state, creates the dialog and pumps messages
 * until Finish sets Finished. Each lookup or connect notice, step command and poll-timer tick
 * calls Step, which polls the sequence, shows its status text, and finishes on Done or Failed. A
 * second, one-shot timer shows the dialog only after kConnectDialogShowMs.
 * InstallWinsockConnection ties the Winsock transport, this runner and the debug window to the
 * terminal window.
 */
#include "connections/win32/connect_dialog.h"

#include "connections/comm_interface.h"
#include "connections/win32/comm_debug_window.h"
#include "console/win32/terminal_accelerators.h"

namespace connections {

ConnectDialogState ConnectDialog;

namespace {

// The terminal window, which owns the dialog once it exists.
HWND terminalWindow = nullptr;

// The range of command ids that take a step; the code here posts only the first of them.
constexpr UINT kStepCommandFirst = 0x401;
constexpr UINT kStepCommandLast = 0x409;
constexpr UINT kTimerId = 1;
constexpr UINT kShowTimerId = 2;

// Finish acts only once, so a later call (for example a timer tick after Cancel) cannot turn a
// failure into a connection. It kills the poll timer, puts back the arrow cursor that
// RunConnectDialog replaced with the wait cursor, and ends RunConnectDialog's loop by setting
// Finished.
void Finish(HWND dialog, bool connected) {
    ConnectDialogState& d = ConnectDialog;
    if (d.Finished) return;
    if (d.Timer != 0) KillTimer(dialog, d.Timer);
    d.Timer = 0;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    d.Finished = true;
    d.Connected = connected;
}

void Step(HWND dialog) {
    ConnectDialogState& d = ConnectDialog;
    if (d.Finished) return;
    // The sequence receives the host's clock so it can judge its own deadlines; a Pending result
    // leaves the dialog running.
    const platform::Progress r = d.Sequence->Poll(d.Host->Milliseconds());
    SetDlgItemTextW(dialog, kConnectStatusId,
                    reinterpret_cast<const wchar_t*>(d.Sequence->StatusText().c_str()));
    if (r == platform::Progress::Done) Finish(dialog, true);
    if (r == platform::Progress::Failed) Finish(dialog, false);
}

// Over a window of the program's that has the keyboard the dialog takes none of it: keys go
// where they went, and the stop keys are taken by its loop whichever window they were meant for.
void Show(HWND dialog) {
    ShowWindow(dialog, GetActiveWindow() != nullptr ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (ConnectDialog.OnShown != nullptr) ConnectDialog.OnShown(dialog);
}

INT_PTR CALLBACK ConnectDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    ConnectDialogState& d = ConnectDialog;
    switch (message) {
        case WM_INITDIALOG:
            d.Window = dialog;
            SetWindowTextW(dialog, reinterpret_cast<const wchar_t*>(d.Host->ProgramTitle().c_str()));
            // The sockets are given the dialog here; RunConnectDialog gives them null again before
            // it destroys the dialog.
            d.Sockets->SetDialogWindow(dialog);
            // The timer paces the SOCKS reply polls and the reply deadline.
            d.Timer = SetTimer(dialog, kTimerId, kSocksPollMs, nullptr);
            // This timer's id is not kept, because its own WM_TIMER handler kills it.
            SetTimer(dialog, kShowTimerId, kConnectDialogShowMs, nullptr);
            // The first step is posted rather than run here, so it runs from RunConnectDialog's
            // loop after CreateDialogParamW has returned and OnCreated has been called.
            PostMessageW(dialog, WM_COMMAND, kStepCommandFirst, 0);
            return TRUE;
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            if (id == IDCANCEL) {
                // The sequence is cancelled before Finish records the failure.
                d.Sequence->Cancel();
                Finish(dialog, false);
            } else if (id >= kStepCommandFirst && id <= kStepCommandLast) {
                Step(dialog);
            }
            return TRUE;
        }
        case WM_LOOKUPDONE:
        case WM_SOCKSLOOKUPDONE:
            // lParam carries the notice's result; the sockets record it before Step reads the
            // sequence's progress.
            d.Sockets->LookupFinished(lParam);
            Step(dialog);
            return TRUE;
        case WM_CONNECTDONE:
        case WM_SOCKSCONNECTDONE:
            d.Sockets->ConnectFinished(lParam);
            Step(dialog);
            return TRUE;
        case WM_TIMER:
            // The show timer fires once, and the dialog stays hidden if the steps have already
            // finished.
            if (wParam == kShowTimerId) {
                KillTimer(dialog, kShowTimerId);
                if (!d.Finished) Show(dialog);
                return TRUE;
            }
            // Every other timer tick is the poll timer, which takes a step.
            Step(dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

// Adapts the runner's signature: the Transport passed in is ignored, and winsockTransport and the
// terminal window are used instead.
bool RunWithDialog(ConnectSequence& sequence, platform::Transport&, ConnectionHost& host) {
    return RunConnectDialog(sequence, winsockTransport, host, terminalWindow);
}

}  // namespace

bool RunConnectDialog(ConnectSequence& sequence, WinsockTransport& sockets, ConnectionHost& host,
                      HWND owner) {
    ConnectDialogState& d = ConnectDialog;
    // One dialog at a time: a pumped message cannot start a second connect.
    if (d.Window != nullptr) return false;
    // The test hooks are saved across the reset so they apply to every run; all other state starts
    // fresh.
    const auto onCreated = d.OnCreated;
    const auto onShown = d.OnShown;
    d = ConnectDialogState{};
    d.OnCreated = onCreated;
    d.OnShown = onShown;
    d.Sequence = &sequence;
    d.Sockets = &sockets;
    d.Host = &host;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), L"CONNECT", owner,
                                     ConnectDialogProc, 0);
    if (dialog == nullptr) {
        // Without the dialog the steps run by polling.
        d = ConnectDialogState{};
        d.OnCreated = onCreated;
        d.OnShown = onShown;
        return RunConnectSequence(sequence, sockets, host);
    }
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (d.OnCreated != nullptr) d.OnCreated(dialog);
    MSG msg;
    // GetMessageW returning 0 or -1 also ends the loop; Connected then stays false unless Finish
    // has already set it.
    while (!d.Finished && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Esc and the abort key (Alt-A as shipped) act as Cancel.
        if (console::IsWaitStopKey(msg)) {
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            continue;
        }
        // IsDialogMessageW gives the dialog its keyboard navigation for the messages meant for it.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    const bool connected = d.Connected;
    // The sockets are released from the dialog before it is destroyed, and Window is cleared so
    // the next RunConnectDialog can proceed.
    sockets.SetDialogWindow(nullptr);
    DestroyWindow(dialog);
    d.Window = nullptr;
    return connected;
}

void InstallWinsockConnection(HWND window) {
    terminalWindow = window;
    winsockTransport.SetNotifyWindow(window);
    AttachProgramConnection(&winsockTransport);
    SetConnectRunner(RunWithDialog);
    commDebugWindow.SetOwner(window);
    CommDebugState.Window = &commDebugWindow;
}

}  // namespace connections
