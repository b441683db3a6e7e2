#include "app/outside_wiring.h"

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/console_screens.h"
#include "commands/dde_client.h"
#include "commands/host_files.h"
#include "commands/media_player.h"
#include "commands/shell_launch.h"
#include "commands/text_console.h"
#include "connections/comm_interface.h"
#include "console/key_names.h"
#include "console/status_line.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/keys_file.h"
#include "emulation/input/line_editor.h"
#include "emulation/input/macros.h"
#include "emulation/input/screen_menu.h"
#include "emulation/main_routine.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/session_services.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/term_types.h"
#include "printing/markup/print_markup.h"
#include "printing/print_interface.h"

namespace app {

namespace {

std::vector<commands::KeyListEntry> FamilyKeys() {
    std::vector<commands::KeyListEntry> list;
    const auto* family = emulation::EmulatorState.CurrentTermFamily;
    if (family == nullptr) return list;
    for (size_t i = 0; i < family->KeyCount && i < emulation::kFamilyKeySlots; ++i) {
        const auto& k = family->Keys[i];
        list.push_back({commands::WideToUtf8(console::KeyCodeToName(k.KeyCode)),
                        std::string(reinterpret_cast<const char*>(k.Text.Bytes), k.Text.Length)});
    }
    return list;
}

std::vector<commands::KeyListEntry> DefinedKeys() {
    std::vector<commands::KeyListEntry> list;
    const auto& set = emulation::Macros.Sets[emulation::Macros.CurrentSet & 1];
    for (const auto& [order, nodes] : set) {
        if (nodes.empty()) continue;
        const auto& m = nodes.front();
        std::string name = m.Key >= 32 && m.Key <= 254
                               ? std::string(1, static_cast<char>(m.Key))
                               : commands::WideToUtf8(console::KeyCodeToName(m.Key));
        list.push_back({name, m.Text});
    }
    return list;
}

std::string WaitingBytes() {
    const auto& ring = connections::CommReceiveRing();
    std::string bytes;
    for (int32_t i = ring.read; i != ring.write; i = (i + 1) & connections::ReceiveRing::kMask)
        bytes.push_back(static_cast<char>(ring.storage[i]));
    return bytes;
}

}  // namespace

void WireOutsideCommands() {
    auto& t = commands::TextConsolePort;
    t = commands::NullTextConsoleHooks();
    t.SetPrintBasePath = printing::SetPrintBasePath;
    t.ShowStatusMessage = [](std::string_view text) {
        emulation::KeysFileServices.ShowStatusMessage(text);
    };
    t.EditLine = [](int32_t width) {
        return emulation::EditLine(false, true, width).Text;
    };
    t.GetKey = [] {
        return static_cast<uint16_t>(emulation::GetKeyChar(true, false).Code & 0x7FFF);
    };
    t.TerminalTypeName = [] {
        const auto* type = emulation::EmulatorState.CurrentTermType;
        return std::string(type == nullptr || type->Name == nullptr ? "" : type->Name);
    };
    t.SystemKeys = FamilyKeys;
    t.UserKeys = DefinedKeys;
    t.WaitingBytes = WaitingBytes;
    t.BoldFamily = [] {
        const auto* family = emulation::EmulatorState.CurrentTermFamily;
        return family == &emulation::FamilyVt220;
    };
    t.ConvertScreenAttributes = [](bool) { console::RefreshStatusAttrs(); };
    t.PrintText = [](std::string_view bytes, uint8_t form) {
        return printing::PrintString(bytes, form, false, false);
    };
    t.PollKeyboard = [] { emulation::PollKeyboard(false); };
    t.CaptureWaiting = [] {
        const auto& f = commands::HostFiles;
        size_t bytes = f.CaptureBuffer.size();
        for (const std::string& block : f.CaptureBlocks) bytes += block.size();
        return static_cast<uint32_t>(bytes);
    };
    t.ExitRequested = [] { return emulation::MainRoutine.ExitCode != emulation::ExitRun; };
    t.MenuSelect = [](int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t columns,
                      int32_t itemWidth, int32_t itemOffset, bool pageKeys, std::string& choice) {
        emulation::ScreenMenuLayout layout;
        layout.Left = left;
        layout.Right = right;
        layout.Top = top;
        layout.Bottom = bottom;
        layout.Columns = columns;
        layout.ItemWidth = itemWidth;
        layout.ItemOffset = itemOffset;
        layout.ChoiceCapacity = 80;
        layout.PageKeysReturn = pageKeys;
        return emulation::ScreenMenuSelect(layout, choice);
    };

    auto& s = commands::CommandServices;
    s.ShowConsoleScreen = commands::ShowConsoleScreen;
    s.SetTabStopsFromLine = commands::SetTabStops;
    s.CalculatorPrompt = commands::CalculatorPrompt;
    s.RegisterTelnetHandler = commands::RegisterTelnetHandler;

    emulation::Services.DdeClientShutdown = commands::DdeClientShutdown;
    emulation::Services.PlayMedia = [](std::string_view name) {
        commands::PlayMedia(name, commands::NoPlacement, 0, 0, 0, false);
    };
}

}  // namespace app
