/*
 * Checks the host character-set layer. HostToUnicode reads a run of received bytes and answers in
 * one of three ways: a character plus the count of bytes it used, kHostIncomplete when more bytes
 * are needed, or kHostNotChar when the caller should show the bytes itself. UnicodeToHost goes the
 * other way. CharsetCode and CharsetName turn names into codes, keeping a set's kind in bits 16
 * and up and code page numbers below. Tables are reached through charsetHooks and code pages
 * through platform::CodePages, so tests install lambdas or a fake page. The fixture resets
 * settings, code pages and hooks around every test so none of these leak onward.
 */
#include "emulation/text/charsets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/code_pages.h"

namespace {

using namespace emulation;

class CharsetsTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Reset also runs after each test, so a hook or fake page installed by a test is gone before
    // any later test starts.
    static void Reset() {
        commands::ResetSettingsToDefaults();
        platform::ResetCodePages();
        ResetCharsetHooks();
    }
};

// Translated gathers the three outputs of one HostToUnicode call, zeroed first by the value
// initialisation in Host.
struct Translated {
    uint8_t result;
    char32_t ch;
    size_t used;
};

// Host makes a single call on the whole run and does not retry leftover bytes the way Feed does.
Translated Host(std::vector<uint8_t> bytes, CharsetId code) {
    Translated t{};
    t.result = HostToUnicode(bytes, code, t.ch, &t.used);
    return t;
}

// Feeds bytes one at a time the way the receive side does: a byte joins the pending ones, an
// incomplete character waits, a character is shown and the bytes it did not use are offered
// again, and a byte that is not a character is shown as it is (here as "<xx>").
std::u16string Feed(const std::vector<uint8_t>& input, CharsetId code) {
    std::u16string shown;
    std::vector<uint8_t> pending;
    // offer is a generic lambda handed itself, because a lambda cannot name itself, so it can
    // recurse over leftover bytes. On kHostIncomplete the bytes stay pending for the next one.
    auto offer = [&](auto& self) -> void {
        if (pending.empty()) return;
        char32_t ch = 0;
        size_t used = 0;
        const uint8_t result = HostToUnicode(pending, code, ch, &used);
        if (result == kHostIncomplete) return;
        if (result == kHostChar) {
            // Characters above U+FFFF become a UTF-16 pair. For U+1F600, 0xF600 >> 10 is 0x3D,
            // giving 0xD83D, and 0x1F600 & 0x3FF is 0x200, giving 0xDE00. Masking ch directly
            // works because 0x10000 is a multiple of 0x400.
            if (ch > 0xFFFF) {
                shown.push_back(static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)));
                shown.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
            } else {
                shown.push_back(static_cast<char16_t>(ch));
            }
            // Only the used bytes go. For {0xC3, 'A'}, used is 1 and 'A' is offered again on its
            // own.
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
            self(self);
            return;
        }
        // On kHostNotChar every pending byte is shown: ASCII as itself, anything else as <XX>.
        for (uint8_t b : pending) {
            if (b < 0x80) {
                shown.push_back(b);
            } else {
                const char hex[] = "0123456789ABCDEF";
                shown += u'<';
                shown.push_back(static_cast<char16_t>(hex[b >> 4]));
                shown.push_back(static_cast<char16_t>(hex[b & 15]));
                shown += u'>';
            }
        }
        pending.clear();
    };
    for (uint8_t b : input) {
        pending.push_back(b);
        offer(offer);
    }
    return shown;
}

TEST_F(CharsetsTest, Utf8CharactersAndTheirResults) {
    EXPECT_EQ(Host({0xC3, 0xA9}, kCharsetUtf8).result, kHostChar);
    EXPECT_EQ(Host({0xC3, 0xA9}, kCharsetUtf8).ch, u'\u00E9');
    EXPECT_EQ(Host({0xC3}, kCharsetUtf8).result, kHostIncomplete);
    // ASCII is left to the caller: not a character, with ch set to 0xFFFF.
    EXPECT_EQ(Host({0x41}, kCharsetUtf8).result, kHostNotChar);
    EXPECT_EQ(Host({0x41}, kCharsetUtf8).ch, 0xFFFF);
    EXPECT_EQ(Host({0xE2, 0x82, 0xAC}, kCharsetUtf8).ch, u'\u20AC');
    EXPECT_EQ(Host({0xE2, 0x82}, kCharsetUtf8).result, kHostIncomplete);
    // An empty run is reported as not a character rather than as incomplete.
    EXPECT_EQ(Host({}, kCharsetUtf8).result, kHostNotChar);
}

