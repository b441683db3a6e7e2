// The window commands against the real terminal window: SCREENSIZE/S answers
// the window's and the display's sizes, WINDOW zooms, restores and minimises
// it, and FONT-ALT gives the screen its fallback fonts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "commands/win32/window_commands_win32.h"
#include "console/win32/glyph_draw_win32.h"
#include "terminal_window_fixture.h"

namespace {

using window_test::Pump;

// Each test runs with the Win32 window commands installed over the terminal-window fixture, and
// the command services are reset before the fixture's own teardown.
class WindowCommandsWin32 : public window_test::TerminalWindowFixture {
  protected:
    void SetUp() override {
        TerminalWindowFixture::SetUp();
        commands::InstallWindowCommandsWin32();
        window = QuietWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        commands::ResetCommandServices();
        TerminalWindowFixture::TearDown();
    }
    // Runs the line as a function and returns a copy of the interpreter's reply, so that the text
    // outlives the next command.
    std::string Reply(const std::string& line) {
        commands::ExecuteFunction(line);
        return std::string(commands::Interpreter.FunctionReply.View());
    }
    HWND window = nullptr;
};

TEST_F(WindowCommandsWin32, SizesPlacementAndFallbackFontsReachTheWindow) {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // Replies are the decimal text of the Win32 measures: WINDOW.X is the outer width, and
    // CLIENT.Y is the client bottom, which is its height because a client rectangle starts at 0.
    EXPECT_EQ(Reply("SCREENSIZE/S WINDOW.X"), std::to_string(outer.right - outer.left));
    EXPECT_EQ(Reply("SCREENSIZE/S CLIENT.Y"), std::to_string(client.bottom));
    EXPECT_EQ(Reply("SCREENSIZE/S MAX.X"), std::to_string(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(Reply("SCREENSIZE/S MAX.Y"), std::to_string(GetSystemMetrics(SM_CYSCREEN)));

    commands::ExecuteFunction("WINDOW Z");
    // Pumping lets the window handle the show request before its state is checked.
    Pump(300);
    EXPECT_TRUE(IsZoomed(window));
    commands::ExecuteFunction("WINDOW RESTORE");
    Pump(300);
    EXPECT_FALSE(IsZoomed(window));
    commands::ExecuteFunction("WINDOW MIN");
    Pump(300);
    EXPECT_TRUE(IsIconic(window));
    commands::ExecuteFunction("WINDOW RESTORE");
    Pump(300);
    EXPECT_FALSE(IsIconic(window));

    // The entries are split at commas and kept in order; a leading minus keeps its entry in the
    // list but marks it disabled.
    commands::ExecuteFunction("FONT-ALT DejaVu Sans,-Liberation Mono,AUTO");
    const auto& items = console::ScreenGlyphs.Fallbacks.Items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Name, "DejaVu Sans");
    EXPECT_TRUE(items[1].Disabled);
    EXPECT_EQ(items[2].Name, "AUTO");
}

}  // namespace
