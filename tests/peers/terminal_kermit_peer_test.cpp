// The terminal's own Kermit through the composed program's commands against
// a C-Kermit server on a pseudo-terminal: KSND and KRCV move files, KCOMMAND
// lists a folder, changes to another, shows a file and ends the server; the
// status box is read back by its cells while a transfer runs; a received
// picture goes to the picture loader and "LPT:" to the printer file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../common/peer_required.h"
#include "../console/fake_console_window.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/text/utf8.h"
#include "emulation/text/charsets.h"
#include "kermit_peer.h"
#include "peer_support.h"
#include "printing/engine/recording_device.h"
#include "printing/pictures/background_picture.h"
#include "printing/print_interface.h"
#include "transfer/host_link.h"
#include "transfer/kermit/terminal_kermit.h"
#include "transfer/transfer_interface.h"
#include "ui/message_box.h"

namespace {

std::u16string RowText(int32_t row, int32_t column = 1, int32_t count = 80) {
    std::vector<uint32_t> cells(static_cast<size_t>(count), 0u);
    console::ReadCells(row, column, count, cells.data());
    std::u16string text;
    for (uint32_t c : cells) text += console::CellChar(c);
    return text;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// The screen's text as UTF-8, for a failure's message.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) console::AppendUtf8(c, out);
    return out;
}

std::u16string Screen() {
    std::u16string all;
    for (int32_t row = 1; row <= 24; ++row) all += RowText(row) + u"\n";
    return all;
}

// The host link with the screen rows of the status box kept as they were
// when the last packet went out while the box was open.
class BoxWatchingLink final : public transfer::HostLink {
  public:
    explicit BoxWatchingLink(transfer::HostLink& inner) : inner_(inner) {}
    void Poll() override { inner_.Poll(); }
    bool ByteReady() override { return inner_.ByteReady(); }
    int ReadByte() override { return inner_.ReadByte(); }
    uint32_t BytesWaiting() override { return inner_.BytesWaiting(); }
    bool Unread(uint32_t count) override { return inner_.Unread(count); }
    bool Send(const uint8_t* bytes, size_t length) override {
        if (transfer::terminal_kermit::Kermit.BoxOpen) {
            box.clear();
            for (int32_t row = 1; row <= 10; ++row) box.push_back(RowText(row));
        }
        return inner_.Send(bytes, length);
    }
    void SendBreak() override {}
    void WaitForInput(uint32_t ms) override { inner_.WaitForInput(ms); }
    std::vector<std::u16string> box;

  private:
    transfer::HostLink& inner_;
};

std::vector<std::string> boxes;
int RecordBox(std::string_view text) {
    boxes.emplace_back(text);
    return ui::MessageBoxOk;
}

class TerminalKermit : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kermit_peer::Installed()) VZ_SKIP_WITHOUT_PEER("C-Kermit is not installed");
        commands::ResetSettingsToDefaults();
        console_test::ResetConsoleForTest(window);
        app::ComposeProgram();
        transfer::InitKermit();
        commands::Settings.DownloadLock = 1;
        commands::Settings.DownloadDir = mine.path() + "/";
    }
    void TearDown() override {
        transfer::SetHostLink(nullptr);
        ui::SetMessageBoxFunction(nullptr);
        console::SetScreenWindow(nullptr);
        commands::ResetSettingsToDefaults();
    }
    std::string Run(const std::string& line) {
        // The server drops what arrives while it returns to waiting for a
        // command, as a host does after each transaction: a person typing the
        // next command never meets that, a test must wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        commands::ExecuteFunction(line);
        return std::string(commands::Interpreter.FunctionReply.View());
    }

    console_test::FakeConsoleWindow window;
    peers::TempDir mine;
    peers::TempDir theirs;
};

