#pragma once
// Dialling a host with a modem through the system's telephony interface:
// the data-modem line devices, the call with its wait windows, the call's
// communications handle handed to the serial line, hang-up, and the modem's
// device configuration kept in the settings.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The telephony library's line services, with its records already decoded by
// the platform side. Each returns the library's result (0 or a positive
// request id on success, negative on failure) unless said otherwise.
struct TapiFunctions {
    // Loads the library and its entries once; false when it is missing.
    bool (*Load)();
    void (*Free)();
    // lineInitialize with the program's callback: application handle and
    // number of line devices.
    int32_t (*Initialize)(uint32_t& lineApp, uint32_t& devices);
    int32_t (*Shutdown)(uint32_t lineApp);
    int32_t (*NegotiateApiVersion)(uint32_t lineApp, uint32_t device, uint32_t& version);
    // The device's media modes and line name.
    int32_t (*GetDevCaps)(uint32_t lineApp, uint32_t device, uint32_t version,
                          uint32_t& mediaModes, std::string& name);
    int32_t (*Open)(uint32_t lineApp, uint32_t device, uint32_t version, uint32_t& line);
    // lineMakeCall with data-modem call parameters; a request id or an error.
    // The library fills call as late as the request's reply: call must stay
    // in place until then.
    int32_t (*MakeCall)(uint32_t line, uint32_t& call, const std::string& number,
                        uint32_t maxRate);
    int32_t (*DeallocateCall)(uint32_t call);
    int32_t (*Drop)(uint32_t call);
    int32_t (*Close)(uint32_t line);
    int32_t (*ConfigDialog)(uint32_t device);
    int32_t (*GetDevConfig)(uint32_t device, std::vector<uint8_t>& config);
    int32_t (*SetDevConfig)(uint32_t device, const std::vector<uint8_t>& config);
    // The connected call's communications handle (lineGetID, "comm/datamodem").
    int32_t (*GetCommHandle)(uint32_t line, uint32_t call, int64_t& handle);
    // The call's connect rate.
    int32_t (*GetCallRate)(uint32_t call, uint32_t& rate);
    // Runs a modal wait window showing text ("Connecting to" the number, or
    // "Hanging up") whose 100 ms tick calls check until it answers
    // something other than kTapiWaitOn. Returns that answer, or
    // kTapiCancelled when the user cancelled.
    uint32_t (*RunWait)(std::u16string_view text, uint32_t (*check)());
    // Gives the connected call's handle to the serial device, which owns it
    // from then on.
    bool (*AdoptHandle)(int64_t handle);
};

}  // namespace platform

namespace connections {

class ConnectionHost;
class SerialLine;

// A wait window's check: the call is still under way.
inline constexpr uint32_t kTapiWaitOn = 0xFFFFFFFF;

// TAPI results of the dialling functions.
inline constexpr uint32_t kTapiNoNumber = 19001;
inline constexpr uint32_t kTapiNotLoaded = 19002;
inline constexpr uint32_t kTapiNoDevice = 19003;
inline constexpr uint32_t kTapiOpenFailed = 19004;
inline constexpr uint32_t kTapiMakeCallFailed = 19005;
inline constexpr uint32_t kTapiCallRefused = 19006;
inline constexpr uint32_t kTapiCallState = 19007;
inline constexpr uint32_t kTapiGetIdFailed = 19009;
inline constexpr uint32_t kTapiCancelled = 19010;
inline constexpr uint32_t kTapiBusy = 19011;
inline constexpr uint32_t kTapiNoAnswer = 19012;
inline constexpr uint32_t kTapiNoDialTone = 19013;

// Call states and disconnect modes the dialler looks at.
inline constexpr uint32_t kCallIdle = 1;
inline constexpr uint32_t kCallBusy = 0x40;
inline constexpr uint32_t kCallSpecialInfo = 0x80;
inline constexpr uint32_t kCallConnected = 0x100;
inline constexpr uint32_t kCallDisconnected = 0x4000;
inline constexpr uint32_t kCallOther = 0x80000000;
inline constexpr uint32_t kDisconnectBusy = 0x20;
inline constexpr uint32_t kDisconnectNoAnswer = 0x40;
inline constexpr uint32_t kDisconnectNoDialTone = 0x1000;
inline constexpr uint32_t kLineCallStateMessage = 2;
inline constexpr uint32_t kLineReplyMessage = 12;
inline constexpr uint32_t kMediaDataModem = 16;

// The connection error code of a dialling result.
uint8_t ModemOpenError(uint32_t tapiResult);

// The stored device configuration: up to 200 bytes beginning with its own
// 32-bit size; the 32-bit value at offset 24 is the call's maximum rate and,
// when non-zero, marks a stored block.
using TapiBlockBytes = std::array<uint8_t, 200>;
uint32_t TapiBlockValue(const TapiBlockBytes& block);
// The bytes of the block to apply: its leading size, held to 4..200.
std::vector<uint8_t> TapiBlockContent(const TapiBlockBytes& block);

class TapiLine {
  public:
    void Attach(const platform::TapiFunctions* functions) { tapi_ = functions; }
    bool Attached() const { return tapi_ != nullptr; }
    // The serial line that carries the connected call and the neighbours.
    void Bind(SerialLine* serial, ConnectionHost* host) {
        serial_ = serial;
        host_ = host;
    }

