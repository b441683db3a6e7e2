#pragma once
// What the terminal side uses of the print engine and the picture loaders.
#include <string_view>

#include "printing/engine/print_engine_units.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"
#include "printing/engine/print_screen.h"
#include "printing/engine/raw_print.h"
#include "printing/pictures/packed_dib.h"

namespace printing {

// Returns the print engine to its start-up state (tests).
void ResetPrintEngine();

PackedDibPtr LoadPictureFile(std::string_view fileName, bool reduce);
// Prints a picture file on a page of its own.
void PrintGraphicsFile(std::string_view name);

}  // namespace printing
