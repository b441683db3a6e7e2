// Mapping files: small .uni files load into the same table whatever their
// order and comments, translate both ways, and bad or missing files are
// handled without harm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "emulation/text/charsets.h"
#include "emulation/text/composition.h"
#include "emulation/text/mapping_files.h"

namespace emulation {
namespace {

class MappingFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetMappingFiles();
        MappingFiles.Folder = folder + "/";
        charsetHooks.DecomposeChar = DecomposeChar;
    }
    void TearDown() override {
        ResetMappingFiles();
        ResetCharsetHooks();
        std::filesystem::remove_all(folder);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name + ".uni", std::ios::binary) << text;
    }
    std::string folder = [] {
        char pattern[] = "/tmp/vz-uni-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
};

TEST_F(MappingFilesTest, FilesLoadIntoTheSameTableWhateverTheirForm) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"sorted", "3\nA0 00A0\nC4 00C4\n8140 3000\n"},
        {"out of order with comments", "# a table\n3   # three\n8140 3000 # wide\nC4    00C4\n\nA0 A0\n"},
        {"a count that lies", "1\nA0 A0\nC4 C4\n8140 3000\n"},
        {"no count number", "many\nC4 C4\nA0 A0\n8140 3000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UniTable t;
        std::vector<size_t> bad;
        ASSERT_TRUE(ParseUniText(c.text, t, bad));
        ASSERT_EQ(t.Entries.size(), 3u);
        EXPECT_EQ(UniLookup(t, 0xA0), 0xA0);
        EXPECT_EQ(UniLookup(t, 0xC4), 0xC4);
        EXPECT_EQ(UniLookup(t, 0x8140), 0x3000);
        EXPECT_EQ(UniLookup(t, 0x41), 0xFFFF);
        EXPECT_TRUE(t.LeadBytes.test(0x81));
        EXPECT_EQ(UniReverseLookup(t, 0x3000), 0x8140u);
    }
}

TEST_F(MappingFilesTest, ABadPairLineIsSkippedAndLoggedAndTheGoodLinesLoad) {
    UniTable t;
    std::vector<size_t> bad;
    EXPECT_FALSE(ParseUniText("3\nC4 C4\nC5 zz\nC6 C6\nC7\tnope\n", t, bad));
    EXPECT_EQ(bad, (std::vector<size_t>{3, 5}));
    ASSERT_EQ(t.Entries.size(), 2u);
    EXPECT_EQ(UniLookup(t, 0xC4), 0xC4);
    EXPECT_EQ(UniLookup(t, 0xC6), 0xC6);

    // Through the settings slot the file's good pairs translate, and the
    // debug log names the bad line.
    connections::ResetCommDebugLog();
    commands::Settings.CommDebug = 1;
    // A character the screen cannot hold (past the basic plane, a surrogate half, a
    // noncharacter) is a bad line too, never cut to another character.
    Write("mixed", "2\nA4 20AC\nA5 xyz\nA6 0160\nA7 q\nA8 1F600\nA9 D83D\nAA FFFF\n");
    char16_t ch = 0;
    const uint8_t euro[] = {0xA4}, scaron[] = {0xA6};
    EXPECT_EQ(MappedHostToUnicode("mixed", 0, euro, ch), 0);
    EXPECT_EQ(ch, u'\u20AC');
    EXPECT_EQ(MappedHostToUnicode("mixed", 0, scaron, ch), 0);
    EXPECT_EQ(ch, u'\u0160');
    // Every bad line is named, not only the first.
    for (const uint8_t b : {0xA8, 0xA9, 0xAA}) {
        const uint8_t byte[] = {b};
        EXPECT_EQ(MappedHostToUnicode("mixed", 0, byte, ch), 0) << int(b);
        EXPECT_EQ(ch, 0xFFFF) << int(b);  // as a byte the file does not name
    }
    for (const char* line : {"mixed.uni: line 3 ", "mixed.uni: line 5 ", "mixed.uni: line 6 ",
                             "mixed.uni: line 7 ", "mixed.uni: line 8 "})
        EXPECT_NE(connections::CommDebugState.CommDebugText.find(line), std::string::npos)
            << connections::CommDebugState.CommDebugText;
    commands::Settings.CommDebug = 0;
    connections::ResetCommDebugLog();
}

