#pragma once

// One DDE conversation with another application, as a client only. A
// server that is not running is started by its service name and waited for.

#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

inline constexpr uint32_t DdeServerNotStarted = 16999;
inline constexpr uint32_t DdeNoConversation = 16394;  // DMLERR_NO_CONV_ESTABLISHED
inline constexpr uint32_t DdeNotProcessed = 16393;    // DMLERR_NOTPROCESSED
inline constexpr uint32_t DdeTimeoutMs = 5000;

struct DdeClientState {
    bool Initialized = false;
    uint64_t Conversation = 0;
    uint32_t LastError = 0;
    // The last transaction was given up at the user's abort key: nothing to report.
    bool StoppedByUser = false;
};
extern DdeClientState DdeClient;
void ResetDdeClient();

// What the server start waits with: the tick clock (18.2 ticks a second).
struct DdeClientHooks {
    // The 55 ms tick count now.
    int32_t (*Ticks)();
    // True when the deadline (in ticks) has passed.
    bool (*DeadlinePassed)(int32_t deadline);
};
extern DdeClientHooks DdeHooks;
void ResetDdeHooks();

bool DdeClientConnect(std::u16string_view service, std::u16string_view topic);
bool DdeClientExecute(std::u16string_view command);
bool DdeClientPoke(std::u16string_view item, std::u16string_view value);
bool DdeClientRequest(std::u16string_view item, std::u16string& result);
bool DdeClientDisconnect();
// At close-down: the conversation and the library ended.
void DdeClientShutdown();
// The partner ended the conversation: it is gone, the program runs on.
void DdePartnerDisconnected(uint64_t conversation);
uint64_t DdeStartServer(std::u16string_view service, std::u16string_view topic);

}  // namespace commands
