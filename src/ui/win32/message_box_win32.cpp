/*
 * Routes the ui layer's plain, question, captioned and retry boxes to Windows message boxes once
 * InstallWin32MessageBox hands these functions to its setters. Each one widens the ANSI text,
 * passes it through FitMessageText and shows the box. When the box cannot be shown (a zero
 * answer), each maps that to a fixed button, so callers get a button value in every case. Only the
 * plain box is owned by the terminal window, titled with TitleBanner and asked for in the
 * settings' language; the captioned and retry boxes have no owner window.
 */
#include "ui/win32/message_box_win32.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "commands/settings_record.h"
#include "console/win32/message_text_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/message_box.h"

namespace ui {
namespace {

int ShowWin32MessageBox(std::string_view text) {
    std::wstring wide = console::FitMessageText(console::AnsiToWideString(text));
    std::wstring caption = console::TitleBanner();
    // A zero language id asks the system for its own default, so the retry below is needed only
    // when a specific id was tried.
    WORD language = commands::Settings.LanguageId.Get();
    HWND owner = console::TerminalWindowHandle();
    const UINT style = MB_OK | MB_SETFOREGROUND;
    int answer = MessageBoxExW(owner, wide.c_str(), caption.c_str(), style, language);
    // A language the system lacks must not swallow the message.
    if (answer == 0 && language != 0)
        answer = MessageBoxExW(owner, wide.c_str(), caption.c_str(), style, 0);
    // A box that could not be shown counts as OK, as if it had been dismissed.
    return answer != 0 ? answer : MessageBoxOk;
}

int ShowWin32Question(std::string_view text, std::string_view caption, bool withCancel) {
    const std::wstring wide = console::FitMessageText(console::AnsiToWideString(text));
    const std::wstring title = console::AnsiToWideString(caption);
    // Where Cancel is offered, Enter gives Cancel: a Return pressed out of
    // habit must not accept what the warning is about.
    const UINT style = (withCancel ? MB_YESNOCANCEL | MB_DEFBUTTON3 : MB_YESNO) |
                       MB_ICONEXCLAMATION | MB_SETFOREGROUND;
    const int answer =
        MessageBoxW(console::TerminalWindowHandle(), wide.c_str(), title.c_str(), style);
    // A failed box reads as Cancel where Cancel is offered, else as No, so a failure is never
    // taken as Yes.
    return answer != 0 ? answer : (withCancel ? MessageBoxCancel : MessageBoxNo);
}

int ShowWin32Captioned(std::string_view text, std::string_view caption) {
    const std::wstring wide = console::FitMessageText(console::AnsiToWideString(text));
    const std::wstring title = console::AnsiToWideString(caption);
    // With a null owner the box is not tied to the terminal window, so it can appear even when
    // that window is not there.
    const int answer = MessageBoxW(nullptr, wide.c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND);
    return answer != 0 ? answer : MessageBoxOk;
}

int ShowWin32Retry(std::string_view text, std::string_view caption) {
    const std::wstring wide = console::FitMessageText(console::AnsiToWideString(text));
    const std::wstring title = console::AnsiToWideString(caption);
    const int answer =
        MessageBoxW(nullptr, wide.c_str(), title.c_str(), MB_RETRYCANCEL | MB_SETFOREGROUND);
    // A failure reads as Cancel, never as Retry.
    return answer != 0 ? answer : MessageBoxCancel;
}

}  // namespace

// Each kind of box gets its own setter; boxes shown before this call use whatever function the ui
// layer held.
void InstallWin32MessageBox() {
    SetMessageBoxFunction(ShowWin32MessageBox);
    SetQuestionBoxFunction(ShowWin32Question);
    SetCaptionedBoxFunction(ShowWin32Captioned);
    SetRetryBoxFunction(ShowWin32Retry);
}

}  // namespace ui
