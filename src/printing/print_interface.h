#pragma once
// What the terminal side uses of the print engine and the picture loaders.
#include <memory>
#include <string_view>

#include "printing/engine/print_engine_units.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"
#include "printing/engine/print_screen.h"
#include "printing/engine/raw_print.h"

namespace printing {

// Returns the print engine to its start-up state (tests).
void ResetPrintEngine();

// A picture as a device-independent bitmap: header, colour table, rows.
struct PackedDib;
struct PackedDibDeleter {
    void operator()(PackedDib* dib) const;
};
using PackedDibPtr = std::unique_ptr<PackedDib, PackedDibDeleter>;
PackedDibPtr LoadPictureFile(std::string_view fileName, bool reduce);
// Prints a picture file on a page of its own.
void PrintGraphicsFile(std::string_view name);

}  // namespace printing