TEST_F(TerminalKermit, CommandsAgainstAKermitServer) {
    std::string sent;
    for (int i = 0; i < 6000; ++i) sent += char((i * 131) >> 2);
    std::ofstream(mine.path() + "/up.bin", std::ios::binary) << sent;
    std::string served;
    for (int i = 0; i < 9000; ++i) served += char(i % 7 == 0 ? 0 : (i * 37) >> 1);
    std::ofstream(theirs.path() + "/served.bin", std::ios::binary) << served;
    std::filesystem::create_directory(theirs.path() + "/sub");
    std::ofstream(theirs.path() + "/sub/note.txt") << "a note from the host\n";

    kermit_peer::Peer server({"-i", "-C", "set file names literal, server, exit"}, theirs.path());
    BoxWatchingLink link(server.Link());
    transfer::SetHostLink(&link);

    // Sending: the box shows the file and the counters while packets go.
    const std::u16string blankCorner = RowText(1, 9, 1);
    EXPECT_EQ(Run("KSND/S " + mine.path() + "/up.bin"), "00");
    ASSERT_EQ(link.box.size(), 10u);
    EXPECT_EQ(link.box[0].substr(8, 1), u"\u250C");
    EXPECT_EQ(link.box[0].substr(69, 1), u"\u2510");
    EXPECT_EQ(link.box[9].substr(8, 1), u"\u2514");
    EXPECT_EQ(link.box[1].substr(10, 28), u" Sending file up.bin as up.b");
    EXPECT_EQ(link.box[3].substr(10, 25), u"Packets transferred     =");
    EXPECT_EQ(link.box[5].substr(10, 36), u"File size               =  6000 Byte");
    EXPECT_EQ(link.box[6].substr(10, 25), u"Bytes transferred       =");
    EXPECT_NE(link.box[3].substr(36, 12), std::u16string(12, u' '));
    // Closed again: the cells under it are back.
    EXPECT_EQ(RowText(1, 9, 1), blankCorner);
    std::ifstream got(theirs.path() + "/up.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), sent);
    // A long name found by a pattern goes whole.
    const std::string longName = "a-file-named-longer-than-twenty-characters.dat";
    std::ofstream(mine.path() + "/" + longName) << "long";
    EXPECT_EQ(Run("KSND/S " + mine.path() + "/*.dat"), "00");
    EXPECT_TRUE(std::filesystem::exists(theirs.path() + "/" + longName));

    // Receiving a file asked of the server, into the download folder.
    link.box.clear();
    Run("KRCV served.bin");
    EXPECT_NE(Screen().find(u"Receiving files completed OK."), std::u16string::npos);
    ASSERT_EQ(link.box.size(), 10u);
    EXPECT_EQ(link.box[1].substr(10, 38),
              u"Receiving file served.bin as " + Wide(mine.path()).substr(0, 9));
    EXPECT_EQ(link.box[5].substr(10, 25), u"Bytes transferred       =");
    std::ifstream in(mine.path() + "/served.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), served);
    // A second copy does not replace the first.
    EXPECT_EQ(Run("KRCV/S served.bin"), "00");
    EXPECT_TRUE(std::filesystem::exists(mine.path() + "/served.bin&"));

    // A received picture becomes the background picture when that is asked for.
    commands::Settings.AutoShowGif = 1;
    ui::SetMessageBoxFunction(RecordBox);
    boxes.clear();
    static const unsigned char kOnePixelGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0,
        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    std::ofstream(theirs.path() + "/pic.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(kOnePixelGif), sizeof kOnePixelGif);
    EXPECT_EQ(Run("KRCV/S pic.gif"), "00");
    EXPECT_EQ(commands::Settings.BmpFileName.Str(),
              std::filesystem::absolute(mine.path() + "/pic.gif").string());
    EXPECT_TRUE(printing::BackgroundPictureLoaded());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Run("KRCV/S served.bin"), "00");  // not a picture: the shown one stays
    EXPECT_TRUE(printing::BackgroundPictureLoaded());
    EXPECT_TRUE(boxes.empty());
    printing::ResetBackgroundPicture();

    // "LPT:" is the printer file the settings name; a batch goes there whole.
    std::ofstream(theirs.path() + "/a.prn") << "first file\n";
    std::ofstream(theirs.path() + "/b.prn") << "second file\n";
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(mine.path());
    commands::Settings.PrinterName = "kprn.out";
    EXPECT_EQ(Run("KRCV/S *.prn AS LPT:"), "00");
    std::filesystem::current_path(cwd);
    std::ifstream printed(mine.path() + "/kprn.out");
    const std::string text(std::istreambuf_iterator<char>(printed), {});
    EXPECT_TRUE(text == "first file\nsecond file\n" || text == "second file\nfirst file\n") << text;
    EXPECT_FALSE(std::filesystem::exists(mine.path() + "/LPT:"));

    // An "as" name built from the host's name is checked like the host's own:
    // "*N" as "CO*N" with the host's N must not make the device CON.
    std::ofstream(theirs.path() + "/N") << "n";
    EXPECT_EQ(Run("KRCV/S *N AS CO*N"), "00");
    EXPECT_TRUE(std::filesystem::exists(mine.path() + "/_CON"));
    EXPECT_FALSE(std::filesystem::exists(mine.path() + "/CON"));

    // A remote name that no receive request holds is refused, not cut: the server has the file
    // its first 90 characters name, which a cut request would fetch. Both receive commands.
    const std::string longRemote = std::string(90, 'q') + ".bin";
    std::ofstream(theirs.path() + "/" + longRemote.substr(0, 90)) << "another file";
    const auto listing = [this] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mine.path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = listing();
    for (const char* command : {"KRCV/S ", "KRECEIVE/S "}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command + longRemote), "01");
        EXPECT_EQ(listing(), before);
    }
    ui::SetMessageBoxFunction(RecordBox);
    for (const char* command : {"KRCV ", "KRECEIVE "}) {
        SCOPED_TRACE(command);
        boxes.clear();
        Run(command + longRemote);
        EXPECT_EQ(boxes, std::vector<std::string>{"A KERMIT REQUEST HOLDS AT MOST 90 CHARACTERS: " +
                                                  longRemote});
        EXPECT_EQ(listing(), before);
    }

    // Generic commands: the answers appear at the cursor.
    // A command word may be shortened.
    Run("KCOMMAND DIR");
    EXPECT_NE(Screen().find(u"served.bin"), std::u16string::npos);
    EXPECT_NE(Screen().find(u"a.prn"), std::u16string::npos);
    Run("KCOMMAND CWD " + theirs.path() + "/sub");
    Run("KCOMMAND TYPE note.txt");
    EXPECT_NE(Screen().find(u"a note from the host"), std::u16string::npos);
    Run("KCOMMAND FINISH");
    EXPECT_EQ(server.Wait(5000), 0);
}

