// The list of keys in the composed program, printed from its review with
// "p": a definition's NUL and byte name the key they stand for, and typed
// text shows as its characters.
#include <string>

#include "command_test_fixture.h"
#include "raw_print_file.h"

namespace {

class KeyListReview : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        printer.Use();
    }
    app_test::RawPrintFile printer{"vz_key_review"};
};

TEST_F(KeyListReview, DefinitionsShowKeysAndTextAndPPrintsTheView) {
    ASSERT_TRUE(emulation::DefineMacro('B', std::string("x\0;\xC3\xA9\x81y", 7), 0,
                                       emulation::ScopeTemporary));
    Type({'p', 27});
    ASSERT_EQ(commands::ExecuteFunction("KEYS"), 0u);
    const std::string printed = printer.Printed();
    EXPECT_NE(printed.find("SYSTEM DEFINED KEYS"), std::string::npos) << printed;
    // A raw printer gets the view in its own code page: é is 0x82 there.
    EXPECT_NE(printed.find("B    x<f1>\x82<81>y"), std::string::npos) << printed;
}

}  // namespace
