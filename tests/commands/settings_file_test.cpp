/*
 * Runs the settings file's start-up, upgrade, exit check and save paths from start to finish,
 * using files written under the fixture's root. Results are read back from the global Settings and
 * SettingsFile records, the console layer, and the fixture's dialogs and seen recorders. Each test
 * writes a record with WriteSettings at a chosen length, sets SettingsFile's name and source, then
 * calls commands::StartupInit or StartWithDefaultName. The exit tests then call
 * ConfirmSaveSettings or SaveSettingsFile and compare the bytes on disk with RecordBytes. Tests
 * that start more than once call ResetSettingsToDefaults in between, so one start's values do not
 * leak into the next.
 */
#include "settings_file_fixture.h"

using commands::Settings;
using commands::SettingsFile;
using commands::SettingsRecord;
using settings_test::ReadFile;
using settings_test::RecordBytes;
using settings_test::SettingsFileTest;

namespace {

// Builds the default record with only BeepMode changed. The defaults store BeepMode 2, so a marker
// of 1 shows that a file's record was really loaded.
SettingsRecord RecordWithMarker(uint8_t beepMode) {
    SettingsRecord r = commands::DefaultSettings();
    r.BeepMode = beepMode;
    return r;
}

// ---- Search ------------------------------------------------------------

struct SearchCase {
    // Names the case in gtest output, through PrintTo and the instantiation's name generator.
    const char* label;
    // SettingsSource value set before start-up; expectedSource is the value start-up leaves
    // behind.
    uint8_t source;
    const char* name;  // SettingsFileName before start-up
    // Passed as StartupInit's first argument, which says whether the name came from the command
    // line.
    bool named;
    std::vector<std::string> files;  // created under the root
    const char* expectedName;        // relative to the root ("" for none)
    // When true, Settings.BeepMode must be the file's marker 1; otherwise it must stay at the
    // default.
    bool expectLoaded;
    uint8_t expectedSource;
};

// Lets gtest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsSearchTest : public SettingsFileTest,
                           public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SettingsSearchTest, FindsTheFileInOrder) {
    // Every file in the case is written full length with marker 1, so any file start-up picks up
    // shows as BeepMode 1.
    const SearchCase& c = GetParam();
    for (const std::string& f : c.files)
        WriteSettings((root / f).string(), RecordWithMarker(1), commands::kSettingsFileSize);
    SettingsFile.SettingsFileName = c.name;
    SettingsFile.SettingsSource = c.source;

    // The second argument is false here. Only the read-error test passes true.
    commands::StartupInit(c.named, false);

    EXPECT_EQ(SettingsFile.SettingsFileName, (root / c.expectedName).string());
    EXPECT_EQ(SettingsFile.SettingsLoaded, c.expectLoaded);
    // Checks that the record came from the chosen file, not only that some file was marked loaded.
    EXPECT_EQ(Settings.BeepMode, c.expectLoaded ? 1 : commands::DefaultSettings().BeepMode);
    // For a named file that is not found, the source changes from 2 to 3. In both
    // NamedIsNotLookedForAbove and NamedMissingFailsAtOpen, 2 goes in and 3 comes out.
    EXPECT_EQ(SettingsFile.SettingsSource, c.expectedSource);
}

// The settings file comes from the command line or the program's folder:
// never from the current folder or the one above it, where a host's files may
// have been received. (On this system "\" is an ordinary character, so the
// old parent-folder candidate "cur/..\name" is a file of that name inside cur;
// both spellings of the folder above are laid out.)
INSTANTIATE_TEST_SUITE_P(
    Sources, SettingsSearchTest,
    ::testing::Values(
        SearchCase{"TheCurrentFolderIsNotSearched",
                   1,
                   "wendrosta.def",
                   false,
                   {"cur/wendrosta.def", "prog/wendrosta.def"},
                   "prog/wendrosta.def",
                   true,
                   1},
        SearchCase{"TheFolderAboveIsNotSearched",
                   1,
                   "wendrosta.def",
                   false,
                   {"cur/..\\wendrosta.def", "wendrosta.def", "cur/wendrosta.def"},
                   "prog/wendrosta.def",
                   false,
                   1},
        SearchCase{"NamedIsTakenAsTyped",
                   2,
                   "my.def",
                   true,
                   {"cur/my.def", "prog/my.def"},
                   "cur/my.def",
                   true,
                   2},
        SearchCase{"NamedIsNotLookedForAbove",
                   2,
                   "my.def",
                   true,
                   {"cur/..\\my.def", "my.def"},
                   "cur/my.def",
                   false,
                   3},
        SearchCase{"ProgramFolderThird",
                   1,
                   "wendrosta.def",
                   false,
                   {"prog/wendrosta.def"},
                   "prog/wendrosta.def",
                   true,
                   1},
        SearchCase{
            "DefaultNameMissing", 1, "wendrosta.def", false, {}, "prog/wendrosta.def", false, 1},
        SearchCase{"NamedMissingFailsAtOpen", 2, "my.def", true, {}, "cur/my.def", false, 3},
        SearchCase{"NamedFoundInProgramFolder",
                   2,
                   "my.def",
                   true,
                   {"prog/my.def"},
                   "prog/my.def",
                   true,
                   2},
        SearchCase{"NewIsInTheProgramFolderEvenWithOneInTheCurrentFolder",
                   4,
                   "",
                   false,
                   {"cur/VOVUZIVA.DEF"},
                   "prog/VOVUZIVA.DEF",
                   false,
                   4},
        SearchCase{"NewElseProgramFolder",
                   4,
                   "",
                   false,
                   {"prog/VOVUZIVA.DEF"},
                   "prog/VOVUZIVA.DEF",
                   false,
                   4},
        SearchCase{"NoneTakesMessageFourInProgramFolder",
                   0,
                   "",
                   false,
                   {"prog/wendrosta.def"},
                   "prog/wendrosta.def",
                   false,
                   0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.label); });

