// COPY through the command interpreter under Windows names: the same file reached by
// another spelling of its name (the long-path prefix, another drive letter)
// is refused and kept, and a URL cut short of its stated length or answered
// with an error page leaves the old target as it was. Names beyond ASCII, as a
// typed line or a host's command string gives them (UTF-8), name the same files
// for COPY, OPENI, OPENO, TYPE and the keys file, within the ANSI code page
// ("é") and beyond it ("Ω").
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/text_console.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/win32/install_services.h"
#include "emulation/input/keys_file.h"
#include "ftp/internet_library.h"
#include "ftp/win32/wininet_library.h"
#include "../common/file_contents.h"
#include "length_server.h"
#include "ui/message_box.h"

namespace {

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::wstring Wide(const std::string& utf8) {
    const std::u16string wide = console::Utf8ToWide(utf8);
    return std::wstring(wide.begin(), wide.end());
}

// A file under a UTF-8 name, through the wide calls.
void WriteWide(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(Wide(path)), std::ios::binary) << bytes;
}
std::string ReadWide(const std::string& path) {
    return test_files::ReadFile(std::filesystem::path(Wide(path)));
}

// The names in a folder, in UTF-8, ASCII letters in lower case (a command may upper-case them).
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = console::WideToUtf8(
            std::u16string(found.cFileName, found.cFileName + wcslen(found.cFileName)));
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string shownMessage;
int RecordMessage(std::string_view text) {
    shownMessage = std::string(text);
    return ui::MessageBoxOk;
}

// The same folder by the drive that maps the Unix root (Z: under Wine); empty
// when the system has no such drive.
std::string ByUnixRoot(const std::string& windowsPath) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* name = unixName(wide.c_str());
    if (name == nullptr) return {};
    std::string path = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class FileCopyWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::InstallWin32Services();
        ftp::SetInternetLibraryLoader(ftp::LoadWinInetLibrary);
        folder = "C:\\vzcopy" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override {
        ftp::SetInternetLibraryLoader(nullptr);
        for (const std::string& name : NamesIn(folder))
            DeleteFileW(Wide(folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string Copy(const std::string& source, const std::string& target) {
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction("COPY/S " + source + " " + target);
        return std::string(commands::Interpreter.FunctionReply.View());
    }
    std::string folder;
};

TEST_F(FileCopyWin32, ACopyOntoItselfUnderAnotherSpellingIsRefusedAndKeepsTheFile) {
    const std::string file = folder + "\\A.TXT";
    WriteAll(file, "the only copy");
    const std::string unixRoot = ByUnixRoot(file);
    std::vector<std::string> spellings = {file, "\\\\?\\" + file, folder + "\\.\\a.txt"};
    if (!unixRoot.empty()) spellings.push_back(unixRoot);
    for (const std::string& target : spellings) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Copy(file, target), "01");
        EXPECT_EQ(test_files::ReadFile(file), "the only copy");
    }
    EXPECT_EQ(Copy(file, folder + "\\B.TXT"), "00");
    EXPECT_EQ(test_files::ReadFile(folder + "\\B.TXT"), "the only copy");
    EXPECT_EQ(Copy(file, folder + "\\B.TXT"), "00") << "an existing target is replaced";
}

TEST_F(FileCopyWin32, AUrlCutShortOrAnErrorPageLeavesTheOldTargetAsItWas) {
    win32_test::LengthServer server;
    const std::string target = folder + "\\OLD.BIN";
    for (const char* path : {"/cut.bin", "/e404", "/e500"}) {
        SCOPED_TRACE(path);
        WriteAll(target, "the old content");
        EXPECT_EQ(Copy(server.Url(path), target), "01");
        EXPECT_EQ(test_files::ReadFile(target), "the old content");
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\OLD.BIN.~*").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left beside it: " << found.cFileName;
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
    ftp::UnloadWinInet();
}

TEST_F(FileCopyWin32, CommandsFindAndMakeFilesNamedBeyondAscii) {
    const std::string f = folder + "\\";
    WriteWide(f + "café.bin", "café bytes");
    WriteWide(f + "Ωmega.bin", "omega bytes");
    struct Case {
        const char* command;  // "@" stands for the folder
        const char* reply;
        const char* closing;  // the command that ends what it opened
        const char* made;     // the file it makes, holding what `from` holds
        const char* from;
    };
    const Case cases[] = {
        {"COPY/S \"@café.bin\" \"@copy café.bin\"", "00", "", "copy café.bin", "café.bin"},
        {"COPY/S \"@Ωmega.bin\" \"@copy Ωmega.bin\"", "00", "", "copy Ωmega.bin", "Ωmega.bin"},
        {"OPENI/S \"@café.bin\"", "00", "CLOSEI", "", ""},
        {"OPENI/S \"@Ωmega.bin\"", "00", "CLOSEI", "", ""},
        {"OPENO/S \"@out café.txt\"", "00", "CLOSEO", "out café.txt", ""},
        {"OPENO/S \"@out Ωmega.txt\"", "00", "CLOSEO", "out Ωmega.txt", ""},
        // The viewer says FILE NOT FOUND when it cannot read the file.
        {"TYPE \"@café.bin\"", "", "", "", ""},
        {"TYPE \"@Ωmega.bin\"", "", "", "", ""},
    };
    const auto shown = ui::SetMessageBoxFunction(RecordMessage);
    // The viewer's questions are answered at once.
    const commands::TextConsoleHooks textConsole = commands::TextConsolePort;
    commands::ResetTextConsoleHooks();
    std::set<std::string> expected = NamesIn(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string line;
        for (const char* p = c.command; *p; ++p) line += *p == '@' ? f : std::string(1, *p);
        commands::Interpreter.FunctionReply = "";
        shownMessage.clear();
        commands::ExecuteFunction(line);
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), c.reply);
        EXPECT_EQ(shownMessage, "");
        if (*c.closing) commands::ExecuteFunction(c.closing);
        if (*c.made) {
            expected.insert(c.made);
            EXPECT_EQ(ReadWide(f + c.made), *c.from ? ReadWide(f + c.from) : "");
        }
    }
    ui::SetMessageBoxFunction(shown);
    commands::TextConsolePort = textConsole;
    EXPECT_EQ(NamesIn(folder), expected) << "no file is made under another name";
}

