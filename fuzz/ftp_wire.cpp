// What a server sends the native FTP and HTTP client: reply lines, the
// passive address, the directory reply, listing lines, an HTTP head and the
// URLs it is given. The first byte picks the reader.

#include "ftp/ftp_wire.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 6) {
        case 0: {
            ftp::FtpReplyReader reply;
            size_t start = 0;
            while (start <= text.size() && !reply.Complete) {
                size_t end = text.find('\n', start);
                if (end == std::string_view::npos) end = text.size();
                reply.AddLine(text.substr(start, end - start));
                start = end + 1;
            }
            if (reply.Text.size() > 4096 + 2) __builtin_trap();
            if (reply.Complete && (reply.Code < 0 || reply.Code > 999)) __builtin_trap();
            break;
        }
        case 1:
            if (auto a = ftp::ParsePasvReply(text); a && a->Port == 0) __builtin_trap();
            break;
        case 2:
            if (auto d = ftp::ParsePwdReply(text); d && d->size() > text.size()) __builtin_trap();
            break;
        case 3:
            if (auto e = ftp::ParseListLine(text);
                e && (e->Name.empty() || e->Name.size() > text.size()))
                __builtin_trap();
            break;
        case 4:
            if (auto h = ftp::ParseHttpHead(text); h && (h->Status < 0 || h->Status > 999))
                __builtin_trap();
            break;
        default:
            if (auto u = ftp::ParseUrl(text); u && (u->Port == 0 || u->Host.empty()))
                __builtin_trap();
            break;
    }
    return 0;
}