// A name that already carries a folder is neither searched for nor rebuilt: the stored name stays
// exactly the absolute path written.
TEST_F(SettingsFileTest, NameWithPathIsTakenAsGiven) {
    const std::string path = (root / "elsewhere" / "x.def").string();
    WriteSettings(path, RecordWithMarker(1), commands::kSettingsFileSize);
    SettingsFile.SettingsFileName = path;
    SettingsFile.SettingsSource = commands::kSettingsSourceNamed;
    commands::StartupInit(true, false);
    EXPECT_EQ(SettingsFile.SettingsFileName, path);
    EXPECT_TRUE(SettingsFile.SettingsLoaded);
}

// Host command strings are the user's choice: a new record has FS off, and a
// stored file keeps whatever it holds.
TEST_F(SettingsFileTest, HostCommandsByFsAreOffInNewSettingsAndKeptFromAFile) {
    // The first-run dialog pick is kind, terminal type, port and baud. It creates the new record
    // whose host commands must start at 0.
    dialogs.pickFirstRun = true;
    dialogs.firstRunPick = {"IMOS", "vt100", 2, 9600};
    ASSERT_TRUE(StartWithDefaultName());
    EXPECT_EQ(Settings.RemoteCmd1C, 0);
    EXPECT_EQ(Settings.RemoteCmd11, 0);
    // Both stored values are tried so that a file's 0 is not confused with a defaulted 0.
    // ResetSettingsToDefaults runs before each start so the previous pass's record does not carry
    // over.
    for (uint8_t stored : {uint8_t{0}, uint8_t{1}}) {
        SettingsRecord r = RecordWithMarker(1);
        r.RemoteCmd1C = stored;
        WriteSettings(programFolder + "wendrosta.def", r, commands::kSettingsFileSize);
        commands::ResetSettingsToDefaults();
        ASSERT_TRUE(StartWithDefaultName());
        EXPECT_EQ(Settings.RemoteCmd1C, stored);
    }
}

// ---- Upgrades by length -------------------------------------------------

// A record whose older-stage fields differ from the newer ones, so each
// upgrade step shows.
SettingsRecord OldStageRecord() {
    // Each old-stage field gets a value that differs from its newer counterpart. Examples:
    // OldTabStops starts at 5 against TabStops[0] 7, old2.kys against new.kys, and OldAttrColors
    // ends in 0x80 against 0x1234. The cases can therefore tell which copy the upgrade kept.
    SettingsRecord r = commands::DefaultSettings();
    r.MouseRightClick.Action = 4;
    r.KeyFlag3972 = 0;
    r.OldTabStops = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50};
    commands::AssignZeroFilled(r.OldKeyFileName2, "old2.kys");
    r.OldAttrColors = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x80};
    r.TabStops.fill(0);
    r.TabStops[0] = 7;
    commands::AssignZeroFilled(r.KeyFileName, "new.kys");
    // Every new colour word is 0x1234, so both the first and the last AttrColors entry show
    // whether the wide table survived or was rebuilt from the old bytes.
    for (auto& w : r.AttrColors) w.Set(0x1234);
    r.PageAttrColors[0].Set(0x4321);
    return r;
}

// One upgrade stage: the file length written, and the values expected after loading a truncated
// OldStageRecord.
struct UpgradeCase {
    size_t length;
    uint8_t rightClick;
    uint8_t keyFlag3972;
    uint8_t firstTabStop;
    const char* keyFileName;
    uint16_t firstAttrColor;
    uint16_t lastAttrColor;
};

