// The screen and printer font items: what the font dialog starts from, what
// its OK stores (and applies), and that Cancel or a missing printer changes
// nothing.
#include "ui/dialogs/font_dialogs.h"

#include "dialog_fixture.h"

namespace {

using commands::Settings;

// The replacement services set in SetUp are captureless lambdas, so everything they read or write
// lives in the static members below, and SetUp puts each one back to its start value before every
// test.
class FontDialogs : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        answer = 1;
        asked = {};
        // The font dialog service records the request in asked and fills the caller's choice only
        // when answer is 1, which acts as OK; the tests set answer to 0 for Cancel and to -1 for
        // the printer case that reports an error.
        ui::MenuServices.ChooseFont = [](const ui::FontDialogRequest& r, ui::FontChoice& c) {
            asked = r;
            if (answer == 1) c = choice;
            return answer;
        };
        printerError = 0;
        // The code the printer error box is shown is kept, so a test can check which error was
        // reported; 0 means no box was shown.
        ui::MenuServices.PrinterErrorBox = [](uint32_t code) { printerError = code; };
    }
    static inline uint32_t printerError = 0;
    static inline int answer = 1;
    static inline ui::FontDialogRequest asked;
    static inline ui::FontChoice choice;
};

// The console width picks the size class: at 80 columns slot 0 uses FontCellSize[0] and [1] and
// FontOption[0], and at 132 columns slot 1 uses FontCellSize[2] and [3] and FontOption[1].
TEST_F(FontDialogs, ScreenFontStartsFromAndStoresTheCurrentWidthClass) {
    struct Case {
        int32_t Columns;
        size_t Slot;
        uint8_t VariableFonts;
    };
    for (const Case c : {Case{80, 0, 0}, Case{132, 1, 1}}) {
        commands::ResetSettingsToDefaults();
        console::ConsoleLayer.ScreenWidth = c.Columns;
        Settings.ScreenFontName = "Lucida Console";
        Settings.ScreenFontCharset = 0;
        Settings.VariableFonts = c.VariableFonts;
        // The cell sizes 10, 11, 12 and 13 tell the two classes apart: slot 0 starts the dialog at
        // height 10 and width 11, and slot 1 at 12 and 13.
        for (size_t i = 0; i < 4; ++i) Settings.FontCellSize[i].Set(uint16_t(10 + i));
        Settings.FontOption = {0, 0};
        // The chosen face has 120 characters, while the expected outcome below shows only 99, so
        // the face handed on is cut to that length; charset 204, height 20 and width 9 must reach
        // the settings.
        choice = {std::string(120, 'F'), 204, 20, 9, 150, true};

        EXPECT_EQ(menu_test::MenuFixture::Choose(315), "font " + std::string(99, 'F') + "; ");
        EXPECT_FALSE(asked.Printer);
        EXPECT_EQ(asked.FixedPitchOnly, c.VariableFonts == 0);
        EXPECT_EQ(asked.Initial.Face, "Lucida Console");
        // The column count is printed on failure to tell the two cases apart.
        EXPECT_EQ(asked.Initial.Height, int32_t(10 + c.Slot * 2)) << c.Columns;
        EXPECT_EQ(asked.Initial.Width, int32_t(11 + c.Slot * 2));
        EXPECT_EQ(Settings.ScreenFontCharset, 204);
        EXPECT_EQ(Settings.FontCellSize[c.Slot * 2].Get(), 20);
        EXPECT_EQ(Settings.FontCellSize[c.Slot * 2 + 1].Get(), 9);
        // For slot 0 the other class starts at index 2 and must still hold 12; for slot 1 it
        // starts at index 0 and must still hold 10.
        EXPECT_EQ(Settings.FontCellSize[(1 - c.Slot) * 2].Get(), 10 + (1 - c.Slot) * 2)
            << "the other class keeps its size";
        EXPECT_EQ(Settings.FontOption[c.Slot], 1);
        EXPECT_EQ(Settings.FontOption[1 - c.Slot], 0);
    }
    // The console width is not part of Settings, so it is set back to 80 for the tests that run
    // after this one.
    console::ConsoleLayer.ScreenWidth = 80;
}

// The size goes in as tenths of a point, so 10.5 becomes 105, and 125 tenths come back as 12.5;
// the 90-character face is stored as 80 characters, and the non-bold choice stores 0.
TEST_F(FontDialogs, PrinterFontStoresPointsFaceBoldAndCharset) {
    Settings.PrintFontName = "Courier New";
    Settings.PrintFontSize = commands::Real48::From(10.5);
    Settings.PrintFontBold = 1;
    Settings.PrintFontCharset = 1;
    choice = {std::string(90, 'P'), 0, 0, 0, 125, false};

    EXPECT_EQ(menu_test::MenuFixture::Choose(117), "");
    EXPECT_TRUE(asked.Printer);
    EXPECT_EQ(asked.Initial.Face, "Courier New");
    EXPECT_EQ(asked.Initial.PointTenths, 105);
    EXPECT_TRUE(asked.Initial.Bold);
    EXPECT_EQ(asked.Initial.Charset, 1);
    EXPECT_EQ(Settings.PrintFontSize.ToDouble(), 12.5);
    EXPECT_EQ(Settings.PrintFontName.Str(), std::string(80, 'P'));
    EXPECT_EQ(Settings.PrintFontBold, 0);
    EXPECT_EQ(Settings.PrintFontCharset, 0);
}

// The whole settings record is copied first and compared byte for byte at the end, so no field may
// change when the dialog is cancelled or when no printer is available.
TEST_F(FontDialogs, CancelAndAMissingPrinterChangeNothing) {
    const commands::SettingsRecord before = Settings;
    choice = {"Other", 2, 30, 15, 300, true};
    answer = 0;
    EXPECT_EQ(menu_test::MenuFixture::Choose(315), "");
    EXPECT_EQ(menu_test::MenuFixture::Choose(117), "");
    answer = -1;
    EXPECT_EQ(menu_test::MenuFixture::Choose(117), "");
    // With answer at -1 the printer item must show this exact code through PrinterErrorBox.
    EXPECT_EQ(printerError, 0x20005002u);
    EXPECT_EQ(std::memcmp(&before, &Settings, sizeof before), 0);
}

}  // namespace
