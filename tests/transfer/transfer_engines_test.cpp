// The XMODEM and YMODEM engines against each other in one process, over a
// pair of memory links, and the names a host may choose.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../common/installed_clock.h"
#include "../common/transfer_fixtures.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "console/download_folder.h"
#include "console/tick_clock.h"
#include "transfer/ascii_engine.h"
#include "transfer/host_link.h"
#include "transfer/received_names.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_ui.h"
#include "transfer/xmodem_engine.h"
#include "transfer/ymodem_engine.h"

namespace {

using namespace transfer;
using transfer_test::Bytes;
using transfer_test::ReadFile;
using transfer_test::WriteFile;
using Wire = transfer_test::MemoryWire;

using Folder = transfer_test::TempFolder;

// The seed is taken from the length, so every call with the same size gives the same bytes and a
// failing case can be repeated exactly.
Bytes Random(size_t n) {
    return transfer_test::RandomBytes(n, unsigned(n));
}

// Steps both machines in turn until both have finished.
template <typename Sender, typename Receiver>
void RunPair(Sender& sender, Receiver& receiver) {
    // Each machine is stepped only until it reports kStepFinished, so one side that finishes early
    // is left alone while the other drains the wire. The 30-second wall-clock limit turns a
    // transfer that stalls into a failed assertion instead of a hung test run.
    bool sent = false, received = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(sent && received) && std::chrono::steady_clock::now() < end) {
        if (!sent) sent = sender.TransmitStep() == kStepFinished;
        if (!received) received = receiver.ReceiveStep() == kStepFinished;
    }
    ASSERT_TRUE(sent && received);
}

using Pair = transfer_test::PortPair;

// Runs twice, once with the streaming flag off and once with it on. The blank in "report 1.txt"
// must survive the trip, because the receiver stores the file under the name the sender announced.
TEST(TransferEngines, YmodemAndYmodemGBetweenTwoEngines) {
    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming);
        Folder here, there;
        const Bytes data = Random(5000);
        WriteFile(here / "report 1.txt", data);
        Pair pair;
        XyOptions receiveOptions;
        receiveOptions.DestDir = there.path();
        auto sender = YmodemEngine::Create(*pair.sendPort, true, streaming);
        // Only the receiver gets options, and its DestDir decides where the announced name lands.
        // The sender reads from `here` through its file mask.
        auto receiver = YmodemEngine::Create(*pair.receivePort, true, streaming, receiveOptions);
        sender->Proto().SetFileMask(here / "report 1.txt");
        sender->PrepareTransmit();
        receiver->PrepareReceive();
        RunPair(*sender, *receiver);
        EXPECT_EQ(sender->Proto().Status(), kStatusOk);
        EXPECT_EQ(receiver->Proto().Status(), kStatusOk);
        EXPECT_EQ(ReadFile(there / "report 1.txt"), data);
    }
}

