#pragma once
#ifndef _WIN32
// The Internet functions natively: a small FTP client (RFC 959: control and
// data connections, passive and active, LIST lines) and an HTTP/1.0 GET
// (RFC 1945), behind the same table the Windows program fills from its
// Internet library. Proxies are not used.

#include "ftp/internet_library.h"

namespace ftp {

// Fills the table; always true.
bool LoadPosixInternet(InternetFunctions& table);

}  // namespace ftp

#endif
