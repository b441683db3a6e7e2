#pragma once
// Driving the program's dialogs as a user would, from inside their own modal loops: the dialog
// found among the thread's windows, text put into its controls, its buttons pressed, and an
// action run once the next dialog is up.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace dialog_test {

inline std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::string Field(HWND dialog, int control) {
    return TextOf(GetDlgItem(dialog, control));
}

// The thread's visible dialog that also passes the test, when one is given; none: null.
inline HWND FindDialog(const std::function<bool(HWND)>& also = nullptr) {
    struct Search {
        const std::function<bool(HWND)>& also;
        HWND found;
    } search{also, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
            if (s.also && !s.also(window)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The dialog that takes input, not one disabled under a box or dialog it opened.
inline HWND FindActiveDialog() {
    return FindDialog([](HWND window) { return IsWindowEnabled(window) != FALSE; });
}

inline void Type(HWND dialog, int control, const std::string& text) {
    SetDlgItemTextA(dialog, control, text.c_str());
}

// A button's click, handled before this returns.
inline void Press(HWND dialog, int button) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// A button's click queued for the dialog's own loop, as the last thing done to a dialog.
inline void PostPress(HWND dialog, int button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The wait armed by WhenDialogOpens: the dialog it met and its caption (seen stays null when no
// dialog appeared).
struct DialogWait {
    std::function<void(HWND)> act;
    HWND seen = nullptr;
    std::string caption;
};
inline DialogWait nextDialog;

inline void CALLBACK RunWhenDialogOpens(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = FindDialog();
    if (!dialog) return;
    KillTimer(nullptr, timer);
    nextDialog.seen = dialog;
    nextDialog.caption = TextOf(dialog);
    // Taken out first: the action may arm the wait for the dialog after this one.
    std::function<void(HWND)> act = std::move(nextDialog.act);
    nextDialog.act = nullptr;
    if (act) act(dialog);
}

// Runs the action once a dialog is up, from a timer inside the dialog's own loop.
inline void WhenDialogOpens(std::function<void(HWND)> act, UINT intervalMs = 30) {
    nextDialog = DialogWait{};
    nextDialog.act = std::move(act);
    SetTimer(nullptr, 0, intervalMs, RunWhenDialogOpens);
}

}  // namespace dialog_test