TEST_F(CharsetsTest, BrokenUtf8LeavesTheByteThatBrokeItToTheCaller) {
    // A lead byte followed by a byte that cannot continue it gives 0xFFFF as a character. used
    // counts only the bytes before the break, so the breaking byte is read again.
    const Translated early = Host({0xC3, 0x41}, kCharsetUtf8);
    EXPECT_EQ(early.result, kHostChar);
    EXPECT_EQ(early.ch, 0xFFFF);
    EXPECT_EQ(early.used, 1u);
    const Translated late = Host({0xE2, 0x82, 0x41}, kCharsetUtf8);
    EXPECT_EQ(late.result, kHostChar);
    EXPECT_EQ(late.ch, 0xFFFF);
    EXPECT_EQ(late.used, 2u);

    EXPECT_EQ(Feed({0xC3, 'A', 'B'}, kCharsetUtf8), u"\uFFFFAB");
    EXPECT_EQ(Feed({0xE2, 0x82, 'A'}, kCharsetUtf8), u"\uFFFFA");
    // E2 broken by C3 gives 0xFFFF with used 1. C3 then waits as incomplete, and A9 completes
    // U+00E9.
    EXPECT_EQ(Feed({0xE2, 0xC3, 0xA9}, kCharsetUtf8), u"\uFFFF\u00E9");
    EXPECT_EQ(Feed({'x', 0xC3, 0xA9, 'y'}, kCharsetUtf8), u"x\u00E9y");
}

TEST_F(CharsetsTest, OverlongAndSurrogateUtf8AreNoCharacters) {
    // An overlong "/" never becomes "/".
    EXPECT_EQ(Feed({0xC0, 0xAF}, kCharsetUtf8), u"<C0><AF>");
    // For E0 80 AF, and for the surrogate form ED A0 80, the lead byte alone becomes 0xFFFF. Each
    // byte after it, offered alone, is shown raw.
    EXPECT_EQ(Feed({0xE0, 0x80, 0xAF}, kCharsetUtf8), u"\uFFFF<80><AF>");
    EXPECT_EQ(Feed({0xED, 0xA0, 0x80}, kCharsetUtf8), u"\uFFFF<A0><80>");
}

// Four-byte forms are characters beyond the BMP, whole however their bytes come; broken or past
// U+10FFFF they are one undecodable character, and a byte that begins no form shows as it is.
TEST_F(CharsetsTest, FourByteUtf8GivesTheCharacterBeyondTheBmp) {
    const Translated face = Host({0xF0, 0x9F, 0x98, 0x80, 'A'}, kCharsetUtf8);
    EXPECT_EQ(face.result, kHostChar);
    EXPECT_EQ(face.ch, U'\U0001F600');
    EXPECT_EQ(face.used, 4u);
    EXPECT_EQ(Host({0xF0, 0x9F, 0x98}, kCharsetUtf8).result, kHostIncomplete);
    EXPECT_EQ(Feed({0xF0, 0x9F, 0x98, 0x80, 'A'}, kCharsetUtf8), u"\U0001F600A");
    EXPECT_EQ(Feed({0xF0, 0xA0, 0xAE, 0xB7}, kCharsetUtf8), u"\U00020BB7");
    // F0 9F broken by 'A' is a single 0xFFFF. F4 90 lies past U+10FFFF, so F4 becomes 0xFFFF and
    // the three bytes after it show raw.
    EXPECT_EQ(Feed({0xF0, 0x9F, 'A'}, kCharsetUtf8), u"\uFFFFA");
    EXPECT_EQ(Feed({0xF4, 0x90, 0x80, 0x80}, kCharsetUtf8), u"\uFFFF<90><80><80>");
    EXPECT_EQ(Feed({0xF5, 'A'}, kCharsetUtf8), u"<F5>A");
}

