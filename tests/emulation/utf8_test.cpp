/*
 * Tests the console UTF-8 helpers. DecodeUtf8 steps over one sequence and reports Char, Incomplete
 * or Invalid with the number of bytes it consumed. EncodeUtf8 and AppendUtf8 write shortest forms,
 * and WideToUtf8, Utf8ToWide and Utf8SeqLength work on whole strings and lead bytes. Table cases
 * fix exact results for valid, truncated, broken, overlong, surrogate and out-of-range input. Two
 * exhaustive loops check every scalar value and every two-byte input against the encoder.
 */
#include "console/text/utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using console::DecodeUtf8;
using console::Utf8Status;

struct DecodeCase {
    std::vector<uint8_t> bytes;
    Utf8Status status;
    uint8_t length;
    // Compared only when the status is Char; the Incomplete and Invalid cases put 0 here.
    char32_t codePoint;
};

TEST(Utf8Decode, SequencesOfEveryKind) {
    const Utf8Status C = Utf8Status::Char, I = Utf8Status::Invalid, N = Utf8Status::Incomplete;
    const DecodeCase cases[] = {
        {{0x41}, C, 1, 0x41},
        {{0xC3, 0xA9}, C, 2, 0xE9},
        {{0xE2, 0x82, 0xAC}, C, 3, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, C, 4, 0x1F600},
        {{0xF4, 0x8F, 0xBF, 0xBF}, C, 4, 0x10FFFF},
        {{0xEF, 0xBF, 0xBF}, C, 3, 0xFFFF},
        // Truncated at the end of the buffer: a valid beginning.
        {{0xC3}, N, 1, 0},
        {{0xE2, 0x82}, N, 2, 0},
        {{0xF0, 0x9F, 0x98}, N, 3, 0},
        // Broken: the step stops before the byte that broke it.
        {{0xC3, 0x41}, I, 1, 0},
        {{0xE2, 0x41}, I, 1, 0},
        {{0xE2, 0x82, 0x41}, I, 2, 0},
        {{0xF0, 0x9F, 0x98, 0x41}, I, 3, 0},
        {{0xC3, 0xC3}, I, 1, 0},
        // Overlong forms.
        {{0xC0, 0xAF}, I, 1, 0},
        {{0xC1, 0xBF}, I, 1, 0},
        {{0xE0, 0x80, 0xAF}, I, 1, 0},
        {{0xE0, 0x9F, 0xBF}, I, 1, 0},
        {{0xF0, 0x8F, 0xBF, 0xBF}, I, 1, 0},
        // Surrogates and values beyond U+10FFFF.
        {{0xED, 0xA0, 0x80}, I, 1, 0},
        {{0xED, 0xBF, 0xBF}, I, 1, 0},
        {{0xF4, 0x90, 0x80, 0x80}, I, 1, 0},
        {{0xF5, 0x80, 0x80, 0x80}, I, 1, 0},
        {{0xFF}, I, 1, 0},
        // A continuation byte alone.
        {{0x80, 0x41}, I, 1, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // An exact-size heap copy, so that a read past the end is caught under the sanitizer.
        auto exact = std::make_unique<uint8_t[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        // length counts the bytes consumed. For Incomplete it is every byte present, for a broken
        // sequence it stops before the offending byte, and an overlong, surrogate or out-of-range
        // form reports 1.
        const auto step = DecodeUtf8(exact.get(), c.bytes.size());
        EXPECT_EQ(step.status, c.status);
        EXPECT_EQ(step.length, c.length);
        if (c.status == Utf8Status::Char) {
            EXPECT_EQ(static_cast<uint32_t>(step.codePoint), static_cast<uint32_t>(c.codePoint));
        }
    }
    // An empty buffer is Incomplete, not Invalid, and a null pointer with size 0 is accepted.
    EXPECT_EQ(DecodeUtf8(nullptr, 0).status, Utf8Status::Incomplete);
}

TEST(Utf8Decode, EveryScalarValueEncodesInItsShortestFormAndDecodesBack) {
    // Covers all 1,114,112 code points except the 2,048 surrogates.
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        uint8_t bytes[4];
        const size_t n = console::EncodeUtf8(cp, bytes);
        // At the boundaries, 0x7FF takes 2 bytes and 0x800 takes 3.
        const size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(n, shortest) << cp;
        const auto step = DecodeUtf8(bytes, n);
        ASSERT_EQ(step.status, Utf8Status::Char) << cp;
        ASSERT_EQ(static_cast<uint32_t>(step.codePoint), cp);
        ASSERT_EQ(step.length, n);
    }
}

TEST(Utf8Decode, EveryTwoByteInputIsCharacterOnlyWhenItIsTheShortestForm) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const uint8_t bytes[2] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
            const auto step = DecodeUtf8(bytes, 2);
            // Even invalid input consumes at least one byte, so a caller stepping through a buffer
            // always advances.
            ASSERT_GE(step.length, 1);
            if (step.status != Utf8Status::Char) continue;
            uint8_t again[4];
            // Re-encoding must reproduce the same bytes, so a form other than the shortest is
            // never accepted as Char.
            const size_t n = console::EncodeUtf8(step.codePoint, again);
            ASSERT_EQ(n, step.length) << a << " " << b;
            ASSERT_EQ(std::string(again, again + n), std::string(bytes, bytes + n));
        }
    }
}

