/*
 * Decodes a JPEG from a PictureSource into a packed DIB through libjpeg. A source manager pulls
 * 4096-byte blocks from the source, and an error manager sends library messages to the
 * PictureMessages port and leaves on fatal errors by longjmp. ReadJpegPicture sets up a heap
 * JpegJob, the jump target and the source. Decode then reads the header, picks the output colour
 * space from the colour mode, builds an 8-bit or 24-bit header and colour table, and stores each
 * scanline through StoreRow. A fatal library error at any step after setjmp returns null, and the
 * job's destructor releases the decompressor.
 */
#include "printing/pictures/jpeg_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace printing {

namespace {
// Default sink for library messages; the text is discarded.
void NoMessage(std::string_view) {}
}  // namespace

// Shared by every decode: replacing ShowLine changes where all later library messages go, and
// ResetPictureMessages puts the discarding sink back.
PictureMessagePort PictureMessages{NoMessage};

PictureMessagePort NullPictureMessages() {
    return {NoMessage};
}

void ResetPictureMessages() {
    PictureMessages = NullPictureMessages();
}

namespace {

// Bytes requested from the PictureSource on each refill of the library's input buffer.
constexpr size_t kSourceBuffer = 4096;

// pub must stay the first member: the library holds a pointer to it, and the callbacks cast that
// pointer back to the whole SourceManager.
struct SourceManager {
    jpeg_source_mgr pub;
    PictureSource* source;
    // True until the first refill, so an empty source is fatal while a source that stops later
    // only warns.
    bool startOfFile;
    JOCTET buffer[kSourceBuffer];
};

// pub comes first for the same cast in ErrorExit; jump is set by ReadJpegPicture before any
// library call that can fail.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = true;
}

// At the end of data before any byte, ERREXIT leaves through ErrorExit and never returns here.
// Afterwards, a warning is sent and a two-byte end-of-image marker is handed over instead of data.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    size_t n = src->source->Read(src->buffer, kSourceBuffer);
    if (n == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An end-of-image marker lets the library finish the picture.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = false;
    return TRUE;
}

// Skips count bytes, refilling as often as the buffer runs short. E.g. 5000 to skip with 1000
// buffered: 4000 remain, one refill of 4096 holds them, and the pointer and count move by 4000.
void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = &cinfo->src[0];
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Formats the library's current message and shows it as one line; warnings and the message before
// a fatal exit both pass here.
void OutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    PictureMessages.ShowLine(text);
}