TEST(TransferEngines, HostChosenNamesStayInTheDownloadFolder) {
    // Each pair is the name a host announces and the name SafeReceivedName must return.
    // Directories and drive prefixes are dropped, device names gain a leading "_", and reserved
    // characters become "_". Trailing dots and blanks go. A name left with nothing, such as ".."
    // or "dir/", becomes empty. A device word followed by another character, or by a byte other
    // than the three superscripts, is left as it came.
    const struct {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\WINDOWS\\system.ini", "system.ini"},
        {"D:boot.ini", "boot.ini"},
        {"CON", "_CON"},
        {"com1.txt", "_com1.txt"},
        {"lpt9", "_lpt9"},
        // Superscript one to three name devices too, in ANSI and in UTF-8.
        {"COM\xB9", "_COM\xB9"},
        {"lpt\xB3.log", "_lpt\xB3.log"},
        {"com\xC2\xB2.txt", "_com\xC2\xB2.txt"},
        {"COM\xC2\xB9x", "COM\xC2\xB9x"},
        {"LPT\xB4", "LPT\xB4"},
        {"a<b>c|d?.txt", "a_b_c_d_.txt"},
        {"name. . .", "name"},
        {"with blank.txt", "with blank.txt"},
        {"..", ""},
        {"dir/", ""},
        {"tab\there", "tab_here"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeReceivedName(c.sent), c.stored) << c.sent;
}

// The download folder's one rule, for every name any receiver is given.
TEST(TransferEngines, TheDownloadLockPlacesOrRefusesEveryName) {
    // The lock values as the table shows them. 0 leaves every name as given. 1 puts the folder
    // before a bare name but keeps a full path. 2 accepts only names that end up inside the folder
    // and refuses the rest. A folder without its separator gets one, and the drive and slash
    // spelling may differ ("c:/dl/A.TXT" under "C:\DL\").
    const struct {
        const char* name;
        uint8_t lock;
        const char* folder;
        const char* placed;  // nullptr: refused
    } cases[] = {
        {"A.TXT", 0, "C:\\DL\\", "A.TXT"},
        {"C:\\X\\A.TXT", 0, "C:\\DL\\", "C:\\X\\A.TXT"},
        {"A.TXT", 1, "C:\\DL\\", "C:\\DL\\A.TXT"},
        {"A.TXT", 1, "C:\\DL5", "C:\\DL5\\A.TXT"},  // a folder kept without its separator
        {"A.TXT", 2, "/tmp/dl", "/tmp/dl/A.TXT"},
        {"C:\\X\\A.TXT", 1, "C:\\DL\\", "C:\\X\\A.TXT"},
        {"C:\\X\\A.TXT", 2, "C:\\DL\\", nullptr},
        {"C:\\XEVIL2.TXT", 2, "C:\\VZDL\\", nullptr},
        {"c:/dl/A.TXT", 2, "C:\\DL\\", "c:/dl/A.TXT"},
        {"C:\\DL5\\A.TXT", 2, "C:\\DL5", "C:\\DL5\\A.TXT"},
        {"C:\\DL5A.TXT", 2, "C:\\DL5", nullptr},
        {"C:\\DL\\..\\A.TXT", 2, "C:\\DL\\", nullptr},
        {"C:\\DL\\..", 2, "C:\\DL\\", nullptr},
        {"..", 1, "C:\\DL\\", nullptr},
        {"C:A.TXT", 2, "C:\\", nullptr},  // the drive's current folder, not its root
        {"C:\\A.TXT", 2, "C:\\", "C:\\A.TXT"},
        {"C:\\DL\\A.TXT:stream", 2, "C:\\DL\\", nullptr},
        {"\\\\?\\C:\\DL\\A.TXT", 2, "C:\\DL\\", nullptr},
        {"SUB\\A.TXT", 2, "C:\\DL\\", nullptr},
        {"A.TXT", 2, "", "A.TXT"},
        {"C:\\A.TXT", 2, "", nullptr},
    };
    // "C:\DL5A.TXT" under "C:\DL5" shows the folder must match up to a separator, not just as a
    // text prefix. With lock 2 and an empty folder, a bare name passes and a full path is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.lock) + " " + c.folder);
        std::string name = c.name;
        EXPECT_EQ(ApplyDownloadFolder(name, c.lock, c.folder), c.placed != nullptr);
        // A refused name must come back unchanged, so the caller can still report what the host
        // asked for.
        EXPECT_EQ(name, c.placed ? c.placed : c.name);
    }
}

