#include "commands/media_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/outside_services.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "ftp/file_url_stream.h"

namespace commands {

MediaPlayerState MediaPlayer;

void ResetMediaPlayer() {
    MediaPlayer = MediaPlayerState{};
}

namespace {

uint32_t ReadLe32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void WriteLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

uint32_t Mci(std::string_view command, std::string& reply, bool notify = false) {
    return platform::CurrentMedia().SendMci(command, notify, reply);
}

// Files left behind because a device held them are tried again.
void DeleteLeftTempFiles() {
    auto& media = platform::CurrentMedia();
    auto& list = MediaPlayer.TempFiles;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& n) { return media.RemoveFile(n); }),
               list.end());
}

// The URL's bytes into a new temporary file; its name, or empty.
std::string DownloadToTemp(std::string_view url) {
    auto& media = platform::CurrentMedia();
    std::string name = media.MakeTempFileName();
    if (name.empty()) return {};
    media.RemoveFile(name);
    const std::string ext = TempExtensionOf(url);
    if (!ext.empty()) {
        const size_t dot = name.rfind('.');
        const size_t slash = name.find_last_of("\\/");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            name.resize(dot);
        name += "." + ext;
    }
    // The media may be of any length: it goes to the file a piece at a time,
    // and a read that fails leaves no file.
    ftp::UrlFile stream;
    ftp::StreamAssign(stream, url);
    if (ftp::StreamReset(stream, 1) != ftp::kIoOk) return {};
    // The system names its temporary files in its own code page.
    std::FILE* f = console::OpenFile(console::Utf8FromSystem(name), "wb");
    if (f == nullptr) {
        ftp::StreamClose(stream);
        return {};
    }
    std::vector<uint8_t> piece(ftp::kUrlBufferSize);
    bool whole = true;
    for (;;) {
        size_t got = 0;
        if (ftp::StreamRead(stream, piece.data(), piece.size(), got) != ftp::kIoOk) whole = false;
        if (got == 0) break;
        if (std::fwrite(piece.data(), 1, got, f) != got) {
            whole = false;
            break;
        }
    }
    ftp::StreamClose(stream);
    const bool closed = std::fclose(f) == 0;
    if (!whole || !closed) {
        media.RemoveFile(name);
        return {};
    }
    return name;
}

}  // namespace

std::string TempExtensionOf(std::string_view url) {
    std::string_view path = url;
    const size_t scheme = path.find("://");
    if (scheme != std::string_view::npos) path.remove_prefix(scheme + 3);
    path = path.substr(0, path.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view last = path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(last.substr(dot + 1));
    if (ext.empty() || ext.size() > 8 || !std::all_of(ext.begin(), ext.end(), IsAlnum)) return {};
    return ext;
}

void ClampWaveImage(std::vector<uint8_t>& image) {
    const size_t n = image.size();
    if (n < 12 || std::string_view(reinterpret_cast<const char*>(image.data()), 4) != "RIFF")
        return;
    if (ReadLe32(image, 4) > n - 8) WriteLe32(image, 4, static_cast<uint32_t>(n - 8));
    size_t at = 12;
    while (at + 8 <= n) {
        const uint32_t size = ReadLe32(image, at + 4);
        const size_t room = n - at - 8;
        if (size > room) {
            WriteLe32(image, at + 4, static_cast<uint32_t>(room));
            break;
        }
        at += 8 + size + (size & 1);
    }
}

bool PlayMedia(std::string_view file, int32_t left, int32_t top, int32_t right, int32_t bottom,
               bool inCells) {
    auto& media = platform::CurrentMedia();
    std::string reply;
    // The name travels inside quotes; one holding a quote would end them early.
    const bool quoted = file.find('"') != std::string_view::npos;
    // A URL is downloaded before the open device is touched: a download that
    // fails, or that the user stops, leaves what plays playing.
    std::string name(file);
    const bool downloaded = !quoted && ftp::IsUrlName(name);
    if (downloaded) {
        name = DownloadToTemp(file);
        if (name.empty()) return false;
    }
    if (MediaPlayer.MediaOpen) {
        Mci("close mysound", reply);
        MediaPlayer.MediaOpen = false;
    }
    DeleteLeftTempFiles();
    if (file.empty()) return true;
    if (quoted) return false;
    if (downloaded) MediaPlayer.TempFiles.push_back(name);
    if (Mci("open \"" + name + "\" alias mysound style child parent " +
                std::to_string(media.WindowHandle()),
            reply) != 0)
        return false;
    MediaPlayer.MediaOpen = true;
    if (left != NoPlacement) {
        if (Mci("where mysound window", reply) != 0) return false;
        int32_t n[4] = {0, 0, 0, 0};
        std::sscanf(reply.c_str(), "%d %d %d %d", &n[0], &n[1], &n[2], &n[3]);
        double w = n[2];
        double h = n[3];
        const auto area = media.Area();
        const int32_t x = left == -1 ? 0
                          : inCells  ? (left - 1) * area.CellWidth + area.OriginX
                                     : area.OriginX + left;
        const int32_t y = top == -1 ? 0
                          : inCells ? (top - 1) * area.CellHeight + area.OriginY
                                    : area.OriginY + top;
        if (right != 0 || bottom != 0) {
            const int32_t r = right == 0 ? area.Columns * area.CellWidth - 1 + area.OriginX
                              : inCells  ? area.CellWidth * right - 1 + area.OriginX
                                         : right + area.OriginX;
            const int32_t b = bottom == 0 ? area.Rows * area.CellHeight - 1 + area.OriginY
                              : inCells   ? area.CellHeight * bottom - 1 + area.OriginY
                                          : bottom + area.OriginY;
            // A device that reports no natural size is fitted to the area.
            double sx = w > 0 ? (r - x) / w : 1.0;
            double sy = h > 0 ? (b - y) / h : 1.0;
            if (w <= 0) w = r - x;
            if (h <= 0) h = b - y;
            if (right != 0 && bottom != 0) sx = sy = std::min(sx, sy);
            w = std::round(sx * w);
            h = std::round(sy * h);
        }
        Mci("put mysound window at " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(static_cast<int64_t>(w)) + " " +
                std::to_string(static_cast<int64_t>(h)),
            reply);
    }
    if (Mci("play mysound notify", reply, true) != 0) {
        Mci("close mysound", reply);
        MediaPlayer.MediaOpen = false;
        return false;
    }
    if (downloaded) DeleteLeftTempFiles();
    return true;
}

std::string MciCommandString(std::string_view command, bool replyForm) {
    std::string text;
    const uint32_t error = Mci(command, text, true);
    if (error != 0) return replyForm ? platform::CurrentMedia().MciErrorText(error) : "ERROR";
    if (!replyForm) return {};
    return text.empty() ? "OK" : "OK:" + text;
}

void PlaySoundUrl(std::string_view url) {
    std::vector<uint8_t> image;
    if (!ftp::ReadWholeStream(url, image, MaxUrlSound)) return;
    ClampWaveImage(image);
    platform::CurrentMedia().PlayWaveMemory(image.data(), image.size());
}

}  // namespace commands
