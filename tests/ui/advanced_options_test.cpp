// The Advanced Options sheet from its menu items: pages filled from the
// settings, conversions and bounds on OK, nothing stored on Cancel, and the
// page last left shown first next time.
#include "ui/dialogs/advanced_options.h"

#include "dialog_fixture.h"

namespace {

using commands::Settings;
using dialog_test::Click;
using dialog_test::FakeControls;
using dialog_test::Pick;
using dialog_test::script;
using dialog_test::Type;

// Each test drives the sheet through Choose with per-page edits in script; SetUp swaps
// MenuServices.AuxClose for a counter so a test can see whether the sheet closed the aux port, and
// zeroes it so no count carries over from an earlier test.
class AdvancedOptionsTest : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        auxClosed = 0;
        ui::MenuServices.AuxClose = [] { ++auxClosed; };
    }
    // Static because the AuxClose lambda captures nothing and can reach only a static member.
    static inline int auxClosed = 0;
};

TEST_F(AdvancedOptionsTest, ScrollBackSeparatorAndEuroAreConvertedOnOk) {
    struct Case {
        const char* Review;
        const char* Separator;
        bool EuroBox;
        const char* EuroTyped;  // nullptr: leave what ticking the box shows
        uint32_t WantReview;
        uint8_t WantSeparator;
        uint8_t WantEuro;
    };
    // Traces: "10" and "-3" rise to the lower bound 44, while "250000", "4294967296" and the
    // 20-digit text fall to 100000, so text past 32 bits is clamped rather than refused; a
    // separator of two characters or of none leaves the '|' set before; euro text is read as hex
    // in either case, and an unticked box stores 0 whatever the field holds.
    const Case cases[] = {
        {"10", ";;", true, nullptr, 44, '|', 0x80},
        {"250000", ",", true, "A4", 100000, ',', 0xA4},
        {"500", "", false, "80", 500, '|', 0},
        {"-3", "x", true, "7f", 44, 'x', 0x7F},
        {"4294967296", "", false, "80", 100000, '|', 0},
        {"99999999999999999999", "", false, "80", 100000, '|', 0},
    };
    for (const auto& c : cases) {
        // Settings are reset on each pass because every OK stores into them and the next case
        // reads its starting values from the fields.
        Settings.ReviewLines.Set(1000);
        Settings.PromptSeparator = '|';
        Settings.EuroChar = 0x11;
        script.Edits["AOPT3"] = [&](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.Items[147].Text, "1000");
            Type(m, f, 147, c.Review);
        };
        script.Edits["AOPT4"] = [&](ui::DialogModel& m, FakeControls& f) {
            // EuroChar 0x11 is shown as the hex digits "11".
            EXPECT_EQ(f.Items[122].Text, "11");
            Type(m, f, 125, c.Separator);
            // Clearing the field and unticking the box first makes every case tick from an empty
            // field, where ticking is expected to put "80".
            Type(m, f, 122, "");
            Click(m, f, 126, false);
            Click(m, f, 126, c.EuroBox);
            if (c.EuroBox && !c.EuroTyped) EXPECT_EQ(f.Items[122].Text, "80");
            if (c.EuroTyped) Type(m, f, 122, c.EuroTyped);
        };
        // Menu item 205 opens the sheet; the empty string means no message box came up, so OK went
        // through.
        EXPECT_EQ(Choose(205), "");
        EXPECT_EQ(Settings.ReviewLines.Get(), c.WantReview) << c.Review;
        EXPECT_EQ(Settings.PromptSeparator, c.WantSeparator) << c.Separator;
        EXPECT_EQ(Settings.EuroChar, c.WantEuro) << c.EuroTyped;
    }
}

TEST_F(AdvancedOptionsTest, ChoicesChecksAndBitsReachTheirSettings) {
    // 0x20000 shows box 127 ticked; after unticking it and clicking 130, the style holds only
    // 0x80000000.
    Settings.WindowStyle.Set(0x20000);
    // AllowQuit 1 shows box 149 unticked because the box is worded the other way round; clicking
    // it stores 0.
    Settings.AllowQuit = 1;
    Settings.BeepPitch.Set(7);  // none of the six values
    Settings.OutputFileCharset = 3;
    script.Edits["AOPT3"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_TRUE(f.Items[127].Checked);
        Click(m, f, 127, false);
        Click(m, f, 130);
    };
    script.Edits["AOPT1"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_FALSE(f.Items[149].Checked) << "the box says Disable Quit";
        Click(m, f, 149);
        Pick(m, f, 119, "Don't ask, don't save");
    };
    script.Edits["AOPT4"] = [](ui::DialogModel& m, FakeControls& f) {
        // A pitch that matches no entry leaves list 124 with no selection; picking Asterisk stores
        // 64.
        EXPECT_EQ(f.Items[124].Selection, -1);
        // OutputFileCharset 3 is shown as UTF-8, and choosing OEM stores 1.
        EXPECT_EQ(f.SelectedText(153), "UTF-8");
        Pick(m, f, 124, "Asterisk");
        Pick(m, f, 153, "OEM");
    };
    script.Edits["AOPT0"] = [](ui::DialogModel& m, FakeControls& f) {
        Pick(m, f, 116, "Popup menu");
        Pick(m, f, 152, "Send arrows to host");
    };
    // One OK stores the choices of all four pages at once.
    Choose(205);
    EXPECT_EQ(Settings.WindowStyle.Get(), 0x80000000u);
    EXPECT_EQ(Settings.AllowQuit, 0);
    EXPECT_EQ(Settings.SaveMode, 2);
    EXPECT_EQ(Settings.BeepPitch.Get(), 64);
    EXPECT_EQ(Settings.OutputFileCharset, 1);
    EXPECT_EQ(Settings.MouseRightClick.Action, 7);
    EXPECT_EQ(Settings.MouseWheelAction, 2);
}

