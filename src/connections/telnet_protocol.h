#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace connections {

namespace telnet {
inline constexpr uint8_t kSE = 240;
inline constexpr uint8_t kNOP = 241;
inline constexpr uint8_t kBREAK = 243;
inline constexpr uint8_t kSB = 250;
inline constexpr uint8_t kWILL = 251;
inline constexpr uint8_t kWONT = 252;
inline constexpr uint8_t kDO = 253;
inline constexpr uint8_t kDONT = 254;
inline constexpr uint8_t kIAC = 255;
// The first data byte of a subnegotiation that asks for this side's answer.
inline constexpr uint8_t kSend = 1;

inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSga = 3;
inline constexpr uint8_t kOptTerminalType = 24;
inline constexpr uint8_t kOptNaws = 31;
inline constexpr uint8_t kOptEnviron = 36;
inline constexpr uint8_t kOptAuthentication = 37;
inline constexpr uint8_t kOptEncrypt = 38;
inline constexpr uint8_t kOptNewEnviron = 39;
}  // namespace telnet

// Debug names of options and commands, as the communication log shows them.
std::string TelnetOptionName(uint8_t option);
std::string TelnetCommandName(uint8_t command);
// The name of an ENCRYPT sub-command (below 9), else its number.
std::string TelnetEncryptCommandName(uint8_t command);
// The trace line of a Telnet subnegotiation: buffer[0] is the option, the data follows; n counts
// the IAC SB and IAC SE around it as well (n at least 1).
std::string SubnegotiationLine(const uint8_t* buffer, int32_t n);

// The command being collected: IAC, the command, the option, then the
// subnegotiation data (IAC IAC inside it stored once); a finished
// subnegotiation ends with IAC SE. Count 0: nothing is being collected.
struct TelnetCollector {
    // Room for an ENCRYPT key identifier of 64 bytes with its framing.
    static constexpr int kCapacity = 80;
    // IAC SB option, at most this much data, IAC SE.
    static constexpr int kMaxData = kCapacity - 5;
    uint8_t count = 0;
    uint8_t bytes[kCapacity] = {};
};

// The settings the Telnet side reads.
struct TelnetSettings {
    bool TelnetNegotiation = true;
    bool SendWindowSize = true;
    bool TelnetBinary = false;
    uint8_t SrpAuthMode = 1;
    uint8_t SrpEncryptMode = 1;
    std::string TermNameList;
    char TermNameSeparator = ';';
    std::string TerminalType = "VT220";
    std::string EnvironmentText = "OZMEL=${OZM_PROGRAM}";
    // `OldScoAnsi` as last applied by the options dialog.
    bool OldScoAnsi = false;
};

// The AUTHENTICATION and ENCRYPT options plug in here; without them the
// options are negotiated as the tables say and their subnegotiations ignored.
class TelnetSecurity {
  public:
    virtual ~TelnetSecurity() = default;
    // Whether the options can be carried out; until they can, they are
    // neither offered nor accepted, so no host waits for answers that never
    // come.
    virtual bool Available() { return false; }
    virtual void TelnetEncryptSupport(std::string_view types, int32_t flags) {}
    virtual void TelnetEncryptSendSupport() {}
    virtual void TelnetEncryptDispatch(const TelnetCollector& collector) {}
    // AUTHENTICATION SEND; true when this side logged the user in.
    virtual bool SrpAuthSend(const TelnetCollector& collector) { return false; }
    // AUTHENTICATION REPLY, called as soon as its first data byte arrives;
    // true when it read the rest through IAC SE itself.
    virtual bool SrpAuthReply() { return false; }
    // The host's last AUTHENTICATION REPLY kind (2 ACCEPT), reset per open.
    virtual uint8_t SrpLastReply() { return 0; }
    virtual void ResetSrpLastReply() {}
    virtual void SrpClientClose() {}
};

// What the protocol needs of the connection it runs on.
class TelnetLink {
  public:
    virtual ~TelnetLink() = default;
    // One receive with the current receive mode.
    virtual void ReceiveMore() = 0;
    virtual bool InputEmpty() = 0;
    // The head byte (decoded), not taken.
    virtual uint8_t PeekInput() = 0;
    // Takes the head byte as a protocol byte.
    virtual void TakeInput() = 0;
    virtual bool SendRaw(const uint8_t* bytes, int32_t count) = 0;
    // A reply that must go out failed (the layer records code 12001).
    virtual void ReplyFailed() = 0;
    virtual void LogSent(std::string_view text) = 0;
    virtual void LogReceived(std::string_view text) = 0;
    // The console's columns and rows (all rows, status line included).
    virtual void ConsoleSize(int32_t& columns, int32_t& rows) = 0;
    // Text the settings keep as the host reads it, its variables expanded when asked; false when
    // the host's set cannot spell it (ConnectionHost::StoredTextToHost).
    virtual bool StoredTextToHost(std::string_view stored, bool expand, std::string& bytes) = 0;
    // The host's ECHO decides `FullDuplex` (off: this side echoes).
    virtual void SetFullDuplex(bool on) = 0;
    // The host logged the user in: the program's own auto-login stops.
    virtual void StopAutoLogin() = 0;
    virtual void RefreshTitle() = 0;
};

