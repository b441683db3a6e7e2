// A PicLan client library for the PicLan tests, with the eleven entries the
// program loads. Servers: "HOSTA" (one server, at 127.0.0.1, the port given
// to plan_open), "TWIN" (two servers); any other name finds none. Memory
// set-up answers -20 (busy) twice before it hands out a handle; an open whose
// port refuses the TCP connection answers -14. Results are 16-bit values in
// a 32-bit register whose upper half is left holding other bits.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

namespace {

constexpr int kBusyAnswers = 2;
int initAttempts = 0;
SOCKET link = INVALID_SOCKET;
bool started = false;

int Result(int value) {
    return int(0x5A5A0000u | (unsigned(value) & 0xFFFFu));
}

}  // namespace

extern "C" {

__declspec(dllexport) int plan_init_mem(short, short, short attempt, short, short) {
    ++initAttempts;
    if (attempt < kBusyAnswers) return Result(-20);
    if (!started) {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    return Result(6);
}

__declspec(dllexport) int plan_alloc_plcb(short memory, short, short) {
    return memory == 6 ? Result(3) : Result(-5);
}

__declspec(dllexport) int plan_find_servers(short, const char* host, short* count) {
    *count = std::strcmp(host, "HOSTA") == 0 ? 1 : std::strcmp(host, "TWIN") == 0 ? 2 : 0;
    return Result(1);
}

__declspec(dllexport) int plan_get_server(short, short index, unsigned char* server) {
    std::memset(server, 0, 40);
    std::strcpy(reinterpret_cast<char*>(server), "HOSTA");
    return Result(index == 0 ? 1 : -7);
}

__declspec(dllexport) int plan_open(short connection, short, const unsigned char* server,
                                    unsigned short port, short, unsigned char* record) {
    if (connection != 3 || std::strcmp(reinterpret_cast<const char*>(server), "HOSTA") != 0)
        return Result(-9);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return Result(-14);
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    link = s;
    std::memset(record, 0, 40);
    return Result(1);
}

__declspec(dllexport) int plan_read(short, unsigned char* bytes, short room) {
    if (link == INVALID_SOCKET) return Result(-9);
    const int n = recv(link, reinterpret_cast<char*>(bytes), room, 0);
    if (n > 0) return Result(n);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return Result(0);
    return Result(-11);  // the host closed the connection
}

__declspec(dllexport) int plan_write(short, const unsigned char* bytes, short count) {
    if (link == INVALID_SOCKET) return Result(-9);
    const int n = send(link, reinterpret_cast<const char*>(bytes), count, 0);
    if (n >= 0) return Result(n);
    return Result(WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -11);
}

__declspec(dllexport) int plan_break(short) {
    return Result(1);
}

__declspec(dllexport) int plan_close(short) {
    if (link != INVALID_SOCKET) closesocket(link);
    link = INVALID_SOCKET;
    return Result(1);
}

__declspec(dllexport) int plan_term_mem(short, short) {
    return Result(1);
}

__declspec(dllexport) int plan_error_message_win(short code, char* text, short size) {
    const char* message = code == -20 ? "memory busy" : "PicLan failure";
    std::strncpy(text, message, size_t(size));
    return Result(0);
}

// For the tests: how often memory set-up was asked.
__declspec(dllexport) int PlanInitAttempts() {
    return initAttempts;
}

// With VZ_PLAN_MARK naming a file, a load makes that file: the tests see
// whether a program loaded this library at all.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    wchar_t mark[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"VZ_PLAN_MARK", mark, MAX_PATH);
    if (reason == DLL_PROCESS_ATTACH && n > 0 && n < MAX_PATH) {
        HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return TRUE;
}

}  // extern "C"