// With kOptionIncludeDirectory set, the sender announces the hostile AsName with its path instead
// of the local name. The receiver still finishes with kStatusOk, so the transfer succeeds under a
// name cut down to its last part. All three files build up in `there` across the loop, which the
// checks after the loop rely on.
TEST(TransferEngines, HostilePeerCannotWriteOutsideTheDownloadFolder) {
    Folder here, there;
    WriteFile(here / "x", Random(300));
    for (const char* hostile : {"../escaped", "/tmp/absolute-escape", "C:\\NUL"}) {
        SCOPED_TRACE(hostile);
        Pair pair;
        XyOptions sendOptions;
        sendOptions.AsName = hostile;
        XyOptions receiveOptions;
        receiveOptions.DestDir = there.path();
        auto sender = YmodemEngine::Create(*pair.sendPort, true, false, sendOptions);
        sender->Proto().SetProtocolOptions(kOptionIncludeDirectory);
        auto receiver = YmodemEngine::Create(*pair.receivePort, true, false, receiveOptions);
        sender->Proto().SetFileMask(here / "x");
        sender->PrepareTransmit();
        receiver->PrepareReceive();
        RunPair(*sender, *receiver);
        EXPECT_EQ(receiver->Proto().Status(), kStatusOk);
    }
    // Neither escape target may exist. Each file must instead be in the download folder under its
    // stripped or "_"-prefixed name.
    EXPECT_FALSE(std::filesystem::exists(here.path() + "/../escaped"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-escape"));
    EXPECT_TRUE(std::filesystem::exists(there / "escaped"));
    EXPECT_TRUE(std::filesystem::exists(there / "absolute-escape"));
    EXPECT_TRUE(std::filesystem::exists(there / "_NUL"));
}

// Parses text laid into a 128-byte block of zeros, so every field ends at a NUL or at the end of
// the block.
TEST(TransferEngines, Block0FieldsAreReadWithinTheirLimits) {
    auto parse = [](const std::string& text) {
        std::vector<uint8_t> block(128, 0);
        std::copy(text.begin(), text.end(), block.begin());
        return ParseBlock0(block.data(), block.size());
    };
    // The name "f", a NUL, then the size in decimal and the time in octal. The expected Time is
    // written as an octal literal to match.
    std::string b = std::string("f") + '\0' + "2900 14000000000";  // 11 octal digits
    Block0Info info = parse(b);
    EXPECT_EQ(info.Size, 2900);
    EXPECT_EQ(info.Time, 014000000000);
    EXPECT_FALSE(info.BadTime);
    // 2147483648 is one past the largest 32-bit signed value, so the size is flagged TooLarge.
    info = parse(std::string("f") + '\0' + "2147483648");
    EXPECT_TRUE(info.TooLarge);
    info = parse(std::string("f") + '\0' + "10 0");
    EXPECT_EQ(info.Time, 0);
    EXPECT_FALSE(info.BadTime);  // 0 is "no date", not an error
    // A time with a non-octal character is flagged BadTime. A time of 0 is not.
    info = parse(std::string("f") + '\0' + "10 9x");
    EXPECT_TRUE(info.BadTime);
    // A name filling the whole block has no fields after it.
    std::vector<uint8_t> full(128, 'A');
    // No NUL anywhere, so the name runs to the block's end and no size can follow: Size stays 0.
    info = ParseBlock0(full.data(), full.size());
    EXPECT_EQ(info.Name.size(), 128u);
    EXPECT_EQ(info.Size, 0);
}

TEST(TransferEngines, RenameTakesOnlyAFreeName) {
    Folder f;
    WriteFile(f / "A.TXT", {1});
    WriteFile(f / "A.TXT$", {2});
    // A.TXT$ is taken, so the existing A.TXT must go to the next free name, A.TXT$$. The file
    // already called A.TXT$ keeps its content.
    ASSERT_TRUE(RenameExistingFile(f / "A.TXT"));
    EXPECT_EQ(ReadFile(f / "A.TXT$"), Bytes{2});
    EXPECT_EQ(ReadFile(f / "A.TXT$$"), Bytes{1});
    EXPECT_FALSE(std::filesystem::exists(f / "A.TXT"));
}

// Files whose creation is refused.
class RefusingFiles final : public TransferFileSystem {
  public:
    // Every open for reading reports kIoNotFound and every create reports kIoDenied, so any
    // receive that goes through this file system cannot make its file.
    int OpenRead(const std::string& name, std::unique_ptr<TransferFile>& file) override {
        return kIoNotFound;
    }
    int Create(const std::string&, std::unique_ptr<TransferFile>&) override { return kIoDenied; }
};

TEST(TransferEngines, RefusedCreateFailsTheReceive) {
    Folder here;
    WriteFile(here / "x", Random(300));
    Pair pair;
    // Plain XMODEM carries no name, so the receiver is given its file name directly through
    // TransferFileName.
    auto sender = XmodemEngine::Create(*pair.sendPort, false, false);
    auto receiver = XmodemEngine::Create(*pair.receivePort, false, false);
    std::vector<uint8_t> kinds;
    // Collects each log kind in order, so the last one recorded can be checked after the run.
    receiver->Proto().SetLogHook([&](ProtocolRecord&, uint8_t k) { kinds.push_back(k); });
    receiver->Proto().TransferFileName = here / "got";
    sender->Proto().SetFileMask(here / "x");
    RefusingFiles refusing;
    sender->PrepareTransmit();
    // Installed after PrepareTransmit, so the sender has already opened its source before creates
    // start being refused. It is removed again before any assertion can return early.
    SetTransferFileSystem(&refusing);
    receiver->PrepareReceive();
    RunPair(*sender, *receiver);
    SetTransferFileSystem(nullptr);
    EXPECT_NE(receiver->Proto().Status(), kStatusOk);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), kLogReceiveFailed);
    // The sender fails too, since its receiver gives up once the create is refused.
    EXPECT_NE(sender->Proto().Status(), kStatusOk);
}