// "LPT:" is the printer of whoever named it, whoever starts the receive: the user's printer file
// takes a receive the host's turn starts where the user named it, and a file the host's turn named
// lies in the download folder even for the user's own receive with the download lock off.
TEST_F(TerminalKermit, LptIsThePrinterOfWhoeverNamedIt) {
    namespace fs = std::filesystem;
    peers::TempDir current;
    std::ofstream(theirs.path() + "/a.prn") << "first file\n";
    kermit_peer::Peer server({"-i", "-C", "set file names literal, server, exit"}, theirs.path());
    transfer::SetHostLink(&server.Link());
    const auto text = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto cwd = fs::current_path();
    fs::current_path(current.path());
    commands::Settings.DownloadLock = 0;
    commands::Settings.PrinterName = "UPRN.OUT";  // the user's
    std::string byHost;
    {
        const commands::HostTurn turn;
        byHost = Run("KRCV/S a.prn AS LPT:");
        commands::Settings.PrinterName = "HPRN.OUT";  // as the host's PRINTER leaves it
    }
    const std::string byUser = Run("KRCV/S a.prn AS LPT:");
    Run("KCOMMAND FINISH");
    fs::current_path(cwd);
    EXPECT_EQ(byHost, "00");
    EXPECT_EQ(text(current.path() + "/UPRN.OUT"), "first file\n");
    EXPECT_FALSE(fs::exists(mine.path() + "/UPRN.OUT"));
    EXPECT_EQ(byUser, "00");
    EXPECT_EQ(text(mine.path() + "/HPRN.OUT"), "first file\n");
    EXPECT_FALSE(fs::exists(current.path() + "/HPRN.OUT"));
    EXPECT_EQ(server.Wait(5000), 0);
}

