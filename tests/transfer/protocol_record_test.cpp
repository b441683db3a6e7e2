// The protocol record's status calls and default file hooks, over real files
// in a scratch folder and a file system that fails on purpose.
#include "transfer/protocol_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "transfer/block_checks.h"
#include "transfer/host_link.h"
#include "transfer/port_layer.h"
#include "transfer/transfer_files.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;

// A link that never delivers a byte and accepts every send without keeping it, so the default port
// opens and the record can be built with no line attached.
class NoLink final : public HostLink {
  public:
    void Poll() override {}
    bool ByteReady() override { return false; }
    int ReadByte() override { return kNoLinkByte; }
    uint32_t BytesWaiting() override { return 0; }
    bool Unread(uint32_t) override { return false; }
    bool Send(const uint8_t*, size_t) override { return true; }
    void SendBreak() override {}
};

// Files whose size or writes are told by the test.
class FailingFiles final : public TransferFileSystem {
  public:
    // Size reported by every file this system opens. A test sets it to 2^31 to reach the too-large
    // refusal without a real file.
    int64_t size = 0;
    size_t writeRoom = 0;  // bytes the "disk" takes before it is full
    // Returned by Create in place of a file whenever it is not kIoOk.
    int createResult = kIoOk;

    class File final : public TransferFile {
      public:
        explicit File(FailingFiles& owner) : owner_(owner) {}
        int64_t Size() override { return owner_.size; }
        int32_t DosTime() override { return 0; }
        // Reading always succeeds with zero bytes, so these files never supply data.
        int ReadAt(int64_t, uint8_t*, size_t, size_t& got) override {
            got = 0;
            return kIoOk;
        }
        // Accepts at most the room left and still returns kIoOk, so a full disk shows only as
        // written < count. With room 10000 and 1024-byte writes, nine full writes leave 784, the
        // tenth takes 784, and later writes take 0.
        int Write(const uint8_t*, size_t count, size_t& written) override {
            written = std::min(count, owner_.writeRoom);
            owner_.writeRoom -= written;
            return kIoOk;
        }
        int Close() override { return kIoOk; }

      private:
        FailingFiles& owner_;
    };
    // Any name containing "missing" reports not found. Otherwise the new File refers back to this
    // owner, so size and room set later still apply to it.
    int OpenRead(const std::string& name, std::unique_ptr<TransferFile>& file) override {
        if (name.find("missing") != std::string::npos) return kIoNotFound;
        file = std::make_unique<File>(*this);
        return kIoOk;
    }
    // The name is ignored; only createResult decides the outcome.
    int Create(const std::string&, std::unique_ptr<TransferFile>& file) override {
        if (createResult != kIoOk) return createResult;
        file = std::make_unique<File>(*this);
        return kIoOk;
    }
};

