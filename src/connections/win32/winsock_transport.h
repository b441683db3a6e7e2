#pragma once
// The socket seam on Winsock: asynchronous name lookup and connection
// notices arrive as window messages to the CONNECT dialog, received-data
// notices as WM_SOCKETNOTIFY to the terminal window.
#include <windows.h>
#include <winsock2.h>

#include <memory>

#include "connections/transport.h"

namespace connections {

inline constexpr UINT WM_SOCKETNOTIFY = WM_USER + 2;
// The CONNECT dialog's messages for a finished lookup and a finished connect.
inline constexpr UINT WM_LOOKUPDONE = 0x402;
inline constexpr UINT WM_SOCKSLOOKUPDONE = 0x404;
inline constexpr UINT WM_CONNECTDONE = 0x407;
inline constexpr UINT WM_SOCKSCONNECTDONE = 0x408;

class WinsockTransport : public platform::Transport {
  public:
    ~WinsockTransport() override;

    // The window that gets WM_SOCKETNOTIFY for received data.
    void SetNotifyWindow(HWND window);
    // The window that gets the lookup and connect messages (the dialog);
    // without one the lookup is blocking and the connect is polled.
    void SetDialogWindow(HWND window);
    // The dialog's handlers of WM_LOOKUPDONE and WM_CONNECTDONE.
    void LookupFinished(LPARAM lParam);
    void ConnectFinished(LPARAM lParam);

    bool Startup() override;
    void Shutdown() override;
    int32_t LastError() override { return lastError_; }
    bool Open() override;
    bool Bind(uint16_t localPort) override;
    void Close() override;
    platform::Progress StartLookup(std::string_view name, platform::Ipv4Address& address,
                                   int32_t& error) override;
    platform::Progress PollLookup(platform::Ipv4Address& address, int32_t& error) override;
    platform::Progress LookupNow(std::string_view name, platform::Ipv4Address& address,
                                 int32_t& error) override;
    platform::Progress StartConnect(const platform::Ipv4Address& address, uint16_t port,
                                    int32_t& error) override;
    platform::Progress PollConnect(int32_t& error) override;
    void CancelPending() override;
    int32_t Send(const uint8_t* bytes, int32_t count) override;
    int32_t Receive(uint8_t* bytes, int32_t count) override;
    int32_t Peek(uint8_t* bytes, int32_t count) override;
    int32_t BytesAvailable() override;
    platform::UrgentState Urgent() override;
    int32_t ReceiveUrgent(uint8_t* bytes, int32_t count) override;
    int Readable() override;
    bool SetNonBlocking() override;
    bool SetOption(platform::SocketOption option, int32_t value) override;
    bool GetOption(platform::SocketOption option, int32_t& value) override;
    bool LocalAddress(platform::Ipv4Address& address, uint16_t& port) override;
    bool NameOf(const platform::Ipv4Address& address, std::string& name) override;
    platform::NotifyResult EnsureNotifications(bool urgent, bool close) override;
    void ForgetNotifications() override;
    void Wait(int32_t milliseconds) override;
    void WaitWritable(int32_t milliseconds) override;

  private:
    int32_t Fail();
    void CancelLookup();
    int32_t Staged() const { return stagedEnd_ - stagedAt_; }
    // Refills the staging buffer from the socket; the receive's count, 0 at the end of the
    // stream, or -1 with the error kept.
    int32_t Stage();
    // A receive found the socket empty, or took less than it asked for.
    void SocketEmptied();
    // The socket was found empty and no socket notice came since: asking again would cost a
    // receive that finds nothing.
    bool KnownEmpty() const;

    // Received bytes are taken off the socket in pieces far larger than the receive ring, and
    // the ring fills from here: under Wine every socket call is a round trip to the server,
    // so one large receive serves many ring fills, and the bytes held here answer "how many
    // wait" without a call.
    static constexpr int32_t kStagingSize = 4 * 1024 * 1024;
    // A receive of at least this much is taken as output streaming in faster than it is shown.
    static constexpr int32_t kStreamingReceive = 16 * 1024;
    std::unique_ptr<uint8_t[]> staging_;
    int32_t stagedAt_ = 0;
    int32_t stagedEnd_ = 0;
    // A socket that never blocks is asked "how many wait" by receiving into the staging buffer:
    // the bytes are wanted next anyway, and the question alone costs a round trip as well. The
    // end of the stream or an error found that way is kept for the next Receive.
    bool nonBlocking_ = false;
    bool endPending_ = false;
    int32_t errorPending_ = 0;
    // Under asynchronous selection every receive re-arms the read notice: once a receive has
    // emptied the socket, the next bytes to come bring a WM_SOCKETNOTIFY, and until one is
    // handled "how many wait" is answered without a receive (under Wine a receive that finds
    // nothing still costs two round trips to the server). A receive proper, as the periodic
    // check for a closed connection makes, always goes to the socket.
    bool emptyUntilNotice_ = false;
    uint32_t emptyAtNotice_ = 0;

    SOCKET socket_ = INVALID_SOCKET;
    bool started_ = false;
    int32_t lastError_ = 0;
    HWND notifyWindow_ = nullptr;
    HWND registeredWindow_ = nullptr;
    HWND dialogWindow_ = nullptr;

    HANDLE lookupTask_ = nullptr;
    platform::Progress lookupState_ = platform::Progress::Unavailable;
    int32_t lookupError_ = 0;
    char lookupBuffer_[MAXGETHOSTSTRUCT] = {};

    bool connecting_ = false;
    platform::Progress connectState_ = platform::Progress::Unavailable;
    int32_t connectError_ = 0;
};

// The program's one Winsock transport.
extern WinsockTransport winsockTransport;

}  // namespace connections
