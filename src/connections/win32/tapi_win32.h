#pragma once

#include "connections/tapi_line.h"

namespace connections {

class Win32SerialDevice;

// The system's telephony library (TAPI32) behind the modem dialler: loaded
// when first needed, its line callback delivered through the thread's
// message loop, a connected call's handle given to device.
const platform::TapiFunctions* Win32TapiFunctions(Win32SerialDevice* device);

// Called once a wait window exists (tests use it to press Cancel).
extern void (*TapiWaitCreated)(void* dialog);

}  // namespace connections
