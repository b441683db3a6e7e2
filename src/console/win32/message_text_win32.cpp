/*
 * Converts ANSI text to wide text and breaks words too wide for a message box. FitMessageText
 * measures each run of non-blank characters in the system's message font against half the work
 * area's width. It cuts an over-wide run into lines, after the last folder separator in each line
 * where there is one. FitMessageTextAnsi converts to wide, fits, and converts back.
 */
#include "console/win32/message_text_win32.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace console {
namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

}  // namespace

std::wstring AnsiToWideString(std::string_view text) {
    if (text.empty()) return {};
    int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed conversion returns 0, which gives an empty string.
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    return wide;
}

std::wstring FitMessageText(const std::wstring& text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return text;
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return text;
    const int limit = (work.right - work.left) / 2;
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    // Widths are measured in the font message boxes use, so the breaks match what the box draws.
    HGDIOBJ old = SelectObject(dc, font);
    auto width = [&](const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        // Blanks, line ends included, are copied as they are, so the text's own breaks stay.
        if (IsBlank(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        std::wstring word = text.substr(i, end - i);
        i = end;
        while (width(word) > limit) {
            // Starting at one character means every line takes at least one, even one wider than
            // the limit, so the loop always shortens the word.
            size_t fits = 1;
            while (fits < word.size() && width(word.substr(0, fits + 1)) <= limit) ++fits;
            const size_t separator = word.find_last_of(L"\\/", fits - 1);
            const size_t cut = separator != std::wstring::npos && separator > 0 ? separator + 1 : fits;
            out += word.substr(0, cut) + L"\n";
            word.erase(0, cut);
        }
        out += word;
    }
    // The old font goes back before the context is released and the font deleted.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return out;
}

std::string FitMessageTextAnsi(std::string_view text) {
    const std::wstring original = AnsiToWideString(text);
    const std::wstring wide = FitMessageText(original);
    // A text that needs no break keeps its own bytes: the round trip through the wide form
    // could change a byte the code page does not define.
    if (wide == original) return std::string(text);
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    // A failed conversion keeps the original bytes unbroken.
    if (length <= 0) return std::string(text);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

}  // namespace console
