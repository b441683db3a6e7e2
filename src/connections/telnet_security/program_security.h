/*
 * Adapts a connection layer to the Telnet security options in both directions. As TelnetSecurity,
 * it forwards the layer's calls into the telsec functions, and as SecurityLink it gives those
 * functions the layer's ring, sends, hooks and settings and the host's logs and prompts. Bind
 * stores both pointers and registers the object as the current link, so it must come before any
 * option runs.
 */
#pragma once

// The Telnet security options of a connection layer: AUTHENTICATION with SRP
// and ENCRYPT with the CAST types, behind the layer's security interface.
#include "connections/telnet_protocol.h"
#include "connections/telnet_security/security_link.h"

namespace connections {

class ConnectionHost;
class ConnectionLayer;

class SrpTelnetSecurity : public TelnetSecurity, public telsec::SecurityLink {
  public:
    // The layer whose ring, sends and hooks the options use, and its host.
    void Bind(ConnectionLayer* layer, ConnectionHost* host);

    // TelnetSecurity
    bool Available() override;
    void TelnetEncryptSupport(std::string_view types, int32_t flags) override;
    void TelnetEncryptSendSupport() override;
    void TelnetEncryptDispatch(const TelnetCollector& collector) override;
    bool SrpAuthSend(const TelnetCollector& collector) override;
    bool SrpAuthReply() override;
    uint8_t SrpLastReply() override;
    void ResetSrpLastReply() override;
    void SrpClientClose() override;

    // SecurityLink
    bool Send(const std::string& bytes) override;
    void LogSent(std::string_view text) override;
    void LogReceived(std::string_view text) override;
    void DebugLog(std::string_view text) override;
    bool RandomBytes(uint8_t* out, size_t count) override;
    void SetInputHook(telsec::InputHookFn hook) override;
    void SetOutputHook(telsec::OutputHookFn hook) override;
    // Polls in 20 ms waits while pumping the host's reply wait with InputGuard set, so that no
    // other reader takes the ring. It fails when the connection closes, the deadline passes or the
    // user gives up.
    bool ReadByte(uint8_t& out, uint32_t deadline) override;
    uint32_t Ticks() override;
    bool DeadlinePassed(uint32_t deadline) override;
    uint8_t SrpAuthMode() override;
    uint8_t SrpEncryptMode() override;
    void EncryptionLost() override;
    std::string UserName() override;
    void SetUserName(std::string_view name) override;
    bool StoredTextToHost(std::string_view stored, bool expand, std::string& bytes) override;
    bool UserNamePrompt(std::string& name) override;
    bool PasswordPrompt(std::string& password) override;
    std::string HostText(std::string_view text) override;
    void MessageBox(std::string_view text) override;
    std::string MessageText(uint16_t id) override;

  private:
    // Null until Bind; while layer_ is null, the layer-based methods return false or 0 or do
    // nothing.
    ConnectionLayer* layer_ = nullptr;
    ConnectionHost* host_ = nullptr;
};

}  // namespace connections
