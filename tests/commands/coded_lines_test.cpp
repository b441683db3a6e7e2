// The coded-line form: what the writer makes of a block file's bytes, what
// the reader makes of received records, and that the two agree on any bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/coded_lines.h"

namespace commands {
namespace {

// The lines a file of these bytes goes out as, records of at most 80.
std::vector<std::string> Encode(const std::string& bytes, size_t recordLength = 80) {
    CodedWriterState w;
    std::vector<std::string> lines;
    std::string rest = bytes;
    bool more = !rest.empty();
    while (more) {
        const std::string piece = rest.substr(0, 255);
        rest.erase(0, piece.size());
        std::string line;
        const size_t taken = EncodeCodedBody(
            w, {reinterpret_cast<const uint8_t*>(piece.data()), piece.size()}, recordLength - 20,
            line);
        rest.insert(0, piece.substr(taken));
        EndCodedLine(w, false, line);
        lines.push_back(line);
        more = !rest.empty();
    }
    std::string last;
    EndCodedLine(w, true, last);
    lines.push_back(last);
    return lines;
}

TEST(CodedLines, TheWriterFormsTheLinesOfAFile) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {std::string(4, '\0'), {"~1", "~T~|~2"}},
        {"BA" + std::string(16, 'A') + "C", {"BA~aC~1", "~|~2"}},
        // Records are read 255 bytes at a time: the 256th A is the second line's.
        {std::string(256, 'A'), {"A~1", "~2", "~o~_~|~3"}},
        {"AAAA\r\n", {"A~S~@M~@J~1", "~|~2"}},
        {"~\x7f\xff", {"~GN~GO~OO~1", "~|~2"}},
        // A single repeat of a printable byte is the byte again.
        {"xxy", {"xxy~1", "~|~2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(Encode(c.bytes), c.lines);
    }
    // The 257th byte of a run in one record is written as itself.
    CodedWriterState w;
    const std::string a(257, 'A');
    std::string line;
    EncodeCodedBody(w, {reinterpret_cast<const uint8_t*>(a.data()), a.size()}, 235, line);
    EndCodedLine(w, false, line);
    EXPECT_EQ(line, "A~o~_A~1");
}

TEST(CodedLines, TheReaderDecodesEscapesRunsAndMarks) {
    const struct {
        const char* record;
        std::string out;
        bool illegal;
    } cases[] = {
        {"AB~1", "AB", false},
        {"~AB~1", "\x12", false},
        {"x~P~`~1", "x", false},
        {"x~a~1", "x" + std::string(16, 'x'), false},
        {"x~o~1", "x" + std::string(240, 'x'), false},
        {"~|~1", "", false},
        {"A~!~1", "A", true},
        // Escapes cut off at the record's end are faults, never reads past it.
        {"A~", "A", true},
        {"A~@", "A", true},
        {"x~1   ", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        CodedReaderState r;
        std::string out;
        const CodedRecordResult result = DecodeCodedRecord(r, c.record, out);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(result.Illegal, c.illegal);
        EXPECT_FALSE(result.OutOfSequence);
    }
}

TEST(CodedLines, TheReaderKeepsTheSequence) {
    CodedReaderState r;
    std::string out;
    EXPECT_FALSE(DecodeCodedRecord(r, "AB~1", out).Repeated);
    // The same record again is accepted without being written twice.
    EXPECT_TRUE(DecodeCodedRecord(r, "AB~1", out).Repeated);
    EXPECT_EQ(out, "AB");
    const CodedRecordResult skipped = DecodeCodedRecord(r, "CD~3", out);
    EXPECT_TRUE(skipped.OutOfSequence);
    EXPECT_EQ(skipped.ExpectedDigit, '2');
    EXPECT_EQ(out, "ABCD");
    EXPECT_TRUE(DecodeCodedRecord(r, "~~~3", out).EndOfRecordMark);
}

TEST(CodedLines, AnyBytesComeBackAsTheyWent) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const size_t n = rng() % 3000;
        while (bytes.size() < n) {
            // Runs of all lengths among random bytes, 0x00 and 0xFF included.
            const char c = static_cast<char>(rng() % 4 == 0 ? (rng() % 2 ? 0 : 0xFF) : rng());
            bytes.append(rng() % 5 == 0 ? rng() % 600 : 1, c);
        }
        CodedReaderState r;
        std::string out;
        for (const std::string& line : Encode(bytes, round % 2 ? 80 : 255)) {
            ASSERT_LT(line.size(), 256u);
            for (char c : line) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << line;
            const CodedRecordResult result = DecodeCodedRecord(r, line, out);
            ASSERT_FALSE(result.Illegal || result.OutOfSequence || result.Repeated) << line;
        }
        ASSERT_EQ(out, bytes) << round;
    }
}

}  // namespace
}  // namespace commands
