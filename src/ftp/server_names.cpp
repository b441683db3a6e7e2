/*
 * Converts path names between the program's UTF-8 and the bytes sent to or read from an FTP
 * server.
 */
#include "ftp/server_names.h"

#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"

namespace ftp {

bool NameToServer(std::string_view name, bool utf8, std::string& wire) {
    wire.clear();
    // Invalid UTF-8 is refused before either branch, so even a UTF-8 server never gets malformed
    // bytes.
    if (!console::IsValidUtf8(name)) return false;
    if (utf8) {
        wire.assign(name);
        return true;
    }
    return console::SystemFileName(name, wire);
}

std::string NameFromServer(std::string_view wire, bool utf8) {
    if (utf8) return console::FileNameFromHost(wire);
    std::string name = console::Utf8FromSystem(wire);
    if (console::SystemFromUtf8(name) != wire) name.clear();
    return name;
}

}  // namespace ftp
