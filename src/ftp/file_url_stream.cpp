#include "ftp/file_url_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "console/device_names.h"
#include "ftp/background_job.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"

namespace ftp {

std::chrono::milliseconds UrlReadBound = std::chrono::minutes(5);

namespace {

// What one network read may bring ahead of the reader. Each read runs on a
// thread of its own: small reads made a long file cost a thread start per
// few kilobytes.
constexpr size_t kReadAhead = 256 * 1024;

// The open URL streams holding the progress window: the first opens it, the
// last one closed closes it.
int windowHolders = 0;
bool lastReadStopped = false;

// One call of a URL read on its server (the opening, or one read). The job
// holds the URL's handle while it works: a job the user's stop leaves closes
// the handle itself once the server lets go of it.
struct UrlJob : BackgroundJob {
    InetHandle Handle = 0;
    // What a read brought, in the job's own buffer: a job that was left may
    // still write into it after the stream has gone.
    std::vector<uint8_t> Piece;
    uint32_t Got = 0;
    bool Ok = false;
    // A failed opening's code and the server's last words, read on the job's
    // thread, where the library keeps them.
    uint32_t Error = 0;
    std::string Response;

    void Leftover() override {
        if (Handle != 0) F.InternetCloseHandle(Handle);
        Handle = 0;
    }
};

void HoldWindow(UrlFile& s) {
    if (s.showing) return;
    s.showing = true;
    if (windowHolders++ > 0) return;
    FileXferProgressState& p = FileXferProgress;
    p.FromText = ShownUrl(s.name);
    p.ToText.clear();
    p.FileSize = 0;
    p.BytesTransferred = 0;
    p.Cancel = false;
    p.StartTick = FtpHost.Milliseconds();
    FtpHost.OpenProgressWindow();
}

void ReleaseWindow(UrlFile& s) {
    if (!s.showing) return;
    s.showing = false;
    if (--windowHolders == 0) FtpHost.CloseProgressWindow();
}

// The read stopped: the window goes and the user is told.
void Stopped(UrlFile& s, JobEnd end) {
    s.stopped = end == JobEnd::TimedOut ? UrlStop::TimedOut : UrlStop::Cancelled;
    lastReadStopped = true;
    ReleaseWindow(s);
    FtpHost.ShowMessageBox((s.stopped == UrlStop::TimedOut ? "URL READ TIMED OUT: "
                                                           : "URL READ CANCELLED: ") +
                           ShownUrl(s.name));
}

// Opens the stream's URL on a job; false when it failed or was stopped.
bool OpenUrlJob(UrlFile& s) {
    if (!OpenSharedInternetHandle()) return false;
    InternetLibraryState& lib = InternetLibrary;
    auto job = std::make_shared<UrlJob>();
    job->F = lib.Functions;
    HoldWindow(s);
    const JobEnd end = RunBackgroundJob(
        job,
        [job, session = lib.SharedInternetHandle, url = s.name] {
            job->Handle = job->F.InternetOpenUrl(session, url.c_str(), nullptr, 0, 0, 0);
            if (job->Handle != 0) return;
            job->Error = job->F.LastError();
            job->Response = LastResponseText(job->F);
        },
        s.deadline);
    if (end != JobEnd::Done) {
        // A job that ended after the stop leaves its handle here.
        if (!job->Abandoned) job->Leftover();
        Stopped(s, end);
        return false;
    }
    if (job->Handle == 0) {
        lib.InetLastError = job->Error;
        KeepResponseText(job->Response);
        ReleaseWindow(s);
        return false;
    }
    lib.InetLastError = 0;
    s.handle = job->Handle;
    return true;
}

// Takes n waiting bytes of a URL stream into dest (nullptr drops them).
void TakeWaiting(UrlFile& s, uint8_t* dest, size_t n) {
    if (dest != nullptr) std::memcpy(dest, s.buffer.data(), n);
    std::memmove(s.buffer.data(), s.buffer.data() + n, s.count - n);
    s.count -= n;
    s.position += int64_t(n);
}

// One network read after the waiting bytes, on a job; false when it failed
// or was stopped. got is what it brought (0 at the end of the data).
bool Refill(UrlFile& s, uint32_t& got) {
    got = 0;
    const uint32_t room = uint32_t(kReadAhead - s.count);
    if (room == 0) return true;
    if (s.stopped != UrlStop::None || s.handle == 0 || !InternetLibrary.Available) return false;
    auto job = std::make_shared<UrlJob>();
    job->F = InternetLibrary.Functions;
    job->Handle = s.handle;
    job->Piece.resize(room);
    job->Bytes = uint64_t(s.position) + s.count;
    const JobEnd end = RunBackgroundJob(
        job,
        [job, room] {
            uint32_t n = 0;
            job->Ok = job->F.InternetReadFile(job->Handle, job->Piece.data(), room, &n);
            job->Got = std::min(n, room);
            job->Bytes += job->Got;
        },
        s.deadline);
    if (end != JobEnd::Done) {
        // A job still reading takes the handle with it.
        if (job->Abandoned) s.handle = 0;
        Stopped(s, end);
        return false;
    }
    if (!job->Ok) return false;
    std::memcpy(s.buffer.data() + s.count, job->Piece.data(), job->Got);
    got = job->Got;
    s.count += got;
    return true;
}

size_t Bytes(const UrlFile& s, size_t records) {
    const size_t size = s.recordSize;
    return records > SIZE_MAX / size ? SIZE_MAX / size * size : records * size;
}

}  // namespace

bool StreamStopped(const UrlFile& stream) {
    return stream.stopped != UrlStop::None;
}

bool LastUrlReadStopped() {
    return lastReadStopped;
}

std::string ShownUrl(std::string_view url) {
    std::string shown(url);
    const size_t scheme = shown.find("://");
    if (scheme == std::string::npos) return shown;
    const size_t host = scheme + 3;
    const size_t end = std::min(shown.find('/', host), shown.size());
    const size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= host && at < end) shown.erase(host, at + 1 - host);
    return shown;
}

