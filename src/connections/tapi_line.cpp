/*
 * Drives one modem call through the platform's telephony functions as a stepped state_: 0 not
 * loaded, 1 library loaded, 2 initialised, 3 line open, 4 call placed or being dropped, 5 call
 * under way once the make request has been answered. Dial climbs these steps and runs a modal wait
 * window whose tick reaches CheckConnecting through the file-level waiting pointer. Meanwhile
 * Callback, called by the library, writes replies and call states into the same fields. Close
 * steps back down through Drop, Deallocate and LineClose and puts back any device configuration
 * that Dial replaced. ModemOpenError turns dialling results into connection error codes.
 */
#include "connections/tapi_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "connections/connection_host.h"
#include "connections/serial_line.h"

namespace connections {

namespace {

// The library gives the handle as 32 bits: the invalid handle may come as
// all ones in either width, and a null handle is no handle either.
bool UsableCommHandle(int64_t handle) {
    return handle != 0 && handle != -1 && handle != int64_t(0xFFFFFFFF);
}

constexpr size_t kBlockSize = 200;
constexpr size_t kValueOffset = 24;
constexpr uint16_t kMessageConnectingTo = 402;
constexpr uint16_t kMessageHangingUp = 374;

// The line the wait windows' checks look at: one dialler runs a window at a time.
TapiLine* waiting = nullptr;

uint32_t CheckConnectingNow() {
    // With no line registered the check answers 0, so the window stops.
    return waiting != nullptr ? waiting->CheckConnecting() : 0;
}

uint32_t CheckHangingUpNow() {
    return waiting != nullptr ? waiting->CheckHangingUp() : 0;
}

std::string Hex(uint32_t value) {
    char text[12];
    // Upper-case hex with no prefix: 0x80000048 gives "80000048".
    std::snprintf(text, sizeof text, "%X", unsigned(value));
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps tolower defined for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

uint8_t ModemOpenError(uint32_t tapiResult) {
    switch (tapiResult) {
        case kTapiCancelled:
            return 13;
        case kTapiBusy:
            return 28;
        case kTapiNoAnswer:
            return 29;
        case kTapiNoDialTone:
            return 30;
        default:
            // 19001..19009 are codes 18..26 in order.
            if (tapiResult >= kTapiNoNumber && tapiResult <= kTapiGetIdFailed)
                return uint8_t(tapiResult - kTapiNoNumber + 18);
            // Every other value, 0 and kTapiWaitOn included, gives 27.
            return 27;
    }
}

uint32_t TapiBlockValue(const TapiBlockBytes& block) {
    uint32_t v = 0;
    // A little-endian value: the bytes 10 27 00 00 at offset 24 give 0x2710 = 10000.
    for (int i = 3; i >= 0; --i) v = (v << 8) | block[kValueOffset + size_t(i)];
    return v;
}

std::vector<uint8_t> TapiBlockContent(const TapiBlockBytes& block) {
    uint32_t size = 0;
    // The first four bytes, little-endian: a stored size of 0 becomes 4, and a size of 500 becomes
    // 200.
    for (int i = 3; i >= 0; --i) size = (size << 8) | block[size_t(i)];
    // A settings file can hold any size; the block never reaches past its field.
    size = std::clamp<uint32_t>(size, 4, kBlockSize);
    return std::vector<uint8_t>(block.begin(), block.begin() + size);
}

void TapiLine::Reset() {
    const platform::TapiFunctions* t = tapi_;
    SerialLine* s = serial_;
    ConnectionHost* h = host_;
    *this = TapiLine{};
    tapi_ = t;
    serial_ = s;
    host_ = h;
}

void TapiLine::Log(std::string_view text) {
    if (host_ != nullptr) host_->CommDebugLog(text);
}

bool TapiLine::Load() {
    // Each step returns true at once when it has already been reached, so any caller can use it as
    // a precondition.
    if (state_ >= 1) return true;
    if (tapi_ == nullptr || !tapi_->Load()) return false;
    state_ = 1;
    return true;
}

bool TapiLine::Init() {
    if (state_ >= 2) return true;
    if (!Load()) return false;
    // A leftover application handle is shut down before Initialize fills lineApp_ again.
    if (lineApp_ != 0) {
        tapi_->Shutdown(lineApp_);
        lineApp_ = 0;
    }
    const int32_t r = tapi_->Initialize(lineApp_, devices_);
    if (r != 0) {
        // lastResult_ keeps the library's raw error, which the dialling log later shows in hex.
        lastResult_ = uint32_t(r);
        lineApp_ = 0;
        return false;
    }
    state_ = 2;
    return true;
}

bool TapiLine::ListDevices(std::vector<std::string>& names, uint32_t& result) {
    names.clear();
    if (!Init()) {
        result = kTapiNotLoaded;
        return false;
    }
    result = 0;
    // A device whose version negotiation or capabilities fail, or that offers no data-modem media,
    // is skipped silently, so the list can be empty while the result is true.
    for (uint32_t d = 0; d < devices_; ++d) {
        uint32_t version = 0, media = 0;
        std::string name;
        if (tapi_->NegotiateApiVersion(lineApp_, d, version) != 0) continue;
        if (tapi_->GetDevCaps(lineApp_, d, version, media, name) != 0) continue;
        if ((media & kMediaDataModem) == 0) continue;
        names.push_back(name);
    }
    return true;
}

int32_t TapiLine::FindDevice(std::string_view name) {
    if (!Init()) return -1;
    // Media modes are not checked here: the first line whose name matches without regard to case
    // wins.
    for (uint32_t d = 0; d < devices_; ++d) {
        uint32_t version = 0, media = 0;
        std::string line;
        if (tapi_->NegotiateApiVersion(lineApp_, d, version) != 0) continue;
        if (tapi_->GetDevCaps(lineApp_, d, version, media, line) != 0) continue;
        if (SameName(line, name)) return int32_t(d);
    }
    return -1;
}

bool TapiLine::Dial(std::string_view modem, std::string_view number, const TapiBlockBytes& block,
                    uint32_t& result) {
    lastResult_ = 0;
    if (number.empty()) {
        result = kTapiNoNumber;
        return false;
    }
    if (!Init()) {
        result = kTapiNotLoaded;
        return false;
    }
    const int32_t device = FindDevice(modem);
    if (device < 0) {
        result = kTapiNoDevice;
        return false;
    }
    const uint32_t maxRate = TapiBlockValue(block);
    // A non-zero rate marks a stored block. The device's configuration is saved only once before
    // Close, so repeated dials restore the first original and not a block. If the read fails, the
    // block is still applied but nothing is restored.
    if (maxRate != 0 && !configSaved_) {
        std::vector<uint8_t> current;
        if (tapi_->GetDevConfig(uint32_t(device), current) == 0) {
            savedConfig_ = current;
            savedDevice_ = uint32_t(device);
            configSaved_ = true;
        }
        tapi_->SetDevConfig(uint32_t(device), TapiBlockContent(block));
    }
    uint32_t version = 0;
    tapi_->NegotiateApiVersion(lineApp_, uint32_t(device), version);
    // A line already open is reused for the next call.
    if (state_ < 3) {
        const int32_t r = tapi_->Open(lineApp_, uint32_t(device), version, line_);
        if (r != 0) {
            result = kTapiOpenFailed;
            lastResult_ = uint32_t(r);
            Close(false);
            return false;
        }
        state_ = 3;
    }
    // call_ is a member because the library fills it as late as the request's reply.
    const int32_t request = tapi_->MakeCall(line_, call_, std::string(number), maxRate);
    if (request < 0) {
        result = kTapiMakeCallFailed;
        lastResult_ = uint32_t(request);
        Close(false);
        return false;
    }
    state_ = 4;
    // Per-call tracking is cleared before the window opens, so this call's callbacks start from
    // nothing.
    callState_ = previousCallState_ = disconnectMode_ = 0;
    pendingMake_ = request;
    makeResult_ = 0;
    number_ = std::string(number);
    Log("Connecting to " + number_);
    std::u16string text = host_ != nullptr ? host_->GetMessageText(kMessageConnectingTo) : u"";
    // Each byte of the number becomes one UTF-16 unit of the same value.
    for (char ch : number_) text += char16_t(static_cast<unsigned char>(ch));
    // The outer line is saved and put back, so a nested window hands the checks back to it
    // afterwards.
    TapiLine* outer = waiting;
    waiting = this;
    const uint32_t ended = tapi_->RunWait(text, CheckConnectingNow);
    waiting = outer;
    // A refused call has already been closed by CheckConnecting; only a cancel is closed here,
    // with a hang-up window.
    if (ended == kTapiCancelled) Close(true);
    if (ended != 0) {
        result = ended;
        // For a refused call this is the reply's negative result.
        lastResult_ = uint32_t(makeResult_);
        return false;
    }
    // RunWait returned 0, so the call reached connected, busy, disconnected or idle.
    if (callState_ == kCallConnected) {
        int64_t handle = -1;
        if (tapi_->GetCommHandle(line_, call_, handle) != 0 || !UsableCommHandle(handle) ||
            !tapi_->AdoptHandle(handle)) {
            Close(true);
            result = kTapiGetIdFailed;
            return false;
        }
        uint32_t rate = 0;
        // On failure rate_ keeps its earlier value.
        if (tapi_->GetCallRate(call_, rate) == 0) rate_ = rate;
        handedOver_ = true;
        result = 0;
        return true;
    }
    result = kTapiCallState;
    // The idle state that follows the drop of a disconnected call keeps its reason.
    if (callState_ == kCallDisconnected ||
        (callState_ == kCallIdle && previousCallState_ == kCallDisconnected)) {
        if (disconnectMode_ == kDisconnectBusy) result = kTapiBusy;
        if (disconnectMode_ == kDisconnectNoAnswer) result = kTapiNoAnswer;
        if (disconnectMode_ == kDisconnectNoDialTone) result = kTapiNoDialTone;
    }
    // For idle after another state, the earlier state is reported; idle after busy gives 0x40.
    lastResult_ = callState_ == kCallIdle && previousCallState_ != 0 ? previousCallState_ : callState_;
    Close(true);
    return false;
}

bool TapiLine::OpenTapi(std::string_view modem, std::string_view number,
                        const TapiBlockBytes& block, uint32_t& result) {
    Log("OpenTapi, modem = \"" + std::string(modem) + "\", number = \"" + std::string(number) +
        "\"");
    std::string name(modem);
    // Without a number nothing is asked of the library.
    if (number.empty()) {
        result = kTapiNoNumber;
        // No library result exists yet, so the log shows 0.
        Log("Tapi_dial failed with error " + std::to_string(result) + ", result 0");
        return false;
    }
    if (name.empty()) {
        std::vector<std::string> names;
        // False here only when Init failed, with result set to kTapiNotLoaded.
        if (!ListDevices(names, result)) return false;
        // With no data-modem device, name stays empty and only a line with an empty name can match
        // it.
        if (!names.empty()) name = names.front();
        Log("Using modem named \"" + name + "\"");
    }
    if (Dial(name, number, block, result)) {
        Log("Tapi_dial succeeded, baud rate = " + std::to_string(rate_));
        return true;
    }
    Log("Tapi_dial failed with error " + std::to_string(result) + ", result " + Hex(lastResult_));
    return false;
}

uint32_t TapiLine::CheckConnecting() {
    // The make request's reply comes first. A negative result is closed without a window, because
    // this runs inside the window's tick.
    if (pendingMake_ != 0) return kTapiWaitOn;
    if (makeResult_ < 0) {
        Close(false);
        return kTapiCallRefused;
    }
    // Only from here on does Close drop the call.
    if (state_ == 4) state_ = 5;
    switch (callState_) {
        case kCallConnected:
        case kCallBusy:
        case kCallDisconnected:
        case kCallIdle:
            return 0;
        default:
            return kTapiWaitOn;
    }
}

uint32_t TapiLine::CheckHangingUp() {
    // The wait ends once the idle state's Deallocate (run from Callback) lowers state_ to 3.
    return state_ == 4 ? kTapiWaitOn : 0;
}

void TapiLine::ReleaseHandle() {
    // The serial device owns the call's handle; it is closed there, once.
    if (serial_ != nullptr && serial_->Device() != nullptr && serial_->Device()->IsOpen())
        serial_->Device()->Close();
}

void TapiLine::Drop(bool wait) {
    Log("Doing lineDrop");
    ReleaseHandle();
    const int32_t request = tapi_->Drop(call_);
    // A positive request id is awaited as pendingDrop_; a negative result is kept as dropResult_.
    // Either way state_ 4 sends Close on to Deallocate.
    pendingDrop_ = request > 0 ? request : 0;
    dropResult_ = request < 0 ? request : 0;
    state_ = 4;
    // A refused drop leaves nothing to wait for; the callback cannot run a window.
    if (!wait || request < 0 || tapi_->RunWait == nullptr) return;
    TapiLine* outer = waiting;
    waiting = this;
    tapi_->RunWait(host_ != nullptr ? host_->GetMessageText(kMessageHangingUp) : u"",
                   CheckHangingUpNow);
    waiting = outer;
}

void TapiLine::Deallocate() {
    Log("Doing lineDeallocateCall");
    tapi_->DeallocateCall(call_);
    call_ = 0;
    // The call's requests are gone with it: a late reply to them is no one's.
    pendingMake_ = pendingDrop_ = 0;
    state_ = 3;
}

void TapiLine::LineClose() {
    Log("Doing lineClose");
    tapi_->Close(line_);
    line_ = 0;
    state_ = 2;
}

void TapiLine::Close(bool wait) {
    if (state_ < 1 || tapi_ == nullptr) return;
    handedOver_ = false;
    // call_ is checked because, during the hang-up window, the idle callback may already have
    // deallocated the call and zeroed it.
    if (state_ == 5) {
        Drop(wait);
        uint32_t rate = 0;
        if (call_ != 0 && tapi_->GetCallRate(call_, rate) == 0) rate_ = rate;
    }
    // Each step lowers state_ for the next test: 5 Drop 4 Deallocate 3 LineClose 2. A call already
    // deallocated by the callback skips straight to LineClose.
    if (state_ == 4) Deallocate();
    if (state_ > 2) LineClose();
    if (configSaved_) {
        tapi_->SetDevConfig(savedDevice_, savedConfig_);
        configSaved_ = false;
        savedConfig_.clear();
    }
}

void TapiLine::Shutdown() {
    if (state_ < 1 || tapi_ == nullptr) return;
    Close(false);
    // Close leaves an initialised library at state 2, which is then shut down.
    if (state_ == 2) {
        tapi_->Shutdown(lineApp_);
        lineApp_ = 0;
        state_ = 1;
    }
    tapi_->Free();
    state_ = 0;
}

int32_t TapiLine::ConfigDialog(std::string_view modem, TapiBlockBytes& block) {
    if (!Init()) return int32_t(kTapiNotLoaded);
    const int32_t device = FindDevice(modem);
    if (device < 0) return int32_t(kTapiNoDevice);
    std::vector<uint8_t> kept;
    // The device's own configuration is read first, so that it can be put back after the dialog.
    const bool haveKept = tapi_->GetDevConfig(uint32_t(device), kept) == 0;
    if (TapiBlockValue(block) != 0) tapi_->SetDevConfig(uint32_t(device), TapiBlockContent(block));
    const int32_t r = tapi_->ConfigDialog(uint32_t(device));
    if (r == 0) {
        std::vector<uint8_t> chosen;
        // Only sizes from 4 to 200 are copied. The zero fill clears the tail left by a longer
        // earlier block.
        if (tapi_->GetDevConfig(uint32_t(device), chosen) == 0 && chosen.size() >= 4 &&
            chosen.size() <= kBlockSize) {
            block.fill(0);
            std::memcpy(block.data(), chosen.data(), chosen.size());
        }
    }
    if (haveKept) tapi_->SetDevConfig(uint32_t(device), kept);
    return r;
}

bool TapiLine::Callback(uint32_t device, uint32_t message, uint32_t p1, uint32_t p2,
                        uint32_t p3) {
    Log("Callback. Device: " + std::to_string(device) + "  Message: " + std::to_string(message) +
        " P1,P2,P3: " + std::to_string(p1) + "," + std::to_string(p2) + "," + std::to_string(p3));
    if (message == kLineReplyMessage) {
        // A reply is matched to whichever request id is pending; any other reply is ignored.
        if (pendingMake_ != 0 && int32_t(p1) == pendingMake_) {
            pendingMake_ = 0;
            makeResult_ = int32_t(p2);
        } else if (pendingDrop_ != 0 && int32_t(p1) == pendingDrop_) {
            pendingDrop_ = 0;
            dropResult_ = int32_t(p2);
        }
        return false;
    }
    if (message != kLineCallStateMessage) return false;
    // A state of a call dropped before (the library may tell it late, even
    // after the next call was placed) is not this call's.
    if (state_ < 4 || call_ == 0 || device != call_) return false;
    switch (p1) {
        case kCallConnected:
        case kCallBusy:
        case kCallSpecialInfo:
            callState_ = p1;
            return false;
        case kCallIdle:
            previousCallState_ = callState_;
            callState_ = p1;
            // Deallocating zeroes call_ and sets state_ 3, which ends a hang-up wait and makes
            // later states of that call go ignored. previousCallState_ keeps the reason for Dial's
            // result.
            if (state_ >= 4 && call_ != 0) Deallocate();
            return false;
        case kCallDisconnected: {
            callState_ = p1;
            disconnectMode_ = p2;
            // Only a call that had reached the host counts as dropped; a busy
            // or unanswered dial is reported by the dialling itself.
            const bool dropped = handedOver_;
            Close(false);
            return dropped;
        }
        default:
            // Any other state is kept as kCallOther, which CheckConnecting keeps waiting on.
            callState_ = kCallOther;
            return false;
    }
}

}  // namespace connections
