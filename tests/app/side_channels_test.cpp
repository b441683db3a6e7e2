// The host's side channels in the composed program: data blocks and coded
// records into the output file, capture, key definitions, the title, file
// naming and the block transfer, and the file, capture and transmit commands.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "command_test_fixture.h"
#include "commands/file_engines.h"
#include "commands/host_files.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "console/terminal_window.h"
#include "console/tick_clock.h"
#include "emulation/channels/block_transfer.h"
#include "emulation/channels/capture.h"
#include "emulation/channels/host_data.h"
#include "printing/engine/print_engine_units.h"
#include "printing/print_interface.h"
#include "../common/file_contents.h"

namespace {

using emulation::ByteSum;
using test_files::ReadFile;

class SideChannels : public command_test::ComposedCommandsInFolder {
  protected:
    void TearDown() override {
        emulation::ResetReceiveLoop();
        ComposedCommandsInFolder::TearDown();
    }
    std::string Reply() { return commands::Interpreter.FunctionReply.Str(); }
    // The keyboard passes that send what waits, the keyboard unlocked after each.
    std::string Passes(int n = 4) {
        for (int i = 0; i < n; ++i) {
            emulation::ReceiveLoop.KeyboardLocked = false;
            emulation::ProcessKeyboard();
        }
        return Sent();
    }
    static std::string Path(const std::string& name) { return name; }
    std::string File(const std::string& name) { return folder + "/" + name; }
};

// WRITE gives its text as typed; WRITELINE fills its variables in first.
TEST_F(SideChannels, WritelineFillsInVariablesWriteDoesNot) {
    Run("OPENO " + Path("VARS.TXT"));
    Run("WRITE ${OZM_PROGRAM}|");
    Run("WRITELINE  ${OZM_PROGRAM}");
    Run("CLOSEO");
    EXPECT_EQ(ReadFile(File("VARS.TXT")), "${OZM_PROGRAM}| VOVUZIVA\r\n");
}

// The output file takes WRITE's and WRITELINE's text in the character set its setting names; a
// byte escaped with DLE and two hexadecimal digits is written as that very byte.
TEST_F(SideChannels, WrittenTextTakesTheOutputFilesCharacterSet) {
    const struct {
        uint8_t Charset;
        std::string Expected;
    } cases[] = {
        {0, "caf\xE9 \x80\r\n\xE9" "A\xE9\xFF|"},
        {1, "caf\x82\r\n\x82" "A\x82\xFF|"},
        {3, "caf\xC3\xA9 \xE2\x82\xAC\r\n\xC3\xA9" "A\xC3\xA9\xFF|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.Charset});
        commands::Settings.OutputFileCharset = c.Charset;
        Run("OPENO/N " + Path("CHARSET.TXT"));
        Run(c.Charset == 1 ? "WRITELINE caf\xC3\xA9" : "WRITELINE caf\xC3\xA9 \xE2\x82\xAC");
        Run("WRITE \xC3\xA9\x10" "41\xC3\xA9\x10" "ff|");
        Run("CLOSEO");
        EXPECT_EQ(ReadFile(File("CHARSET.TXT")), c.Expected);
    }
    commands::Settings.OutputFileCharset = 0;
}

TEST_F(SideChannels, FileCommandsAnswerInTheirReplyForms) {
    std::ofstream(File("A.TXT")) << "x";
    std::filesystem::create_directory(File("SUB"));
    const struct {
        std::string line;
        std::string reply;
    } cases[] = {
        {"OPENO/S " + Path("OUT.TXT"), "00"},
        {"OPENO/S " + Path("OTHER.TXT"), "02"},
        {"CLOSEO/S", "00"},
        {"OPENO/S " + Path("OUT.TXT"), "01"},
        {"OPENE/S " + Path("MISSING.TXT"), "01"},
        {"OPENE/S " + Path("OUT.TXT"), "00"},
        {"CLOSEO/S", "00"},
        {"OPENI/S " + Path("NONE.TXT"), "01"},
        {"OPENI/S COM1:9600", "01"},
        {"OPENI/S " + Path("A.TXT"), "00"},
        {"CLOSEI/S", "00"},
        {"MKDIR/S " + Path("SUB"), "01"},
        {"MKDIR/S " + Path("NEW"), "00"},
        {"COPY/S " + Path("A.TXT") + " " + Path("B.TXT"), "00"},
        {"COPY/S " + Path("NONE.TXT") + " " + Path("C.TXT"), "01"},
        {"DELETE/S " + Path("B.TXT"), "00"},
        {"DELETE/S " + Path("B.TXT"), "01"},
        {"FIND/S " + Path("A.*"), "a.txt"},
        {"FINDNEXT/S", "\\\\"},
        // With no search open the answer is the end of the list.
        {"FINDNEXT/S", "\\\\"},
        {"FIND/S " + Path("SU*"), "sub\\"},
        {"DELAY/S", "     0     0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        commands::Interpreter.FunctionReply = "";
        Run(c.line);
        EXPECT_EQ(Reply(), c.reply);
    }
    Run("DELAY 0");
    Run("LINE D 2000");
    Run("DELAY/S");
    EXPECT_EQ(Reply(), "     0  2000");
    Run("RENAME " + Path("A.TXT") + " " + Path("R.TXT"));
    EXPECT_TRUE(std::filesystem::exists(File("R.TXT")));
}

TEST_F(SideChannels, OutputFilesStayInsideALockedDownloadFolder) {
    // A relative folder is made full when it is set, so that a later CD cannot move it.
    const std::string dir = File("IN") + "/";
    std::filesystem::create_directory(File("IN"));
    Run("DOWNLOAD-LOCK IN/");
    EXPECT_EQ(commands::Settings.DownloadDir.View(), dir);
    EXPECT_EQ(commands::Settings.DownloadLock, 2);
    for (const char* refused : {"OPENO/S OTHER/OUT.TXT", "OPENO/S IN/../OUT.TXT"}) {
        Run(refused);
        EXPECT_EQ(Reply(), "03") << refused;
    }
    Run("OPENO/S PLAIN.TXT");
    EXPECT_EQ(Reply(), "00");
    EXPECT_EQ(commands::HostFiles.OutputFileName, dir + "PLAIN.TXT");
    Run("CLOSEO");
    EXPECT_EQ(commands::HostFiles.LastReceivedFile, dir + "PLAIN.TXT");
    Run("DOWNLOAD-DIR");
    EXPECT_EQ(commands::Settings.DownloadLock, 0);
}

TEST_F(SideChannels, TransmitSendsTheInputFileInItsForms) {
    std::ofstream(File("T.TXT"), std::ios::binary) << std::string(100, 'x') << "\r\n\r\nAB\r\n";
    Run("TRANSMIT LONG " + Path("T.TXT"));
    EXPECT_EQ(Passes(1), "77N" + std::string(77, 'x') + "\r");
    EXPECT_EQ(Passes(1), "23Y" + std::string(23, 'x') + "\r");
    EXPECT_EQ(Passes(1), " 0Y\r");
    EXPECT_EQ(Passes(1), " 2YAB\r");
    EXPECT_EQ(Passes(2), "");
    EXPECT_FALSE(commands::HostFiles.TransmitActive);
    EXPECT_TRUE(commands::HostFiles.InputFileName.empty());

    commands::Settings.HostType = 7;
    Run("TRANSMIT CRC " + Path("T.TXT"));
    Passes(2);
    EXPECT_EQ(Passes(1), "AB GM\r");
    commands::Settings.HostType = 0;
    // The file is still open: a second one is refused until it is closed.
    Run("TRANSMIT SINGLE " + Path("T.TXT"));
    EXPECT_EQ(command_test::Messages.back(), "AN INPUT FILE IS OPEN");
    Run("CLOSEI");

    Run("TRANSMIT SINGLE " + Path("T.TXT"));
    EXPECT_EQ(Passes(3), std::string(100, 'x') + "\r");
    Run("XN");
    EXPECT_EQ(Passes(3), " \r");
    Run("TRANSMIT OFF");
    Run("CLOSEI");
    Run("TRANSMIT CRC LONG " + Path("T.TXT"));
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    Run("TRANSMIT OFF");
    Run("CLOSEI");
    // With NCR framing a full 255-character line goes out whole.
    std::ofstream(File("N.TXT"), std::ios::binary) << std::string(255, 'n') << "\r\n";
    Run("PLAY NCR");
    Run("TRANSMIT " + Path("N.TXT"));
    // The record is longer than 255 with its framing: its CR goes last, with NCR's 7 and 2.
    EXPECT_EQ(Passes(1), "\x12" + std::string(255, 'n') + "\r\n\x14\r\x07\x02");
}

// A record the host never got stops the transmission: the next one would
// arrive in its place.
TEST_F(SideChannels, TransmitStopsAtARecordThatCannotBeSent) {
    Start("VT220", emulation_test::Line::RecordedRlogin);
    std::ofstream(File("T.TXT"), std::ios::binary) << "one\r\ntwo\r\nthree\r\n";
    Run("TRANSMIT " + Path("T.TXT"));
    EXPECT_EQ(Passes(1), "one\r");
    socket.sendError = 10054;
    Passes(1);
    EXPECT_FALSE(commands::HostFiles.TransmitActive);
    EXPECT_NE(TrimmedRow(console::ConsoleLayer.CursorRow).find("UNABLE TO TRANSMIT"), std::string::npos);
    socket.sendError = 0;
    EXPECT_EQ(Passes(3), "");
}

TEST_F(SideChannels, ABlockFileGoesOutAsCodedLines) {
    std::ofstream(File("B.BIN"), std::ios::binary) << std::string("AAAA\r\n");
    Run("OPENI BLOCK " + Path("B.BIN"));
    Run("TRANSMIT");
    EXPECT_EQ(Passes(1), "A~S~@M~@J~1\r");
    EXPECT_EQ(Passes(1), "~|~2\r");
    EXPECT_EQ(Passes(2), "");
    Run("RETRANSMIT");
    EXPECT_EQ(Passes(1), "~|~2\r");
}

TEST_F(SideChannels, DataBlocksWithChecksumsAreWrittenAndAnswered) {
    commands::Settings.CtrlRPassthrough = 1;
    Run("OPENO " + Path("DATA.BIN"));
    // 0x41 + 0x42 + 0x70 + 0x0D is 0 modulo 256: a good block.
    Feed("\x12" "AB\x17" "7=\x14");
    EXPECT_EQ(Passes(1), "OK\r");
    EXPECT_TRUE(emulation::ReceiveLoop.KeyboardLocked);
    Run("RETRANSMIT");
    EXPECT_EQ(Passes(1), "RRR\r");
    // A corrupted block is asked for again and nothing of it is kept.
    Feed("\x12" "AC\x17" "7=\x14");
    EXPECT_EQ(Passes(), "RRR\r");
    // Without checksums the record goes out with a bare CR.
    Feed("\x12" "CD\x14");
    EXPECT_EQ(Passes(), "\r");
    Run("CLOSEO");
    EXPECT_EQ(ReadFile(File("DATA.BIN")), "ABCD");
}

TEST_F(SideChannels, LongBlocksGetOneAnswerAndEveryByteIsKept) {
    commands::Settings.CtrlRPassthrough = 1;
    Run("OPENO " + Path("LONG.BIN"));
    // A real 0xFF is data; 600 bytes fill several capture blocks and get one "OK".
    std::string data = "\xff";
    for (int i = 0; i < 600; ++i) data.push_back(static_cast<char>('a' + i % 26));
    unsigned sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    const unsigned c = (256 - sum % 256) % 256;
    Feed("\x12" + data + "\x17" + char(0x30 + c / 16) + char(0x30 + c % 16) + "\x14");
    EXPECT_EQ(Passes(1), "OK\r");
    Run("CLOSEO");
    EXPECT_TRUE(ReadFile(File("LONG.BIN")) == data);
}

// A long block goes to the file while it arrives rather than waiting whole
// in memory; one whose checksum fails is taken back out of the file.
TEST_F(SideChannels, ALongBlockIsWrittenThroughAndTakenBackWhenBad) {
    auto block = [](const std::string& data, int sumDelta) {
        unsigned sum = 0;
        for (char c : data) sum += static_cast<uint8_t>(c);
        const unsigned c = (256 - (sum + sumDelta) % 256) % 256;
        return "\x12" + data + "\x17" + char(0x30 + c / 16) + char(0x30 + c % 16) + "\x14";
    };
    std::string data;
    for (size_t i = 0; i < (300u << 10); ++i) data.push_back(static_cast<char>('a' + i % 23));
    const struct {
        const char* what;
        int sumDelta;
        std::string answer;
        size_t fileLength;
    } cases[] = {
        {"good", 0, "OK\r", data.size()},
        {"bad checksum", 1, "RRR\r", data.size()},
        {"good again", 0, "OK\r", 2 * data.size()},
    };
    // The block is larger than the receive ring: it comes from the line as it is read.
    Start("VT220", emulation_test::Line::RecordedRlogin);
    commands::Settings.CtrlRPassthrough = 1;
    commands::Settings.DownloadDir = folder + "/";
    Run("OPENO " + Path("HUGE.BIN"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = block(data, c.sumDelta);
        socket.inbound.assign(bytes.begin(), bytes.end());
        Feed("");
        EXPECT_TRUE(socket.inbound.empty());
        EXPECT_LE(commands::HostFiles.CaptureBlocks.size() * commands::CaptureBufferSize,
                  commands::CaptureWriteThrough);
        EXPECT_EQ(Passes(), c.answer);
        EXPECT_EQ(std::filesystem::file_size(File("HUGE.BIN")), c.fileLength);
    }
    Run("CLOSEO");
    EXPECT_TRUE(ReadFile(File("HUGE.BIN")) == data + data);
}

// A long block into the printer is printed while it arrives, not held whole
// in memory (the printer cannot give back a bad one, so it is not waited for).
TEST_F(SideChannels, ALongBlockIntoThePrinterIsPrintedInPieces) {
    std::string data;
    for (size_t i = 0; i < (300u << 10); ++i) data.push_back(static_cast<char>('a' + i % 23));
    unsigned sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    const unsigned check = (256 - sum % 256) % 256;
    const std::string bytes =
        "\x12" + data + "\x17" + char(0x30 + check / 16) + char(0x30 + check % 16) + "\x14";
    Start("VT220", emulation_test::Line::RecordedRlogin);
    commands::Settings.CtrlRPassthrough = 1;
    commands::Settings.PrintLevel = printing::ModeRaw;
    commands::Settings.RawPortName = File("PRINTED.BIN");
    Run("OPENO WPRN");
    ASSERT_TRUE(commands::OutputFileOpen());
    socket.inbound.assign(bytes.begin(), bytes.end());
    Feed("");
    EXPECT_TRUE(socket.inbound.empty());
    EXPECT_LE(commands::HostFiles.CaptureBlocks.size() * commands::CaptureBufferSize,
              commands::CaptureWriteThrough);
    EXPECT_EQ(Passes(), "OK\r");
    Run("CLOSEO");
    printing::ClosePrintJob(false, false);
    EXPECT_TRUE(ReadFile(File("PRINTED.BIN")) == data);
    printing::ResetPrintEngine();
}

TEST_F(SideChannels, HostCommandTextStopsAt255Bytes) {
    commands::Settings.RemoteCmd11 = 1;
    Feed("\x11SET LONGVAR=" + std::string(300, '7') + "\x1f");
    EXPECT_EQ(commands::ExpandVariablesWide(u"${LONGVAR}"), std::u16string(255 - 12, u'7'));
}

TEST_F(SideChannels, CodedRecordsAreDecodedOnceAndInSequence) {
    Run("OPENO " + Path("CODED.BIN"));
    Run("CAPTURE CODED");
    Feed("A~S~@M~@J~1\r\n");
    Passes();
    // The same record again (a lost answer) is not written twice.
    Feed("A~S~@M~@J~1\r\n");
    Passes();
    Feed("B~3\r\n");
    Passes();
    EXPECT_EQ(command_test::Messages.size(), 1u);
    Run("CAPTURE OFF");
    Run("CLOSEO");
    EXPECT_EQ(ReadFile(File("CODED.BIN")), "AAAA\r\nB");
}

TEST_F(SideChannels, ACodedRecordLongerThanTheRecordIsRefused) {
    Run("OPENO " + Path("BIG.BIN"));
    Run("CAPTURE CODED");
    // Lines that wrap at the screen's edge continue one record: 2400 characters in all.
    Feed(std::string(2400, 'x') + "~1\r\n");
    // Answered as a bad record, never as one written.
    EXPECT_EQ(Passes(), "RRR");
    EXPECT_EQ(emulation::Keyboard.LastReplyLine.View(), "RRR");
    Run("CAPTURE OFF");
    Run("CLOSEO");
    EXPECT_EQ(ReadFile(File("BIG.BIN")), "");
    ASSERT_FALSE(command_test::Messages.empty());
    EXPECT_EQ(command_test::Messages.back(), "Coded record longer than 2048 bytes");
}

// A capture file that cannot be made: the error key's macro takes over and the
// command stands, else the command fails.
TEST_F(SideChannels, CaptureThatCannotOpenItsFileRunsTheErrorKey) {
    const std::string missing = Path("NOFOLDER/CAP.TXT");
    EXPECT_EQ(commands::ExecuteFunction("CAPTURE " + missing), commands::FunctionBadArgument);
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    ASSERT_TRUE(emulation::DefineMacro('q', "x", 0, emulation::ScopePermanent));
    commands::Interpreter.ErrorKey = 'q';
    EXPECT_EQ(commands::ExecuteFunction("CAPTURE " + missing), commands::FunctionErrorKeyStarted);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    commands::Interpreter.ErrorKey = 0;
    EXPECT_NE(commands::HostFiles.CaptureMode, 3);
}

TEST_F(SideChannels, CaptureToAFileHoldsTheLinesTheHostSent) {
    Run("CAPTURE " + Path("CAP.TXT"));
    EXPECT_EQ(commands::HostFiles.CaptureMode, 3);
    std::string expected;
    // Enough lines to scroll: each line at the bottom row is still its own.
    for (int i = 0; i < 40; ++i) {
        const std::string line = "line " + std::to_string(i);
        Feed(line + "\r\n");
        expected += line + "\r\n";
    }
    Feed("\x1b[5;10Hlast");
    Run("CAPTURE CLOSE");
    EXPECT_EQ(commands::HostFiles.CaptureMode, 0);
    EXPECT_EQ(ReadFile(File("CAP.TXT")), expected + "         last");
}

// With controls captured as characters the host's own CR and LF end the
// captured lines; else each line ends in CR LF, and a line written over after
// a lone CR is captured as it stands at the line feed.
TEST_F(SideChannels, CapturedLinesEndAsTheControlsSettingSays) {
    const struct {
        uint8_t mode;
        const char* captured;
    } cases[] = {
        {2, "cd\r\nef\r\n"},
        // Every byte the host sent, its escape sequences too.
        {1, "\x1b[H\x1b[2Jab\rcd\r\nef\n"},
    };
    for (const auto& c : cases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::to_string(c.mode) + (fast ? " fast" : " plain"));
            commands::Settings.CaptureCtrlMode = c.mode;
            Run("CAPTURE " + Path("CTL.TXT"));
            Feed("\x1b[H\x1b[2Jab\rcd\r\nef\n", fast);
            Run("CAPTURE CLOSE");
            EXPECT_EQ(ReadFile(File("CTL.TXT")), c.captured);
        }
    }
}

// The controls setting decides which received controls the capture keeps as characters: none,
// all with the escape sequences, or all but the escape sequences; each still acts on the screen,
// which is the same in every mode.
TEST_F(SideChannels, CapturedControlsFollowTheSettingAndStillAct) {
    const struct {
        uint8_t mode;
        const char* captured;
    } cases[] = {
        {0, "ACDEF\r\n"},
        {1, "A\007C\010\016D\017E\033[1mF\r\n"},
        {2, "A\007C\010\016D\017EF\r\n"},
    };
    for (const auto& c : cases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::to_string(c.mode) + (fast ? " fast" : " plain"));
            commands::Settings.CaptureCtrlMode = c.mode;
            Feed("\x1b[0m\x1b[H\x1b[2J", fast);
            Run("CAPTURE " + Path("CC.TXT"));
            // A BEL B BS C SO D SI E ESC[1m F CR LF
            Feed("A\007B\010C\016D\017E\033[1mF\r\n", fast);
            Run("CAPTURE CLOSE");
            EXPECT_EQ(ReadFile(File("CC.TXT")), c.captured);
            EXPECT_EQ(TrimmedRow(1), "ACDEF");
            EXPECT_EQ(console::ConsoleLayer.CursorRow, 2);
            EXPECT_EQ(console::ConsoleLayer.CursorCol, 1);
        }
    }
}