// Leaves through the jump: no C++ exception may pass through the library's frames.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// One decompression; kept off the stack frame that calls setjmp, so nothing
// it holds is lost to the jump.
struct JpegJob {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    SourceManager* source = nullptr;
    PackedDibPtr dib;
    // Set only after jpeg_create_decompress returns, so a failure inside creation does not destroy
    // a decompressor that was never made; as heap memory, its value survives the longjmp.
    bool created = false;
    ~JpegJob() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Limits a computed channel to 0..255 before narrowing.
uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One row of samples to the picture's row: blue, green, red for colour,
// CMYK turned to RGB (Adobe files store the inks inverted), the rest copied.
void StoreRow(const JpegJob& job, const JSAMPLE* samples, uint8_t* row, bool cmykToGrey) {
    const auto& c = job.cinfo;
    const JDIMENSION width = c.output_width;
    // Without an Adobe marker each sample is complemented first; a channel is then ink times K
    // over 255, rounded. E.g. Adobe samples C 255 and K 255 give r = (255*255+127)/255 = 255.
    if (c.out_color_space == JCS_CMYK) {
        const bool inverted = c.saw_Adobe_marker;
        for (JDIMENSION x = 0; x < width; ++x) {
            int ink[4];
            for (int i = 0; i < 4; ++i) {
                const int v = samples[4 * x + i];
                ink[i] = inverted ? v : 255 - v;
            }
            const uint8_t r = Clamp255((ink[0] * ink[3] + 127) / 255);
            const uint8_t g = Clamp255((ink[1] * ink[3] + 127) / 255);
            const uint8_t b = Clamp255((ink[2] * ink[3] + 127) / 255);
            if (cmykToGrey) {
                // Luma weights per thousand, rounded: pure red 255 gives (255*299+500)/1000 = 76.
                row[x] = Clamp255((r * 299 + g * 587 + b * 114 + 500) / 1000);
            } else {
                row[3 * x] = b;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
            }
        }
        return;
    }
    // Three components arrive as red, green, blue and are swapped into the picture's blue, green,
    // red order.
    if (c.output_components == 3) {
        for (JDIMENSION x = 0; x < width; ++x) {
            row[3 * x] = samples[3 * x + 2];
            row[3 * x + 1] = samples[3 * x + 1];
            row[3 * x + 2] = samples[3 * x];
        }
        return;
    }
    // One component per pixel, grey or palette index, is copied as is; the row's padding bytes
    // keep their zero.
    std::memcpy(row, samples, width);
}

// Returns false only when the picture would pass the block limit or the DIB cannot be made;
// library failures leave through the jump instead.
bool Decode(JpegJob& job, uint8_t colourMode) {
    auto& c = job.cinfo;
    jpeg_read_header(&c, TRUE);
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    bool cmykToGrey = false;
    if (cmyk) {
        // The library has no conversion from inks; they come out as CMYK and are converted here.
        c.out_color_space = JCS_CMYK;
        cmykToGrey = colourMode == kColourGrey;
    } else if (colourMode == kColourPalette) {
        // The library chooses the palette; its colours are read back after decompression starts.
        c.quantize_colors = TRUE;
    } else if (colourMode == kColourGrey) {
        c.out_color_space = JCS_GRAYSCALE;
    }
    // Checked before start_decompress allocates anything: four bytes per pixel of the file's size
    // bounds any output depth. E.g. 10000 by 10000 gives 400 million bytes against MaxBlockBytes.
    const uint64_t area = uint64_t{c.image_width} * c.image_height;
    if (area * 4 > PictureLimits.MaxBlockBytes) return false;
    jpeg_start_decompress(&c);
    // Eight bits when the library quantized (actual_number_of_colors is then above zero), produced
    // grey, or CMYK is folded to grey.
    const bool eightBit = c.actual_number_of_colors > 0 || c.out_color_space == JCS_GRAYSCALE ||
                          cmykToGrey;
    DibHeader h;
    h.Width = static_cast<int32_t>(c.output_width);
    h.Height = static_cast<int32_t>(c.output_height);
    h.BitCount = eightBit ? 8 : 24;
    std::array<uint8_t, 1024> table{};
    // InitDibHeader resets the other header fields and clears the table, so the table is filled
    // only after it; it returns the row size padded to four bytes.
    const int32_t rowBytes = InitDibHeader(h, table);
    h.SizeImage = static_cast<uint32_t>(rowBytes) * c.output_height;
    if (eightBit) {
        h.ClrUsed = 256;
        if (c.out_color_space == JCS_GRAYSCALE || cmykToGrey) {
            for (int i = 0; i < 256; ++i)
                table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
        } else {
            // With one output component, the colour map's single row serves all three channels.
            const int n = std::min(c.actual_number_of_colors, 256);
            for (int i = 0; i < n; ++i) {
                const bool single = c.out_color_components == 1;
                table[4 * i + 2] = c.colormap[0][i];
                table[4 * i + 1] = c.colormap[single ? 0 : 1][i];
                table[4 * i] = c.colormap[single ? 0 : 2][i];
            }
        }
    }
    // The 1024-byte table, 256 entries, is stored only for 8-bit pictures.
    job.dib = MakePackedDib(h, table.data(), eightBit ? table.size() : 0, h.SizeImage);
    if (!job.dib) return false;
    const JDIMENSION samplesPerRow = c.output_width * static_cast<JDIMENSION>(c.output_components);
    // One scanline buffer from the image pool, freed by the library with the decompressor.
    JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                            samplesPerRow, 1);
    uint8_t* pixels = job.dib->Pixels();
    while (c.output_scanline < c.output_height) {
        jpeg_read_scanlines(&c, row, 1);
        // output_scanline has already moved past the row just read, so rows fill from the bottom
        // up: with height 100, the first scanline goes to row 99 and the last to row 0.
        uint8_t* target = pixels + static_cast<size_t>(c.output_height - c.output_scanline) *
                                       static_cast<size_t>(rowBytes);
        StoreRow(job, row[0], target, cmykToGrey);
    }
    jpeg_finish_decompress(&c);
    return true;
}

}  // namespace

PackedDibPtr ReadJpegPicture(PictureSource& source, uint8_t colourMode) {
    auto job = std::make_unique<JpegJob>();
    JpegJob* const j = job.get();
    // Installed before creation, since creation itself may fail through ErrorExit.
    j->cinfo.err = jpeg_std_error(&j->error.pub);
    j->error.pub.error_exit = ErrorExit;
    j->error.pub.output_message = OutputMessage;
    // setjmp returns nonzero only when ErrorExit jumps back here.
    if (setjmp(j->error.jump)) return nullptr;  // job's destructor destroys the decompressor
    jpeg_create_decompress(&j->cinfo);
    j->created = true;
    // Allocated in the library's permanent pool, so jpeg_destroy_decompress frees it and nothing
    // here owns it.
    auto* src = static_cast<SourceManager*>((*j->cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&j->cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    // An empty buffer makes the library's first read call FillInputBuffer.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->source = &source;
    j->cinfo.src = &src->pub;
    if (!Decode(*j, colourMode)) return nullptr;
    return std::move(j->dib);
}

}  // namespace printing
