// The mouse as the program composes it: the menus read its selection, and its
// actions reach the interpreter and the host's pending input.
#include <gtest/gtest.h>

#include <string>

#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "emulation/graphics/sixel_graphics.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/mouse_actions.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/types/term_types.h"
#include "ui/clipboard/clipboard.h"
#include "ui/menus/menu_services.h"

namespace {

class ProgramMouse : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        emulation::ResetMouseSelection();
        emulation::ScreenOperations.Hooks = {};
        emulation::AttributeOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        emulation::ResetKeyboard();
        TerminalTest::TearDown();
    }
};

TEST_F(ProgramMouse, MenusSeeTheSelectionAndActionsReachTheirUnits) {
    Start("VT220");
    ui::ScreenCellRect cells;
    EXPECT_FALSE(ui::MenuServices.MouseSelection(cells));
    emulation::MouseSelection = {7, 3, 2, 1, true, false};
    commands::Settings.BlockType = 0;
    ASSERT_TRUE(ui::MenuServices.MouseSelection(cells));
    EXPECT_EQ(cells.Left, 2);
    EXPECT_EQ(cells.Top, 1);
    EXPECT_EQ(cells.Right, 7);
    EXPECT_EQ(cells.Bottom, 3);
    emulation::ResetMouseSelection();

    Feed("hello world");
    commands::Interpreter.PendingInput.Assign("");
    emulation::RunMouseAction(commands::Settings.MouseLeftDouble.Action, 0, 0, 0, 8, 1);
    EXPECT_EQ(commands::Interpreter.PendingInput.View(), "world\r");

    emulation::MouseActions.RunCommand("BEEP OFF");
    EXPECT_EQ(commands::Interpreter.CurrentFunction, 2);
}

}  // namespace
