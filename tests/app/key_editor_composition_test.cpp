// The key editor as the program composes it: what it stores is the key's
// macro, what it refuses leaves the old definition alone, and Play starts it.
#include <gtest/gtest.h>

#include <string>

#include "app/composition.h"
#include "console/code_pages.h"
#include "command_test_fixture.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "ui/key_editor/key_editor.h"
#include "ui/key_editor/key_text.h"

namespace {

using namespace std::string_literals;

class ProgramKeyEditor : public testing::Test {
  protected:
    void SetUp() override {
        app::ComposeProgram();
        emulation::ResetMacros();
    }
    void TearDown() override { emulation::ResetMacros(); }
    ui::KeyEditorModel form;
};

TEST_F(ProgramKeyEditor, StoresShowsDeletesAndPlaysKeys) {
    ASSERT_TRUE(emulation::DefineMacro('q', "\xE9t\xE9|", 0, emulation::ScopePermanent));
    // An ANSI definition shows its characters and is stored back as UTF-8.
    EXPECT_EQ(form.Choose(u"q"), u"send \"\u00E9t\u00E9\"|\n");
    form.SetModified(true);
    EXPECT_EQ(form.Store(u"send \"\u00E9t\u00E9\"|\r"), ui::StoreResult::Stored);
    const emulation::MacroRec* rec = emulation::FindMacro('q');
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Text, "\xC3\xA9t\xC3\xA9|"s);
    EXPECT_EQ(rec->Utf8, 1);
    EXPECT_EQ(rec->Scope, emulation::ScopePermanent);
    // A literal line the user changed gives the keys it spells.
    form.SetModified(true);
    EXPECT_EQ(form.Store(u"send \"\u00E9t\u00E9!\"|\r"), ui::StoreResult::Stored);
    EXPECT_EQ(emulation::FindMacro('q')->Text, "\xC3\xA9t\xC3\xA9!|"s);

    // The list of defined keys names it, and choosing that entry shows it again.
    const auto list = form.KeyList(false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], u"q");
    EXPECT_EQ(form.Choose(u"<f1>"), u"");
    form.SetModified(true);
    EXPECT_EQ(form.Store(u"dir|"), ui::StoreResult::Stored);
    EXPECT_EQ(form.KeyList(false).back(), u"<f1>");
    EXPECT_EQ(form.Choose(u"<f1>"), u"dir|\n");

    ui::StoreResult stored{};
    EXPECT_TRUE(form.Play(u"dir|", stored));
    EXPECT_TRUE(emulation::MacroIsPlaying());
    emulation::StopMacros();

    EXPECT_EQ(form.Delete(), ui::StoreResult::Stored);
    EXPECT_EQ(emulation::FindMacro(315), nullptr);
}

// A literal "<" survives the form, stored again or not, however often.
TEST_F(ProgramKeyEditor, LiteralAnglesSurviveEveryStore) {
    const struct {
        const char* Definition;
        std::string Stored;
    } cases[] = {
        {"sort <in|", "sort <in|"s},
        {"x<1>y|", "x<1>y|"s},
    };
    const uint16_t f5 = *ui::KeyNameToCode(u"<f5>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Definition);
        ASSERT_TRUE(emulation::DefineMacro(f5, c.Definition, 1, emulation::ScopePermanent));
        // Opened and closed without an edit, the definition stays as it was.
        std::u16string shown = form.Choose(u"<f5>");
        EXPECT_EQ(form.Store(shown), ui::StoreResult::Unchanged);
        EXPECT_EQ(emulation::FindMacro(f5)->Text, c.Definition);
        for (int round = 0; round < 3; ++round) {
            form.SetModified(true);
            EXPECT_EQ(form.Store(shown), ui::StoreResult::Stored);
            EXPECT_EQ(testing::PrintToString(emulation::FindMacro(f5)->Text),
                      testing::PrintToString(c.Stored));
            shown = form.Choose(u"<f5>");
        }
    }
}

