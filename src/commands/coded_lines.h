#pragma once
// The coded-line form: arbitrary bytes as seven-bit printable text, a line
// at a time, with run-length escapes, an end-of-file mark and a rolling
// sequence digit. The writer (block input files sent to the host) and the
// reader (coded records received into the output file) keep separate state,
// so a transfer in one direction never disturbs the other.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace commands {

struct CodedWriterState {
    uint8_t LastByte = 0;     // a run-length escape repeats it
    uint8_t RepeatCount = 0;  // repeats counted but not yet written
    char SequenceDigit = '0';
};

struct CodedReaderState {
    uint8_t LastByte = 0;
    char SequenceDigit = '0';
};

// Writes the pending repeats of the writer (if any) and clears the count.
void FlushCodedRepeats(CodedWriterState& w, std::string& out);

// Appends the coded body of bytes to out until out holds more than limit
// characters; returns how many bytes were taken. Pending repeats are not
// flushed at the end: they travel to the next line.
size_t EncodeCodedBody(CodedWriterState& w, std::span<const uint8_t> bytes, size_t limit,
                       std::string& out);

// Ends a line: at the end of the file the pending repeats and "~|", then
// the advanced sequence digit after "~".
void EndCodedLine(CodedWriterState& w, bool endOfFile, std::string& out);

// What reading one coded record found.
struct CodedRecordResult {
    bool Repeated = false;       // the record repeats the one accepted last: nothing decoded
    bool OutOfSequence = false;  // a sequence mark did not carry the expected digit
    char ExpectedDigit = '0';
    bool Illegal = false;        // an escape that means nothing (also one cut off at the end)
    bool EndOfRecordMark = false;
};

// Decodes one received record (trailing blanks dropped) into out.
CodedRecordResult DecodeCodedRecord(CodedReaderState& r, std::string_view record,
                                    std::string& out);

}  // namespace commands
