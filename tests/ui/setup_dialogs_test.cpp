// The set-up dialogs from their menu items or callers: the character sets and the spooler's
// printer read from the settings and change them only on OK; the save question's buttons save,
// save under a new name, leave or stop the exit; the first start's terminal type is handed back.
#include "ui/dialogs/setup_dialogs.h"

#include <filesystem>
#include <fstream>

#include "app/menu_wiring.h"
#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "commands/startup_services.h"
#include "console/code_pages.h"
#include "dialog_fixture.h"
#include "emulation/text/charsets.h"
#include "ui/settings_dialogs.h"

namespace {

using commands::Settings;
using dialog_test::FakeControls;
using dialog_test::Pick;
using dialog_test::script;

class SetupDialogs : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // Only CharsetName and NationalSetName are taken from the program's own table, so the
        // CHARSET dialog shows real set names while every other menu service stays as the fixture
        // left it.
        const ui::MenuServiceTable program = app::ProgramMenuServices();
        ui::MenuServices.CharsetName = program.CharsetName;
        ui::MenuServices.NationalSetName = program.NationalSetName;
    }
    void TearDown() override {
        // Tests replace single members of these global service tables; resetting them to the null
        // tables before the base teardown keeps one test's fakes from reaching the next test.
        commands::CommandServices = commands::NullCommandServices();
        commands::StartupServices = commands::NullStartupServices();
        DialogFixture::TearDown();
    }
};

