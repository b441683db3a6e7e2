#pragma once

#include "connections/piclan.h"

namespace connections {

// The PicLan client library's entries from PLAN32.DLL in the program's folder
// or the system folder, loaded once; null when the library or any of its
// eleven entries is missing.
const platform::PlanFunctions* LoadPicLanLibrary();
// Whether either folder holds PLAN32.DLL; nothing is loaded.
bool PicLanLibraryPresent();

}  // namespace connections
