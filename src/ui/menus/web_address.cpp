#include "ui/menus/web_address.h"

#include <cstdlib>

namespace ui {
namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The unreserved and reserved characters of a URI and the percent of its
// escapes; "{", "}", blanks, quotes and backslashes are not among them.
bool IsUriChar(char c) {
    if (IsAlnum(c)) return true;
    for (const char u : std::string_view("-._~:/?#[]@!$&'()*+,;=%"))
        if (c == u) return true;
    return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A host name: labels of letters, digits and hyphens parted by dots; dots
// says how many dots it needs at least.
bool IsHostName(std::string_view host, int dots) {
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    int seen = 0;
    char before = '.';
    for (const char c : host) {
        if (c == '.') {
            if (before == '.' || before == '-') return false;
            ++seen;
        } else if (!IsAlnum(c) && !(c == '-' && before != '.')) {
            return false;
        }
        before = c;
    }
    return seen >= dots;
}

// local@domain, the local part of letters, digits and ". _ % + -".
bool IsMailAddress(std::string_view text, int dots) {
    const size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    for (const char c : text.substr(0, at))
        if (!IsAlnum(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-') return false;
    return IsHostName(text.substr(at + 1), dots);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The shell expands "%NAME%" into a variable's value, which would send it to
// the web host: a "%" stays only as the start of an escape (two hexadecimal
// digits after it) and only where what lies between it and the next "%"
// names no variable; every other "%" is written as the escape of itself.
std::string WithoutVariableReferences(std::string_view address) {
    std::string out;
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] != '%') {
            out += address[i];
            continue;
        }
        bool escape = i + 2 < address.size() && IsHexDigit(address[i + 1]) &&
                      IsHexDigit(address[i + 2]);
        if (escape) {
            const size_t close = address.find('%', i + 1);
            if (close != std::string_view::npos &&
                std::getenv(std::string(address.substr(i + 1, close - i - 1)).c_str()) != nullptr)
                escape = false;
        }
        out += escape ? "%" : "%25";
    }
    return out;
}

}  // namespace

std::string WebStartCommand(std::string_view address) {
    for (const char c : address)
        if (!IsUriChar(c)) return {};
    std::string target;
    if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
        StartsWithNoCase(address, "ftp://")) {
        const size_t rest = address.find("//") + 2;
        // Something must follow the scheme: a host, or a user before one.
        if (rest >= address.size() || !(IsAlnum(address[rest]) || address[rest] == '[')) return {};
        target = address;
    } else if (StartsWithNoCase(address, "www.")) {
        // A bare www. name could also be a file in the current folder.
        if (address.size() < 5 || !IsAlnum(address[4])) return {};
        target = "http://" + std::string(address);
    } else if (StartsWithNoCase(address, "mailto:")) {
        const std::string_view mail = address.substr(7);
        // A query could add headers or attachments: only the address is kept.
        const std::string_view to = mail.substr(0, mail.find('?'));
        if (!IsMailAddress(to, 0)) return {};
        target = "mailto:" + std::string(to);
    } else if (IsMailAddress(address, 1)) {
        target = "mailto:" + std::string(address);
    } else {
        return {};
    }
    return "winstart \"" + WithoutVariableReferences(target) + "\"";
}

}  // namespace ui
