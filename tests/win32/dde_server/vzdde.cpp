// A DDE server written from the DDEML documentation: service "vzdde",
// topics "Topic" and "SYSTEM". EXECUTE commands are written to the file the
// environment variable VZDDE_LOG names (with their byte count); POKE stores
// the item's text; REQUEST returns it (Unicode text, or only CF_TEXT with
// the argument /textonly). The command "[close]" ends the conversation from
// this side, which then acts on nothing more in it; "[quit]" ends it and the
// server; "[hang]" keeps the answer back for eight seconds, as a server busy
// elsewhere does, and logs "woke" when it answers; a POKE or REQUEST of the
// item "hang" does the same and logs "poke woke" or "request woke"; the
// server quits after 20 seconds without a conversation.
#include <windows.h>
// ddeml.h needs windows.h first.
#include <dde.h>
#include <ddeml.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

DWORD instance = 0;
HSZ service = nullptr, topic = nullptr, systemTopic = nullptr, hangItem = nullptr;
bool textOnly = false;
std::wstring stored = L"nothing";
HCONV current = nullptr;
bool closeNow = false;
bool quitNow = false;
HCONV ended = nullptr;  // the conversation this side ended: its later messages are not acted on

void Log(const char* text) {
    char path[MAX_PATH];
    if (!GetEnvironmentVariableA("VZDDE_LOG", path, MAX_PATH)) return;
    FILE* f = std::fopen(path, "ab");
    if (!f) return;
    std::fputs(text, f);
    std::fputs("\n", f);
    std::fclose(f);
}

// An item named "hang" keeps the answer back as "[hang]" does.
void HangFor(HSZ item, const char* what) {
    if (DdeCmpStringHandles(item, hangItem) != 0) return;
    Sleep(8000);
    Log(what);
}

HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR, ULONG_PTR) {
    if (conv != nullptr && conv == ended &&
        (type == XTYP_EXECUTE || type == XTYP_POKE || type == XTYP_REQUEST))
        return type == XTYP_REQUEST ? nullptr : reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
    switch (type) {
        case XTYP_CONNECT:
            return reinterpret_cast<HDDEDATA>(DdeCmpStringHandles(hsz1, topic) == 0 ||
                                              DdeCmpStringHandles(hsz1, systemTopic) == 0);
        case XTYP_CONNECT_CONFIRM:
            if (conv == ended) ended = nullptr;
            current = conv;
            return nullptr;
        case XTYP_DISCONNECT:
            if (conv == current) current = nullptr;
            if (conv == ended) ended = nullptr;
            return nullptr;
        case XTYP_EXECUTE: {
            // A Unicode server is given the command as UTF-16.
            const DWORD size = DdeGetData(data, nullptr, 0, 0);
            std::wstring wide(size / 2 + 1, L'\0');
            DdeGetData(data, reinterpret_cast<LPBYTE>(wide.data()), size, 0);
            char narrow[512] = {};
            WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr,
                                nullptr);
            const std::string bytes = narrow;
            char line[600];
            std::snprintf(line, sizeof line, "execute %lu %s", static_cast<unsigned long>(size),
                          bytes.c_str());
            Log(line);
            if (bytes.rfind("[close]", 0) == 0) closeNow = true;
            if (bytes.rfind("[quit]", 0) == 0) closeNow = quitNow = true;
            if (bytes.rfind("[hang]", 0) == 0) {
                Sleep(8000);
                Log("woke");
            }
            if (closeNow) current = conv;
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        }
        case XTYP_POKE: {
            HangFor(hsz2, "poke woke");
            if (format != CF_UNICODETEXT) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
            const DWORD size = DdeGetData(data, nullptr, 0, 0);
            std::wstring text(size / 2 + 1, L'\0');
            DdeGetData(data, reinterpret_cast<LPBYTE>(text.data()), size, 0);
            stored = text.c_str();
            Log("poke");
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        }
        case XTYP_REQUEST: {
            HangFor(hsz2, "request woke");
            if (format == CF_UNICODETEXT && !textOnly)
                return DdeCreateDataHandle(instance, reinterpret_cast<LPBYTE>(stored.data()),
                                           static_cast<DWORD>((stored.size() + 1) * 2), 0, hsz2,
                                           CF_UNICODETEXT, 0);
            if (format == CF_TEXT) {
                char text[512];
                WideCharToMultiByte(CP_ACP, 0, stored.c_str(), -1, text, sizeof text, nullptr,
                                    nullptr);
                return DdeCreateDataHandle(instance, reinterpret_cast<LPBYTE>(text),
                                           static_cast<DWORD>(std::strlen(text) + 1), 0, hsz2,
                                           CF_TEXT, 0);
            }
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// Ends the conversation from this side. Where the library will not end a server's conversation
// (DdeDisconnect fails), the terminate goes out as the DDE protocol words it: posted from the
// conversation's window to the partner's, which answers it with its own.
void EndConversation(HCONV conv) {
    CONVINFO info{};
    info.cb = sizeof info;
    const bool known = DdeQueryConvInfo(conv, QID_SYNC, &info) != 0;
    ended = conv;
    if (DdeDisconnect(conv)) {
        Log("closed");
        return;
    }
    if (known &&
        PostMessageW(info.hwndPartner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(info.hwnd), 0)) {
        Log("closed");
        return;
    }
    Log("close failed");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    textOnly = std::strstr(commandLine, "/textonly") != nullptr;
    if (DdeInitializeW(&instance, Callback, APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS, 0) !=
        DMLERR_NO_ERROR)
        return 1;
    service = DdeCreateStringHandleW(instance, L"vzdde", CP_WINUNICODE);
    topic = DdeCreateStringHandleW(instance, L"Topic", CP_WINUNICODE);
    systemTopic = DdeCreateStringHandleW(instance, L"SYSTEM", CP_WINUNICODE);
    hangItem = DdeCreateStringHandleW(instance, L"hang", CP_WINUNICODE);
    DdeNameService(instance, service, nullptr, DNS_REGISTER);
    Log("started");
    DWORD idleSince = GetTickCount();
    for (;;) {
        MSG msg;
        // A close ends the conversation before any message that came after the command.
        while (!closeNow && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (closeNow && current) {
            EndConversation(current);
            current = nullptr;
            closeNow = false;
            if (quitNow) break;
        }
        if (current) idleSince = GetTickCount();
        if (GetTickCount() - idleSince > 20000) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    DdeNameService(instance, service, nullptr, DNS_UNREGISTER);
    DdeUninitialize(instance);
    return 0;
}
