/*
 * Gives the AUX relay its Windows serial devices and shows the relay's debug log in a modeless
 * dialog. The relay calls DebugLogChanged through its hook. The first call creates the window, and
 * after that at most one WM_AUXDEBUGREFRESH waits at a time; its handler copies the whole log into
 * the edit control. Closing the window, or the turn-off button that also clears AuxDebug, forgets
 * the window and clears the log. window and refreshPosted are shared between the hook and the
 * dialog procedure.
 */
#include "emulation/channels/win32/aux_port_win32.h"

#include <string>

#include "commands/settings_record.h"
#include "connections/win32/serial_device_win32.h"
#include "emulation/channels/aux_relay.h"

namespace emulation {

namespace {

constexpr int kLogTextId = 101;
constexpr int kTurnOffDebugId = 102;

// Set by InstallAuxPortWin32; while it is null the dialog is created without an owner.
HWND (*ownerOf)() = nullptr;
HWND window = nullptr;
bool refreshPosted = false;

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    // The first call measures the ANSI-code-page text and the second fills the buffer.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

void ShowLog(HWND dialog) {
    // Cleared first, so that a change logged from now on posts a new refresh.
    refreshPosted = false;
    HWND edit = GetDlgItem(dialog, kLogTextId);
    SetWindowTextW(edit, Wide(AuxRelay.DebugLog).c_str());
    // The caret goes to the end and is scrolled into view, so the newest lines show.
    const LRESULT end = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void CloseDebugWindow(HWND dialog) {
    window = nullptr;
    refreshPosted = false;
    DestroyWindow(dialog);
    ClearAuxDebugLog();
}

INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(dialog, L"AUX Debug");
            // A limit of 0 lifts the edit control's default text limit, so a long log is not cut.
            SendDlgItemMessageW(dialog, kLogTextId, EM_SETLIMITTEXT, 0, 0);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kTurnOffDebugId:
                    commands::Settings.AuxDebug = 0;
                    CloseDebugWindow(dialog);
                    return TRUE;
                case IDOK:
                case IDCANCEL:
                    CloseDebugWindow(dialog);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_AUXDEBUGREFRESH:
            ShowLog(dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

void DebugLogChanged() {
    if (window == nullptr) {
        window = CreateDialogParamW(GetModuleHandleW(nullptr), L"BIGTEXT",
                                    ownerOf != nullptr ? ownerOf() : nullptr, Proc, 0);
        // Without its window the log is not kept either, as nobody could read it.
        if (window == nullptr) {
            ClearAuxDebugLog();
            return;
        }
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    // One notice waits at a time; it shows everything logged until it runs.
    if (!refreshPosted) refreshPosted = PostMessageW(window, WM_AUXDEBUGREFRESH, 0, 0) != FALSE;
}

}  // namespace

void InstallAuxPortWin32(HWND (*owner)()) {
    // Static so the devices outlive this call, since the relay is given their addresses.
    static connections::Win32SerialDevice auxPort;
    static connections::Win32SerialDevice inputPort;
    ownerOf = owner;
    AttachAuxDevice(&auxPort);
    AttachAuxInputDevice(&inputPort);
    AuxRelay.Hooks.DebugLogChanged = DebugLogChanged;
}

HWND AuxDebugWindow() {
    return window;
}

}  // namespace emulation
