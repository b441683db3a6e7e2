/*
 * Loads metafiles as enhanced-metafile handles. Names ending ".WMF" are read whole, measured by
 * MeasureWmf and converted with SetWinMetaFileBits. Any other name must be a local enhanced
 * metafile. Its records are checked by CheckedEmfRecords before SetEnhMetaFileBits sees them, and
 * its size comes from the header's frame and reference device. PlayMetafile stretches a handle
 * into a rectangle and can delete it afterwards.
 */
#include "printing/pictures/win32/metafile_win32.h"

#include <string>

#include "ftp/file_url_stream.h"

namespace printing {

namespace {
bool HasWmfExtension(std::string_view name) {
    // Only the last four characters are compared, upper-cased in ASCII: "x.wmf" matches, and
    // anything under four characters does not.
    if (name.size() < 4) return false;
    std::string ext(name.substr(name.size() - 4));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return ext == ".WMF";
}
}  // namespace

HENHMETAFILE LoadWmfFile(std::string_view name, PictureSize& size, int32_t resolution) {
    const auto file = ReadWholeFile(name);
    if (!file) return nullptr;
    const auto layout = MeasureWmf(*file, resolution);
    if (!layout) return nullptr;
    size = layout->Size;
    // Only the RecordsSize bytes from RecordsAt are handed to the conversion.
    return SetWinMetaFileBits(static_cast<UINT>(layout->RecordsSize),
                              file->data() + layout->RecordsAt, nullptr, nullptr);
}

bool LoadMetafile(std::string_view name, HENHMETAFILE& handle, PictureSize& size,
                  int32_t resolution) {
    handle = nullptr;
    // Half the resolution on each side is the starting size. A WMF that fails to load leaves it in
    // place, and EmfPictureSize receives it as its last argument.
    size = {resolution / 2, resolution / 2};
    if (HasWmfExtension(name)) {
        handle = LoadWmfFile(name, size, resolution);
        return handle != nullptr;
    }
    // An enhanced metafile is a local file; its records are checked before the system plays
    // them, since the system reads whatever counts and offsets a record states.
    if (ftp::IsUrlName(name)) return false;
    const auto file = ReadWholeFile(name);
    if (!file) return false;
    const auto records = CheckedEmfRecords(*file);
    if (!records) return false;
    handle = SetEnhMetaFileBits(static_cast<UINT>(records->size()), records->data());
    if (!handle) return false;
    ENHMETAHEADER header{};
    // With an unreadable header the handle is deleted and nulled, so the caller is never left
    // holding it.
    if (!GetEnhMetaFileHeader(handle, sizeof header, &header)) {
        DeleteEnhMetaFile(handle);
        handle = nullptr;
        return false;
    }
    size = EmfPictureSize(header.rclFrame.left, header.rclFrame.top, header.rclFrame.right,
                          header.rclFrame.bottom, header.szlDevice.cx, header.szlDevice.cy,
                          header.szlMillimeters.cx, header.szlMillimeters.cy, size);
    return true;
}

bool PlayMetafile(HENHMETAFILE handle, HDC dc, const RECT& rect, bool deleteAfter) {
    const bool played = handle && PlayEnhMetaFile(dc, handle, &rect);
    // A handle asked for deletion is deleted even when playing it failed.
    if (deleteAfter && handle) DeleteEnhMetaFile(handle);
    return played;
}

}  // namespace printing