TEST_F(SideChannels, ALoneTabIsCapturedAsATabAndShownAsOneBlank) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        Run("CAPTURE " + Path("TAB.TXT"));
        // A tab sent as a sequence moves to the stop and is captured as blanks.
        Feed("\x1b[H\x1b[2Ja\tb\r\nc\x1b[ID\r\n", fast);
        EXPECT_EQ(TrimmedRow(1), "a b");
        EXPECT_EQ(TrimmedRow(2), "c       D");
        Run("CAPTURE CLOSE");
        EXPECT_EQ(ReadFile(File("TAB.TXT")), "a\tb\r\nc       D\r\n");
    }
    // Capture off: the tab goes to the next stop again.
    Feed("\x1b[H\x1b[2Jx\ty");
    EXPECT_EQ(TrimmedRow(1), "x       y");
}

TEST_F(SideChannels, TypedEchoOnAnotherRowEndsTheCapturedLineFirst) {
    commands::Settings.FullDuplex = 0;  // the typed text is echoed
    Run("CAPTURE " + Path("ECHO.TXT"));
    Feed("host\x1b[3;1H");
    TypeText("ab");
    SendQueued();
    Feed("\x1b[1;10Hc");
    Run("CAPTURE CLOSE");
    EXPECT_EQ(ReadFile(File("ECHO.TXT")), "host\r\nab\r\n         c");
}