void PrintTo(const UpgradeCase& c, std::ostream* os) {
    *os << c.length;
}

class SettingsUpgradeTest : public SettingsFileTest,
                            public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(SettingsUpgradeTest, UpgradesByLength) {
    const UpgradeCase& c = GetParam();
    // Only the first c.length bytes of the record reach the file, so fields beyond that point fall
    // back to what the load supplies for a short file.
    WriteSettings(programFolder + "wendrosta.def", OldStageRecord(), c.length);
    // The return value is not checked here; SettingsLoaded is asserted on the next line instead.
    StartWithDefaultName();

    ASSERT_TRUE(SettingsFile.SettingsLoaded);
    EXPECT_EQ(Settings.MouseRightClick.Action, c.rightClick);
    EXPECT_EQ(Settings.KeyFlag3972, c.keyFlag3972);
    EXPECT_EQ(Settings.TabStops[0], c.firstTabStop);
    EXPECT_EQ(Settings.KeyFileName.View(), c.keyFileName);
    EXPECT_EQ(Settings.AttrColors[0].Get(), c.firstAttrColor);
    EXPECT_EQ(Settings.AttrColors[15].Get(), c.lastAttrColor);
    // Fields past the file's end keep their defaults.
    if (c.length <= commands::kSettingsStage3Size) {
        EXPECT_EQ(Settings.PageAttrColors[0].Get(),
                  commands::DefaultSettings().PageAttrColors[0].Get());
    }
    // The keys file named by the (upgraded) record is read beside the settings.
    ASSERT_EQ(seen.keysLoaded.size(), 1u);
    // The keys file is looked up in the program folder, beside the settings file. Lengths up to
    // 4972 name old2.kys, and from 6862 on they name new.kys.
    EXPECT_EQ(seen.keysLoaded[0], programFolder + c.keyFileName);

    // An upgraded file differs from the copy taken at load and is offered for
    // saving; a current one is not.
    dialogs.answers = {ui::kAnswerNo};
    // Answering No leaves the file as it is, so each case starts from the same bytes.
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    // Only the case whose length reaches kSettingsFileSize loads an unchanged record and asks
    // nothing.
    EXPECT_EQ(dialogs.asked.size(), c.length < commands::kSettingsFileSize ? 1u : 0u);
}

// The tables trace the stages. At 3985 the stored right-click 4 and flag 0 become 7 and 1. Up to
// 4972 the tab stop and keys name come from the old fields. Up to 6862 the colours are widened
// from OldAttrColors, giving 1 and 0x80. At 7220 the stored 0x1234 is kept.
INSTANTIATE_TEST_SUITE_P(Stages, SettingsUpgradeTest,
                         ::testing::Values(UpgradeCase{3985, 7, 1, 5, "old2.kys", 1, 0x80},
                                           UpgradeCase{4972, 4, 0, 5, "old2.kys", 1, 0x80},
                                           UpgradeCase{6862, 4, 0, 7, "new.kys", 1, 0x80},
                                           UpgradeCase{7220, 4, 0, 7, "new.kys", 0x1234, 0x1234}),
                         [](const ::testing::TestParamInfo<UpgradeCase>& info) {
                             // Produces test names such as Length3985 from the case's length.
                             return "Length" + std::to_string(info.param.length);
                         });

TEST_F(SettingsFileTest, FirstStageKeysNameAndSerialIrqAreCarriedForward) {
    struct IrqCase {
        uint8_t port;
        uint8_t expectedPort;
        uint16_t expectedIrq;
    };
    // Each case gives stored port, expected port and expected IRQ. With a stored IRQ of 0, port 3
    // gives IRQ 4 and port 2 gives IRQ 3. Port 19 becomes port 3 with IRQ 3, and port 18 becomes
    // port 2 with IRQ 4.
    for (const IrqCase c :
         {IrqCase{3, 3, 4}, IrqCase{2, 2, 3}, IrqCase{19, 3, 3}, IrqCase{18, 2, 4}}) {
        SettingsRecord r = commands::DefaultSettings();
        commands::AssignZeroFilled(r.OldKeyFileName, "first.kys");
        r.SerialIrq.Set(0);
        r.SerialPort = c.port;
        // Writes only the first stage's bytes, so the carry-forward of the keys name and the IRQ
        // is what the load itself computes.
        WriteSettings(programFolder + "wendrosta.def", r, commands::kSettingsStage1Size);
        commands::ResetSettingsToDefaults();
        StartWithDefaultName();

        // The first-stage keys name is moved on: its old field is emptied, and both
        // OldKeyFileName2 and KeyFileName receive it.
        EXPECT_TRUE(Settings.OldKeyFileName.Empty());
        EXPECT_EQ(Settings.OldKeyFileName2.View(), "first.kys");
        EXPECT_EQ(Settings.KeyFileName.View(), "first.kys");
        EXPECT_EQ(Settings.SerialPort, c.expectedPort) << int(c.port);
        EXPECT_EQ(Settings.SerialIrq.Get(), c.expectedIrq) << int(c.port);
    }
}

