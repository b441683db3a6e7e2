// The text console's engines as the program composes them: the viewer, the
// screen-area writers and PICK, the file engines, the directory lister and
// the COLOR, KEYS and INTERPRET screens, seen on the screen at the moment
// they wait for the user.
#include "commands/text_console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command_test_fixture.h"
#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/console_screens.h"
#include "commands/directory_lister.h"
#include "commands/file_engines.h"
#include "commands/function_prompt.h"
#include "commands/host_files.h"
#include "commands/screen_area_writers.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/text_viewer.h"
#include "console/console_primitives.h"
#include "console/screen_buffer.h"
#include "emulation/input/macros.h"

namespace {

namespace fs = std::filesystem;
using command_test::Messages;
using commands::FunctionCall;
using commands::Interpreter;
using commands::TextConsolePort;

std::vector<std::string> Written;
std::vector<std::vector<std::string>> Shots;  // window rows at each wait
std::vector<std::string> EditAnswers;
std::string MenuAnswer;

std::string WindowRow(int32_t row) {
    std::u16string w = console::ReadWindowChars(row, 1, console::ConsoleLayer.ScreenWidth, false);
    std::string s;
    for (char16_t c : w) s.push_back(c < 0x80 ? static_cast<char>(c) : '#');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Where the menu answer stands among the listing's cells (rows from 4, cells
// of 26 columns), as the real menu would tell; -1 when it is not there.
void FindMenuAnswer(int32_t& column, int32_t& row) {
    column = row = -1;
    for (int32_t r = 4; r <= console::ConsoleLayer.ScreenRows && !MenuAnswer.empty(); ++r) {
        const std::string text = WindowRow(r);
        for (size_t at = text.find(MenuAnswer); at != std::string::npos;
             at = text.find(MenuAnswer, at + 1)) {
            if (at % 26 != 1) continue;
            column = static_cast<int32_t>(at / 26);
            row = r - 4;
            return;
        }
    }
}

void Shoot() {
    std::vector<std::string> rows;
    for (int32_t r = 1; r <= console::ConsoleLayer.ScreenRows; ++r) rows.push_back(WindowRow(r));
    Shots.push_back(rows);
}

class TextConsole : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        folder = fs::temp_directory_path() / ("vz_text_console_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        Written.clear();
        Shots.clear();
        EditAnswers.clear();
        MenuAnswer = "\x1b";
        auto& s = commands::CommandServices;
        s.OutputFileOpen = [] { return true; };
        s.WriteOutputLine = [](bool printer, std::string_view text, uint8_t) {
            Written.push_back((printer ? "P:" : "") + std::string(text));
            return true;
        };
        TextConsolePort.EditLine = [](int32_t) {
            Shoot();
            if (EditAnswers.empty()) return std::string("X");
            std::string a = EditAnswers.front();
            EditAnswers.erase(EditAnswers.begin());
            return a;
        };
        TextConsolePort.MenuSelect = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, bool, std::string& choice, int32_t& pickColumn,
                                        int32_t& pickRow) {
            FindMenuAnswer(pickColumn, pickRow);
            Shoot();
            choice = MenuAnswer;
            MenuAnswer = "\x1b";
            return true;
        };
        TextConsolePort.PrintText = [](std::string_view bytes, uint8_t) {
            Written.push_back("P:" + std::string(bytes));
            return true;
        };
    }
    void TearDown() override {
        commands::ResetFileEngines();
        fs::remove_all(folder);
        ComposedCommands::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    fs::path folder;
};

TEST_F(TextConsole, ViewerShowsATopicAndPicksFromTheIndex) {
    Write("help.hlp",
          "intro\n~INDEX\nDIAL\nTYPE\n~DIAL\nDials\x01 a number\n\n~TYPE\nShows a file\n");
    FunctionCall call("HELP");
    EditAnswers = {"", ""};
    console::PutKeyEntry(13);  // the end of the topic waits for Enter
    ASSERT_TRUE(commands::ViewTextFile(call, Path("help.hlp"), "DIAL", 3));
    ASSERT_GE(Shots.size(), 1u);
    EXPECT_EQ(Shots[0][0], "DIAL");
    EXPECT_EQ(Shots[0][1], "Dials 01 a number");
    EXPECT_EQ(Shots[0][2], "");  // an empty line shows one blank
    EXPECT_FALSE(console::ConsoleLayer.DirectWrite);

    // From the index a pick shows that topic next.
    Shots.clear();
    MenuAnswer = "TYPE";
    EditAnswers = {"", ""};
    console::PutKeyEntry(13);
    ASSERT_TRUE(commands::ViewTextFile(call, Path("help.hlp"), "INDEX", 3));
    ASSERT_GE(Shots.size(), 2u);
    EXPECT_EQ(Shots[0][1], "DIAL");  // the menu ran over the shown index
    EXPECT_EQ(Shots[1][0], "TYPE");
    EXPECT_EQ(Shots[1][1], "Shows a file");

    Messages.clear();
    FunctionCall missing("TYPE");
    EXPECT_FALSE(commands::ViewTextFile(missing, Path("none.txt"), "", 0));
    EXPECT_EQ(Messages, std::vector<std::string>{"FILE NOT FOUND: " + Path("none.txt")});
}

TEST_F(TextConsole, ViewerPagesAndCancels) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
    Write("long.txt", text);
    FunctionCall call("TYPE");
    EditAnswers = {"print", "", "x"};
    commands::ViewTextFile(call, Path("long.txt"), "", 0);
    // A page of 23 rows, PRINT asks again, Enter shows the next page, X ends.
    ASSERT_EQ(Shots.size(), 3u);
    EXPECT_EQ(Shots[0][22], "line 23");
    EXPECT_EQ(Shots[2][0], "line 24");
    EXPECT_EQ(Written.size(), 24u);
    EXPECT_EQ(Written[0], "P:line 1" + std::string(74, ' ') + "\r\n");
}

