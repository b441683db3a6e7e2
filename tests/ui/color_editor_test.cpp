// The colour editor from its menu item: the attribute mode follows the
// controls, a combination's colours are picked, OK keeps the map and Cancel
// restores the mode and the map.
#include "ui/dialogs/color_editor.h"

#include "app/menu_wiring.h"
#include "console/screen_buffer.h"
#include "dialog_fixture.h"
#include "ui/dialogs/dialog_entries.h"

namespace {

using dialog_test::Click;
using dialog_test::FakeControls;
using dialog_test::script;

// Mode 3 clears bit 3, so 12 shows as 4 and 8 as 0; mode 0 sets it, so 5 shows as 13; every other
// case returns the background unchanged.
TEST(ShownBackground, FollowsTheAttributeMode) {
    struct Case {
        uint8_t Background, Mode, Shown;
    };
    const Case cases[] = {{0, 3, 0},  {8, 5, 8},   {8, 3, 0},  {12, 5, 12},
                          {12, 3, 4}, {12, 2, 12}, {5, 0, 13}, {5, 1, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::ShownBackground(c.Background, c.Mode), c.Shown)
            << int(c.Background) << " in mode " << int(c.Mode);
}

class ColorEditorTest : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // Each test starts in mode 5, which the tests call full attributes; the map is saved only
        // after that mode is set, so TearDown can put both back as they were.
        console::SetAttributeMode(5);
        before = console::ConsoleLayer.AttrColorMap;
    }
    void TearDown() override {
        console::SetAttributeMode(5);
        console::ConsoleLayer.AttrColorMap = before;
        DialogFixture::TearDown();
    }
    // Copy of the map taken in SetUp; tests compare against it to show that a cancel left the map
    // untouched.
    decltype(console::ConsoleLayer.AttrColorMap) before{};
};

TEST_F(ColorEditorTest, APickedCombinationAndTheModeAreKeptOnOk) {
    script.Edits["COLOREDIT"] = [](ui::DialogModel& m, FakeControls& f) {
        // The fake Click only sets the clicked box, so unchecking 401 first leaves one button of
        // the group checked, as the window would.
        EXPECT_TRUE(f.Items[401].Checked);
        EXPECT_FALSE(f.Items[404].Enabled) << "full attributes grey the blink group";
        m.Command(f, 301, ui::ControlEvent::Clicked);  // bold
        f.Items[401].Checked = false;
        Click(m, f, 402);
        Click(m, f, 404);
        EXPECT_TRUE(f.Items[406].Enabled);
    };
    script.Edits["COLORSELECT"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_TRUE(f.Items[540].Visible) << "blink and underline boxes in full attributes";
        // Controls 500 to 535 are all unchecked first for the same reason, leaving only the two
        // picked colours checked.
        for (int i = 500; i < 536; ++i) f.Items[i].Checked = false;
        Click(m, f, 514);  // yellow text
        Click(m, f, 521);  // on blue
        Click(m, f, 540);
    };
    ui::MenuServices.RunDialog("COLOREDIT");
    // Entry 1 receives the pick, and its word has bit 8 set, which a later test names as the full
    // mode's blink bit.
    EXPECT_EQ(console::ConsoleLayer.AttrColorMap[1], 0x11E);
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 3);
    EXPECT_EQ(commands::Settings.AttrUnderlineMode, 3);
}

TEST_F(ColorEditorTest, CancelAfterMonochromeDefaultsChangesNothing) {
    script.PressOk = false;
    script.Edits["COLOREDIT"] = [](ui::DialogModel& m, FakeControls& f) {
        m.Command(f, 411, ui::ControlEvent::Clicked);
        f.Items[401].Checked = false;
        Click(m, f, 402);
        Click(m, f, 405);
        EXPECT_EQ(console::ConsoleScreen.AttributeMode, 1) << "the mode follows at once";
    };
    ui::MenuServices.RunDialog("COLOREDIT");
    // Cancel puts back both the map and the mode set in SetUp, though the mode had already
    // followed the controls while the dialog was open.
    EXPECT_EQ(console::ConsoleLayer.AttrColorMap, before);
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 5);
}

// The samples blink and underline as the combination does in the mode shown.
TEST_F(ColorEditorTest, SamplesBlinkAndUnderlineAsTheModeShowsThem) {
    // Bit 7 of 0x087 blinks in mode 3, underlines in mode 1 and does neither in modes 4 and 5,
    // while in mode 5 bits 8 and 9 (0x107, 0x207) carry blink and underline.
    const struct {
        uint8_t mode;
        uint16_t word;
        bool blinks, underlined;
    } cases[] = {
        {5, 0x107, true, false}, {5, 0x207, false, true}, {5, 0x087, false, false},
        {3, 0x087, true, false}, {1, 0x087, false, true}, {4, 0x087, false, false},
    };
    // The default palette gives the sample distinct ink and paper, so the on phase can be told
    // from the off phase.
    console::SetDefaultPalette();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.word));
        console::SetAttributeMode(c.mode);
        console::ConsoleLayer.AttrColorMap[3] = c.word;
        auto model = ui::MakeDialogModel("COLOREDIT");
        FakeControls f;
        model->Open(f);
        // The dialog asks for a timer; each Tick flips the blink phase, so a second tick returns
        // to the on phase.
        ASSERT_TRUE(model->WantsTimer());
        EXPECT_EQ(model->OwnerDrawText(303), u"X");
        EXPECT_EQ(model->OwnerDrawUnderline(303), c.underlined);
        uint32_t ink = 0, paper = 0;
        ASSERT_TRUE(model->OwnerDrawColours(303, ink, paper));
        EXPECT_NE(ink, paper);
        model->Tick(f);
        ASSERT_TRUE(model->OwnerDrawColours(303, ink, paper));
        EXPECT_EQ(ink == paper, c.blinks) << "the off phase shows the background only";
        model->Tick(f);
        ASSERT_TRUE(model->OwnerDrawColours(303, ink, paper));
        EXPECT_NE(ink, paper);
    }
}