// The names the program loads by itself, as Windows would open them.
TEST(TransferEngines, LoadedNamesAreToldAsWindowsOpensThem) {
    // From the cases: trailing dots and blanks are ignored, a ":stream" suffix is ignored, and a
    // drive-relative name still counts. The extension must match whole, so "DLLX" and a bare "DLL"
    // do not count, and the empty name is not loaded.
    const struct {
        const char* name;
        bool loaded;
    } cases[] = {
        {"EVIL.DLL", true},       {"version.dll", true},      {"C:\\X\\RUN.BAT", true},
        {"EVIL.EXE.", true},      {"EVIL.exe . .", true},     {"EVIL.DLL:stream", true},
        {"C:EVIL.CMD", true},     {"wendrosta.def", true},    {"EVIL.KYS", true},
        {"8859-1.UNI", true},     {"PLAN32.DLL", true},       {"note.txt", false},
        {"EVIL.DLLX", false},     {"DLL", false},             {"archive.zip", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(console::IsLoadedName(c.name), c.loaded) << c.name;
}

// A receiver whose file would be one the program loads from its folder (here
// the folder of the settings file in use) refuses it before creating
// anything; a plain name there is received.
TEST(TransferEngines, AReceiverRefusesAFileTheProgramLoads) {
    Folder here, settings;
    WriteFile(here / "x", Random(300));
    // Static so the captureless lambda given to LoadedFiles can read it without capturing
    // anything.
    static std::string settingsFile;
    settingsFile = settings / "MY.CFG";
    console::LoadedFiles.SettingsFile = [] { return settingsFile; };
    // The first two names are refused: one by its kind, the other because it is the settings file
    // in use. Only "plain.bin" may be created, and for it the status must be kStatusOk.
    for (const char* name : {"EVIL.DLL", "MY.CFG", "plain.bin"}) {
        SCOPED_TRACE(name);
        Pair pair;
        auto sender = XmodemEngine::Create(*pair.sendPort, false, false);
        auto receiver = XmodemEngine::Create(*pair.receivePort, false, false);
        receiver->Proto().TransferFileName = settings / name;
        sender->Proto().SetFileMask(here / "x");
        sender->PrepareTransmit();
        receiver->PrepareReceive();
        RunPair(*sender, *receiver);
        const bool plain = std::string(name) == "plain.bin";
        EXPECT_EQ(receiver->Proto().Status() == kStatusOk, plain);
        EXPECT_EQ(std::filesystem::exists(settings / name), plain);
    }
    // Clears the settings-file hook so later tests see no loaded files.
    console::ResetLoadedFiles();
}

// Another name of the keys file in use (an 8.3 alias, here a second link) is
// the keys file: nothing replaces it under that name. The folder the program
// started in stays a load folder after the current folder moves on.
TEST(LoadedPlaces, FilesAreKnownByIdentityAndTheStartFolderStays) {
    Folder keys, start, elsewhere;
    WriteFile(keys / "userkeys.config", Random(10));
    // The hard link gives the keys file a second name. The check below passes only if files are
    // matched by identity, not by spelling.
    std::filesystem::create_hard_link(keys / "userkeys.config", keys / "USER~HR2.CON");
    static std::string keysFile;
    keysFile = keys / "userkeys.config";
    console::LoadedFiles.KeysFile = [] { return keysFile; };
    EXPECT_TRUE(console::IsLoadedPlace(keys / "USER~HR2.CON"));
    EXPECT_FALSE(console::IsLoadedPlace(keys / "plain.txt"));

    const std::filesystem::path previous = std::filesystem::current_path();
    // The start folder is noted before the current folder changes. The checks after the change
    // show it stays a load folder even though the current folder is elsewhere.
    console::NoteStartFolder(start.path() + "/");
    std::filesystem::current_path(elsewhere.path());
    EXPECT_TRUE(console::IsLoadedPlace(start / "wendrosta.def"));
    EXPECT_TRUE(console::IsLoadedPlace(start / "EVIL.DLL"));
    EXPECT_FALSE(console::IsLoadedPlace(start / "note.txt"));
    // The previous current folder is restored before the reset, so the last check sees the start
    // folder dropped because of the reset alone.
    std::filesystem::current_path(previous);
    console::ResetLoadedFiles();
    EXPECT_FALSE(console::IsLoadedPlace(start / "EVIL.DLL"));
}

TEST(TransferEngines, LongAsciiDelaysKeepTheWindowAliveAndCancelWorks) {
    Folder here;
    WriteFile(here / "slow.txt", {'a', 'b', 'c'});
    Wire wire;
    uint16_t status = 0;
    auto port = TransferPort::OpenOnLink(wire.a, status);
    AsciiOptions options;
    // A long per-character delay. The test expects the whole run to end within two seconds, so the
    // engine must not sit out the delay without calling the background hook.
    options.CharDelay = 5000;
    auto engine = AsciiEngine::Create(*port, options);
    int backgroundCalls = 0;
    bool cancel = false;
    // The third background call asks for a cancel, and the port's abort function reports it on its
    // next poll.
    engine->Proto().SetBackgroundHook([&](ProtocolRecord&) {
        if (++backgroundCalls == 3) cancel = true;
    });
    port->SetAbortFunction([&] { return cancel; });
    std::vector<uint8_t> kinds;
    engine->Proto().SetLogHook([&](ProtocolRecord&, uint8_t k) { kinds.push_back(k); });
    engine->Proto().SetFileMask(here / "slow.txt");
    const auto start = std::chrono::steady_clock::now();
    engine->Transmit();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(engine->Proto().Status(), kStatusAborted);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), kLogTransmitFailed);
    // Exactly one of the three characters went out before the cancel took effect, which shows the
    // delay is cut short, not merely shortened.
    EXPECT_EQ(wire.aToB.size(), 1u);  // one byte went before the cancel
}