TEST_F(CharsetsTest, EuroCharGivesTheEuroSignInEverySet) {
    // With EuroChar at 0x80, that single byte is the euro sign in each listed set, UTF-8 and code
    // pages alike.
    commands::Settings.EuroChar = 0x80;
    for (CharsetId code : {kCharsetUtf8, kCharsetNone, kCharsetCccii, kCharsetUsmarc, kCharsetIso,
                           kCharsetIso8859_2, CharsetId{437}, CharsetId{1251}}) {
        SCOPED_TRACE(code);
        const Translated t = Host({0x80}, code);
        EXPECT_EQ(t.result, kHostChar);
        EXPECT_EQ(t.ch, u'\u20AC');
    }
    // The EuroChar rule covers a lone byte only: two 0x80 bytes under kCharsetNone are not a
    // character.
    EXPECT_EQ(Host({0x80, 0x80}, kCharsetNone).result, kHostNotChar);
}

TEST_F(CharsetsTest, CodePageBytesAreCharactersOnlyInTheC1RangeOrAsCombiningMarks) {
    // In a single-byte page, 0xE9 and ASCII are left to the caller. 1252 gives the euro for 0x80
    // and passes 0x81 through as U+0081.
    const Translated e = Host({0xE9}, 1252);
    EXPECT_EQ(e.result, kHostNotChar);  // the caller shows the byte with its own conversion
    EXPECT_EQ(Host({0x80}, 1252).ch, u'\u20AC');
    EXPECT_EQ(Host({0x80}, 1252).result, kHostChar);
    EXPECT_EQ(Host({0x81}, 1252).ch, u'\u0081');
    EXPECT_EQ(Host({0x41}, 1252).result, kHostNotChar);
    // In 1255, 0xC0 is the combining point U+05B0, so it comes back as a character although it
    // lies outside 0x80 to 0x9F.
    const Translated sheva = Host({0xC0}, 1255);
    EXPECT_EQ(sheva.result, kHostChar);
    EXPECT_EQ(sheva.ch, u'\u05B0');
    EXPECT_EQ(Host({0x80}, kCharsetIso).ch, u'\u20AC');  // ISO is the ANSI page
    // In 437, 0x80 is U+00C7, returned because it lies in that range.
    EXPECT_EQ(Host({0x80}, 437).ch, u'\u00C7');
    // Numbers that name no code page convert nothing.
    EXPECT_EQ(Host({0x85}, kCharsetDec).result, kHostNotChar);
    EXPECT_EQ(Host({0x85}, 12345).result, kHostNotChar);
    EXPECT_EQ(Host({0x41, 0x42, 0x43}, kCharsetNone).result, kHostNotChar);
}

// A double-byte page: 0x81 leads, a trail byte from 0x40 up completes it.
class FakeDoubleBytePage final : public platform::CodePages {
  public:
    // The fake names 1252 and 437 as its ANSI and OEM pages. It accepts only 932 as valid, with
    // 0x81 as the one lead byte and no byte table.
    uint32_t AnsiCodePage() override { return 1252; }
    uint32_t OemCodePage() override { return 437; }
    bool IsValidCodePage(uint32_t page) override { return page == 932; }
    int MaxCharSize(uint32_t page) override { return page == 932 ? 2 : 0; }
    bool IsLeadByte(uint32_t page, uint8_t b) override { return page == 932 && b == 0x81; }
    const char16_t* ByteTable(uint32_t, bool) override { return nullptr; }
    // ToWide converts only a two-byte pair in page 932, mapping trail byte t to U+3000 + t. A
    // trail below 0x40 fails when kFailOnInvalid is asked for and gives U+30FB otherwise.
    size_t ToWide(uint32_t page, const uint8_t* bytes, size_t n, uint32_t flags, char16_t* out,
                  size_t capacity) override {
        if (page != 932 || n != 2 || capacity < 1) return 0;
        if (bytes[1] < 0x40) {
            if (flags & platform::kFailOnInvalid) return 0;
            out[0] = u'\u30FB';
            return 1;
        }
        out[0] = static_cast<char16_t>(0x3000 + bytes[1]);
        return 1;
    }
    // FromWide reverses ToWide for U+3040 to U+30FF only, writing 0x81 and the low byte. Anything
    // else returns 0 bytes.
    size_t FromWide(uint32_t page, const char16_t* text, size_t n, uint8_t* out, size_t capacity,
                    bool* usedDefault) override {
        if (usedDefault) *usedDefault = false;
        if (page != 932 || n != 1 || capacity < 2 || text[0] < 0x3040 || text[0] > 0x30FF) return 0;
        out[0] = 0x81;
        out[1] = static_cast<uint8_t>(text[0] - 0x3000);
        return 2;
    }
    std::optional<std::string> SystemName(uint32_t) override { return "932  (Fake)"; }
    std::vector<uint32_t> InstalledCodePages() override { return {932}; }
};

