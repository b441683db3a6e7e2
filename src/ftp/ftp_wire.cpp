/*
 * Parses what a server sends the Internet client (FTP replies, passive addresses, FEAT and PWD
 * replies, LIST lines, HTTP response heads) and the URLs it is given, working only on string views
 * of the input. Two private helpers, Fields and Number, split a line into blank-separated fields
 * and read unsigned decimals, and the listing, HTTP and port parsers build on them. Each parser
 * returns an empty optional when its input does not match the form. FtpReplyReader is fed one line
 * at a time until Complete; its Text can then go to ParsePasvReply, ParsePwdReply or the FEAT
 * readers.
 */
#include "ftp/ftp_wire.h"

#include <cctype>
#include <vector>

namespace ftp {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
}

// Takes up to maxFields fields split on blanks or tabs; rest gets everything after the blanks that
// follow the last field taken, so a name with inner blanks stays whole. Example: "a  b c d" with
// maxFields 2 gives "a" and "b", with rest "c d".
std::vector<std::string_view> Fields(std::string_view line, size_t maxFields,
                                     std::string_view& rest) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (fields.size() < maxFields) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        fields.push_back(line.substr(start, i - start));
    }
    // The rest after exactly one run of blanks: names may begin with blanks
    // only in forms we do not read.
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    rest = line.substr(i);
    return fields;
}

std::optional<uint64_t> Number(std::string_view s) {
    // Nineteen digits at most, so n * 10 + digit cannot overflow a uint64_t; an empty text, a sign
    // or a blank gives nothing.
    if (s.empty() || s.size() > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    return n;
}

}  // namespace

bool FtpReplyReader::AddLine(std::string_view line) {
    // A finished reply takes no more lines until Reset.
    if (Complete) return false;
    const bool hasCode = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) &&
                         IsDigit(line[2]) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    // The first line fixes the code: "150-..." opens a multi-line reply, while "150 ..." or a bare
    // "150" completes it at once.
    if (Code == 0) {
        if (!hasCode) return false;
        Code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        Complete = line.size() == 3 || line[3] == ' ';
    } else if (hasCode && (line.size() == 3 || line[3] == ' ') &&
               (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') == Code) {
        Complete = true;
    }
    // A reply of endless continuation lines is cut, not kept whole.
    if (Text.size() < 4096) {
        Text.append(line.substr(0, 4096 - Text.size()));
        Text += "\r\n";
    }
    return true;
}

std::optional<PassiveAddress> ParsePasvReply(std::string_view text) {
    // The six numbers are the first run of digits and commas after the code.
    size_t i = text.size() > 3 ? 3 : text.size();
    while (i < text.size() && !IsDigit(text[i])) ++i;
    int values[6];
    for (int k = 0; k < 6; ++k) {
        if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
        int v = 0, digits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            // Each of the six numbers must have one to three digits and be at most 255.
            if (++digits > 3) return std::nullopt;
            v = v * 10 + (text[i++] - '0');
        }
        if (v > 255) return std::nullopt;
        values[k] = v;
        if (k < 5) {
            if (i >= text.size() || text[i] != ',') return std::nullopt;
            ++i;
        }
    }
    PassiveAddress a;
    for (int k = 0; k < 4; ++k) a.Host[k] = uint8_t(values[k]);
    // The port is p1 * 256 + p2. Example: (10,0,0,5,19,137) gives 19 * 256 + 137 = 5001; a port of
    // 0 is refused.
    a.Port = uint16_t(values[4] * 256 + values[5]);
    if (a.Port == 0) return std::nullopt;
    return a;
}

namespace {

// Calls each feature line of a FEAT reply (its text after the leading blank,
// without the line end) until the visitor says stop.
template <class Visit>
void ForEachFeature(std::string_view reply, Visit visit) {
    size_t start = 0;
    while (start < reply.size()) {
        // Lines are split on LF, and a CR before it is dropped.
        size_t end = reply.find('\n', start);
        if (end == std::string_view::npos) end = reply.size();
        std::string_view line = reply.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines not begun with a blank, such as "211-Features" and "211 End", are skipped, and so
        // is a line of a lone blank.
        if (line.size() >= 2 && line[0] == ' ' && !visit(line.substr(1))) return;
    }
}

}  // namespace

bool FeaturesListUtf8(std::string_view reply) {
    bool utf8 = false;
    ForEachFeature(reply, [&utf8](std::string_view feature) {
        // The feature's name is its first word; the case of its letters is free.
        const size_t blank = feature.find(' ');
        // A feature with no blank is its whole text, so both "UTF8" and "utf8 ON" match; the walk
        // stops at the first match.
        utf8 = Lower(feature.substr(0, blank)) == "utf8";
        return !utf8;
    });
    return utf8;
}

bool FeaturesListed(std::string_view reply) {
    bool listed = false;
    // Stops at the first feature line.
    ForEachFeature(reply, [&listed](std::string_view) { return !(listed = true); });
    return listed;
}