TEST_F(SideChannels, MemoryCaptureOfFixedWidthLines) {
    Run("OPENO " + Path("LONG.TXT"));
    Run("CAPTURE LONG");
    Feed("05YABCDEFGH\r\n05NABC\r\nx9Yzz\r\n");
    Passes();
    Run("CAPTURE OFF");
    Run("CLOSEO");
    // A width that is not digits is 0: an empty line with its line end.
    EXPECT_EQ(ReadFile(File("LONG.TXT")), "ABCDE\r\nABC  \r\n");
}

// When the host falls silent past TIMEOUT, the last reply goes again and the
// host repeats its record: what was captured before the silence is dropped.
TEST_F(SideChannels, AHostTimeOutDropsWhatWasCapturedBeforeIt) {
    Run("CAPTURE");
    Run("LOCK ON");
    Run("TIMEOUT 10");
    Feed("half a record\r\n");
    ASSERT_TRUE(commands::CapturedDataWaiting());
    emulation::ReceiveLoop.KeyboardLocked = true;
    emulation::ReceiveLoop.TimeoutDeadline =
        (console::BiosTicks() + console::TicksPerDay - 10) % console::TicksPerDay + 1;
    emulation::ProcessKeyboard();
    EXPECT_FALSE(emulation::ReceiveLoop.KeyboardLocked);
    EXPECT_FALSE(commands::CapturedDataWaiting());
    Run("CAPTURE OFF");
}