// A name whose bytes are no UTF-8 (a host's command string may send any) is read in the ANSI
// code page (1252 here: "a\xff\xfeb" is "aÿþb"), never with the bytes dropped or replaced: the
// files "ab..." that such a name would turn into stay as they were, and every folder and file
// command acts on the name the bytes spell.
TEST_F(FileCopyWin32, FolderAndFileCommandsTakeBytesThatAreNoUtf8) {
    const std::string f = folder + "\\";
    const std::string bad = f + "a\xff\xfe" "b";
    const std::string spelt = "a\xC3\xBF\xC3\xBE" "b";  // "aÿþb" in UTF-8
    const std::string decoys[] = {"ab.bin", "ab.copy", "ab.new", "ab"};
    for (const std::string& decoy : decoys) WriteWide(f + decoy, "another file");
    WriteWide(f + spelt + ".bin", "the named file");
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    const auto shown = ui::SetMessageBoxFunction(RecordMessage);
    shownMessage.clear();
    const struct {
        std::string line, reply;
    } steps[] = {
        {"MKDIR/S \"" + bad + "dir\"", "00"},
        {"CD \"" + bad + "dir\"", ""},
        {"OPENI/S \"" + bad + ".bin\"", "00"},
        {"CLOSEI", ""},
        {"COPY/S \"" + bad + ".bin\" \"" + bad + ".copy\"", "00"},
        {"RENAME \"" + bad + ".copy\" \"" + bad + ".new\"", ""},
        {"OPENO/S \"" + bad + ".out\"", "00"},
        {"CLOSEO", ""},
        {"DELETE/S \"" + bad + ".bin\"", "00"},
    };
    std::string current;  // the folder CD made current, ASCII letters in lower case
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction(step.line);
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), step.reply);
        if (step.line.rfind("CD ", 0) == 0) {
            wchar_t now[MAX_PATH] = {};
            GetCurrentDirectoryW(MAX_PATH, now);
            current = console::WideToUtf8(std::u16string(now, now + wcslen(now)));
            for (char& c : current)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            SetCurrentDirectoryW(before);
        }
    }
    EXPECT_EQ(shownMessage, "");
    // A refusal names the file as the user gave it, in the characters the screen shows.
    commands::ExecuteFunction("RENAME \"" + f + "missing café.bin\" \"" + f + "x\"");
    std::string given = f + "MISSING CAF\xE9.BIN";
    for (char& c : given)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(shownMessage, "FILE NOT FOUND: " + given);
    ui::SetMessageBoxFunction(shown);
    std::string expectedFolder = f + spelt + "dir";
    for (char& c : expectedFolder)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(current, expectedFolder);
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"ab.bin", "ab.copy", "ab.new", "ab",
                                                      spelt + "dir", spelt + ".new",
                                                      spelt + ".out"}));
    for (const std::string& decoy : decoys) EXPECT_EQ(ReadWide(f + decoy), "another file");
    EXPECT_EQ(ReadWide(f + spelt + ".new"), "the named file");
    RemoveDirectoryW(Wide(f + spelt + "dir").c_str());
}