// A character above U+00FF names the key that types it: its byte in the
// keyboard's ANSI code page, which the list shows as that character again.
TEST_F(ProgramKeyEditor, ACharacterNamesItsKeyThroughTheAnsiCodePage) {
    platform::BuiltinCodePagesInstance().SetSystemPages(1251, 866);
    EXPECT_EQ(ui::KeyNameToCode(u"\u0416"), 0xC6);
    form.Choose(u"\u0416");
    form.SetModified(true);
    EXPECT_EQ(form.Store(u"send \"x\"|"), ui::StoreResult::Stored);
    EXPECT_NE(emulation::FindMacro(0xC6), nullptr);
    EXPECT_EQ(form.KeyList(false).back(), u"\u0416");
    // A character the page lacks names no key.
    EXPECT_EQ(ui::KeyNameToCode(u"\u00E9"), std::nullopt);
    platform::ResetCodePages();
    EXPECT_EQ(ui::KeyNameToCode(u"\u00E9"), 0xE9);
    EXPECT_EQ(ui::KeyNameToCode(u"\u20AC"), 0x80);
    EXPECT_EQ(ui::KeyNameToCode(u"\u0416"), std::nullopt);
}

TEST_F(ProgramKeyEditor, RefusalsLeaveTheDefinitionsAlone) {
    ASSERT_TRUE(emulation::DefineMacro('z', "old|", 1, emulation::ScopePermanent));
    struct Case {
        std::u16string Key;
        std::u16string Text;
        ui::StoreResult Result;
        uint16_t Message;
    };
    const Case cases[] = {
        {u"", u"x", ui::StoreResult::NoKey, 26202},
        {u"<nokey>", u"x", ui::StoreResult::NoKey, 26202},
        {u"----User-defined keys----", u"x", ui::StoreResult::NoKey, 26202},
        // A character the keyboard's code page lacks.
        {u"\u0416", u"x", ui::StoreResult::NotAKey, 26206},
        {u"\U0001F600", u"x", ui::StoreResult::NotAKey, 26206},
        {u"z", std::u16string(ui::kMaxKeyDefinition, u'a'), ui::StoreResult::TooLong, 26204},
    };
    for (const Case& c : cases) {
        form.Choose(c.Key);
        form.SetModified(true);
        EXPECT_EQ(form.Store(c.Text), c.Result);
        EXPECT_EQ(ui::StoreMessage(c.Result), c.Message);
        EXPECT_TRUE(form.Modified());
        ASSERT_NE(emulation::FindMacro('z'), nullptr);
        EXPECT_EQ(emulation::FindMacro('z')->Text, "old|");
        EXPECT_EQ(emulation::CurrentMacroList().size(), 1u);
    }
    // The longest definition that fits (F6, the text and "|") is stored.
    form.Choose(u"z");
    form.SetModified(true);
    EXPECT_EQ(form.Store(std::u16string(ui::kMaxKeyDefinition - 3, u'a')), ui::StoreResult::Stored);
    EXPECT_EQ(emulation::FindMacro('z')->Text.size(), ui::kMaxKeyDefinition);
}

// Definitions as a user keeps them, played before and after the form
// stores them unchanged in meaning: the host gets the same bytes.
class PlayedKeyEditor : public command_test::ComposedCommands {
  protected:
    // Plays the key's macro to its end; what the host received.
    std::string Play(uint16_t key) {
        (void)Sent();
        EXPECT_TRUE(emulation::StartMacro(key, false));
        std::string got;
        for (int pass = 0; pass < 4000 && emulation::MacroIsPlaying(); ++pass) {
            emulation::ProcessKeyboard();
            got += Sent();
        }
        EXPECT_FALSE(emulation::MacroIsPlaying());
        got += SendQueued();
        return got;
    }
    ui::KeyEditorModel form;
};

// Pieces of definitions: key tokens, quotes, tildes, Returns, angles,
// backspaces, a line longer than a command's text, a command and UTF-8.
std::vector<std::string> DefinitionPieces() {
    return {"ab",          "\"q\"",       "~|",   "~~",   "|",     "<",      "a<b", "\b",
            "\0;"s,        "\0K"s,        "\0H"s, "say ", "\xC3\xA9", "\0@send \"hi\"|"s,
            std::string(300, 'x'), "x~\"y"};
}