TEST_F(SettingsFileTest, LoadedColoursGoLiveAndComeBackAtExit) {
    SettingsRecord r = commands::DefaultSettings();
    // Entry 3 goes into the console's colour map, while entry 4 comes out as the console's status
    // attribute.
    r.AttrColors[3].Set(0x77);
    r.AttrColors[4].Set(0x1E);
    r.Palette[15].Set(0x123456);
    WriteSettings(programFolder + "wendrosta.def", r, commands::kSettingsFileSize);
    StartWithDefaultName();
    EXPECT_EQ(console::ConsoleLayer.AttrColorMap[3], 0x77);
    EXPECT_EQ(console::ConsoleLayer.StatusAttr, 0x1E);
    // The stored palette value 0x123456 is read low byte first, so red is 0x56 and blue is 0x12.
    EXPECT_EQ(console::ConsoleScreen.ScreenPalette[15], (console::ColorRef{0x56, 0x34, 0x12}));

    // A colour edited on the console is a change the exit check offers; the
    // view is put back to its left edge first.
    console::ConsoleLayer.AttrColorMap[3] = 0x70;
    console::TermScreenRing.ViewLeftColumn = 5;
    console::ConsoleLayer.CaretHold = 1;
    dialogs.answers = {ui::kAnswerYes};
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked.size(), 1u);
    // AttrColors starts at byte 6862 with two bytes per entry, so entry 3's low byte is at 6862 +
    // 3 * 2. The console edit must have been copied back into the record before saving.
    EXPECT_EQ(ReadFile(programFolder + "wendrosta.def")[6862 + 6], 0x70);
    EXPECT_EQ(console::TermScreenRing.ViewLeftColumn, 0);
    EXPECT_EQ(console::ConsoleLayer.CaretHold, 0);
}

// ---- What the load keeps and what it reads --------------------------------

TEST_F(SettingsFileTest, HostAndPhoneFromCommandLineSurviveTheLoad) {
    // The file holds both a host name and a phone number, and each half of the test pre-sets one
    // of them in Settings before the load.
    SettingsRecord r = commands::DefaultSettings();
    commands::AssignZeroFilled(r.HostName, "filehost");
    commands::AssignZeroFilled(r.PhoneNumber, "555");
    WriteSettings(programFolder + "wendrosta.def", r, commands::kSettingsFileSize);

    // A host name already in Settings, as the command line would leave it, wins over the file's,
    // while the file's phone number still arrives.
    commands::AssignZeroFilled(Settings.HostName, "cmdhost");
    StartWithDefaultName();
    EXPECT_EQ(Settings.HostName.View(), "cmdhost");
    EXPECT_EQ(Settings.PhoneNumber.View(), "555");

    // Reset empties HostName again, so this second start takes the file's host while keeping the
    // pre-set phone number.
    commands::ResetSettingsToDefaults();
    commands::AssignZeroFilled(Settings.PhoneNumber, "999");
    StartWithDefaultName();
    EXPECT_EQ(Settings.HostName.View(), "filehost");
    EXPECT_EQ(Settings.PhoneNumber.View(), "999");
}

TEST_F(SettingsFileTest, KeysFileNameDecidesWhatIsLoaded) {
    // A folder name 90 characters long, to show the keys path is built from the full settings
    // folder and not cut short.
    const std::string deep = (root / std::string(90, 'd')).string() + "/";
    struct KeysCase {
        std::string keyFileName;
        std::string settingsFolder;
        std::string expectedLoad;  // empty: nothing loaded
    };
    // The name none in any letter case, a single space and the empty name all load nothing. A
    // plain file name is looked up in the settings file's folder, and a name with a drive and
    // backslashes is used as typed.
    const KeysCase cases[] = {
        {"none", currentFolder, ""},
        {"NONE", currentFolder, ""},
        {"nOnE", currentFolder, ""},
        {" ", currentFolder, ""},
        {"", currentFolder, ""},
        {"vt.kys", currentFolder, currentFolder + "vt.kys"},
        {"C:\\keys\\vt.kys", currentFolder, "C:\\keys\\vt.kys"},
        // A deep settings folder still finds the keys file beside it.
        {"vt.kys", deep, deep + "vt.kys"},
    };
    for (const KeysCase& c : cases) {
        SettingsRecord r = commands::DefaultSettings();
        commands::AssignZeroFilled(r.KeyFileName, c.keyFileName);
        WriteSettings(c.settingsFolder + "k.def", r, commands::kSettingsFileSize);
        // Cleared each pass so only this pass's keys load is compared.
        seen.keysLoaded.clear();
        SettingsFile.SettingsFileName = c.settingsFolder + "k.def";
        commands::StartupInit(true, false);
        ASSERT_TRUE(SettingsFile.SettingsLoaded);
        if (c.expectedLoad.empty())
            EXPECT_TRUE(seen.keysLoaded.empty()) << c.keyFileName;
        else
            EXPECT_EQ(seen.keysLoaded, std::vector<std::string>{c.expectedLoad}) << c.keyFileName;
    }
}

