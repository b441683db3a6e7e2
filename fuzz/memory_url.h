#pragma once
// An Internet table that serves one block of memory as every URL, so that a
// fuzz target can reach the readers that take a URL with its input.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ftp/internet_library.h"

namespace fuzz_url {

inline const uint8_t* Data = nullptr;
inline size_t Size = 0;
inline size_t Offset = 0;

inline ftp::InetHandle Open(const char*, uint32_t, const char*, const char*, uint32_t) {
    return 1;
}
inline ftp::InetHandle OpenUrl(ftp::InetHandle, const char*, const char*, uint32_t, uint32_t,
                               uintptr_t) {
    Offset = 0;
    return 2;
}
// Hands the data out in pieces of at most 1000 bytes, as a network would.
inline bool Read(ftp::InetHandle, void* buffer, uint32_t count, uint32_t* read) {
    const size_t n = std::min<size_t>({count, Size - Offset, 1000});
    if (n) std::memcpy(buffer, Data + Offset, n);
    Offset += n;
    *read = uint32_t(n);
    return true;
}
inline bool Write(ftp::InetHandle, const void*, uint32_t, uint32_t*) {
    return false;
}
inline bool Close(ftp::InetHandle) {
    return true;
}
inline ftp::InetHandle Connect(ftp::InetHandle, const char*, uint16_t, const char*, const char*,
                               uint32_t, uint32_t, uintptr_t) {
    return 0;
}
inline bool GetFile(ftp::InetHandle, const char*, const char*, bool, uint32_t, uint32_t,
                    uintptr_t) {
    return false;
}
inline bool PutFile(ftp::InetHandle, const char*, const char*, uint32_t, uintptr_t) {
    return false;
}
inline bool GetDir(ftp::InetHandle, char*, uint32_t*) {
    return false;
}
inline bool SetDir(ftp::InetHandle, const char*) {
    return false;
}
inline bool Next(ftp::InetHandle, ftp::InetFindData*) {
    return false;
}
inline bool Response(uint32_t*, char*, uint32_t*) {
    return false;
}
inline bool Available(ftp::InetHandle, uint32_t*, uint32_t, uintptr_t) {
    return false;
}
inline ftp::InetHandle OpenFile(ftp::InetHandle, const char*, uint32_t, uint32_t, uintptr_t) {
    return 0;
}
inline ftp::InetHandle First(ftp::InetHandle, const char*, ftp::InetFindData*, uint32_t,
                             uintptr_t) {
    return 0;
}
inline uint32_t LastError() {
    return 0;
}

inline bool Load(ftp::InternetFunctions& t) {
    t = {Open,   OpenUrl, Read, Write,    Close,     Connect,  GetFile, PutFile,
         GetDir, SetDir,  Next, Response, Available, OpenFile, First,   LastError};
    return true;
}

// Serves data as every URL until the next call.
inline void Serve(const uint8_t* data, size_t size) {
    Data = data;
    Size = size;
    Offset = 0;
    ftp::SetInternetLibraryLoader(Load);
}
inline void Stop() {
    ftp::SetInternetLibraryLoader(nullptr);
}

}  // namespace fuzz_url
