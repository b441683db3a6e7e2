// Stand-in for graphics-file printing until the overlays land: the file is
// not printed.
#include "printing/print_interface.h"

namespace printing {

void PrintGraphicsFile(std::string_view) {}

}  // namespace printing
