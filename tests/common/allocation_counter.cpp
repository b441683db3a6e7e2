/*
 * Replaces the global operator new and delete with malloc and free wrappers so tests can read
 * allocation counts. Count tallies every call and raises the largest request seen; Held and
 * Release add and subtract malloc_usable_size, so LiveHeapBytes tracks usable bytes rather than
 * the bytes requested. The array and sized forms forward to the same pair, so every new and delete
 * form balances.
 */
#include "allocation_counter.h"

#include <atomic>
#include <malloc.h>

#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<size_t> heapAllocations{0};
std::atomic<size_t> largestAllocation{0};
std::atomic<size_t> liveBytes{0};

void* Held(void* p) {
    // Release subtracts the same usable size before freeing, so each block adds and removes one
    // equal amount.
    if (p != nullptr) liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}
void Release(void* p) {
    if (p == nullptr) return;
    liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void Count(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen; the loop ends once seen is at least size.
    // With seen 64 and size 100, 100 is stored.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
}

namespace test_support {
size_t HeapAllocations() { return heapAllocations.load(std::memory_order_relaxed); }
size_t LargestAllocation() { return largestAllocation.load(std::memory_order_relaxed); }
void ResetLargestAllocation() { largestAllocation.store(0, std::memory_order_relaxed); }
size_t LiveHeapBytes() { return liveBytes.load(std::memory_order_relaxed); }
}  // namespace test_support

void* operator new(std::size_t size) {
    Count(size);
    // A zero-byte request still gets one byte, so a distinct pointer comes back.
    if (void* p = Held(std::malloc(size == 0 ? 1 : size))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
// The non-throwing forms too, so that what they allocate is freed by the same
// allocator and counted like the rest.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    return Held(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