// The test builds a temporary program folder, checks the order of the eight-bit set list, then
// runs the CHARSET dialog once with Cancel and once with OK from the same starting settings.
TEST_F(SetupDialogs, CharsetListsTheSetsBesideTheProgramAndRunsOnlyChangedChoices) {
    const auto dir = std::filesystem::temp_directory_path() / "vz-charsets";
    // Removing first clears anything an earlier run left behind, since the list is read from the
    // folder's contents.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Mixed-case names and a .txt file check that only .uni files are listed and that case does
    // not decide which files appear.
    for (const char* name : {"custom.uni", "MySet.uni", "I-8859-5.uni", "I-885915.uni",
                             "I-8859-1.uni", "CUSTOM2.uni", "readme.txt"})
        std::ofstream(dir / name) << "x";
    commands::SettingsFile.ProgramFolder = dir.string() + "/";
    // The file check compares names ignoring case, so on a case-sensitive file system a lookup of
    // CUSTOM.uni still finds custom.uni.
    commands::StartupServices.IsUsableFile = [](std::string_view name) {
        // The program's folder answers ignoring case, as the system's does.
        const std::filesystem::path path(name);
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
            if (ui::Upper(entry.path().filename().string()) == ui::Upper(path.filename().string()))
                return true;
        return false;
    };
    // CharsetCode is routed to the emulation's own lookup instead of the null service.
    commands::CommandServices.CharsetCode = [](std::string_view name) {
        return static_cast<int32_t>(emulation::CharsetCode(name));
    };

    const auto sets = ui::EightBitCharsetChoices();
    // The built-in sets come first, then the folder's sets: custom.uni and CUSTOM2.uni appear as
    // CUSTOM and CUSTOM2, MySet keeps its case, I-8859-1 stays as it is, the two other I-8859
    // files appear as ISO-8859-5 and ISO-8859-15, and readme.txt is absent.
    const std::vector<std::string> head = {"ISO",        "DEC",        "OEM",      "UTF8",
                                           "CUSTOM",     "CUSTOM2",    "I-8859-1", "MySet",
                                           "ISO-8859-5", "ISO-8859-15"};
    // The ASSERT stops the test before the next line's sets.begin() + head.size() could run past a
    // shorter list.
    ASSERT_GE(sets.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(sets.begin(), sets.begin() + head.size()), head);
    // The whole list, installed code pages included, must stay within 200 entries.
    EXPECT_LE(sets.size(), 200u);
    const auto pages = platform::CurrentCodePages().InstalledCodePages();
    ASSERT_FALSE(pages.empty());
    // The first entry after the named sets is the first installed code page named with a CP-
    // prefix, for example CP-437 for page 437; the ASSERT above keeps pages.front() off an empty
    // vector.
    EXPECT_EQ(sets[head.size()], "CP-" + std::to_string(pages.front()));

    Settings.CharsetMode = 0;
    Settings.CharsetKind = 8;
    Settings.PassthroughCharset = 1;
    Settings.PassthroughCodePage.Set(0x10000);
    // Cancel runs first, so the OK pass starts from settings that the Cancel pass must have left
    // unchanged.
    for (bool ok : {false, true}) {
        script = {};
        script.PressOk = ok;
        script.Edits["CHARSET"] = [](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.SelectedText(201), "INTERNATIONAL");
            EXPECT_EQ(f.SelectedText(202), "ISO");
            EXPECT_EQ(f.SelectedText(203), "UK");
            EXPECT_EQ(f.SelectedText(204), "NONE");
            // The passthrough list is NONE and exactly those of the screen's sets that its
            // command takes.
            const auto takes = [](const std::string& name) {
                Settings.PassthroughCodePage.Set(0xDEAD);
                commands::ExecuteFunction("PASSTHRU-CP " + name);
                return Settings.PassthroughCodePage.Get() != 0xDEADu;
            };
            EXPECT_TRUE(takes("NONE"));
            std::vector<std::string> passthrough = {"NONE"};
            for (const std::string& name : f.Items[202].Entries)
                if (takes(name)) passthrough.push_back(name);
            EXPECT_EQ(f.Items[204].Entries, passthrough);
            // The passthrough list must be shorter than NONE plus every screen set, so at least
            // one screen set has to be refused.
            EXPECT_LT(passthrough.size(), f.Items[202].Entries.size() + 1)
                << "some screen sets are no passthrough sets";
            // The probes above ran real commands that changed these settings; restoring the
            // starting values keeps the checks after the dialog measuring only what the dialog
            // itself did.
            Settings.PassthroughCharset = 1;
            Settings.PassthroughCodePage.Set(0x10000);
            Pick(m, f, 201, "GERMAN");
            Pick(m, f, 204, "ISO-8859-5");
        };
        EXPECT_EQ(Choose(562), "");
        // Picking GERMAN sets CharsetMode to 5 only on OK, while CharsetKind stays 8 because the
        // screen-set list was never changed.
        EXPECT_EQ(Settings.CharsetMode, ok ? 5 : 0) << "OK " << ok;
        EXPECT_EQ(Settings.CharsetKind, 8) << "an unchanged list runs nothing";
        EXPECT_EQ(Settings.PassthroughCharset, 1);
        // The ISO-8859-5 passthrough pick leaves PassthroughCharset at 1 and stores 0x150000 as
        // the code page on OK; Cancel keeps 0x10000.
        EXPECT_EQ(Settings.PassthroughCodePage.Get(), ok ? 0x150000u : 0x10000u);
    }

    // A multibyte screen set shows its translation file or its code page.
    Settings.CharsetKind = 14;
    // Both a code page and a file name are set here, and the check expects the file name, MySet,
    // to be the one shown.
    Settings.CodePage.Set(0x80000);
    Settings.CharsetFile = "MySet";
    script = {};
    script.PressOk = false;
    script.Edits["CHARSET"] = [](ui::DialogModel&, FakeControls& f) {
        EXPECT_EQ(f.SelectedText(202), "MySet");
    };
    Choose(562);
    std::filesystem::remove_all(dir);
}