TEST_F(SideChannels, HostsDefineKeys) {
    const struct {
        const char* type;
        std::string sequence;
        uint16_t key;
        std::string text;
    } cases[] = {
        {"WYSE60", "\x1bZ@ls\x7f", 315, "ls"},
        {"WYSE60", "\x1bz" "Adf\x7f", 316, "df"},
        {"SCOANSI", "\x1bQ0'ls^M'", 316 - 1, std::string("ls") + char('M' - 0x20)},
        // A "^" at the end and one before a control byte are bounded.
        {"SCOANSI", "\x1bQ1'ab^\x01^'", 316, "ab\x01"},
        {"TV965", "\x1b|1who\x19", 315, "who"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        Start(c.type, emulation_test::Line::RecordedRlogin);
        emulation::ResetMacros();
        Feed(c.sequence);
        EXPECT_EQ(emulation::GetMacroText(c.key), c.text);
    }
}

// A byte that ends another of the family's strings is data inside a Wyse key definition or
// answerback, which goes on to its own end; the same however the host's bytes are split.
TEST_F(SideChannels, WyseStringsKeepTheBytesThatEndOtherStrings) {
    const auto key = [] { return emulation::GetMacroText(315); };
    const auto answerBack = [] { return std::string(commands::Settings.AnswerBack.View()); };
    const struct {
        const char* what;
        std::string sequence;
        std::function<std::string()> result;
        std::string want;
    } cases[] = {
        {"CRs in a key definition", "\x1bZ@ls\rpwd\r\x7f", key, "ls|pwd|"},
        {"an EM in a key definition", "\x1bZ@a\x19" "b\x7f", key, "a\x19" "b"},
        {"a CR in an answerback", "\x1b" "c;hi\r\x19", answerBack, "hi\r"},
        {"a DEL in an answerback", "\x1b" "c;a\x7f" "b\x19", answerBack, "a\x7f" "b"},
    };
    for (const auto& c : cases) {
        for (const bool fast : {true, false}) {
            for (const bool split : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << (fast ? ", fast pass" : ", plain pass")
                                                << (split ? ", byte by byte" : ", whole"));
                Start("WYSE60", emulation_test::Line::RecordedRlogin);
                emulation::ResetMacros();
                const std::string bytes = c.sequence + "X";
                if (split) {
                    for (char b : bytes) Feed(std::string(1, b), fast);
                } else {
                    Feed(bytes, fast);
                }
                EXPECT_EQ(c.result(), c.want);
                // Nothing of the string reached the screen or the host; what follows it did.
                EXPECT_EQ(TrimmedRow(1), "X");
                EXPECT_EQ(Sent(), "");
            }
        }
    }
}

