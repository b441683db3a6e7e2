/*
 * Decodes the first image of a GIF stream into an 8-bit bottom-up packed DIB with a 256-entry
 * colour table, reading the source strictly forward. ReadGifPicture reads the screen descriptor
 * and any global table, skips extensions up to the image descriptor, takes a local table if
 * present, then runs the LZW decode. CodeReader supplies codes from the data sub-blocks, and
 * RowWriter places each decoded pixel in its row, following the four interlace passes when the
 * image is interlaced. A short read or impossible code yields null.
 */
#include "printing/pictures/gif_decoder.h"

#include <array>
#include <cstring>
#include <vector>

namespace printing {

namespace {

// Codes are at most 12 bits wide.
constexpr int kMaxCodes = 4096;

bool ReadExact(PictureSource& source, uint8_t* buffer, size_t count) {
    size_t got = 0;
    return ReadFully(source, buffer, count, got) && got == count;
}

// -1 marks the end, so it cannot be confused with a zero byte.
int ReadByte(PictureSource& source) {
    uint8_t b;
    return ReadExact(source, &b, 1) ? b : -1;
}

// Each sub-block is a length byte and that many bytes; a zero length ends the chain.
bool SkipSubBlocks(PictureSource& source) {
    for (;;) {
        const int length = ReadByte(source);
        if (length < 0) return false;
        if (length == 0) return true;
        if (!SkipBytes(source, static_cast<uint64_t>(length))) return false;
    }
}

// Codes least significant bit first across the data sub-blocks.
class CodeReader {
  public:
    explicit CodeReader(PictureSource& source) : source_(source) {}
    // The next code of that width; -1 when the data end.
    int Next(int width) {
        // Widths reach 12, so at most 19 bits are held and bits_ never overflows.
        while (bitCount_ < width) {
            if (pos_ == length_) {
                const int length = ReadByte(source_);
                // A zero-length block means the image data ended before the end code.
                if (length <= 0 || !ReadExact(source_, block_.data(), static_cast<size_t>(length)))
                    return -1;
                length_ = static_cast<size_t>(length);
                pos_ = 0;
            }
            bits_ |= static_cast<uint32_t>(block_[pos_++]) << bitCount_;
            bitCount_ += 8;
        }
        // Width 3 with bits_ 0b10110 gives code 6 and leaves 0b10.
        const int code = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        bitCount_ -= width;
        return code;
    }

  private:
    PictureSource& source_;
    std::array<uint8_t, 255> block_{};
    size_t length_ = 0;
    size_t pos_ = 0;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
};

// Pixels in GIF order to rows of the bottom-up block; nothing goes past the
// last row, whatever the data hold.
class RowWriter {
  public:
    RowWriter(PackedDib& dib, int width, int height, int32_t rowBytes, bool interlaced)
        : dib_(dib), width_(width), height_(height), rowBytes_(rowBytes), interlaced_(interlaced),
          line_(static_cast<size_t>(rowBytes), 0) {}
    void Put(uint8_t pixel) {
        if (row_ >= height_) return;
        // line_ spans the padded row and starts zeroed, so padding bytes stay zero.
        line_[x_++] = pixel;
        if (x_ < width_) return;
        x_ = 0;
        // GIF rows run top down and the block bottom up, so GIF row r lands at block row height -
        // 1 - r.
        std::memcpy(dib_.Pixels() + static_cast<size_t>(height_ - 1 - row_) * rowBytes_,
                    line_.data(), line_.size());
        Advance();
    }

  private:
    void Advance() {
        if (!interlaced_) {
            ++row_;
            return;
        }
        static constexpr int kStep[4] = {8, 8, 4, 2};
        static constexpr int kStart[4] = {0, 4, 2, 1};
        row_ += kStep[pass_];
        // Height 10 fills rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; after the last pass
        // row_ stays past the end, so further pixels are dropped.
        while (row_ >= height_ && pass_ < 3) {
            ++pass_;
            row_ = kStart[pass_];
        }
    }

