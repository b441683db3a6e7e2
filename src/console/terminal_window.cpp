/*
 * Gives the rest of the program its view of the terminal window: its title, its close-down and end
 * of process, requests from other programs, window placement and routing of menu commands. Each
 * window operation goes through the function pointers in WindowSeam, which the platform installs
 * through SetTerminalWindowSeam; an unset pointer makes that step a no-op. State shared with the
 * platform and other units lives in the global TerminalWindowUnit. Process endings all funnel
 * through the local EndProcess, so the platform's close-down runs before the exit chain.
 */
#include "console/terminal_window.h"

#include <algorithm>
#include <cstdlib>

#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/console_neighbours.h"
#include "console/exit_chain.h"
#include "console/messages.h"
#include "console/screen_buffer.h"

namespace console {

TerminalWindowUnitState TerminalWindowUnit;

// Restores every field to its declared default, including the banner and the code pages, not just
// the title fields.
void ResetTerminalWindowUnit() {
    TerminalWindowUnit = TerminalWindowUnitState{};
}

namespace {

// All null until SetTerminalWindowSeam installs the platform's operations; every call below checks
// its pointer first.
TerminalWindowSeam WindowSeam;

constexpr size_t kMaxTitle = 79;
constexpr size_t kMaxBanner = 20;
constexpr int16_t kUnsetRectValue = -32768;
constexpr uint32_t kStyleSysMenu = 0x00080000;
constexpr uint32_t kStyleMinimizeBox = 0x00020000;
constexpr uint32_t kStyleMaximizeBox = 0x00010000;

// Settings and connection texts are ANSI bytes.
std::u16string FromAnsi(std::string_view text) {
    // The buffer is sized one unit per input byte and then shrunk to the count the converter
    // reports; a negative or zero count gives an empty string.
    std::u16string out(text.size(), u'\0');
    int32_t n =
        ConsoleScreen.Converter.Decode(0, false, reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<int32_t>(text.size()), out.data());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string_view FileNamePart(std::string_view path) {
    // A drive colon counts as a separator too, so "C:\dir\x.ini" and "C:x.ini" both give "x.ini".
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void EndProcess(int status) {
    // The installed EndProcess runs first. Only if it returns, or none is installed, do the exit
    // chain and std::exit end the process.
    if (WindowSeam.EndProcess) WindowSeam.EndProcess(status);
    RunExitChain(status);
    std::exit(status);
}

}  // namespace

TerminalWindowSeam SetTerminalWindowSeam(const TerminalWindowSeam& seam) {
    // The old seam is handed back so a caller can put it back later.
    TerminalWindowSeam previous = WindowSeam;
    WindowSeam = seam;
    return previous;
}

void EnsureTerminalWindow() {
    if (WindowSeam.EnsureTerminalWindow) WindowSeam.EnsureTerminalWindow();
}

void CloseTerminalWindow() {
    // FinishTerminalWindow is preferred; DestroyTerminalWindow is used only when no finish step is
    // installed.
    if (WindowSeam.FinishTerminalWindow)
        WindowSeam.FinishTerminalWindow();
    else if (WindowSeam.DestroyTerminalWindow)
        WindowSeam.DestroyTerminalWindow();
    EndProcess(0);
}

void HaltProgram() {
    // The connection is shut before the process ends, so status 255 never leaves it open.
    connections::CommShutdown();
    EndProcess(255);
}

void PumpWindowMessages() {
    if (WindowSeam.PumpWindowMessages) WindowSeam.PumpWindowMessages();
}

// Sources are tried in a fixed order and the first one that applies wins: a host-set title, the
// WindowTitle setting, "not connected", the connected host's name for methods other than serial
// and modem, the loaded settings file's name, then the bare banner. For example, a serial link
// with "C:\cfg\a.ini" loaded gives the banner, "-  ", then "a.ini".
std::u16string BuildWindowTitle() {
    const auto& settings = commands::Settings;
    const std::u16string& banner = TerminalWindowUnit.TitleBanner;
    std::u16string title;
    if (!TerminalWindowUnit.HostTitle.empty()) {
        title = TerminalWindowUnit.HostTitle;
    } else if (settings.WindowTitle.Length() != 0) {
        title = FromAnsi(settings.WindowTitle.View());
    } else if (!connections::CommIsOpen()) {
        title = banner + GetMessageW(kMsgNotConnected, false);
    } else if (settings.CommMethod != connections::CommMethodSerial &&
               settings.CommMethod != connections::CommMethodModem) {
        title = banner + u"-  " + FromAnsi(connections::CommConnectedHostName());
    } else if (commands::SettingsFile.SettingsLoaded &&
               !commands::SettingsFile.SettingsFileName.empty()) {
        title = banner + u"-  " + FromAnsi(FileNamePart(commands::SettingsFile.SettingsFileName));
    } else {
        title = banner;
    }
    // The cut is in UTF-16 units and applies to every source, a host title included.
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    return title;
}

void UpdateWindowTitle() {
    // The title is stored even when no window can show it, so CurrentWindowTitle is always the
    // last one built.
    TerminalWindowUnit.CurrentWindowTitle = BuildWindowTitle();
    if (WindowSeam.ShowWindowTitle)
        WindowSeam.ShowWindowTitle(TerminalWindowUnit.CurrentWindowTitle);
}

void InitTitleBanner() {
    std::u16string banner = GetMessageW(kMsgTitleBanner, false);
    // An empty message keeps the current banner; a longer one keeps its first 20 units.
    if (!banner.empty()) TerminalWindowUnit.TitleBanner = banner.substr(0, kMaxBanner);
}

std::string HelpFilePath(std::string_view programPath) {
    size_t slash = programPath.find_last_of("\\/:");
    if (slash == std::string_view::npos) return "???";
    std::string name = GetMessageText(kMsgHelpFile, false);
    // Only the name counts: the help file is read from the program's folder,
    // whatever folder a replaced message may name.
    if (const size_t cut = name.find_last_of("\\/:"); cut != std::string::npos) name.erase(0, cut + 1);
    if (name.empty()) name = "Vovuziva.hlp";
    // The program's folder keeps its trailing separator: "C:\prog\vv.exe" gives "C:\prog\"
    // followed by the help file name.
    return std::string(programPath.substr(0, slash + 1)) + name;
}

int64_t CommRequestMessage(uint32_t function, int64_t argument) {
    // The flag is set on every call, even for an unknown function; only function 99 clears it.
    TerminalWindowUnit.CommRequestActive = true;
    auto lastError = [] {
        // The error is read as 16 bits and widened without sign, so it always lands in 0..65535.
        return static_cast<int64_t>(static_cast<uint16_t>(connections::CommLastError()));
    };
    switch (function) {
        case 1:
            return connections::CommSendByte(static_cast<uint8_t>(argument)) ? 1 : 0;
        case 3:
            connections::CommSendBreak();
            return 1;
        case 4:
            return connections::CommReadChar(false, false) & 0xFF;
        case 5:
            return connections::CommBytesWaiting();
        case 6:
            return connections::CommInputReady(static_cast<uint32_t>(argument)) ? 1 : 0;
        case 7:
            return lastError();
        case 8: {
            int64_t error = lastError();
            connections::CommClearLastError();
            return error;
        }
        case 9: {
            // The result packs the error into bits 16 and up, sets bit 8 when a byte arrived, and
            // puts the byte in the low 8 bits. With no error and 0x41 received, it is 0x141; with
            // nothing waiting it is just the error part.
            int64_t high = lastError() << 16;
            if (!connections::CommInputReady(0)) return high;
            int b = connections::CommReadChar(false, false);
            if (b == connections::CommNothingReceived) return high;
            return high | 0x100 | b;
        }
        case 99:
            TerminalWindowUnit.CommRequestActive = false;
            return 1;
        default:
            return -1;
    }
}

bool WindowCloseRequested(bool menuHasExit) {
    // Quitting needs both the Exit item and a non-zero AllowQuit; otherwise the message box shows
    // and the close is refused.
    if (!menuHasExit || commands::Settings.AllowQuit == 0) {
        Neighbours.MessageBox(GetMessageText(kMsgFunctionDisabled, false));
        return false;
    }
    return commands::ConfirmSaveSettings(true);
}

bool EndSessionAllowed() {
    return commands::ConfirmSaveSettings(true);
}

uint32_t TerminalWindowStyle(uint32_t setting, bool& closeGreyed) {
    closeGreyed = false;
    // The system menu is added only when a box is asked for without it. For example,
    // kStyleMinimizeBox alone gives kStyleMinimizeBox | kStyleSysMenu with closeGreyed set.
    if ((setting & (kStyleMinimizeBox | kStyleMaximizeBox)) && !(setting & kStyleSysMenu)) {
        setting |= kStyleSysMenu;
        closeGreyed = true;
    }
    return setting;
}

void InitialWindowPlacement(int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
    // All four outputs start as defaults, so callers get defined values even when TrackWindow is
    // off.
    left = top = width = height = kUseDefaultPosition;
    const auto& settings = commands::Settings;
    if (!settings.TrackWindow) return;
    auto value = [](const commands::Le16& word) {
        int16_t v = word.GetSigned();
        // The stored unset mark maps to the system default, not to a coordinate.
        return v == kUnsetRectValue ? kUseDefaultPosition : static_cast<int32_t>(v);
    };
    // Only the 80-column rectangle is read here, whatever the current column mode.
    left = value(settings.WindowRect80[0]);
    top = value(settings.WindowRect80[1]);
    width = value(settings.WindowRect80[2]);
    height = value(settings.WindowRect80[3]);
    // A size that cannot be a window's is left to the system.
    if (width != kUseDefaultPosition && width <= 0) width = kUseDefaultPosition;
    if (height != kUseDefaultPosition && height <= 0) height = kUseDefaultPosition;
}

void TrackWindowRect(int32_t left, int32_t top, int32_t width, int32_t height) {
    auto& settings = commands::Settings;
    if (!settings.TrackWindow) return;
    // More than 80 columns selects the wide rectangle; 80 or fewer selects the 80-column one.
    auto& rect = ConsoleScreen.Cols > 80 ? settings.WindowRectWide : settings.WindowRect80;
    const int32_t values[4] = {left, top, width, height};
    for (int i = 0; i < 4; ++i) {
        // The record keeps 16-bit values; 0x8000 stays the "unset" mark.
        int32_t v = std::clamp(values[i], -32767, 32767);
        rect[i].SetSigned(static_cast<int16_t>(v));
    }
}

MenuCommandDecision RouteMenuCommand(const MenuCommandInput& in) {
    MenuCommandDecision d;
    // Help mode lasts for one command only. Ids above 999 are divided by 10 for the help context:
    // 1234 gives 123, 115 stays 115.
    if (TerminalWindowUnit.HelpMode) {
        TerminalWindowUnit.HelpMode = false;
        d.Route = MenuCommandRoute::OpenHelp;
        d.HelpContext = in.Id > 999 ? in.Id / 10u : in.Id;
        return d;
    }
    // A missing MacroExists callback means no macro exists for any key.
    auto macro = [&](uint16_t key) { return in.MacroExists && in.MacroExists(key); };
    // This route is the fallback for the Alt and Insert branches when no macro claims the key.
    d.Route = in.MenuHasItem ? MenuCommandRoute::RunItem : MenuCommandRoute::Ignore;
    // Commands not coming from an accelerator always run the item, even when MenuHasItem is false.
    if (!in.FromAccelerator) {
        d.Route = MenuCommandRoute::RunItem;
        return d;
    }
    if (in.AltHeld) {
        // The digit row's scan codes stand for Alt+1.. as the key codes have them.
        uint16_t scan = in.LastKeyScan < 14 ? in.LastKeyScan + 118 : in.LastKeyScan;
        // The macro key is 256 plus the scan code. The Insert branch below follows the same rule:
        // 402 is 256 + 146 and 450 is 256 + 194.
        if (macro(256 + scan)) {
            d.Route = MenuCommandRoute::QueueKey;
            d.Key = scan;
        }
        return d;
    }
    if (in.LastKeyInsert) {
        // Ctrl is checked before Shift, so Ctrl+Shift+Insert only looks for the Ctrl macro.
        if (in.CtrlHeld && macro(402)) {
            d.Route = MenuCommandRoute::QueueKey;
            d.Key = 146;
        } else if (in.ShiftHeld && macro(450)) {
            d.Route = MenuCommandRoute::QueueKey;
            d.Key = 194;
        }
        return d;
    }
    // Any other accelerator runs the item without checking MenuHasItem.
    d.Route = MenuCommandRoute::RunItem;
    return d;
}

}  // namespace console