// A string the host left open ends with its terminal type: under the next type its bytes begin
// no sequence (a Wyse key definition read as VT220 begins ESC Z, which asks for the attributes).
TEST_F(SideChannels, AStringLeftOpenEndsWithItsTerminalType) {
    Start("WYSE60", emulation_test::Line::RecordedRlogin);
    Feed("\x1bZ@ls\rpw");
    Run("TERM VT220");
    Feed("hello");
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(TrimmedRow(1), "hello");
}

TEST_F(SideChannels, TheHostSetsTheWindowTitle) {
    Start("WYSE60", emulation_test::Line::RecordedRlogin);
    Feed("\x1b" "FOrders screen\r");
    EXPECT_EQ(console::TerminalWindowUnit.CurrentWindowTitle, u"Orders screen");
    console::TerminalWindowUnit.HostTitle.clear();
}

TEST_F(SideChannels, HostNamedFilesStayPlainNamesInTheDownloadFolder) {
    Start("C332", emulation_test::Line::RecordedRlogin);
    commands::Settings.DownloadDir = folder + "/";
    commands::Settings.RemoteCmd1C = 1;  // the user lets the host name files
    auto name = [](const std::string& n, int delta = 0) {
        unsigned sum = 0;
        for (char c : n) sum += static_cast<uint8_t>(c);
        return "\x1br2" + n + "\x1d" + std::string(1, static_cast<char>((sum + delta) & 0xFF));
    };
    const struct {
        std::string sequence;
        std::string answer;
        bool open;
    } cases[] = {
        {name("report.txt"), "\x06", true},
        {name("report.txt", 1), "\x15", false},
        {name("../up.txt"), "\x15", false},
        {name("sub/x.txt"), "\x15", false},
        {name("CON"), "\x15", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        Run("CLOSEO");
        Feed(c.sequence);
        EXPECT_EQ(SendQueued(), c.answer);
        EXPECT_EQ(commands::OutputFileOpen(), c.open);
        if (c.open) EXPECT_EQ(commands::HostFiles.OutputFileName, folder + "/report.txt");
    }
}

// A name longer than the sequence can hold is refused with NAK, never left
// unanswered nor acted on cut; a name after it is read as usual.
TEST_F(SideChannels, ANameTooLongForTheSequenceIsRefused) {
    Start("C332", emulation_test::Line::RecordedRlogin);
    commands::Settings.DownloadDir = folder + "/";
    commands::Settings.RemoteCmd1C = 1;
    std::ofstream(File("UP.BIN")) << "x";
    auto name = [](const char* open, const std::string& n) {
        return std::string("\x1b") + open + n + "\x1d" + static_cast<char>(ByteSum(n));
    };
    const std::string longName = std::string(246, 'L') + ".bin";
    for (const char* open : {"r2", "r1"}) {
        SCOPED_TRACE(open);
        Run("CLOSEO");
        Run("CLOSEI");
        Feed(name(open, longName));
        EXPECT_EQ(SendQueued(), "\x15");
        EXPECT_FALSE(commands::OutputFileOpen());
        EXPECT_EQ(commands::HostFiles.Input, nullptr);
        Feed(name(open, "UP.BIN"));
        EXPECT_EQ(SendQueued(), "\x06");
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], 'L') << entry.path();
}

// The family reads the host in seven bits: a name that came with bytes past
// them is refused with NAK, never opened, read or written as the name the
// cleared bits leave ("C).bin" of a UTF-8 "\xC3\xA9.bin", whose sum still
// matches). A high byte before the sequence leaves the next name as it is.
TEST_F(SideChannels, ANameWithBytesPastSevenBitsIsRefused) {
    Start("C332", emulation_test::Line::RecordedRlogin);
    commands::Settings.DownloadDir = folder + "/";
    commands::Settings.RemoteCmd1C = 1;
    const std::vector<std::string> decoys = {"C).bin", "i.bin", "a\x1c\x1c.bin"};
    for (const auto& decoy : decoys) std::ofstream(File(decoy)) << "decoy";
    std::ofstream(File("UP.BIN")) << "x";
    auto name = [](const char* open, const std::string& n) {
        return std::string("\x1b") + open + n + "\x1d" + static_cast<char>(ByteSum(n));
    };
    const struct {
        const char* Why;
        std::string Name;
    } names[] = {
        {"UTF-8 e-acute", "\xC3\xA9.bin"},
        {"a lone E9", "\xE9.bin"},
        {"six high bytes", "\xC3\xA9\xAE\xE2\xE9\xEE"},
        {"three high bytes", "\xC3\xA9\xAE" "bin"},
        {"controls once cleared", "a\x9C\x9C.bin"},
    };
    for (const bool fast : {true, false}) {
        for (const char* open : {"r2", "r1"}) {
            for (const auto& n : names) {
                SCOPED_TRACE(std::string(fast ? "fast " : "plain ") + open + " " + n.Why);
                Run("CLOSEO");
                Run("CLOSEI");
                Feed(name(open, n.Name), fast);
                EXPECT_EQ(SendQueued(), "\x15");
                EXPECT_FALSE(commands::OutputFileOpen());
                EXPECT_EQ(commands::HostFiles.Input, nullptr);
                Feed("\xE9" + name(open, "UP.BIN"), fast);
                EXPECT_EQ(SendQueued(), "\x06");
            }
        }
    }
    for (const auto& decoy : decoys) EXPECT_EQ(ReadFile(File(decoy)), "decoy") << decoy;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, decoys.size() + 1);
}

