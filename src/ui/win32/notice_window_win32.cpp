#include "ui/win32/notice_window_win32.h"

#include <windows.h>

#include <string>

#include "console/win32/message_text_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/notice_window.h"
#include "ui/win32/language_dialogs.h"

namespace ui {
namespace {

constexpr int kTextControl = 101;

// The user closes the notice with its button or the caption's close box.
INT_PTR CALLBACK NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // No focus for its button: giving it would activate the notice and take the
            // keyboard from the terminal, and the keys typed next would be lost in it.
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
                DestroyWindow(window);
                return TRUE;
            }
            return FALSE;
        case WM_ACTIVATE:
            // Made active by the user (a click, a switch of windows): its button takes the keys,
            // so that Return or Esc closes it as they close any box.
            if (LOWORD(wParam) != WA_INACTIVE) {
                SetFocus(GetDlgItem(window, IDCANCEL));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            DestroyWindow(window);
            return TRUE;
        default:
            return FALSE;
    }
}

NoticeWindowId OpenNotice(const NoticeContent& content) {
    HWND window = LangCreateDialog(GetModuleHandleW(nullptr), "CONNECT",
                                   console::TerminalWindowHandle(), NoticeProc, 0);
    if (window == nullptr) return 0;
    const std::wstring caption(content.Caption.begin(), content.Caption.end());
    SetWindowTextW(window, caption.c_str());
    SetDlgItemTextW(window, kTextControl, console::AnsiToWideString(content.Text).c_str());
    // Shown without taking the keyboard from the terminal.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return reinterpret_cast<NoticeWindowId>(window);
}

bool NoticeOpen(NoticeWindowId notice) {
    return IsWindow(reinterpret_cast<HWND>(notice)) != FALSE;
}

void CloseNotice(NoticeWindowId notice) {
    HWND window = reinterpret_cast<HWND>(notice);
    if (IsWindow(window)) DestroyWindow(window);
}

}  // namespace

void InstallWin32NoticeWindow() {
    SetNoticeWindowPlatform({OpenNotice, NoticeOpen, CloseNotice});
}

}  // namespace ui