// Each test gets the no-byte link, the default port 1 at 19200 with a record over it, and an empty
// scratch folder named by process id and test name, so separate runs and tests never share files.
class ProtocolLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        SetHostLink(&link);
        uint16_t status = 0;
        port = TransferPort::OpenDefault(1, 19200, status);
        ASSERT_TRUE(port);
        record = ProtocolRecord::Create(*port, 0);
        ASSERT_TRUE(record);
        dir = fs::temp_directory_path() /
              ("xfer_record_" + std::to_string(::getpid()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left from an earlier run with the same process id and test name before
        // the folder is recreated.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The record is released before the port it was created over. The file-system and link hooks
    // are then reset so the next test starts from the defaults.
    void TearDown() override {
        record.reset();
        port.reset();
        SetTransferFileSystem(nullptr);
        SetHostLink(nullptr);
        fs::remove_all(dir);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before any hook opens it.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        // Whole file as raw bytes; a file that cannot be opened yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    NoLink link;
    std::unique_ptr<TransferPort> port;
    std::unique_ptr<ProtocolRecord> record;
    fs::path dir;
};

TEST_F(ProtocolLayer, DefaultsAndOptions) {
    EXPECT_EQ(record->HandshakeWait, 182);
    EXPECT_EQ(record->HandshakeRetry, 10);
    EXPECT_EQ(record->BlockLen, 128);
    EXPECT_EQ(record->TransTimeout, 1092);
    EXPECT_EQ(record->StatusInterval, 18);
    EXPECT_EQ(record->EotsToNak, 1);
    EXPECT_EQ(record->CharsPerSec, 1920);
    // Only the low 13 bits are kept: 0xFFFF becomes 0x1FFF.
    record->SetProtocolOptions(0xFFFF);
    EXPECT_EQ(record->Options, 0x1FFF);
}

// The hook runs with starting set only on the first ShowFirstStatus. It runs with ending set only
// on the ShowLastStatus that brings the nesting back to zero.
TEST_F(ProtocolLayer, StatusHookSeesOneStartAndOneEnd) {
    std::vector<std::string> calls;
    record->SetStatusHook([&](ProtocolRecord& r, bool starting, bool ending) {
        calls.push_back(std::string(starting ? "S" : "-") + (ending ? "E" : "-") +
                        std::to_string(r.Status()));
    });
    record->ShowFirstStatus();
    record->ShowFirstStatus();
    record->SetStatus(kStatusHeldA);  // held at 0 while the hook runs, then restored
    record->ShowLastStatus();
    EXPECT_EQ(record->Status(), kStatusHeldA);
    record->SetStatus(2923);
    record->ShowLastStatus();
    record->ShowLastStatus();  // nothing more at depth 0
    // Traced: first call "S-0", nested first "--0", inner last "--0" (status held at 0), outer
    // last "-E2923", and the extra last adds nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"S-0", "--0", "--0", "-E2923"}));
}

TEST_F(ProtocolLayer, NextFileByMask) {
    WriteFile("one.txt", "1");
    WriteFile("two.txt", "22");
    std::string name;

    record->SetFileMask(PathOf("*.dat"));
    record->FindingFirst = true;
    // No match in an existing folder: false, error "9906", and the name is cleared.
    EXPECT_FALSE(record->NextFileHook(*record, name));
    EXPECT_EQ(port->LastError(), "9906");
    EXPECT_EQ(name, "");

    record->SetFileMask(PathOf("nowhere/*.txt"));
    record->FindingFirst = true;
    name = "x";
    // A folder that does not exist reports a different code, "9905", and also clears the name.
    EXPECT_FALSE(record->NextFileHook(*record, name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(port->LastError(), "9905");

    record->SetFileMask("");
    // FindingFirst is not set again here; the empty mask alone gives kStatusNoMask.
    EXPECT_FALSE(record->NextFileHook(*record, name));
    EXPECT_EQ(record->Status(), kStatusNoMask);

    // A mask that names one file gives it exactly as typed.
    record->SetFileMask(PathOf("one.txt"));
    record->FindingFirst = true;
    ASSERT_TRUE(record->NextFileHook(*record, name));
    EXPECT_EQ(name, PathOf("one.txt"));

    std::vector<std::string> found;
    record->SetFileMask(PathOf("*.txt"));
    record->FindingFirst = true;
    while (record->NextFileHook(*record, name)) found.push_back(name);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{PathOf("one.txt"), PathOf("two.txt")}));
}

TEST_F(ProtocolLayer, ReadsBlocksWithPaddedLastBlock) {
    std::string data(300, '\0');
    // 31 is odd, so the first 256 bytes are all distinct and a misplaced block would show in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31);
    WriteFile("data.bin", data);
    record->PathName = PathOf("data.bin");
    record->PrepareReadingHook(*record);
    ASSERT_TRUE(record->FileOpen);
    EXPECT_EQ(record->SrcFileLen, 300);
    EXPECT_NE(record->SrcFileDate, 0);

    std::string got;
    std::vector<uint16_t> sizes;
    uint8_t block[128];
    bool last = false;
    while (!last) {
        uint16_t size = 128;
        // Returns true on the final block, shrinking size to the bytes read and padding the rest
        // with kPadByte. 300 bytes give 128, 128, then 44 (300 - 256).
        last = record->ReadBlockHook(*record, block, size);
        sizes.push_back(size);
        got.append(reinterpret_cast<char*>(block), size);
        if (last) {
            for (size_t i = size; i < 128; ++i) ASSERT_EQ(block[i], kPadByte);
        }
        // The caller moves FileOfs; the hook reads at whatever offset it finds.
        record->FileOfs += size;
    }
    EXPECT_EQ(sizes, (std::vector<uint16_t>{128, 128, 44}));
    EXPECT_EQ(got, data);

    // Going back reloads from the earlier offset.
    record->FileOfs = 100;
    uint16_t size = 128;
    EXPECT_FALSE(record->ReadBlockHook(*record, block, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 128), data.substr(100, 128));
    record->FinishReadingHook(*record);
    EXPECT_FALSE(record->FileOpen);

    record->PathName = PathOf("missing.bin");
    record->PrepareReadingHook(*record);
    EXPECT_FALSE(record->FileOpen);
    EXPECT_EQ(record->Status(), kIoNotFound);

    // 2 GiB and more cannot be counted by the protocols: refused.
    FailingFiles files;
    // Exactly 2 GiB, the smallest size refused.
    files.size = int64_t(1) << 31;
    SetTransferFileSystem(&files);
    record->PathName = "huge.bin";
    record->PrepareReadingHook(*record);
    EXPECT_FALSE(record->FileOpen);
    EXPECT_EQ(record->Status(), kStatusFileTooLarge);
}

TEST_F(ProtocolLayer, ReceivedFilesAreWrittenWhole) {
    std::string data(20000, '\0');
    // The i / 300 term shifts the repeating i * 7 pattern so the blocks do not all match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 300);
    record->PathName = PathOf("in.bin");
    record->PrepareWritingHook(*record);
    ASSERT_TRUE(record->FileOpen);
    for (size_t at = 0; at < data.size(); at += 1024) {
        // 20000 bytes make 19 full blocks (19456 bytes) and a last block of 544.
        const uint16_t n = uint16_t(std::min<size_t>(1024, data.size() - at));
        // WriteBlockHook returns true on failure, so ASSERT_FALSE means each block was stored.
        ASSERT_FALSE(
            record->WriteBlockHook(*record, reinterpret_cast<const uint8_t*>(data.data()) + at, n));
        record->FileOfs += n;
    }
    // False means success; the file is only read back after this finish.
    EXPECT_FALSE(record->FinishWritingHook(*record));
    EXPECT_EQ(ReadFile("in.bin"), data);

    // Newline conversion stores LF as CR LF without a short-write report.
    record->PathName = PathOf("text.txt");
    record->FileOfs = 0;
    record->PrepareWritingHook(*record);
    // Set after the file is opened, since the hook applies it per block.
    record->ConvertNewlines = true;
    const uint8_t text[] = {0x41, 0x0A, 0x42};
    // Three bytes in, four stored; the extra CR is not counted as a short write, which is why the
    // status stays 0.
    EXPECT_FALSE(record->WriteBlockHook(*record, text, 3));
    EXPECT_FALSE(record->FinishWritingHook(*record));
    EXPECT_EQ(ReadFile("text.txt"), "A\r\nB");
    EXPECT_EQ(record->Status(), 0);

    // A block with no file open fails the transfer.
    EXPECT_TRUE(record->WriteBlockHook(*record, text, 3));
    EXPECT_EQ(record->Status(), kStatusNoFileOpen);
}

TEST_F(ProtocolLayer, ExistingFilesAreRenamedOrRefused) {
    WriteFile("REPORT.TXT", "old");
    record->PathName = PathOf("REPORT.TXT");
    record->WriteFailOption = kWriteFailRename;
    record->PrepareWritingHook(*record);
    ASSERT_TRUE(record->FileOpen);
    // Rename replaces the first character of the file name with '$'.
    EXPECT_EQ(record->PathName, PathOf("$EPORT.TXT"));
    // Error "19910" is posted while the status stays 0, so the rename is reported without failing
    // the transfer.
    EXPECT_EQ(port->LastError(), "19910");
    EXPECT_EQ(record->Status(), 0);
    record->FinishWritingHook(*record);
    EXPECT_TRUE(fs::exists(PathOf("$EPORT.TXT")));

    // The "$" name is taken as well: refused, neither file replaced.
    WriteFile("$EPORT.TXT", "kept");
    record->PathName = PathOf("REPORT.TXT");
    record->PrepareWritingHook(*record);
    EXPECT_FALSE(record->FileOpen);
    EXPECT_EQ(record->Status(), kStatusRefusedExisting);
    EXPECT_EQ(ReadFile("$EPORT.TXT"), "kept");

    record->WriteFailOption = kWriteFailRefuse;
    record->PathName = PathOf("REPORT.TXT");
    record->PrepareWritingHook(*record);
    EXPECT_FALSE(record->FileOpen);
    EXPECT_EQ(port->LastError(), "19911");
    EXPECT_EQ(ReadFile("REPORT.TXT"), "old");

    record->WriteFailOption = kWriteFailOverwrite;
    // PathName is still REPORT.TXT; the file is truncated, and with nothing written it reads back
    // empty.
    record->PrepareWritingHook(*record);
    ASSERT_TRUE(record->FileOpen);
    EXPECT_FALSE(record->FinishWritingHook(*record));
    EXPECT_EQ(ReadFile("REPORT.TXT"), "");
}

TEST_F(ProtocolLayer, RefusedCreateAndFullDiskFailTheTransfer) {
    FailingFiles files;
    SetTransferFileSystem(&files);
    // The name contains "missing", so this file system's OpenRead reports it absent and the file
    // is treated as new.
    record->PathName = "missing-new.bin";
    files.createResult = kIoDenied;
    record->PrepareWritingHook(*record);
    EXPECT_FALSE(record->FileOpen);
    // The create error code itself becomes the status.
    EXPECT_EQ(record->Status(), kIoDenied);

    files.createResult = kIoOk;
    // 20 blocks of 1024 need 20480 bytes. Room runs out during the tenth block (9216 + 784 =
    // 10000).
    files.writeRoom = 10000;
    record->PrepareWritingHook(*record);
    ASSERT_TRUE(record->FileOpen);
    std::vector<uint8_t> block(1024, 'x');
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) {
        failed = record->WriteBlockHook(*record, block.data(), 1024);
        record->FileOfs += 1024;
    }
    // The short write may surface at a block write or only when finishing, so either counts as
    // failure.
    if (!failed) failed = record->FinishWritingHook(*record);
    EXPECT_TRUE(failed);
    EXPECT_EQ(record->Status(), kStatusShortWrite);
}

TEST_F(ProtocolLayer, FileCrc32) {
    WriteFile("check.txt", "123456789");
    // 0xCBF43926 is the standard CRC-32 of "123456789"; FileCrc32 returns the register before the
    // final inversion, hence the ~.
    EXPECT_EQ(record->FileCrc32(PathOf("check.txt"), 0), ~0xCBF43926u);
    const uint8_t head[] = {'1', '2', '3', '4'};
    // A nonzero length limits the sum to that many leading bytes, seeded with 0xFFFFFFFF.
    EXPECT_EQ(record->FileCrc32(PathOf("check.txt"), 4), UpdateCrc32(head, 4, 0xFFFFFFFFu));
    // A file that cannot be opened gives 0 and posts error "10002".
    EXPECT_EQ(record->FileCrc32(PathOf("missing.txt"), 0), 0u);
    EXPECT_EQ(port->LastError(), "10002");
}

}  // namespace
}  // namespace transfer
