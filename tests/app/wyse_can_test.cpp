// The WYSE60 CAN in the composed program: the bytes after it are kept as
// text, or start passthrough printing when Ctrl-X printing is on.
#include <gtest/gtest.h>
#include <string>

#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/settings_record.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/types/term_types.h"
#include "raw_print_file.h"
#include "ui/message_box.h"

namespace {

using commands::Settings;

class WyseCan : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void SetUp() override {
        ui::SetMessageBoxFunction([](std::string_view) { return int{ui::MessageBoxOk}; });
    }
    void TearDown() override {
        ui::SetMessageBoxFunction(nullptr);
        emulation::ScreenOperations.Hooks = {};
        emulation::AttributeOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        emulation::ResetPassthrough();
        TerminalTest::TearDown();
    }
    app_test::RawPrintFile printer{"vz_wyse_can"};
};

TEST_F(WyseCan, TheBytesAfterCanAreTextOrStartPrinting) {
    const struct {
        const char* Name;
        uint8_t Zmodem, CtrlX;
        std::string Stream, Printed, Row1;
    } cases[] = {
        {"plain", 0, 0, "ab\x18xyz", "", "abxyz"},
        {"ZMODEM start awaited", 1, 0, "ab\x18xyz", "", "abxyz"},
        {"a ZMODEM beginning that breaks off", 1, 0, "ab\x18" "B0x", "", "abB0x"},
        {"Ctrl-X printing", 0, 1, "ab\x18printed\x14" "after", "printed", "abafter"},
        {"Ctrl-X printing with ZMODEM on", 1, 1, "ab\x18printed\x14" "after", "printed",
         "abafter"},
        {"CAN DC4 does nothing", 0, 1, "ab\x18\x14" "cd", "", "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Start("WYSE60");
        printer.Use();
        Settings.ZmodemAutoReceive = c.Zmodem;
        Settings.CtrlXPassthrough = c.CtrlX;
        Feed(c.Stream);
        EXPECT_EQ(printer.Printed(), c.Printed);
        EXPECT_EQ(TrimmedRow(1), c.Row1);
    }
}

}  // namespace
