/*
 * Shows the about box as a modeless greeting that closes itself. ShowStartupGreeting allocates a
 * Greeting holding the dialog model and the terms, records it in unadopted and passes it to the
 * dialog. GreetingProc stores it in the window's user data at WM_INITDIALOG, and WM_DESTROY frees
 * it, whether the timer or a button ends the window.
 */
#include "ui/win32/greeting_win32.h"

#include <memory>

#include "commands/settings_record.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/win32/language_dialogs.h"
#include "ui/win32/model_dialogs_win32.h"

namespace ui {

namespace {

constexpr UINT_PTR kCloseTimer = 1;

struct Greeting {
    std::unique_ptr<DialogModel> Model;
    GreetingTerms Terms;
};

// The greeting not yet taken over by its window, which frees it when it goes.
Greeting* unadopted = nullptr;

INT_PTR CALLBACK GreetingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Zero until WM_INITDIALOG stores it, so messages that come earlier see null, and a delete at
    // WM_DESTROY is then a no-op.
    auto* greeting = reinterpret_cast<Greeting*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            greeting = reinterpret_cast<Greeting*>(lParam);
            // From here the window owns the greeting; clearing unadopted keeps ShowStartupGreeting
            // from deleting it a second time if creation fails after this point.
            unadopted = nullptr;
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            Win32DialogControls controls(dialog);
            greeting->Model->Open(controls);
            if (!greeting->Terms.OkButton) ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
            // The settings give seconds and the timer takes milliseconds: 5 seconds gives 5000.
            SetTimer(dialog, kCloseTimer, greeting->Terms.Seconds * 1000, nullptr);
            // The keyboard stays with the terminal window.
            return FALSE;
        }
        case WM_TIMER:
            if (wParam == kCloseTimer) DestroyWindow(dialog);
            return TRUE;
        case WM_COMMAND:
            // A modeless dialog is ended by destroying it, not by EndDialog.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            KillTimer(dialog, kCloseTimer);
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
            delete greeting;
            return FALSE;
    }
    return FALSE;
}

}  // namespace

HWND ShowStartupGreeting(HWND owner) {
    auto* greeting = new Greeting{MakeSmallDialog("ABOUTBOX"),
                                  StartupGreeting(commands::Settings.SplashSeconds.Get())};
    unadopted = greeting;
    HWND dialog = LangCreateDialog(GetModuleHandleW(nullptr), "ABOUTBOX", owner, GreetingProc,
                                   reinterpret_cast<LPARAM>(greeting));
    if (!dialog) {
        delete unadopted;
        unadopted = nullptr;
        return nullptr;
    }
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    return dialog;
}

}  // namespace ui
