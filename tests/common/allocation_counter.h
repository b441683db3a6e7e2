#pragma once
// Counts heap allocations made through the global operator new, so tests can
// show that a hot path allocates nothing.
#include <cstddef>

namespace test_support {
size_t HeapAllocations();
// The largest single allocation since the last reset, in bytes.
size_t LargestAllocation();
void ResetLargestAllocation();
// Bytes of the heap held now (allocated through operator new, not freed).
size_t LiveHeapBytes();
}  // namespace test_support
