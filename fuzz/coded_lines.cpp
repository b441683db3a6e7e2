// The coded-line reader on arbitrary records, and the writer and reader
// together on arbitrary bytes, which must come back as they went.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/coded_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    using namespace commands;
    // Records split at newlines, read in order by one reader.
    {
        CodedReaderState reader;
        std::string out;
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        while (!rest.empty()) {
            const size_t cut = rest.find('\n');
            const std::string_view record = rest.substr(0, cut);
            const size_t before = out.size();
            (void)DecodeCodedRecord(reader, record, out);
            // No record makes more than its repeat escapes can ask for.
            if (out.size() - before > record.size() * 240) __builtin_trap();
            rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        }
    }
    // The round trip, with the record length the first byte picks.
    if (size < 1) return 0;
    const size_t limit = (data[0] & 1) ? 235 : 60;
    CodedWriterState writer;
    CodedReaderState reader;
    std::string decoded;
    size_t at = 1;
    bool last = false;
    while (!last) {
        std::string line;
        if (at < size) {
            const size_t piece = std::min<size_t>(255, size - at);
            at += EncodeCodedBody(writer, {data + at, piece}, limit, line);
            EndCodedLine(writer, false, line);
        } else {
            EndCodedLine(writer, true, line);
            last = true;
        }
        if (line.size() > 255) __builtin_trap();
        for (char c : line)
            if (c < 0x20 || c > 0x7E) __builtin_trap();
        const CodedRecordResult r = DecodeCodedRecord(reader, line, decoded);
        if (r.Illegal || r.OutOfSequence || r.Repeated) __builtin_trap();
    }
    if (decoded != std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)) __builtin_trap();
    return 0;
}