// A field that holds what its setting cannot take keeps the sheet open on its page with the field
// selected, says which numbers it takes, and stores nothing of any page; the same text with the
// box unticked is not looked at.
TEST_F(AdvancedOptionsTest, AFieldItCannotTakeIsRefusedAndNothingIsStored) {
    // Each string is what Choose returns for one message box the fixture saw; the ranges are 1 to
    // 65535 for the start-up key, hex 1 to FF for the euro code and 44 to 100000 for the review
    // count.
    const std::string key = "box Please type a number from 1 to 65535.; ";
    const std::string euro = "box Please type a hexadecimal number from 1 to FF.; ";
    const std::string review = "box Please type a number from 44 to 100000.; ";
    struct Case {
        const char* Page;
        int Box;  // 0: a field without a box
        int Field;
        const char* Typed;
        const std::string& Said;
    };
    // The key and euro fields refuse out-of-range values, text past 32 bits, trailing letters, a
    // decimal point, empty text and zero, and the hex field also refuses a "0x" prefix; the review
    // field is tried only with text that is not a number, since the first test shows its
    // out-of-range numbers clamped.
    const Case cases[] = {
        {"AOPT2", 144, 143, "-1", key},         {"AOPT2", 144, 143, "65536", key},
        {"AOPT2", 144, 143, "4294967296", key}, {"AOPT2", 144, 143, "12abc", key},
        {"AOPT2", 144, 143, "1.5", key},        {"AOPT2", 144, 143, "", key},
        {"AOPT2", 144, 143, "0", key},          {"AOPT4", 126, 122, "", euro},
        {"AOPT4", 126, 122, "zz", euro},        {"AOPT4", 126, 122, "100", euro},
        {"AOPT4", 126, 122, "-1", euro},        {"AOPT4", 126, 122, "0x80", euro},
        {"AOPT4", 126, 122, "0", euro},         {"AOPT3", 0, 147, "abc", review},
        {"AOPT3", 0, 147, "", review},          {"AOPT3", 0, 147, "12x", review},
    };
    for (const Case& c : cases) {
        // Known values are set before the snapshot so the byte comparison below checks that
        // nothing at all changed.
        Settings.StartupKey.Set(59);
        Settings.EuroChar = 0x11;
        Settings.ReviewLines.Set(1000);
        Settings.PrintPreview = 0;
        const commands::SettingsRecord before = Settings;
        // With the box ticked the text must be refused; with it unticked the same text must pass
        // without a message; a field without a box is tried ticked only.
        for (const bool ticked : {true, false}) {
            if (!c.Box && !ticked) continue;
            // Resetting the script clears Opened and Seen so the checks see only this run.
            script = {};
            // A page left before keeps its change only in the working copy.
            script.Edits["AOPT5"] = [](ui::DialogModel& m, FakeControls& f) { Click(m, f, 501); };
            script.Edits[c.Page] = [&](ui::DialogModel& m, FakeControls& f) {
                if (c.Box) Click(m, f, c.Box, ticked);
                Type(m, f, c.Field, c.Typed);
            };
            // Starting on page 5 makes the AOPT5 click land on a page left before the failing one,
            // so its change must be dropped too.
            ui::MenuDispatch.AdvancedOptionsPage = 5;
            const std::string said = Choose(205);
            if (!ticked) {
                EXPECT_EQ(said, "") << c.Typed;
                continue;
            }
            EXPECT_EQ(said, c.Said) << c.Page << " " << c.Typed;
            // Opened ends with the page the sheet went back to after the refusal.
            EXPECT_EQ(script.Opened.back(), c.Page) << "the sheet stays on the page";
            EXPECT_EQ(script.Seen[c.Page].FieldSelected, c.Field) << c.Typed;
            // A byte compare of the whole record catches any stored setting, including the AOPT5
            // click.
            EXPECT_TRUE(std::memcmp(&before, &Settings, sizeof before) == 0)
                << c.Page << " " << c.Typed << " stored";
        }
    }
}

