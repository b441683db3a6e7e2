// ZMODEM through the front end's commands against lrzsz's sz and rz on the
// other end of a socket pair: both directions, batches, both CRCs, escaped
// control characters, crash recovery and the file-management choices of a
// real sender.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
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
#include "transfer/transfer_ui.h"

namespace {

using transfer_test::Bytes;
using transfer_test::RandomBytes;
using transfer_test::ReadFile;
using transfer_test::WriteFile;

// Sets both the access and the modification time to t, which drives the sender's newer and older
// choices. The result of utime is not checked.
void SetTime(const std::string& path, time_t t) {
    utimbuf times{t, t};
    ::utime(path.c_str(), &times);
}

// Takes a by value and appends b, giving the expected content of an appended file.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Five files, the sizes a batch must carry whole.
const std::vector<size_t> kBatchSizes = {0, 1, 1024, 70001, 3 * 1024 * 1024 + 5};

// A link that kills its peer once enough bytes came through it, and a
// status window whose cancel the user presses when the sender is gone.
class KillingLink final : public transfer::HostLink {
  public:
    // Wraps the peer's own link and forwards every call to it, but counts the bytes read through
    // it.
    KillingLink(lrzsz::Peer& peer, size_t killAfter) : peer_(peer), killAfter_(killAfter) {}
    void Poll() override { peer_.Link().Poll(); }
    bool ByteReady() override { return peer_.Link().ByteReady(); }
    int ReadByte() override {
        const int c = peer_.Link().ReadByte();
        // Only real bytes (c >= 0) are counted, and the exact match fires the kill once, at the
        // killAfter_-th byte.
        if (c >= 0 && ++count_ == killAfter_) {
            peer_.Kill();
            killed = true;
        }
        return c;
    }
    uint32_t BytesWaiting() override { return peer_.Link().BytesWaiting(); }
    bool Unread(uint32_t n) override { return peer_.Link().Unread(n); }
    // Reports success whatever the peer's link did, so writing to a killed peer does not show up
    // as a send error here.
    bool Send(const uint8_t* b, size_t n) override {
        peer_.Link().Send(b, n);
        return true;
    }
    void SendBreak() override {}
    void WaitForInput(uint32_t ms) override { peer_.Link().WaitForInput(ms); }
    bool killed = false;

  private:
    lrzsz::Peer& peer_;
    size_t killAfter_;
    size_t count_ = 0;
};

class CancelWhenKilled final : public transfer::TransferUi {
  public:
    explicit CancelWhenKilled(const KillingLink& link) : link_(link) {}
    // Once the link has killed its peer, the next abort check ends the receive instead of leaving
    // it to wait out its time-outs.
    bool AbortKeyPressed() override { return link_.killed; }

  private:
    const KillingLink& link_;
};

class ZmodemLrzsz : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!lrzsz::Installed("sz") || !lrzsz::Installed("rz"))
            VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
        // A peer that ended must not end the test with it.
        ::signal(SIGPIPE, SIG_IGN);
        commands::ResetSettingsToDefaults();
        commands::Settings.DownloadLock = 0;
        commands::Settings.DownloadDir = mine.path() + "/";
        transfer::ResetTransfer();
    }
    void TearDown() override {
        if (HasFailure()) {
            // On failure, the log file in the peer's folder is printed to help diagnose the
            // transfer.
            const Bytes log = ReadFile(theirs.path() + "/.peer.log");
            std::cerr << std::string(log.begin(), log.end()) << "\n";
        }
        // Both the link and the UI are cleared, so no later test uses a KillingLink or a UI whose
        // peer is gone.
        transfer::SetHostLink(nullptr);
        transfer::SetTransferUi(nullptr);
    }

    // Unlike the XMODEM tests' helper, this takes any HostLink, so a KillingLink can stand in for
    // the peer's own link. The link is set for the command's run only.
    std::string Run(void (*command)(std::string_view, std::string&), const std::string& args,
                    transfer::HostLink& link) {
        transfer::SetHostLink(&link);
        std::string reply;
        command(args, reply);
        transfer::SetHostLink(nullptr);
        return reply;
    }

    peers::TempDir mine;
    peers::TempDir theirs;
};

TEST_F(ZmodemLrzsz, BatchFromSz) {
    // CRC-32, CRC-16, and every control character escaped.
    for (const char* option : {"-b", "-o", "-e"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> argv = {"sz", option, "-q"};
        std::vector<Bytes> data;
        for (size_t i = 0; i < kBatchSizes.size(); ++i) {
            data.push_back(RandomBytes(kBatchSizes[i], unsigned(10 + i)));
            const std::string name = "file " + std::to_string(i) + ".bin";
            WriteFile(theirs.path() + "/" + name, data.back());
            // Clearing our copies means a later option's pass cannot succeed on files from an
            // earlier one.
            std::filesystem::remove(mine.path() + "/" + name);
            argv.push_back(name);
        }
        lrzsz::Peer sz(argv, theirs.path());
        EXPECT_EQ(Run(transfer::ZmodemReceiveCommand, "", sz.Link()), "00");
        EXPECT_EQ(sz.Wait(5000), 0);
        for (size_t i = 0; i < data.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ReadFile(mine.path() + "/file " + std::to_string(i) + ".bin"), data[i]);
        }
    }
}

