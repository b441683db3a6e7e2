#pragma once
// Path names between the program and an FTP server. Inside the program a name is UTF-8; on the
// wire it is UTF-8 to a server that announced UTF8 (RFC 2640), else in the ANSI code page, each
// exactly: a name the server's set cannot spell is refused, never sent by a best fit or by the
// PC file's short alias, which would name another file there.

#include <string>
#include <string_view>

namespace ftp {

// The name as the server is sent it; false when its set cannot spell the name.
bool NameToServer(std::string_view name, bool utf8, std::string& wire);
// A name the server sent, in UTF-8; empty when no set reads it back as the same bytes, so that
// it could not be asked for again. A server that announced UTF-8 but sends other bytes is read
// in the ANSI code page.
std::string NameFromServer(std::string_view wire, bool utf8);

}  // namespace ftp
