/*
 * Shows the communication debug log in a modeless dialog built from the BIGTEXT template, adding
 * only what was logged since the last display. Refresh posts one WM_DEBUGREFRESH notice at a time,
 * and Proc runs ShowNewLines when the notice arrives. ShowNewLines compares CommDebugState's
 * AppendedTotal and Trims with the values it last showed, then either appends the new tail or
 * replaces the whole text. Closing with OK or Cancel clears the window handle before destroying
 * the dialog and then calls CommDebugWindowClosed.
 */
#include "connections/win32/comm_debug_window.h"

#include <string>

#include "console/win32/message_text_win32.h"

namespace connections {

// The single instance; Proc reaches it through this global and makes no use of the LPARAM passed
// at creation.
Win32CommDebugWindow commDebugWindow;

namespace {

constexpr int kTurnOffDebugId = 102;

// Converts from the ANSI code page to UTF-16 in two passes: the first call, given no buffer,
// returns the length needed, and the second fills a string of exactly that length. Empty input
// returns at once, before either call.
std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

}  // namespace

void Win32CommDebugWindow::Open() {
    if (window_ != nullptr) return;
    // A new window has shown nothing yet, so its first refresh replaces the whole text; clearing
    // refreshPosted_ lets that refresh be posted.
    showWhole_ = true;
    refreshPosted_ = false;
    window_ = CreateDialogParamW(GetModuleHandleW(nullptr), L"BIGTEXT", owner_, Proc,
                                 reinterpret_cast<LPARAM>(this));
    if (window_ != nullptr) ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32CommDebugWindow::Close() {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
}

void Win32CommDebugWindow::Refresh() {
    // One notice waits at a time; it shows everything logged until it runs.
    if (window_ == nullptr || refreshPosted_) return;
    // If posting fails the flag stays false, so the next Refresh tries again.
    refreshPosted_ = PostMessageW(window_, WM_DEBUGREFRESH, 0, 0) != FALSE;
}

void Win32CommDebugWindow::ShowNewLines(HWND dialog) {
    // Cleared first, so lines logged while this runs post a fresh notice.
    refreshPosted_ = false;
    const std::string& text = CommDebugState.CommDebugText;
    if (text.empty()) return;
    HWND edit = GetDlgItem(dialog, kDebugTextId);
    // The bytes logged since the last display. For example, with 1000 bytes shown and
    // AppendedTotal now 1250, fresh is 250 and only the last 250 bytes of the text are appended.
    const uint64_t fresh = CommDebugState.AppendedTotal - shownTotal_;
    // The whole text is replaced on the first show, when the log has trimmed its front since the
    // last show, or when more was appended than the text now holds, so that a tail alone would no
    // longer match.
    if (showWhole_ || shownTrims_ != CommDebugState.Trims || fresh > text.size()) {
        SetWindowTextW(edit, Wide(text).c_str());
    } else if (fresh == 0) {
        return;
    } else {
        // The caret moves to the end so that EM_REPLACESEL inserts the tail after the existing
        // text.
        const LRESULT end = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
        const std::wstring tail = Wide(std::string_view(text).substr(text.size() - size_t(fresh)));
        SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(tail.c_str()));
    }
    showWhole_ = false;
    shownTotal_ = CommDebugState.AppendedTotal;
    shownTrims_ = CommDebugState.Trims;
    // Keeps the newest line in view.
    const LRESULT end = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    UpdateWindow(dialog);
}

void Win32CommDebugWindow::ErrorBox(std::string_view text, std::string_view caption) {
    MessageBoxW(nullptr, console::FitMessageText(Wide(text)).c_str(), Wide(caption).c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

INT_PTR CALLBACK Win32CommDebugWindow::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(dialog, L"Communication Debug");
            DestroyWindow(GetDlgItem(dialog, kTurnOffDebugId));
            // Appended lines are held to the control's limit: lift it to
            // what the edit control can hold, the log keeps its own cap.
            SendDlgItemMessageW(dialog, kDebugTextId, EM_SETLIMITTEXT, 0, 0);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // The handle is cleared before DestroyWindow, so a later Open creates a new window
                // and a later Close does not destroy this one again.
                commDebugWindow.window_ = nullptr;
                DestroyWindow(dialog);
                CommDebugWindowClosed();
            }
            return TRUE;
        case WM_DEBUGREFRESH:
            commDebugWindow.ShowNewLines(dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace connections