// A clock that moves 50 ms at every reading, so waits of seconds pass in a
// few hundred steps.
class RacingClock final : public testclock::InstalledClock {
  public:
    // Each reading advances the clock 50 ms and Sleep returns at once, so a 10-second wait passes
    // after about 200 readings with no real time spent.
    uint32_t Milliseconds() override { return ms += 50; }
    void Sleep(uint32_t) override {}
    uint32_t ms = 1000;
};

// The end of the file sent to a receiver that has gone quiet is not sent
// again for ever: the sender stops and says why.
TEST(TransferEngines, EndOfFileToASilentReceiverGivesUp) {
    RacingClock clock;
    Folder here;
    WriteFile(here / "f.bin", Random(300));
    Pair pair;
    auto sender = XmodemEngine::Create(*pair.sendPort, false, false);
    sender->Proto().SetFileMask(here / "f.bin");
    sender->PrepareTransmit();
    // Whatever PrepareTransmit already put on the wire is dropped. The 'C' queued next plays the
    // receiver's opening request.
    pair.wire.aToB.clear();
    pair.wire.bToA.push_back('C');
    int eots = 0;
    bool finished = false;
    // The 100000-step limit keeps a sender that never gives up from hanging the test; `finished`
    // would then be false.
    for (int step = 0; step < 100000 && !finished; ++step) {
        finished = sender->TransmitStep() == kStepFinished;
        pair.sendPort->FlushBatch();
        // Every block is acknowledged; the end of file never is.
        while (!pair.wire.aToB.empty()) {
            // Only the first byte of each flushed batch is looked at, and the rest is discarded. A
            // batch is either a whole block, which is acknowledged, or the end-of-file byte, which
            // is counted and never answered.
            const uint8_t b = pair.wire.aToB.front();
            pair.wire.aToB.clear();
            if (b == 0x04)
                ++eots;
            else
                pair.wire.bToA.push_back(0x06);
        }
    }
    EXPECT_TRUE(finished);
    // More than one end-of-file means the sender retried before giving up with kStatusTimeout and
    // the port's error text.
    EXPECT_GT(eots, 1);
    EXPECT_EQ(sender->Proto().Status(), kStatusTimeout);
    EXPECT_EQ(sender->Proto().Port->LastError(), "No answer to end of file");
}

// A link whose junk never pauses: every read loop still hands control back
// after a bounded amount, so the window (Cancel, Alt-A, F9) keeps working.
TEST(TransferEngines, JunkWithoutEndStillLetsTheWindowRun) {
    class EndlessJunk final : public HostLink {
      public:
        // Input is always ready and never runs out. Unread succeeds only for a count of zero, so
        // no read can be put back.
        void Poll() override {}
        bool ByteReady() override { return true; }
        int ReadByte() override { return ++reads, 0x55; }
        uint32_t BytesWaiting() override { return 1; }
        bool Unread(uint32_t count) override { return count == 0; }
        bool Send(const uint8_t*, size_t) override { return true; }
        void SendBreak() override {}
        void WaitForInput(uint32_t) override {}
        uint64_t reads = 0;
    } junk;
    uint16_t status = 0;
    auto port = TransferPort::OpenOnLink(junk, status);
    // DiscardInput can never see an empty link here. The check shows it stops after fewer than
    // 2^20 reads and returns anyway.
    port->DiscardInput();
    EXPECT_LT(junk.reads, uint64_t(1) << 20);

    // The XMODEM receiver's block hunt returns to its caller between reads.
    auto receiver = XmodemEngine::Create(*port, false, false);
    Folder there;
    receiver->Proto().DestDir = there.path();
    receiver->Proto().PathName = there / "x.bin";
    receiver->PrepareReceive();
    // The count is zeroed after the discard so it covers only the receive steps. The bound allows
    // 2^20 reads for each of the eight steps.
    junk.reads = 0;
    for (int step = 0; step < 8; ++step) receiver->ReceiveStep();
    EXPECT_LT(junk.reads, uint64_t(8) << 20);
}

