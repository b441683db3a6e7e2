// XMODEM and YMODEM transfers through the front end's commands against the
// lrzsz programs on the other end of a socket pair, both directions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../common/peer_required.h"
#include "../common/transfer_fixtures.h"
#include "commands/settings_record.h"
#include "lrzsz_peer.h"
#include "peer_support.h"
#include "transfer/host_link.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"

namespace {

using transfer_test::Bytes;
using transfer_test::RandomBytes;
using transfer_test::ReadFile;
using transfer_test::WriteFile;

// An XMODEM file arrives padded with 0x1A to its block size.
::testing::AssertionResult SameUpToPadding(const Bytes& sent, const Bytes& got) {
    // The received file must hold every sent byte and fewer than 1024 extra bytes, 1024 being the
    // largest XMODEM block. For example, 129 bytes sent in 128-byte blocks arrive as 256, with 127
    // bytes of padding.
    if (got.size() < sent.size() || got.size() >= sent.size() + 1024)
        return ::testing::AssertionFailure() << "sent " << sent.size() << " got " << got.size();
    // Here got is at least as long as sent, so comparing sent's whole range against the start of
    // got stays in bounds.
    if (!std::equal(sent.begin(), sent.end(), got.begin()))
        return ::testing::AssertionFailure() << "data differ";
    // Every byte past the sent data must be 0x1A; the failure names the first offset that is not.
    for (size_t i = sent.size(); i < got.size(); ++i)
        if (got[i] != 0x1A) return ::testing::AssertionFailure() << "padding byte " << i;
    return ::testing::AssertionSuccess();
}

// A single byte, then one short of, exactly at and one past the 128-byte block edge, and a
// megabyte that fills many 1024-byte blocks exactly.
const std::vector<size_t> kSizes = {1, 127, 128, 129, 1024 * 1024};

class LrzszTransfer : public ::testing::Test {
  protected:
    // Each test starts from default settings with downloads going to mine; DownloadDir ends in a
    // slash so that file names can be appended directly.
    void SetUp() override {
        // The test is skipped, not failed, when the sx or rb program is absent.
        if (!lrzsz::Installed("sx") || !lrzsz::Installed("rb"))
            VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
        commands::ResetSettingsToDefaults();
        commands::Settings.DownloadLock = 0;
        commands::Settings.DownloadDir = mine.path() + "/";
        commands::Settings.XferWriteFailAction.Set(2);
        transfer::ResetTransfer();
    }
    // Runs even after a failed assertion, so the front end keeps no link to this test's peer once
    // the test ends.
    void TearDown() override { transfer::SetHostLink(nullptr); }

    // Runs the command against the peer; returns the command's reply.
    std::string Run(void (*command)(std::string_view, std::string&), const std::string& args,
                    lrzsz::Peer& peer) {
        // Hands the peer's own link to the shared helper, which runs the command over it and
        // returns the reply.
        return transfer_test::RunOverLink(command, args, peer.Link());
    }

    // Our side's folder: downloads land here and files to send are written here. The peer runs in
    // theirs.
    peers::TempDir mine;
    peers::TempDir theirs;
};

TEST_F(LrzszTransfer, XmodemReceiveFromSx) {
    struct Case {
        const char* ourSwitches;
        std::vector<std::string> sx;
    };
    const Case cases[] = {
        {"", {"sx", "-b", "f"}},
        {"-K", {"sx", "-b", "-k", "f"}},
    };
    // The seed advances across both switch sets and all sizes, so each transfer carries different
    // data and no file left by an earlier case can match by chance.
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (size_t size : kSizes) {
            SCOPED_TRACE(std::string(c.ourSwitches) + " size " + std::to_string(size));
            const Bytes data = RandomBytes(size, seed++);
            WriteFile(theirs.path() + "/f", data);
            // The target name holds a blank and is passed in quotes, so the command has to keep a
            // quoted argument whole.
            const std::string out = mine.path() + "/got file";
            // The peer runs with theirs as its working folder, which is where the bare name "f" is
            // found.
            lrzsz::Peer sx(c.sx, theirs.path());
            const std::string reply = Run(transfer::XmodemReceiveCommand,
                                          std::string(c.ourSwitches) + " \"" + out + "\"", sx);
            // The reply is checked only after sx has been waited for, so the peer is reaped even
            // when the checks fail.
            sx.Wait(2000);
            EXPECT_EQ(reply, "00");
            // A plain equality check would fail here, because sx pads the last block.
            EXPECT_TRUE(SameUpToPadding(data, ReadFile(out)));
        }
    }
}