// A download folder kept without its closing separator holds the files
// named into it, not files beside it that start with its name.
TEST_F(SideChannels, AFolderKeptWithoutItsSeparatorHoldsTheFilesNamedIntoIt) {
    Start("C332", emulation_test::Line::RecordedRlogin);
    std::filesystem::create_directory(File("DL5"));
    commands::Settings.DownloadDir = folder + "/DL5";
    commands::Settings.DownloadLock = 2;
    commands::Settings.RemoteCmd1C = 1;
    Feed(std::string("\x1br2NAMED.TXT\x1d") + static_cast<char>(ByteSum("NAMED.TXT")));
    EXPECT_EQ(SendQueued(), "\x06");
    EXPECT_EQ(commands::HostFiles.OutputFileName, folder + "/DL5/NAMED.TXT");
    Run("CLOSEO");
    Run("OPENO/S PLAIN.TXT");
    EXPECT_EQ(Reply(), "00");
    EXPECT_EQ(commands::HostFiles.OutputFileName, folder + "/DL5/PLAIN.TXT");
    Run("CLOSEO");
    EXPECT_TRUE(std::filesystem::exists(File("DL5/NAMED.TXT")));
    EXPECT_TRUE(std::filesystem::exists(File("DL5/PLAIN.TXT")));
    EXPECT_FALSE(std::filesystem::exists(File("DL5NAMED.TXT")));
    EXPECT_FALSE(std::filesystem::exists(File("DL5PLAIN.TXT")));
}

// The current folder, where the user keeps copies of the settings and keys
// files, is a folder the program loads from: no road by which a host writes a
// file puts a library, a program, a settings or a keys file there, whatever
// the lock, while a plain file still arrives. A host command's target also
// keeps to a locked download folder. (The settings file in use lies in a
// folder of its own: a download folder is never the settings file's.)
TEST_F(SideChannels, NoHostWrittenFileBecomesOneTheProgramLoads) {
    for (const char* name : {"wendrosta.def", "MINE.KYS"})
        std::ofstream(File(name), std::ios::binary) << "user's";
    std::ofstream(File("note.txt"), std::ios::binary) << "host's";
    commands::SettingsFile.SettingsFileName = File("user") + "/wendrosta.def";
    auto settings = [&] {
        commands::Settings.RemoteCmd1C = 1;
        commands::Settings.KeyFileName = "MINE.KYS";
        commands::Settings.DownloadDir = folder + "/";
    };
    auto named = [](const std::string& n) {
        return "\x1br2" + n + "\x1d" + std::string(1, static_cast<char>(ByteSum(n)));
    };
    const struct {
        const char* road;
        bool c332;  // sent in the C332 family, where the host names files
        std::string hostSends;
        const char* written;  // the file the road would write
        bool allowed;
    } cases[] = {
        {"OPENO", false, "\x1cOPENO EVIL.KYS\x1f", "EVIL.KYS", false},
        {"OPENE of the keys file in use", false, "\x1cOPENE MINE.KYS\x1f", "MINE.KYS", false},
        {"CAPTURE", false, "\x1c" "CAPTURE VERSION.dll\x1f", "VERSION.dll", false},
        {"COPY", false, "\x1c" "COPY note.txt wendrosta.def\x1f", "wendrosta.def", false},
        {"COPY under a name Windows opens as a program", false,
         "\x1c" "COPY note.txt EVIL.EXE.\x1f", "EVIL.EXE.", false},
        {"RENAME", false, "\x1cRENAME note.txt RUNME.BAT\x1f", "RUNME.BAT", false},
        {"OPENO of a plain name", false, "\x1cOPENO PLAIN.TXT\x1f\x1cWRITE x\x1f", "PLAIN.TXT",
         true},
        {"a name the host gives its data", true, named("EVIL.DLL"), "EVIL.DLL", false},
        {"the same, the settings file", true, named("wendrosta.def"), "wendrosta.def", false},
        {"the same, a plain name", true, named("DATA.TXT"), "DATA.TXT", true},
    };
    for (bool c332 : {false, true}) {
        if (c332) Start("C332", emulation_test::Line::RecordedRlogin);
        settings();
        for (unsigned lock : {0u, 1u}) {
            commands::Settings.DownloadLock = uint8_t(lock);
            for (const auto& c : cases) {
                if (c.c332 != c332) continue;
                SCOPED_TRACE(std::string(c.road) + (lock ? ", locked" : ""));
                // What the host then writes goes into the file it opened, if any.
                Feed(c.hostSends + "\x1cWRITE planted\x1f");
                // A name the host gives is answered ACK when taken, NAK when refused.
                const std::string answer = SendQueued();
                if (c332) EXPECT_EQ(answer.substr(0, 1), c.allowed ? "\x06" : "\x15");
                Run("CLOSEO");
                Run("CAPTURE CLOSE");
                const bool users = ReadFile(File(c.written)) == "user's";
                if (c.allowed)
                    EXPECT_TRUE(std::filesystem::exists(File(c.written)));
                else if (!users)
                    EXPECT_FALSE(std::filesystem::exists(File(c.written)));
                EXPECT_TRUE(std::filesystem::exists(File("note.txt")));
            }
            EXPECT_EQ(ReadFile(File("wendrosta.def")), "user's");
            EXPECT_EQ(ReadFile(File("MINE.KYS")), "user's");
        }
    }
    commands::ResetSettingsFileState();
}