TEST_F(SettingsFileTest, UnreadableKeysFileIsReported) {
    SettingsRecord r = commands::DefaultSettings();
    commands::AssignZeroFilled(r.KeyFileName, "gone.kys");
    WriteSettings(programFolder + "wendrosta.def", r, commands::kSettingsFileSize);
    // Makes the keys load fail. The check is that exactly one message is shown, naming the full
    // path in the program folder.
    seen.keysLoadSucceeds = false;
    seen.keysChanged = true;
    StartWithDefaultName();
    EXPECT_EQ(seen.messages,
              std::vector<std::string>{"UNABLE TO READ KEYFILE: " + programFolder + "gone.kys"});
}

TEST_F(SettingsFileTest, AnyFileLengthLoadsWithinTheRecord) {
    // The lengths cover an empty file, a one-byte file, one byte below and one byte above 7220,
    // and a file of 1 MiB. Every byte is 0xFF, so any field the load takes from the file shows up
    // as all ones.
    for (size_t length : {size_t{0}, size_t{1}, size_t{7219}, size_t{7221}, size_t{1} << 20}) {
        std::vector<uint8_t> bytes(length, 0xFF);
        settings_test::WriteFile(programFolder + "wendrosta.def", bytes.data(), bytes.size());
        commands::ResetSettingsToDefaults();
        // A pre-set host name must survive even a file whose host field is all 0xFF bytes.
        commands::AssignZeroFilled(Settings.HostName, "keep");
        StartWithDefaultName();
        EXPECT_TRUE(SettingsFile.SettingsLoaded) << length;
        EXPECT_EQ(Settings.HostName.View(), "keep") << length;
        // A file long enough to hold the colour table is not upgraded; the
        // shortest ones widen the default byte table.
        EXPECT_EQ(Settings.AttrColors[0].Get(), length >= 7219 ? 0xFFFF : 15) << length;
    }
}

TEST_F(SettingsFileTest, ReadErrorShowsDiskErrorAndRunsFirstStart) {
    // Opening a folder succeeds here and its read fails.
    std::filesystem::create_directories(root / "cur" / "folder.def");
    SettingsFile.SettingsFileName = "folder.def";
    SettingsFile.SettingsSource = commands::kSettingsSourceNamed;
    commands::StartupInit(true, true);
    EXPECT_FALSE(SettingsFile.SettingsLoaded);
    ASSERT_EQ(seen.messages.size(), 1u);
    // The message names the full path under the current folder, followed by the read's error code.
    EXPECT_EQ(seen.messages[0], "DISK ERROR ON: " + currentFolder + "folder.def : 64");
    // The default record's screen font is Terminal, so Courier New shows that the first-start
    // setup ran after the failed read.
    EXPECT_EQ(Settings.ScreenFontName.View(), "Courier New");
}

// ---- Exit check ---------------------------------------------------------

class SettingsExitTest : public SettingsFileTest {
  protected:
    // Full path of the settings file that SetUp writes and loads for every exit test.
    std::string path;
    // Each exit test starts from a loaded default record on disk. Any later question or write is
    // then caused only by the test's own change.
    void SetUp() override {
        SettingsFileTest::SetUp();
        path = programFolder + "wendrosta.def";
        WriteSettings(path, commands::DefaultSettings(), commands::kSettingsFileSize);
        StartWithDefaultName();
        ASSERT_TRUE(SettingsFile.SettingsLoaded);
    }
    // Reads the whole settings file back, so the tests can compare saved bytes against
    // RecordBytes.
    std::vector<uint8_t> OnDisk() { return ReadFile(path); }
};

TEST_F(SettingsExitTest, UnchangedSettingsAskNothing) {
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_TRUE(dialogs.asked.empty());
    // Nothing was written, so the file still holds exactly the default bytes that SetUp stored.
    EXPECT_EQ(OnDisk(), RecordBytes(commands::DefaultSettings()));
}

