/*
 * Keeps the single link the Telnet security options talk through. Until a connection attaches, a
 * null link stands in: its sends and reads fail, logs vanish, deadlines have always passed and
 * prompts refuse, so options used early end at once.
 */
#include "connections/telnet_security/security_link.h"

namespace connections::telsec {
namespace {

// Until a connection attaches the options, they talk to nothing.
class NullLink : public SecurityLink {
  public:
    bool Send(const std::string&) override { return false; }
    void LogSent(std::string_view) override {}
    void LogReceived(std::string_view) override {}
    void DebugLog(std::string_view) override {}
    bool RandomBytes(uint8_t*, size_t) override { return false; }
    void SetInputHook(InputHookFn) override {}
    void SetOutputHook(OutputHookFn) override {}
    bool ReadByte(uint8_t&, uint32_t) override { return false; }
    uint32_t Ticks() override { return 0; }
    bool DeadlinePassed(uint32_t) override { return true; }
    uint8_t SrpAuthMode() override { return 0; }
    uint8_t SrpEncryptMode() override { return 0; }
    void EncryptionLost() override {}
    std::string UserName() override { return {}; }
    void SetUserName(std::string_view) override {}
    // Gives the stored text back unchanged as the host's bytes.
    bool StoredTextToHost(std::string_view stored, bool, std::string& bytes) override {
        bytes = std::string(stored);
        return true;
    }
    bool UserNamePrompt(std::string&) override { return false; }
    bool PasswordPrompt(std::string&) override { return false; }
    void MessageBox(std::string_view) override {}
    std::string MessageText(uint16_t) override { return {}; }
};

NullLink nullLink;
SecurityLink* current = &nullLink;

}  // namespace

// nullptr restores the null link, so Link() always has a target.
void SetSecurityLink(SecurityLink* link) {
    current = link != nullptr ? link : &nullLink;
}

SecurityLink& Link() {
    return *current;
}

// Example: option 38 with body {0, 255} gives 255 250 38 0 255 255 255 240.
std::string Subnegotiation(uint8_t option, std::string_view body) {
    std::string out{char(255), char(250), char(option)};
    for (char c : body) {
        out += c;
        if (uint8_t(c) == 255) out += c;
    }
    out += char(255);
    out += char(240);
    return out;
}

}  // namespace connections::telsec