TEST_F(MappingFilesTest, LeadBytesAndBothDirectionsThroughTheSettingsSlot) {
    Write("big5ish", "2\n8140 3000\nA4 20AC\n");
    char16_t ch = 0;
    const uint8_t lead[] = {0x81};
    EXPECT_EQ(MappedHostToUnicode("big5ish", 0, lead, ch), 2);
    const uint8_t pair[] = {0x81, 0x40};
    EXPECT_EQ(MappedHostToUnicode("big5ish", 0, pair, ch), 0);
    EXPECT_EQ(ch, 0x3000);
    EXPECT_EQ(MappedUnicodeToHost("big5ish", 0, 0x3000), "\x81\x40");
    EXPECT_EQ(MappedUnicodeToHost("big5ish", 0, 0x20AC), "\xA4");
    EXPECT_EQ(MappedUnicodeToHost("big5ish", 0, 0x4E00), "?");
    // A name with a folder in it is never opened.
    EXPECT_EQ(MappedHostToUnicode("../big5ish", 0, pair, ch), 1);
    EXPECT_EQ(MappedUnicodeToHost("sub/big5ish", 0, 0x3000), "?");
    // Another name replaces the table at the next lookup.
    Write("other", "1\n81 00E9\n");
    EXPECT_EQ(MappedHostToUnicode("other", 0, lead, ch), 0);
    EXPECT_EQ(ch, 0xE9);
}

TEST_F(MappingFilesTest, AMissingFileIsNotOpenedForEveryByte) {
    char16_t ch = 0;
    const uint8_t b[] = {0xC4};
    EXPECT_EQ(MappedHostToUnicode("late", 0, b, ch), 1);
    // The file appearing later under the same name is not looked for again.
    Write("late", "1\nC4 00C4\n");
    EXPECT_EQ(MappedHostToUnicode("late", 0, b, ch), 1);
    EXPECT_EQ(BuiltinHostToUnicode(18, 0xC4), 0xFFFF);
    EXPECT_EQ(BuiltinUnicodeToHost(18, 0xC4), "?");
}

TEST_F(MappingFilesTest, BuiltinTablesDecomposeWhatTheyLack) {
    Write("i-8859-2", "2\nC1 00C1\nB4 00B4\n");
    EXPECT_EQ(BuiltinHostToUnicode(18, 0xC1), 0xC1);
    EXPECT_EQ(BuiltinHostToUnicode(18, 0x41), 0x41);
    EXPECT_EQ(BuiltinUnicodeToHost(18, 0xC1), "\xC1");
    // A with grave is not in the table: its base goes as itself.
    EXPECT_EQ(BuiltinUnicodeToHost(18, 0xC0)[0], 'A');
}

TEST_F(MappingFilesTest, CcciiFindsVariantPlanesAndT160eIsBounded) {
    Write("cccii", "1\n2B2130 4E00\n");
    // The plane 0x31.... variant of a character only on plane 0x2B.
    const uint8_t b1 = CcciiByteChar(0x31), b2 = CcciiByteChar(0x21), b3 = CcciiByteChar(0x30);
    EXPECT_EQ(CcciiDecode(b1, b2, b3), 0x4E00);
    EXPECT_EQ(CcciiEncode(0x4E00), std::string("\xC0") + char(CcciiByteChar(0x2B)) +
                                       char(CcciiByteChar(0x21)) + char(CcciiByteChar(0x30)));
    for (uint8_t v : {33, 42, 43, 68, 69, 94}) EXPECT_EQ(CcciiByteValue(CcciiByteChar(v)), v);
    Write("t160e", "1\n4141 00C5\n");
    EXPECT_EQ(T160eLookup(0x41, 0x41), 0xC5);
    EXPECT_EQ(T160eLookup(0x41 + 0x100, 0x41), 0xFFFF);
}

TEST_F(MappingFilesTest, UsmarcComposesADiacriticWithItsBase) {
    // E2 is the acute accent of the table.
    Write("usmarc", "1\nE220 0301\n");
    const uint8_t bytes[] = {0xE2, 'e'};
    EXPECT_EQ(UsmarcDecode(bytes), 0x00E9);
    EXPECT_EQ(UsmarcEncode(0x00E9), "\xE2" "e");
}

}  // namespace
}  // namespace emulation

namespace emulation {
namespace {

// The ISO 8859 files shipped beside the program agree with a few well-known
// characters of each part, both ways.
TEST(ShippedMappingFiles, TheIso8859FilesTranslateBothWays) {
    ResetMappingFiles();
    MappingFiles.Folder = std::string(VZ_SOURCE_DIR) + "/resources/mapping/";
    const struct {
        uint8_t kind;
        uint8_t byte;
        char16_t ch;
    } cases[] = {
        {18, 0xA1, 0x0104},  // 8859-2: A with ogonek
        {21, 0xC0, 0x0420},  // 8859-5: Cyrillic ER
        {25, 0xDD, 0x0130},  // 8859-9: I with dot above
        {27, 0xA4, 0x20AC},  // 8859-15: the euro sign
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(BuiltinHostToUnicode(c.kind, c.byte), c.ch);
        EXPECT_EQ(BuiltinUnicodeToHost(c.kind, c.ch), std::string(1, static_cast<char>(c.byte)));
    }
    ResetMappingFiles();
}

}  // namespace
}  // namespace emulation