TEST_F(TextConsole, ScreenAreasPickAndNumberFields) {
    Feed("\x1b[1;1HItem one    12.50CR\r\nItem two    .5\r\nItem three  ABC");
    FunctionCall pick("PICK");
    ASSERT_TRUE(commands::PickColumns(pick, "1 10 1 3 A 13 20 1 3 N"));
    EXPECT_EQ(Written, (std::vector<std::string>{"\"Item one\",-12.50\r\n", "\"Item two\",0.5\r\n",
                                                 "\"Item three\",0\r\n"}));
    Written.clear();
    ASSERT_TRUE(commands::PickColumns(pick, "13 20 1 1 -"));
    EXPECT_EQ(Written, std::vector<std::string>{"12.50\r\n"});

    const std::vector<std::pair<const char*, const char*>> bad = {
        {"1 200 1 3 A", "INVALID FUNCTION C8"},
        {"1 10 0 3 A", "INVALID FUNCTION 00"},
        {"1 10 1 3 Q", "BAD COLUMN TYPE: Q"},
    };
    for (auto& [columns, message] : bad) {
        Messages.clear();
        FunctionCall call("PICK");
        EXPECT_FALSE(commands::PickColumns(call, columns)) << columns;
        EXPECT_EQ(Messages, std::vector<std::string>{message}) << columns;
    }

    const std::vector<std::tuple<const char*, char, const char*>> numbers = {
        {"12.50CR", 'N', "-12.50"}, {"12.50CR", '-', "12.50"}, {".5", 'N', "0.5"},
        {"ABC", 'N', "0"},          {"(0.00)", 'N', "0.00"},   {"1,234.5-", 'N', "-1234.5"},
        {"7", '-', "-7"},
    };
    for (auto& [text, sign, want] : numbers)
        EXPECT_EQ(commands::FormatNumberField(text, sign), want) << text;

    // Rows to the host joined by CR; a host's rectangle is clipped.
    ASSERT_TRUE(commands::ScreenAreaToSendText("1 8 1 200"));
    EXPECT_EQ(Interpreter.PendingSendText.substr(0, 17), u"Item one\rItem two");
    EXPECT_FALSE(commands::ScreenAreaToSendText("1 x"));
    FunctionCall keep("KEEP");
    commands::CommandServices.OutputFileOpen = [] { return false; };
    Messages.clear();
    EXPECT_FALSE(commands::ScreenAreaToOutput(keep, "", false, true, true));
    EXPECT_EQ(Messages, std::vector<std::string>{"NO OUTPUT FILE OPEN"});
}

