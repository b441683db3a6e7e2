/*
 * Holds the byte sources the picture readers pull from, and two helpers that loop over any
 * source's Read. The memory source copies from a fixed buffer behind a moving position. The stream
 * source wraps the file-or-URL stream and latches its first error, so later reads return 0 and
 * Failed reports it.
 */
#include "printing/pictures/picture_source.h"

#include <algorithm>
#include <cstring>

namespace printing {

size_t MemoryPictureSource::Read(uint8_t* buffer, size_t count) {
    // pos_ only ever grows by n, which is at most what remains, so size_ - pos_ cannot go below
    // zero.
    const size_t n = std::min(count, size_ - pos_);
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

StreamPictureSource::~StreamPictureSource() {
    if (stream_.open) ftp::StreamClose(stream_);
}

bool StreamPictureSource::Open(std::string_view name) {
    ftp::StreamAssign(stream_, name);
    // Only a reset status of 0 counts as opened.
    return ftp::StreamReset(stream_, 1) == 0;
}

size_t StreamPictureSource::Read(uint8_t* buffer, size_t count) {
    if (failed_ || !stream_.open) return 0;
    size_t done = 0;
    // A nonzero status latches the failure; the call then returns 0, and the byte count done is
    // not passed on.
    if (ftp::StreamRead(stream_, buffer, count, done) != 0) {
        failed_ = true;
        return 0;
    }
    return done;
}

bool ReadFully(PictureSource& source, uint8_t* buffer, size_t count, size_t& got) {
    got = 0;
    while (got < count) {
        const size_t n = source.Read(buffer + got, count - got);
        // A zero read ends the loop both at the end and on a failure; Failed then tells the two
        // apart for the result.
        if (n == 0) break;
        got += n;
    }
    return !source.Failed();
}

bool SkipBytes(PictureSource& source, uint64_t count) {
    uint8_t scratch[4096];
    while (count > 0) {
        const size_t n = source.Read(scratch, static_cast<size_t>(std::min<uint64_t>(count, sizeof scratch)));
        // Goes in chunks of at most 4096 bytes, so 10000 bytes take at least three reads; a zero
        // read before the count is used up gives false.
        if (n == 0) return false;
        count -= n;
    }
    return true;
}

}  // namespace printing