TEST_F(CharsetsTest, DoubleByteCodePagesWaitForTheTrailByte) {
    FakeDoubleBytePage fake;
    // The fixture's ResetCodePages puts the usual pages back after this test.
    platform::SetCodePages(&fake);
    EXPECT_EQ(Host({0x81}, 932).result, kHostIncomplete);
    // 0x81 0x42 becomes U+3042 and uses both bytes.
    const Translated pair = Host({0x81, 0x42}, 932);
    EXPECT_EQ(pair.result, kHostChar);
    EXPECT_EQ(pair.ch, u'\u3042');
    EXPECT_EQ(pair.used, 2u);
    // A trail byte of 0x10 still yields a character, but it is 0xFFFF rather than the fake's
    // U+30FB.
    const Translated invalid = Host({0x81, 0x10}, 932);
    EXPECT_EQ(invalid.result, kHostChar);
    EXPECT_EQ(invalid.ch, 0xFFFF);
    // UnicodeToHost goes through the fake's FromWide back to 0x81 0x42.
    EXPECT_EQ(UnicodeToHost(u'\u3042', 932), "\x81\x42");
    EXPECT_EQ(CharsetCode("CP-932"), 932u);
    // Asked for system names, CharsetName appends the fake's text "932  (Fake)" after "CP-";
    // otherwise only the number follows.
    EXPECT_EQ(CharsetName(932, true), "CP-932  (Fake)");
    EXPECT_EQ(CharsetName(932, false), "CP-932");
}