// The defaults are the menu's, in the words of the mode shown.
TEST_F(ColorEditorTest, DefaultsAreTheMenusInTheShownMode) {
    // The program's own defaults replace the fixture's, so the written map can be compared with
    // what DefaultColorMap gives.
    const ui::MenuServiceTable program = app::ProgramMenuServices();
    ui::MenuServices.DefaultColorMap = program.DefaultColorMap;
    ui::MenuServices.DefaultColorMapFor = program.DefaultColorMapFor;
    for (const bool mono : {false, true}) {
        uint16_t menu[16];
        program.DefaultColorMap(mono, menu);
        // The mode the menu's map is written for: it comes back as it is.
        const uint8_t own = mono ? 4 : console::ConsoleScreenState{}.AttributeMode;
        // Monochrome defaults are written for mode 4 and colour defaults for the mode a fresh
        // ConsoleScreenState starts in; in that mode each of the 16 words must come back
        // unchanged.
        console::SetAttributeMode(own);
        script.Edits["COLOREDIT"] = [&](ui::DialogModel& m, FakeControls& f) {
            // Clicking 411 or 410 loads the monochrome or colour defaults into the map.
            m.Command(f, mono ? 411 : 410, ui::ControlEvent::Clicked);
        };
        ui::MenuServices.RunDialog("COLOREDIT");
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(console::ConsoleLayer.AttrColorMap[i], menu[i]) << mono << " " << i;
    }
    // In the full mode the blink bit of the colour defaults is bit 8.
    console::SetAttributeMode(5);
    script.Edits["COLOREDIT"] = [](ui::DialogModel& m, FakeControls& f) {
        m.Command(f, 410, ui::ControlEvent::Clicked);
    };
    ui::MenuServices.RunDialog("COLOREDIT");
    // Entry 2 of the colour defaults reads 0x10F in mode 5, with its blink now in bit 8.
    EXPECT_EQ(console::ConsoleLayer.AttrColorMap[2], 0x10F);
}

// The palette editor from the colour editor's button: a colour chosen for a panel reaches the
// screen's palette and the settings (red in the low byte) only on OK.
TEST_F(ColorEditorTest, ThePaletteEditorKeepsChosenColoursOnlyOnOk) {
    auto& palette = console::ConsoleScreen.ScreenPalette;
    const auto paletteBefore = palette;
    // Panel 4 starts at pure red, so ChooseColour is called with 0xAA0000, red in the high byte.
    palette[4] = {0xAA, 0, 0};
    ui::MenuServices.ChooseColour = [](uint32_t& rgb) {
        EXPECT_EQ(rgb, 0xAA0000u) << "the dialog starts at the panel's colour";
        rgb = 0x123456;
        return true;
    };
    // The cancelled run comes first and must leave panel 4 red and its setting 0; the OK run then
    // stores the choice.
    for (bool ok : {false, true}) {
        script = {};
        script.PressOk = ok;
        // The setting is zeroed on each pass, so the cancelled run can be seen to leave it at 0.
        commands::Settings.Palette[4].Set(0);
        script.Edits["COLOREDIT"] = [](ui::DialogModel& m, FakeControls& f) {
            m.Command(f, 412, ui::ControlEvent::Clicked);
        };
        script.Edits["COLORMAP"] = [](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.Caption, "Color Map");
            EXPECT_EQ(f.Items[624].Text, "Red");
            m.Command(f, 604, ui::ControlEvent::Clicked);
            uint32_t ink = 0, paper = 0;
            ASSERT_TRUE(m.OwnerDrawColours(604, ink, paper));
            EXPECT_EQ(paper, 0x123456u) << "the panel shows the choice at once";
        };
        ui::MenuServices.RunDialog("COLOREDIT");
        EXPECT_EQ(script.Opened, (std::vector<std::string>{"COLOREDIT", "COLORMAP"}));
        const console::ColorRef expected =
            ok ? console::ColorRef{0x12, 0x34, 0x56} : console::ColorRef{0xAA, 0, 0};
        EXPECT_EQ(palette[4], expected) << "OK " << ok;
        // The setting keeps red in the low byte: red 0x12, green 0x34, blue 0x56 is stored as
        // 0x563412.
        EXPECT_EQ(commands::Settings.Palette[4].Get(), ok ? 0x563412u : 0u) << "OK " << ok;
        // Only panel 4 changes; its neighbour keeps its value.
        EXPECT_EQ(palette[5], paletteBefore[5]);
    }
    // The palette belongs to the shared console state, so it is put back for later tests.
    palette = paletteBefore;
}

TEST_F(ColorEditorTest, ScoAnsiInAnyCaseIsToldTheHostSetsTheColours) {
    for (const char* type : {"scoansi", "VT220"}) {
        commands::Settings.TerminalType = type;
        menu_test::Log.clear();
        script.PressOk = false;
        // Both terminal types cancel and return false; only scoansi puts its notice first in the
        // log.
        EXPECT_FALSE(ui::EditColors());
        const bool told =
            !menu_test::Log.empty() &&
            menu_test::Log[0].find("In the scoansi terminal type") != std::string::npos;
        EXPECT_EQ(told, std::string(type) == "scoansi") << type;
    }
}

}  // namespace