TEST(TransferCommands, RepliesOfTheReplyForms) {
    // Settings and the transfer front end are reset first, so earlier tests leave no switch or
    // state behind.
    commands::ResetSettingsToDefaults();
    ResetTransfer();
    // A send of a file that does not exist replies "02".
    commands::ExecuteFunction("XSEND/S NOFILE.TXT");
    EXPECT_EQ(commands::Interpreter.FunctionReply.View(), "02");
    // Without a connection that carries it, a send fails: "08" when no port
    // opens, "07" when the link refuses the bytes.
    commands::ExecuteFunction("ZSEND/S \"" + std::string(VZ_SOURCE_DIR) + "/README.md\"");
    EXPECT_NE(commands::Interpreter.FunctionReply.View(), "00");
    // The reply carries the failure; the command itself succeeded.
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    commands::ExecuteFunction("KRECEIVE auto-on");
    EXPECT_EQ(commands::Settings.KermitAutoReceive, 1);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    // A blank after the word (as a script line leaves it) still sets the switch and starts no
    // transfer of a file of that name: the reply of a transfer here would not be "00".
    const struct {
        const char* line;
        uint8_t& setting;
        uint8_t value;
    } switches[] = {
        {"KRECEIVE/S AUTO-OFF ", commands::Settings.KermitAutoReceive, 0},
        {"KRECEIVE/S  Auto-On\t ", commands::Settings.KermitAutoReceive, 1},
        {"RZ AUTO-ON ", commands::Settings.ZmodemAutoReceive, 1},
        {"ZRECEIVE/S AUTO-OFF  ", commands::Settings.ZmodemAutoReceive, 0},
    };
    for (const auto& c : switches) {
        // The switch is first set to the opposite value, so a pass shows the command changed it
        // rather than finding it already right.
        c.setting = 1 - c.value;
        commands::ExecuteFunction(c.line);
        EXPECT_EQ(c.setting, c.value) << c.line;
        // Only the "/S" forms leave a reply to check. "RZ" without "/S" is checked by its setting
        // alone.
        if (std::string_view(c.line).find("/S") != std::string_view::npos)
            EXPECT_EQ(commands::Interpreter.FunctionReply.View(), "00") << c.line;
    }
}

// YRECEIVE and XSEND with the transfer log on, against an engine on the
// other end that the front end's background work steps: each log names the
// file and its size at the start and ends with the completion.
TEST(TransferCommands, TheLogRecordsEachTransferFromItsStart) {
    // Each Background call runs up to eight steps of the engine on the far end of the wire.
    // Calling it from the command's own loop lets both ends move forward in one thread; `done`
    // stops the stepping once that engine finishes.
    class SteppingUi final : public TransferUi {
      public:
        std::function<bool()> step;
        bool done = false;
        void Background() override {
            for (int i = 0; i < 8 && !done; ++i) done = step();
        }
    };
    Folder here, there;
    commands::ResetSettingsToDefaults();
    commands::Settings.XferDebug = 1;
    // Download lock 1 with this folder sends the YMODEM file to `there`. The log is also read from
    // there, as xfer.log.
    commands::Settings.DownloadLock = 1;
    commands::Settings.DownloadDir = there.path() + "/";
    const Bytes data = Random(3000);
    WriteFile(here / "log me.bin", data);
    auto run = [&](void (*command)(std::string_view, std::string&), const std::string& args,
                   std::function<bool()> step, HostLink& link) {
        // Each run starts from a fresh transfer state. It installs the stepping UI and the link
        // only for the command's duration and removes both before reading the log.
        ResetTransfer();
        SteppingUi ui;
        ui.step = std::move(step);
        SetTransferUi(&ui);
        SetHostLink(&link);
        std::string reply;
        command(args, reply);
        SetHostLink(nullptr);
        SetTransferUi(nullptr);
        const Bytes log = ReadFile(there / "xfer.log");
        EXPECT_EQ(reply, "00");
        return std::string(log.begin(), log.end());
    };
    auto inOrder = [](const std::string& text, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            // Each search starts where the previous line was found, so the lines must appear in
            // the given order.
            at = text.find(line, at);
            if (at == std::string::npos)
                return ::testing::AssertionFailure() << line << " in " << text;
        }
        return ::testing::AssertionSuccess();
    };
    uint16_t status = 0;
    {
        Wire wire;
        auto port = TransferPort::OpenOnLink(wire.a, status);
        // This sender feeds the YRECEIVE command from the other end. Its steps run inside the
        // command through the UI's Background.
        auto sender = YmodemEngine::Create(*port, true, false);
        sender->Proto().SetFileMask(here / "log me.bin");
        sender->PrepareTransmit();
        const std::string log = run(
            YmodemReceiveCommand, "", [&] { return sender->TransmitStep() == kStepFinished; },
            wire.b);
        EXPECT_EQ(ReadFile(there / "log me.bin"), data);
        EXPECT_TRUE(inOrder(log, {"Ozmel File Transfer\r\n Protocol: YModem Recv  CmdLine:\r\n",
                                  "Starting receive, File Name: " + (there / "log me.bin") +
                                      "  File Size: 3000\r\n",
                                  "Transfer complete, Bytes Transferred: "}));
    }
    {
        Wire wire;
        auto port = TransferPort::OpenOnLink(wire.a, status);
        // Here the roles swap: XSEND sends and this XMODEM receiver takes the bytes, writing them
        // to `got`.
        auto receiver = XmodemEngine::Create(*port, false, false);
        receiver->Proto().TransferFileName = here / "got";
        receiver->PrepareReceive();
        const std::string log = run(
            XmodemSendCommand, "\"" + (here / "log me.bin") + "\"",
            [&] { return receiver->ReceiveStep() == kStepFinished; }, wire.b);
        EXPECT_TRUE(inOrder(log, {" Protocol: XModem Send  CmdLine:",
                                  "Starting transmit, File Name: " + (here / "log me.bin") +
                                      "  File Size: 3000\r\n",
                                  "Transfer complete, Bytes Transferred: 3000\r\n"}));
    }
    commands::ResetSettingsToDefaults();
}