TEST_F(ZmodemLrzsz, BatchToRz) {
    std::filesystem::create_directory(mine.path() + "/out");
    // Names go whole, the last one longer than the 64 characters names once had.
    const std::string longName = "f-named-longer-than-the-sixty-four-characters-names-once-had-";
    auto name = [&](size_t i) {
        // Every file except the last is "f<i>.tar.gz". The last is the 61-character long name plus
        // "4.tar.gz", 69 characters in all.
        return (i + 1 < kBatchSizes.size() ? "f" : longName) + std::to_string(i) + ".tar.gz";
    };
    std::vector<Bytes> data;
    for (size_t i = 0; i < kBatchSizes.size(); ++i) {
        data.push_back(RandomBytes(kBatchSizes[i], unsigned(40 + i)));
        WriteFile(mine.path() + "/out/" + name(i), data.back());
    }
    for (const char* option : {"-b", "-e"}) {
        SCOPED_TRACE(option);
        for (size_t i = 0; i < data.size(); ++i)
            std::filesystem::remove(theirs.path() + "/" + name(i));
        lrzsz::Peer rz({"rz", option, "-q"}, theirs.path());
        EXPECT_EQ(Run(transfer::ZmodemSendCommand, "\"" + mine.path() + "/out/*\"", rz.Link()),
                  "00");
        EXPECT_EQ(rz.Wait(5000), 0);
        for (size_t i = 0; i < data.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ReadFile(theirs.path() + "/" + name(i)), data[i]);
        }
    }
}

TEST_F(ZmodemLrzsz, ResumeAfterTheSenderDied) {
    const size_t size = 4 * 1024 * 1024;
    const Bytes data = RandomBytes(size, 77);
    WriteFile(theirs.path() + "/big", data);
    {
        lrzsz::Peer sz({"sz", "-b", "-q", "big"}, theirs.path());
        // The peer is killed at byte 1677721, that is 4194304 * 4 / 10 with integer division,
        // about 40% of the file.
        KillingLink link(sz, size * 4 / 10);
        CancelWhenKilled ui(link);
        transfer::SetTransferUi(&ui);
        EXPECT_NE(Run(transfer::ZmodemReceiveCommand, "", link), "00");
        transfer::SetTransferUi(nullptr);
    }
    const Bytes partial = ReadFile(mine.path() + "/big");
    ASSERT_GT(partial.size(), 0u);
    // What was read ahead of the kill may have been written too.
    ASSERT_LT(partial.size(), size / 2);
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), data.begin()));

    // The second sz is started with -r, so the receive continues the partial file instead of
    // starting it over, and the end result must equal the whole file.
    lrzsz::Peer again({"sz", "-b", "-q", "-r", "big"}, theirs.path());
    EXPECT_EQ(Run(transfer::ZmodemReceiveCommand, "", again.Link()), "00");
    EXPECT_EQ(again.Wait(5000), 0);
    EXPECT_EQ(ReadFile(mine.path() + "/big"), data);
}

TEST_F(ZmodemLrzsz, FileManagementOfTheSender) {
    const Bytes old = RandomBytes(3000, 1);
    const Bytes incoming = RandomBytes(5000, 2);
    // The earlier and later times stand as seconds since the epoch, later being the larger.
    const time_t past = 1000000000, later = 1100000000;
    struct Case {
        const char* what;
        const char* option;
        bool exists;
        time_t ours, theirs;
        Bytes expected;  // empty: no file afterwards
    };
    const Case cases[] = {
        {"no option protects", "-b", true, past, later, old},
        {"append", "-+", true, past, later, Concat(old, incoming)},
        {"protect", "-p", true, past, later, old},
        {"overwrite", "-y", true, later, past, incoming},
        {"newer, theirs newer", "-n", true, past, later, incoming},
        {"newer, ours newer", "-n", true, later, past, old},
        {"newer or longer, theirs longer", "-N", true, later, past, incoming},
        {"overwrite or skip, absent", "-Y", false, past, later, {}},
        {"overwrite or skip, present", "-Y", true, later, past, incoming},
        {"absent, any rule", "-p", false, past, later, incoming},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ours = mine.path() + "/managed";
        // Each case starts without our file, then writes the old content with our time only when
        // the case says the file exists.
        std::filesystem::remove(ours);
        if (c.exists) {
            WriteFile(ours, old);
            SetTime(ours, c.ours);
        }
        WriteFile(theirs.path() + "/managed", incoming);
        SetTime(theirs.path() + "/managed", c.theirs);
        lrzsz::Peer sz({"sz", c.option, "-q", "managed"}, theirs.path());
        // The reply is not checked, because some cases skip the file on purpose; only the file on
        // disk is checked.
        Run(transfer::ZmodemReceiveCommand, "", sz.Link());
        sz.Wait(5000);
        if (c.expected.empty()) {
            EXPECT_FALSE(std::filesystem::exists(ours));
        } else {
            EXPECT_EQ(ReadFile(ours), c.expected);
        }
    }
}

}  // namespace
