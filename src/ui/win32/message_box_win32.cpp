#include "ui/win32/message_box_win32.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "commands/settings_record.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/message_box.h"

namespace ui {
namespace {

std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    return wide;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

}  // namespace

std::wstring FitMessageText(const std::wstring& text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return text;
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return text;
    const int limit = (work.right - work.left) / 2;
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    auto width = [&](const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        std::wstring word = text.substr(i, end - i);
        i = end;
        while (width(word) > limit) {
            size_t fits = 1;
            while (fits < word.size() && width(word.substr(0, fits + 1)) <= limit) ++fits;
            const size_t separator = word.find_last_of(L"\\/", fits - 1);
            const size_t cut = separator != std::wstring::npos && separator > 0 ? separator + 1 : fits;
            out += word.substr(0, cut) + L"\n";
            word.erase(0, cut);
        }
        out += word;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return out;
}

std::string FitMessageTextAnsi(std::string_view text) {
    const std::wstring original = AnsiToWide(text);
    const std::wstring wide = FitMessageText(original);
    // A text that needs no break keeps its own bytes: the round trip through the wide form
    // could change a byte the code page does not define.
    if (wide == original) return std::string(text);
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string(text);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

namespace {

int ShowWin32MessageBox(std::string_view text) {
    std::wstring wide = FitMessageText(AnsiToWide(text));
    std::wstring caption = console::TitleBanner();
    WORD language = commands::Settings.LanguageId.Get();
    HWND owner = console::TerminalWindowHandle();
    const UINT style = MB_OK | MB_SETFOREGROUND;
    int answer = MessageBoxExW(owner, wide.c_str(), caption.c_str(), style, language);
    // A language the system lacks must not swallow the message.
    if (answer == 0 && language != 0)
        answer = MessageBoxExW(owner, wide.c_str(), caption.c_str(), style, 0);
    return answer != 0 ? answer : MessageBoxOk;
}

int ShowWin32Question(std::string_view text, std::string_view caption, bool withCancel) {
    const std::wstring wide = FitMessageText(AnsiToWide(text));
    const std::wstring title = AnsiToWide(caption);
    // Where Cancel is offered, Enter gives Cancel: a Return pressed out of
    // habit must not accept what the warning is about.
    const UINT style = (withCancel ? MB_YESNOCANCEL | MB_DEFBUTTON3 : MB_YESNO) |
                       MB_ICONEXCLAMATION | MB_SETFOREGROUND;
    const int answer =
        MessageBoxW(console::TerminalWindowHandle(), wide.c_str(), title.c_str(), style);
    return answer != 0 ? answer : (withCancel ? MessageBoxCancel : MessageBoxNo);
}

int ShowWin32Captioned(std::string_view text, std::string_view caption) {
    const std::wstring wide = FitMessageText(AnsiToWide(text));
    const std::wstring title = AnsiToWide(caption);
    const int answer = MessageBoxW(nullptr, wide.c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND);
    return answer != 0 ? answer : MessageBoxOk;
}

int ShowWin32Retry(std::string_view text, std::string_view caption) {
    const std::wstring wide = FitMessageText(AnsiToWide(text));
    const std::wstring title = AnsiToWide(caption);
    const int answer =
        MessageBoxW(nullptr, wide.c_str(), title.c_str(), MB_RETRYCANCEL | MB_SETFOREGROUND);
    return answer != 0 ? answer : MessageBoxCancel;
}

}  // namespace

void InstallWin32MessageBox() {
    SetMessageBoxFunction(ShowWin32MessageBox);
    SetQuestionBoxFunction(ShowWin32Question);
    SetCaptionedBoxFunction(ShowWin32Captioned);
    SetRetryBoxFunction(ShowWin32Retry);
}

}  // namespace ui
