// Every test starts from the ports and platform services the previous test found: the tables
// are copied when a test starts and put back when it ends, so a fake a test installs (often a
// lambda reaching the test's own locals) can never fire in a later test of the same process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "commands/command_services.h"
#include "commands/dde_client.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/print_commands.h"
#include "commands/settings_record.h"
#include "commands/startup_services.h"
#include "commands/text_console.h"
#include "commands/variables.h"
#include "connections/comm_debug_log.h"
#include "console/console_neighbours.h"
#include "console/console_primitives.h"
#include "console/glyphs/glyph_fallback.h"
#include "console/glyphs/screen_font_model.h"
#include "console/key_names.h"
#include "console/learn_mode.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "console/status_line.h"
#include "console/tick_clock.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/command_line.h"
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
#include "emulation/main_routine.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "emulation/text/charsets.h"
#include "printing/engine/print_host.h"
#include "transfer/host_link.h"
#include "printing/pictures/background_picture.h"
#include "printing/pictures/jpeg_reader.h"
#include "ui/key_editor/key_editor.h"
#include "ui/language_module.h"
#include "ui/menus/menu_services.h"
#include "ui/menus/menu_state.h"
#include "ui/text_prompts.h"

namespace {

class PortRestore final : public ::testing::EmptyTestEventListener {
  public:
    PortRestore() {
        Keep(emulation::Services);
        Keep(commands::StartupServices);
        Keep(console::Neighbours);
        Keep(console::ConsoleLayer.Hooks);
        Keep(emulation::ReceiveLoop.Hooks);
        Keep(emulation::ScreenOperations.Hooks);
        Keep(emulation::AttributeOperations.Hooks);
        Keep(emulation::FieldAndResetOperations.Hooks);
        Keep(emulation::HostModeOperations.Hooks);
        Keep(emulation::ShownCharacterOperations.Hooks);
        Keep(commands::InterpreterHooks);
        Keep(emulation::charsetHooks);
        Keep(emulation::MacroServices);
        Keep(emulation::KeysFileServices);
        Keep(emulation::CommandLineService);
        Keep(commands::VariableSource);
        Keep(console::LearnHooks);
        Keep(console::GlyphHooks);
        Keep(console::ScreenFontPort);
        Keep(console::StatusLinePort);
        Keep(ui::menuLanguageHooks);
        Keep(emulation::Keyboard.Hooks);
        Keep(commands::CommandServices);
        Keep(ui::MenuServices);
        Keep(ui::menuBarHooks);
        Keep(printing::PrintHostPort);
        Keep(emulation::Passthrough.Hooks);
        Keep(commands::PrintServices);
        Keep(commands::TextConsolePort);
        Keep(printing::PictureMessages);
        Keep(printing::BackgroundPicturePort);
        Keep(emulation::AuxRelay.Hooks);
        Keep(ui::PortPrompt);
        Keep(emulation::MouseActions);
        Keep(ui::KeyEditorServices);
        // The live settings too: a test that checks them against the defaults must not see what
        // another test chose.
        Keep(commands::Settings);
        // State the units carry from one call to the next: a debug log a test filled, a DDE
        // error it left, the exit code a main-loop test set would all meet the next test.
        Keep(connections::CommDebugState);
        Keep(commands::DdeClient);
        Keep(emulation::MainRoutine);
        // What the status row last showed: an AUX indicator left lit is not redrawn afterwards.
        Keep(console::StatusLine);
    }

    void OnTestStart(const ::testing::TestInfo&) override {
        for (Kept& k : kept_) k.Take();
        clock_ = &platform::CurrentClock();
        keys_ = platform::CurrentKeySource();
        strings_ = &platform::CurrentStringSource();
        hostLink_ = transfer::HostLinkInstalled() ? &transfer::Link() : nullptr;
        window_ = console::ConsoleScreen.Window;
        std::error_code ignored;
        folder_ = std::filesystem::current_path(ignored);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (Kept& k : kept_) k.Put();
        // The host files hold open files, so they are closed rather than copied back; a transmit
        // left running (or set to stop after one record) would otherwise swallow the next
        // test's first input record.
        commands::ResetHostFiles();
        // The defaults are what the getters give with nothing installed.
        if (&platform::CurrentClock() != clock_)
            platform::SetClock(clock_ == defaultClock_ ? nullptr : clock_);
        platform::SetKeySource(keys_);
        if (&platform::CurrentStringSource() != strings_)
            platform::SetStringSource(strings_ == defaultStrings_ ? nullptr : strings_);
        transfer::SetHostLink(hostLink_);
        // A fake window is often the fixture's member, gone by now.
        console::ConsoleScreen.Window = window_;
        // A test that runs CD leaves the process in another folder.
        std::error_code ignored;
        if (!folder_.empty() && std::filesystem::current_path(ignored) != folder_)
            std::filesystem::current_path(folder_, ignored);
    }

  private:
    struct Kept {
        std::function<void()> Take;
        std::function<void()> Put;
    };
    template <typename Table>
    void Keep(Table& live) {
        auto copy = std::make_shared<Table>(live);
        kept_.push_back({[&live, copy] { *copy = live; }, [&live, copy] { live = *copy; }});
    }

    std::vector<Kept> kept_;
    platform::Clock* defaultClock_ = &platform::CurrentClock();
    platform::StringSource* defaultStrings_ = &platform::CurrentStringSource();
    platform::Clock* clock_ = nullptr;
    platform::KeySource* keys_ = nullptr;
    platform::StringSource* strings_ = nullptr;
    transfer::HostLink* hostLink_ = nullptr;
    platform::ConsoleWindowPort* window_ = nullptr;
    std::filesystem::path folder_;
};

// Registered before main runs; gtest owns the listener from here on.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PortRestore);
    return true;
}();

}  // namespace
