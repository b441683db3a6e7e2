/*
 * Exercises WideStringList: splitting text at each line-break form, reading byte-order marks,
 * saving to bytes and files and loading back, edits that keep each string's object, IndexOf
 * without regard to letter case, and conversions through a code page. Strings copies a list out
 * through GetCount and Get so whole lists compare in one check.
 */
#include "console/wide_strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace console {
namespace {

std::vector<std::u16string> Strings(const WideStrings& list) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
    return out;
}

// A lone CR, a lone LF and CRLF each end a line. A final break adds no empty line, and empty text
// gives no lines at all.
TEST(WideStrings, TextSplitsAtEveryKindOfLineBreak) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"a\r\nb\n", {u"a", u"b"}},
        {u"a\n\nb", {u"a", u"", u"b"}},
        {u"a\rb\r\n\r\nc", {u"a", u"b", u"", u"c"}},
        {u"\r\n", {u""}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        WideStringList list;
        list.SetTextStr(c.text);
        EXPECT_EQ(Strings(list), c.lines);
    }
    WideStringList list;
    list.Add(u"a");
    list.Add(u"b");
    // GetTextStr writes CRLF after every line, the last one included.
    EXPECT_EQ(list.GetTextStr(), u"a\r\nb\r\n");
}

TEST(WideStrings, ByteOrderMarksAllReadLittleEndian) {
    // "Ab" and a line break after the mark.
    const std::string body("A\0\x3A\x04\r\0\n\0", 8);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Every case reads as little-endian: FF FE, FE FF and no mark at all. An odd trailing byte is
    // dropped.
    const Case cases[] = {
        {"FF FE", "\xFF\xFE" + body},
        {"FE FF as the list wrote it before", "\xFE\xFF" + body},
        {"no mark", body},
        {"odd last byte", "\xFF\xFE" + body + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WideStringList list;
        list.LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
        EXPECT_EQ(Strings(list), (std::vector<std::u16string>{u"A\u043A"}));
    }
}

TEST(WideStrings, SavedListsLoadBackUnchanged) {
    WideStringList list;
    int marker = 0;
    list.AddObject(u"\u00E9t\u00E9", &marker);
    list.Add(u"");
    list.Add(u"\U0001F600 x");
    const std::string bytes = list.SaveToBytes();
    // A save starts with the FF FE mark. The empty line and the surrogate pair come back
    // unchanged.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    WideStringList back;
    back.LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(Strings(back), Strings(list));
}

// A save reports success only when the bytes reached the file: a device
// that takes the open but not the data (a full disk) fails it.
TEST(WideStrings, SaveToAFullDeviceFails) {
    WideStringList list;
    list.Add(u"line");
    // /dev/full accepts the open and refuses the data, so the save fails.
    EXPECT_FALSE(list.SaveToFile("/dev/full"));
    EXPECT_FALSE(list.SaveToFile("/nonexistent-folder/x.txt"));
    const std::string path = ::testing::TempDir() + "wide_strings_save.txt";
    EXPECT_TRUE(list.SaveToFile(path));
    WideStringList back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(Strings(back), Strings(list));
    std::remove(path.c_str());
}

TEST(WideStrings, EditsKeepObjectsAndIndexOfIgnoresCase) {
    WideStringList list;
    int a = 0, b = 0;
    list.AddObject(u"one", &a);
    list.AddObject(u"Two", &b);
    list.Add(u"\u00E9t\u00E9");
    // Exchange and Move carry each string's object with it, and Put replaces only the text.
    list.Exchange(0, 1);
    EXPECT_EQ(Strings(list), (std::vector<std::u16string>{u"Two", u"one", u"\u00E9t\u00E9"}));
    EXPECT_EQ(list.GetObject(0), &b);
    EXPECT_EQ(list.GetObject(1), &a);
    list.Move(0, 2);
    EXPECT_EQ(list.GetObject(2), &b);
    list.Put(2, u"three");
    EXPECT_EQ(list.GetObject(2), &b);
    EXPECT_EQ(list.IndexOf(u"THREE"), 2);
    // Letter case is ignored beyond ASCII as well: É matches é.
    EXPECT_EQ(list.IndexOf(u"\u00C9T\u00C9"), 1);
    EXPECT_EQ(list.IndexOf(u"four"), -1);
    WideStringList copy;
    copy.Add(u"old");
    // Assign drops the list's old content and copies the objects too.
    copy.Assign(list);
    EXPECT_EQ(Strings(copy), Strings(list));
    EXPECT_EQ(copy.GetObject(2), &b);
}

TEST(WideStrings, NarrowConversionsGoThroughTheCodePage) {
    // Code page 1252 maps é to 0xE9 both ways, and WideToShortCP caps its result at 255 bytes.
    EXPECT_EQ(ShortToWideCP("\xE9t\xE9", 1252), u"\u00E9t\u00E9");
    EXPECT_EQ(WideToShortCP(u"\u00E9t\u00E9", 1252), "\xE9t\xE9");
    EXPECT_EQ(WideToShortCP(std::u16string(300, u'x'), 1252).size(), 255u);
    EXPECT_EQ(ShortToWideCP("", 1252), u"");
    EXPECT_NE(LocaleCodePage(0x0409), 0u);
}

}  // namespace
}  // namespace console