// With "ask for the host's name" on, the question comes only when the port and the engine are
// there: without a connection the send fails at once; with one, the answer is the name announced.
TEST(TransferCommands, AsNameIsAskedOnlyWhenTheTransferCanRun) {
    class AskingUi final : public TransferUi {
      public:
        bool AskText(const std::string&, const std::string&, std::string& answer) override {
            ++asked;
            answer = "host.bin";
            return true;
        }
        void Background() override { ++rounds; }
        // The abort key reads as pressed after the third background round, which ends the send
        // once block 0 has gone out.
        bool AbortKeyPressed() override { return rounds > 2; }
        int asked = 0, rounds = 0;
    };
    commands::ResetSettingsToDefaults();
    commands::Settings.XferAskAs = 1;
    // Quoted, because the source path may contain blanks.
    const std::string file = "\"" + std::string(VZ_SOURCE_DIR) + "/README.md\"";
    {
        // No host link is installed, so the send fails with "08" before anything is asked.
        ResetTransfer();
        AskingUi ui;
        SetTransferUi(&ui);
        commands::ExecuteFunction("YSEND/S " + file);
        SetTransferUi(nullptr);
        EXPECT_EQ(commands::Interpreter.FunctionReply.View(), "08");
        EXPECT_EQ(ui.asked, 0);
    }
    {
        ResetTransfer();
        AskingUi ui;
        Wire wire;
        // The receiver's request is queued before the command runs, so the sender finds it as soon
        // as it starts.
        wire.bToA.push_back('C');  // the receiver asks for CRC blocks
        SetTransferUi(&ui);
        SetHostLink(&wire.a);
        commands::ExecuteFunction("YSEND/S " + file);
        SetHostLink(nullptr);
        SetTransferUi(nullptr);
        EXPECT_EQ(ui.asked, 1);
        const std::string sent(wire.aToB.begin(), wire.aToB.end());
        // The announced name, with its closing NUL, is the answer from AskText. The file's own
        // name never appears on the wire.
        EXPECT_NE(sent.find(std::string("host.bin\0", 9)), std::string::npos);
        EXPECT_EQ(sent.find("README.md"), std::string::npos);
    }
    commands::ResetSettingsToDefaults();
}

TEST(TransferCommands, SwitchesActOnTheProtocolTheyMeet) {
    commands::ResetSettingsToDefaults();
    const struct {
        uint8_t start;
        const char* args;
        uint8_t number;
        const char* name;
    } cases[] = {
        {kProtoXmodem, "-K -G FILE", kProtoXmodem1K, "FILE"},
        {kProtoXmodem, "-C -K FILE", kProtoXmodemCrc, "FILE"},
        {kProtoXmodem, "/g x", kProtoXmodem1KG, "x"},
        {kProtoYmodem, "-G \"a b.txt\"", kProtoYmodemG, "a b.txt"},
        {kProtoYmodem, "\"/abs/path\"", kProtoYmodem, "/abs/path"},
    };
    for (const auto& c : cases) {
        // The starting protocol is set for each row, because a switch changes the number relative
        // to the protocol it meets.
        FrontEnd.ProtocolNumber = c.start;
        // In both two-switch rows the first switch decides the protocol number. A quoted argument
        // is taken whole as the file name, blanks and leading slash included.
        TransferSwitches(c.args);
        EXPECT_EQ(FrontEnd.ProtocolNumber, c.number) << c.args;
        EXPECT_EQ(FrontEnd.TransferFileName, c.name) << c.args;
    }
}

}  // namespace

#include "transfer/status_window_model.h"

