// What loading and saving the settings call of the other units, as the
// program fills it.
#include "app/startup_wiring.h"

#include <algorithm>
#include <string>

#include "commands/console_screens.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/startup_services.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/download_folder.h"
#include "console/screen_buffer.h"
#include "console/status_line.h"
#include "emulation/channels/capture.h"
#include "emulation/command_line.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/parser/recogniser.h"
#include "emulation/receive_loop.h"
#include "emulation/operations/screen_pages.h"
#include "emulation/types/term_types.h"

namespace app {
using commands::StartupServiceTable;
using commands::TermTypeKeys;

namespace {

TermTypeKeys TermTypeKeysOf(std::string_view name) {
    const emulation::TermTypeEntry* entry = emulation::FindTermType(name);
    if (entry == nullptr) return {};
    return {true, entry->DefaultKeysFile != nullptr,
            entry->DefaultKeysFile ? entry->DefaultKeysFile : ""};
}

void ReadLiveColorMap(uint16_t map[16]) {
    std::copy_n(console::ConsoleLayer.AttrColorMap.begin(), 16, map);
}

// The console draws the colour map's words in the attribute mode the
// settings keep, so the two agree from the start.
void UseStoredAttributeMode() {
    console::SetAttributeMode(commands::Settings.AttrUnderlineMode);
}

void ApplyColorsToConsole(const uint16_t map[16], const uint32_t palette[16]) {
    UseStoredAttributeMode();
    std::copy_n(map, 16, console::ConsoleLayer.AttrColorMap.begin());
    console::RefreshStatusAttrs();
    for (size_t i = 0; i < 16; ++i) {
        // A Windows colour value: red + 256 x green + 65536 x blue.
        console::ConsoleScreen.ScreenPalette[i] = {static_cast<uint8_t>(palette[i]),
                                                   static_cast<uint8_t>(palette[i] >> 8),
                                                   static_cast<uint8_t>(palette[i] >> 16)};
    }
}

void UseMonochromeColorMap() {
    UseStoredAttributeMode();
    std::copy_n(commands::MonochromeColorMap, 16, console::ConsoleLayer.AttrColorMap.begin());
    console::RefreshStatusAttrs();
}

// Start-up runs after the settings file (and with it the keys file) was
// read: the key definitions stay, only what a session builds up is cleared.
void InitRuntimeGlobals(bool gauge, std::string_view currentFolder) {
    auto& r = emulation::ReceiveLoop;
    emulation::Keyboard.KeyRing.Clear();
    r.KeyboardEnabled = true;
    r.KeyboardLocked = false;
    commands::HostFiles.CaptureMode = 0;
    emulation::CaptureModeChanged();
    r.AutoLoginState = 0;
    auto& in = commands::Interpreter;
    in.ErrorKey = 0;
    in.FunctionReply = "";
    in.PendingInput = "";
    in.PendingSendText.clear();
    emulation::SeqBuffer.clear();
    emulation::Macros.Frames.assign(1, emulation::MacroFrame{});
    if (gauge) r.StatusLineDirty = true;
    commands::TextConsole.CurrentDirText = std::string(currentFolder.substr(0, 120));
    // No wait-for text is pending: its deadline lies past every tick.
    r.WaitForDeadline = 0x7FFFFFFF;
}

int ConsoleColumns() {
    return console::ConsoleScreen.Cols;
}
int ConsoleRows() {
    return console::ConsoleScreen.Rows;
}
void ResetConsoleView() {
    console::ConsoleLayer.CaretHold = 0;
    console::TermScreenRing.ViewLeftColumn = 0;
}

}  // namespace

StartupServiceTable ProgramStartupServices() {
    // The keys file, macros and error key are the macro unit's to install.
    StartupServiceTable t = commands::NullStartupServices();
    t.UseMonochromeColorMap = UseMonochromeColorMap;
    t.InitRuntimeGlobals = InitRuntimeGlobals;
    t.FindTermType = TermTypeKeysOf;
    t.IsUsableFile = emulation::IsUsableFile;
    t.ReadColorMap = ReadLiveColorMap;
    t.ApplyLoadedColors = ApplyColorsToConsole;
    t.ConsoleColumns = ConsoleColumns;
    t.ConsoleRows = ConsoleRows;
    t.ResetConsoleView = ResetConsoleView;
    t.CurrentScreenPage = [] { return static_cast<int>(emulation::ScreenPages.CurrentPage); };
    return t;
}

namespace {

std::string SettingsFileInUse() {
    return commands::SettingsFile.SettingsFileName;
}

}  // namespace

void ComposeStartupServices() {
    commands::StartupServices = ProgramStartupServices();
    // What the program loads by itself is kept apart from what a host writes.
    console::LoadedFiles = {.SettingsFile = SettingsFileInUse, .KeysFile = commands::KeysFilePath};
}

}  // namespace app