// "LPT:" naming the Windows printer with no printer installed: the receive is refused before any
// data comes, with the printer's one notice, and never told as completed; once a printer is
// installed the same receive prints.
TEST_F(TerminalKermit, LptWithoutAPrinterIsRefusedBeforeTheData) {
    std::ofstream(theirs.path() + "/a.prn") << "first file\n";
    static std::vector<std::string> notices;
    notices.clear();
    ui::SetCaptionedBoxFunction([](std::string_view text, std::string_view) {
        notices.emplace_back(text);
        return int{ui::MessageBoxOk};
    });
    printing::ResetRecordingDevice();
    printing::ResetPrintEngine();
    commands::Settings.PrinterName = "WPRN";
    printing::Recorder.NoDefaultPrinter = true;
    {
        kermit_peer::Peer server({"-i", "-C", "set file names literal, server, exit"},
                                 theirs.path());
        transfer::SetHostLink(&server.Link());
        EXPECT_NE(Run("KRCV a.prn AS LPT:"), "00");
        transfer::SetHostLink(nullptr);
    }
    const std::u16string shown = Screen();
    EXPECT_EQ(shown.find(u"completed OK"), std::u16string::npos)
        << std::string(shown.begin(), shown.end());
    EXPECT_EQ(notices.size(), 1u) << testing::PrintToString(notices);
    EXPECT_EQ(printing::PrintJob.PageState, 0);
    EXPECT_EQ(printing::PrintJob.WizardState, 0);

    printing::Recorder.NoDefaultPrinter = false;
    kermit_peer::Peer server({"-i", "-C", "set file names literal, server, exit"}, theirs.path());
    transfer::SetHostLink(&server.Link());
    EXPECT_EQ(Run("KRCV/S a.prn AS LPT:"), "00");
    printing::ClosePrintJob(false, false);
    std::u16string printed;
    for (const auto& page : printing::Recorder.Pages)
        for (const auto& t : page.Texts) printed += t.Text;
    EXPECT_NE(printed.find(u"first file"), std::u16string::npos);
    EXPECT_EQ(notices.size(), 1u) << testing::PrintToString(notices);
    Run("KCOMMAND FINISH");
    ui::SetCaptionedBoxFunction(nullptr);
    printing::ResetPrintEngine();
    printing::ResetRecordingDevice();
    EXPECT_EQ(server.Wait(5000), 0);
}

// A generic command goes whole or not at all: one its packet cannot hold is not cut (the name's
// first characters may be another file's, erased or typed in its place) nor sent as a long
// packet the server never agreed to, after which it answered nothing more.
TEST_F(TerminalKermit, AGenericCommandTooLongForItsPacketIsNotSent) {
    namespace fs = std::filesystem;
    const std::string fits(87, 'k');  // "T", its length and 87 characters: 89 of data
    std::ofstream(theirs.path() + "/" + fits) << "the file of 87 characters\n";
    kermit_peer::Peer server({"-i", "-C", "set file names literal, enable delete, server, exit"},
                             theirs.path());
    transfer::SetHostLink(&server.Link());
    for (const std::string longer : {fits + "-more", fits + std::string(20, 'm')}) {
        Run("KCOMMAND ERASE " + longer);
        EXPECT_TRUE(fs::exists(theirs.path() + "/" + fits)) << longer.size();
    }
    Run("KCOMMAND TYPE " + fits);
    EXPECT_NE(Screen().find(u"the file of 87 characters"), std::u16string::npos);
    Run("KCOMMAND FINISH");
    EXPECT_EQ(server.Wait(5000), 0);
}

