#include "connections/telnet_security/program_security.h"

#include "commands/settings_record.h"
#include "connections/connection_host.h"
#include "connections/connection_layer.h"
#include "connections/ssh/random_pool.h"
#include "connections/telnet_protocol.h"
#include "connections/telnet_security/telnet_auth.h"
#include "connections/telnet_security/telnet_encrypt.h"
#include "console/tick_clock.h"

namespace connections {
namespace {

constexpr int32_t kReplyWaitMs = 20;

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t ch : text) out += ch < 0x100 ? char(ch) : '?';
    return out;
}

}  // namespace

void SrpTelnetSecurity::Bind(ConnectionLayer* layer, ConnectionHost* host) {
    layer_ = layer;
    host_ = host;
    telsec::SetSecurityLink(this);
}

bool SrpTelnetSecurity::Available() {
    return ssh::RandomAvailable();
}

void SrpTelnetSecurity::TelnetEncryptSupport(std::string_view types, int32_t flags) {
    telsec::TelnetEncryptSupport(types, flags != 0);
}

void SrpTelnetSecurity::TelnetEncryptSendSupport() {
    telsec::TelnetEncryptSendSupport();
}

void SrpTelnetSecurity::TelnetEncryptDispatch(const TelnetCollector& c) {
    telsec::TelnetEncryptDispatch(c.bytes, c.count);
}

bool SrpTelnetSecurity::SrpAuthSend(const TelnetCollector& c) {
    return telsec::SrpAuthSend(c.bytes, c.count);
}

bool SrpTelnetSecurity::SrpAuthReply() {
    bool consumed = false;
    telsec::SrpAuthReply(consumed);
    return consumed;
}

uint8_t SrpTelnetSecurity::SrpLastReply() {
    return uint8_t(telsec::SrpLastReply);
}

// A new connection starts with no login: nothing of the last one's exchange
// (its client, its finished proof) carries over, however that one ended.
void SrpTelnetSecurity::ResetSrpLastReply() {
    telsec::SrpAuthReset();
}

void SrpTelnetSecurity::SrpClientClose() {
    telsec::SrpClientClose();
    telsec::TelnetEncryptReset();
}

bool SrpTelnetSecurity::Send(const std::string& bytes) {
    if (layer_ == nullptr) return false;
    const bool sent = layer_->CommSendBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             int32_t(bytes.size()));
    // The ENCRYPT option's own subnegotiations are traced here as sent, as the
    // host's are as received; AUTHENTICATION traces its own.
    if (bytes.size() >= 5 && uint8_t(bytes[2]) == telnet::kOptEncrypt) {
        std::string plain(1, bytes[2]);
        for (size_t i = 3; i + 2 < bytes.size(); ++i) {
            plain += bytes[i];
            if (uint8_t(bytes[i]) == telnet::kIAC) ++i;  // sent doubled
        }
        host_->CommLogSent(SubnegotiationLine(reinterpret_cast<const uint8_t*>(plain.data()),
                                              int32_t(plain.size() + 2)));
    }
    return sent;
}

void SrpTelnetSecurity::LogSent(std::string_view text) {
    host_->CommLogSent(text);
}

void SrpTelnetSecurity::LogReceived(std::string_view text) {
    host_->CommLogReceived(text);
}

void SrpTelnetSecurity::DebugLog(std::string_view text) {
    host_->CommDebugLog(text);
}

bool SrpTelnetSecurity::RandomBytes(uint8_t* out, size_t count) {
    return ssh::RandomBytes(out, count);
}

// A direction going back to clear text makes the send path ask again
// whether the settings let it send.
void SrpTelnetSecurity::SetInputHook(telsec::InputHookFn hook) {
    if (layer_ == nullptr) return;
    layer_->EncryptInputHook = hook;
    if (hook == nullptr) layer_->SecurityChecked = false;
}

void SrpTelnetSecurity::SetOutputHook(telsec::OutputHookFn hook) {
    if (layer_ == nullptr) return;
    layer_->EncryptOutputHook = hook;
    if (hook == nullptr) layer_->SecurityChecked = false;
}

bool SrpTelnetSecurity::ReadByte(uint8_t& out, uint32_t deadline) {
    if (layer_ == nullptr) return false;
    while (layer_->ring.Empty()) {
        if (!layer_->CommIsOpen() || DeadlinePassed(deadline)) return false;
        layer_->CommPollReceive();
        if (!layer_->ring.Empty()) break;
        if (platform::Transport* t = layer_->Sockets()) t->Wait(kReplyWaitMs);
        // The window stays alive while the host is slow, and the abort key
        // gives the reply up. Nothing a pumped message runs may read the
        // ring meanwhile: the reply's bytes are this loop's.
        const bool guard = layer_->InputGuard;
        layer_->InputGuard = true;
        const bool goOn = host_->ReplyWait();
        layer_->InputGuard = guard;
        if (!goOn) {
            host_->CommDebugLog("SRP: waiting for the host's reply given up");
            return false;
        }
    }
    out = layer_->ring.GetByte(layer_->EncryptInputHook);
    layer_->ring.NoteConsumed();
    return true;
}

uint32_t SrpTelnetSecurity::Ticks() {
    return uint32_t(console::BiosTicks());
}

bool SrpTelnetSecurity::DeadlinePassed(uint32_t deadline) {
    // The day clock wraps at midnight: a deadline past it is one day less.
    const int32_t d = int32_t(deadline % uint32_t(console::TicksPerDay));
    return console::DeadlinePassed(d == 0 ? console::TicksPerDay : d);
}

uint8_t SrpTelnetSecurity::SrpAuthMode() {
    return layer_ != nullptr ? layer_->settings.telnet.SrpAuthMode : 0;
}

uint8_t SrpTelnetSecurity::SrpEncryptMode() {
    return layer_ != nullptr ? layer_->settings.telnet.SrpEncryptMode : 0;
}

void SrpTelnetSecurity::EncryptionLost() {
    if (layer_ == nullptr) return;
    host_->CommDebugLog("Encryption required but ended by the host: connection closed");
    // What the host sent after the end would be read in clear: it goes too.
    layer_->ring.Flush();
    layer_->CommClose();
    host_->UpdateWindowTitle();
    host_->LangMessageBoxShort("Encryption failed");
}

std::string SrpTelnetSecurity::UserName() {
    return commands::Settings.UserName.Str();
}

void SrpTelnetSecurity::SetUserName(std::string_view name) {
    commands::AssignZeroFilled(commands::Settings.UserName, name);
}

bool SrpTelnetSecurity::StoredTextToHost(std::string_view stored, bool expand,
                                         std::string& bytes) {
    return host_->StoredTextToHost(stored, expand, bytes);
}

bool SrpTelnetSecurity::UserNamePrompt(std::string& name) {
    return host_->TelnetUserNamePrompt(name);
}

bool SrpTelnetSecurity::PasswordPrompt(std::string& password) {
    return host_->TelnetPasswordPrompt(password);
}

std::string SrpTelnetSecurity::HostText(std::string_view text) {
    // A password the host's set cannot spell goes empty (the user told, the password masked), and
    // the host refuses the proof.
    std::string bytes;
    if (!host_->SecretTextToHost(text, bytes)) bytes.clear();
    return bytes;
}

void SrpTelnetSecurity::MessageBox(std::string_view text) {
    host_->LangMessageBoxShort(text);
}

std::string SrpTelnetSecurity::MessageText(uint16_t id) {
    return Narrow(host_->GetMessageText(id));
}

}  // namespace connections
