#pragma once

// What the Telnet AUTHENTICATION and ENCRYPT options ask of the connection
// they run on. The connection layer's security object provides it.
#include <cstdint>
#include <string>
#include <string_view>

namespace connections::telsec {

using InputHookFn = uint8_t (*)(uint8_t);
using OutputHookFn = void (*)(uint8_t* bytes, int32_t count);

class SecurityLink {
  public:
    virtual ~SecurityLink() = default;
    // Sends a finished subnegotiation as it stands (IACs already doubled);
    // false when the send failed.
    virtual bool Send(const std::string& bytes) = 0;
    // The communication debug log: a sent line, a received line, a note.
    virtual void LogSent(std::string_view text) = 0;
    virtual void LogReceived(std::string_view text) = 0;
    virtual void DebugLog(std::string_view text) = 0;
    virtual bool RandomBytes(uint8_t* out, size_t count) = 0;
    // The hooks the receive and send paths apply; nullptr is clear text.
    virtual void SetInputHook(InputHookFn hook) = 0;
    virtual void SetOutputHook(OutputHookFn hook) = 0;

    // The rest of an AUTHENTICATION REPLY: one byte at a time from the
    // receive ring, receiving while it is empty; false once the day-clock
    // deadline has passed or the connection is gone.
    virtual bool ReadByte(uint8_t& out, uint32_t deadline) = 0;
    // The day clock in 55 ms ticks, and whether a deadline has passed.
    virtual uint32_t Ticks() = 0;
    virtual bool DeadlinePassed(uint32_t deadline) = 0;
    virtual uint8_t SrpAuthMode() = 0;
    // `SrpEncryptMode`: 2 when the settings require encryption.
    virtual uint8_t SrpEncryptMode() = 0;
    // Encryption the settings require has ended in one direction: the
    // connection is closed, what it still held is dropped, and the user is
    // told, so that nothing more is sent or shown in clear.
    virtual void EncryptionLost() = 0;
    // The user name setting, and storing the name the user gave.
    virtual std::string UserName() = 0;
    virtual void SetUserName(std::string_view name) = 0;
    // The stored user name as the host reads it (ConnectionHost::StoredTextToHost).
    virtual bool StoredTextToHost(std::string_view stored, bool expand, std::string& bytes) = 0;
    virtual bool UserNamePrompt(std::string& name) = 0;
    virtual bool PasswordPrompt(std::string& password) = 0;
    // The user name or password as the host reads it: in its character set, as if typed.
    virtual std::string HostText(std::string_view text) { return std::string(text); }
    virtual void MessageBox(std::string_view text) = 0;
    // A message text by id.
    virtual std::string MessageText(uint16_t id) = 0;
};

// The link the options use; set when a connection attaches them.
void SetSecurityLink(SecurityLink* link);
SecurityLink& Link();

// IAC SB option, then the bytes with every 255 doubled, then IAC SE.
std::string Subnegotiation(uint8_t option, std::string_view body);

}  // namespace connections::telsec