TEST_F(CharsetsTest, CcciiT160eAndUsmarcSequences) {
    // 0xC0 opens a four-byte form, so two bytes wait. Other high bytes go through code page 437,
    // and ASCII is left to the caller.
    EXPECT_EQ(Host({0xC0, 0x21}, kCharsetCccii).result, kHostIncomplete);
    EXPECT_EQ(Host({0x82}, kCharsetCccii).ch, u'\u00E9');  // code page 437
    EXPECT_EQ(Host({0x41}, kCharsetCccii).result, kHostNotChar);
    // With no CcciiDecode hook, a complete form is the character 0xFFFF.
    const Translated noTable = Host({0xC0, 0x21, 0x30, 0x21}, kCharsetCccii);
    EXPECT_EQ(noTable.result, kHostChar);
    EXPECT_EQ(noTable.ch, 0xFFFF);
    charsetHooks.CcciiDecode = [](uint8_t a, uint8_t b, uint8_t c) -> char16_t {
        return static_cast<char16_t>(0x4E00 + a + b + c);
    };
    // The hook gets the three bytes after 0xC0: 0x4E00 + 1 + 2 + 3 = 0x4E06.
    EXPECT_EQ(Host({0xC0, 1, 2, 3}, kCharsetCccii).ch, u'\u4E06');

    const std::vector<uint8_t> esc = {0x1B};
    // ESC, ESC [ and digits with a semicolon all wait. The form must end in '_' after two numbers:
    // one number before '_', or ESC without '[', is not a character.
    EXPECT_EQ(Host(esc, kCharsetT160e).result, kHostIncomplete);
    EXPECT_EQ(Host({0x1B, '['}, kCharsetT160e).result, kHostIncomplete);
    EXPECT_EQ(Host({0x1B, '[', '1', '2', ';', '3'}, kCharsetT160e).result, kHostIncomplete);
    EXPECT_EQ(Host({0x1B, '[', '1', '2', '_'}, kCharsetT160e).result, kHostNotChar);
    EXPECT_EQ(Host({0x1B, 'x'}, kCharsetT160e).result, kHostNotChar);
    EXPECT_EQ(Host({'A'}, kCharsetT160e).result, kHostNotChar);
    // The statics let a captureless lambda, which the hook needs, report the numbers it was given.
    static uint32_t seenA, seenB;
    charsetHooks.T160eLookup = [](uint32_t a, uint32_t b) -> char16_t {
        seenA = a;
        seenB = b;
        return u'\u00C4';
    };
    const Translated t = Host({0x1B, '[', '1', '2', ';', '3', '4', '_'}, kCharsetT160e);
    EXPECT_EQ(t.result, kHostChar);
    EXPECT_EQ(t.ch, u'\u00C4');
    // The digit runs "12" and "34" reach the hook as the numbers 12 and 34.
    EXPECT_EQ(seenA, 12u);
    EXPECT_EQ(seenB, 34u);
    // Forty nines clamp the first number to 0xFFFFFF, and an empty second number arrives as 0.
    std::vector<uint8_t> huge = {0x1B, '['};
    huge.insert(huge.end(), 40, '9');
    huge.push_back(';');
    huge.push_back('_');
    EXPECT_EQ(Host(huge, kCharsetT160e).result, kHostChar);
    EXPECT_EQ(seenA, 0xFFFFFFu);
    EXPECT_EQ(seenB, 0u);

    // ASCII is left to the caller. 0xE1 waits, and a run of up to four high bytes keeps waiting,
    // but a fifth makes it not a character.
    EXPECT_EQ(Host({0x41}, kCharsetUsmarc).result, kHostNotChar);
    EXPECT_EQ(Host({0xE1}, kCharsetUsmarc).result, kHostIncomplete);
    EXPECT_EQ(Host({0xE1, 0xE2, 0xE3, 0xE4}, kCharsetUsmarc).result, kHostIncomplete);
    EXPECT_EQ(Host({0xE1, 0xE2, 0xE3, 0xE4, 0xE5}, kCharsetUsmarc).result, kHostNotChar);
    // The hook receives the whole run, here 0xE2 and 'e', and decides the character.
    charsetHooks.UsmarcDecode = [](std::span<const uint8_t> bytes) -> char16_t {
        return bytes.size() == 2 && bytes[0] == 0xE2 && bytes[1] == 'e' ? u'\u00E9' : 0xFFFF;
    };
    EXPECT_EQ(Host({0xE2, 'e'}, kCharsetUsmarc).ch, u'\u00E9');
}

TEST_F(CharsetsTest, MappingFileSetsAskTheirFilesAndShowBytesWithoutThem) {
    // With no mapping file names set, the OTHER sets and a code of kCharsetIso8859_2 plus 0x30000
    // show bytes raw. Towards the host, ASCII passes and U+0141 becomes '?'.
    EXPECT_EQ(Host({0xA1}, kCharsetOtherCrt).result, kHostNotChar);
    EXPECT_EQ(Host({0xA1}, kCharsetIso8859_2 + 0x30000).result, kHostNotChar);
    EXPECT_EQ(UnicodeToHost(u'A', kCharsetOtherCrt), "A");
    EXPECT_EQ(UnicodeToHost(u'\u0141', kCharsetOtherCrt), "?");
    EXPECT_EQ(UnicodeToHost(u'\u0141', kCharsetIso8859_2), "?");

    commands::Settings.CharsetFile = "screen";
    commands::Settings.PassthroughCharsetFile = "printer";
    static std::string seen;
    // The hook gets the file name and a slot: 0 for CharsetFile, used by kCharsetOtherCrt, and 1
    // for PassthroughCharsetFile, used by kCharsetOtherPrt. seen records both, for example
    // "screen0".
    charsetHooks.MappedHostToUnicode = [](std::string_view file, uint8_t slot,
                                          std::span<const uint8_t>, char16_t& ch) -> uint8_t {
        seen = std::string(file) + char('0' + slot);
        ch = u'\u0416';
        return kHostChar;
    };
    EXPECT_EQ(Host({0xB6}, kCharsetOtherCrt).ch, u'\u0416');
    EXPECT_EQ(seen, "screen0");
    EXPECT_EQ(Host({0xB6}, kCharsetOtherPrt).ch, u'\u0416');
    EXPECT_EQ(seen, "printer1");
    // ASCII never reaches the mapping hook.
    EXPECT_EQ(Host({0x41}, kCharsetOtherCrt).result, kHostNotChar);

    // kCharsetIso8859_2 is 0x120000, so the built-in hook is asked with kind 18. A byte it maps to
    // 0xFFFF comes back as not a character.
    charsetHooks.BuiltinHostToUnicode = [](uint8_t kind, uint8_t b) -> char16_t {
        return kind == 18 && b == 0xA3 ? u'\u0141' : 0xFFFF;
    };
    EXPECT_EQ(Host({0xA3}, kCharsetIso8859_2).ch, u'\u0141');
    EXPECT_EQ(Host({0xA4}, kCharsetIso8859_2).result, kHostNotChar);
}