TEST(Utf8Encode, SurrogatesAndOutOfRangeValuesBecomeTheReplacementCharacter) {
    EXPECT_EQ(console::WideToUtf8(u"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(console::WideToUtf8(u"A\u00E9"), "A\xC3\xA9");
    EXPECT_EQ(console::WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone high surrogate becomes U+FFFD, and the 'A' after it is still kept.
    const char16_t loneHigh[] = {0xD83D, u'A'};
    EXPECT_EQ(console::WideToUtf8(std::u16string_view(loneHigh, 2)),
              "\xEF\xBF\xBD"
              "A");
    const char16_t loneLow[] = {0xDE00};
    EXPECT_EQ(console::WideToUtf8(std::u16string_view(loneLow, 1)), "\xEF\xBF\xBD");
    std::string out;
    // 0x110000 is one past the last scalar value.
    console::AppendUtf8(0x110000, out);
    EXPECT_EQ(out, "\xEF\xBF\xBD");
}

TEST(Utf8Text, MalformedSequencesNeverSwallowTheByteAfterThem) {
    struct Case {
        const char* bytes;
        std::u16string wide;
    };
    // Utf8ToWide turns a broken sequence or a surrogate into U+FFFF, not U+FFFD. A stray
    // continuation byte, an overlong form, an unfinished tail and a five-byte lead with its
    // continuations vanish without any replacement.
    const Case cases[] = {
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xC3"
         "A",
         u"\uFFFF"
         "A"},
        {"\xE2\x82"
         "A",
         u"\uFFFF"
         "A"},
        {"\xE2"
         "AB",
         u"\uFFFF"
         "AB"},
        {"\xC3\xC3\xA9", u"\uFFFF\u00E9"},
        {"\x80"
         "A",
         u"A"},
        {"\xC0\xAF", u""},  // an overlong "/" is no character
        {"\xED\xA0\x80"
         "A",
         u"\uFFFF"
         "A"},  // nor is a surrogate
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"A\xE2\x82", u"A"},  // an unfinished sequence at the end is dropped
        {"\xF8\x88\x80\x80\x80"
         "A",
         u"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(console::Utf8ToWide(c.bytes), c.wide);
    }
}

TEST(Utf8Text, ValidTextRoundTrips) {
    // Includes U+FFFD itself, which must round-trip like any other character.
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD";
    EXPECT_EQ(console::WideToUtf8(console::Utf8ToWide(text)), text);
}

TEST(Utf8Text, SequenceLengthFromTheLeadByte) {
    EXPECT_EQ(console::Utf8SeqLength(0x41), 1);
    EXPECT_EQ(console::Utf8SeqLength(0x7F), 1);
    EXPECT_EQ(console::Utf8SeqLength(0xC3), 2);
    EXPECT_EQ(console::Utf8SeqLength(0xDF), 2);
    EXPECT_EQ(console::Utf8SeqLength(0xE2), 3);
    EXPECT_EQ(console::Utf8SeqLength(0xF0), 4);
    EXPECT_EQ(console::Utf8SeqLength(0xF4), 4);
    // Continuation and invalid lead bytes report length 1, so a caller advances one byte.
    EXPECT_EQ(console::Utf8SeqLength(0x80), 1);
    EXPECT_EQ(console::Utf8SeqLength(0xFF), 1);
}

}  // namespace