TEST_F(TextConsole, FileEngines) {
    Write("a.txt", std::string(5000, 'a'));
    FunctionCall copy("COPY/S");
    ASSERT_TRUE(commands::CopyFileCommand(copy, Path("a.txt"), Path("b.txt"), true, 0));
    EXPECT_EQ(copy.Reply.View(), "00");
    EXPECT_EQ(fs::file_size(Path("b.txt")), 5000u);

    // A missing source leaves no target; a short write fails and says so.
    FunctionCall missing("COPY");
    EXPECT_FALSE(commands::CopyFileCommand(missing, Path("none"), Path("c.txt"), false, 0));
    EXPECT_FALSE(fs::exists(Path("c.txt")));
    EXPECT_EQ(Messages, std::vector<std::string>{"CAN'T COPY FILE"});
    commands::FileEngines.Write = [](std::FILE*, const uint8_t*, size_t n) { return n / 2; };
    FunctionCall full("COPY/S");
    EXPECT_FALSE(commands::CopyFileCommand(full, Path("a.txt"), Path("d.txt"), true, 0));
    EXPECT_EQ(full.Reply.View(), "01");
    EXPECT_FALSE(fs::exists(Path("d.txt")));
    commands::ResetFileEngines();

    FunctionCall print("PRINTFILE");
    Written.clear();
    ASSERT_TRUE(commands::CopyFileCommand(print, Path("a.txt"), "wprn", false, 0));
    EXPECT_EQ(Written.size(), 20u);  // blocks of 250 to the printer

    Messages.clear();
    FunctionCall rename("RENAME");
    EXPECT_FALSE(commands::RenameFileCommand(rename, Path("a.txt"), Path("b.txt")));
    EXPECT_EQ(Messages, std::vector<std::string>{"FILE EXISTS:" + Path("b.txt")});
    EXPECT_TRUE(commands::RenameFileCommand(rename, Path("a.txt"), Path("e.txt")));
    FunctionCall del("DELETE/S");
    EXPECT_TRUE(commands::DeleteFileCommand(del, Path("e.txt"), 2));
    EXPECT_EQ(del.Reply.View(), "00");
    EXPECT_FALSE(commands::DeleteFileCommand(del, Path("e.txt"), 2));
    EXPECT_EQ(del.Reply.View(), "01");
}

// The commands reach the engines through the interpreter; their lines are
// upper-cased, so the files sit in the current folder under upper-case names.
TEST_F(TextConsole, CommandsRunTheConsoleEngines) {
    struct Restore {
        fs::path folder = fs::current_path();
        std::string help = commands::SettingsFile.HelpFileName;
        ~Restore() {
            fs::current_path(folder);
            commands::SettingsFile.HelpFileName = help;
        }
    } restore;
    fs::current_path(folder);
    Write("NOTES.TXT", "caf\xc3\xa9\r\n");
    Write("help.hlp", "~INDEX\nDIAL\n~DIAL\nDials a number\n~END\n");
    fs::create_directory(folder / "SUB");
    commands::SettingsFile.HelpFileName = Path("help.hlp");
    Feed("\x1b[1;1HItem 12.50\r\nNext 3");

    struct Case {
        const char* line;
        std::vector<std::string> edits;  // answers at the line prompts
        bool succeeds;
        const char* firstRow;  // of the first screen shown, "" for none
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"HELP DIAL", {"", ""}, true, "DIAL", {}},
        {"HELP", {""}, true, "HELP SCREEN", {}},
        // UTF-8 shows one character for the two bytes; the code pages two.
        {"TYPE /U NOTES.TXT", {"", ""}, true, "caf#", {}},
        {"TYPE NOTES.TXT", {"", ""}, true, "caf##", {}},
        {"TYPE /I NOTES.TXT", {"", ""}, true, "caf##", {}},
        {"TYPE /U", {}, false, "", {}},
        {"TYPE", {}, false, "", {}},
        {"PICK 1 4 1 2 A 6 10 1 2 N", {}, true, "", {"\"Item\",12.50\r\n", "\"Next\",3\r\n"}},
        {"PICK 1 4 1 2 Q", {}, false, "", {}},
        {"KEEP 1 4 1 2", {}, true, "", {"Item\r\n", "Next\r\n"}},
        {"KEEP/N 6 7 1 1", {}, true, "", {"12"}},
        {"KEEP 1 X", {}, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Shots.clear();
        Written.clear();
        EditAnswers = c.edits;
        console::PutKeyEntry(13);  // the end of a topic waits for Enter
        ASSERT_EQ(commands::ExecuteFunction(c.line), 0u);
        EXPECT_EQ(commands::Interpreter.FunctionSucceeded, c.succeeds);
        if (*c.firstRow != '\0') {
            ASSERT_FALSE(Shots.empty());
            EXPECT_EQ(Shots[0][0].substr(0, std::string(c.firstRow).size()), c.firstRow);
        } else {
            EXPECT_TRUE(Shots.empty());
        }
        EXPECT_EQ(Written, c.written);
        console::ResetKeyQueue();
    }

    // DIR shows the folder; DIR/S answers with the pick.
    Shots.clear();
    MenuAnswer = "NOTES.TXT";
    ASSERT_EQ(commands::ExecuteFunction("DIR/S *"), 0u);
    ASSERT_EQ(Shots.size(), 1u);
    EXPECT_EQ(Shots[0][0].rfind("Directory of ", 0), 0u);
    const std::string reply(commands::Interpreter.FunctionReply.View());
    EXPECT_EQ(reply.substr(reply.size() - 9), "notes.txt") << reply;
    ASSERT_EQ(commands::ExecuteFunction("DIR *"), 0u);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);

    // DELETE erases files only; the folder stays.
    ASSERT_EQ(commands::ExecuteFunction("DELETE/S SUB"), 0u);
    EXPECT_EQ(commands::Interpreter.FunctionReply.View(), "01");
    EXPECT_TRUE(fs::is_directory(folder / "SUB"));
    Messages.clear();
    ASSERT_EQ(commands::ExecuteFunction("DELETE NONE.TXT"), 0u);
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Messages, std::vector<std::string>{"UNABLE TO DELETE: NONE.TXT"});
}