bool IsUrlName(std::string_view name) {
    return name.find("://") != std::string_view::npos;
}

void StreamAssign(UrlFile& stream, std::string_view name) {
    StreamClose(stream);
    stream.name.assign(name);
    stream.isUrl = IsUrlName(name);
    stream.ioResult = 0;
    stream.stopped = UrlStop::None;
}

int StreamReset(UrlFile& stream, uint32_t recordSize) {
    StreamClose(stream);
    stream.recordSize = recordSize == 0 ? 1 : recordSize;
    if (stream.isUrl) {
        stream.stopped = UrlStop::None;
        lastReadStopped = false;
        // An abort key read since the main loop last went idle stops the
        // URL reads of this pass of the program: those after the one it
        // stopped (a print's other pictures) stop at once, and quietly.
        if (FtpHost.AbortKeyPressed()) {
            stream.stopped = UrlStop::Cancelled;
            lastReadStopped = true;
            return stream.ioResult = kIoUrlFailed;
        }
        stream.deadline = std::chrono::steady_clock::now() + UrlReadBound;
        if (!OpenUrlJob(stream)) return stream.ioResult = kIoUrlFailed;
        stream.buffer.assign(kReadAhead, 0);
        stream.position = 0;
        stream.count = 0;
    } else {
        // A device is no file: reading a serial port or the console could wait for ever.
        const size_t slash = stream.name.find_last_of("\\/:");
        const std::string_view last =
            std::string_view(stream.name).substr(slash == std::string::npos ? 0 : slash + 1);
        const bool device = console::IsDeviceName(last);
        stream.file = stream.name.empty() || device ? nullptr : std::fopen(stream.name.c_str(), "rb");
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
        if (s.stopped != UrlStop::None) return s.ioResult = kIoUrlFailed;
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
    if (s.stopped != UrlStop::None) return s.ioResult = kIoUrlFailed;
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
    if (p < s.position || s.stopped != UrlStop::None) return s.ioResult = kIoUrlFailed;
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
    ReleaseWindow(s);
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