// The default BeepMode is 2, so setting 0 makes Settings differ from the copy taken at load.
TEST_F(SettingsExitTest, ChangedSettingsAskAndFollowTheAnswer) {
    Settings.BeepMode = 0;
    dialogs.answers = {ui::kAnswerCancel};
    // Cancel makes the exit check return false so the exit stops. Passing true offers Cancel in
    // the dialog.
    EXPECT_FALSE(commands::ConfirmSaveSettings(true));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].caption, "Save Parameters?");
    EXPECT_TRUE(dialogs.asked[0].allowCancel);

    dialogs.answers = {ui::kAnswerNo};
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    // Byte 7 holds BeepMode; it is still the default 2, so No did not write the file.
    EXPECT_EQ(OnDisk()[7], 2) << "not saved";
    // The second call finds the answer No remembered and asks nothing, so the count stays at 2.
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked.size(), 2u) << "the answer No is remembered";

    // The value 1 still differs from the file's 2, so a new change is pending.
    Settings.BeepMode = 1;
    dialogs.answers = {ui::kAnswerYes};
    // Passing false asks without a Cancel button, and Yes writes the whole record.
    EXPECT_TRUE(commands::ConfirmSaveSettings(false));
    EXPECT_FALSE(dialogs.asked.back().allowCancel);
    EXPECT_EQ(OnDisk(), RecordBytes(Settings));
    // Right after a save, the file and Settings agree again, so no fourth question is asked.
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked.size(), 3u);
}

TEST_F(SettingsExitTest, SaveModeTwoNeverAsksAndOneSavesSilently) {
    Settings.BeepMode = 0;
    // SaveMode 2 skips both the question and the save, and byte 7 keeps its stored 2.
    Settings.SaveMode = 2;
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(OnDisk()[7], 2);

    // SaveMode 1 saves the changed settings with no question. The only dialog left is the keys
    // question raised by keysChanged, and Yes saves the keys once.
    Settings.SaveMode = 1;
    seen.keysChanged = true;
    dialogs.answers = {ui::kAnswerYes};
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].caption, "Save Keys?");
    EXPECT_EQ(seen.keysSaved.size(), 1u);
    EXPECT_EQ(OnDisk(), RecordBytes(Settings));
}

TEST_F(SettingsExitTest, KeysQuestionCancelStopsTheExit) {
    seen.keysChanged = true;
    // The first question asked is the keys one here, since the settings themselves are unchanged;
    // Cancel on it makes the exit check return false.
    dialogs.answers = {ui::kAnswerCancel};
    EXPECT_FALSE(commands::ConfirmSaveSettings(true));
    EXPECT_TRUE(seen.keysSaved.empty());
}

TEST_F(SettingsExitTest, MacroPlayingOrUnwritableFileAsksNothing) {
    Settings.BeepMode = 0;
    // While a macro plays, the exit check returns false without asking.
    seen.macroPlaying = true;
    EXPECT_FALSE(commands::ConfirmSaveSettings(true));
    seen.macroPlaying = false;
    // Something that exists under the name but does not open for writing
    // (a folder does not, even for the superuser) is left alone.
    SettingsFile.SettingsFileName = currentFolder;
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(SettingsExitTest, ColourMapOfTheShownPageIsSaved) {
    // Static so that the capture-free lambdas below can read it.
    static int page = 0;
    commands::StartupServices.CurrentScreenPage = [] { return page; };
    // Every entry of the live colour map reads back as 0x55, so any saved 0x55 came from the
    // console.
    commands::StartupServices.ReadColorMap = [](uint16_t m[16]) {
        std::fill_n(m, 16, uint16_t{0x55});
    };
    page = 2;
    // Shows that, while page 2 is shown, AttrColors[0] is taken from page 0's stored map and not
    // from the live one.
    Settings.PageAttrColors[0].Set(0x11);
    ASSERT_TRUE(commands::SaveSettingsFile());
    // The live map is saved into page 2's block, 16 entries per page, so entry 5 of page 2 is at
    // index 37.
    EXPECT_EQ(Settings.PageAttrColors[2 * 16 + 5].Get(), 0x55);
    EXPECT_EQ(Settings.AttrColors[0].Get(), 0x11);
    page = 0;
    // With page 0 shown, the live map goes straight into AttrColors, and the file then matches the
    // whole record.
    ASSERT_TRUE(commands::SaveSettingsFile());
    EXPECT_EQ(Settings.AttrColors[0].Get(), 0x55);
    EXPECT_EQ(OnDisk(), RecordBytes(Settings));
}

// ---- Saving never truncates the user's file -----------------------------

size_t FailHalfway(std::FILE* file, const uint8_t* data, size_t count) {
    // Writes only half of the requested bytes and returns that short count, so the save sees an
    // incomplete write.
    return std::fwrite(data, 1, count / 2, file);
}

TEST_F(SettingsExitTest, FailedWriteKeepsTheOldFileWhole) {
    const std::vector<uint8_t> before = OnDisk();
    // Replaces the writer used by the save, so the failure happens partway through writing the
    // record.
    SettingsFile.WriteBytes = FailHalfway;
    Settings.BeepMode = 0;

    EXPECT_FALSE(commands::SaveSettingsFile());
    EXPECT_EQ(seen.messages, std::vector<std::string>{"DISK OR DIRECTORY FULL"});
    // The same failed write is reported a second time through ui::SaveParameters.
    EXPECT_FALSE(ui::SaveParameters(false));
    EXPECT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(OnDisk(), before);
    // No half-written file is left beside it, and the exit check still sees
    // the change.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "prog"),
                            std::filesystem::directory_iterator()),
              1);
    // The failed save did not mark the record as saved, so the exit check asks once.
    dialogs.answers = {ui::kAnswerNo};
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(SettingsExitTest, FailedSaveRunsTheErrorKeyInsteadOfTheMessage) {
    // With an error key defined, a failed save runs that key once and shows no message.
    seen.errorKeyDefined = true;
    // The folder named here does not exist under root, so the file cannot be created.
    SettingsFile.SettingsFileName = (root / "missing" / "x.def").string();
    EXPECT_FALSE(commands::SaveSettingsFile());
    EXPECT_EQ(seen.errorKeyRuns, 1);
    EXPECT_TRUE(seen.messages.empty());

    // An empty name also makes the save fail.
    SettingsFile.SettingsFileName.clear();
    EXPECT_FALSE(commands::SaveSettingsFile());
}