// With the download folder locked, a host command's COPY writes nowhere else;
// the user's own COPY still does.
TEST_F(SideChannels, AHostCommandsCopyKeepsToTheLockedFolder) {
    commands::Settings.RemoteCmd1C = 1;
    std::ofstream(File("IN.TXT"), std::ios::binary) << "host's";
    std::filesystem::create_directory(File("IN"));
    std::filesystem::create_directory(File("OUT"));
    commands::Settings.DownloadDir = folder + "/IN/";
    commands::Settings.DownloadLock = 2;
    Feed("\x1c" "COPY IN.TXT " + folder + "/OUT/X.TXT\x1f");
    EXPECT_FALSE(std::filesystem::exists(File("OUT/X.TXT")));
    Feed("\x1c" "COPY IN.TXT X.TXT\x1f");
    EXPECT_EQ(ReadFile(File("IN/X.TXT")), "host's");
    Run("COPY IN.TXT " + folder + "/OUT/X.TXT");
    EXPECT_EQ(ReadFile(File("OUT/X.TXT")), "host's");
}

// A copy onto its own source, under any of its names, fails and leaves it whole.
TEST_F(SideChannels, ACopyOntoItselfFailsAndChangesNothing) {
    std::ofstream(File("A.TXT"), std::ios::binary) << "the only copy";
    std::filesystem::create_directory(File("SUB"));
    std::filesystem::create_symlink(File("A.TXT"), File("LINK.TXT"));
    std::filesystem::create_hard_link(File("A.TXT"), File("HARD.TXT"));
    for (const std::string target : {"A.TXT", "./A.TXT", "SUB/../A.TXT", "LINK.TXT", "HARD.TXT"}) {
        SCOPED_TRACE(target);
        Run("COPY/S A.TXT " + target);
        EXPECT_EQ(Reply(), "01");
        EXPECT_EQ(ReadFile(File("A.TXT")), "the only copy");
    }
    Run("COPY/S A.TXT B.TXT");
    EXPECT_EQ(Reply(), "00");
    EXPECT_EQ(ReadFile(File("B.TXT")), "the only copy");
}

// A copy that fails part-way leaves the file it would have replaced as it was, and nothing
// beside it.
TEST_F(SideChannels, AFailedCopyLeavesTheOldTargetAsItWas) {
    std::ofstream(File("A.TXT"), std::ios::binary) << std::string(5000, 'a');
    std::filesystem::create_directory(File("SUB"));
    const struct {
        const char* why;
        std::string source;
        bool fullDisk;
    } cases[] = {
        {"a source that cannot be read", "SUB", false},
        {"a disk that fills", "A.TXT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::ofstream(File("OLD.TXT"), std::ios::binary) << "the old content";
        if (c.fullDisk)
            commands::FileEngines.Write = [](std::FILE*, const uint8_t*, size_t n) { return n / 2; };
        Run("COPY/S " + c.source + " OLD.TXT");
        commands::ResetFileEngines();
        EXPECT_EQ(Reply(), "01");
        EXPECT_EQ(ReadFile(File("OLD.TXT")), "the old content");
        EXPECT_FALSE(std::filesystem::exists(File("OLD.TXT.~0")));
    }
}

// A file the host names is replaced only by a download that completes; a
// cancelled one leaves every file as it was and nothing beside them.
TEST_F(SideChannels, ACancelledDownloadLeavesTheFilesItNamedAsTheyWere) {
    using emulation::BuildBlock;
    Start("C332", emulation_test::Line::RecordedRlogin);
    commands::Settings.DownloadDir = folder + "/";
    // A host names its files only where host commands are allowed.
    commands::Settings.RemoteCmd1C = 1;
    auto name = [](const std::string& n) {
        unsigned sum = 0;
        for (char c : n) sum += static_cast<uint8_t>(c);
        return "\x1br2" + n + "\x1d" + std::string(1, static_cast<char>(sum & 0xFF));
    };
    auto write = [&](const std::string& n, const std::string& text) {
        std::ofstream(File(n), std::ios::binary) << text;
    };
    auto entries = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    };
    const std::string oldText = "the user's own text\r\n";
    const std::string block = BuildBlock(1, std::string(128, 'n'));
    write("KEEP.TXT", oldText);

    // Named, then cancelled by the host, by the user, or by a name that was never sent to.
    const struct {
        const char* what;
        std::string after;
        bool userCancels;
    } cancels[] = {
        {"named only", "", false},
        {"the host's CAN", "\x02" + block + "\x18", false},
        {"the user's cancel", "\x02" + block, true},
        {"named again", name("OTHER.TXT"), false},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.what);
        Feed(name("KEEP.TXT"));
        EXPECT_EQ(SendQueued(), "\x06");
        EXPECT_EQ(ReadFile(File("KEEP.TXT")), oldText);
        if (c.userCancels) emulation::Keyboard.AbortRequested = true;
        Feed(c.after);
        emulation::Keyboard.AbortRequested = false;
        SendQueued();
        commands::CloseOutputFile(commands::FileModeQuiet);
        EXPECT_EQ(ReadFile(File("KEEP.TXT")), oldText);
        std::filesystem::remove(File("OTHER.TXT"));
        EXPECT_EQ(entries(), 1u);
    }

    // A file the download made is removed by its cancel.
    Feed(name("NEW.TXT") + "\x02" + block + "\x18");
    EXPECT_FALSE(std::filesystem::exists(File("NEW.TXT")));
    SendQueued();

    // A download that completes replaces the file whole.
    Feed(name("KEEP.TXT"));
    EXPECT_EQ(SendQueued(), "\x06");
    Feed("\x02" + BuildBlock(1, "fresh"));
    EXPECT_EQ(Sent(), "\x15\x06");
    EXPECT_EQ(ReadFile(File("KEEP.TXT")), "fresh");
    EXPECT_EQ(entries(), 1u);

    // Extended with OPENE, a cancel gives the file back as it was.
    write("LOG.TXT", oldText);
    Run("OPENE " + Path("LOG.TXT"));
    ASSERT_TRUE(commands::OutputFileOpen());
    Feed("\x02" + block + "\x18");
    EXPECT_FALSE(commands::OutputFileOpen());
    EXPECT_EQ(ReadFile(File("LOG.TXT")), oldText);
    Run("OPENE " + Path("LOG.TXT"));
    Feed("\x02" + BuildBlock(1, "more"));
    EXPECT_EQ(ReadFile(File("LOG.TXT")), oldText + "more");

    // What the commands wrote before a download stays after its cancel: in a
    // file extended, in one the open made, and in one named to be replaced.
    const struct {
        const char* file;
        std::function<void()> open;
        std::string before;
    } written[] = {
        {"LOG.TXT", [&] { Run("OPENE " + Path("LOG.TXT")); }, oldText + "more"},
        {"MADE.TXT", [&] { Run("OPENO " + Path("MADE.TXT")); }, ""},
        {"KEEP.TXT", [&] { Feed(name("KEEP.TXT")); SendQueued(); }, ""},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.file);
        c.open();
        ASSERT_TRUE(commands::OutputFileOpen());
        Run("WRITELINE written first");
        Feed("\x02" + block + "\x18");
        SendQueued();
        EXPECT_FALSE(commands::OutputFileOpen());
        EXPECT_EQ(ReadFile(File(c.file)), c.before + "written first\r\n");
    }
}