// The printer list is "(same)" followed by the system's names sorted ignoring case; the stored
// name is matched against that list, and Cancel leaves it untouched.
TEST_F(SetupDialogs, SpoolerPrinterIsChosenFromTheSystemsPrinters) {
    ui::MenuServices.PrinterNames = [] {
        return std::vector<std::string>{"Zeta Laser", "alpha ink", "Office"};
    };
    struct Case {
        const char* Stored;
        const char* Shown;
        const char* Picked;  // nullptr: Cancel
        const char* Kept;
    };
    // An empty name shows "(same)"; "office" matches Office ignoring case, and choosing "(same)"
    // stores an empty name; "Zeta" shows Zeta Laser but Cancel keeps "Zeta"; "gone" matches
    // nothing and shows "(none)", which is not in the list.
    const Case cases[] = {
        {"", "(same)", "Office", "Office"},
        {"office", "Office", "(same)", ""},
        {"Zeta", "Zeta Laser", nullptr, "Zeta"},
        {"gone", "(none)", "alpha ink", "alpha ink"},
    };
    for (const auto& c : cases) {
        Settings.SpoolerPrinter = c.Stored;
        script = {};
        script.PressOk = c.Picked != nullptr;
        // Capturing c by reference is enough here, because Choose runs the edit before the loop
        // moves on to the next case.
        script.Edits["SPOOLSETUP"] = [&](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.Items[201].Entries,
                      (std::vector<std::string>{"(same)", "alpha ink", "Office", "Zeta Laser"}));
            EXPECT_EQ(f.SelectedText(201), c.Shown) << c.Stored;
            if (c.Picked) Pick(m, f, 201, c.Picked);
        };
        EXPECT_EQ(Choose(1211), "");
        // Kept is checked after the dialog closes, so a Cancel must leave the stored text exactly
        // as it was, not replaced by the matching list entry.
        EXPECT_EQ(Settings.SpoolerPrinter.Str(), c.Kept) << c.Stored;
    }
}

// The exit's save question as a dialog: Save is offered only with a file name, Cancel only where
// the exit may be stopped, and each button ends it with its own id.
TEST_F(SetupDialogs, TheSaveQuestionOffersSaveOnlyWithAName) {
    for (bool named : {false, true}) {
        // Save (102) follows the name flag and Cancel (2) follows the stop flag; setting them
        // opposite means each pass has one button on and the other off.
        ui::SaveQuestion = {"Save Keys?", "Keys file has changed.", named, !named};
        auto model = ui::MakeDialogModel("SAVEPARAM");
        FakeControls f;
        // Open fills the fake controls from the model, so the fields checked below are what the
        // dialog shows.
        model->Open(f);
        EXPECT_EQ(f.Caption, "Save Keys?");
        EXPECT_EQ(f.Items[101].Text, "Keys file has changed.");
        EXPECT_EQ(f.Items[102].Enabled, named);
        EXPECT_EQ(f.Items[2].Enabled, !named);
        // Closes gives the id the dialog ends with, or nullopt when a press does not end it: a
        // disabled Save keeps the dialog open, while 103 and even an unlisted id such as 7 end it
        // with their own id.
        EXPECT_EQ(model->Closes(102), named ? std::optional<int>(102) : std::nullopt);
        EXPECT_EQ(model->Closes(103), 103);
        EXPECT_EQ(model->Closes(7), 7);
        // Cancel ends with 2 even in the named pass, where the Cancel button is disabled.
        EXPECT_EQ(model->Cancel(), 2);
        EXPECT_EQ(model->Ok(f), named ? 102 : 103) << "Enter takes the first button offered";
    }
}

// What each answer does to the settings file and the keys file.
class SaveAnswers final : public platform::SettingsDialogs {
  public:
    // Choice is AskSave's scripted answer; the fields that follow record what AskSave was offered,
    // so the test can check its arguments.
    ui::SaveChoice Choice = ui::SaveChoice::No;
    std::string NewName;  // empty: Save As cancelled
    bool SaveAllowed = false, CancelAllowed = false, OfferedLink = false;
    std::string Caption;
    // Ask always answers no; only AskSave is exercised here.
    char Ask(std::string_view, std::string_view, bool) override { return ui::kAnswerNo; }
    ui::SaveChoice AskSave(std::string_view caption, std::string_view, bool saveAllowed,
                           bool allowCancel) override {
        Caption = caption;
        SaveAllowed = saveAllowed;
        CancelAllowed = allowCancel;
        return Choice;
    }
    bool FirstRunDialog(ui::FirstRunChoice&) override { return true; }
    // Both name choosers share Take, so an empty NewName acts as a cancelled Save As for settings
    // and keys alike.
    bool ChooseSettingsSaveName(std::string& name) override { return Take(name); }
    bool ChooseKeysSaveName(std::string& name) override { return Take(name); }
    // OfferedLink is recorded so the test can expect it only when a file was written under a new
    // name.
    void SavedAs() override { OfferedLink = true; }
    // Every item is offered except Removed, so setting Removed to 104 hides just that one item.
    bool MenuOffers(uint16_t item) override { return item != Removed; }
    uint16_t Removed = 0;
    void DisplaySize(int& w, int& h) override { w = h = 0; }