TEST_F(LrzszTransfer, YmodemBatchFromSb) {
    for (const char* switches : {"", "-G"}) {
        SCOPED_TRACE(switches);
        std::vector<std::string> names = {"empty", "one",  "a127",
                                          "b128",  "c129", "with blanks.bin"};
        const std::vector<size_t> sizes = {0, 1, 127, 128, 129, 1024 * 1024};
        std::vector<Bytes> data;
        std::vector<std::string> argv = {"sb", "-b"};
        for (size_t i = 0; i < names.size(); ++i) {
            data.push_back(RandomBytes(sizes[i], unsigned(200 + i)));
            WriteFile(theirs.path() + "/" + names[i], data.back());
            argv.push_back(names[i]);
            // Clearing earlier copies means the second pass ("-G") cannot pass on the files the
            // first pass left behind.
            std::filesystem::remove(mine.path() + "/" + names[i]);
        }
        lrzsz::Peer sb(argv, theirs.path());
        // Cleared first, so the check below shows that this batch set the value.
        transfer::Transfer.LastReceivedFile.clear();
        EXPECT_EQ(Run(transfer::YmodemReceiveCommand, switches, sb), "00");
        sb.Wait(2000);
        // The batch's last file, as the other protocols name theirs.
        EXPECT_EQ(transfer::Transfer.LastReceivedFile, mine.path() + "/with blanks.bin");
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(ReadFile(mine.path() + "/" + names[i]), data[i]);
        }
    }
}

TEST_F(LrzszTransfer, AsciiSendIntoCat) {
    // Blocks are 60 bytes: "Stop on Ctrl-Z" drops the rest of its block only.
    const std::string ctrlZ = "ab\x1A" + std::string(57, 'z');
    const struct {
        std::string text;
        uint8_t lfMode, crMode;
        bool stopOnCtrlZ;
        const char* arrives;
    } cases[] = {
        {"line one\r\nline two\r\n", 0, 0, false, "line one\r\nline two\r\n"},
        {"a\nb\n", 2, 0, false, "a\r\nb\r\n"},  // LF handling "Send CR before"
        {"a\r\nb\r\n", 0, 1, false, "a\nb\n"},  // CR handling "Strip CR"
        {ctrlZ, 0, 0, true, "ab"},
        {"", 0, 0, false, ""},  // an empty file is sent, whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        commands::Settings.AsciiLFTranslation.Set(c.lfMode);
        commands::Settings.AsciiCRTranslation.Set(c.crMode);
        commands::Settings.AsciiSuppressCtrlZ = c.stopOnCtrlZ;
        // The expression 200 * !c.text.empty() is 200 for any text and 0 for the empty case, which
        // stays empty. In the Ctrl-Z case, "ab", 0x1A and 57 'z' fill exactly one 60-byte block.
        // The trailing x's follow in later blocks and must still arrive, which shows that only the
        // Ctrl-Z block is cut.
        const std::string text = c.text + std::string(200 * !c.text.empty(), 'x');
        WriteFile(mine.path() + "/text file.txt", Bytes(text.begin(), text.end()));
        // Removing the old output means a cat that never ran cannot leave stale text that passes.
        std::filesystem::remove(theirs.path() + "/out");
        lrzsz::Peer cat({"sh", "-c", "cat > out"}, theirs.path());
        EXPECT_EQ(Run(transfer::AsciiSendCommand, "\"" + mine.path() + "/text file.txt\"", cat),
                  "00");
        // Closing the input gives cat its end of input so it exits; otherwise the Wait below would
        // run into its time-out.
        cat.CloseInput();
        EXPECT_EQ(cat.Wait(5000), 0);
        const Bytes got = ReadFile(theirs.path() + "/out");
        EXPECT_EQ(std::string(got.begin(), got.end()),
                  std::string(c.arrives) + std::string(200 * !c.text.empty(), 'x'));
    }
}