TEST_F(TextConsole, DirectoryListerLayoutAndPick) {
    const std::vector<std::pair<int64_t, const char*>> numbers = {{0, "0"},
                                                                  {999, "999"},
                                                                  {1000, "1,000"},
                                                                  {1200000, "1,200,000"},
                                                                  {1234567890, "1234,567,890"},
                                                                  {-1, "-1"}};
    for (auto& [v, text] : numbers) EXPECT_EQ(commands::ListingNumber(v), text);
    EXPECT_EQ(commands::ListingCellsPerRow(80), 3);
    EXPECT_EQ(commands::ListingCellsPerRow(20), 1);

    Write("small.txt", "x");
    Write("AVeryLongFileNameIndeed.txt", std::string(1200, 'y'));
    fs::create_directory(folder / "sub");
    // The pick shows 13 characters of the long name; it maps to the whole.
    MenuAnswer = "AVeryLongFile";
    std::string picked;
    commands::ShowDirectory(folder.string() + "/*", picked);
    EXPECT_EQ(picked, fs::path(folder.string() + "/").string() + "averylongfilenameindeed.txt");
    ASSERT_EQ(Shots.size(), 1u);
    EXPECT_EQ(Shots[0][0].rfind("Directory of ", 0), 0u);
    EXPECT_EQ(Shots[0][2], "#" + std::string(24, '#') + "#" + "#" + std::string(24, '#') + "#" +
                               "#" + std::string(24, '#') + "#");
    // Three cells a row: each name (a long one cut to 13), its size or
    // <DIR>; a last row is filled with empty cells.
    const std::string& cells = Shots[0][3];
    EXPECT_NE(cells.find("#AVeryLongFile      1,200#"), std::string::npos) << cells;
    EXPECT_NE(cells.find("#small.txt              1#"), std::string::npos) << cells;
    EXPECT_EQ(Shots[0][4], "#sub\\               <DIR>##" + std::string(24, ' ') + "##" +
                               std::string(24, ' ') + "#");
    EXPECT_EQ(commands::ListingNumber(50496921600), "50496,921,600");

    // Nothing matches: the status row says so and nothing is picked.
    std::vector<std::string> status;
    static std::vector<std::string>* statusOut;
    statusOut = &status;
    TextConsolePort.ShowStatusMessage = [](std::string_view t) { statusOut->emplace_back(t); };
    commands::ShowDirectory(folder.string() + "/*.none", picked);
    EXPECT_TRUE(picked.empty());
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].rfind("NO FILES: ", 0), 0u);
}