  private:
    // Take copies NewName out only when it is non-empty; returning false leaves the caller's name
    // as it was.
    bool Take(std::string& name) {
        if (NewName.empty()) return false;
        name = NewName;
        return true;
    }
};

// Each case starts with neither file present and the settings name set to known, then checks the
// answer, which file exists, whether the link was offered and which name the settings keep.
TEST_F(SetupDialogs, TheSaveAnswersSaveUnderTheKnownOrANewNameOrStop) {
    const auto dir = std::filesystem::temp_directory_path() / "vz-saveparam";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string known = (dir / "known.def").string(), fresh = (dir / "new.def").string();
    using ui::SaveChoice;
    struct Case {
        const char* Name;
        SaveChoice Choice;
        std::string NewName;
        bool AllowCancel;
        char Answer;
        // Written is compared by address with known and fresh, so a null pointer means neither
        // file may exist.
        const std::string* Written;  // nullptr: no file written
    };
    // A Save As whose chooser returns no name becomes Cancel, and a Cancel where stopping is not
    // allowed becomes No.
    const Case cases[] = {
        {"save", SaveChoice::Save, "", true, ui::kAnswerYes, &known},
        {"save as", SaveChoice::SaveAs, fresh, true, ui::kAnswerYes, &fresh},
        {"save as without a name", SaveChoice::SaveAs, "", true, ui::kAnswerCancel, nullptr},
        {"no", SaveChoice::No, "", true, ui::kAnswerNo, nullptr},
        {"cancel", SaveChoice::Cancel, "", true, ui::kAnswerCancel, nullptr},
        {"cancel where not allowed", SaveChoice::Cancel, "", false, ui::kAnswerNo, nullptr},
    };
    SaveAnswers answers;
    // The dialogs hook is global and points at this local object, so it is cleared at the end
    // before answers goes out of scope.
    platform::SetSettingsDialogs(&answers);
    for (const auto& c : cases) {
        std::filesystem::remove(known);
        std::filesystem::remove(fresh);
        commands::SettingsFile.SettingsFileName = known;
        answers.Choice = c.Choice;
        answers.NewName = c.NewName;
        answers.OfferedLink = false;
        EXPECT_EQ(ui::AskSaveSettings(c.AllowCancel), c.Answer) << c.Name;
        EXPECT_EQ(answers.Caption, "Save Parameters?");
        // The settings always have a name here, so Save is offered in every case.
        EXPECT_TRUE(answers.SaveAllowed);
        EXPECT_EQ(answers.CancelAllowed, c.AllowCancel);
        EXPECT_EQ(std::filesystem::exists(known), c.Written == &known) << c.Name;
        EXPECT_EQ(std::filesystem::exists(fresh), c.Written == &fresh) << c.Name;
        EXPECT_EQ(answers.OfferedLink, c.Written == &fresh) << c.Name;
        // Only a Save As that wrote its file moves the settings to the new name; a cancelled one
        // keeps the known name.
        EXPECT_EQ(commands::SettingsFile.SettingsFileName, c.Written == &fresh ? fresh : known);
    }

    // A save that cannot write says so and is no "saved": the exit stops
    // where it may, with or without the question.
    commands::SettingsFile.SettingsFileName = (dir / "missing" / "x.def").string();
    answers.Choice = SaveChoice::Save;
    // The failing save is tried with the full menu and with item 104 removed, and each pass calls
    // AskSaveSettings twice.
    for (const uint16_t removed : {uint16_t{0}, uint16_t{104}}) {
        answers.Removed = removed;
        menu_test::Log.clear();
        // The folder "missing" is never created, so the save fails: with stopping allowed the
        // answer is Cancel, and without it the answer is No.
        EXPECT_EQ(ui::AskSaveSettings(true), ui::kAnswerCancel) << removed;
        EXPECT_EQ(ui::AskSaveSettings(false), ui::kAnswerNo) << removed;
        // One box per call, two in all, so the failure is reported even when no question was
        // asked.
        EXPECT_EQ(menu_test::Log, (std::vector<std::string>(2, "box DISK OR DIRECTORY FULL")));
    }

    // A kiosk's menu bar without Save Settings: saved at exit without a question.
    answers.Removed = 104;
    // Caption is cleared so that the check below can tell whether AskSave was called at all.
    answers.Caption.clear();
    std::filesystem::remove(known);
    commands::SettingsFile.SettingsFileName = known;
    // With item 104 removed, the settings are written to known and Yes is returned without calling
    // AskSave.
    EXPECT_EQ(ui::AskSaveSettings(true), ui::kAnswerYes);
    EXPECT_EQ(answers.Caption, "") << "asked all the same";
    EXPECT_TRUE(std::filesystem::exists(known));
    // Removed is reset so it does not hide an item during the keys check.
    answers.Removed = 0;

    // Keys without a name: Save is not offered; Save As names the file and writes it.
    commands::StartupServices.SaveKeysFile = [](std::string_view name) {
        menu_test::Note("keys " + std::string(name));
        return true;
    };
    // An empty keys name makes AskSave receive saveAllowed false, and Save As supplies the path
    // through ChooseKeysSaveName.
    Settings.KeyFileName = "";
    answers.Choice = SaveChoice::SaveAs;
    answers.NewName = "C:\\k\\new.kys";
    menu_test::Log.clear();
    EXPECT_EQ(ui::AskSaveKeys(true), ui::kAnswerYes);
    EXPECT_EQ(answers.Caption, "Save Keys?");
    EXPECT_FALSE(answers.SaveAllowed);
    // The chosen name is stored in KeyFileName and passed to SaveKeysFile unchanged.
    EXPECT_EQ(Settings.KeyFileName.Str(), "C:\\k\\new.kys");
    EXPECT_EQ(menu_test::Log, (std::vector<std::string>{"keys C:\\k\\new.kys"}));
    platform::SetSettingsDialogs(nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(SetupDialogs, TheFirstStartTakesTheChosenTerminalType) {
    ui::FirstRunChoice choice;
    choice.terminalType = "VT220";
    choice.hostKind = "UNIX";
    choice.port = 1;
    // FirstRunWork points at the choice the dialog reads and writes; it is cleared at the end
    // because choice lives on this function's stack.
    ui::FirstRunWork = &choice;
    for (bool ok : {false, true}) {
        script = {};
        script.PressOk = ok;
        // Removing 105, 112 and 121 leaves the template without the host list at 105, so hostKind
        // must stay UNIX on both passes.
        script.Missing["INITTERMTYPE"] = {105, 112, 121};
        script.Edits["INITTERMTYPE"] = [](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.Items[117].Entries.size(), 14u);
            EXPECT_EQ(f.SelectedText(117), "VT220");
            Pick(m, f, 117, "Wyse60");
        };
        // RunDialog returns 1 for OK and 0 for Cancel, and only OK writes Wyse60 back into the
        // choice.
        EXPECT_EQ(ui::MenuServices.RunDialog("INITTERMTYPE"), ok ? 1 : 0);
        EXPECT_EQ(choice.terminalType, ok ? "Wyse60" : "VT220");
        EXPECT_EQ(choice.hostKind, "UNIX") << "a template without the host list leaves it";
    }
    // A language's template with the host list hands that back too.
    script = {};
    // With no Missing entries the template keeps the host list at 105, and the reset script
    // presses OK, so RMCOS is stored.
    script.Edits["INITTERMTYPE"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_EQ(f.SelectedText(105), "UNIX");
        Pick(m, f, 105, "RMCOS");
    };
    ui::MenuServices.RunDialog("INITTERMTYPE");
    EXPECT_EQ(choice.hostKind, "RMCOS");
    ui::FirstRunWork = nullptr;
}

}  // namespace
