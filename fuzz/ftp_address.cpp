// The FTP address of a host-started transfer and its local name: the input
// is a lock byte, then the address and the local name separated by a NUL.
// Whatever the host sends, a name the rules accept never reaches above its
// folder, names a device or holds a stream ":", and a locked download stays
// in the download folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp/host_transfer.h"

namespace {

bool HasParentComponent(std::string_view s) {
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = s.size();
        if (s.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t lock = data[0] % 3;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string_view address = rest.substr(0, nul);
    std::string local(nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1));

    std::string decoded(address);
    ftp::UrlDecodeInPlace(decoded);
    if (decoded.size() > address.size()) __builtin_trap();

    ftp::FtpAddress defaults;
    defaults.Host = "connected";
    const auto where = ftp::ParseFtpAddress(address, defaults);
    if (!where) return 0;
    if (where->Port == 0) __builtin_trap();
    const std::string dir = "C:\\DL";
    if (ftp::ReduceLocalName(local, where->RemotePath, true, lock, dir) !=
        ftp::LocalNameVerdict::Ok)
        return 0;
    if (local.empty() || HasParentComponent(local)) __builtin_trap();
    if (local.find(':', local.size() >= 2 && local[1] == ':' ? 2 : 0) != std::string::npos)
        __builtin_trap();
    const bool drive = local.size() >= 2 && local[1] == ':';
    if (lock != 0 && local.rfind("C:\\DL", 0) != 0 &&
        local.find_first_of("\\/") == std::string::npos && !drive)
        __builtin_trap();
    if (lock == 2) {
        // The folder part, compared as the lock compares it.
        const size_t last = local.find_last_of("\\/");
        std::string folder =
            last == std::string::npos ? local.substr(0, drive ? 2 : 0) : local.substr(0, last + 1);
        for (char& c : folder) c = c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? char(c - 32) : c);
        while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
        if (folder != "C:\\DL") __builtin_trap();
    }
    return 0;
}
