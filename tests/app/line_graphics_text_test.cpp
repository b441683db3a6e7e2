// Line graphics leave the program as box-drawing characters: the window's
// cell bitmaps make the screen store them in private codes, which capture
// and KEEP must turn back before writing a file.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "command_test_fixture.h"
#include "commands/host_files.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/window_paint.h"
#include "emulation/channels/capture.h"
#include "../common/file_contents.h"

namespace {

using test_files::ReadFile;

class LineGraphicsText : public command_test::ComposedCommandsInFolder {
  protected:
    // What the window does when it is created.
    void SetUp() override {
        ComposedCommandsInFolder::SetUp();
        console::CreateCellBitmaps();
    }
    void TearDown() override {
        console::FreeGlyphBitmaps();
        ComposedCommandsInFolder::TearDown();
    }
};

// A frame's top and bottom in the DEC line-drawing set, and the same as UTF-8.
constexpr char kFrameBytes[] = "\x1b(0lqk\r\nmqj\x1b(B";
const std::string kTop = "\u250C\u2500\u2510";
const std::string kBottom = "\u2514\u2500\u2518";

TEST_F(LineGraphicsText, CaptureAndKeepWriteBoxDrawingCharacters) {
    Run("CAPTURE CAP.TXT");
    Feed("\x1b[H\x1b[2J");
    Feed(kFrameBytes);
    Feed("\r\n");
    Run("CAPTURE CLOSE");
    // The screen holds the private codes the bitmaps are drawn from.
    uint32_t cell = 0;
    console::ReadCells(1, 1, 1, &cell);
    ASSERT_EQ(console::CellChar(cell), u'\uE60C');
    EXPECT_EQ(ReadFile(folder + "/CAP.TXT"), kTop + "\r\n" + kBottom + "\r\n");

    Run("OPENO KEEP.TXT");
    Run("KEEP 1 3 1 2");
    Run("CLOSEO");
    EXPECT_EQ(ReadFile(folder + "/KEEP.TXT"), kTop + "\r\n" + kBottom + "\r\n");
}

}  // namespace
