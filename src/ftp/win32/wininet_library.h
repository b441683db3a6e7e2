#pragma once
// The Internet functions from the system's WININET.DLL, loaded by name on
// first use.

#include "ftp/internet_library.h"

namespace ftp {

// Loads the library and its fifteen entries; false when any is missing.
bool LoadWinInetLibrary(InternetFunctions& table);

}  // namespace ftp