namespace {

TEST(TransferStatusWindow, FiguresAsTheWindowShowsThem) {
    using namespace transfer;
    // Names longer than 40 characters are cut to 40 and followed by "...". A name of exactly 40 is
    // shown as it is.
    EXPECT_EQ(ShownFileName(std::string(41, 'n')), std::string(40, 'n') + "...");
    EXPECT_EQ(ShownFileName(std::string(40, 'n')), std::string(40, 'n'));
    EXPECT_EQ(ElapsedText(1092), "  1:00");
    EXPECT_EQ(ProgressPosition(5000, 10000), 50);
    // A file size of 0 gives position 0 instead of a division by zero.
    EXPECT_EQ(ProgressPosition(5, 0), 0);
    EXPECT_EQ(MeterSegmentsFor(kMeterWidth, kMeterStep, 50).Whole, 19);
    const MeterSegments full = MeterSegmentsFor(kMeterWidth, kMeterStep, 100);
    EXPECT_EQ(full.Whole, 37);
    EXPECT_EQ(full.PartialWidth, 3);
    EXPECT_EQ(MeterSegmentsFor(kMeterWidth, kMeterStep, 0).Whole, 0);
    StatusView v;
    v.ProtocolNumber = kProtoYmodemG;
    v.CheckType = 3;
    v.BlockLength = 1024;
    v.FileSize = 3000;
    v.BytesTransferred = 1024;
    v.BytesRemaining = 1976;
    const auto lines = StatusLines(v);
    EXPECT_EQ(lines[0].Value, "YMODEMG");
    EXPECT_EQ(lines[1].Value, "CRC 16");
    // 3000 / 1024 is about 2.93, rounded up to 3 blocks. The 1976 remaining bytes, about 1.93
    // blocks, round up to 2.
    EXPECT_EQ(lines[5].Value, "3");  // total blocks: the last partial one counts
    EXPECT_EQ(lines[9].Value, "2");  // blocks remaining rounded up
}

// The block figures as each protocol fills them: the file size, its block
// length and the byte counts at the start, in the middle and at the end.
TEST(TransferStatusWindow, BlockFiguresStayConsistentForEveryProtocol) {
    using namespace transfer;
    // The expected figures follow one pattern. Total blocks is the size divided by the block
    // length, rounded up: 6000000 / 1024 gives 5860. Blocks done is the transferred count rounded
    // down: 87 / 90 gives 0. Blocks left is the remaining count rounded up, never above the total
    // and never below zero: 300 / 90 would give 4 but shows 2, and -24 shows 0. A block length of
    // 0 gives 0 everywhere.
    const struct {
        const char* what;
        uint8_t protocol;
        int32_t size, blockLen, transferred, remaining;
        const char *total, *blocksDone, *blocksLeft;
    } cases[] = {
        {"ZMODEM start of 6,000,000", kProtoZmodem, 6000000, 1024, 0, 6000000, "5860", "0", "5860"},
        {"ZMODEM middle", kProtoZmodem, 6000000, 1024, 3072, 5996928, "5860", "3", "5857"},
        {"ZMODEM end", kProtoZmodem, 6000000, 1024, 6000000, 0, "5860", "5860", "0"},
        {"ZMODEM block halved", kProtoZmodem, 6000000, 512, 1024, 5998976, "11719", "2", "11717"},
        {"XMODEM padded end", kProtoXmodem, 1000, 128, 1024, 0, "8", "8", "0"},
        {"XMODEM receive, size unknown", kProtoXmodemCrc, 0, 128, 640, 0, "0", "5", "0"},
        {"YMODEM block 0", kProtoYmodem, 128, 128, 0, 128, "1", "0", "1"},
        {"YMODEM exact multiple", kProtoYmodem, 4096, 1024, 2048, 2048, "4", "2", "2"},
        {"Kermit packet-sized blocks", kProtoKermit, 6000000, 90, 87, 5999913, "66667", "0",
         "66666"},
        {"Kermit remainder above size", kProtoKermit, 100, 90, 0, 300, "2", "0", "2"},
        {"no block length yet", kProtoKermit, 5000, 0, 0, 5000, "0", "0", "0"},
        {"negative remainder", kProtoZmodem, 1000, 1024, 1000, -24, "1", "1", "0"},
    };
    for (const auto& c : cases) {
        StatusView v;
        v.ProtocolNumber = c.protocol;
        v.FileSize = c.size;
        v.BlockLength = c.blockLen;
        v.BytesTransferred = c.transferred;
        v.BytesRemaining = c.remaining;
        const auto lines = StatusLines(v);
        EXPECT_EQ(lines[5].Value, c.total) << c.what;
        EXPECT_EQ(lines[8].Value, c.blocksDone) << c.what;
        EXPECT_EQ(lines[9].Value, c.blocksLeft) << c.what;
    }
}

}  // namespace
