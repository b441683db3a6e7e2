#include "console/win32/locale_win32.h"

#include <windows.h>

#include <string>

#include "console/wide_strings.h"

namespace console {
namespace {

uint32_t AnsiCodePageOf(uint32_t language) {
    wchar_t page[8] = {};
    if (GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE, page, 8) <= 0)
        return 0;
    return static_cast<uint32_t>(std::wcstoul(page, nullptr, 10));
}

uint32_t UserDefaultLocale() {
    return GetUserDefaultLCID();
}

int CompareNoCase(uint32_t language, std::u16string_view a, std::u16string_view b) {
    const int r = CompareStringW(language, NORM_IGNORECASE, reinterpret_cast<const wchar_t*>(a.data()),
                                 static_cast<int>(a.size()), reinterpret_cast<const wchar_t*>(b.data()),
                                 static_cast<int>(b.size()));
    // A language the system cannot compare in (0 is a failure, not "equal")
    // falls back to the built-in comparison, so that unequal texts never match.
    if (r == 0) return BuiltInLocales().CompareNoCase(language, a, b);
    return r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
}

}  // namespace

void InstallWin32Locales() {
    Locales = {AnsiCodePageOf, UserDefaultLocale, CompareNoCase};
}

}  // namespace console