TEST_F(CharsetsTest, UnicodeToHostBySet) {
    struct Case {
        char16_t ch;
        CharsetId code;
        std::string bytes;
    };
    // A lone surrogate goes out as U+FFFD's three bytes. U+0141 has no byte in 1252 and becomes
    // '?'. Codes that name no page send the low byte, 0x41 for U+0141. CCCII sends U+00E9 through
    // 437 as 0x82.
    const Case cases[] = {
        {u'\u20AC', kCharsetUtf8, "\xE2\x82\xAC"},
        {u'\u00E9', kCharsetUtf8, "\xC3\xA9"},
        {u'A', kCharsetUtf8, "A"},
        {0xD800, kCharsetUtf8, "\xEF\xBF\xBD"},  // a lone surrogate is no UTF-8
        {u'\u00E9', 1252, "\xE9"},
        {u'\u00E9', kCharsetIso, "\xE9"},
        {u'\u00E9', platform::kOemCodePage, "\x82"},
        {u'\u00E9', 850, "\x82"},
        {u'\u0416', 1251, "\xC6"},
        {u'\u0141', 1252, "?"},
        // Codes that name no code page send the low byte.
        {u'\u0141', kCharsetNone, "\x41"},
        {u'\u0141', kCharsetDec, "\x41"},
        {u'\u0141', kCharsetOem, "\x41"},
        {u'\u0141', kCharsetOtherPrt, "\x41"},
        {u'\u0141', 0x0A0000, "\x41"},
        {u'\u0141', 12345, "\x41"},
        // The library sets without their tables.
        {u'\u00E9', kCharsetCccii, "\x82"},
        {u'A', kCharsetCccii, "A"},
        {u'\u0141', kCharsetT160e, "?"},
        {u'\u0141', kCharsetUsmarc, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.ch} << " in " << c.code);
        EXPECT_EQ(UnicodeToHost(c.ch, c.code), c.bytes);
    }
}

TEST_F(CharsetsTest, ACharacterThePageLacksIsSentAsItsDecomposition) {
    charsetHooks.DecomposeChar = [](char16_t ch) -> std::u16string {
        if (ch == u'\u00C1') return u"A\u0301";
        if (ch == u'\u00E9') return u"e\u0301";
        return std::u16string(1, ch);
    };
    // 437 lacks A with acute: the base letter goes, the mark becomes the default character.
    EXPECT_EQ(UnicodeToHost(u'\u00C1', 437), "A?");
    // A character the page has is never decomposed.
    EXPECT_EQ(UnicodeToHost(u'\u00E9', 437), "\x82");
    // The hook returns U+0141 unchanged, so there is nothing to split and one '?' is sent.
    EXPECT_EQ(UnicodeToHost(u'\u0141', 437), "?");
}

