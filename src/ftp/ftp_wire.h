#pragma once
// The texts a server sends the native Internet client: FTP replies (RFC 959),
// the passive-mode address, directory listing lines and HTTP response heads
// (RFC 1945), and the URLs it is given. Everything here reads untrusted
// bytes and never reads past what it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftp/internet_library.h"

namespace ftp {

// Collects the lines of one FTP reply: "123 text", or "123-" lines up to the
// one that starts with the same code and a blank.
struct FtpReplyReader {
    int Code = 0;  // the reply's code once known
    bool Complete = false;
    std::string Text;  // every line of the reply, each ended by CR LF
    void Reset() { *this = FtpReplyReader{}; }
    // Takes one line without its line end; false when the line cannot start
    // a reply (no three-digit code).
    bool AddLine(std::string_view line);
};

// The address of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply.
struct PassiveAddress {
    uint8_t Host[4] = {};
    uint16_t Port = 0;
};
std::optional<PassiveAddress> ParsePasvReply(std::string_view text);

// True when a FEAT reply (RFC 2389: "211-", one feature a line, each line
// begun with a blank, "211 End") lists UTF8, the feature of a server that
// takes and gives path names in UTF-8 (RFC 2640).
bool FeaturesListUtf8(std::string_view reply);
// True when a FEAT reply holds at least one feature line: a library may keep
// only a reply's last line, and then the features are not known.
bool FeaturesListed(std::string_view reply);

// The directory name of a "257 "name" ..." reply (doubled quotes undone).
std::optional<std::string> ParsePwdReply(std::string_view text);

// One line of a LIST reply, in the Unix form ("drwxr-xr-x 2 u g 4096 Jan 1
// 12:00 name") or the DOS form ("01-31-20 10:00AM <DIR> name"). Total lines,
// blank lines and lines of neither form give nothing.
std::optional<InetFindData> ParseListLine(std::string_view line);

struct HttpResponseHead {
    int Status = 0;
    std::optional<uint64_t> ContentLength;
    std::string Location;
    bool Chunked = false;
};
// The head of an HTTP response up to (not including) the blank line.
std::optional<HttpResponseHead> ParseHttpHead(std::string_view head);

struct UrlParts {
    std::string Scheme;  // lower case
    std::string User, Password;
    std::string Host;
    uint16_t Port = 0;  // the scheme's default when none is given
    std::string Path;   // from the "/" after the host; "/" when empty
};
// scheme://[user[:password]@]host[:port][/path]; a port that is not a
// number from 1 to 65535 fails.
std::optional<UrlParts> ParseUrl(std::string_view url);

// A port text of one to five digits from 1 to 65535.
std::optional<uint16_t> ParsePort(std::string_view text);

}  // namespace ftp
