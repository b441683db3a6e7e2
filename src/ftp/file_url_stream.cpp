#include "ftp/file_url_stream.h"

#include <algorithm>
#include <cstring>

namespace ftp {

namespace {

// Takes n waiting bytes of a URL stream into dest (nullptr drops them).
void TakeWaiting(UrlFile& s, uint8_t* dest, size_t n) {
    if (dest != nullptr) std::memcpy(dest, s.buffer.data(), n);
    std::memmove(s.buffer.data(), s.buffer.data() + n, s.count - n);
    s.count -= n;
    s.position += int64_t(n);
}

// One network read after the waiting bytes; false when it failed. got is
// what it brought (0 at the end of the data).
bool Refill(UrlFile& s, uint32_t& got) {
    got = 0;
    const uint32_t room = uint32_t(kUrlBufferSize - s.count);
    if (room == 0) return true;
    if (!InetReadFile(s.handle, s.buffer.data() + s.count, room, got)) return false;
    got = std::min(got, room);
    s.count += got;
    return true;
}

size_t Bytes(const UrlFile& s, size_t records) {
    const size_t size = s.recordSize;
    return records > SIZE_MAX / size ? SIZE_MAX / size * size : records * size;
}

}  // namespace

bool IsUrlName(std::string_view name) {
    return name.find("://") != std::string_view::npos;
}

void StreamAssign(UrlFile& stream, std::string_view name) {
    StreamClose(stream);
    stream.name.assign(name);
    stream.isUrl = IsUrlName(name);
    stream.ioResult = 0;
}

int StreamReset(UrlFile& stream, uint32_t recordSize) {
    StreamClose(stream);
    stream.recordSize = recordSize == 0 ? 1 : recordSize;
    if (stream.isUrl) {
        stream.handle = OpenUrl(stream.name);
        if (stream.handle == 0) return stream.ioResult = kIoUrlFailed;
        stream.buffer.assign(kUrlBufferSize, 0);
        stream.position = 0;
        stream.count = 0;
    } else {
        stream.file = stream.name.empty() ? nullptr : std::fopen(stream.name.c_str(), "rb");
        if (stream.file == nullptr) return stream.ioResult = kIoFileNotFound;
    }
    stream.open = true;
    return stream.ioResult = kIoOk;
}

int StreamRead(UrlFile& s, uint8_t* buffer, size_t count, size_t& done) {
    done = 0;
    if (!s.open) return s.ioResult = kIoNotOpen;
    const size_t wanted = Bytes(s, count);
    if (s.isUrl) {
        if (wanted > s.count) {
            uint32_t got = 0;
            if (!Refill(s, got)) return s.ioResult = kIoUrlFailed;
        }
        // Whole records only; a part of one stays waiting.
        const size_t take = std::min(wanted, s.count) / s.recordSize * s.recordSize;
        TakeWaiting(s, buffer, take);
        done = take / s.recordSize;
        return s.ioResult = kIoOk;
    }
    const size_t got = std::fread(buffer, 1, wanted, s.file);
    if (got < wanted && std::ferror(s.file)) {
        done = got / s.recordSize;
        return s.ioResult = kIoReadError;
    }
    // A trailing part of a record stays unread, as a block read leaves it.
    const size_t whole = got / s.recordSize * s.recordSize;
    if (whole < got) std::fseek(s.file, -static_cast<long>(got - whole), SEEK_CUR);
    done = whole / s.recordSize;
    return s.ioResult = kIoOk;
}

int StreamRead(UrlFile& s, uint8_t* buffer, size_t count) {
    if (!s.open) return s.ioResult = kIoNotOpen;
    size_t wanted = Bytes(s, count);
    if (!s.isUrl) {
        const size_t got = std::fread(buffer, 1, wanted, s.file);
        if (got == wanted) return s.ioResult = kIoOk;
        return s.ioResult = kIoReadError;
    }
    // The bytes may come in several network reads: read on until they are
    // all there or the data ends. What fits in the buffer is gathered there
    // first, so that a read that fails takes nothing.
    while (wanted > 0) {
        const size_t part = std::min(wanted, kUrlBufferSize);
        while (s.count < part) {
            uint32_t got = 0;
            if (!Refill(s, got) || got == 0) return s.ioResult = kIoUrlFailed;
        }
        TakeWaiting(s, buffer, part);
        buffer += part;
        wanted -= part;
    }
    return s.ioResult = kIoOk;
}

int64_t StreamPos(const UrlFile& s) {
    if (!s.open) return 0;
    if (s.isUrl) return s.position;
    const long at = std::ftell(s.file);
    return at < 0 ? 0 : at / long(s.recordSize);
}

int StreamSeek(UrlFile& s, int64_t p) {
    if (!s.open) return s.ioResult = kIoNotOpen;
    if (!s.isUrl) {
        if (p < 0 || std::fseek(s.file, long(p) * long(s.recordSize), SEEK_SET) != 0)
            return s.ioResult = kIoReadError;
        return s.ioResult = kIoOk;
    }
    if (p < s.position) return s.ioResult = kIoUrlFailed;
    while (p > s.position + int64_t(s.count)) {
        s.position += int64_t(s.count);
        s.count = 0;
        uint32_t got = 0;
        // A read that brings nothing is the end of the data: the position
        // asked for lies beyond it.
        if (!Refill(s, got) || got == 0) return s.ioResult = kIoUrlFailed;
    }
    TakeWaiting(s, nullptr, size_t(p - s.position));
    return s.ioResult = kIoOk;
}

int StreamClose(UrlFile& s) {
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
    if (s.handle != 0) InetCloseHandle(s.handle);
    s.handle = 0;
    s.buffer.clear();
    s.buffer.shrink_to_fit();
    s.count = 0;
    s.position = 0;
    s.open = false;
    return s.ioResult = kIoOk;
}

bool ReadWholeStream(std::string_view name, std::vector<uint8_t>& out, size_t max) {
    out.clear();
    UrlFile stream;
    StreamAssign(stream, name);
    if (StreamReset(stream, 1) != kIoOk) return false;
    bool ok = true;
    uint8_t piece[kUrlBufferSize];
    while (out.size() < max) {
        size_t done = 0;
        const size_t want = std::min(sizeof piece, max - out.size());
        if (StreamRead(stream, piece, want, done) != kIoOk) {
            ok = false;
            break;
        }
        if (done == 0) break;
        out.insert(out.end(), piece, piece + done);
    }
    StreamClose(stream);
    return ok;
}

}  // namespace ftp