TEST_F(CharsetsTest, NamesAndCodes) {
    struct Case {
        const char* name;
        CharsetId code;
    };
    // Matching is case-sensitive, since "utf8" is unknown. "CP-" needs plain digits: a leading
    // zero is allowed, but 0, 1, a second minus and overflowing digits are rejected. OTHER_CRT has
    // no code.
    const Case cases[] = {
        {"UTF8", 0x40000},
        {"CCCII", 0x30000},
        {"T160E", 0x20000},
        {"ISO", 0},
        {"ISO-8859-1", 0},
        {"DEC", 0x50000},
        {"OEM", 0x70000},
        {"NONE", 0x10000},
        {"CUSTOM", 0x1A0000},
        {"ISO-8859-2", 0x120000},
        {"ISO-8859-5", 0x150000},
        {"ISO-8859-9", 0x190000},
        {"ISO-8859-15", 0x1B0000},
        {"USMARC", 0x60000},
        {"CP-437", 437},
        {"CP-1252", 1252},
        {"CP-01252", 1252},
        // Unknown names.
        {"utf8", kUnknownCharset},
        {"ISO-8859-10", kUnknownCharset},
        {"ISO-8859-0", kUnknownCharset},
        {"CP-12345", kUnknownCharset},
        {"CP-", kUnknownCharset},
        {"CP-12a", kUnknownCharset},
        {"CP--437", kUnknownCharset},
        {"CP-0", kUnknownCharset},
        {"CP-1", kUnknownCharset},
        {"CP-99999999999999999999", kUnknownCharset},
        {"OTHER_CRT", kUnknownCharset},
        {"", kUnknownCharset},
    };
    for (const Case& c : cases) EXPECT_EQ(CharsetCode(c.name), c.code) << c.name;

    // Kinds 10 (0x0A0000) and 28 (0x1C0000) have no name, so CharsetName returns an empty string.
    EXPECT_EQ(CharsetName(0x120000, false), "ISO-8859-2");
    EXPECT_EQ(CharsetName(0x0A0000, false), "");
    EXPECT_EQ(CharsetName(0x1C0000, false), "");
    EXPECT_EQ(CharsetName(1252, false), "CP-1252");
    EXPECT_EQ(CharsetName(1252, true), "CP-1252");  // the built-in pages have no system names
    commands::Settings.CharsetFile = "KOI8";
    commands::Settings.PassthroughCharsetFile = "LABEL";
    // The OTHER sets are named by their configured mapping files.
    EXPECT_EQ(CharsetName(kCharsetOtherCrt, false), "KOI8");
    EXPECT_EQ(CharsetName(kCharsetOtherPrt, false), "LABEL");
    // Every named kind's name leads back to its code.
    for (uint32_t kind = 0; kind <= 27; ++kind) {
        // Kinds 0 to 27 round-trip through their names, except for 8 to 17, which are left out.
        if (kind == 8 || kind == 9 || (kind >= 10 && kind <= 17)) continue;
        EXPECT_EQ(CharsetCode(CharsetName(kind << 16, false)), kind << 16) << kind;
    }
}

TEST_F(CharsetsTest, TheNationalSetsAreNamedInTheirOrder) {
    const char* national[] = {"INTERNATIONAL", "UK",        "FINNISH", "FRENCH",  "CANADIAN",
                              "GERMAN",        "ITALIAN",   "SWEDISH", "SPANISH", "NORWEGIAN",
                              "SWISS",         "SLOVENIAN", "JAPANESE"};
    // The table opens with the 13 national sets, and index 13 + kind then holds a kind's name.
    // UTF8, kind 4, sits at 17, and ISO-8859-15, kind 27 (0x1B0000), at 40.
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(CharsetNameTable[i], national[i]);
    EXPECT_EQ(CharsetNameTable[13 + 4], "UTF8");
    EXPECT_EQ(CharsetNameTable[40], "ISO-8859-15");
}

TEST_F(CharsetsTest, CombiningMarkTableEdges) {
    // Range ends are marks while the code points on either side are not: 0x0300 to 0x0362 and
    // 0xFE20 to 0xFE23. 0x05BF is a mark between the non-marks 0x05BE and 0x05C0.
    for (char16_t ch : {0x0300, 0x0362, 0x05BF, 0x0E31, 0xFB1E, 0xFE20, 0xFE23})
        EXPECT_TRUE(IsCombiningMark(ch)) << std::hex << int{ch};
    for (char16_t ch : {0x0000, 0x02FF, 0x0363, 0x05BE, 0x05C0, 0xFE24, 0xFFFF})
        EXPECT_FALSE(IsCombiningMark(ch)) << std::hex << int{ch};
}

