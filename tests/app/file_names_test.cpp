// The commands that take a file name, in the composed program, with names beyond ASCII (within
// the BMP and beyond it), a host's bytes that are no UTF-8 and a name longer than the field: each
// acts on exactly the name given or refuses and touches nothing. The system's names here are
// bytes, so the bytes that are no UTF-8 name their own file; the Windows side, where such bytes
// are read in the ANSI code page, is tested under Wine.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "command_test_fixture.h"
#include "../common/file_contents.h"

namespace {

using test_files::ReadFile;

class FileNames : public command_test::ComposedCommandsInFolder {
  protected:
    std::string Reply() { return commands::Interpreter.FunctionReply.Str(); }

    // Every file and folder under the folder, by its path there.
    std::set<std::string> Listing() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            names.insert(std::filesystem::relative(entry.path(), folder).string() +
                         (entry.is_directory() ? "/" : ""));
        return names;
    }
    void Clear() {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove_all(entry.path());
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
};

std::string With(std::string text, const std::string& name) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

// A name longer than the 255 characters of the field, in a folder that also holds the file its
// first 255 characters name: a cut would act on that other file.
const std::string kLongFolder(200, 'D');
const std::string kLongName = kLongFolder + "/" + std::string(100, 'F');
const std::string kCutName = kLongName.substr(0, 255);

TEST_F(FileNames, EveryFileCommandUsesTheExactNameOrRefusesAndTouchesNothing) {
    const std::string names[] = {"CAFé", "ΩMEGA", "日本", "😀", "A\xFF\xFE" "B", kLongName};
    struct Case {
        const char* line;
        const char* reply;  // the reply of a name that is taken
        std::vector<std::string> made, gone;
        const char* closing = "";
    };
    const Case cases[] = {
        {"OPENO/S \"@.OUT\"", "00", {"@.OUT"}, {}, "CLOSEO"},
        {"OPENE/S \"@\"", "00", {}, {}, "CLOSEO"},
        {"OPENI/S \"@\"", "00", {}, {}, "CLOSEI"},
        {"MKDIR/S \"@.DIR\"", "00", {"@.DIR/"}, {}},
        {"COPY/S \"@\" \"@.COPY\"", "00", {"@.COPY"}, {}},
        {"RENAME \"@\" \"@.NEW\"", "", {"@.NEW"}, {"@"}},
        {"DELETE/S \"@\"", "00", {}, {"@"}},
        {"CAPTURE \"@.CAP\"", "", {"@.CAP"}, {}, "CAPTURE CLOSE"},
        {"FTPGET/S ftp://nowhere.invalid/x \"@\"", nullptr, {}, {}},
        {"XRECEIVE/S \"@\"", nullptr, {}, {}},
        {"XSEND/S \"@\"", nullptr, {}, {}},
        {"ZRECEIVE/S \"@\"", nullptr, {}, {}},
        {"KRCV/S \"@\"", nullptr, {}, {}},
    };
    for (const std::string& name : names) {
        const bool refused = name == kLongName;
        for (const Case& c : cases) {
            // The transfers run against a host; here only their refusal of a name is asked.
            if (c.reply == nullptr && !refused) continue;
            const std::string line = With(c.line, name);
            SCOPED_TRACE(line.substr(0, 40) + (refused ? " (long)" : ""));
            Clear();
            std::filesystem::create_directory(folder + "/" + kLongFolder);
            Write(name, "held");
            Write(kCutName, "another file");
            Write("AB", "another file");
            const std::set<std::string> before = Listing();
            command_test::Messages.clear();
            commands::Interpreter.FunctionReply = "";
            Run(line);
            const std::string reply = Reply();
            if (*c.closing) Run(c.closing);
            std::set<std::string> expected = before;
            if (refused) {
                if (c.reply == nullptr || *c.reply) {
                    EXPECT_EQ(reply, "01");
                } else {
                    // The box holds a short text: the name as given, as far as it goes.
                    const std::string said = "THE FILE NAME IS LONGER THAN 255 CHARACTERS: ";
                    ASSERT_EQ(command_test::Messages.size(), 1u);
                    EXPECT_EQ(command_test::Messages[0].substr(0, said.size() + 201),
                              said + kLongName.substr(0, 201));
                }
            } else {
                EXPECT_EQ(reply, c.reply);
                EXPECT_EQ(command_test::Messages, std::vector<std::string>{});
                for (const std::string& made : c.made) expected.insert(With(made, name));
                for (const std::string& gone : c.gone) expected.erase(With(gone, name));
            }
            EXPECT_EQ(Listing(), expected);
            EXPECT_EQ(ReadFile(folder + "/" + kCutName), "another file");
            EXPECT_EQ(ReadFile(folder + "/AB"), "another file");
            if (!refused && std::string(c.line).find("COPY") != std::string::npos)
                EXPECT_EQ(ReadFile(folder + "/" + name + ".COPY"), "held");
        }
    }
}

}  // namespace
