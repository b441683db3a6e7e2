// Arbitrary OLE command lines against an automation object whose members
// answer with text, Booleans and child objects: the command and path parser
// and the path walk; every object reached must be let go again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../tests/app/outside_fakes.h"
#include "commands/command_support.h"
#include "commands/ole_client.h"

using namespace commands;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static outside_test::FakeAutomation automation;
    using Kind = platform::AutomationValue::Kind;
    static const bool once = [] {
        automation.Objects[1][u"A"] = {Kind::Object, false, u"", 2};
        automation.Objects[1][u"T"] = {Kind::Text, false, u"x", 0};
        automation.Objects[2][u"B"] = {Kind::Object, false, u"", 1};
        automation.Objects[2][u"C"] = {Kind::Boolean, true, u"", 0};
        return true;
    }();
    (void)once;
    automation.Log.clear();
    const std::u16string line =
        Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    std::u16string result;
    OleCommand(u"OLE INIT Word.Application", result);
    OleCommand(line, result);
    OleCommand(u"OLE " + line, result);
    OleCommand(u"OLE GET Word." + line, result);
    OleCommand(u"OLE Word." + line, result);
    OleCommand(u"OLE TERM", result);
    if (automation.Live != 0 || automation.Initialized != 0 || OleClient.Active) __builtin_trap();
    OlePathComponents(line);
    OleArguments(line);
    return 0;
}
