// The program's composition, run headless, leaves no port slot at its
// do-nothing default unless the slot is a named stand-in (a unit still to
// come) or is filled by the Windows entry; and the port table in
// docs/architecture.md names every stand-in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/composition.h"
#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "commands/print_commands.h"
#include "commands/startup_services.h"
#include "commands/text_console.h"
#include "commands/variables.h"
#include "console/console_neighbours.h"
#include "console/console_primitives.h"
#include "console/download_folder.h"
#include "console/glyphs/glyph_fallback.h"
#include "console/glyphs/screen_font_model.h"
#include "console/learn_mode.h"
#include "console/status_line.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/command_line.h"
#include "emulation/host_ports.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/keys_file.h"
#include "emulation/input/macros.h"
#include "emulation/input/mouse_actions.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/field_and_reset_operations.h"
#include "emulation/operations/host_mode_operations.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/operations/shown_character_operations.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "emulation/text/charsets.h"
#include "printing/engine/print_host.h"
#include "printing/pictures/background_picture.h"
#include "printing/pictures/jpeg_reader.h"
#include "ui/key_editor/key_editor.h"
#include "ui/language_module.h"
#include "ui/menus/menu_services.h"
#include "ui/menus/menu_state.h"
#include "ui/text_prompts.h"

namespace {

using Slot = void (*)();

// One port: the table the program uses and the table of do-nothing entries
// it starts from, both tables of function pointers only.
struct Port {
    // Must match, character for character, the table name VZ_SLOT stringizes for this table;
    // otherwise no listed slot of the table is ever found.
    const char* Name;
    // Address of the live table the composed program reads, compared in place.
    const void* InUse;
    // Address of a static copy of the table as it starts, before composition.
    const void* Null;
    // Size in bytes; the walk reads it one function pointer at a time.
    size_t Size;
};

// Both arguments have the same type, so the two tables share one size. The Port keeps their
// addresses, so both must outlive it; the callers pass globals and function-local statics.
template <typename Table>
Port PortOf(const char* name, const Table& inUse, const Table& null) {
    // The walk steps by sizeof(Slot), so the table's size must divide evenly into slots.
    static_assert(sizeof(Table) % sizeof(Slot) == 0);
    return {name, &inUse, &null, sizeof(Table)};
}

// A slot named by its table and member, checked by the compiler.
struct NamedSlot {
    // The table's type name exactly as written in VZ_SLOT, unqualified, which is why the using
    // declarations below exist.
    std::string Port;
    std::string Member;
    // Byte offset of the member. Slots are found by position, the same way the walk visits them,
    // not by name.
    size_t Offset;
};
// offsetof does not compile if the member does not exist, so a renamed or removed slot breaks the
// build instead of quietly dropping off a list.
#define VZ_SLOT(Table, Member)                   \
    NamedSlot {                                  \
#Table, #Member, offsetof(Table, Member) \
    }

using commands::CommandServiceTable;
using commands::InterpreterServices;
using commands::PrintServiceTable;
using commands::StartupServiceTable;
using commands::TextConsoleHooks;
using commands::VariableSources;
using console::ConsoleLayerHooks;
using console::ConsoleNeighbourTable;
using console::GlyphDrawingHooks;
using console::LearnModeHooks;
using console::ScreenFontHooks;
using console::StatusLineHooks;
using emulation::AttributeOperationHooks;
using emulation::AuxRelayHooks;
using emulation::CharsetHooks;
using emulation::CommandLineServices;
using emulation::FieldAndResetHooks;
using emulation::HostModeHooks;
using emulation::KeyboardHooks;
using emulation::KeysFileHooks;
using emulation::MacroHooks;
using emulation::MouseActionPort;
using emulation::PassthroughHooks;
using emulation::ReceiveLoopHooks;
using emulation::ScreenOperationHooks;
using emulation::SessionServices;
using emulation::ShownCharacterOperationHooks;
using printing::BackgroundPicturePlatform;
using printing::PictureMessagePort;
using printing::PrintHost;
using ui::KeyEditorServiceTable;
using ui::MenuBarHooks;
using ui::MenuLanguageHooks;
using ui::MenuServiceTable;
using ui::PortPromptHooks;

// Slots that keep their do-nothing default until the unit named in the port
// table of docs/architecture.md lands.
const std::vector<NamedSlot>& StandIns() {
    // Empty: every slot is now either filled by composition or listed as filled by the Windows
    // entry. Any slot added here must also be named in docs/architecture.md, or the third test
    // fails.
    static const std::vector<NamedSlot> slots = {
    };
    return slots;
}

// Slots only the Windows program entry can fill.
const std::vector<NamedSlot>& FilledByWindowsEntry() {
    static const std::vector<NamedSlot> slots = {
        VZ_SLOT(PrintHost, DebugWindowAppend),
        VZ_SLOT(AuxRelayHooks, DebugLogChanged),
        VZ_SLOT(PortPromptHooks, ConfigureSerialPort),
        VZ_SLOT(SessionServices, MenuHoldsItem),
        VZ_SLOT(MenuLanguageHooks, RefreshMenuBar),
        VZ_SLOT(MenuLanguageHooks, RefreshAccelerators),
        VZ_SLOT(ScreenFontHooks, SetTerminalFont),
        VZ_SLOT(CommandServiceTable, GetWindowMetric),
        VZ_SLOT(CommandServiceTable, RequestWindow),
        VZ_SLOT(CommandServiceTable, RebuildFontFallbackList),
        VZ_SLOT(StatusLineHooks, LockKeyToggles),
        VZ_SLOT(MenuServiceTable, MouseSelection),
        VZ_SLOT(MenuServiceTable, RunDialog),
        VZ_SLOT(MenuServiceTable, FileDialog),
        VZ_SLOT(MenuServiceTable, BrowseForFolder),
        VZ_SLOT(MenuServiceTable, ChooseFont),
        VZ_SLOT(MenuServiceTable, Ask),
        VZ_SLOT(MenuServiceTable, MenuItemText),
        VZ_SLOT(MenuServiceTable, CaretShapeChanged),
        VZ_SLOT(MenuServiceTable, ZoomWindow),
        VZ_SLOT(MenuServiceTable, ShowHelp),
        VZ_SLOT(MenuServiceTable, InvalidateWindow),
        VZ_SLOT(MenuServiceTable, ScreenBitsPerPixel),
        VZ_SLOT(MenuServiceTable, VisualOrder),
        VZ_SLOT(MenuServiceTable, CreateDesktopShortcut),
        VZ_SLOT(MenuServiceTable, ChooseColour),
        VZ_SLOT(MenuServiceTable, PrinterNames),
        VZ_SLOT(MenuBarHooks, UpdateMenuState),
        VZ_SLOT(MenuBarHooks, SetupMainMenu),
        VZ_SLOT(MenuBarHooks, ShowMousePopup),
        VZ_SLOT(BackgroundPicturePlatform, DisplayBits),
        VZ_SLOT(BackgroundPicturePlatform, PictureChanged),
        VZ_SLOT(BackgroundPicturePlatform, Adjust),
    };
    return slots;
}

// Both the table name and the offset must match, because offsets repeat across tables; every table
// has a slot at offset 0, for example.
bool Listed(const std::vector<NamedSlot>& list, const std::string& port, size_t offset) {
    for (const NamedSlot& s : list)
        if (s.Port == port && s.Offset == offset) return true;
    return false;
}

// Function-local statics, so the pointers in each returned Port stay valid after the call and the
// defaults are built only once. Tables with a Null... factory take their default from it; the rest
// are value-initialised.
std::vector<Port> ProgramPorts() {
    // Built by the module's own default factory. A factory that fills its slots with do-nothing
    // functions still yields a default that AtNull recognises, because both sides hold the same
    // function address.
    static const SessionServices nullSession = emulation::NullSessionServices();
    static const StartupServiceTable nullStartup = commands::NullStartupServices();
    static const ConsoleNeighbourTable nullNeighbours = console::NullConsoleNeighbours();
    // Value-initialised with {}: every function pointer is null, so a slot counts as default only
    // if the composed table also holds null there.
    static const ConsoleLayerHooks nullLayer{};
    static const ReceiveLoopHooks nullReceive = emulation::NullReceiveLoopHooks();
    static const ScreenOperationHooks nullScreen{};
    static const AttributeOperationHooks nullAttribute{};
    static const FieldAndResetHooks nullFieldAndReset{};
    static const HostModeHooks nullHostMode{};
    static const ShownCharacterOperationHooks nullShown{};
    static const InterpreterServices nullInterpreter{};
    static const CharsetHooks nullCharsets{};
    static const MacroHooks nullMacros{};
    static const KeysFileHooks nullKeysFile{};
    static const CommandLineServices nullCommandLine{};
    static const VariableSources nullVariables{};
    static const LearnModeHooks nullLearn{};
    static const GlyphDrawingHooks nullGlyphs{};
    static const ScreenFontHooks nullScreenFont{};
    static const StatusLineHooks nullStatusLine = console::NullStatusLineHooks();
    static const MenuLanguageHooks nullMenuLanguage{};
    static const KeyboardHooks nullKeyboard = emulation::NullKeyboardHooks();
    static const CommandServiceTable nullCommands = commands::NullCommandServices();
    static const MenuServiceTable nullMenus = ui::NullMenuServices();
    static const MenuBarHooks nullMenuBar = ui::NullMenuBarHooks();
    static const PrintHost nullPrintHost = printing::NullPrintHost();
    static const PassthroughHooks nullPassthrough = emulation::NullPassthroughHooks();
    static const PrintServiceTable nullPrintServices = commands::NullPrintServices();
    static const TextConsoleHooks nullTextConsole = commands::NullTextConsoleHooks();
    static const PictureMessagePort nullPictureMessages = printing::NullPictureMessages();
    static const BackgroundPicturePlatform nullBackground = printing::NullBackgroundPicturePort();
    static const AuxRelayHooks nullAuxRelay = emulation::NullAuxRelayHooks();
    static const PortPromptHooks nullPortPrompt = ui::NullPortPromptHooks();
    static const MouseActionPort nullMouse = emulation::NullMouseActionPort();
    static const KeyEditorServiceTable nullKeyEditor = ui::NullKeyEditorServices();
    static const console::LoadedFilesPort nullLoadedFiles = console::NullLoadedFiles();
    // The order of entries does not matter. Each name must be spelled as VZ_SLOT spells that
    // table.
    return {
        PortOf("LoadedFilesPort", console::LoadedFiles, nullLoadedFiles),
        PortOf("SessionServices", emulation::Services, nullSession),
        PortOf("StartupServiceTable", commands::StartupServices, nullStartup),
        PortOf("ConsoleNeighbourTable", console::Neighbours, nullNeighbours),
        PortOf("ConsoleLayerHooks", console::ConsoleLayer.Hooks, nullLayer),
        PortOf("ReceiveLoopHooks", emulation::ReceiveLoop.Hooks, nullReceive),
        PortOf("ScreenOperationHooks", emulation::ScreenOperations.Hooks, nullScreen),
        PortOf("AttributeOperationHooks", emulation::AttributeOperations.Hooks, nullAttribute),
        PortOf("FieldAndResetHooks", emulation::FieldAndResetOperations.Hooks, nullFieldAndReset),
        PortOf("HostModeHooks", emulation::HostModeOperations.Hooks, nullHostMode),
        PortOf("ShownCharacterOperationHooks", emulation::ShownCharacterOperations.Hooks,
               nullShown),
        PortOf("InterpreterServices", commands::InterpreterHooks, nullInterpreter),
        PortOf("CharsetHooks", emulation::charsetHooks, nullCharsets),
        PortOf("MacroHooks", emulation::MacroServices, nullMacros),
        PortOf("KeysFileHooks", emulation::KeysFileServices, nullKeysFile),
        PortOf("CommandLineServices", emulation::CommandLineService, nullCommandLine),
        PortOf("VariableSources", commands::VariableSource, nullVariables),
        PortOf("LearnModeHooks", console::LearnHooks, nullLearn),
        PortOf("GlyphDrawingHooks", console::GlyphHooks, nullGlyphs),
        PortOf("ScreenFontHooks", console::ScreenFontPort, nullScreenFont),
        PortOf("StatusLineHooks", console::StatusLinePort, nullStatusLine),
        PortOf("MenuLanguageHooks", ui::menuLanguageHooks, nullMenuLanguage),
        PortOf("KeyboardHooks", emulation::Keyboard.Hooks, nullKeyboard),
        PortOf("CommandServiceTable", commands::CommandServices, nullCommands),
        PortOf("MenuServiceTable", ui::MenuServices, nullMenus),
        PortOf("MenuBarHooks", ui::menuBarHooks, nullMenuBar),
        PortOf("PrintHost", printing::PrintHostPort, nullPrintHost),
        PortOf("PassthroughHooks", emulation::Passthrough.Hooks, nullPassthrough),
        PortOf("PrintServiceTable", commands::PrintServices, nullPrintServices),
        PortOf("TextConsoleHooks", commands::TextConsolePort, nullTextConsole),
        PortOf("PictureMessagePort", printing::PictureMessages, nullPictureMessages),
        PortOf("BackgroundPicturePlatform", printing::BackgroundPicturePort, nullBackground),
        PortOf("AuxRelayHooks", emulation::AuxRelay.Hooks, nullAuxRelay),
        PortOf("PortPromptHooks", ui::PortPrompt, nullPortPrompt),
        PortOf("MouseActionPort", emulation::MouseActions, nullMouse),
        PortOf("KeyEditorServiceTable", ui::KeyEditorServices, nullKeyEditor),
    };
}

// Compares the raw bytes of one pointer-sized slot, because both tables are reached only through
// untyped pointers. Equal bytes mean the slot holds the same function as the default, or null in
// both tables.
bool AtNull(const Port& port, size_t offset) {
    return std::memcmp(static_cast<const char*>(port.InUse) + offset,
                       static_cast<const char*>(port.Null) + offset, sizeof(Slot)) == 0;
}

// ComposeProgram runs first, so the live tables hold what the program itself wires.
TEST(ProgramComposition, EveryPortSlotIsFilledOrANamedStandIn) {
    app::ComposeProgram();
    for (const Port& port : ProgramPorts()) {
        // On a 64-bit build, offset 24 is reported as slot 3, because the report divides the
        // offset by sizeof(Slot).
        for (size_t offset = 0; offset < port.Size; offset += sizeof(Slot)) {
            const bool standIn = Listed(StandIns(), port.Name, offset);
            const bool windows = Listed(FilledByWindowsEntry(), port.Name, offset);
            if (AtNull(port, offset)) {
                EXPECT_TRUE(standIn || windows)
                    << port.Name << " slot " << offset / sizeof(Slot)
                    << " is left at its do-nothing default and is not a named stand-in";
            } else {
                EXPECT_FALSE(standIn) << port.Name << " slot " << offset / sizeof(Slot)
                                      << " is filled now: take it off the stand-in list";
            }
        }
    }
}

// After composing, clearing the host input and output must make HostIn and HostOut return other
// objects. That shows the objects seen after composing were the ones composition installed, not
// the fallbacks.
TEST(ProgramComposition, TheHostPortsAreTheConnection) {
    app::ComposeProgram();
    emulation::HostInput* input = &emulation::HostIn();
    emulation::HostOutput* output = &emulation::HostOut();
    emulation::SetHostInput(nullptr);
    emulation::SetHostOutput(nullptr);
    EXPECT_NE(input, &emulation::HostIn());
    EXPECT_NE(output, &emulation::HostOut());
    // Composing again restores the cleared host ports, so later tests in the same process find
    // them wired.
    app::ComposeProgram();
}

TEST(ProgramComposition, TheArchitectureNotesNameEveryStandIn) {
    // VZ_SOURCE_DIR must name the root of the source tree for this path to open.
    std::ifstream file(std::string(VZ_SOURCE_DIR) + "/docs/architecture.md");
    // Without the file there is nothing to search, so the test stops here.
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    for (const NamedSlot& s : StandIns())
        EXPECT_NE(text.str().find("`" + s.Port + "." + s.Member + "`"), std::string::npos)
            << s.Port << "." << s.Member << " is a stand-in the port table does not show";
}

}  // namespace