// The settings keep the keys file's name in the ANSI code page: a name it spells is saved under
// its own name and kept, one beyond it is refused with a message and nothing is written.
TEST_F(FileCopyWin32, TheKeysFileIsSavedUnderItsNameOrRefusedBeyondTheCodePage) {
    const std::string f = folder + "\\";
    const auto before = commands::Settings.KeyFileName;
    const auto shown = ui::SetMessageBoxFunction(RecordMessage);
    shownMessage.clear();
    EXPECT_TRUE(emulation::SaveKeysFile(f + "keyscafé.kys"));
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"keyscafé.kys"});
    EXPECT_EQ(commands::Settings.KeyFileName.Str(), f + "keyscaf\xE9.kys");
    EXPECT_TRUE(emulation::LoadKeysFile(f + "keyscafé.kys", true));
    EXPECT_FALSE(emulation::SaveKeysFile(f + "keysΩ.kys"));
    EXPECT_NE(shownMessage.find("CANNOT SPELL"), std::string::npos) << shownMessage;
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"keyscafé.kys"});
    EXPECT_EQ(commands::Settings.KeyFileName.Str(), f + "keyscaf\xE9.kys");
    WriteWide(f + "keysΩ.kys", ReadWide(f + "keyscafé.kys"));
    EXPECT_FALSE(emulation::LoadKeysFile(f + "keysΩ.kys", true));
    EXPECT_EQ(commands::Settings.KeyFileName.Str(), f + "keyscaf\xE9.kys");
    ui::SetMessageBoxFunction(shown);
    commands::Settings.KeyFileName = before;
}

// Every command that replaces a file: one named by its short alias is replaced under its own
// name (not under the alias spelt out as a new name, which would lose the file the user named),
// and one that cannot be written over (read-only) is left as it was.
TEST_F(FileCopyWin32, ReplacingAFileKeepsItsNameAndLeavesAReadOnlyOneAlone) {
    const std::string f = folder + "\\";
    const std::string name = "long target name.bin";
    WriteAll(f + "source.bin", "new content");
    struct Road {
        const char* what;
        std::function<void(const std::string&)> replace;
    };
    const Road roads[] = {
        {"COPY", [&](const std::string& t) {
             commands::ExecuteFunction("COPY/S \"" + f + "source.bin\" \"" + t + "\"");
         }},
        {"OPENO/N", [](const std::string& t) {
             commands::ExecuteFunction("OPENO/N \"" + t + "\"");
             commands::ExecuteFunction("CLOSEO");
         }},
        {"keys file", [](const std::string& t) { (void)emulation::SaveKeysFile(t); }},
        {"DEFAULTS", [](const std::string& t) {
             commands::SettingsFile.SettingsFileName = t;
             commands::ExecuteFunction("DEFAULTS");
         }},
    };
    const auto keysBefore = commands::Settings.KeyFileName;
    const std::string settingsBefore = commands::SettingsFile.SettingsFileName;
    const auto shown = ui::SetMessageBoxFunction(RecordMessage);
    for (const Road& road : roads) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(road.what) + (readOnly ? ", read-only" : ", by its alias"));
            const std::string file = f + name;
            WriteAll(file, "old content");
            std::string target = file;
            if (readOnly) {
                SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
            } else {
                char alias[MAX_PATH] = {};
                ASSERT_GT(GetShortPathNameA(file.c_str(), alias, MAX_PATH), 0u);
                target = alias;
                ASSERT_NE(target, file) << "no short alias";
            }
            road.replace(target);
            EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"source.bin", name}));
            EXPECT_EQ(test_files::ReadFile(file) == "old content", readOnly);
            for (const std::string& left : NamesIn(folder)) {
                if (left == "source.bin") continue;
                SetFileAttributesW(Wide(f + left).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(Wide(f + left).c_str());
            }
        }
    }
    ui::SetMessageBoxFunction(shown);
    commands::Settings.KeyFileName = keysBefore;
    commands::SettingsFile.SettingsFileName = settingsBefore;
}

}  // namespace

// A device name is no file to read: COM1 would hold the program for ever on a serial port and CON
// on the console. Every command that reads a file by name refuses one (NUL stands for them all
// here: it would "open" at once and read as empty).
TEST_F(FileCopyWin32, CommandsThatReadAFileRefuseADeviceName) {
    const std::string f = folder + "\\";
    struct Case {
        const char* command;  // "@" stands for the folder
        const char* reply;    // the reply of a /S form; "" for a message
        const char* closing;
    };
    const Case cases[] = {
        {"COPY/S NUL \"@copy.bin\"", "01", ""},
        {"COPY/S \"@nul.txt\" \"@copy.bin\"", "01", ""},
        {"OPENI/S NUL", "01", "CLOSEI"},
        {"OPENI/S \"@COM1\"", "01", "CLOSEI"},
        {"OPENI/S con.txt", "01", "CLOSEI"},
        {"TYPE NUL", "", ""},
        {"READ NUL", "", ""},
    };
    const auto shown = ui::SetMessageBoxFunction(RecordMessage);
    const commands::TextConsoleHooks textConsole = commands::TextConsolePort;
    commands::ResetTextConsoleHooks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string line;
        for (const char* p = c.command; *p; ++p) line += *p == '@' ? f : std::string(1, *p);
        commands::Interpreter.FunctionReply = "";
        shownMessage.clear();
        commands::ExecuteFunction(line);
        if (*c.reply) {
            EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), c.reply);
        } else {
            EXPECT_NE(shownMessage, "") << "the command told of no failure";
        }
        if (*c.closing) commands::ExecuteFunction(c.closing);
    }
    ui::SetMessageBoxFunction(shown);
    commands::TextConsolePort = textConsole;
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{}) << "no file is made from a device";
}
