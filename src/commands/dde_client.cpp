#include "commands/dde_client.h"

#include <vector>

#include "commands/outside_services.h"
#include "commands/shell_launch.h"
#include "console/program_launch.h"
#include "console/system_services.h"
#include "console/tick_clock.h"

namespace commands {

DdeClientState DdeClient;

void ResetDdeClient() {
    DdeClient = DdeClientState{};
}

namespace {
DdeClientHooks DefaultDdeHooks() {
    DdeClientHooks h;
    h.Ticks = [] { return static_cast<int32_t>(console::BiosTicks()); };
    h.DeadlinePassed = [](int32_t deadline) { return console::DeadlinePassed(deadline); };
    return h;
}

bool Fail() {
    DdeClient.LastError = platform::CurrentDde().LastError();
    return false;
}

// A call without a conversation fails with that as its error, so that the number reported is
// never one an earlier call left behind.
bool NoConversation() {
    DdeClient.LastError = DdeNoConversation;
    return false;
}

// A reply of no bytes is no text: a failure, with the library's error, or "not processed" when
// the library saw none.
bool EmptyReply() {
    Fail();
    if (DdeClient.LastError == 0) DdeClient.LastError = DdeNotProcessed;
    return false;
}

bool UpperEquals(std::u16string_view text, std::u16string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}
}  // namespace

DdeClientHooks DdeHooks = DefaultDdeHooks();
void ResetDdeHooks() {
    DdeHooks = DefaultDdeHooks();
}

uint64_t DdeStartServer(std::u16string_view service, std::u16string_view topic) {
    auto& dde = platform::CurrentDde();
    // The server is a program started by its name: found as RUN finds one,
    // never in the current folder.
    const std::u16string program = console::ProgramByName(service);
    if (program.empty() || ShellExecuteCompat(u"open", program, topic, u"", 5) <= 32) {
        DdeClient.LastError = DdeServerNotStarted;
        return 0;
    }
    // The deadline is a tick of the day: near midnight it lies past the
    // wrap, where an unwrapped sum would never be reached.
    int32_t deadline = (DdeHooks.Ticks() + 180) % console::TicksPerDay;
    if (deadline == 0) deadline = console::TicksPerDay;
    for (;;) {
        const uint64_t conversation = dde.Connect(service, u"SYSTEM");
        if (conversation != 0) return conversation;
        DdeClient.LastError = dde.LastError();
        if (DdeClient.LastError != DdeNoConversation || DdeHooks.DeadlinePassed(deadline)) return 0;
    }
}

bool DdeClientConnect(std::u16string_view service, std::u16string_view topic) {
    auto& dde = platform::CurrentDde();
    if (!DdeClient.Initialized) {
        const uint32_t error = dde.Initialize();
        if (error != 0) {
            DdeClient.LastError = error;
            return false;
        }
        DdeClient.Initialized = true;
    }
    if (DdeClient.Conversation != 0) DdeClientDisconnect();
    DdeClient.Conversation = dde.Connect(service, topic);
    if (DdeClient.Conversation == 0) {
        DdeClient.LastError = dde.LastError();
        if (!UpperEquals(topic, u"SYSTEM")) {
            const uint64_t system = DdeStartServer(service, topic);
            if (system != 0) {
                dde.Disconnect(system);
                DdeClient.Conversation = dde.Connect(service, topic);
                if (DdeClient.Conversation == 0) DdeClient.LastError = dde.LastError();
            }
        } else {
            DdeClient.Conversation = DdeStartServer(service, u"");
        }
    }
    return DdeClient.Conversation != 0;
}

bool DdeClientExecute(std::u16string_view command) {
    if (DdeClient.Conversation == 0) return NoConversation();
    // The command's bytes in the ANSI code page, with the terminating zero
    // servers expect of a text.
    const std::string text = console::AnsiFromWide(command);
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    std::vector<uint8_t> reply;
    if (!platform::CurrentDde().Transact(DdeClient.Conversation, platform::DdeTransaction::Execute,
                                         u"", data, 0, DdeTimeoutMs, reply))
        return Fail();
    return true;
}

bool DdeClientPoke(std::u16string_view item, std::u16string_view value) {
    if (DdeClient.Conversation == 0) return NoConversation();
    std::vector<uint8_t> data;
    data.reserve((value.size() + 1) * 2);
    for (char16_t c : value) {
        data.push_back(static_cast<uint8_t>(c & 0xFF));
        data.push_back(static_cast<uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    std::vector<uint8_t> reply;
    if (!platform::CurrentDde().Transact(DdeClient.Conversation, platform::DdeTransaction::Poke,
                                         item, data, platform::DdeFormatUnicodeText, DdeTimeoutMs,
                                         reply))
        return Fail();
    return true;
}

bool DdeClientRequest(std::u16string_view item, std::u16string& result) {
    result.clear();
    if (DdeClient.Conversation == 0) return NoConversation();
    auto& dde = platform::CurrentDde();
    std::vector<uint8_t> data;
    if (dde.Transact(DdeClient.Conversation, platform::DdeTransaction::Request, item, {},
                     platform::DdeFormatUnicodeText, DdeTimeoutMs, data)) {
        if (data.empty()) return EmptyReply();
        // Two zero bytes after the data end a text the server left open.
        data.push_back(0);
        data.push_back(0);
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (c == 0) break;
            result.push_back(c);
        }
        return true;
    }
    // A request the user gave up, or one whose partner has ended the conversation, is not asked
    // again as plain text.
    if (DdeClient.StoppedByUser || DdeClient.Conversation == 0) return Fail();
    data.clear();
    if (dde.Transact(DdeClient.Conversation, platform::DdeTransaction::Request, item, {},
                     platform::DdeFormatText, DdeTimeoutMs, data)) {
        if (data.empty()) return EmptyReply();
        data.push_back(0);
        std::string text(reinterpret_cast<const char*>(data.data()));
        result = console::WideFromAnsi(text);
        return true;
    }
    return Fail();
}

bool DdeClientDisconnect() {
    if (DdeClient.Conversation != 0) platform::CurrentDde().Disconnect(DdeClient.Conversation);
    DdeClient.Conversation = 0;
    return true;
}

void DdeClientShutdown() {
    if (DdeClient.Conversation != 0) DdeClientDisconnect();
    if (DdeClient.Initialized) platform::CurrentDde().Uninitialize();
    DdeClient.Initialized = false;
}

void DdePartnerDisconnected(uint64_t conversation) {
    if (conversation == DdeClient.Conversation) DdeClient.Conversation = 0;
}

}  // namespace commands
