// The utility code's base: numbered messages, exceptions, string routines,
// the queue and version texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/utility/utility_containers.h"
#include "console/utility/utility_errors.h"
#include "console/utility/utility_strings.h"
#include "console/utility/version_info.h"

namespace {

using namespace console;

// Accepted forms include decimal, a 0x, 0X or x prefix, an h suffix, a $ prefix and surrounding
// blanks. On failure w holds a position the conversion reports, such as 3 for the 'a' in "12a".
// "65536" fails because it exceeds 65535.
TEST(StrToWordS, ConvertsTheFormsAndReportsWhereItFailed) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t value;
    } cases[] = {
        {"123", true, 123},  {" 0x1F ", true, 31}, {"1fh", true, 31},  {"$FFFF", true, 65535},
        {"65536", false, 5}, {"-1", false, 2},     {"12a", false, 3},  {"ZH", false, 1},
        {"H", false, 1},     {"", false, 1},       {"  7  ", true, 7}, {" 70000 ", false, 7},
        {"0X10", true, 16},  {"x10", true, 16},    {"$", false, 2},
    };
    for (const Case& c : cases) {
        // Every case expects a value other than 0xBEEF, so w is written on both success and
        // failure.
        uint16_t w = 0xBEEF;
        EXPECT_EQ(StrToWordS(c.text, w), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(w, c.value) << '"' << c.text << '"';
    }
}

TEST(TrimBlanksL, DropsControlsAndBlanksAtBothEndsOnly) {
    EXPECT_EQ(TrimBlanksL("\t\r\n a b \r\n\t"), "a b");
    EXPECT_EQ(TrimBlanksL(" \t\n "), "");
    EXPECT_EQ(TrimBlanksL(""), "");
    EXPECT_EQ(TrimBlanksL("\xA0x\xFF"), "\xA0x\xFF");  // bytes from 128 up are no blanks
}

TEST(RaiseStCodeError, CarriesTheLibraryTextAndCode) {
    try {
        // The library code maps to error number 240 and its own text, and the exception thrown is
        // the named subclass.
        RaiseStCodeError<EStInvalidFolder>(stscInvalidFolder);
        FAIL();
    } catch (const EStException& e) {
        EXPECT_STREQ(e.what(), "Invalid folder");
        EXPECT_EQ(e.ErrorCode, 240);
        EXPECT_NE(dynamic_cast<const EStInvalidFolder*>(&e), nullptr);
    }
    // A code the table lacks still carries its number, with an empty text.
    try {
        // 9999 is absent from the message table.
        RaiseStCodeError<EStBarCodeError>(9999);
    } catch (const EStBarCodeError& e) {
        EXPECT_STREQ(e.what(), "");
        EXPECT_EQ(e.ErrorCode, 9999);
    }
    EXPECT_EQ(LibraryMessages().Text(0), "FALSE");
    EXPECT_EQ(LibraryMessages().Text(210), "Invalid length for POSTNET");
}

// A table of one entry whose text is "Hi", with fields patched per case.
std::vector<uint8_t> OneEntryTable(uint32_t count, uint32_t offset, uint32_t units) {
    // Layout: the "STR0" signature, then count, id 7, offset and length in units, each as 32 bits
    // little-endian, then "Hi" as UTF-16LE. The header is 20 bytes, so offset 20 with 2 units
    // covers "Hi" exactly.
    std::vector<uint8_t> t = {'S', 'T', 'R', '0'};
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) t.push_back(uint8_t(v >> (8 * i)));
    };
    put(count);
    put(7);
    put(offset);
    put(units);
    for (char16_t c : u"Hi")
        if (c) t.insert(t.end(), {uint8_t(c), 0});
    return t;
}

TEST(StringResource, ChecksTheCountAndEachTextAgainstTheSize) {
    const auto good = OneEntryTable(1, 20, 2);
    EXPECT_EQ(TStStringResource(good, "T").Text(7), "Hi");
    EXPECT_EQ(TStStringResource(good, "T").Text(8), "");

    // Offset 20 with 3 units runs 2 bytes past the end. Offset 23 with 1 unit ends at byte 25 of
    // 24. The last case's end wraps past 32 bits, yet it is still rejected.
    for (auto text :
         {OneEntryTable(1, 20, 3), OneEntryTable(1, 23, 1), OneEntryTable(1, 0xFFFFFFF0u, 0x10)})
        EXPECT_EQ(TStStringResource(text, "T").Text(7), "");  // points past the end

    // This many entries cannot fit in the table's size, so the constructor throws.
    const auto tooMany = OneEntryTable(0x20000000u, 20, 2);
    EXPECT_THROW(TStStringResource(tooMany, "T"), EUlxStringResourceError);
    const std::vector<uint8_t> badSignature = {'S', 'T', 'R', '1', 0, 0, 0, 0};
    EXPECT_THROW(TStStringResource(badSignature, "T"), EUlxStringResourceError);
    try {
        TStStringResource missing(std::string("NO_SUCH_TABLE"));
        FAIL();
    } catch (const EUlxStringResourceError& e) {
        EXPECT_STREQ(e.what(), "String resource not found: NO_SUCH_TABLE");
    }
}

// Only the part before the second point counts. A minor part of four digits, a missing second
// point or non-digits give 0.
TEST(VersionText, TakesTheNumberBeforeTheSecondPointByItsDigits) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"5.0.3900.7155", 5.0},
                 {"10.0.19041.1", 10.0},
                 {"1.2345.6.7", 0},
                 {"4.72.3110.1", 4.72},
                 {"6.00.2900.5512", 6.0},
                 {"", 0},
                 {"6", 0},
                 {"a.b.c", 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(VersionTextToFloat(c.text), c.value) << c.text;
}

TEST(VersionInfo, RaisesForAMissingFileAndAFileWithoutVersion) {
    TStVersionInfo info;
    try {
        // A missing file raises with error number 73.
        info.SetFileName("/nonexistent/shell32.dll");
        FAIL();
    } catch (const EStVersionInfoError& e) {
        EXPECT_EQ(e.ErrorCode, 73);
    }
    // /bin/sh exists but carries no version data, so asking for its version raises.
    info.SetFileName("/bin/sh");
    EXPECT_THROW(info.FileVersionFloat(), EStVersionInfoError);
}

TEST(DQue, KeepsOrderAndDisposesWhatItDrops) {
    // Static, so the captureless dispose lambda can record into it.
    static std::vector<int> disposed;
    disposed.clear();
    int a = 1, b = 2, c = 3;
    {
        TStDQue q;
        q.SetDisposeData([](void* p) { disposed.push_back(*static_cast<int*>(p)); });
        EXPECT_EQ(q.Head(), nullptr);
        q.PopHead();  // empty: nothing happens
        q.Append(&a);
        q.Append(&b);
        q.Append(&c);
        EXPECT_EQ(q.Count(), 3);
        EXPECT_EQ(q.Head(), &a);
        // PopHead disposes the item it drops, and the queue disposes the rest when it goes out of
        // scope, giving 1, 2, 3 in order.
        q.PopHead();
        EXPECT_EQ(q.Head(), &b);
    }
    EXPECT_EQ(disposed, (std::vector<int>{1, 2, 3}));
}

}  // namespace
