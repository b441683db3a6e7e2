/*
 * Relays bytes between the host connection and a local serial device, the AUX port. Opening
 * applies line settings from a stored record, a mode text after a colon in the name, or the user's
 * dialog. Reads and writes first collect the driver's line errors and record failures in
 * AuxRelay.IoResult and a capped debug log. RunAuxMode runs a loop that sends device input to the
 * host and host bytes to the device until the host sends the pause sequence. ServeAuxInput and the
 * registered terminal operations move AuxRelay.State between closed, relaying, paused and invalid;
 * a scoped flag points every device operation at the separate input device instead.
 */
#include "emulation/channels/aux_relay.h"

#include <algorithm>
#include <chrono>

#include "commands/line_commands.h"
#include "commands/settings_record.h"
#include "emulation/host_ports.h"
#include "emulation/input/keyboard.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "emulation/text/charsets.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/family_tables.h"

namespace emulation {

// The one relay state that every function here reads and changes.
AuxRelayState AuxRelay;

// ConnectionLost answering false leaves RunAuxMode to end only on its end sequence, an abort or
// the session ending; ConfigurePort answering false fails any open that has neither stored
// settings nor a mode text.
AuxRelayHooks NullAuxRelayHooks() {
    AuxRelayHooks h{};
    h.ConnectionLost = [] { return false; };
    h.DebugLogChanged = [] {};
    h.ConfigurePort = [](std::string_view, commands::PortParams&) { return false; };
    return h;
}

namespace {

using commands::Settings;

// The flow-control bits the settings choose: CTS output flow, XON/XOFF both
// ways and RTS handshake; the port keeps its own other bits.
constexpr uint32_t kFlowBits = 0x2304;
// At most this many bytes are taken from the device in one relay step or input read.
constexpr size_t kRelayChunk = 255;
// The host's bytes are gathered up to this many before they go to the device.
constexpr size_t kGatherLimit = 245;
// Used both as the device's own write time-out and as AuxWrite's deadline for a write that makes
// no progress.
constexpr uint32_t kWriteTimeoutMs = 1000;

// The device the operations below act on: the relay's, or while an input
// file is served the input file's.
bool servingInput = false;

// Every helper below reaches the device through this, so the InputDeviceScope flag decides which
// device they act on.
platform::SerialDevice* Device() {
    return servingInput ? AuxRelay.InputDevice : AuxRelay.Device;
}

// While one lives, Device() answers the input device; its destructor sets the flag back to false.
struct InputDeviceScope {
    InputDeviceScope() { servingInput = true; }
    ~InputDeviceScope() { servingInput = false; }
    InputDeviceScope(const InputDeviceScope&) = delete;
    InputDeviceScope& operator=(const InputDeviceScope&) = delete;
};

bool DeviceOpen() {
    return Device() != nullptr && Device()->IsOpen();
}

// "COM3:9600,n,8,1" gives "COM3"; a name with no colon comes back whole, since substr with npos
// takes the rest.
std::string DeviceNameOf(std::string_view name) {
    return std::string(name.substr(0, name.find(':')));
}

// Joins the words of the set bits in table order: overrun and framing together give "overrun,
// framing error"; bits matching no word give "line error " and the number.
std::string LineErrorText(uint32_t bits) {
    static const struct {
        uint32_t Bit;
        const char* Text;
    } kWords[] = {{platform::kLineReceiveOverflow, "receive overflow"},
                  {platform::kLineOverrun, "overrun"},
                  {platform::kLineParity, "parity error"},
                  {platform::kLineFraming, "framing error"},
                  {platform::kLineBreak, "break"}};
    std::string text;
    for (const auto& w : kWords) {
        if ((bits & w.Bit) == 0) continue;
        if (!text.empty()) text += ", ";
        text += w.Text;
    }
    return text.empty() ? "line error " + std::to_string(bits) : text;
}

std::string SystemText(uint32_t code) {
    std::string text = ErrorText(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

// Takes the driver's pending line errors; true when there were none.
bool NoLineErrors(const char* what, int32_t& inputCount) {
    // On failure inputCount is zeroed again, so callers see no bytes waiting, and IoResult is
    // stored negated so that line errors differ in sign from system error codes.
    inputCount = 0;
    const uint32_t bits = Device()->ClearErrors(inputCount);
    if (bits == 0) return true;
    AuxRelay.IoResult = -static_cast<int32_t>(bits);
    AuxDebugLog(std::string(what) + LineErrorText(bits));
    inputCount = 0;
    return false;
}

// The device's settings as the port reports them, read into a record so
// that a mode text changes only the values it names.
commands::PortParams ReportedParams(const platform::DeviceControl& dcb) {
    commands::PortParams p{};
    p.BaudRate.Set(dcb.BaudRate);
    p.ByteSize = dcb.ByteSize;
    p.StopBits = dcb.StopBits;
    p.Parity = dcb.Parity;
    p.Flags.Set(dcb.Flags);
    return p;
}

// Cases in order: a colon in the name applies its mode text over the reported settings and ignores
// stored; no colon and no stored asks the user; a stored record with baud rate 0 leaves the port
// as it is; otherwise the stored record is applied.
bool ApplyLineSettings(std::string_view name, const commands::PortParams* stored) {
    platform::DeviceControl dcb;
    if (!Device()->GetState(dcb)) return false;
    commands::PortParams chosen = stored != nullptr ? *stored : ReportedParams(dcb);
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        chosen = ReportedParams(dcb);
        commands::PString<255> ignored;
        if (!commands::ParsePortSettings(name.substr(0, colon), name.substr(colon + 1), chosen,
                                         ignored))
            return false;
    } else if (stored == nullptr) {
        // No stored settings: the user sets the port up (Cancel fails the open).
        if (!AuxRelay.Hooks.ConfigurePort(name, chosen)) return false;
    } else if (stored->BaudRate.Get() == 0) {
        return true;  // the port's own configuration
    }
    dcb.BaudRate = chosen.BaudRate.Get();
    dcb.ByteSize = chosen.ByteSize;
    dcb.Parity = chosen.Parity;
    dcb.StopBits = chosen.StopBits;
    // Only the flow-control bits come from the chosen settings; the port's other flag bits stay as
    // they were.
    dcb.Flags = (dcb.Flags & ~kFlowBits) | (chosen.Flags.Get() & kFlowBits);
    return Device()->SetState(dcb);
}

// The status row is redrawn later by whatever reads this flag.
void MarkStatusRow() {
    ReceiveLoop.StatusLineDirty = true;
}

// The port the user named (AUX-SETUP or its dialog), with the user's line
// settings: the host switches the relay but never picks the device.
bool OpenConfiguredPort() {
    // A name not of the COMn form fails without any open being tried.
    const commands::SettingsRecord& user = commands::UserSettings();
    const std::string name = user.AuxPortName.Str();
    return IsComPortName(name) && AuxOpen(name, user.AuxPortParams);
}

bool Transmit(std::string_view bytes) {
    return TransmitString(bytes, kEncodingUnchanged);
}

// Sends what the device holds to the host, logged; true when any came.
bool RelayDeviceInput() {
    // The result of Transmit is ignored; true only says bytes came from the device.
    const std::string in = AuxRead(kRelayChunk);
    if (in.empty()) return false;
    AuxDebugLog("<<< " + in);
    (void)Transmit(in);
    return true;
}

}  // namespace

// The device part must be exactly four characters: "com" in either case (OR 0x20 folds upper case)
// and a digit 1..9, so "COM1:9600" passes while "COM10" and "COM0" do not.
bool IsComPortName(std::string_view name) {
    const std::string_view device = name.substr(0, name.find(':'));
    if (device.size() != 4) return false;
    const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    return lower(device[0]) == 'c' && lower(device[1]) == 'o' && lower(device[2]) == 'm' &&
           device[3] >= '1' && device[3] <= '9';
}

// The input device is closed first, inside its own scope, so the DeviceOpen check that follows
// sees the relay device.
void ResetAuxRelay() {
    AuxCloseInput();
    if (DeviceOpen()) Device()->Close();
    AuxRelay.State = kAuxClosed;
    AuxRelay.IoResult = 0;
    AuxRelay.DebugLog.clear();
    AuxRelay.TwoWay = false;
}

// The old device is closed only when a different one replaces it; attaching the same one keeps it
// open, though State still goes back to closed.
void AttachAuxDevice(platform::SerialDevice* device) {
    if (DeviceOpen() && device != AuxRelay.Device) Device()->Close();
    AuxRelay.Device = device;
    AuxRelay.State = kAuxClosed;
}

namespace {

// Shared by the relay and input opens; the caller's scope decides which device is opened.
bool OpenDevice(std::string_view name, const commands::PortParams* params) {
    const std::string device = DeviceNameOf(name);
    AuxDebugLog("Opening AUX on " + std::string(name));
    if (Device() == nullptr) {
        // Having no device attached is logged as a file that was not found.
        AuxDebugLog("Open failed: " + SystemText(platform::kSysFileNotFound));
        return false;
    }
    // A plain name is tried first, then the same name with the device-namespace prefix.
    if (!Device()->Open(device) && !Device()->Open("\\\\.\\" + device)) {
        AuxDebugLog("Open failed: " + SystemText(Device()->LastError()));
        return false;
    }
    // A port whose settings cannot be applied is closed again, so a failed open never leaves it
    // open.
    if (!ApplyLineSettings(name, params)) {
        const uint32_t code = Device()->LastError();
        Device()->Close();
        AuxDebugLog("Open error " + std::to_string(code));
        return false;
    }
    // A device holding its flow-control line off must not stall the terminal.
    if (!Device()->SetWriteTimeout(kWriteTimeoutMs)) AuxDebugLog("SetCommTimeout error");
    AuxRelay.IoResult = 0;
    return true;
}

}  // namespace

bool AuxOpen(std::string_view name, const commands::PortParams& params) {
    return OpenDevice(name, &params);
}

// With no stored record, the line settings come from a mode text in the name or from the
// ConfigurePort hook.
bool AuxOpenInput(std::string_view name) {
    InputDeviceScope input;
    return OpenDevice(name, nullptr);
}

// IoResult is cleared first so that only this call's errors count; false when the device is not
// open or a line or read error was recorded.
bool AuxReadInput(std::string& bytes) {
    InputDeviceScope input;
    AuxRelay.IoResult = 0;
    bytes = DeviceOpen() ? AuxRead(kRelayChunk) : std::string();
    return DeviceOpen() && AuxRelay.IoResult == 0;
}

void AuxCloseInput() {
    InputDeviceScope input;
    if (DeviceOpen()) Device()->Close();
}

void AttachAuxInputDevice(platform::SerialDevice* device) {
    AuxCloseInput();
    AuxRelay.InputDevice = device;
}

// Only the relay device closes; an open input device stays open.
void AuxClose() {
    if (DeviceOpen()) Device()->Close();
    AuxRelay.State = kAuxClosed;
    AuxRelay.IoResult = 0;
    MarkStatusRow();
}

// Bytes the driver holds; pending line errors are cleared and make this 0.
int32_t AuxBytesWaiting() {
    if (!DeviceOpen()) return 0;
    int32_t count = 0;
    return NoLineErrors("Input error ", count) ? count : 0;
}

std::string AuxRead(size_t maximum) {
    const int32_t waiting = AuxBytesWaiting();
    if (waiting <= 0) return {};
    // The buffer takes the smaller of what is waiting and maximum: with 300 waiting and 255 asked,
    // 255 are read and the rest wait for the next call.
    std::string text(std::min<size_t>(static_cast<size_t>(waiting), maximum), '\0');
    const int32_t n =
        Device()->Read(reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    if (n < 0) {
        AuxRelay.IoResult = static_cast<int32_t>(Device()->LastError());
        AuxDebugLog("Input error " + SystemText(Device()->LastError()));
        return {};
    }
    // Trimmed to what Read returned, which may be fewer than were reported waiting.
    text.resize(static_cast<size_t>(n));
    return text;
}

bool AuxWrite(std::string_view text) {
    if (!DeviceOpen()) {
        AuxRelay.IoResult = static_cast<int32_t>(platform::kSysInvalidHandle);
        AuxDebugLog("Output error " + SystemText(platform::kSysInvalidHandle));
        return false;
    }
    int32_t waiting = 0;
    // Pending line errors fail the write before any byte is sent.
    if (!NoLineErrors("Output error ", waiting)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t done = 0;
    // A device that takes nothing for the whole write time-out fails the write.
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    // Each partial write moves the deadline forward; a write that takes nothing waits up to 100 ms
    // for room; a negative count stops the loop at once.
    while (done < text.size()) {
        const int32_t n = Device()->Write(bytes + done, static_cast<int32_t>(text.size() - done));
        if (n < 0) break;
        if (n > 0) {
            done += static_cast<size_t>(n);
            deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
            continue;
        }
        if (Clock::now() >= deadline) break;
        Device()->WaitWritable(100);
    }
    if (done == text.size()) return true;
    const uint32_t code = Device()->LastError();
    // A time-out with no system error is stored as -1.
    AuxRelay.IoResult = code != 0 ? static_cast<int32_t>(code) : -1;
    AuxDebugLog("Output error " + (code != 0 ? SystemText(code) : std::string("time-out")));
    return false;
}

// Does nothing unless AuxDebug is set; bytes below 32 are shown as bracketed hex, so ESC becomes
// "[1B".
void AuxDebugLog(std::string_view text) {
    if (!Settings.AuxDebug) return;
    static const char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size() + 2);
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 32) {
            line += '[';
            line += kHex[b >> 4];
            line += kHex[b & 15];
            line += ']';
        } else {
            line += c;
        }
    }
    line += "\r\n";
    std::string& log = AuxRelay.DebugLog;
    log += line;
    if (log.size() > kAuxDebugLogLimit) {
        // Whole lines go from the start; a single line longer than the cap keeps its end.
        size_t cut = log.size() - kAuxDebugLogLimit;
        // With the log 10 bytes over the cap, the cut starts at 10 and moves to just past the next
        // CRLF, unless that CRLF ends the log, in which case the cut stays mid-line.
        const size_t lineEnd = log.find("\r\n", cut);
        if (lineEnd != std::string::npos && lineEnd + 2 < log.size()) cut = lineEnd + 2;
        log.erase(0, cut);
    }
    AuxRelay.Hooks.DebugLogChanged();
}

void ClearAuxDebugLog() {
    AuxRelay.DebugLog.clear();
}

// Returns at once when two-way mode is already running, so the operation cannot nest.
void RunAuxMode() {
    if (AuxRelay.TwoWay) return;
    PassthroughMatcher matcher;
    matcher.End = FamilySequence(OpAuxInputPause);
    const std::string_view started = TermExecutor.SequenceText.view();
    // The restart byte is the first byte of the sequence now being executed, or ESC when none is
    // recorded.
    matcher.RestartByte = started.empty() ? 0x1B : static_cast<uint8_t>(started[0]);
    Settings.AuxEnabled = 1;
    AuxDebugLog("Into 2-way AUX mode");
    uint8_t& state = AuxRelay.State;
    if (state == kAuxPaused) {
        state = kAuxRelaying;
    } else if (state == kAuxClosed) {
        // A closed port gets one open attempt here; a failed open makes the state invalid.
        state = OpenConfiguredPort() ? kAuxRelaying : kAuxInvalid;
    }
    if (state == kAuxInvalid) AuxDebugLog("AUX device is invalid");
    MarkStatusRow();
    AuxRelay.TwoWay = true;
    HostInput& host = HostIn();
    const bool sevenBit = !EightBitFamily();
    std::string out;
    bool done = false;
    while (!done) {
        PollKeyboard(false);
        if (Keyboard.AbortRequested) {
            Keyboard.AbortRequested = false;
            done = true;
        }
        bool idle = true;
        if (!Settings.AuxEnabled || state == kAuxInvalid) {
            // Keys are handed to ProcessKeyboard only while the device is not relaying.
            if (!Keyboard.KeyRing.Empty()) ProcessKeyboard();
        } else if (RelayDeviceInput()) {
            idle = false;
        }
        host.Poll();
        // Once done is set no more host bytes are taken, so those left wait for the normal receive
        // loop.
        const int b = done || !host.Ready(0) ? kNoHostByte : host.Read(sevenBit, false);
        // No end sequence can come once the connection is gone, and none is waited for once
        // the program is asked to end.
        if (b == kNoHostByte && (AuxRelay.Hooks.ConnectionLost() || SessionEnding())) done = true;
        if (b != kNoHostByte) {
            idle = false;
            const auto c = static_cast<uint8_t>(b);
            switch (matcher.Feed(c, out)) {
                case PassthroughMatcher::Step::Done:
                    done = true;
                    break;
                case PassthroughMatcher::Step::Outside:
                    out += static_cast<char>(c);
                    // A run of printable bytes (0x20..0x7E) is taken at once, never past
                    // kGatherLimit in all.
                    if (out.size() < kGatherLimit) {
                        uint8_t run[kGatherLimit];
                        const uint32_t n = host.ReadRun(
                            run, static_cast<uint32_t>(kGatherLimit - out.size()), 0x20, 0x7E);
                        out.append(reinterpret_cast<const char*>(run), n);
                    }
                    break;
                default:
                    break;
            }
        }
        // Gathered bytes go to the device when the host has no byte ready, when they have grown
        // past the limit, or when the loop ends.
        if (!out.empty() && (b == kNoHostByte || out.size() > kGatherLimit || done)) {
            AuxDebugLog(">>> " + out);
            (void)AuxWrite(out);
            out.clear();
        }
        if (idle && !done) Keyboard.Hooks.WaitForMessage();
    }
    AuxRelay.TwoWay = false;
    // A device that never opened stays invalid, so that the input relay does
    // not poll a closed port.
    if (state != kAuxInvalid) state = kAuxPaused;
    MarkStatusRow();
    AuxDebugLog("Out of AUX mode");
}

// Opens the configured port on the first call after a close; an invalid state stays invalid, so no
// further opens are tried. True only when device bytes were relayed.
bool ServeAuxInput() {
    if (!Settings.AuxEnabled) return false;
    uint8_t& state = AuxRelay.State;
    if (state == kAuxClosed) {
        if (OpenConfiguredPort()) {
            state = kAuxRelaying;
        } else {
            state = kAuxInvalid;
            AuxDebugLog("AUX failed");
        }
        MarkStatusRow();
    }
    return state == kAuxRelaying && RelayDeviceInput();
}

namespace {

void AuxModeOnOp(TermOp, const TermOpParams&) {
    RunAuxMode();
}

// Only a relaying state pauses; the log line is written in every case.
void AuxInputPauseOp(TermOp, const TermOpParams&) {
    if (AuxRelay.State == kAuxRelaying) {
        AuxRelay.State = kAuxPaused;
        MarkStatusRow();
    }
    AuxDebugLog("Out of AUX mode");
}

// AUX is enabled even from a closed state, which ServeAuxInput then opens on its next call.
void AuxInputResumeOp(TermOp, const TermOpParams&) {
    Settings.AuxEnabled = 1;
    if (AuxRelay.State == kAuxPaused) {
        AuxRelay.State = kAuxRelaying;
        MarkStatusRow();
    }
    AuxDebugLog("Into AUX input mode");
}

// Which local device the relay opens is the user's to say: the host's choice
// of port and rate is logged and left at that.
void AuxSelectPortOp(TermOp, const TermOpParams& p) {
    // p[1] is logged as the COM number the host asked for; nothing here acts on it.
    AuxDebugLog("AUX port COM" + std::to_string(p[1]) + " asked by the host: the port stays " +
                commands::UserSettings().AuxPortName.Str());
}

}  // namespace

// A static table, so the span stays valid after the call.
std::span<const TermOpBinding> AuxRelayOperationBindings() {
    static const TermOpBinding kBindings[] = {
        {OpAuxModeOn, AuxModeOnOp},
        {OpAuxInputPause, AuxInputPauseOp},
        {OpAuxInputResume, AuxInputResumeOp},
        {OpAuxSelectPort, AuxSelectPortOp},
    };
    return kBindings;
}

void RegisterAuxRelayOperations() {
    for (const TermOpBinding& b : AuxRelayOperationBindings()) RegisterTermOp(b.Op, b.Handler);
}

}  // namespace emulation