TEST_F(SettingsExitTest, SavingOverAFolderFailsAndLeavesItAlone) {
    const std::filesystem::path folder = root / "cur" / "dir.def";
    std::filesystem::create_directories(folder / "inside");
    SettingsFile.SettingsFileName = folder.string();
    // The save must fail without touching the folder's contents, and the .~new file beside it must
    // not be left behind.
    EXPECT_FALSE(commands::SaveSettingsFile());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
    EXPECT_FALSE(std::filesystem::exists(folder.string() + ".~new"));
}

// ---- First start --------------------------------------------------------

TEST_F(SettingsFileTest, FirstStartTakesTheDialogsChoiceAndHostDefaults) {
    dialogs.pickFirstRun = true;
    // The pick is kind, terminal type, port and baud. The type is given in lowercase and comes
    // back stored as VT100.
    dialogs.firstRunPick = {"IMOS", "vt100", 2, 9600};
    ASSERT_TRUE(StartWithDefaultName());
    EXPECT_EQ(dialogs.firstRunDialogs, 1);
    EXPECT_EQ(Settings.HostType, 1);
    EXPECT_EQ(Settings.AsciiCharDelay.Get(), 200);
    EXPECT_EQ(Settings.AsciiLineDelay.Get(), 2000);
    EXPECT_EQ(Settings.SerialPort, 2);
    EXPECT_EQ(Settings.SerialIrq.Get(), 3);
    EXPECT_EQ(Settings.SerialBaud.Get(), 9600);
    EXPECT_EQ(Settings.TerminalType.View(), "VT100");
    EXPECT_EQ(Settings.ScreenFontName.View(), "Courier New");
    EXPECT_EQ(Settings.ScreenFontCharset, 0);
    // The cell sizes are computed from a 1024 by 768 screen using integer division. 768 / 25 is
    // 30, times 3 is 90, and 90 / 4 gives 22; 1024 / 132 gives 7.
    EXPECT_EQ(Settings.FontCellSize[0].Get(), 768 / 25 * 3 / 4);
    EXPECT_EQ(Settings.FontCellSize[1].Get(), 10);
    EXPECT_EQ(Settings.FontCellSize[3].Get(), 1024 / 132);
    EXPECT_EQ(seen.keysLoaded, std::vector<std::string>{programFolder + "sample.kys"});
}