// Thirty definitions of two to five pieces each, the same every run.
std::vector<std::string> GeneratedDefinitions() {
    const std::vector<std::string> pieces = DefinitionPieces();
    std::vector<std::string> out = {"ab\bc|", "a\0Kb|"s, "a\0;b|"s, "say \"a<b\"|",
                                    std::string(300, 'y') + "|"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    while (out.size() < 30) {
        std::string def;
        const uint32_t count = 2 + next(4);
        for (uint32_t k = 0; k < count; ++k) def += pieces[next(static_cast<uint32_t>(pieces.size()))];
        if (next(2) == 0) def += "|";
        out.push_back(def);
    }
    return out;
}

TEST_F(PlayedKeyEditor, AnUnchangedDefinitionSendsTheSameBytesAfterOk) {
    int changed = 0;
    for (const std::string& def : GeneratedDefinitions()) {
        SCOPED_TRACE(testing::PrintToString(def));
        ASSERT_TRUE(emulation::DefineMacro('q', def, 1, emulation::ScopePermanent));
        const std::string before = Play('q');
        ASSERT_FALSE(before.empty());
        // A letter typed and taken back: the text area gives the same text,
        // its lines ending in CR.
        std::u16string shown = form.Choose(u"q");
        for (char16_t& c : shown)
            if (c == u'\n') c = u'\r';
        form.SetModified(true);
        ASSERT_EQ(form.Store(shown), ui::StoreResult::Stored);
        const std::string after = Play('q');
        EXPECT_EQ(testing::PrintToString(after), testing::PrintToString(before));
        changed += after != before ? 1 : 0;
    }
    EXPECT_EQ(changed, 0);
}

// A letter typed before the closing quotation mark of a definition's line:
// the host gets the keys it got before with that letter before the Return,
// whatever SEND would have made of them.
TEST_F(PlayedKeyEditor, AChangedLineSendsItsKeysWithTheChange) {
    for (const std::string& def : {"ab\bc|"s, "a\0Kb|"s, "a\0;b|"s, "say \"a<b\"|"s,
                                   std::string(300, 'x') + "|", "p\tq\x1B|"s, "ab\rcd|"s}) {
        SCOPED_TRACE(testing::PrintToString(def));
        ASSERT_TRUE(emulation::DefineMacro('q', def, 1, emulation::ScopePermanent));
        const std::string before = Play('q');
        ASSERT_EQ(before.back(), '\r');
        std::u16string shown = form.Choose(u"q");
        shown.insert(shown.rfind(u"\"|"), u"z");
        for (char16_t& c : shown)
            if (c == u'\n') c = u'\r';
        form.SetModified(true);
        ASSERT_EQ(form.Store(shown), ui::StoreResult::Stored);
        EXPECT_EQ(testing::PrintToString(Play('q')),
                  testing::PrintToString(before.substr(0, before.size() - 1) + "z\r"));
    }
}

// A changed line gives its own keys; the lines around it keep theirs.
TEST_F(PlayedKeyEditor, LinesLeftAsShownKeepTheirKeysBesideAnEditedOne) {
    const std::string def = "a\0Kb|\0@send \"hi\"|say \"a<b\"|"s;
    ASSERT_TRUE(emulation::DefineMacro('q', def, 1, emulation::ScopePermanent));
    const std::u16string shown = form.Choose(u"q");
    ASSERT_EQ(shown, u"send \"a<Left>b\"|\nsend \"hi\"|\nsend \"say \"a<<>b\"\"|\n");
    form.SetModified(true);
    ASSERT_EQ(form.Store(u"send \"a<Left>b\"|\rsend \"ho\"|\rsend \"say \"a<<>b\"\"|"),
              ui::StoreResult::Stored);
    EXPECT_EQ(testing::PrintToString(emulation::FindMacro('q')->Text),
              testing::PrintToString("a\0Kb|ho|say \"a<b\"|"s));
    EXPECT_EQ(testing::PrintToString(Play('q')),
              testing::PrintToString("a\x1b[Db\rho\rsay \"a<b\"\r"s));
}

}  // namespace
