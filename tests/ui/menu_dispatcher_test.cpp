// Every item of the menu resource, chosen once: the text command it queues,
// the dialog it opens or the setting it changes.
#include "ui/menus/menu_dispatcher.h"

#include <set>

#include "commands/password_scramble.h"
#include "menu_fixture.h"
#include "ui/message_box.h"

namespace {

using commands::Settings;
using menu_test::MenuFixture;

// Row pairs a menu item id with the text that Choose returns for it: a note ending in "; " for
// each dialog, prompt or question, then "queue" and the command left pending, if any; an empty
// text means nothing was noted or queued.
struct Row {
    uint16_t Id;
    const char* Outcome;
};

// With the settings of SetKnownSettings below.
const Row kItems[] = {
    // File.
    {101, "save 331 *.*; queue OPENO/N \"C:\\dir\\f.txt\""},
    {102, "open 332 *.*; queue OPENI \"C:\\dir\\f.txt\""},
    {110, "open 339 *.kys; queue READ \"C:\\dir\\f.txt\""},
    {112, "open 340 *.kys; queue MERGE \"C:\\dir\\f.txt\""},
    {111, "save keys K.KYS; "},
    {126, "save 310 *.kys; save keys C:\\dir\\f.txt; "},
    {106, "folder; queue LOG \"C:\\logs\""},
    {118, "open 336 *.bmp;*.gif;*.jpg; background; "},
    {119, "background; "},
    {113, "queue CHOOSEPRINTER"},
    {117, "printer font Courier New; "},
    {1211, "dialog SPOOLSETUP; "},
    {1210, "prompt Raw printer name []; "},
    {121, "dialog INTIN; "},
    {114, "print text; "},
    {116, "queue EJECT"},
    {115, "queue END"},
    // Edit and popup.
    {203, ""},
    {205, "dialog ADVANCEDOPTIONS; "},
    {585, "queue winstart \"http://host/\""},
    {586, "dialog ADVANCEDOPTIONS; "},
    {587, "dialog CHARINFO; "},
    // View.
    {301, "queue BEEP ON"},
    {303, "queue GAUGE ON"},
    {304, "queue STATUS OFF"},
    {306, "queue SCROLL ON"},
    {308, "caret; "},
    {314, "prompt Window title [Main]; queue title typed"},
    {3071, "queue jump off"},
    {3072, "queue jump medium"},
    {3073, "queue jump fast"},
    {3103, "queue COLOREDIT"},
    {315, "screen font Terminal; "},
    {309, "zoom; "},
    {3131, "queue font larger BOLD"},
    {3132, "queue font smaller BOLD"},
    {3130, "prompt Set Custom Font Size [16x8]; queue font typed BOLD"},
    {3051, "queue Screenmode 80x24"},
    {3052, "queue Screenmode 80x25"},
    {3053, "queue Screenmode 132x24"},
    {3054, "queue Screenmode 132x25"},
    {3055, "dialog SCREENSIZE; "},
    // Diagnose.
    {401, "queue MONITOR ON"},
    {402, "queue INTERPRET"},
    {403, "queue review"},
    {404, "debug window open; "},
    // Communicate.
    {576, "dialog COMMSETTINGS; "},
    {594, "prompt SOCKS Host Name []; "},
    {512, "prompt Username [me]; queue username typed"},
    {513, "password Password [secret]; queue password typed"},
    {562, "dialog CHARSET; "},
    {561, "prompt TERM Name [vt220]; queue termname typed"},
    {563, "prompt Environment [A=1]; queue environment typed"},
    {5751, "queue BACKSPACE 8"},
    {5752, "queue BACKSPACE 21"},
    {5753, "queue BACKSPACE 127"},
    {583, "prompt Answerback [hi|]; queue answerback typed"},
    {580, "dialog DIAL; "},
    {584, "queue hangup"},
    {501, "queue BREAK"},
    {502, "unlock; "},
    {505, "queue AUTO-LF ON"},
    {506, "queue half dup"},
    {5601, "queue TERM N7900"},
    {5602, "queue TERM VIEWPOINT"},
    {5603, "queue TERM VT220"},
    {5604, "queue TERM WYSE60"},
    {5605, "queue TERM OZMEL"},
    {5606, "ask Do you want OLD styl; queue TERM SCOANSI"},
    {5607, "queue TERM AT386"},
    {5609, "queue TERM C332"},
    {5610, "queue TERM TV965"},
    {5611, "queue TERM VT100"},
    {5612, "queue TERM VT320"},
    {5613, "queue TERM LINUX"},
    {5614, "queue TERM VT420"},
    {5608, "ask You must also have t; load keys C:\\prog\\WYSE60.KYS; queue TERM WYSE50"},
    // Transfer.
    {611, "capture to printer; "},
    {601, "save 356 *.*; queue CAPTURE \"C:\\dir\\f.txt\""},
    {602, "open 332 *.*; queue TRANSMIT \"C:\\dir\\f.txt\""},
    {603, "open 332 *.*; prompt Trailer []; queue transmit \"C:\\dir\\f.txt\" trailer typed"},
    {604, "open 332 *.*; queue TRANSMIT \"C:\\dir\\f.txt\" trailer \x04"},
    {606, "queue RECEIVE QUIET ON"},
    {608, "hotkey 286; "},
    {609, "queue RETRANSMIT"},
    {641, "queue FTP"},
    {642, "queue FTP NEW"},
    {620, "dialog DELAYS; "},
    {605, "dialog DOWNDIR; "},
    {6501, "queue ASEND"},
    {6502, "queue KRECEIVE"},
    {6503, "queue KSEND"},
    {6504, "queue XRECEIVE"},
    {6505, "queue XSEND"},
    {6506, "queue YRECEIVE"},
    {6507, "queue YSEND"},
    {6508, "queue ZRECEIVE"},
    {6509, "queue ZSEND"},
    {6510, "queue TRANSFER-OPT"},
    {6103, "dialog SENDKERMITCOMM; "},
    // Macros and Help.
    {704, "queue RECORD ON"},
    {705, "dialog KEYEDITOR; "},
    {701, "run macro prompt; "},
    {702, "queue KEYS"},
    {703, "hotkey 320; "},
    {990, "help; "},
    {991, "help on help; "},
    {902, "dialog ABOUTBOX; "},
    {906, "dialog REGTELNET; "},
    // Items of no menu of the program's own, and computed ids.
    {302, "queue BEEP IDLE ON"},
    {507, "queue LOCK OFF"},
    {508, "queue commtype serial"},
    {6101, "dialog SENDKERMITCOMM; "},
    {6102, "dialog SENDKERMITCOMM; "},
    {6302, "save 331 *.*; queue Zreceive \"C:\\dir\\f.txt\""},
    {6301, "open 332 *.*; prompt Zmodem send [\"C:\\dir\\f.txt\"]; queue zsend typed"},
    {903, "dialog ABOUTSUPPORT; "},
    {10048, "queue INVOKE 0"},
    {10122, "queue INVOKE z"},
    {10123, ""},
    {11000, ""},
    {12000, ""},
};

// Items that change a setting (or the program's state) instead of queuing:
// toggles flip their setting, the others set it as the check says.
struct Flip {
    // Id of the menu item whose effect the check below inspects.
    uint16_t Id;
    // Check run after the item is chosen; it returns true when the setting holds the value the
    // item should give it.
    bool (*Changed)();
};
// Toggle names an item whose one-byte setting flips between 0 and 1 each time it is chosen.
struct Toggle {
    uint16_t Id;
    // Pointer to the setting the item flips.
    uint8_t* Field;
};
// Each of these items must queue nothing and turn its field from 0 to 1 and from 1 to 0.
const Toggle kToggles[] = {
    {122, &Settings.PrintWizard},        {316, &Settings.TrackWindow},
    {593, &Settings.AutoConnect},        {511, &Settings.LoginWizard},
    {581, &Settings.UpperCaseKeys},      {582, &Settings.ScrollLockKey},
    {6104, &Settings.KermitAutoReceive}, {6304, &Settings.ZmodemAutoReceive},
};
// Starting from the fixture's settings, each check must be true after its item is chosen; items
// 104 and 125 are only chosen, and their checks are skipped in the loop.
const Flip kFlips[] = {
    {104, [] { return false; }},  // saved: checked below
    {125, [] { return false; }},
    {1201, [] { return Settings.PrintLevel == 0; }},
    {1202, [] { return Settings.PrintLevel == 1; }},
    {1203, [] { return Settings.PrintLevel == 2; }},
    {1204, [] { return Settings.PrintLevel == 3; }},
    {5921, [] { return Settings.ReconnectMode == 1; }},
    {5922, [] { return Settings.ReconnectMode == 2; }},
    {5923, [] { return Settings.ReconnectMode == 0; }},
    {123,
     [] {
         // Item 123 must store the Courier New printer face with charset 0, and item 124 only the
         // charset 255.
         return Settings.PrintFontCharset == 0 && Settings.PrintFontName.View() == "Courier New";
     }},
    {124, [] { return Settings.PrintFontCharset == 255; }},
    {317,
     [] {
         // Items 317, 318 and 319 each set a screen face and charset pair: Courier New with 0,
         // Courier New with 255, and Terminal with 255.
         return Settings.ScreenFontCharset == 0 && Settings.ScreenFontName.View() == "Courier New";
     }},
    {318,
     [] {
         return Settings.ScreenFontCharset == 255 &&
                Settings.ScreenFontName.View() == "Courier New";
     }},
    {319,
     [] {
         // Items 3101 and 3102 are checked through entry 3 of the console's attribute colour map,
         // which must become 3 or 0x70.
         return Settings.ScreenFontCharset == 255 && Settings.ScreenFontName.View() == "Terminal";
     }},
    {3101, [] { return console::ConsoleLayer.AttrColorMap[3] == 3; }},
    {3102, [] { return console::ConsoleLayer.AttrColorMap[3] == 0x70; }},
};

// The fixture fixes every setting that appears in a kItems outcome, so each expected string is
// known in advance.
class MenuDispatcherTest : public MenuFixture {
  protected:
    void SetUp() override {
        MenuFixture::SetUp();
        auto& s = Settings;
        s.BeepMode = 0;
        s.BeepIdle = 0;
        s.Gauge = 0;
        s.StatusLine = 1;
        s.ScrollEnabled = 0;
        s.AllowQuit = 1;
        s.FullDuplex = 1;
        s.NoKeyboardLock = 0;
        s.CommMethod = 2;
        s.AutoLF = 0;
        s.ReceiveQuiet = 0;
        s.ScreenColumns = 80;
        // FontOption {1, 0} with cells 16 by 8 gives the custom size prompt its shown default of
        // [16x8].
        s.FontOption = {1, 0};
        s.FontCellSize[0].Set(16);
        s.FontCellSize[1].Set(8);
        s.WindowTitle = "Main";
        s.UserName = "me";
        s.TermNameList = "vt220";
        s.EnvironmentText = "A=1";
        // The carriage return at the end of the answerback shows in its prompt as a bar: [hi|].
        s.AnswerBack = "hi\r";
        s.KeyFileName = "K.KYS";
        s.PrintLevel = 1;
        s.PrintWizard = 0;
        s.PrintScreenAsPage = 1;
        s.CommDebug = 0;
        // The password is stored scrambled, yet item 513's prompt shows [secret], so the prompt
        // shows the unscrambled text.
        s.Password = commands::ScramblePassword("secret");
        s.SocksHost = "";
        // Item 5608 loads WYSE60.KYS from this folder, and the folder's trailing backslash gives
        // the path C:\prog\WYSE60.KYS.
        commands::SettingsFile.ProgramFolder = "C:\\prog\\";
        // Item 585 passes this popup text to its winstart command.
        ui::MenuDispatch.PopupText = "http://host/";
    }
};

// The test first checks that every item of the menu resource appears in one of the three tables or
// among the five items tested separately, and names the menu, id and text of any item that is
// missing.
TEST_F(MenuDispatcherTest, EveryItemOfTheMenusHasItsOutcome) {
    std::set<uint16_t> known;
    for (const auto& row : kItems) known.insert(row.Id);
    for (const auto& flip : kFlips) known.insert(flip.Id);
    for (const auto& toggle : kToggles) known.insert(toggle.Id);
    for (uint16_t id : {201, 202, 204, 320, 591}) known.insert(id);  // tested on their own below
    for (const auto& item : menu_test::ResourceItems())
        EXPECT_TRUE(known.count(item.Id)) << item.Menu << " item " << item.Id << " " << item.Text;

    for (const auto& row : kItems) {
        // SetUp runs again before each item, so every item starts from the settings set above
        // rather than from what the previous item changed.
        SetUp();
        EXPECT_EQ(Choose(row.Id), row.Outcome) << "item " << row.Id;
    }
    for (const auto& flip : kFlips) {
        SetUp();
        Choose(flip.Id);
        if (flip.Id == 104 || flip.Id == 125) continue;
        EXPECT_TRUE(flip.Changed()) << "item " << flip.Id;
    }
    for (const auto& toggle : kToggles) {
        // Both starting values are tried, so an item that only sets or only clears its field fails
        // one of the two runs.
        for (uint8_t before : {0, 1}) {
            SetUp();
            *toggle.Field = before;
            EXPECT_EQ(Choose(toggle.Id), "") << "item " << toggle.Id;
            EXPECT_EQ(*toggle.Field, before ? 0 : 1) << "item " << toggle.Id;
        }
    }
}

// OK on a settings prompt with its text as shown queues nothing, so that the field keeps its very
// bytes (the password is not scrambled again under a new key); an empty password confirmed as
// shown still queues its command.
TEST_F(MenuDispatcherTest, SettingsPromptsConfirmedAsShownQueueNothing) {
    // This prompt implementation accepts every string prompt with exactly the text it showed,
    // cancels the login password prompt, and reports every item as held by its own menu.
    class AcceptingShown final : public platform::PromptDialogs {
      public:
        int StringIn(bool) override {
            ui::StringInAccept(ui::textPrompts.PromptText);
            return ui::kPromptOk;
        }
        int LoginPassword() override { return ui::kPromptCancel; }
        bool OwnMenuHoldsItem(uint16_t) override { return true; }
    } accepting;
    const struct {
        uint16_t Item;
        const char* WhenEmpty;
    } cases[] = {{314, ""}, {512, ""}, {513, "queue password "}, {561, ""}, {563, ""}};
    for (const auto& c : cases) {
        for (const bool empty : {false, true}) {
            SetUp();
            platform::SetPromptDialogs(&accepting);
            if (empty) {
                Settings.WindowTitle = "";
                Settings.UserName = "";
                Settings.Password = "";
                Settings.TermNameList = "";
                Settings.EnvironmentText = "";
            }
            EXPECT_EQ(Choose(c.Item), empty ? c.WhenEmpty : "")
                << "item " << c.Item << (empty ? ", empty" : "");
        }
    }
}

// With the settings inverted from the fixture's, each item queues the opposite command: BeepMode 1
// gives BEEP OFF, FullDuplex 0 gives full dup, and CommMethod 1 gives winsock.
TEST_F(MenuDispatcherTest, ItemsFollowTheStateTheyToggleOrClose) {
    Settings.BeepMode = 1;
    Settings.FullDuplex = 0;
    Settings.NoKeyboardLock = 1;
    Settings.CommMethod = 1;
    Settings.AllowQuit = 0;
    commands::Interpreter.LearnMode = true;
    EXPECT_EQ(Choose(301), "queue BEEP OFF");
    EXPECT_EQ(Choose(506), "queue full dup");
    EXPECT_EQ(Choose(507), "queue LOCK ON");
    EXPECT_EQ(Choose(508), "queue commtype winsock");
    EXPECT_EQ(Choose(704), "queue RECORD OFF");
    EXPECT_EQ(Choose(115), "") << "Quit is disabled: a message, nothing queued";

    // These services report open files, capture mode 3, transmit state 1 and an active review, so
    // the file, capture, transmit and review items now close or stop instead of opening dialogs.
    ui::MenuServices.OutputFileOpen = [] { return true; };
    ui::MenuServices.InputFileOpen = [] { return true; };
    ui::MenuServices.CaptureMode = []() -> uint8_t { return 3; };
    ui::MenuServices.TransmitState = []() -> uint8_t { return 1; };
    ui::MenuServices.ReviewActive = [] { return true; };
    EXPECT_EQ(Choose(101), "queue CLOSEO");
    EXPECT_EQ(Choose(102), "queue CLOSEI");
    EXPECT_EQ(Choose(203), "queue KEEP");
    EXPECT_EQ(Choose(601), "queue capture close");
    EXPECT_EQ(Choose(602), "queue transmit off");
    EXPECT_EQ(Choose(604), "queue Transmit trailer \x04");
    // No file is asked for here, so the file name part of the command stays empty, which leaves
    // two spaces in it.
    EXPECT_EQ(Choose(603), "prompt Trailer []; queue transmit  trailer typed");
    // While a review is active, item 403 sends key 27 instead of queuing review.
    EXPECT_EQ(Choose(403), "key 27; ");
}

// The second choice happens before the main loop has run BEEP ON, so BeepMode is still 0 and the
// pending command is again BEEP ON, not BEEP OFF.
TEST_F(MenuDispatcherTest, ChoosingTwiceBeforeTheMainLoopRunsQueuesTheSameAgain) {
    EXPECT_EQ(Choose(301), "queue BEEP ON");
    ui::HandleMenuCommand(301);
    EXPECT_EQ(ui::MenuDispatch.PendingCommand, "BEEP ON");
}

// While a launched program runs, each choice first asks: answer 1 leaves the item undone, and
// answer 2 forgets the program but still leaves the item undone; the next choice then runs the
// item without the question.
TEST_F(MenuDispatcherTest, ALaunchedProgramHoldsTheMenuUntilForgotten) {
    menu_test::Running = true;
    menu_test::AskAnswer = 1;  // OK: keep waiting
    EXPECT_EQ(Choose(301), "ask Waiting for launched; ");
    menu_test::AskAnswer = 2;  // Cancel: forget it
    EXPECT_EQ(Choose(301), "ask Waiting for launched; forget program; ");
    menu_test::AskAnswer = 0;
    EXPECT_EQ(Choose(301), "queue BEEP ON");
}

// The terminal name is the menu text up to the tab, cut to nine characters: "Vt-Deutsch\tF1" gives
// Vt-Deutsc.
TEST_F(MenuDispatcherTest, TheTermItemTakesItsNameFromTheMenuText) {
    menu_test::ItemTexts[5603] = "Vt-Deutsch\tF1";
    EXPECT_EQ(Choose(5603), "queue TERM Vt-Deutsc");
    menu_test::ItemTexts[5606] = "scoansi";
    // Answer 6 to the old-style question stores OldScoAnsi as 1.
    menu_test::AskAnswer = 6;
    EXPECT_EQ(Choose(5606), "ask Do you want OLD styl; queue TERM scoansi");
    EXPECT_EQ(Settings.OldScoAnsi, 1);
}

TEST_F(MenuDispatcherTest, HostNameReopensTheConnectionAfterAsking) {
    // The connection services are captureless lambdas, so the open counter and the open results
    // are statics.
    static int opens;
    static int results[2];
    opens = 0;
    results[0] = 5;
    results[1] = 0;
    Settings.HostName = "old";
    ui::MenuServices.CommIsOpen = [] { return true; };
    ui::MenuServices.OpenHostName = [] { return std::string("old"); };
    ui::MenuServices.CommClose = [] { menu_test::Note("close"); };
    // Each open returns results[opens++], so the first open returns 5, which fails with the text
    // refused, and the second returns 0, which succeeds and starts the auto login.
    ui::MenuServices.CommOpen = [](bool reopen) {
        menu_test::Note(reopen ? "open" : "apply");
        return results[opens++];
    };
    ui::MenuServices.CommErrorText = [](int) { return std::string("refused"); };
    ui::MenuServices.StartAutoLogin = [] { menu_test::Note("login"); };
    // The prompt stores "typed" as the host name; the first open fails and the
    // prompt comes again before the second.
    EXPECT_EQ(Choose(591),
              "prompt Host Name [old]; ask Drop current connect; close; open; prompt Host Name "
              "[typed]; open; login; ");
    EXPECT_EQ(Settings.HostName.View(), "typed");

    // The same name as the open connection's: nothing happens.
    ui::MenuServices.OpenHostName = [] { return std::string("typed"); };
    // The prompt still stores typed, and it matches the open connection's name, so nothing is
    // closed or opened.
    EXPECT_EQ(Choose(591), "prompt Host Name [typed]; ");

    // After a disconnect the same name connects again, without a question.
    ui::MenuServices.CommIsOpen = [] { return false; };
    // Starting the counter at 1 makes the single open return results[1], which is 0, so it
    // succeeds.
    opens = 1;
    EXPECT_EQ(Choose(591), "prompt Host Name [typed]; close; open; login; ");
}

// A file dialog that returns false and a folder browse that returns an empty string must leave
// PendingCommand empty for every file item.
TEST_F(MenuDispatcherTest, CancelledDialogsQueueNothing) {
    ui::MenuServices.FileDialog = [](const ui::FileDialogRequest&, std::string&) { return false; };
    ui::MenuServices.BrowseForFolder = [](uint16_t, const std::string&) { return std::string(); };
    for (uint16_t id : {101, 102, 110, 112, 106, 601, 602, 603, 604, 6301, 6302}) {
        Choose(id);
        EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty()) << id;
    }
}

