// A telephony library for the modem tests: two data modems and one voice
// line. Both modems dial through the Hayes modem on COM7 (a pty with the
// modem simulator on its far end) and answer as the system's library does:
// request results and call states come as LINE_REPLY and LINE_CALLSTATE
// through a hidden window of the thread that initialised, so the caller's
// message loop delivers them to its callback. A state goes out under the
// handle of the call it was posted for, which may be gone by the time it is
// delivered, and a placed call's handle reaches the caller's variable with
// the request's reply, not before. A connected call's communications handle
// is handed to the caller, who owns and closes it.
#include <windows.h>
#include <tapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kDeliver = WM_APP + 7;
constexpr DWORD kDevices = 3;
const char* const kNames[kDevices] = {"Office Phone", "Test Modem A", "Test Modem B"};
constexpr DWORD kLineApp = 0x51;

struct Message {
    DWORD Message;
    DWORD_PTR P1, P2, P3;
    HCALL Call;     // the call a state is for
    LPHCALL Fill;   // a placed call's reply: where its handle goes
    HCALL Handle;
};

LINECALLBACK callback = nullptr;
HWND window = nullptr;
DWORD nextRequest = 1;
HCALL callHandle = 0;
HLINE openLine = 0;
HANDLE port = INVALID_HANDLE_VALUE;  // the double's own until handed over
HANDLE worker = nullptr;
volatile LONG stopDial = 0;
DWORD callState = 0;
DWORD connectRate = 0;
DWORD lastMaxRate = 0;
std::vector<uint8_t> configAtCall;
std::vector<uint8_t> config[kDevices];
std::string dialled;
// While set, what the drop of an unconnected call posts is held back and
// goes out as the next call is placed, as a service that is slow to tell
// the end of a dropped call does.
bool holdDropEnd = false;
std::vector<Message*> heldDropEnd;

void Post(Message* m) {
    PostMessageW(window, kDeliver, 0, reinterpret_cast<LPARAM>(m));
}

void Post(DWORD message, DWORD_PTR p1, DWORD_PTR p2 = 0, DWORD_PTR p3 = 0) {
    Post(new Message{message, p1, p2, p3, 0, nullptr, 0});
}

Message* State(DWORD state, DWORD_PTR mode = 0) {
    callState = state;
    return new Message{LINE_CALLSTATE, state, mode, 0, callHandle, nullptr, 0};
}

void PostState(DWORD state, DWORD_PTR mode = 0) {
    Post(State(state, mode));
}

void DiscardHeld() {
    for (Message* m : heldDropEnd) delete m;
    heldDropEnd.clear();
}

