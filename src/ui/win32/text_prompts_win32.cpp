// The dialog procedures of the text prompts; what they do with the typed text is in
// ui/text_prompts.cpp.
#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "commands/password_text.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"
#include "ui/win32/language_dialogs.h"

namespace ui {
namespace {

constexpr int kLabel = 3;
constexpr int kEdit = 4;
constexpr int kHost = 5;
constexpr int kPassword = 6;

// Reads at most max characters of the control, wiping the work buffer afterwards since it may
// hold a password.
std::u16string WideControlText(HWND dialog, int control, size_t max) {
    std::vector<wchar_t> buffer(max + 1, L'\0');
    const UINT n = GetDlgItemTextW(dialog, control, buffer.data(), static_cast<int>(max + 1));
    std::u16string wide(buffer.data(), buffer.data() + (n < max ? n : max));
    SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    return wide;
}

void SetUtf8ControlText(HWND dialog, int control, std::string_view text) {
    std::u16string wide = console::Utf8ToWide(text);
    SetDlgItemTextW(dialog, control, reinterpret_cast<const wchar_t*>(wide.c_str()));
    std::fill(wide.begin(), wide.end(), u'\0');
}

// The text in the ANSI code page, spelt exactly, never by a best fit, which would turn a
// character the page lacks into another ("Ω" into "O"); else False, with the user told: the text
// as the screen can show it, each character the page lacks as "?", a secret (a password) masked.
bool PageSpells(const std::u16string& wide, bool secret, std::string& spelt) {
    if (platform::CurrentSystem().WideToAnsiExact(wide, spelt)) return true;
    constexpr uint16_t kMsgTextBeyondCodePage = 618;
    LangMessageBoxShort(console::GetMessageText(kMsgTextBeyondCodePage, true) +
                        (secret ? commands::MaskedPassword(wide) : spelt));
    WipeText(spelt);
    return false;
}

// The typed text as the prompt keeps it, in the ANSI code page or (PromptUtf8) in UTF-8, read
// wide and converted exactly. The text goes to a place that keeps the ANSI code page either way,
// so False, with the user told, when the page cannot spell it; the dialog stays open.
bool SpelledControlText(HWND dialog, int control, size_t max, std::string& text,
                        bool secret = false) {
    std::u16string wide = WideControlText(dialog, control, max);
    std::string spelt;
    const bool exact = PageSpells(wide, secret, spelt);
    if (exact) text = textPrompts.PromptUtf8 ? console::WideToUtf8(wide) : spelt;
    std::fill(wide.begin(), wide.end(), u'\0');
    WipeText(spelt);
    return exact;
}

// A login field in UTF-8, exactly whatever the ANSI code page holds; with LoginCodePage, only
// text that page spells (False, the user told, otherwise).
bool LoginFieldText(HWND dialog, int control, size_t max, bool secret, std::string& text) {
    std::u16string wide = WideControlText(dialog, control, max);
    std::string spelt;
    const bool taken = !textPrompts.LoginCodePage || PageSpells(wide, secret, spelt);
    if (taken) text = console::WideToUtf8(wide);
    std::fill(wide.begin(), wide.end(), u'\0');
    WipeText(spelt);
    return taken;
}

INT_PTR CALLBACK StringInDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(dialog, textPrompts.PromptCaption.c_str());
            SetDlgItemTextA(dialog, kLabel, textPrompts.PromptLabel.c_str());
            if (textPrompts.PromptUtf8) {
                const std::u16string wide = console::Utf8ToWide(textPrompts.PromptText);
                SetDlgItemTextW(dialog, kEdit, reinterpret_cast<const wchar_t*>(wide.c_str()));
            } else {
                SetDlgItemTextA(dialog, kEdit, textPrompts.PromptText.c_str());
            }
            SetFocus(GetDlgItem(dialog, kEdit));
            SendDlgItemMessageA(dialog, kEdit, EM_SETSEL, 0, -1);
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    std::string typed;
                    if (!SpelledControlText(dialog, kEdit, textPrompts.PromptTypedMax, typed,
                                            textPrompts.PromptSecret))
                        return TRUE;
                    StringInAccept(typed);
                    WipeText(typed);
                    EndDialog(dialog, kPromptOk);
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dialog, kPromptCancel);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

bool LoginFieldsFilled(HWND dialog) {
    return GetWindowTextLengthW(GetDlgItem(dialog, kEdit)) > 0 &&
           GetWindowTextLengthW(GetDlgItem(dialog, kPassword)) > 0;
}

INT_PTR CALLBACK LoginPasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            SetUtf8ControlText(dialog, kEdit, textPrompts.PromptText);
            SetUtf8ControlText(dialog, kPassword, textPrompts.PromptPassword);
            SetDlgItemTextA(dialog, kHost, textPrompts.NoticeText.c_str());
            SendDlgItemMessageA(dialog, kEdit, EM_SETSEL, 0, -1);
            EnableWindow(GetDlgItem(dialog, kHost), FALSE);
            EnableWindow(GetDlgItem(dialog, kEdit), textPrompts.PromptUserEditable);
            SetFocus(GetDlgItem(dialog, LoginPasswordFocusesPassword(textPrompts.PromptUserEditable,
                                                                     textPrompts.PromptText)
                                            ? kPassword
                                            : kEdit));
            EnableWindow(GetDlgItem(dialog, IDOK), LoginFieldsFilled(dialog));
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kEdit:
                case kPassword:
                    if (HIWORD(wParam) == EN_CHANGE)
                        EnableWindow(GetDlgItem(dialog, IDOK), LoginFieldsFilled(dialog));
                    return TRUE;
                case IDOK: {
                    // A disabled OK also refuses a confirmation that arrives as a message.
                    if (!LoginFieldsFilled(dialog)) return TRUE;
                    // UTF-8, as typed; a caller that keeps the ANSI code page has the dialog
                    // refuse what that page cannot spell, and stay open.
                    std::string user;
                    std::string password;
                    if (!LoginFieldText(dialog, kEdit, kPromptTextMax, false, user) ||
                        !LoginFieldText(dialog, kPassword, kPromptPasswordMax, true, password)) {
                        WipeText(password);
                        return TRUE;
                    }
                    LoginPasswordAccept(user, password);
                    WipeText(password);
                    EndDialog(dialog, kPromptOk);
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dialog, kPromptCancel);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

class Win32PromptDialogs final : public platform::PromptDialogs {
  public:
    int StringIn(bool password) override {
        textPrompts.PromptSecret = password;
        return static_cast<int>(
            LangDialogBox(GetModuleHandleA(nullptr), password ? "PASSWORD" : "STRINGIN",
                          console::TerminalWindowHandle(), StringInDialogProc, 0));
    }
    int LoginPassword() override {
        return static_cast<int>(LangDialogBox(GetModuleHandleA(nullptr), "LOGINPASSWORD",
                                              console::TerminalWindowHandle(),
                                              LoginPasswordDialogProc, 0));
    }
    bool OwnMenuHoldsItem(uint16_t itemId) override {
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), "MainMenu");
        if (!menu) return false;
        bool holds = GetMenuState(menu, itemId, MF_BYCOMMAND) != static_cast<UINT>(-1);
        DestroyMenu(menu);
        return holds;
    }
};

}  // namespace

void InstallWin32PromptDialogs() {
    static Win32PromptDialogs dialogs;
    platform::SetPromptDialogs(&dialogs);
}

}  // namespace ui