std::optional<std::string> ParsePwdReply(std::string_view text) {
    // The name starts after the first quote; a doubled quote stands for one. Example: 257 "/a""b"
    // gives /a"b. A line end before the closing quote, or no closing quote at all, gives nothing.
    const size_t open = text.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    std::string name;
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            if (text[i] == '\r' || text[i] == '\n') return std::nullopt;
            name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            name += '"';
            ++i;
        } else {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<InetFindData> ParseListLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    InetFindData d;
    std::string_view rest;
    const char kind = line[0];
    if (kind == 'd' || kind == '-' || kind == 'l' || kind == 'c' || kind == 'b' || kind == 'p' ||
        kind == 's') {
        // Unix: mode links owner group size month day time-or-year name. Some
        // servers leave out the group; the size is then the fourth field.
        auto f = Fields(line, 8, rest);
        // Eight fields are needed even when the group is missing, because the name then fills the
        // eighth; the mode must have at least ten characters, as "drwxr-xr-x" does.
        if (f.size() < 8 || f[0].size() < 10) return std::nullopt;
        size_t sizeField = 4;
        // When the fifth field is no number but the fourth is, the line is split again into seven
        // fields so that rest starts at the name. Example: "-rw-r--r-- 1 u 120 Jan 1 2020 a b"
        // gives size 120 and the name "a b".
        if (!Number(f[4]) && Number(f[3])) {
            sizeField = 3;
            f = Fields(line, 7, rest);
        }
        const auto size = Number(f[sizeField]);
        if (!size) return std::nullopt;
        std::string_view name = rest;
        if (kind == 'l') {
            const size_t arrow = name.find(" -> ");
            // A link's name is cut before " -> target".
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        }
        if (name.empty()) return std::nullopt;
        // Every kind but 'd' counts as a normal file, links and devices included.
        d.Attributes = kind == 'd' ? kFileAttributeDirectory : kFileAttributeNormal;
        d.Size = *size;
        d.Name.assign(name);
        return d;
    }
    if (IsDigit(kind)) {
        // DOS: date time <DIR>-or-size name.
        auto f = Fields(line, 3, rest);
        // The first field must hold a '-' to pass as a date; a "<DIR>" entry keeps the default
        // size.
        if (f.size() < 3 || rest.empty() || f[0].find('-') == std::string_view::npos)
            return std::nullopt;
        if (f[2] == "<DIR>") {
            d.Attributes = kFileAttributeDirectory;
        } else {
            const auto size = Number(f[2]);
            if (!size) return std::nullopt;
            d.Attributes = kFileAttributeNormal;
            d.Size = *size;
        }
        d.Name.assign(rest);
        return d;
    }
    return std::nullopt;
}

std::optional<HttpResponseHead> ParseHttpHead(std::string_view head) {
    HttpResponseHead h;
    size_t lineEnd = head.find('\n');
    std::string_view status = head.substr(0, lineEnd);
    if (!status.empty() && status.back() == '\r') status.remove_suffix(1);
    // Twelve characters is the shortest status line, as in "HTTP/1.0 200"; the scheme is matched
    // without regard to case.
    if (status.size() < 12 || Lower(status.substr(0, 5)) != "http/") return std::nullopt;
    const size_t blank = status.find(' ');
    if (blank == std::string_view::npos || blank + 4 > status.size()) return std::nullopt;
    // The code is the three characters after the first blank.
    const std::string_view code = status.substr(blank + 1, 3);
    if (!IsDigit(code[0]) || !IsDigit(code[1]) || !IsDigit(code[2])) return std::nullopt;
    h.Status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    // Every later line is read as a header; lines without a colon, the blank end included, are
    // skipped. When a header comes twice, its later value wins.
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = head.find('\n', start);
        std::string_view line = head.substr(
            start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = Lower(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        if (name == "content-length") {
            const auto n = Number(value);
            if (!n) return std::nullopt;  // a length we cannot trust
            h.ContentLength = *n;
        } else if (name == "location") {
            h.Location.assign(value);
        } else if (name == "transfer-encoding") {
            // A value that mentions "chunked" anywhere, in any case, marks the body as chunked.
            h.Chunked = Lower(value).find("chunked") != std::string::npos;
        }
    }
    return h;
}

std::optional<uint16_t> ParsePort(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Leading zeros leave the number as it is ("0021" is port 21).
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // After the zeros are stripped, more than five digits fails, which keeps n well within a
    // uint32_t; "0" or "65536" fails at the range check.
    if (text.size() > 5) return std::nullopt;
    uint32_t n = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        n = n * 10 + uint32_t(c - '0');
    }
    if (n == 0 || n > 65535) return std::nullopt;
    return uint16_t(n);
}

std::optional<UrlParts> ParseUrl(std::string_view url) {
    const size_t sep = url.find("://");
    // The scheme before "://" must not be empty.
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    UrlParts u;
    u.Scheme = Lower(url.substr(0, sep));
    std::string_view rest = url.substr(sep + 3);
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // The path keeps its leading slash.
    u.Path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // The last '@' ends the login, so a password holding '@' stays whole; the user runs up to the
    // login's first colon.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const size_t colon = login.find(':');
        u.User.assign(login.substr(0, colon));
        if (colon != std::string_view::npos) u.Password.assign(login.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    // The port colon is looked for only after the login is removed. Without one, ftp gets 21,
    // https 443 and any other scheme 80.
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        const auto port = ParsePort(authority.substr(colon + 1));
        if (!port) return std::nullopt;
        u.Port = *port;
        authority = authority.substr(0, colon);
    } else {
        u.Port = u.Scheme == "ftp" ? 21 : u.Scheme == "https" ? 443 : 80;
    }
    if (authority.empty()) return std::nullopt;
    u.Host.assign(authority);
    return u;
}

}  // namespace ftp