// The PC's half of a download: what it answers to a stream of blocks.
TEST_F(SideChannels, BlockDownloadAnswersEachBlock) {
    using emulation::BuildBlock;
    const std::string data300(300, 'q');
    auto corrupt = [](std::string block, size_t at) {
        block[at] = static_cast<char>(block[at] ^ 0x55);
        return block;
    };
    const struct {
        const char* what;
        std::string blocks;
        std::string answers;
        std::string file;  // "-": erased
    } cases[] = {
        {"three blocks", BuildBlock(1, data300.substr(0, 128)) + BuildBlock(2, data300.substr(128, 128)) +
                             BuildBlock(3, data300.substr(256)),
         "\x15\x06\x06\x06", data300},
        {"a multiple of 128 ends with an empty short block",
         BuildBlock(1, std::string(128, 'a')) + BuildBlock(2, std::string(128, 'b')) + BuildBlock(3, ""),
         "\x15\x06\x06\x06", std::string(128, 'a') + std::string(128, 'b')},
        {"a bad checksum is asked for again",
         corrupt(BuildBlock(1, "abc"), 133) + BuildBlock(1, "abc"), "\x15\x15\x06", "abc"},
        {"a wrong length complement is asked for again",
         corrupt(BuildBlock(1, "abc"), 4) + BuildBlock(1, "abc"), "\x15\x15\x06", "abc"},
        // The rest of the bad block holds SOH and a wrong number: still data of that block.
        {"a wrong length complement before binary data is asked for again",
         corrupt(BuildBlock(1, "\x01\x05\x04"), 4) + BuildBlock(1, "\x01\x05\x04"),
         "\x15\x15\x06", "\x01\x05\x04"},
        {"a repeated block cancels and erases",
         BuildBlock(1, std::string(128, 'a')) + BuildBlock(1, std::string(128, 'a')),
         "\x15\x06\x18", "-"},
        {"the host's cancel erases", BuildBlock(1, std::string(128, 'a')) + "\x18", "\x15\x06\x18", "-"},
    };
    Start("C332", emulation_test::Line::RecordedRlogin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        commands::CloseOutputFile(commands::FileModeQuiet);
        std::filesystem::remove(File("DL.BIN"));
        Run("OPENO " + Path("DL.BIN"));
        Feed("\x02" + c.blocks);
        EXPECT_EQ(Sent(), c.answers);
        EXPECT_FALSE(commands::OutputFileOpen());
        if (c.file == "-")
            EXPECT_FALSE(std::filesystem::exists(File("DL.BIN")));
        else
            EXPECT_EQ(ReadFile(File("DL.BIN")), c.file);
    }
    // A block that cannot be written is not acknowledged: the transfer is cancelled.
    // (files may not grow past 100 bytes here).
    std::filesystem::remove(File("FULL.BIN"));
    Run("OPENO " + Path("FULL.BIN"));
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Feed("\x02" + BuildBlock(1, std::string(128, 'a')));
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(Sent(), std::string("\x15\x18"));
    EXPECT_FALSE(commands::OutputFileOpen());
    // A length above 127 in a short block is no block: asked for again.
    std::string bad = BuildBlock(1, "abc");
    bad[3] = static_cast<char>(0xC8);
    bad[4] = static_cast<char>(0x37);
    Run("OPENO " + Path("DL2.BIN"));
    Feed("\x02" + bad + BuildBlock(1, "abc"));
    EXPECT_EQ(Sent(), "\x15\x15\x06");
    EXPECT_EQ(ReadFile(File("DL2.BIN")), "abc");
}

// An output file whose writes ran out of room leaves the file it was to
// replace or extend as it was, and its close says so (files may not grow past
// 1000 bytes here).
TEST_F(SideChannels, AnOutputFileThatCouldNotBeWrittenKeepsTheOldFile) {
    const std::string line(200, 'w');
    // The command that opens the file; CAPTURE takes the host's lines, the others WRITELINE's.
    const char* const opens[] = {"OPENO/N", "OPENE/N", "CAPTURE"};
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    for (const std::string open : opens) {
        SCOPED_TRACE(open);
        std::ofstream(File("OLD.TXT"), std::ios::binary) << "the old content";
        rlimit small = before;
        small.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        Run(open + " " + Path("OLD.TXT"));
        for (int i = 0; i < 10; ++i) {
            if (open == "CAPTURE")
                Feed(line.substr(0, 79) + "\r\n" + line.substr(0, 79) + "\r\n");
            else
                Run("WRITELINE " + line);
        }
        Run(open == "CAPTURE" ? "CAPTURE CLOSE" : "CLOSEO/S");
        ::setrlimit(RLIMIT_FSIZE, &before);
        if (open != "CAPTURE") EXPECT_EQ(Reply(), "01");
        EXPECT_FALSE(commands::OutputFileOpen());
        EXPECT_EQ(ReadFile(File("OLD.TXT")), "the old content");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