TEST_F(TextConsole, ColorKeysAndInterpretScreens) {
    // COLOR: entry 3 gets the code 071; Enter leaves.
    const auto saved = console::ConsoleLayer.AttrColorMap;
    TypeText("3071\r");
    ASSERT_EQ(commands::ExecuteFunction("COLOR"), 0u);
    EXPECT_EQ(console::ConsoleLayer.AttrColorMap[3], 0x071);
    console::ConsoleLayer.AttrColorMap = saved;
    // "M" loads the monochrome defaults (written with bit 7 as blink) in the
    // words of the mode in use; "P" moves the map to the full palette, where
    // blink has a bit of its own.
    struct ColourCase {
        uint8_t mode;
        const char* keys;
        uint16_t expected;  // entry 2 (bold blink normal) afterwards
        uint8_t modeAfter;
    } colourCases[] = {
        {2, "M\r", 0x087, 2},
        {5, "M\r", 0x107, 5},
        {2, "P\r", 0x107, 5},
    };
    for (const ColourCase& c : colourCases) {
        SCOPED_TRACE(std::string(c.keys, 1) + " in mode " + std::to_string(c.mode));
        console::SetAttributeMode(c.mode);
        console::ConsoleLayer.AttrColorMap[2] = 0x087;
        TypeText(c.keys);
        ASSERT_EQ(commands::ExecuteFunction("COLOR"), 0u);
        EXPECT_EQ(console::ConsoleLayer.AttrColorMap[2], c.expected);
        EXPECT_EQ(console::ConsoleScreen.AttributeMode, c.modeAfter);
    }
    console::SetAttributeMode(console::ConsoleScreenState{}.AttributeMode);
    console::ConsoleLayer.AttrColorMap = saved;
    EXPECT_EQ(commands::ColorEntryDescription(0, true), " normal");
    EXPECT_EQ(commands::ColorEntryDescription(15, false), " 1/2 blink reverse underlined");

    // KEYS: the family's keys and the defined ones on the local screen.
    commands::ExecuteFunction("DEFINE A hi|");
    static std::vector<std::string> rows;
    rows.clear();
    TextConsolePort.GetKey = [] {
        for (int32_t r = 1; r <= 24; ++r) rows.push_back(TrimmedRow(r));
        return static_cast<uint16_t>(27);
    };
    TextConsolePort.KeyReady = [] { return true; };  // the key above comes at once
    ASSERT_EQ(commands::ExecuteFunction("KEYS"), 0u);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "SYSTEM DEFINED KEYS (may be superseded by user keys) : VT220");
    const auto user = std::find(rows.begin(), rows.end(), "USER DEFINED KEYS");
    ASSERT_NE(user, rows.end());
    EXPECT_EQ(*(user + 1), "A    hi|");

    // INTERPRET: the waiting bytes, control bytes by value.
    rows.clear();
    TextConsolePort.WaitingBytes = [] { return std::string("\0\0ab\x1b[m", 7); };
    commands::Settings.InterpretMode = 0;
    ASSERT_EQ(commands::ExecuteFunction("INTERPRET"), 0u);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "INTERPRET SCREEN");
    EXPECT_EQ(rows[1], "ab 1B[m");
}

