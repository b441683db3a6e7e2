/*
 * Implements the transfer file seam on C stdio. StdioFiles opens files through console::OpenFile
 * and wraps each FILE in a StdioFile, while rename, removal, truncation and time setting call the
 * console helpers or the platform directly. A pointer to the active file system starts at a static
 * stdio instance and can be swapped; TransferFileExists asks whichever one is active. Failures
 * come back as the DOS-style codes, translated from errno by IoCodeOf.
 */
#include "transfer/transfer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#ifdef _WIN32
#include <io.h>
#include <sys/utime.h>
#else
#include <unistd.h>
#endif

#include "console/dos_time.h"
#include "console/file_names.h"

namespace transfer {

namespace {

// Only these errno values have a DOS code. Anything else, including an errno still at 0, yields
// the caller's fallback, which is why callers clear errno before the call.
int IoCodeOf(int error, int fallback) {
    switch (error) {
        case ENOENT:
            return kIoNotFound;
        case ENOTDIR:
            return kIoNoPath;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kIoDenied;
        case ENOSPC:
            return kIoWriteError;
        default:
            return fallback;
    }
}

// Seek and tell use the 64-bit variants on both platforms, so offsets beyond what long holds still
// work.
bool Seek(std::FILE* f, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, off_t(offset), SEEK_SET) == 0;
#endif
}

int64_t Tell(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return int64_t(ftello(f));
#endif
}

class StdioFile final : public TransferFile {
  public:
    explicit StdioFile(std::FILE* f) : f_(f) {}
    // What a transfer receives reaches the disk in large writes rather than
    // a system call for each few blocks. The buffer is the file's own (the
    // library would not size one it allocates) and outlives the close.
    void BufferWrites() {
        // setvbuf must come before any I/O on the stream, and Open calls this right after opening
        // the file.
        buffer_ = std::make_unique<char[]>(kWriteBufferSize);
        std::setvbuf(f_, buffer_.get(), _IOFBF, kWriteBufferSize);
    }
    ~StdioFile() override {
        // Close sets f_ to null, so an already closed file is not closed twice. buffer_ is
        // destroyed only after this body runs, so the final flush still has its buffer.
        if (f_) std::fclose(f_);
    }
    int64_t Size() override {
#ifdef _WIN32
        // This leaves the stream positioned at its end. ReadAt seeks before every read, so reads
        // do not depend on where Size left it.
        if (_fseeki64(f_, 0, SEEK_END) != 0) return -1;
#else
        if (fseeko(f_, 0, SEEK_END) != 0) return -1;
#endif
        return Tell(f_);
    }
    int32_t DosTime() override {
        int32_t packed = 0;
        return console::GetFTime(f_, packed) == 0 ? packed : 0;
    }
    int ReadAt(int64_t offset, uint8_t* bytes, size_t count, size_t& got) override {
        got = 0;
        if (!Seek(f_, offset)) return kIoReadError;
        got = std::fread(bytes, 1, count, f_);
        // A short read at end of file still reports kIoOk. Only a stream error reports a read
        // error, and got tells the caller how much arrived.
        return std::ferror(f_) ? kIoReadError : kIoOk;
    }
    int Write(const uint8_t* bytes, size_t count, size_t& written) override {
        errno = 0;
        written = std::fwrite(bytes, 1, count, f_);
        return written == count ? kIoOk : IoCodeOf(errno, kIoWriteError);
    }
    int Close() override {
        errno = 0;
        // Both steps run even when the flush fails, so the stream is released either way. Either
        // failure is reported; a full disk maps to a write error.
        const bool flushed = std::fflush(f_) == 0;
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        return flushed && closed ? kIoOk : IoCodeOf(errno, kIoWriteError);
    }

  private:
    static constexpr size_t kWriteBufferSize = 64 * 1024;
    std::FILE* f_;
    std::unique_ptr<char[]> buffer_;
};

class StdioFiles final : public TransferFileSystem {
  public:
    int OpenRead(const std::string& name, std::unique_ptr<TransferFile>& file) override {
        return Open(name, "rb", kIoReadError, file);
    }
    int Create(const std::string& name, std::unique_ptr<TransferFile>& file) override {
        return Open(name, "wb", kIoWriteError, file);
    }
    int OpenAppend(const std::string& name, std::unique_ptr<TransferFile>& file) override {
        return Open(name, "ab", kIoWriteError, file);
    }

    int Rename(const std::string& from, const std::string& to) override {
        const bool moved = console::RenameFile(from, to);
        return moved ? kIoOk : IoCodeOf(errno, kIoDenied);
    }
    int Remove(const std::string& name) override {
        const bool removed = console::RemoveFile(name);
        return removed ? kIoOk : IoCodeOf(errno, kIoDenied);
    }
    int Truncate(const std::string& name, int64_t length) override {
        errno = 0;
#ifdef _WIN32
        // Windows has no truncate by name here, so the file is opened read-write, resized with
        // _chsize_s, and closed. An open failure maps through errno.
        const int fd = _wopen(console::WideFileName(name).c_str(), _O_RDWR | _O_BINARY);
        if (fd < 0) return IoCodeOf(errno, kIoDenied);
        const bool ok = _chsize_s(fd, length) == 0;
        _close(fd);
        return ok ? kIoOk : IoCodeOf(errno, kIoWriteError);
#else
        return ::truncate(name.c_str(), off_t(length)) == 0 ? kIoOk
                                                            : IoCodeOf(errno, kIoWriteError);
#endif
    }
    int SetWriteTime(const std::string& name, int64_t seconds) override {
        errno = 0;
#ifdef _WIN32
        // Access and modification times are both set to the given seconds.
        struct _utimbuf times {};
        times.actime = time_t(seconds);
        times.modtime = time_t(seconds);
        const bool set = _wutime(console::WideFileName(name).c_str(), &times) == 0;
#else
        struct utimbuf times {};
        times.actime = time_t(seconds);
        times.modtime = time_t(seconds);
        const bool set = ::utime(name.c_str(), &times) == 0;
#endif
        return set ? kIoOk : IoCodeOf(errno, kIoDenied);
    }

  private:
    static int Open(const std::string& name, const char* mode, int fallback,
                    std::unique_ptr<TransferFile>& file) {
        // The out-parameter is emptied first, so a failed open never leaves an earlier file in it.
        file.reset();
        errno = 0;
        std::FILE* f = console::OpenFile(name, mode);
        if (!f) return IoCodeOf(errno, fallback);
        auto opened = std::make_unique<StdioFile>(f);
        // Only the writing modes ("wb", "ab") get the large buffer; reads keep the library
        // default.
        if (mode[0] != 'r') opened->BufferWrites();
        file = std::move(opened);
        return kIoOk;
    }
};

StdioFiles stdioFiles;
TransferFileSystem* current = &stdioFiles;

}  // namespace

void SetTransferFileSystem(TransferFileSystem* files) {
    // Passing null restores the static stdio instance, so current is never null.
    current = files ? files : &stdioFiles;
}

TransferFileSystem& TransferFiles() {
    return *current;
}

bool TransferFileExists(const std::string& name) {
    std::unique_ptr<TransferFile> file;
    // A name counts as taken only when it opens for reading. The probe file closes when the
    // pointer leaves scope.
    return current->OpenRead(name, file) == kIoOk;
}

}  // namespace transfer
