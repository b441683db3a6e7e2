// The key editor as the program composes it: what it stores is the key's
// macro, what it refuses leaves the old definition alone, and Play starts it.
#include <gtest/gtest.h>

#include <string>

#include "app/composition.h"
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
    EXPECT_EQ(rec->Text, "\0@send \"\xC3\xA9t\xC3\xA9\"|"s);
    EXPECT_EQ(rec->Utf8, 1);
    EXPECT_EQ(rec->Scope, emulation::ScopePermanent);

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
        {"sort <in|", "\0@send \"sort <in\"|"s},
        {"x<1>y|", "\0@send \"x<1>y\"|"s},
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

}  // namespace