// A macro's text and a setting's show each character in the cells the host screen gives it,
// on a UTF-8 host and on a code-page one alike: a double-width one with its filler, one past
// the BMP as its two halves (U+FFFD in one cell when it is narrow), never as its bytes.
TEST_F(TextConsole, KeysAndHelpScreensShowTextAsItsCharacters) {
    const std::u16string shown =
        u"A    \u00E9\u20AC\u03A9\u65E5\u200B\u672C\u200B"
        u"\U0001F600\uFFFDx|";
    static std::u16string keyRow;
    TextConsolePort.KeyReady = [] { return true; };
    TextConsolePort.GetKey = [] {
        for (int32_t r = 1; r <= 24; ++r)
            if (console::ReadWindowChars(r, 1, 2, false) == u"A ")
                keyRow = console::ReadWindowChars(r, 1, 80, false);
        return static_cast<uint16_t>(27);
    };
    static std::u16string inputField;
    TextConsolePort.EditLine = [](int32_t) {
        inputField = console::ReadWindowChars(14, 7, 36, false);
        return std::string();
    };
    for (const uint32_t page : {0x40000u, 1252u}) {
        SCOPED_TRACE(page);
        commands::Settings.CharsetKind = commands::kGSetCodePage;
        commands::Settings.CodePage.Set(page);
        ASSERT_EQ(commands::ExecuteFunction(
                      "DEFINE A \xC3\xA9\xE2\x82\xAC\xCE\xA9\xE6\x97\xA5\xE6\x9C\xAC"
                      "\xF0\x9F\x98\x80\xF0\x9D\x90\x80x|"),
                  0u);
        keyRow.clear();
        ASSERT_EQ(commands::ExecuteFunction("KEYS"), 0u);
        EXPECT_EQ(keyRow.substr(0, shown.size()), shown);

        // The input file's field holds 24 cells: a pair that would pass its end is left out
        // whole, and the words after the field stay.
        commands::HostFiles.InputFileName =
            "\xF0\x9F\x98\x80" + std::string(21, 'n') + "\xF0\x9F\x98\x80";
        commands::FunctionPrompt(0);
        EXPECT_EQ(inputField, u"\U0001F600" + std::u16string(21, u'n') + u" Closei");
    }
    commands::ResetHostFiles();
}

// Whether the window cell holds the highlight of the help screen's values.
bool Highlighted(int32_t row, int32_t column) {
    uint32_t cell = 0;
    console::ReadWindowCells(row, column, 1, &cell);
    return console::CellAttr(cell) == console::ConsoleLayer.AttrColorMap[4];
}

TEST_F(TextConsole, HelpScreenShowsFilesTimeOutTransmitCaptureAndHostType) {
    auto& f = commands::HostFiles;
    f.InputFileName = "IN.TXT";
    f.OutputFileName = "OUT.TXT";
    f.TransmitActive = true;
    f.CaptureMode = 1;
    f.CaptureFixedWidth = true;
    commands::Settings.HostType = 3;  // IRX
    static std::vector<std::vector<bool>> marks;
    marks.clear();
    TextConsolePort.EditLine = [](int32_t) {
        Shoot();
        // Timeout, Transmit on, Capture long, IRX, then VRX.
        marks.push_back({Highlighted(16, 10), Highlighted(16, 32), Highlighted(16, 29),
                         Highlighted(20, 66), Highlighted(21, 66)});
        if (EditAnswers.empty()) return std::string("X");
        std::string a = EditAnswers.front();
        EditAnswers.erase(EditAnswers.begin());
        return a;
    };
    EditAnswers = {"TIMEOUT 25", "VRX", ""};
    commands::FunctionPrompt(0);
    ASSERT_EQ(Shots.size(), 3u);
    EXPECT_EQ(Shots[0][7].substr(73, 5), "    0");
    EXPECT_EQ(Shots[1][7].substr(73, 5), "   25");
    // The file names are blanked up to the words after them, which stay whole.
    EXPECT_EQ(Shots[0][13].substr(6, 30), "IN.TXT" + std::string(18, ' ') + "Closei");
    EXPECT_EQ(Shots[0][13].substr(50), "OUT.TXT" + std::string(10, ' ') + "Closeo");
    // The choices of rows 10 and 21 are written over their own words.
    EXPECT_EQ(Shots[0][9].substr(66), "Width 80/132");
    EXPECT_EQ(Shots[0][20].substr(36, 20), " Full dup/Half dup  ");
    EXPECT_EQ(marks[0], (std::vector<bool>{true, true, false, true, false}));
    EXPECT_EQ(marks[2], (std::vector<bool>{true, true, false, false, true}));
    commands::ResetHostFiles();
}

