#pragma once

#include "connections/piclan.h"

namespace connections {

// The PicLan client library's entries from PLAN32.DLL, loaded once; null
// when the library or any of its eleven entries is missing.
const platform::PlanFunctions* LoadPicLanLibrary();

}  // namespace connections