TEST_F(CharsetsTest, TextEncodingConversions) {
    // Here U+00E9 is 0x82 in the OEM page, 0xE9 in the ANSI page and C3 A9 in UTF-8.
    EXPECT_EQ(ConvertTextEncoding("caf\x82", kEncodingOem, kEncodingAnsi), "caf\xE9");
    EXPECT_EQ(ConvertTextEncoding("caf\xE9", kEncodingAnsi, kEncodingOem), "caf\x82");
    EXPECT_EQ(ConvertTextEncoding("caf\xC3\xA9", kEncodingUtf8, kEncodingAnsi), "caf\xE9");
    EXPECT_EQ(ConvertTextEncoding("caf\xC3\xA9", kEncodingUtf8, kEncodingOem), "caf\x82");
    EXPECT_EQ(ConvertTextEncoding("caf\x82", kEncodingOem, kEncodingUtf8), "caf\xC3\xA9");
    EXPECT_EQ(ConvertTextEncoding("\x80", kEncodingAnsi, kEncodingUtf8), "\xE2\x82\xAC");
    // kEncodingUnchanged on either side, the same encoding on both sides, or 2 as the source
    // leaves the text as it is.
    EXPECT_EQ(ConvertTextEncoding("\x82", kEncodingOem, kEncodingUnchanged), "\x82");
    EXPECT_EQ(ConvertTextEncoding("\x82", kEncodingUnchanged, kEncodingAnsi), "\x82");
    EXPECT_EQ(ConvertTextEncoding("\x82", kEncodingOem, kEncodingOem), "\x82");
    EXPECT_EQ(ConvertTextEncoding("\x82", 2, kEncodingAnsi), "\x82");
    // An ANSI character the OEM page lacks.
    EXPECT_EQ(ConvertTextEncoding("\x80!", kEncodingAnsi, kEncodingOem), "?!");

    uint8_t buffer[] = {'a', 0x82, 0x81, 'z'};
    // ConvertBufferOemAnsi rewrites the buffer in place, turning OEM 0x82 and 0x81 into ANSI 0xE9
    // and 0xFC. The later call with a UTF-8 target leaves those four bytes unchanged.
    ConvertBufferOemAnsi(buffer, kEncodingOem, kEncodingAnsi);
    EXPECT_EQ(std::string(buffer, buffer + 4), "a\xE9\xFCz");
    ConvertBufferOemAnsi(buffer, kEncodingOem, kEncodingUtf8);
    EXPECT_EQ(std::string(buffer, buffer + 4), "a\xE9\xFCz");

    EXPECT_EQ(OemToWide("\x82"), u"\u00E9");
    EXPECT_EQ(AnsiToWide("\x80"), u"\u20AC");
    EXPECT_EQ(CodePageToWide("\xC6", 1251), u"\u0416");
    // With the fixture's pages in place of the fake, 932 converts nothing.
    EXPECT_EQ(CodePageToWide("\xC6", 932), u"");
    EXPECT_EQ(WideToOem(u"\u00E9"), "\x82");
    EXPECT_EQ(WideToOem(u""), "");
    // A trailing C3 with no continuation is dropped.
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xC3"), "\x80");
}

TEST_F(CharsetsTest, PrivateUseCharactersMapBackForOutput) {
    // 0xE602 becomes U+2502 and 0xE6C4 becomes U+25C4, and 0x200B is dropped. 0xE801 stays unless
    // DecomposeChar splits it, in which case its decomposition is written instead. The final 0
    // ends the text.
    const char16_t text[] = {0xE602, u'a', 0x200B, 0xE801, 0xE6C4, 0};
    EXPECT_EQ(MapPrivateUseChars(text), u"\u2502a\uE801\u25C4");
    charsetHooks.DecomposeChar = [](char16_t ch) -> std::u16string {
        return ch == 0xE801 ? std::u16string(u"s\u0300") : std::u16string(1, ch);
    };
    EXPECT_EQ(MapPrivateUseChars(text), u"\u2502as\u0300\u25C4");
}

}  // namespace