// Long file names are cut at their fields: the words after them and the
// next row stay as they are.
TEST_F(TextConsole, HelpScreenCutsLongFileNamesAtTheirFields) {
    auto& f = commands::HostFiles;
    TextConsolePort.EditLine = [](int32_t) {
        Shoot();
        return std::string();
    };
    f.InputFileName = "IN.TXT";
    f.OutputFileName = "OUT.TXT";
    commands::FunctionPrompt(0);
    f.InputFileName = "C:\\SOME\\DEEP\\FOLDER\\OF\\INPUT\\FILES\\IN.TXT";
    f.OutputFileName = "C:\\ANOTHER\\DEEP\\FOLDER\\OUTPUT.TXT";
    commands::FunctionPrompt(0);
    ASSERT_EQ(Shots.size(), 2u);
    EXPECT_EQ(Shots[1][13], "Openi " + f.InputFileName.substr(0, 24) + "Closei    Openo[/n] " +
                                f.OutputFileName.substr(0, 17) + "Closeo");
    EXPECT_EQ(Shots[1][14], Shots[0][14]);
    commands::ResetHostFiles();
}

TEST_F(TextConsole, HelpScreenShowsTheFolderNameWhole) {
    const fs::path named = folder / "\xC3\xA9t\xC3\xA9";
    fs::create_directory(named);
    const fs::path previous = fs::current_path();
    fs::current_path(named);
    static std::u16string shown;
    TextConsolePort.EditLine = [](int32_t) {
        shown = console::ReadWindowChars(2, 45, 200, false);
        return std::string();
    };
    commands::FunctionPrompt(0);
    fs::current_path(previous);
    EXPECT_EQ(shown.substr(0, shown.find(u' ')), commands::Utf8ToWide(named.string()));
}

// The tab stops the help screen lists are those TAB set: a refused number shows nothing.
TEST_F(TextConsole, HelpScreenListsTheTabStopsSet) {
    EditAnswers = {"TAB 0 -1 2147483648 300", "TAB 9 -17 25", ""};
    commands::FunctionPrompt(0);
    ASSERT_EQ(Shots.size(), 3u);
    EXPECT_EQ(Shots[1][10].substr(0, 43), Shots[0][10].substr(0, 43));
    EXPECT_EQ(Shots[1][10].size(), 43u) << Shots[1][10];
    EXPECT_EQ(Shots[2][10].substr(43), " 9 25");
    EXPECT_EQ(commands::Settings.TabStops[2], 0);
}

TEST_F(TextConsole, HelpScreenRepaintsAValueOrEndsAfterAScreenCommand) {
    commands::Settings.SerialBaud.Set(2400);
    EditAnswers = {"BAUD 9600", "NOSUCH", ""};
    commands::FunctionPrompt(0);
    ASSERT_EQ(Shots.size(), 3u);
    EXPECT_EQ(Shots[0][0].substr(0, 11), "HELP SCREEN");
    EXPECT_EQ(Shots[0][0].substr(11, 10), std::string(10, '-'));
    EXPECT_EQ(Shots[0][18].substr(0, 12), "Baud   2400 ");
    EXPECT_EQ(Shots[1][18].substr(0, 12), "Baud   9600 ");
    EXPECT_EQ(Shots[0][22], "FOR A LIST OF SPECIAL KEYS, TYPE \"KEYS\"");
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.back(), "Unknown function");
    EXPECT_FALSE(console::ConsoleLayer.DirectWrite);

    // A command that fails after its own screen ended leaves the prompt
    // asking on its screen, drawn again.
    Shots.clear();
    EditAnswers = {"TERM NOSUCHTYPE", ""};
    commands::FunctionPrompt(0);
    ASSERT_EQ(Shots.size(), 2u);
    EXPECT_EQ(Shots[1][0].substr(0, 11), "HELP SCREEN");
    EXPECT_EQ(Shots[1][18].substr(0, 4), "Baud");

    // COLOR ends the prompt once its own screen is left.
    Shots.clear();
    EditAnswers = {"COLOR", "never asked"};
    console::PutKeyEntry(13);
    commands::FunctionPrompt(0);
    EXPECT_EQ(Shots.size(), 1u);
}

}  // namespace

namespace {

// Every command word of the composed program reaches a handler of its own.
TEST(ComposedCommandTable, EveryCommandHasAHandler) {
    std::vector<std::string> missing;
    // The rows between the two guards.
    for (int i = 1; i <= commands::FunctionCount; ++i)
        if (const auto& entry = commands::FunctionTable[static_cast<size_t>(i)];
            commands::CommandHandlers.ByCode[static_cast<size_t>(entry.Code)] ==
            commands::CommandNotBuiltYet)
            missing.emplace_back(entry.Name);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
