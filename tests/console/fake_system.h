/*
 * Replaces the system services for the lifetime of a FakeSystem object by registering itself on
 * construction and clearing the registration on destruction. Tests script the environment, drives,
 * command line, module name and program starts. Other services go to the services that were
 * current before construction. A started process is modelled as a count of polls: each
 * WaitForMessageOrProcess lowers it, and the process stops running once it reaches 0. Latin1System
 * layers a one-byte code page over any such base.
 */
#pragma once
// A system services double for tests: command line, environment and program starts are scripted;
// everything else goes to the build's default services.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/system_services.h"
#include "console/text/utf8.h"

namespace testing_support {

class FakeSystem : public platform::SystemServices {
  public:
    // real_ is bound before SetSystemServices(this), so it refers to the previously registered
    // services rather than to the fake itself.
    FakeSystem() : real_(platform::CurrentSystem()) { platform::SetSystemServices(this); }
    ~FakeSystem() override { platform::SetSystemServices(nullptr); }

    // Scripted parts.
    std::u16string commandLine;
    std::u16string moduleFileName = u"C:\\VZ\\VOVUZIVA.EXE";
    std::map<std::string, std::string> environment;
    // Starts: the command lines in order, answered by startResult.
    std::vector<std::u16string> started;
    std::function<platform::StartedProcess(std::u16string_view)> startResult;
    // Processes: running while the count of polls left is above 0.
    std::map<uint64_t, int> pollsLeft;
    std::map<uint64_t, uint32_t> exitCodes;
    std::vector<uint64_t> closedHandles;
    int waits = 0;

    // A missing key gives nullopt, while a key mapped to an empty string returns that empty
    // string.
    std::optional<std::string> EnvironmentVariable(std::string_view name) override {
        auto it = environment.find(std::string(name));
        if (it == environment.end()) return std::nullopt;
        return it->second;
    }
    std::string FullPath(std::string_view path) override { return real_.FullPath(path); }
    std::string CurrentDirectory(uint8_t drive) override { return real_.CurrentDirectory(drive); }
    std::u16string CurrentDirectoryW() override { return real_.CurrentDirectoryW(); }
    platform::LocalTime Now() override { return real_.Now(); }
    uint64_t FindFirstEntry(std::string_view pattern, platform::DirEntry& entry) override {
        return real_.FindFirstEntry(pattern, entry);
    }
    bool FindNextEntry(uint64_t handle, platform::DirEntry& entry) override {
        return real_.FindNextEntry(handle, entry);
    }
    void FindClose(uint64_t handle) override { real_.FindClose(handle); }
    int32_t GetFileDosTime(std::FILE* file, int32_t& packed) override {
        return real_.GetFileDosTime(file, packed);
    }
    int32_t SetFileDosTime(std::FILE* file, int32_t packed) override {
        return real_.SetFileDosTime(file, packed);
    }
    // The drives the system says it has (none unless a test gives some).
    std::string drives;
    std::string DriveLetters() override { return drives; }
    std::u16string CommandLineW() override { return commandLine; }
    std::u16string ModuleFileNameW() override { return moduleFileName; }
    std::string WideToAnsi(std::u16string_view text) override { return real_.WideToAnsi(text); }
    std::u16string AnsiToWide(std::string_view text) override { return real_.AnsiToWide(text); }
    platform::StartedProcess StartProcess(std::u16string_view commandLine, uint16_t) override {
        started.emplace_back(commandLine);
        // Every command line is recorded first. Without a startResult, the answer is the fixed
        // value {false, 2, 0, 0}.
        return startResult ? startResult(commandLine) : platform::StartedProcess{false, 2, 0, 0};
    }
    // A handle that was never scripted counts as not running.
    bool ProcessRunning(uint64_t handle) override {
        auto it = pollsLeft.find(handle);
        return it != pollsLeft.end() && it->second > 0;
    }
    // An exit code is given only after polling has run out. For example, with pollsLeft[7] = 2,
    // two waits stop the process, after which exitCodes[7] is returned if it is set, and nullopt
    // otherwise.
    std::optional<uint32_t> ProcessExitCode(uint64_t handle) override {
        if (ProcessRunning(handle)) return std::nullopt;
        auto it = exitCodes.find(handle);
        if (it == exitCodes.end()) return std::nullopt;
        return it->second;
    }
    void CloseProcessHandle(uint64_t handle) override { closedHandles.push_back(handle); }
    void CloseProcessWindow(uint32_t) override {}
    void WaitForMessageOrProcess(uint64_t handle) override {
        ++waits;
        // The count check means an unknown handle is not added to pollsLeft. Extra waits can push
        // a count below 0, which still counts as stopped.
        if (pollsLeft.count(handle)) --pollsLeft[handle];
    }
    // Returns immediately, so code that sleeps while polling doesn't slow the tests down.
    void Sleep(uint32_t) override {}

  private:
    platform::SystemServices& real_;
};

// A system whose code page is Latin-1: a character beyond it becomes "?", as a best fit would.
template <class Base = FakeSystem>
class Latin1System : public Base {
  public:
    std::string SystemToUtf8(std::string_view text) override {
        std::u16string wide;
        // Each byte becomes the code point with the same value, so 0xE9 becomes U+00E9 and is then
        // encoded as UTF-8.
        for (const unsigned char c : text) wide += static_cast<char16_t>(c);
        return console::WideToUtf8(wide);
    }
    std::string Utf8ToSystem(std::string_view text) override {
        std::string out;
        for (const char16_t c : console::Utf8ToWide(text))
            out += c < 0x100 ? static_cast<char>(c) : '?';
        return out;
    }
};

}  // namespace testing_support