    PackedDib& dib_;
    int width_, height_;
    int32_t rowBytes_;
    bool interlaced_;
    std::vector<uint8_t> line_;
    int x_ = 0;
    int row_ = 0;
    int pass_ = 0;
};

void ReadColourTable(PictureSource& source, uint8_t flags, std::array<uint8_t, 768>& palette,
                     bool& ok) {
    palette.fill(0);
    // The low three flag bits n give 3 * 2^(n+1) bytes, at most 768; unused palette entries stay
    // zero.
    const size_t bytes = 3u << ((flags & 7) + 1);
    ok = ReadExact(source, palette.data(), bytes);
}

}  // namespace

PackedDibPtr ReadGifPicture(PictureSource& source) {
    uint8_t header[13];
    if (!ReadExact(source, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0)
        return nullptr;
    std::array<uint8_t, 768> palette{};
    bool ok = true;
    // Bit 7 of the packed screen byte marks a global table.
    if (header[10] & 0x80) {
        ReadColourTable(source, header[10], palette, ok);
        if (!ok) return nullptr;
    }
    for (;;) {
        const int introducer = ReadByte(source);
        if (introducer <= 0) return nullptr;
        if (introducer == 0x2C) break;
        // Bytes other than an extension or an image descriptor are stepped over one at a time.
        if (introducer != 0x21) continue;
        const int label = ReadByte(source);
        if (label < 0) return nullptr;
        bool skipped;
        switch (label) {
            // The fixed parts: the plain-text block is 13 bytes, the graphic control block 6
            // including its terminator, the application block 12.
            case 0x01: skipped = SkipBytes(source, 13) && SkipSubBlocks(source); break;
            case 0xF9: skipped = SkipBytes(source, 6); break;
            case 0xFF: skipped = SkipBytes(source, 12) && SkipSubBlocks(source); break;
            default: skipped = SkipSubBlocks(source); break;
        }
        if (!skipped) return nullptr;
    }
    uint8_t descriptor[9];
    if (!ReadExact(source, descriptor, sizeof descriptor)) return nullptr;
    const int width = descriptor[4] | descriptor[5] << 8;
    const int height = descriptor[6] | descriptor[7] << 8;
    const uint8_t flags = descriptor[8];
    if (width == 0 || height == 0) return nullptr;
    if (flags & 0x80) {
        ReadColourTable(source, flags, palette, ok);
        if (!ok) return nullptr;
    }
    const int minimumSize = ReadByte(source);
    // GIF allows minimum code sizes of 2 to 8 bits.
    if (minimumSize < 2 || minimumSize > 8) return nullptr;

    DibHeader h;
    h.Width = width;
    h.Height = height;
    h.BitCount = 8;
    std::array<uint8_t, 1024> table{};
    const int32_t rowBytes = InitDibHeader(h, table);
    CopyRgbTriples(256, palette.data(), table);
    h.SizeImage = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(height);
    h.ClrUsed = 256;
    PackedDibPtr dib = MakePackedDib(h, table.data(), table.size(), h.SizeImage);
    if (!dib) return nullptr;

    // The stack has one slot more than the table for the extra first character of a code not yet
    // defined.
    std::vector<uint16_t> prefix(kMaxCodes), stack(kMaxCodes + 1);
    std::vector<uint8_t> suffix(kMaxCodes);
    // Minimum size 2 gives clear 4, end 5, the first free code 6 and 3-bit codes.
    const int clear = 1 << minimumSize;
    const int end = clear + 1;
    int nextFree = clear + 2;
    int width0 = minimumSize + 1;
    int codeWidth = width0;
    int oldCode = -1;
    int firstChar = 0;
    for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    CodeReader codes(source);
    RowWriter rows(*dib, width, height, rowBytes, (flags & 0x40) != 0);
    for (;;) {
        const int code = codes.Next(codeWidth);
        if (code < 0) return nullptr;
        if (code == end) return dib;
        // Codes past the next free entry have no meaning yet.
        if (code > nextFree) return nullptr;
        if (code == clear) {
            nextFree = clear + 2;
            codeWidth = width0;
            oldCode = -1;
            continue;
        }
        // Unwind the string onto the stack, last character first.
        size_t depth = 0;
        int walk = code;
        // A code just being defined is the previous string plus that string's first character,
        // pushed first because it comes last.
        if (code == nextFree) {
            if (oldCode < 0 || nextFree >= kMaxCodes) return nullptr;
            stack[depth++] = static_cast<uint16_t>(firstChar);
            walk = oldCode;
        }
        while (walk >= clear) {
            // A chain longer than the table can only come from a broken stream.
            if (depth >= stack.size() - 1) return nullptr;
            stack[depth++] = suffix[static_cast<size_t>(walk)];
            walk = prefix[static_cast<size_t>(walk)];
        }
        stack[depth++] = static_cast<uint16_t>(walk);
        firstChar = walk;
        while (depth > 0) rows.Put(static_cast<uint8_t>(stack[--depth]));
        // Each new entry is the previous string plus the current one's first character; when
        // nextFree reaches 8 with 3-bit codes the width grows to 4, stopping at 12, and a full
        // table adds nothing until a clear.
        if (nextFree < kMaxCodes && oldCode >= 0) {
            prefix[static_cast<size_t>(nextFree)] = static_cast<uint16_t>(oldCode);
            suffix[static_cast<size_t>(nextFree)] = static_cast<uint8_t>(firstChar);
            ++nextFree;
            if (nextFree == (1 << codeWidth) && codeWidth < 12) ++codeWidth;
        }
        oldCode = code;
    }
}

}  // namespace printing