// A server's answer is the host's text, read in the host's set as received text is: a UTF-8
// host's listing shows "\u00e9t\u00e9.txt", not its bytes one by one, and so does a 1252 host's,
// whose name is E9 74 E9. A character a packet ends inside of comes out whole with the next one:
// after the "a", the two-byte characters of the UTF-8 text straddle some packet's end.
TEST_F(TerminalKermit, AnswersAreReadInTheHostsSet) {
    const struct {
        const char* Set;
        uint32_t CodePage;
        std::string Acute;
    } hosts[] = {
        {"UTF-8", emulation::kCharsetUtf8, "\xC3\xA9"},
        {"1252", 1252, "\xE9"},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.Set);
        peers::TempDir folder;
        const std::string& e = host.Acute;
        std::ofstream(folder.path() + "/" + e + "t" + e + ".txt") << "NAMED IN THE HOST'S SET";
        std::string text = "a";
        for (int i = 0; i < 700; ++i) text += e;
        std::ofstream(folder.path() + "/acute.txt") << text;
        kermit_peer::Peer server({"-i", "-C", "set file names literal, server, exit"},
                                 folder.path());
        transfer::SetHostLink(&server.Link());
        commands::Settings.CharsetKind = commands::kGSetCodePage;
        commands::Settings.CodePage.Set(host.CodePage);
        // A name the server keeps decomposed shows as received text does: the mark joins its letter.
        if (host.CodePage == emulation::kCharsetUtf8)
            std::ofstream(folder.path() + "/de\xCC\x81" "cor.txt") << "";
        console::ClrScr();
        Run("KCOMMAND DIR");
        EXPECT_NE(Screen().find(u"\u00e9t\u00e9.txt"), std::u16string::npos) << Narrow(Screen());
        if (host.CodePage == emulation::kCharsetUtf8)
            EXPECT_NE(Screen().find(u"d\u00e9cor.txt"), std::u16string::npos) << Narrow(Screen());
        // The name the listing showed names the same file: it goes in the host's set.
        console::ClrScr();
        Run("KCOMMAND TYPE \xC3\xA9t\xC3\xA9.txt");
        EXPECT_NE(Screen().find(u"NAMED IN THE HOST'S SET"), std::u16string::npos)
            << Narrow(Screen());
        // One the set cannot spell is not sent as another name.
        if (host.CodePage == 1252) {
            Run("KCOMMAND TYPE \xCE\xA9.txt");
            EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
        }
        console::ClrScr();
        Run("KCOMMAND TYPE acute.txt");
        const std::u16string shown = Screen();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), u'\u00e9'), 700) << Narrow(shown);
        Run("KCOMMAND FINISH");
        EXPECT_EQ(server.Wait(5000), 0);
    }
}

TEST(TerminalKermitNames, AsNamesFromPatterns) {
    const struct {
        const char* pattern;
        const char* name;
        const char* as;
        const char* result;
    } cases[] = {
        {"*.TXT", "A.TXT", "*.BAK", "A.BAK"},
        {"A.TXT", "A.TXT", "*.BAK", "*.BAK"},  // no wildcard: the star stays
        {"C:\\DIR\\R*.DAT", "REPORT.DAT", "X\\*-old.*", "EPORT-old.*"},
        {"*.TXT", "A.DOC", "*.BAK", ""},  // the name does not fit the pattern
        {"*", "long.name.here", "*", "long.name.here"},
        {"*.TXT", "quarterly-report-2026.TXT", "*.BAK", "quarterly-report-2026.BAK"},
        {"?B*", "ABC.D", "?-*", "A-C.D"},
        {"*?*?*?*?*?*?*?*?*", "abcdefghij", "*", ""},  // more pieces than are kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(transfer::terminal_kermit::KermitAsName(c.pattern, c.name, c.as), c.result)
            << c.pattern << " " << c.name;
}

}  // namespace