// Caption is Border and DlgFrame together: each frame is kept as chosen.
TEST_F(AdvancedOptionsTest, CaptionAndBorderStylesAreKeptAsChosen) {
    // 0x800000 is the Border bit and 0xC00000 is both bits; box 139 is Caption and box 132 is
    // Border, and a style with both bits shows only Caption ticked.
    const struct {
        uint32_t before;
        std::vector<int> clicks;  // boxes turned over
        bool caption, border;     // what the boxes showed
        uint32_t after;
    } cases[] = {
        {0x800000, {}, false, true, 0x800000},          // Border alone stays Border
        {0xC00000, {}, true, false, 0xC00000},          // Caption stays Caption
        {0xC00000, {139}, true, false, 0},              // Caption off: no frame
        {0xC00000, {139, 132}, true, false, 0x800000},  // Caption off, Border on
        {0x800000, {139}, false, true, 0xC00000},       // Border and Caption on
        {0x800000, {132}, false, true, 0},              // Border off
        {0x400000, {132}, false, false, 0xC00000},      // DlgFrame and Border: a caption
    };
    // 0x400000 alone shows neither box ticked; ticking Border adds 0x800000, and the resulting
    // pair, 0xC00000, is kept as a caption.
    for (const auto& c : cases) {
        Settings.WindowStyle.Set(c.before);
        script.Edits["AOPT3"] = [&](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.Items[139].Checked, c.caption) << std::hex << c.before;
            EXPECT_EQ(f.Items[132].Checked, c.border) << std::hex << c.before;
            // Each listed box is turned to the opposite of what it shows.
            for (int id : c.clicks) Click(m, f, id, !f.Items[id].Checked);
        };
        Choose(205);
        EXPECT_EQ(Settings.WindowStyle.Get(), c.after) << std::hex << c.before;
    }
}

// PressOk false makes the fixture close the sheet with Cancel after running the edits.
TEST_F(AdvancedOptionsTest, CancelStoresNothingButTheLastPageIsRemembered) {
    const commands::SettingsRecord before = Settings;
    script.PressOk = false;
    script.Edits["AOPT2"] = [](ui::DialogModel& m, FakeControls& f) {
        // With no start-up key set, field 143 stays disabled until box 144 is ticked.
        EXPECT_FALSE(f.Items[143].Enabled) << "no start-up key";
        Click(m, f, 144);
        EXPECT_TRUE(f.Items[143].Enabled);
        Type(m, f, 143, "315");
    };
    script.Edits["AOPT5"] = [](ui::DialogModel& m, FakeControls& f) { Click(m, f, 501); };
    Choose(205);
    // The sheet opened on AOPT4 and then showed AOPT2 and AOPT5 for their edits, so AOPT5 is the
    // page left at Cancel.
    EXPECT_EQ(script.Opened, (std::vector<std::string>{"AOPT4", "AOPT2", "AOPT5"}));
    EXPECT_TRUE(std::memcmp(&before, &Settings, sizeof before) == 0) << "Cancel stored";
    script = {};
    Choose(205);
    // Even after Cancel, the next open starts on the page last shown.
    EXPECT_EQ(script.Opened.front(), "AOPT5");
    // The popup's Set Mouse Options starts at the mouse page.
    script = {};
    // Item 586 opens on AOPT0 whatever page was remembered.
    Choose(586);
    EXPECT_EQ(script.Opened.front(), "AOPT0");
}

// Names kept enabled are COM with one digit from 1 to 9, in either case, alone or followed by a
// colon and port parameters; LPT1, a two-digit number, COM0 and a leading zero all leave
// AuxEnabled at 0.
TEST_F(AdvancedOptionsTest, TheAuxPortIsClosedAndKeptOnlyWithASerialName) {
    struct Case {
        const char* Name;
        uint8_t WantEnabled;
    };
    for (const Case& c : {Case{"COM3", 1}, Case{"com5:", 1}, Case{"COM3:19200,e,7,1", 1},
                          Case{"LPT1", 0}, Case{"COM10", 0}, Case{"COM0", 0}, Case{"COM01", 0}}) {
        Settings.AuxEnabled = 0;
        Settings.AuxPortName = c.Name;
        auxClosed = 0;
        // Clicking box 141 from unticked changes the AUX setting, which makes OK close the port
        // once whatever the name.
        script.Edits["AOPT4"] = [](ui::DialogModel& m, FakeControls& f) { Click(m, f, 141); };
        Choose(205);
        EXPECT_EQ(auxClosed, 1) << c.Name;
        EXPECT_EQ(Settings.AuxEnabled, c.WantEnabled) << c.Name;
    }
    // An unchanged AUX box leaves the port alone.
    auxClosed = 0;
    // Without an edit on AOPT4, the AUX box stays as shown.
    script.Edits.erase("AOPT4");
    Choose(205);
    EXPECT_EQ(auxClosed, 0);
}

}  // namespace
