/*
 * Fills every entry of an InternetFunctions table with a captureless lambda that does no work.
 * Each handle-returning entry gives handle 0, each boolean entry gives false, and LastError gives
 * 0. A test calls this first and then overwrites only the entries its case needs, as FakeLibrary
 * does. Any entry it leaves alone fails at once.
 */
#pragma once
// An Internet library whose every function fails or gives no handle: tests
// start from it and put in the few functions they need.
#include "ftp/internet_library.h"

namespace ftp_test {

inline void FillInertInternetLibrary(ftp::InternetFunctions& t) {
    t.InternetOpen = [](const char*, uint32_t, const char*, const char*, uint32_t) {
        return ftp::InetHandle(0);
    };
    t.InternetOpenUrl = [](ftp::InetHandle, const char*, const char*, uint32_t, uint32_t,
                           uintptr_t) { return ftp::InetHandle(0); };
    // The read and write stubs return false without writing the byte-count out-parameter, so that
    // count keeps whatever value the caller put in it.
    t.InternetReadFile = [](ftp::InetHandle, void*, uint32_t, uint32_t*) { return false; };
    t.InternetWriteFile = [](ftp::InetHandle, const void*, uint32_t, uint32_t*) { return false; };
    // Closing is the one entry that reports success, so cleanup paths that close handles run
    // through without failing.
    t.InternetCloseHandle = [](ftp::InetHandle) { return true; };
    t.InternetConnect = [](ftp::InetHandle, const char*, uint16_t, const char*, const char*,
                           uint32_t, uint32_t, uintptr_t) { return ftp::InetHandle(0); };
    t.FtpGetFile = [](ftp::InetHandle, const char*, const char*, bool, uint32_t, uint32_t,
                      uintptr_t) { return false; };
    t.FtpPutFile = [](ftp::InetHandle, const char*, const char*, uint32_t, uintptr_t) {
        return false;
    };
    t.FtpGetCurrentDirectory = [](ftp::InetHandle, char*, uint32_t*) { return false; };
    t.FtpSetCurrentDirectory = [](ftp::InetHandle, const char*) { return false; };
    t.InternetFindNextFile = [](ftp::InetHandle, ftp::InetFindData*) { return false; };
    // The response-info stub leaves its buffer and length untouched, so a caller sees no server
    // text.
    t.InternetGetLastResponseInfo = [](uint32_t*, char*, uint32_t*) { return false; };
    t.InternetQueryDataAvailable = [](ftp::InetHandle, uint32_t*, uint32_t, uintptr_t) {
        return false;
    };
    t.FtpOpenFile = [](ftp::InetHandle, const char*, uint32_t, uint32_t, uintptr_t) {
        return ftp::InetHandle(0);
    };
    t.FtpFindFirstFile = [](ftp::InetHandle, const char*, ftp::InetFindData*, uint32_t,
                            uintptr_t) { return ftp::InetHandle(0); };
    // An error code of 0 lets a failure be seen without any particular error attached to it.
    t.LastError = []() -> uint32_t { return 0; };
}

}  // namespace ftp_test
