// The wide-string list's comparison through the system: a language the
// system cannot compare in never makes two different texts equal.
#include "console/win32/locale_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "console/wide_strings.h"

namespace {

class Win32Locales : public ::testing::Test {
  protected:
    void SetUp() override { console::InstallWin32Locales(); }
    void TearDown() override { console::Locales = console::BuiltInLocales(); }
};

TEST_F(Win32Locales, IndexOfFindsOnlyEqualTextsInAnyLanguage) {
    console::WideStringList list;
    list.Add(u"alpha");
    list.Add(u"Beta");
    // 0x0409 is English; 0xFFFF no language the system knows.
    for (const uint32_t language : {0x0409u, 0xFFFFu}) {
        SCOPED_TRACE(language);
        list.Language = language;
        EXPECT_EQ(list.IndexOf(u"BETA"), 1);
        EXPECT_EQ(list.IndexOf(u"ALPHA"), 0);
        EXPECT_EQ(list.IndexOf(u"gamma"), -1);
    }
    EXPECT_EQ(CompareStringW(0xFFFF, NORM_IGNORECASE, L"a", 1, L"b", 1), 0)
        << "the system compares in language 0xFFFF after all; the case above proves nothing";
}

}  // namespace
