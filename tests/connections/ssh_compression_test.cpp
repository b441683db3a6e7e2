/*
 * Tests the zlib compression used on SSH packets by sending each packet from a compressor through
 * a matching decompressor. Link pairs one object started for compressing with another started for
 * decompressing. Each keeps its stream state across packets, so later packets build on earlier
 * ones and a repeated packet shrinks. The tests also cover the cap on inflated output, a stream
 * that stays failed after bad input, restarting both ends with logging, and the "none" method,
 * which hands data back untouched.
 */
#include "connections/ssh/ssh_compression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/ssh_test_hex.h"

namespace connections::ssh {
namespace {

using test::Bytes;

struct Link {
    std::unique_ptr<SshCompression> sender, receiver;
    // cap limits only the receiver's inflated output; the sender is built with the default limit,
    // so the tests can produce packets that inflate past a smaller cap.
    Link(size_t cap = kMaxInflatedPacket)
        : sender(MakeSshCompression("zlib")), receiver(MakeSshCompression("zlib", {}, cap)) {
        EXPECT_TRUE(sender->StartCompressor());
        EXPECT_TRUE(receiver->StartDecompressor());
    }
    // One packet through both ends; the inflated bytes, or the result.
    SshCodecResult Pass(const std::vector<uint8_t>& data, std::vector<uint8_t>& out,
                        size_t* wire = nullptr) {
        SecureBytes packed, inflated;
        EXPECT_EQ(sender->Compress(data.data(), data.size(), packed), SshCodecResult::kDone);
        // The wire size is taken before decompressing, so callers can compare compressed sizes
        // across passes.
        if (wire) *wire = packed.size();
        const SshCodecResult result = receiver->Decompress(packed.data(), packed.size(), inflated);
        // out is replaced on every pass, including failures; a packet over the cap leaves it
        // empty, as InflatedOutputIsCapped checks.
        out.assign(inflated.begin(), inflated.end());
        return result;
    }
};

// Every packet is readable on its own arrival, and the stream's history
// carries over: a repeated packet costs a few bytes.
TEST(SshCompression, PacketsRoundTripOneStreamPerDirection) {
    Link link;
    std::vector<uint8_t> text;
    for (int i = 0; i < 200; ++i) {
        std::string line = "line " + std::to_string(i) + " of the listing\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    std::vector<uint8_t> out;
    size_t first = 0, again = 0;
    ASSERT_EQ(link.Pass(text, out, &first), SshCodecResult::kDone);
    EXPECT_EQ(out, text);
    ASSERT_EQ(link.Pass(text, out, &again), SshCodecResult::kDone);
    EXPECT_EQ(out, text);
    // The second copy of the text is still in the compressor's history, so it must pack to under a
    // quarter of the first pass's size.
    EXPECT_LT(again, first / 4);
    // The empty packet, a single byte and a 70000-byte run (larger than 16 bits can count) must
    // all round-trip on the same streams after the text.
    for (auto packet : {Bytes(""), Bytes("x"), std::vector<uint8_t>(70000, 0x33)}) {
        ASSERT_EQ(link.Pass(packet, out), SshCodecResult::kDone);
        EXPECT_EQ(out, packet);
    }
}

TEST(SshCompression, TheStreamIsZlibFormat) {
    auto c = MakeSshCompression("zlib");
    ASSERT_TRUE(c->StartCompressor());
    SecureBytes packed;
    std::vector<uint8_t> data = Bytes("hello");
    ASSERT_EQ(c->Compress(data.data(), data.size(), packed), SshCodecResult::kDone);
    ASSERT_GE(packed.size(), 2u);
    // RFC 1950 header: the low nibble of the first byte is the method, 8 for deflate.
    EXPECT_EQ(packed[0] & 0x0f, 8);  // deflate
    // The two header bytes read as a 16-bit number must be a multiple of 31, the zlib header
    // check.
    EXPECT_EQ((packed[0] << 8 | packed[1]) % 31, 0);
}

TEST(SshCompression, InflatedOutputIsCapped) {
    // One byte over the cap must be refused; the next case drops that byte to show the cap itself
    // is allowed.
    std::vector<uint8_t> bomb(kMaxInflatedPacket + 1, 0);
    std::vector<uint8_t> out;
    Link link;
    EXPECT_EQ(link.Pass(bomb, out), SshCodecResult::kTooLarge);
    EXPECT_TRUE(out.empty());
    // A separate Link gives the exact-size case its own untouched streams.
    Link exact;
    bomb.pop_back();
    EXPECT_EQ(exact.Pass(bomb, out), SshCodecResult::kDone);
    EXPECT_EQ(out.size(), kMaxInflatedPacket);
    // A cap of 1000 is enforced the same way: 1001 inflated bytes are refused.
    Link small(1000);
    EXPECT_EQ(small.Pass(std::vector<uint8_t>(1001, 'a'), out), SshCodecResult::kTooLarge);
}

TEST(SshCompression, ABrokenStreamIsReportedAndStaysBroken) {
    Link link;
    std::vector<uint8_t> out;
    SecureBytes raw;
    ASSERT_EQ(link.Pass(Bytes("first packet"), out), SshCodecResult::kDone);
    std::vector<uint8_t> junk = {0xff, 0xff, 0xff, 0xff, 0x12, 0x34};
    // Garbage in the middle of a started stream fails, and the valid packet after it still fails:
    // the decompressor does not recover.
    EXPECT_EQ(link.receiver->Decompress(junk.data(), junk.size(), raw), SshCodecResult::kFailed);
    EXPECT_EQ(link.Pass(Bytes("next"), out), SshCodecResult::kFailed);

    auto fresh = MakeSshCompression("zlib");
    ASSERT_TRUE(fresh->StartDecompressor());
    // 0x7800 is 30720, which leaves 30 when divided by 31, so the header check alone rejects this
    // input.
    std::vector<uint8_t> bad_header = {0x78, 0x00, 0x01};
    EXPECT_EQ(fresh->Decompress(bad_header.data(), bad_header.size(), raw),
              SshCodecResult::kFailed);
    // Nothing started: nothing to compress with.
    auto idle = MakeSshCompression("zlib");
    // Compress before StartCompressor has no stream to use and must fail.
    EXPECT_EQ(idle->Compress(junk.data(), junk.size(), raw), SshCodecResult::kFailed);
}

TEST(SshCompression, RestartingBothEndsBeginsANewStream) {
    std::vector<std::string> lines;
    SshLogLine log = [&](std::string_view line) { lines.emplace_back(line); };
    Link link;
    // The logging ends replace the Link's ends and are started inside the loop, so every start is
    // captured.
    link.sender = MakeSshCompression("zlib", log);
    link.receiver = MakeSshCompression("zlib", log);
    std::vector<uint8_t> out;
    // Each round restarts both ends; the second round must still round-trip and log again, giving
    // four lines in all.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(link.sender->StartCompressor());
        ASSERT_TRUE(link.receiver->StartDecompressor());
        ASSERT_EQ(link.Pass(Bytes("after a key exchange"), out), SshCodecResult::kDone);
        EXPECT_EQ(out, Bytes("after a key exchange"));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Initialised zlib (RFC1950) compression",
                                               "Initialised zlib (RFC1950) decompression",
                                               "Initialised zlib (RFC1950) compression",
                                               "Initialised zlib (RFC1950) decompression"}));
}

TEST(SshCompression, NoneLeavesDataAsItIs) {
    auto none = MakeSshCompression("none");
    EXPECT_EQ(none->Name(), "none");
    std::vector<uint8_t> data = Bytes("plain");
    SecureBytes out;
    EXPECT_EQ(none->Compress(data.data(), data.size(), out), SshCodecResult::kUnchanged);
    EXPECT_EQ(none->Decompress(data.data(), data.size(), out), SshCodecResult::kUnchanged);
    // Among the names tried here, only "zlib" and "none" yield an object; the OpenSSH delayed name
    // gives nullptr.
    EXPECT_EQ(MakeSshCompression("zlib@openssh.com"), nullptr);
}

}  // namespace
}  // namespace connections::ssh
