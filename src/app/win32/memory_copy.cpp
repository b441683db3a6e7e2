// The program's own memcpy and memmove, in place of the C runtime's: that one works through the
// last bytes of every copy one string instruction at a time, and most copies on the way from
// the host to the screen are short runs of text and cells.
#include "app/memory_copy.h"

extern "C" void* memmove(void* destination, const void* source, size_t n) {
    app::memory_copy::MoveBytes(destination, source, n);
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t n) {
    app::memory_copy::MoveBytes(destination, source, n);
    return destination;
}
