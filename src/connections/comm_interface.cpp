// The program's connection: the free functions of comm_interface.h over
// `connectionLayer`, attached to the host the composition gives it.
#include "connections/comm_interface.h"

#include <algorithm>
#include <cstring>

#include "commands/settings_record.h"
#include "connections/connection_layer.h"
#include "connections/connection_settings.h"
#include "connections/telnet_security/program_security.h"
#include "console/system_services.h"

namespace connections {

CommInterfaceState CommLayer;

namespace {

// Stays null until SetConnectRunner; null means the connect steps are polled to the end.
ConnectRunner connectRunner = nullptr;
// The null host until the composition gives the program's neighbours.
ConnectionHost nullHost;
// Never null: SetProgramConnectionHost falls back to nullHost.
ConnectionHost* programHost = &nullHost;
// Null until AttachProgramConnection, and AttachLayer passes it on as it stands.
platform::Transport* programSockets = nullptr;
// The program's Telnet AUTHENTICATION and ENCRYPT options.
SrpTelnetSecurity programSecurity;

// The settings as they were when the connection last took its copy of them.
commands::SettingsRecord appliedSettings{};

// What the layer learned while opening goes back into the settings: the rate
// a serial driver took instead of the one asked for, and the Rlogin user name
// asked for.
void KeepLayerFindings() {
    // The layer's rate always goes into the record. The user name only fills an empty setting, so
    // a name already set is kept.
    commands::Settings.SerialBaud.Set(connectionLayer.settings.serial.SerialBaud);
    if (commands::Settings.UserName.Str().empty())
        AssignZeroFilled(commands::Settings.UserName, connectionLayer.settings.UserName);
}

// Converts the whole record, then keeps a copy of it so that FollowSettings can spot later changes
// with one byte compare.
void TakeSettings() {
    connectionLayer.settings =
        ConnectionSettingsFrom(commands::Settings, commands::Settings.OldScoAnsi != 0);
    appliedSettings = commands::Settings;
}

// Settings changed by a command or a dialog while a connection is open reach
// it here. The method stays the one the connection was opened with: a new one
// takes effect when the connection is opened again.
void FollowSettings() {
    // With the record unchanged since the last copy, a poll costs only this compare.
    if (std::memcmp(&appliedSettings, &commands::Settings, sizeof appliedSettings) == 0) return;
    // The layer's findings go into the record before it is copied back, so the new copy carries
    // them.
    KeepLayerFindings();
    const uint8_t method = connectionLayer.settings.CommMethod;
    TakeSettings();
    // The method taken at open is put back over the one the new copy brought.
    connectionLayer.settings.CommMethod = method;
}

void AttachLayer() {
    // The security options are bound to the same layer and host that the layer is attached with
    // next.
    programSecurity.Bind(&connectionLayer, programHost);
    connectionLayer.Attach(programSockets, programHost, &programSecurity);
}

}  // namespace

void SetProgramConnectionHost(ConnectionHost* host) {
    // A null host brings back the do-nothing host.
    programHost = host != nullptr ? host : &nullHost;
    // Reattaching each time keeps the layer holding the current host, sockets and security
    // together.
    AttachLayer();
}

void AttachProgramConnection(platform::Transport* sockets) {
    programSockets = sockets;
    AttachLayer();
}

void AttachProgramSerial(platform::SerialDevice* device) {
    connectionLayer.AttachSerial(device);
}

void AttachProgramPicLan(const platform::PlanFunctions* functions) {
    connectionLayer.AttachPicLan(functions);
}

void AttachProgramPicLanLibrary(platform::PlanLibrary library) {
    connectionLayer.AttachPicLanLibrary(library);
}

void AttachProgramModem(const platform::TapiFunctions* functions) {
    connectionLayer.AttachModem(functions);
}

std::vector<std::string> ModemDeviceNames() {
    std::vector<std::string> names;
    uint32_t result = 0;
    // The library's result code is not used: the list is simply empty when nothing is attached or
    // listed.
    if (connectionLayer.Modem().Attached()) connectionLayer.Modem().ListDevices(names, result);
    return names;
}

int32_t ModemSetupDialog(std::string_view modem) {
    TapiLine& line = connectionLayer.Modem();
    if (!line.Attached()) return int32_t(kTapiNotLoaded);
    TapiBlockBytes block;
    // The dialog edits a byte copy of the settings' block. Only a confirmed result (0) copies it
    // back, so a cancelled dialog leaves the settings as they were.
    std::memcpy(block.data(), &commands::Settings.TapiBlock, block.size());
    const int32_t result = line.ConfigDialog(modem, block);
    if (result == 0) std::memcpy(&commands::Settings.TapiBlock, block.data(), block.size());
    return result;
}

void ModemLineCallback(uint32_t device, uint32_t message, uint32_t p1, uint32_t p2, uint32_t p3) {
    connectionLayer.ModemCallback(device, message, p1, p2, p3);
}

void SetConnectRunner(ConnectRunner runner) {
    connectRunner = runner;
}

ConnectRunner ProgramConnectRunner() {
    return connectRunner;
}

void ResetCommLayer() {
    CommLayer = CommInterfaceState{};
    connectionLayer.Reset();
    // The fresh copy makes the next FollowSettings see no change. The layer is then attached again
    // with the current host and sockets.
    appliedSettings = commands::Settings;
    AttachLayer();
}

bool CommInputReady(uint32_t n) {
    // The layer counts in 32-bit signed; larger requests mean "not that many".
    const int32_t count = n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
    // Plain data is checked first; otherwise the layer's byte reader decides, protocol bytes
    // included.
    return connectionLayer.PlainInputReady(count) || connectionLayer.CommInputReady(count);
}

int CommReadChar(bool sevenBit, bool skipNul) {
    const uint8_t* head = nullptr;
    bool stopped = false;
    // Asks for one plain byte with the full range. If one waits, it is taken straight from the
    // ring; any other case goes to the layer's byte reader.
    if (connectionLayer.PlainDataSpan(skipNul, 1, 0xFF, 0x00, 0xFF, false, head, stopped) == 1) {
        const uint8_t b = head[0];
        connectionLayer.TakePlainData(1);
        return sevenBit ? (b & 0x7F) : b;
    }
    return connectionLayer.CommReadChar(sevenBit, skipNul);
}

uint32_t CommPeekData(bool skipNul, uint32_t maximum, const CommDataRange& range,
                      const uint8_t*& bytes, bool& stopped) {
    // Counts above the 32-bit signed limit are clamped, e.g. 0x80000000 becomes 0x7FFFFFFF.
    const int32_t max = maximum > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(maximum);
    const int32_t n =
        connectionLayer.PlainDataSpan(skipNul, max, range.Mask, range.Lowest, range.Highest,
                                      range.TakeStopper, bytes, stopped, range.Unchecked);
    return n > 0 ? uint32_t(n) : 0;
}

void CommTakeData(uint32_t count) {
    connectionLayer.TakePlainData(static_cast<int32_t>(std::min<uint32_t>(count, 0x7FFFFFFF)));
}

uint32_t CommDataHead(const uint8_t*& bytes, uint32_t& flushes) {
    const int32_t n = connectionLayer.PlainDataHead(bytes, flushes);
    return n > 0 ? uint32_t(n) : 0;
}

bool CommUnreadBytes(uint32_t count) {
    // Counts beyond the 32-bit signed limit fail without reaching the layer.
    return count <= 0x7FFFFFFF && connectionLayer.CommUnreadBytes(static_cast<int32_t>(count));
}

uint32_t CommReadRun(uint8_t* destination, uint32_t maximum, uint8_t lowest, uint8_t highest) {
    const int32_t max = maximum > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(maximum);
    const int32_t n = connectionLayer.CommReadRun(destination, max, lowest, highest);
    return n > 0 ? uint32_t(n) : 0;
}

uint32_t CommBytesWaiting() {
    const int32_t n = connectionLayer.CommBytesWaiting();
    return n > 0 ? uint32_t(n) : 0;
}

bool CommWaitInput(uint32_t milliseconds) {
    // Waits are capped at a minute: 120000 ms is passed on as 60000.
    return connectionLayer.CommWaitInput(int32_t(std::min<uint32_t>(milliseconds, 60000)));
}

void CommFlushInput() {
    connectionLayer.CommFlushInput();
}

bool CommSendByte(uint8_t b) {
    return connectionLayer.CommSendByte(b);
}
bool CommSendString(std::string_view text) {
    return connectionLayer.CommSendString(text);
}
bool CommSendBlock(const uint8_t* buffer, size_t length) {
    // Larger blocks go out in pieces the layer's 32-bit count can hold.
    constexpr size_t kPiece = 0x10000;
    // For example, 150000 bytes go out as 65536, 65536 and 18928. The first piece the layer
    // refuses ends the loop with false, after the earlier pieces have already gone out.
    while (length > 0) {
        const size_t n = length < kPiece ? length : kPiece;
        if (!connectionLayer.CommSendBlock(buffer, int32_t(n))) return false;
        buffer += n;
        length -= n;
    }
    return true;
}

void CommPoll() {
    // Settings changed since the last poll reach the open connection before the layer polls.
    FollowSettings();
    connectionLayer.CommPoll();
}
void CommPollReceive() {
    connectionLayer.CommPollReceive();
}

uint32_t CommOpen(bool flag) {
    // The layer opens with a fresh copy of the record. What it learns goes back into the record,
    // and the copy is then taken again so the next poll does not treat that write-back as a
    // change.
    TakeSettings();
    const uint32_t result = connectionLayer.CommOpen(flag ? 1 : 0);
    KeepLayerFindings();
    appliedSettings = commands::Settings;
    return result;
}

void CommClose() {
    connectionLayer.CommClose();
}
void CommShutdown() {
    connectionLayer.CommShutdown();
}

std::string CommErrorText(uint8_t code) {
    return console::AnsiFromWide(connectionLayer.CommErrorText(code));
}

int16_t CommLastError() {
    // Keeps the low 16 bits and reads them as signed.
    return static_cast<int16_t>(connectionLayer.CommLastError & 0xFFFF);
}

bool CommIsOpen() {
    return connectionLayer.CommIsOpen();
}

bool CommHostClosed() {
    return connectionLayer.HostClosed();
}
bool CommConnectionEnded() {
    return !CommIsOpen() || CommHostClosed();
}
bool CommMethodAvailable(uint8_t method) {
    // Each call lists the modem devices again. PicLan depends on its library; every other method
    // counts as available.
    if (method == CommMethodModem) return !ModemDeviceNames().empty();
    return method != CommMethodPicLan || connectionLayer.PicLan().Available();
}
bool CommMethodBuilt(uint8_t method) {
    return method == CommMethodTelnet || method == CommMethodRlogin || method == CommMethodSsh ||
           method == CommMethodSerial || (method == CommMethodPicLan && CommMethodAvailable(method)) ||
           (method == CommMethodModem && connectionLayer.Modem().Attached());
}
const ReceiveRing& CommReceiveRing() {
    return connectionLayer.ring;
}
size_t StoreReceivedBytes(const uint8_t* bytes, size_t count) {
    size_t stored = 0;
    // Appends in pieces the ring's 32-bit count can hold. It stops when the ring takes nothing and
    // returns how many bytes fit.
    while (stored < count) {
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(count - stored, 0x7FFFFFFF));
        const int32_t taken = connectionLayer.ring.Append(bytes + stored, chunk);
        if (taken <= 0) break;
        stored += static_cast<size_t>(taken);
    }
    return stored;
}
void CommEchoTypedByte(uint8_t b) {
    ReceiveRing& ring = connectionLayer.ring;
    // Only an empty ring takes the byte, so no waiting data is ever overwritten.
    if (!ring.Empty()) return;
    ring.storage[ring.write] = static_cast<uint8_t>(b | 0x80);
    ring.write = (ring.write + 1) & ReceiveRing::kMask;
    // The read position moves up to the write position, so the ring stays empty and the byte lies
    // only in the history behind it.
    ring.read = ring.write;
    ring.decodedAhead = 0;
    ring.unreadLimit = 0;
}
void CommSetXon() {
    connectionLayer.CommSetXon();
}
uint8_t CommSrpLastReply() {
    TelnetSecurity* security = connectionLayer.Security();
    // With no security attached, the reply is 0.
    return security ? security->SrpLastReply() : 0;
}
void RloginUrgentData() {
    connectionLayer.RloginUrgentData();
}
void CommSendBreak() {
    connectionLayer.CommSendBreak();
}
void CommBreakCancel() {
    connectionLayer.CommBreakCancel();
}
bool CommFlowKeysLocal() {
    return connectionLayer.CommFlowKeysLocal();
}
void CommDropped(bool exitAllowed) {
    connectionLayer.CommDropped(exitAllowed ? 1 : 0);
}
void TelnetSendWindowSize(int columns, int rows) {
    connectionLayer.TelnetSendWindowSize(columns, rows);
}
std::string GetLocalHostName() {
    return connectionLayer.GetLocalHostName();
}
std::string CommLocalIpAddress() {
    return connectionLayer.LocalIpAddress;
}
void SetCommVerbose(bool on) {
    connectionLayer.CommVerbose = on;
}
bool CommVerbose() {
    return connectionLayer.CommVerbose;
}
std::string CommConnectedHostName() {
    return connectionLayer.ConnectedHostName;
}
void CommClearLastError() {
    connectionLayer.CommLastError = 0;
}

}  // namespace connections
