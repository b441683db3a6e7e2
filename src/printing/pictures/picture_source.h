#pragma once
// Where the picture readers take their bytes from: forward only, since a URL
// cannot be read again, with an end that is not an error and an I/O failure
// that is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ftp/file_url_stream.h"

namespace printing {

class PictureSource {
  public:
    virtual ~PictureSource() = default;
    // Up to count bytes; 0 at the end of the data or after a failure.
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    virtual bool Failed() const = 0;
};

class MemoryPictureSource final : public PictureSource {
  public:
    MemoryPictureSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(uint8_t* buffer, size_t count) override;
    bool Failed() const override { return false; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A file or a URL through the file-or-URL stream, closed with the source.
class StreamPictureSource final : public PictureSource {
  public:
    StreamPictureSource() = default;
    StreamPictureSource(const StreamPictureSource&) = delete;
    StreamPictureSource& operator=(const StreamPictureSource&) = delete;
    ~StreamPictureSource() override;
    // False when the name cannot be opened.
    [[nodiscard]] bool Open(std::string_view name);
    size_t Read(uint8_t* buffer, size_t count) override;
    bool Failed() const override { return failed_; }

  private:
    ftp::FileUrlStream stream_;
    bool failed_ = false;
};

// Reads until count bytes came, the data ended or a read failed; got is what
// came. False only on a failure.
bool ReadFully(PictureSource& source, uint8_t* buffer, size_t count, size_t& got);
// Passes over count bytes; false when they are not all there.
bool SkipBytes(PictureSource& source, uint64_t count);

}  // namespace printing
