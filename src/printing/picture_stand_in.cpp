// Stand-in for the picture loaders until they exist: no picture loads.
#include "printing/print_interface.h"

namespace printing {

struct PackedDib {};
void PackedDibDeleter::operator()(PackedDib* dib) const {
    delete dib;
}
PackedDibPtr LoadPictureFile(std::string_view, bool) {
    return nullptr;
}
void PrintGraphicsFile(std::string_view) {}

}  // namespace printing