// Sends into rx and rb. Both wait a second after each file's end to be sure
// its EOT stands alone, and rb a second more before it asks for the next
// file (lrzsz against itself takes as long), so the cases are spread over
// tests that can run side by side.
class LrzszSend : public LrzszTransfer {
  protected:
    void XmodemIntoRx(const char* ourSwitches, const std::vector<std::string>& rxArgs,
                      const std::vector<size_t>& sizes) {
        // Each call restarts at seed 100, so tests that share this helper send the same data for
        // the same size.
        unsigned seed = 100;
        for (size_t size : sizes) {
            SCOPED_TRACE(size);
            const Bytes data = RandomBytes(size, seed++);
            const std::string in = mine.path() + "/send me";
            WriteFile(in, data);
            // Removing the previous size's file means a failed transfer cannot leave an old,
            // matching file behind.
            std::filesystem::remove(theirs.path() + "/got");
            lrzsz::Peer rx(rxArgs, theirs.path());
            const std::string reply =
                Run(transfer::XmodemSendCommand, std::string(ourSwitches) + " \"" + in + "\"", rx);
            // rx's exit status must be 0, meaning it finished its side of the transfer.
            EXPECT_EQ(rx.Wait(5000), 0);
            EXPECT_EQ(reply, "00");
            EXPECT_TRUE(SameUpToPadding(data, ReadFile(theirs.path() + "/got")));
        }
    }

    // A batch of files named with blanks, longer than 64 characters, into one rb.
    void YmodemIntoRb(const std::vector<size_t>& sizes) {
        // This prefix is 68 characters, so every file name, such as the prefix followed by "129",
        // runs past 64.
        const std::string name =
            "to send, named longer than the sixty-four characters names once had ";
        std::vector<Bytes> data;
        for (size_t size : sizes) {
            // Both the file name and the seed come from the size, so the sizes within one call
            // must differ or the files overwrite one another.
            data.push_back(RandomBytes(size, unsigned(300 + size)));
            WriteFile(mine.path() + "/" + name + std::to_string(size), data.back());
        }
        lrzsz::Peer rb({"rb", "-b", "-y"}, theirs.path());
        const std::string reply =
            Run(transfer::YmodemSendCommand, "\"" + mine.path() + "/" + name + "*\"", rb);
        EXPECT_EQ(rb.Wait(5000), 0);
        EXPECT_EQ(reply, "00");
        for (size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            EXPECT_EQ(ReadFile(theirs.path() + "/" + name + std::to_string(sizes[i])), data[i]);
        }
    }
};

TEST_F(LrzszSend, XmodemChecksumIntoRx) {
    XmodemIntoRx("", {"rx", "-b", "got"}, {1, 129});  // rx asks with NAK
}
TEST_F(LrzszSend, XmodemCrcIntoRx) {
    // With -c, rx asks for CRC-16 instead of the checksum.
    XmodemIntoRx("", {"rx", "-b", "-c", "got"}, {127, 1024 * 1024});
}
TEST_F(LrzszSend, Xmodem1KIntoRx) {
    // Our -K, paired in the receive test with sx -k, sends 1K blocks. 128 bytes is less than one
    // such block, and a megabyte fills them exactly.
    XmodemIntoRx("-K", {"rx", "-b", "-c", "got"}, {128, 1024 * 1024});
}
TEST_F(LrzszSend, YmodemShortFilesIntoRb) {
    // The batch sizes are split between two tests so the waits rb makes after each file fall into
    // tests that can run side by side.
    YmodemIntoRb({0, 1, 127});
}
TEST_F(LrzszSend, YmodemBlockEdgesIntoRb) {
    YmodemIntoRb({128, 129, 1024 * 1024});
}

}  // namespace
