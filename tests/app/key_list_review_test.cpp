// The list of keys in the composed program, printed from its review with
// "p": a definition's NUL and byte name the key they stand for, and typed
// text shows as its characters.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "printing/engine/recording_device.h"
#include "printing/print_interface.h"

namespace {

using commands::Settings;

class KeyListReview : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        path = (std::filesystem::temp_directory_path() /
                ("vz_key_review_" + std::to_string(::getpid())))
                   .string();
        Settings.PrintWizard = 0;
        Settings.PrintInitFile = "";
        Settings.PrintLevel = printing::ModeRaw;
        Settings.RawPortName = path;
        printing::ResetPrintEngine();
    }
    void TearDown() override {
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        std::filesystem::remove(path);
        ComposedCommands::TearDown();
    }
    std::string Printed() {
        printing::ClosePrintJob(false, false);
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path;
};

TEST_F(KeyListReview, DefinitionsShowKeysAndTextAndPPrintsTheView) {
    ASSERT_TRUE(emulation::DefineMacro('B', std::string("x\0;\xC3\xA9\x81y", 7), 0,
                                       emulation::ScopeTemporary));
    Type({'p', 27});
    ASSERT_EQ(commands::ExecuteFunction("KEYS"), 0u);
    const std::string printed = Printed();
    EXPECT_NE(printed.find("SYSTEM DEFINED KEYS"), std::string::npos) << printed;
    // A raw printer gets the view in its own code page: é is 0x82 there.
    EXPECT_NE(printed.find("B    x<f1>\x82<81>y"), std::string::npos) << printed;
}

}  // namespace
