// The directory lister's pick in the composed program, with the screen menu
// driven by typed keys: the reply names the file of the cell chosen, however
// its shown name is cut.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "command_test_fixture.h"
#include "commands/interpreter.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRight = 0x4D00, kEnter = 13;

class DirectoryPick : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(folder);
        ComposedCommands::TearDown();
    }
    fs::path previous;
    std::string folder = [] {
        char pattern[] = "/tmp/vz-dirpick-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
};

TEST_F(DirectoryPick, TheReplyIsTheFileOfTheCellChosen) {
    // Two names alike in their first 13 characters; the listing is sorted,
    // after the parent folder's cell.
    for (const char* name : {"logfile-2024-01.txt", "logfile-2024-02.txt"})
        std::ofstream(folder + "/" + name) << name;
    const struct {
        int Rights;
        const char* Reply;
    } cases[] = {{1, "logfile-2024-01.txt"}, {2, "logfile-2024-02.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        for (int i = 0; i < c.Rights; ++i) Type({kRight});
        Type({kEnter});
        ASSERT_EQ(commands::ExecuteFunction("DIR/S *"), 0u);
        const std::string reply(commands::Interpreter.FunctionReply.View());
        EXPECT_EQ(reply, folder + "/" + c.Reply);
    }
}

TEST_F(DirectoryPick, APathLongerThanEightyCharactersIsAnsweredWhole) {
    const std::string deep = folder + "/" + std::string(100, 'd');
    fs::create_directory(deep);
    std::ofstream(deep + "/report.txt") << "r";
    fs::current_path(deep);
    Type({kRight, kEnter});
    ASSERT_EQ(commands::ExecuteFunction("DIR/S *"), 0u);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), deep + "/report.txt");
}

}  // namespace