    uint8_t State() const { return state_; }
    uint32_t CallState() const { return callState_; }
    uint32_t LastResult() const { return lastResult_; }
    uint32_t ConnectRate() const { return rate_; }
    bool CallUp() const { return handedOver_ && state_ == 5; }

    bool Load();
    bool Init();
    // The data-modem devices' names, in the system's order; false (with
    // result set) when the library cannot be used.
    bool ListDevices(std::vector<std::string>& names, uint32_t& result);
    int32_t FindDevice(std::string_view name);
    // Dials; true with the call's handle given to the serial device.
    bool Dial(std::string_view modem, std::string_view number, const TapiBlockBytes& block,
              uint32_t& result);
    // OpenTapi: lists the devices, takes the first for an empty name, dials and logs.
    bool OpenTapi(std::string_view modem, std::string_view number, const TapiBlockBytes& block,
                  uint32_t& result);
    // Ends the call and the line and gives back the device's configuration;
    // waiting is false for the callback's close, which cannot run a window.
    void Close(bool waiting);
    void Shutdown();
    // The configuration dialog: block gets the confirmed configuration; the
    // device's own configuration is as before afterwards.
    int32_t ConfigDialog(std::string_view modem, TapiBlockBytes& block);

    // The library's line callback. Returns true when the host hung up.
    bool Callback(uint32_t device, uint32_t message, uint32_t p1, uint32_t p2, uint32_t p3);

    // The wait windows' checks (kTapiWaitOn: go on waiting).
    uint32_t CheckConnecting();
    uint32_t CheckHangingUp();

    // Back to not loaded (tests).
    void Reset();

  private:
    void Log(std::string_view text);
    void Drop(bool waiting);
    void Deallocate();
    void LineClose();
    void ReleaseHandle();

    const platform::TapiFunctions* tapi_ = nullptr;
    SerialLine* serial_ = nullptr;
    ConnectionHost* host_ = nullptr;
    uint8_t state_ = 0;
    uint32_t lineApp_ = 0;
    uint32_t devices_ = 0;
    uint32_t line_ = 0;
    uint32_t call_ = 0;
    uint32_t callState_ = 0;
    uint32_t previousCallState_ = 0;
    uint32_t disconnectMode_ = 0;
    int32_t pendingMake_ = 0;
    int32_t makeResult_ = 0;
    int32_t pendingDrop_ = 0;
    int32_t dropResult_ = 0;
    uint32_t rate_ = 0;
    std::string number_;
    uint32_t lastResult_ = 0;
    // The connected call's handle went to the serial line.
    bool handedOver_ = false;
    bool configSaved_ = false;
    uint32_t savedDevice_ = 0;
    std::vector<uint8_t> savedConfig_;
};

}  // namespace connections