struct TelnetNegotiation {
    uint8_t sgaSent = 0;
    uint8_t remoteEcho = 0;
    uint8_t binarySent = 0;
    // The host sends in binary (its WILL TRANSMIT-BINARY, our DO): a CR it
    // sends is a data byte like any other, and a NUL after it is data too.
    uint8_t hostBinary = 0;
    // This side sends in binary (the host's DO TRANSMIT-BINARY, our WILL,
    // given only when the user asked for binary): a CR goes out alone.
    uint8_t ownBinary = 0;
    uint8_t nawsState = 0;  // 0 off, 1 WILL offered, 2 agreed
    uint8_t ttypeOn = 0;
    int32_t TermTypeIndex = 0;
    uint8_t environOn = 0;
    uint8_t newEnvironOn = 0;
    uint8_t authState = 0;           // 0 off, 1 offered, 2 agreed
    uint8_t encryptOutputState = 0;  // our WILL ENCRYPT
    uint8_t encryptInputState = 0;   // our DO ENCRYPT
};

// The Telnet side of a connection: the processor that consumes commands from
// the head of the receive ring, the negotiation and its replies, and the
// subnegotiations this side answers itself.
class TelnetProtocol {
  public:
    void Attach(TelnetLink* link, TelnetSettings* settings, TelnetSecurity* security);
    // Collector and negotiation back to the start of a connection.
    void Reset();

    bool Collecting() const { return collector_.count != 0; }
    const TelnetCollector& Collector() const { return collector_; }
    const TelnetNegotiation& Negotiation() const { return state_; }

    // Consumes one protocol byte at the head of the input (the head is IAC,
    // or a command is being collected). True when a literal 255 data byte is
    // ready; with take clear that byte stays at the head, for the next reader.
    bool TelnetProcessIac(bool take);
    // Works through the commands at the start of bytes (the waiting input, not
    // taken yet) that need neither an answer nor the caller: subnegotiation
    // data and the commands that only go to the log. Returns how many bytes
    // the caller must now take as consumed; it stops before anything else.
    // With a decoder, the bytes from decoded on are still encoded: those it
    // looks at are decoded in place, and decoded says how far that went.
    int32_t TakeQuietCommands(uint8_t* bytes, int32_t count, int32_t& decoded,
                              uint8_t (*decode)(uint8_t) = nullptr);

    bool TelnetSendOption(uint8_t command, uint8_t option);
    // Sends the answers the processor has gathered, in order, as one piece;
    // false when that failed (a failed answer that must go out is reported).
    bool FlushReplies();
    bool RepliesWaiting() const { return !replies_.empty(); }
    void TelnetSendTermType();
    void TelnetSendEnviron(bool isNew);
    // NAWS, when agreed and allowed.
    void SendNaws(int32_t columns, int32_t rows);
    void SendInitialOffers();

  private:
    // Answers gathered beyond this many bytes go out without waiting for
    // the end of the pass.
    static constexpr size_t kReplyBatchLimit = 16384;
    bool ProcessHeadByte(bool take);
    void SendOffers();
    void HandleCommandByte(uint8_t c);
    void HandleOption(uint8_t command, uint8_t option);
    void HandleWill(uint8_t option);
    void HandleWont(uint8_t option);
    void HandleDo(uint8_t option);
    void HandleDont(uint8_t option);
    void SubnegotiationByte(uint8_t c);
    void SubnegotiationData(uint8_t c);
    void SubnegotiationRun(const uint8_t* bytes, int32_t count);
    void FinishSubnegotiation();
    void Dispatch(const TelnetCollector& done);
    void LogSubnegotiation(const TelnetCollector& c, bool ended);
    void SendChecked(uint8_t command, uint8_t option);
    void SendConsoleSize();
    bool SendPacket(const std::string& bytes);
    // Queues an answer while the processor runs (sent in one piece when the
    // commands at the head run out), else sends it at once.
    bool Emit(const char* bytes, size_t count, bool mustGoOut);
    bool EmitOption(uint8_t command, uint8_t option, bool mustGoOut);

    TelnetLink* link_ = nullptr;
    TelnetSettings* settings_ = nullptr;
    TelnetSecurity* security_ = nullptr;
    TelnetCollector collector_;
    TelnetNegotiation state_;
    bool subIac_ = false;        // IAC seen inside the subnegotiation data
    bool overflowed_ = false;    // data beyond the collector: skipped to IAC SE
    bool replyHandled_ = false;  // AUTHENTICATION REPLY already dispatched
    // Answers gathered by the processor: a host that negotiates in a loop is
    // answered with one send per pass instead of one per request.
    std::string replies_;
    bool repliesMustGoOut_ = false;
    bool gathering_ = false;
};

}  // namespace connections
