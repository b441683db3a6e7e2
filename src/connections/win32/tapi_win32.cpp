/*
 * Gives the modem dialler a table of wrappers over the system telephony library, each converting
 * between 32-bit integers and the library's typed handles and returning the library's result code
 * unchanged. Load must succeed before any other wrapper runs, because every wrapper calls through
 * the shared entry record e, which Load fills. Replies of variable size go through Sized buffers,
 * and some are asked for a second time when the first reply reports a larger needed size. RunWait
 * shows a wait window that keeps calling the caller's check until it stops answering kTapiWaitOn
 * or the user cancels. AdoptHandle then gives a connected call's comm handle to the device last
 * passed to Win32TapiFunctions.
 */
#include "connections/win32/tapi_win32.h"

#include <windows.h>
#include <tapi.h>

#include <cstring>
#include <vector>

#include "connections/comm_interface.h"
#include "connections/win32/connect_dialog.h"
#include "connections/win32/serial_device_win32.h"
#include "console/win32/library_load.h"

namespace connections {

// Null unless set; RunWait calls it with the dialog only after the window is shown, and never on
// the fallback path where no dialog could be made.
void (*TapiWaitCreated)(void* dialog) = nullptr;

namespace {

constexpr DWORD kApiVersion = 0x10004;
constexpr UINT kCheckCommand = 0x401;
constexpr UINT_PTR kTimerId = 1;
// The same device class is named to the config dialog, the device-config calls and GetID, so all
// of them address the line's data-modem side.
constexpr char kDeviceClass[] = "comm/datamodem";

// Replaced on every Win32TapiFunctions call; AdoptHandle refuses while it is null.
Win32SerialDevice* modemDevice = nullptr;
// Non-null only after one Load found every entry, so a later Load returns at once without loading
// the library again.
HMODULE library = nullptr;

// The entries by their plain names take ANSI texts.
struct Entries {
    // Each pointer is meaningful only after Load has returned true.
    decltype(&::lineInitialize) Initialize;
    decltype(&::lineShutdown) Shutdown;
    decltype(&::lineNegotiateAPIVersion) Negotiate;
    decltype(&::lineGetDevCapsA) GetDevCaps;
    decltype(&::lineOpenA) Open;
    decltype(&::lineMakeCallA) MakeCall;
    decltype(&::lineDeallocateCall) Deallocate;
    decltype(&::lineDrop) Drop;
    decltype(&::lineClose) Close;
    decltype(&::lineConfigDialogA) ConfigDialog;
    decltype(&::lineGetIDA) GetID;
    decltype(&::lineSetStatusMessages) SetStatusMessages;
    decltype(&::lineGetDevConfigA) GetDevConfig;
    decltype(&::lineSetDevConfigA) SetDevConfig;
    decltype(&::lineGetCallInfoA) GetCallInfo;
    decltype(&::lineGetCallStatus) GetCallStatus;
} e;

template <typename Entry>
bool Find(const char* name, Entry& entry) {
    // A missing export gives null, which Load treats as failure for the whole set.
    entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return entry != nullptr;
}

// The && chain stops at the first name not found; the library is then released and reset, so the
// next call tries the whole load again.
bool Load() {
    if (library != nullptr) return true;
    library = console::LoadSystemLibrary(L"TAPI32.DLL");
    if (library == nullptr) return false;
    const bool all =
        Find("lineInitialize", e.Initialize) && Find("lineShutdown", e.Shutdown) &&
        Find("lineNegotiateAPIVersion", e.Negotiate) && Find("lineGetDevCaps", e.GetDevCaps) &&
        Find("lineOpen", e.Open) && Find("lineMakeCall", e.MakeCall) &&
        Find("lineDeallocateCall", e.Deallocate) && Find("lineDrop", e.Drop) &&
        Find("lineClose", e.Close) && Find("lineConfigDialog", e.ConfigDialog) &&
        Find("lineGetID", e.GetID) && Find("lineSetStatusMessages", e.SetStatusMessages) &&
        Find("lineGetDevConfig", e.GetDevConfig) && Find("lineSetDevConfig", e.SetDevConfig) &&
        Find("lineGetCallInfo", e.GetCallInfo) && Find("lineGetCallStatus", e.GetCallStatus);
    if (!all) {
        FreeLibrary(library);
        library = nullptr;
    }
    return all;
}

void Free() {
    if (library != nullptr) FreeLibrary(library);
    library = nullptr;
}

// Passes the callback on with the instance value dropped and the three parameters narrowed to 32
// bits.
void CALLBACK LineCallback(DWORD device, DWORD message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2,
                           DWORD_PTR p3) {
    ModemLineCallback(device, message, uint32_t(p1), uint32_t(p2), uint32_t(p3));
}

int32_t Initialize(uint32_t& lineApp, uint32_t& devices) {
    HLINEAPP app = 0;
    DWORD count = 0;
    // Both outputs start at zero, so a failed call still writes defined values to the caller.
    const LONG r = e.Initialize(&app, GetModuleHandleW(nullptr), LineCallback, "VovuzIva", &count);
    lineApp = uint32_t(app);
    devices = count;
    return r;
}

int32_t Shutdown(uint32_t lineApp) {
    return e.Shutdown(HLINEAPP(lineApp));
}

int32_t Negotiate(uint32_t lineApp, uint32_t device, uint32_t& version) {
    DWORD v = 0;
    LINEEXTENSIONID extension{};
    // Low and high versions are equal, so only that one version can be agreed; the extension ID is
    // discarded.
    const LONG r = e.Negotiate(HLINEAPP(lineApp), device, kApiVersion, kApiVersion, &v, &extension);
    version = v;
    return r;
}

// A variable-size record of at least size bytes, its total size set.
template <typename Record>
Record* Sized(std::vector<uint8_t>& bytes, size_t size) {
    // assign zero-fills and may reallocate, so a pointer from an earlier call is stale; callers
    // always use the pointer returned again.
    bytes.assign(std::max(size, sizeof(Record)), 0);
    Record* r = reinterpret_cast<Record*>(bytes.data());
    r->dwTotalSize = DWORD(bytes.size());
    return r;
}

int32_t GetDevCaps(uint32_t lineApp, uint32_t device, uint32_t version, uint32_t& media,
                   std::string& name) {
    std::vector<uint8_t> bytes;
    LINEDEVCAPS* caps = Sized<LINEDEVCAPS>(bytes, 1024);
    LONG r = e.GetDevCaps(HLINEAPP(lineApp), device, version, 0, caps);
    // First try with 1024 bytes; if the device needs, say, 1500, the buffer is remade at 1500 and
    // the call repeated once.
    if (r == 0 && caps->dwNeededSize > caps->dwTotalSize) {
        const size_t needed = caps->dwNeededSize;
        caps = Sized<LINEDEVCAPS>(bytes, needed);
        r = e.GetDevCaps(HLINEAPP(lineApp), device, version, 0, caps);
    }
    if (r != 0) return r;
    media = caps->dwMediaModes;
    name.clear();
    // The name is read only when offset plus size lies inside the buffer, and strnlen stops at the
    // first NUL within dwLineNameSize.
    if (caps->dwLineNameSize > 0 &&
        size_t(caps->dwLineNameOffset) + caps->dwLineNameSize <= bytes.size()) {
        const char* text = reinterpret_cast<const char*>(bytes.data() + caps->dwLineNameOffset);
        name.assign(text, strnlen(text, caps->dwLineNameSize));
    }
    return 0;
}

int32_t Open(uint32_t lineApp, uint32_t device, uint32_t version, uint32_t& line) {
    HLINE h = 0;
    // No call privileges are requested, so the line is opened only for placing outgoing calls.
    const LONG r = e.Open(HLINEAPP(lineApp), device, &h, version, 0, 0, LINECALLPRIVILEGE_NONE,
                          LINEMEDIAMODE_DATAMODEM, nullptr);
    line = uint32_t(h);
    return r;
}

int32_t MakeCall(uint32_t line, uint32_t& call, const std::string& number, uint32_t maxRate) {
    LINECALLPARAMS params{};
    params.dwTotalSize = 112;
    params.dwBearerMode = LINEBEARERMODE_VOICE;
    params.dwMinRate = 0;
    params.dwMaxRate = maxRate;
    params.dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    params.dwCallParamFlags = LINECALLPARAMFLAGS_IDLE;
    params.dwAddressMode = 0;
    // The library writes the call's handle when the request completes, which may be after this
    // returns: it goes straight to the caller's variable, which outlives the request.
    static_assert(sizeof(HCALL) == sizeof(uint32_t), "a call handle is 32 bits");
    call = 0;
    // Returns the library's result: a positive request ID when the request is accepted, a negative
    // error when it is not.
    return e.MakeCall(HLINE(line), reinterpret_cast<LPHCALL>(&call), number.c_str(), 0, &params);
}

int32_t DeallocateCall(uint32_t call) {
    return e.Deallocate(HCALL(call));
}

int32_t Drop(uint32_t call) {
    return e.Drop(HCALL(call), nullptr, 0);
}

int32_t CloseLine(uint32_t line) {
    return e.Close(HLINE(line));
}

int32_t ConfigDialog(uint32_t device) {
    // The configuration dialog is owned by whichever window is active at the time of the call.
    return e.ConfigDialog(device, GetActiveWindow(), kDeviceClass);
}

int32_t GetDevConfig(uint32_t device, std::vector<uint8_t>& config) {
    std::vector<uint8_t> bytes;
    VARSTRING* v = Sized<VARSTRING>(bytes, 1024);
    LONG r = e.GetDevConfig(device, v, kDeviceClass);
    if (r == 0 && v->dwNeededSize > v->dwTotalSize) {
        const size_t needed = v->dwNeededSize;
        v = Sized<VARSTRING>(bytes, needed);
        r = e.GetDevConfig(device, v, kDeviceClass);
    }
    if (r != 0) return r;
    // The offset and size come from the library, so they are checked against the buffer before the
    // opaque configuration bytes are copied out.
    if (size_t(v->dwStringOffset) + v->dwStringSize > bytes.size()) return LINEERR_STRUCTURETOOSMALL;
    config.assign(bytes.begin() + v->dwStringOffset,
                  bytes.begin() + v->dwStringOffset + v->dwStringSize);
    return 0;
}

int32_t SetDevConfig(uint32_t device, const std::vector<uint8_t>& config) {
    // const_cast only satisfies the library's non-const parameter; config's bytes are passed in
    // place.
    return e.SetDevConfig(device, const_cast<uint8_t*>(config.data()), DWORD(config.size()), kDeviceClass);
}

int32_t GetCommHandle(uint32_t line, uint32_t call, int64_t& handle) {
    std::vector<uint8_t> bytes;
    VARSTRING* v = Sized<VARSTRING>(bytes, 512);
    // Only one try, with 512 bytes; the handle is the first four bytes of the returned string.
    const LONG r = e.GetID(HLINE(line), 0, HCALL(call), LINECALLSELECT_CALL, v, kDeviceClass);
    if (r != 0) return r;
    if (v->dwStringSize < 4 || size_t(v->dwStringOffset) + 4 > bytes.size())
        return LINEERR_STRUCTURETOOSMALL;
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + v->dwStringOffset, 4);
    // Handles are 32-bit values sign-extended on 64-bit Windows, so that
    // INVALID_HANDLE_VALUE keeps its meaning.
    handle = int64_t(int32_t(value));
    return 0;
}

int32_t GetCallRate(uint32_t call, uint32_t& rate) {
    std::vector<uint8_t> bytes;
    LINECALLINFO* info = Sized<LINECALLINFO>(bytes, 1024);
    const LONG r = e.GetCallInfo(HCALL(call), info);
    // rate is left untouched on failure; only the fixed part of the record is read, so no larger
    // retry is made.
    if (r == 0) rate = info->dwRate;
    return r;
}

bool AdoptHandle(int64_t handle) {
    if (modemDevice == nullptr) return false;
    HANDLE h = reinterpret_cast<HANDLE>(intptr_t(handle));
    // Reads take what the line holds and return at once.
    COMMTIMEOUTS timeouts{};
    // MAXDWORD with zero total timeouts makes ReadFile return at once with whatever bytes are
    // waiting, possibly none.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(h, &timeouts);
    modemDevice->Adopt(h);
    return true;
}

// The wait window in progress.
struct Wait {
    uint32_t (*Check)() = nullptr;
    const wchar_t* Text = nullptr;
    bool Done = false;
    uint32_t Result = 0;
};
// Points at the innermost RunWait's stack record; each RunWait restores the outer one on return,
// so waits can nest.
Wait* currentWait = nullptr;

// Ignores a wait already done, so a cancel and a final check arriving together record only the
// first result; it also stops the timer and restores the arrow cursor.
void EndWait(HWND dialog, uint32_t result) {
    Wait* w = currentWait;
    if (w == nullptr || w->Done) return;
    KillTimer(dialog, kTimerId);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    w->Done = true;
    w->Result = result;
}

// Checks run only from WM_COMMAND: the initial post and each 100 ms timer tick queue a check
// command, so the first check need not wait for the timer.
INT_PTR CALLBACK WaitProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    Wait* w = currentWait;
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(dialog, L"VovuzIva  ");
            // w->Text points into RunWait's local string, which outlives the dialog because
            // DestroyWindow runs before RunWait returns.
            SetDlgItemTextW(dialog, kConnectStatusId, w->Text);
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            SetTimer(dialog, kTimerId, 100, nullptr);
            PostMessageW(dialog, WM_COMMAND, kCheckCommand, 0);
            return TRUE;
        case WM_TIMER:
            PostMessageW(dialog, WM_COMMAND, kCheckCommand, 0);
            return TRUE;
        case WM_COMMAND:
            if (w == nullptr || w->Done) return TRUE;
            if (LOWORD(wParam) == IDCANCEL) {
                EndWait(dialog, kTapiCancelled);
            } else if (LOWORD(wParam) == kCheckCommand) {
                const uint32_t r = w->Check();
                if (r != kTapiWaitOn) EndWait(dialog, r);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

uint32_t RunWait(std::u16string_view text, uint32_t (*check)()) {
    Wait wait;
    // Each UTF-16 unit is widened as it stands; this relies on wchar_t being 16 bits on Windows.
    std::wstring shown(text.begin(), text.end());
    wait.Check = check;
    wait.Text = shown.c_str();
    Wait* outer = currentWait;
    currentWait = &wait;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), L"CONNECT", GetActiveWindow(),
                                     WaitProc, 0);
    if (dialog == nullptr) {
        // Without the template the checks still run, paced by the message loop.
        while (!wait.Done) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            const uint32_t r = check();
            if (r != kTapiWaitOn) {
                wait.Done = true;
                wait.Result = r;
            }
            // A 20 ms pause between checks when the dialog could not be made and the check has not
            // finished.
            if (!wait.Done) Sleep(20);
        }
    } else {
        ShowWindow(dialog, SW_SHOW);
        if (TapiWaitCreated != nullptr) TapiWaitCreated(dialog);
        MSG msg;
        // Besides Done, a WM_QUIT or a GetMessageW error ends the loop, and Result then keeps its
        // initial 0.
        while (!wait.Done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (!IsDialogMessageW(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        DestroyWindow(dialog);
    }
    currentWait = outer;
    return wait.Result;
}

}  // namespace

const platform::TapiFunctions* Win32TapiFunctions(Win32SerialDevice* device) {
    modemDevice = device;
    // Built once, on the first call, and filled by position, so the order of entries must follow
    // platform::TapiFunctions' members.
    static const platform::TapiFunctions functions{
        Load,         Free,           Initialize,    Shutdown,     Negotiate,
        GetDevCaps,   Open,           MakeCall,      DeallocateCall, Drop,
        CloseLine,    ConfigDialog,   GetDevConfig,  SetDevConfig, GetCommHandle,
        GetCallRate,  RunWait,        AdoptHandle,
    };
    return &functions;
}

}  // namespace connections