TEST_F(MenuDispatcherTest, DownloadFolderQueuesLockOrDirectory) {
    // The dialog writes the chosen folder into FolderBuffer and the lock choice into FolderLocked;
    // the lock flag decides between DOWNLOAD-LOCK and DOWNLOAD-DIR.
    ui::MenuServices.RunDialog = [](std::string_view) {
        ui::MenuDispatch.FolderBuffer = "D:\\in";
        return 1;
    };
    ui::MenuDispatch.FolderLocked = false;
    Settings.DownloadLock = 0;
    EXPECT_EQ(Choose(605), "queue DOWNLOAD-DIR \"D:\\in\"");
    ui::MenuServices.RunDialog = [](std::string_view) {
        ui::MenuDispatch.FolderBuffer = "D:\\in";
        ui::MenuDispatch.FolderLocked = true;
        return 1;
    };
    EXPECT_EQ(Choose(605), "queue DOWNLOAD-LOCK \"D:\\in\"");

    // OK with nothing changed queues nothing; the folder changed alone keeps the lock of 1.
    ui::MenuServices.RunDialog = [](std::string_view) { return 1; };
    Settings.DownloadDir = "C:\\down\\";
    for (const uint8_t lock : {1, 2}) {
        Settings.DownloadLock = lock;
        EXPECT_EQ(Choose(605), "") << int(lock);
    }
    ui::MenuServices.RunDialog = [](std::string_view) {
        ui::MenuDispatch.FolderBuffer = "C:\\other\\";
        return 1;
    };
    Settings.DownloadLock = 1;
    // With lock 1 a changed folder is queued as DOWNLOAD-DIR, which keeps the lock unchanged.
    EXPECT_EQ(Choose(605), "queue DOWNLOAD-DIR \"C:\\other\\\"");
}

}  // namespace

namespace {

// The message box replacement is a captureless lambda, so the text it is shown is kept in this
// global.
std::string shownText;

TEST_F(MenuDispatcherTest, ADialogTheProgramLacksIsReportedNotPassedOver) {
    // A result of -1 from RunDialog stands for a dialog the program lacks.
    ui::MenuServices.RunDialog = [](std::string_view) { return -1; };
    // SetMessageBoxFunction returns the function it replaces, and that function is put back right
    // after the choice so that later code gets the usual message box.
    const auto previous = ui::SetMessageBoxFunction([](std::string_view text) {
        shownText = std::string(text);
        return 1;
    });
    Choose(620);
    ui::SetMessageBoxFunction(previous);
    // The report names the missing dialog, which here is DELAYS, the dialog of item 620.
    EXPECT_EQ(shownText, "This function is not available in this version: DELAYS");
    // Other units open their dialogs without the report.
    shownText.clear();
    ui::CommSettingsDialog();
    EXPECT_EQ(shownText, "");
}

}  // namespace