TEST_F(SettingsFileTest, FirstStartKeysFileByHostKind) {
    struct KindCase {
        const char* kind;
        uint8_t hostType;
        bool typeFound;
        bool typeHasKeys;
        const char* typeKeys;
        const char* expectedKeys;  // "" for none
    };
    // Traced cases: RMCOS always gets rmcos.kys. For UNIX, a terminal type with a keys name uses
    // that name, and one with an empty keys name loads nothing. A type with no keys entry gets
    // VT220.KYS, from the picked type, and an unknown type loads nothing. Lowercase unix is not
    // matched, so it gives host type 8 and sample.kys.
    const KindCase cases[] = {
        {"RMCOS", 6, false, false, "", "rmcos.kys"},
        {"UNIX", 7, true, true, "vt220.kys", "vt220.kys"},
        {"UNIX", 7, true, true, "", ""},
        {"UNIX", 7, true, false, "", "VT220.KYS"},
        {"UNIX", 7, false, false, "", ""},
        {"unix", 8, false, false, "", "sample.kys"},
    };
    for (const KindCase& c : cases) {
        // Reset and clear before each case, so the keys list and the host type come from this
        // case's first start only.
        commands::ResetSettingsToDefaults();
        seen.keysLoaded.clear();
        dialogs.pickFirstRun = true;
        dialogs.firstRunPick = {c.kind, "VT220", 1, 19200};
        // The recorder's answer for a terminal-type lookup: found, has a keys entry, and that
        // entry's name.
        seen.termType = {c.typeFound, c.typeHasKeys, c.typeKeys};
        ASSERT_TRUE(StartWithDefaultName());
        EXPECT_EQ(Settings.HostType, c.hostType) << c.kind;
        if (*c.expectedKeys == 0)
            EXPECT_TRUE(seen.keysLoaded.empty()) << c.kind;
        else
            EXPECT_EQ(seen.keysLoaded, std::vector<std::string>{programFolder + c.expectedKeys})
                << c.kind;
    }
}

TEST_F(SettingsFileTest, FirstStartUnixDefaultsAndOldScoAnsiQuestion) {
    dialogs.pickFirstRun = true;
    dialogs.firstRunPick = {"UNIX", "scoansi", 1, 19200};
    // Yes answers the question about old-style scoansi that the UNIX kind with scoansi asks.
    dialogs.answers = {ui::kAnswerYes};
    // Both are set to 0 first, to show that the UNIX first start forces them to 1.
    Settings.FullDuplex = 0;
    Settings.TabAsTab = 0;
    ASSERT_TRUE(StartWithDefaultName());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text,
              "Do you want OLD style SCOANSI, as in Open Server before version 5.0.6?");
    EXPECT_FALSE(dialogs.asked[0].allowCancel);
    EXPECT_EQ(Settings.OldScoAnsi, 1);
    EXPECT_EQ(Settings.CharsetKind, 6);
    EXPECT_EQ(Settings.FullDuplex, 1);
    EXPECT_EQ(Settings.TabAsTab, 1);
    EXPECT_EQ(Settings.SerialParity, 'N');
    EXPECT_EQ(Settings.SerialDataBits.Get(), 8);
}

TEST_F(SettingsFileTest, FirstStartWithHostSkipsTheDialogAndKeepsTheCompactBaud) {
    Settings.SerialBaud.Set(1152);
    // The second argument leads to a first start without the dialog, and the pre-set baud of 1152
    // is left as it is.
    ASSERT_TRUE(StartWithDefaultName(false, true));
    EXPECT_EQ(dialogs.firstRunDialogs, 0);
    EXPECT_EQ(Settings.SerialBaud.Get(), 1152);
}

TEST_F(SettingsFileTest, FirstStartFailedKeysEmptyTheNameAndCancelEndsTheProgram) {
    // With the keys load failing, the first start empties the keys name but still succeeds.
    seen.keysLoadSucceeds = false;
    dialogs.pickFirstRun = true;
    dialogs.firstRunPick = {"IMOS", "VT220", 1, 19200};
    commands::AssignZeroFilled(Settings.KeyFileName, "x.kys");
    ASSERT_TRUE(StartWithDefaultName());
    EXPECT_TRUE(Settings.KeyFileName.Empty());

    // If the first-run dialog is not confirmed, start-up returns false.
    dialogs.firstRunOk = false;
    EXPECT_FALSE(StartWithDefaultName());
}

TEST_F(SettingsFileTest, StartupSetsFoldersAndRecordsTheStartState) {
    // Static so the capture-free lambda assigned below can record what start-up passes.
    static bool gauge = false;
    static std::string folderSeen;
    commands::StartupServices.InitRuntimeGlobals = [](bool g, std::string_view folder) {
        gauge = g;
        folderSeen = folder;
    };
    SettingsRecord r = commands::DefaultSettings();
    // The Gauge byte in the file reaches InitRuntimeGlobals as true, together with the current
    // folder.
    r.Gauge = 1;
    WriteSettings(programFolder + "wendrosta.def", r, commands::kSettingsFileSize);
    StartWithDefaultName();
    EXPECT_EQ(SettingsFile.ProgramFolder, programFolder);
    EXPECT_EQ(SettingsFile.HelpFileName, programFolder + "OZMEL.HLP");
    EXPECT_EQ(SettingsFile.ComSpec, "C:\\CMD.EXE");
    EXPECT_TRUE(gauge);
    EXPECT_EQ(folderSeen, currentFolder);
}

}  // namespace
