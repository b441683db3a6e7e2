/*
 * Picks a picture reader by the extension of a name and hands it a stream already opened on that
 * name. LoadPicture opens the source first and returns null before any reader runs when that
 * fails. PictureKindOf then sends the source to the GIF, JPEG or BMP reader, and only the JPEG
 * reader receives the colour mode. LoadPictureFile turns a reduce flag into the palette or full
 * colour mode.
 */
#include "printing/pictures/picture_loading.h"

#include <string>

#include "printing/pictures/bmp_reader.h"
#include "printing/pictures/gif_decoder.h"
#include "printing/pictures/jpeg_reader.h"
#include "printing/pictures/picture_source.h"

namespace printing {

// The extension runs from the last point to the end and is upper-cased in ASCII: "photo.jpeg"
// gives ".JPEG" and so Jpeg. A name with no point, or with any other extension, goes to the BMP
// reader.
PictureKind PictureKindOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return PictureKind::Bmp;
    std::string ext(name.substr(dot));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (ext == ".GIF") return PictureKind::Gif;
    if (ext == ".JPG" || ext == ".JPEG") return PictureKind::Jpeg;
    return PictureKind::Bmp;
}

PackedDibPtr LoadPicture(std::string_view name, uint8_t colourMode) {
    StreamPictureSource source;
    // A name that cannot be opened gives null before its kind is even looked at.
    if (!source.Open(name)) return nullptr;
    switch (PictureKindOf(name)) {
        case PictureKind::Gif: return ReadGifPicture(source);
        case PictureKind::Jpeg: return ReadJpegPicture(source, colourMode);
        case PictureKind::Bmp: break;
    }
    return ReadBmpPicture(source);
}

PackedDibPtr LoadPictureFile(std::string_view fileName, bool reduce) {
    // A reduce of true asks for the 8-bit palette mode, false for full colour.
    return LoadPicture(fileName, reduce ? kColourPalette : kColourFull);
}

}  // namespace printing