LRESULT CALLBACK WindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDeliver) {
        auto* m = reinterpret_cast<Message*>(lParam);
        if (m->Fill != nullptr) *m->Fill = m->Handle;
        if (callback != nullptr) callback(DWORD(m->Call), m->Message, 0, m->P1, m->P2, m->P3);
        delete m;
        return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

HANDLE OpenPort() {
    HANDLE h = CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(h, &t);
    return h;
}

void Send(HANDLE h, const std::string& text) {
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    if (!WriteFile(h, text.data(), DWORD(text.size()), &done, &o) &&
        GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(h, &o, &done, TRUE);
    CloseHandle(o.hEvent);
}

// The modem's next result line, upper case; empty after ms or when stopped.
std::string ReadLine(HANDLE h, DWORD ms) {
    std::string line;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && !stopDial) {
        // Only what the driver holds is read, so that a stop is never stuck in a read.
        COMSTAT stat{};
        DWORD errors = 0;
        if (!ClearCommError(h, &errors, &stat) || stat.cbInQue == 0) {
            Sleep(10);
            continue;
        }
        char c = 0;
        OVERLAPPED o{};
        o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD got = 0;
        if (!ReadFile(h, &c, 1, &got, &o) && GetLastError() == ERROR_IO_PENDING)
            GetOverlappedResult(h, &o, &got, TRUE);
        CloseHandle(o.hEvent);
        if (got == 0) {
            Sleep(10);
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!line.empty()) return line;
            continue;
        }
        line += c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    return {};
}

DWORD WINAPI Dial(void*) {
    Send(port, "ATE0V1\r");
    while (!stopDial) {
        const std::string l = ReadLine(port, 3000);
        if (l == "OK" || l.empty()) break;
    }
    Send(port, "ATDT" + dialled + "\r");
    PostState(LINECALLSTATE_DIALING);
    while (!stopDial) {
        const std::string l = ReadLine(port, 60000);
        if (l.rfind("CONNECT", 0) == 0) {
            connectRate = l.size() > 8 ? DWORD(atoi(l.c_str() + 8)) : 0;
            PostState(LINECALLSTATE_CONNECTED);
            return 0;
        }
        DWORD mode = 0;
        if (l == "BUSY") mode = LINEDISCONNECTMODE_BUSY;
        if (l == "NO ANSWER") mode = LINEDISCONNECTMODE_NOANSWER;
        if (l == "NO DIALTONE") mode = LINEDISCONNECTMODE_NODIALTONE;
        if (l == "NO CARRIER") mode = LINEDISCONNECTMODE_UNAVAIL;
        if (mode != 0) {
            PostState(LINECALLSTATE_DISCONNECTED, mode);
            return 0;
        }
    }
    return 0;
}

// Back to command mode after a connection and hang up: guard time, escape,
// guard time, ATH. Then the call is idle.
DWORD WINAPI HangUp(void* request) {
    HANDLE h = OpenPort();
    if (h != INVALID_HANDLE_VALUE) {
        Sleep(1100);
        Send(h, "+++");
        ReadLine(h, 2500);
        Send(h, "ATH\r");
        ReadLine(h, 2000);
        CloseHandle(h);
    }
    Post(LINE_REPLY, DWORD_PTR(request), 0);
    PostState(LINECALLSTATE_IDLE);
    return 0;
}

void StopWorker() {
    if (worker == nullptr) return;
    stopDial = 1;
    WaitForSingleObject(worker, 5000);
    CloseHandle(worker);
    worker = nullptr;
    stopDial = 0;
}

void ClosePort() {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" {

LONG WINAPI VzLineInitialize(LPHLINEAPP app, HINSTANCE, LINECALLBACK cb, LPCSTR, LPDWORD count) {
    if (app == nullptr || cb == nullptr || count == nullptr) return LINEERR_INVALPOINTER;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(L"tapi32.dll");
    wc.lpszClassName = L"VzTapiDouble";
    RegisterClassW(&wc);
    window = CreateWindowW(L"VzTapiDouble", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
    callback = cb;
    for (DWORD d = 0; d < kDevices; ++d) {
        if (!config[d].empty()) continue;
        // A driver block: its size, then a rate at offset 24 left 0 (no stored choice).
        config[d].assign(32, 0);
        config[d][0] = 32;
        config[d][4] = uint8_t('A' + d);
    }
    *app = HLINEAPP(kLineApp);
    *count = kDevices;
    return 0;
}

LONG WINAPI VzLineShutdown(HLINEAPP) {
    StopWorker();
    ClosePort();
    DiscardHeld();
    if (window != nullptr) DestroyWindow(window);
    window = nullptr;
    // The library may be unloaded next: its window procedure goes with it.
    UnregisterClassW(L"VzTapiDouble", GetModuleHandleW(L"tapi32.dll"));
    callback = nullptr;
    return 0;
}

LONG WINAPI VzLineNegotiateAPIVersion(HLINEAPP, DWORD device, DWORD low, DWORD high,
                                      LPDWORD version, LPLINEEXTENSIONID) {
    if (device >= kDevices) return LINEERR_BADDEVICEID;
    if (low > 0x10004 || high < 0x10004) return LINEERR_INCOMPATIBLEAPIVERSION;
    *version = 0x10004;
    return 0;
}

LONG WINAPI VzLineGetDevCaps(HLINEAPP, DWORD device, DWORD, DWORD, LPLINEDEVCAPS caps) {
    if (device >= kDevices) return LINEERR_BADDEVICEID;
    const size_t nameSize = strlen(kNames[device]) + 1;
    const DWORD needed = DWORD(sizeof(LINEDEVCAPS) + nameSize);
    const DWORD total = caps->dwTotalSize;
    std::memset(reinterpret_cast<char*>(caps) + 4, 0, sizeof(LINEDEVCAPS) - 4);
    caps->dwNeededSize = needed;
    caps->dwUsedSize = sizeof(LINEDEVCAPS);
    caps->dwMediaModes = device == 0 ? LINEMEDIAMODE_INTERACTIVEVOICE
                                     : LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_INTERACTIVEVOICE;
    if (total >= needed) {
        caps->dwLineNameSize = DWORD(nameSize);
        caps->dwLineNameOffset = sizeof(LINEDEVCAPS);
        std::memcpy(reinterpret_cast<char*>(caps) + sizeof(LINEDEVCAPS), kNames[device], nameSize);
        caps->dwUsedSize = needed;
    }
    return 0;
}

LONG WINAPI VzLineOpen(HLINEAPP, DWORD device, LPHLINE line, DWORD, DWORD, DWORD_PTR, DWORD,
                       DWORD, LPLINECALLPARAMS const) {
    if (device == 0 || device >= kDevices) return LINEERR_NODEVICE;
    openLine = HLINE(device + 0x100);
    *line = openLine;
    return 0;
}

LONG WINAPI VzLineMakeCall(HLINE line, LPHCALL call, LPCSTR number, DWORD,
                           LPLINECALLPARAMS const params) {
    if (line != openLine || number == nullptr) return LINEERR_INVALLINEHANDLE;
    if (callHandle != 0) return LINEERR_CALLUNAVAIL;
    port = OpenPort();
    if (port == INVALID_HANDLE_VALUE) return LINEERR_OPERATIONFAILED;
    lastMaxRate = params != nullptr ? params->dwMaxRate : 0;
    configAtCall = config[DWORD(line) - 0x100];
    dialled = number;
    callHandle = HCALL(0x200 + nextRequest);
    const DWORD request = nextRequest++;
    for (Message* m : heldDropEnd) Post(m);
    heldDropEnd.clear();
    Post(new Message{LINE_REPLY, request, 0, 0, 0, call, callHandle});
    worker = CreateThread(nullptr, 0, Dial, nullptr, 0, nullptr);
    return LONG(request);
}

LONG WINAPI VzLineDrop(HCALL call, LPCSTR, DWORD) {
    if (call != callHandle || call == 0) return LINEERR_INVALCALLHANDLE;
    const DWORD request = nextRequest++;
    const bool connected = callState == LINECALLSTATE_CONNECTED && port == INVALID_HANDLE_VALUE;
    StopWorker();
    if (connected) {
        CloseHandle(CreateThread(nullptr, 0, HangUp, reinterpret_cast<void*>(DWORD_PTR(request)),
                                 0, nullptr));
    } else {
        // A dial in progress is abandoned: any character stops the modem dialling.
        if (port != INVALID_HANDLE_VALUE) Send(port, "\r");
        ClosePort();
        Message* const end[] = {new Message{LINE_REPLY, request, 0, 0, 0, nullptr, 0},
                                State(LINECALLSTATE_IDLE)};
        for (Message* m : end) {
            if (holdDropEnd)
                heldDropEnd.push_back(m);
            else
                Post(m);
        }
    }
    return LONG(request);
}

LONG WINAPI VzLineDeallocateCall(HCALL call) {
    if (call != callHandle || call == 0) return LINEERR_INVALCALLHANDLE;
    StopWorker();
    ClosePort();
    callHandle = 0;
    return 0;
}

LONG WINAPI VzLineClose(HLINE line) {
    if (line != openLine || line == 0) return LINEERR_INVALLINEHANDLE;
    openLine = 0;
    return 0;
}

LONG WINAPI VzLineConfigDialog(DWORD device, HWND, LPCSTR) {
    if (device >= kDevices) return LINEERR_BADDEVICEID;
    // The user picks 19200 bits per second and confirms.
    std::vector<uint8_t>& c = config[device];
    c.assign(40, 0);
    c[0] = 40;
    c[4] = 'U';
    const DWORD rate = 19200;
    std::memcpy(c.data() + 24, &rate, 4);
    return 0;
}

LONG WINAPI VzLineGetID(HLINE, DWORD, HCALL call, DWORD select, LPVARSTRING id, LPCSTR) {
    if (select != LINECALLSELECT_CALL || call != callHandle || call == 0)
        return LINEERR_INVALCALLHANDLE;
    if (callState != LINECALLSTATE_CONNECTED || port == INVALID_HANDLE_VALUE)
        return LINEERR_INVALCALLSTATE;
    const char name[] = "Test Modem";
    const DWORD size = DWORD(sizeof(DWORD) + sizeof name);
    id->dwNeededSize = sizeof(VARSTRING) + size;
    if (id->dwTotalSize < id->dwNeededSize) return LINEERR_STRUCTURETOOSMALL;
    id->dwStringFormat = STRINGFORMAT_BINARY;
    id->dwStringSize = size;
    id->dwStringOffset = sizeof(VARSTRING);
    id->dwUsedSize = id->dwNeededSize;
    const DWORD handle = DWORD(DWORD_PTR(port));
    std::memcpy(reinterpret_cast<char*>(id) + sizeof(VARSTRING), &handle, 4);
    std::memcpy(reinterpret_cast<char*>(id) + sizeof(VARSTRING) + 4, name, sizeof name);
    // From here the caller owns the handle.
    port = INVALID_HANDLE_VALUE;
    return 0;
}

LONG WINAPI VzLineSetStatusMessages(HLINE, DWORD, DWORD) {
    return 0;
}

LONG WINAPI VzLineGetDevConfig(DWORD device, LPVARSTRING out, LPCSTR) {
    if (device >= kDevices) return LINEERR_BADDEVICEID;
    const std::vector<uint8_t>& c = config[device];
    out->dwNeededSize = DWORD(sizeof(VARSTRING) + c.size());
    out->dwStringFormat = STRINGFORMAT_BINARY;
    if (out->dwTotalSize < out->dwNeededSize) {
        out->dwStringSize = 0;
        return 0;
    }
    out->dwStringSize = DWORD(c.size());
    out->dwStringOffset = sizeof(VARSTRING);
    out->dwUsedSize = out->dwNeededSize;
    std::memcpy(reinterpret_cast<char*>(out) + sizeof(VARSTRING), c.data(), c.size());
    return 0;
}

LONG WINAPI VzLineSetDevConfig(DWORD device, LPVOID const bytes, DWORD size, LPCSTR) {
    if (device >= kDevices) return LINEERR_BADDEVICEID;
    if (bytes == nullptr || size < 4) return LINEERR_INVALPOINTER;
    const auto* b = static_cast<const uint8_t*>(bytes);
    config[device].assign(b, b + size);
    return 0;
}

LONG WINAPI VzLineGetCallInfo(HCALL call, LPLINECALLINFO info) {
    if (call != callHandle || call == 0) return LINEERR_INVALCALLHANDLE;
    if (info->dwTotalSize < sizeof(LINECALLINFO)) return LINEERR_STRUCTURETOOSMALL;
    const DWORD total = info->dwTotalSize;
    std::memset(info, 0, sizeof(LINECALLINFO));
    info->dwTotalSize = total;
    info->dwNeededSize = info->dwUsedSize = sizeof(LINECALLINFO);
    info->dwRate = connectRate;
    info->dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    return 0;
}

LONG WINAPI VzLineGetCallStatus(HCALL call, LPLINECALLSTATUS status) {
    if (call != callHandle || call == 0) return LINEERR_INVALCALLHANDLE;
    status->dwCallState = callState;
    return 0;
}

// For the tests: the maximum rate of the last call's parameters, the device
// configuration in force when it was placed, and the modem's loss of carrier
// (which a modem driver sees on the line's carrier-detect signal).
DWORD WINAPI VzTapiLastMaxRate() {
    return lastMaxRate;
}

DWORD WINAPI VzTapiConfigAtCall(uint8_t* bytes, DWORD room) {
    const DWORD n = DWORD(configAtCall.size()) < room ? DWORD(configAtCall.size()) : room;
    std::memcpy(bytes, configAtCall.data(), n);
    return n;
}

// Holds the end of each dropped dial until the next call is placed (or
// discards what is held, when cleared).
void WINAPI VzTapiHoldDropEnd(BOOL hold) {
    holdDropEnd = hold != FALSE;
    if (!holdDropEnd) DiscardHeld();
}

void WINAPI VzTapiCarrierLost() {
    if (callHandle != 0 && callState == LINECALLSTATE_CONNECTED)
        PostState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
}

}  // extern "C"
