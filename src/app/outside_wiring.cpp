/*
 * Fills the text console's hook table, the script dialog, a few command services and two emulation
 * services with functions of the program. WireOutsideCommands first resets the text console hooks
 * to their null versions, so a hook it does not set keeps the null behaviour. The helpers read the
 * current terminal family's key table, the current macro set and the receive ring without changing
 * them. AskScriptRun and ChooseScriptProcedure drive the prompt and list dialogs through the
 * shared prompt fields and the pending-command buffer. No state of its own is kept.
 */
#include "app/outside_wiring.h"

#include <algorithm>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/console_screens.h"
#include "commands/dde_client.h"
#include "commands/host_files.h"
#include "commands/media_player.h"
#include "commands/script_runner.h"
#include "commands/settings_file.h"
#include "commands/shell_launch.h"
#include "commands/text_console.h"
#include "connections/comm_interface.h"
#include "console/key_input.h"
#include "console/key_names.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "console/status_line.h"
#include "console/terminal_window.h"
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
#include "ui/dialogs/small_dialogs.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/text_prompts.h"

namespace app {

namespace {

std::vector<commands::KeyListEntry> FamilyKeys() {
    std::vector<commands::KeyListEntry> list;
    const auto* family = emulation::EmulatorState.CurrentTermFamily;
    // Without a current family the list is empty.
    if (family == nullptr) return list;
    // The loop stops at the family's KeyCount or at the fixed slot count, whichever is smaller.
    for (size_t i = 0; i < family->KeyCount && i < emulation::kFamilyKeySlots; ++i) {
        const auto& k = family->Keys[i];
        list.push_back({commands::WideToUtf8(console::KeyCodeToName(k.KeyCode)),
                        std::string(reinterpret_cast<const char*>(k.Text.Bytes), k.Text.Length)});
    }
    return list;
}

std::vector<commands::KeyListEntry> DefinedKeys() {
    std::vector<commands::KeyListEntry> list;
    // Only the low bit of CurrentSet is used, so it picks one of two sets; a CurrentSet of 3 reads
    // set 1.
    const auto& set = emulation::Macros.Sets[emulation::Macros.CurrentSet & 1];
    for (const auto& [order, nodes] : set) {
        if (nodes.empty()) continue;
        const auto& m = nodes.front();
        // Keys 32 to 254 are named by their character, so key 65 gives "A"; any other key is named
        // by its key name.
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
    // Copies from the read index to the write index, wrapping with kMask, and does not move the
    // read index, so the bytes stay in the ring; equal indices give an empty string.
    for (int32_t i = ring.read; i != ring.write; i = (i + 1) & connections::ReceiveRing::kMask)
        bytes.push_back(static_cast<char>(ring.storage[i]));
    return bytes;
}

// The script runner's questions: the file (its language by its extension,
// no time limit), then the procedure from the list dialog.
bool AskScriptRun(std::u16string& file, int32_t& language, int32_t& timeOut) {
    // An empty file name falls back to the demo script in the program folder's script folder.
    if (file.empty())
        file = commands::Utf8ToWide(commands::SettingsFile.ProgramFolder + "script\\demo.vbs");
    std::u16string typed = file;
    // Cancelling or entering an empty answer returns false and leaves file as it stood, possibly
    // the default.
    if (!ui::StringInputPrompt(u"SCRIPT", u"Script File", typed, file) || typed.empty())
        return false;
    file = typed;
    // The extension starts at the last dot; with no dot it is empty and the language becomes 0.
    std::u16string ext = file.substr(
        file.find_last_of(u'.') == std::u16string::npos ? file.size() : file.find_last_of(u'.'));
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    // After lowercasing, ".JS" gives 1, ".pl" gives 2, and any other extension, ".vbs" included,
    // gives 0.
    language = ext == u".js" ? 1 : ext == u".pl" ? 2 : 0;
    timeOut = 0;
    return true;
}

std::string ProcedureLine(const platform::ScriptProcedure& p) {
    // For example "Function Foo (2)". The same text fills the list and is matched against the
    // answer, so the two must be built alike.
    return std::string(p.HasReturnValue ? "Function " : "Sub ") + commands::WideToUtf8(p.Name) +
           " (" + std::to_string(p.NumArgs) + ")";
}

int32_t ChooseScriptProcedure(const std::vector<platform::ScriptProcedure>& list) {
    // The caption is cut to 50 bytes; the first procedure's line is preselected.
    ui::textPrompts.PromptCaption = console::GetMessageText(15109, true).substr(0, 50);
    ui::textPrompts.PromptLabel = console::GetMessageText(15108, true);
    ui::SmallDialogs.ListBoxLines.clear();
    for (const auto& p : list) ui::SmallDialogs.ListBoxLines.push_back(ProcedureLine(p));
    ui::textPrompts.PromptText =
        ui::SmallDialogs.ListBoxLines.empty() ? std::string() : ui::SmallDialogs.ListBoxLines[0];
    const int result = ui::MenuServices.RunDialog("LISTBOX");
    const std::string chosen = ui::MenuDispatch.PendingCommand;
    ui::MenuDispatch.PendingCommand.clear();
    ui::SmallDialogs.ListBoxLines.clear();
    // Any result other than 1 means no procedure was chosen.
    if (result != 1) return -1;
    // The answer maps back to the first procedure with the same line, so two procedures with
    // identical lines both give the first one's index; no match gives -1.
    for (size_t i = 0; i < list.size(); ++i)
        if (ProcedureLine(list[i]) == chosen) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

void WireOutsideCommands() {
    auto& t = commands::TextConsolePort;
    t = commands::NullTextConsoleHooks();
    t.SetPrintBasePath = printing::SetPrintBasePath;
    t.ShowStatusMessage = [](std::string_view text) {
        emulation::KeysFileServices.ShowStatusMessage(text);
    };
    t.EditLine = [](int32_t width) { return emulation::EditLine(false, true, width).Text; };
    t.GetKey = [] {
        const emulation::KeyChar k = emulation::GetKeyChar(true, false);
        // The top bit is masked off before the character or key code is compared.
        const auto code = static_cast<uint16_t>(k.Code & 0x7FFF);
        // A typed character shares its number with a key code (U+013B is F1).
        return k.IsChar && code > 0xFF ? commands::TypedWideChar : code;
    };
    t.KeyReady = [] {
        // Input counts as ready while a macro is playing, while keys wait in the ring, or when a
        // key has been pressed.
        return emulation::TopMacroFrame().Mode == emulation::MacroPlaying ||
               !emulation::MacroServices.KeyRingEmpty() || console::KeyPressed();
    };
    t.WaitForInput = [] {
        // The key source, if there is one, is told before the blocking wait.
        if (platform::KeySource* source = platform::CurrentKeySource()) source->BeforeKeyWait();
        console::KeyPressedOrWait(true);
        console::PumpWindowMessages();
    };
    t.FlushIdlePrintJob = printing::PrinterIdleCheck;
    t.TerminalTypeName = [] {
        const auto* type = emulation::EmulatorState.CurrentTermType;
        // A missing type or a type without a name gives an empty string.
        return std::string(type == nullptr || type->Name == nullptr ? "" : type->Name);
    };
    t.SystemKeys = FamilyKeys;
    t.UserKeys = DefinedKeys;
    t.WaitingBytes = WaitingBytes;
    t.BoldFamily = [] {
        const auto* family = emulation::EmulatorState.CurrentTermFamily;
        // Only the VT220 family counts as bold.
        return family == &emulation::FamilyVt220;
    };
    t.ConvertScreenAttributes = [](bool palette) {
        // "R" and "M" load defaults written for the console's starting mode,
        // which are put into the words of the mode in use; "P" moves the map
        // to the full palette (background, blink and underline bits of their
        // own), as a type without PC colours does.
        uint16_t words[16];
        // The 16-word map is converted in a copy and written back whole.
        auto& map = console::ConsoleLayer.AttrColorMap;
        std::copy(map.begin(), map.end(), words);
        const uint8_t mode = console::ConsoleScreen.AttributeMode;
        if (palette) {
            emulation::ConvertAttributeWords(mode, 5, words);
        } else {
            emulation::ConvertAttributeWords(console::ConsoleScreenState{}.AttributeMode, mode,
                                             words);
        }
        std::copy(std::begin(words), std::end(words), map.begin());
        // The mode is switched to 5 only after the words have been converted for it.
        if (palette) console::SetAttributeMode(5);
        console::RefreshStatusAttrs();
        console::ScreenWindow().InvalidateWindow();
    };
    t.PrintText = [](std::string_view bytes, uint8_t form) {
        return printing::PrintString(bytes, form, false, false);
    };
    t.PollKeyboard = [] { emulation::PollKeyboard(false); };
    t.CaptureWaiting = [] {
        const auto& f = commands::HostFiles;
        // The waiting count is the capture buffer plus every queued block.
        size_t bytes = f.CaptureBuffer.size();
        for (const std::string& block : f.CaptureBlocks) bytes += block.size();
        return static_cast<uint32_t>(bytes);
    };
    // Any exit code other than ExitRun counts as an exit request.
    t.ExitRequested = [] { return emulation::MainRoutine.ExitCode != emulation::ExitRun; };
    t.MenuSelect = [](int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t columns,
                      int32_t itemWidth, int32_t itemOffset, bool pageKeys, std::string& choice,
                      int32_t& pickColumn, int32_t& pickRow) {
        emulation::ScreenMenuLayout layout;
        layout.Left = left;
        layout.Right = right;
        layout.Top = top;
        layout.Bottom = bottom;
        layout.Columns = columns;
        layout.ItemWidth = itemWidth;
        layout.ItemOffset = itemOffset;
        // The choice text may hold at most 80 characters.
        layout.ChoiceCapacity = 80;
        layout.PageKeysReturn = pageKeys;
        emulation::ScreenMenuPick pick;
        const bool shown = emulation::ScreenMenuSelect(layout, choice, pick);
        pickColumn = pick.Column;
        pickRow = pick.Row;
        return shown;
    };

    commands::ScriptDialog.AskRun = AskScriptRun;
    commands::ScriptDialog.ChooseProcedure = ChooseScriptProcedure;

    auto& s = commands::CommandServices;
    s.ShowConsoleScreen = commands::ShowConsoleScreen;
    s.SetTabStopsFromLine = commands::SetTabStops;
    s.CalculatorPrompt = commands::CalculatorPrompt;
    s.RegisterTelnetHandler = commands::RegisterTelnetHandler;

    emulation::Services.DdeClientShutdown = commands::DdeClientShutdown;
    emulation::Services.PlayMedia = [](std::string_view name) {
        // Media is played with no placement, zero values and the final flag false.
        commands::PlayMedia(name, commands::NoPlacement, 0, 0, 0, false);
    };
}

}  // namespace app
