/*
 * Lets the port prompt run the system's serial-configuration dialog for a named port.
 * InstallPortDialogWin32 keeps the owner callback and fills PortPrompt.ConfigureSerialPort; that
 * hook writes the stored parameters into the port's control block, runs the dialog, and copies the
 * block back into the parameters only after OK.
 */
#include "ui/win32/port_dialog_win32.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "commands/settings_record.h"
#include "ui/text_prompts.h"

namespace ui {

namespace {

// Stays null until InstallPortDialogWin32 runs, and then the dialog has no owner window.
HWND (*ownerOf)() = nullptr;

// The five values the settings keep live in the device control block's
// fields and in its bit-field word (the flags after the rate).
constexpr size_t kDcbFlagsOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);

// The flag bits are bit fields, which cannot be addressed, so the whole word is copied as raw
// bytes.
uint32_t FlagsOf(const DCB& dcb) {
    uint32_t flags;
    std::memcpy(&flags, reinterpret_cast<const char*>(&dcb) + kDcbFlagsOffset, sizeof flags);
    return flags;
}

void SetFlags(DCB& dcb, uint32_t flags) {
    std::memcpy(reinterpret_cast<char*>(&dcb) + kDcbFlagsOffset, &flags, sizeof flags);
}

bool ConfigureSerialPort(std::string_view port, commands::PortParams& params) {
    const std::string name(port);
    COMMCONFIG config{};
    config.dwSize = sizeof config;
    DWORD size = sizeof config;
    // A port with no default configuration starts from a zeroed one, which the stored parameters
    // then fill.
    if (!GetDefaultCommConfigA(name.c_str(), &config, &size)) {
        config = COMMCONFIG{};
        config.dwSize = sizeof config;
        config.wVersion = 1;
    }
    DCB& dcb = config.dcb;
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = params.BaudRate.Get();
    dcb.ByteSize = params.ByteSize;
    dcb.StopBits = params.StopBits;
    dcb.Parity = params.Parity;
    SetFlags(dcb, params.Flags.Get());
    // Cancel or failure returns false and leaves params as they were.
    if (!CommConfigDialogA(name.c_str(), ownerOf != nullptr ? ownerOf() : nullptr, &config))
        return false;
    params.BaudRate.Set(dcb.BaudRate);
    params.ByteSize = dcb.ByteSize;
    params.StopBits = dcb.StopBits;
    params.Parity = dcb.Parity;
    params.Flags.Set(FlagsOf(dcb));
    return true;
}

}  // namespace

void InstallPortDialogWin32(HWND (*owner)()) {
    ownerOf = owner;
    PortPrompt.ConfigureSerialPort = ConfigureSerialPort;
}

}  // namespace ui
