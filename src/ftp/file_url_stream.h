#pragma once
// A reader over a local file or a URL (a name holding "://"), with the
// run-time's untyped-file operations: the settings file, pictures, overlays
// and the other readers that take a file name take a URL the same way. A URL
// is read through the Internet functions (ftp/internet_library.h) a piece at
// a time into a 16384-byte buffer.
//
// Every URL read waits on its server as a background job
// (ftp/background_job.h): the progress window shows the URL from its opening
// to its close, and Esc, Alt-A, the window's Cancel or the read's bound
// (UrlReadBound, from the opening) stop it within a second. A stopped read
// says so in a message, fails, and fails every later read of the stream;
// the bytes that had arrived are taken by no reader.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ftp/internet_library.h"

namespace ftp {

inline constexpr size_t kUrlBufferSize = 16384;

// I/O results in the style of the run-time library's IOResult. A URL
// operation that fails gives kIoUrlFailed.
inline constexpr int kIoOk = 0;
inline constexpr int kIoUrlFailed = 1;
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoReadError = 100;
inline constexpr int kIoNotOpen = 103;

// How a URL read was stopped.
enum class UrlStop : uint8_t { None, Cancelled, TimedOut };

// The longest a URL read lasts, from its opening to its close (tests
// shorten it).
extern std::chrono::milliseconds UrlReadBound;

struct UrlFile {
    std::string name;
    bool isUrl = false;
    bool open = false;
    uint32_t recordSize = 1;
    int ioResult = 0;
    // A file stream.
    std::FILE* file = nullptr;
    // A URL stream: its handle, the buffer with count bytes waiting at its
    // start, and how many bytes the reader has taken.
    InetHandle handle = 0;
    std::vector<uint8_t> buffer;
    int64_t position = 0;
    size_t count = 0;
    // When the read must have ended, whether this stream holds the progress
    // window open, and how the read was stopped (kept after the close, until
    // the next opening).
    std::chrono::steady_clock::time_point deadline{};
    bool showing = false;
    UrlStop stopped = UrlStop::None;
};
using FileUrlStream = UrlFile;

// True when the name is a URL (it holds "://" anywhere).
bool IsUrlName(std::string_view name);

void StreamAssign(UrlFile& stream, std::string_view name);
// Opens for reading; returns the I/O result, also kept in the stream.
int StreamReset(UrlFile& stream, uint32_t recordSize);
// Reads up to count records; done is how many whole records arrived, and a
// short read is no error. A URL makes at most one network read per call.
int StreamRead(UrlFile& stream, uint8_t* buffer, size_t count, size_t& done);
// Reads exactly count records: anything less is an error (kIoUrlFailed for
// a URL, nothing taken from its buffer when that holds fewer).
int StreamRead(UrlFile& stream, uint8_t* buffer, size_t count);
// Bytes taken so far (a URL) or the file position.
int64_t StreamPos(const UrlFile& stream);
// Moves the read position; a URL moves only forwards.
int StreamSeek(UrlFile& stream, int64_t position);
int StreamClose(UrlFile& stream);

// True when the stream's URL read was stopped by the user or its bound.
bool StreamStopped(const UrlFile& stream);
// True when the URL read opened last was stopped (a reader that gets only a
// failure, such as a picture's, tells a stop from a broken file by it).
bool LastUrlReadStopped();
// The URL as the progress window and the messages show it: without the
// user name and password it may carry.
std::string ShownUrl(std::string_view url);

// Reads a file or URL whole, at most max bytes; false when it cannot be
// opened or a read fails.
bool ReadWholeStream(std::string_view name, std::vector<uint8_t>& out, size_t max);

}  // namespace ftp
