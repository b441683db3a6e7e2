#pragma once
// Byte buffers for plaintext and keys: every block they release is
// overwritten first, so neither a reallocation nor the destructor leaves a
// copy of a secret in freed memory.
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace connections::ssh {

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t n) {
        OPENSSL_cleanse(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const {
        return true;
    }
};

using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// Overwrites the bytes held, then empties the buffer: clear() alone leaves
// them in place. A buffer emptied only this way (and shrunk only after the
// same overwrite) holds nothing in its spare room.
inline void Wipe(SecureBytes& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// Removes the first count bytes, overwriting the room they leave at the end.
inline void WipeFront(SecureBytes& bytes, size_t count) {
    if (count >= bytes.size()) {
        Wipe(bytes);
        return;
    }
    const size_t rest = bytes.size() - count;
    std::memmove(bytes.data(), bytes.data() + count, rest);
    OPENSSL_cleanse(bytes.data() + rest, count);
    bytes.resize(rest);
}

}  // namespace connections::ssh
