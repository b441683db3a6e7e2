/*
 * Each fake registers itself as the current implementation of one platform service interface when
 * it is constructed, and sets that slot back to null when it is destroyed, so a test keeps one
 * alive for exactly the span it needs. Every fake notes each call in public vectors, logs or
 * counters, and answers from public fields the test fills in beforehand. FakeScripting hands out
 * FakeEngine objects that hold a reference back to it. Each engine writes what it was given to
 * prepare and run into its owner, and reads the procedure list and return values from it, so the
 * owner must outlive every engine it creates.
 */
#pragma once
// Stand-ins for the Windows services the program and automation commands
// reach: each records what it was asked and answers from a script.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/outside_services.h"

namespace outside_test {

// One OpenWithShell call, with its views copied into owned strings so they can still be read after
// the caller's buffers are gone.
struct ShellCall {
    std::u16string Operation, File, Parameters, Directory;
    int32_t Show;
};

class FakeShell : public platform::ShellServices {
  public:
    // Registration does not stack: destroying any FakeShell clears the slot, even if another
    // FakeShell registered after it.
    FakeShell() { platform::SetShellServices(this); }
    ~FakeShell() override { platform::SetShellServices(nullptr); }
    std::vector<ShellCall> Calls;
    // Every OpenWithShell call returns this value; a test changes it before the call to script a
    // different answer.
    int32_t Result = 42;
    std::map<std::string, std::u16string> Keys;  // existing keys and their values
    std::vector<std::string> Faxes;
    int32_t OpenWithShell(std::u16string_view op, std::u16string_view file,
                          std::u16string_view params, std::u16string_view dir,
                          int32_t show) override {
        Calls.push_back({std::u16string(op), std::u16string(file), std::u16string(params),
                         std::u16string(dir), show});
        return Result;
    }
    // Only a key already present in Keys is changed. An absent key returns false and is not added,
    // so a test seeds Keys with every key that should exist.
    bool SetMachineKeyDefault(std::string_view key, std::u16string_view value) override {
        auto it = Keys.find(std::string(key));
        if (it == Keys.end()) return false;
        it->second = value;
        return true;
    }
    void SendFax(std::string_view n, std::string_view f, std::string_view p) override {
        // The three fields are joined with '|', so SendFax("1", "a", "b") records "1|a|b".
        Faxes.push_back(std::string(n) + "|" + std::string(f) + "|" + std::string(p));
    }
};

class FakeMedia : public platform::MediaServices {
  public:
    FakeMedia() { platform::SetMediaServices(this); }
    ~FakeMedia() override { platform::SetMediaServices(nullptr); }
    std::vector<std::string> Commands;
    // The error of commands beginning with a text, and return texts.
    std::map<std::string, uint32_t> Errors;
    std::map<std::string, std::string> Returns;
    // Names passed to PlayWaveFile, in call order.
    std::vector<std::string> Played;
    // Byte copies of each in-memory image, which stay comparable after the caller frees its
    // buffer.
    std::vector<std::vector<uint8_t>> PlayedImages;
    std::vector<std::string> Deleted;
    bool DeleteWorks = true;
    int TempCount = 0;
    std::string TempFolder = "/tmp";
    // The command is recorded and reply is cleared before matching. Errors are checked first, so a
    // matching error prefix wins and leaves reply empty. Each prefix is compared against the same
    // number of leading characters of the command, so Errors {"open": 5} makes "open cd" return 5.
    // Maps iterate in key order: the first matching error returns at once, but every matching
    // Returns entry overwrites reply, so with "status" and "status x" both set, "status x mode"
    // gets the second. The bool argument is ignored.
    uint32_t SendMci(std::string_view command, bool, std::string& reply) override {
        Commands.emplace_back(command);
        reply.clear();
        for (auto& [prefix, error] : Errors)
            if (command.substr(0, prefix.size()) == prefix) return error;
        for (auto& [prefix, text] : Returns)
            if (command.substr(0, prefix.size()) == prefix) reply = text;
        return 0;
    }
    std::string MciErrorText(uint32_t error) override { return "error " + std::to_string(error); }
    bool PlayWaveFile(std::string_view name) override {
        Played.emplace_back(name);
        return true;
    }
    bool PlayWaveMemory(const uint8_t* data, size_t size) override {
        PlayedImages.emplace_back(data, data + size);
        return true;
    }
    // TempCount is incremented before use, so the first name is "/tmp/OZM1.tmp", the second
    // "/tmp/OZM2.tmp", and TempCount always equals the number of names handed out.
    std::string MakeTempFileName() override {
        return TempFolder + "/OZM" + std::to_string(++TempCount) + ".tmp";
    }
    // The name is recorded whether or not DeleteWorks is true, and nothing on disk is touched.
    bool RemoveFile(std::string_view name) override {
        Deleted.emplace_back(name);
        return DeleteWorks;
    }
    uint64_t WindowHandle() override { return 1234; }
    TextArea Area() override { return TextArea{80, 24, 8, 16, 2, 3}; }
};

class FakeDde : public platform::DdeServices {
  public:
    FakeDde() { platform::SetDdeServices(this); }
    ~FakeDde() override { platform::SetDdeServices(nullptr); }
    std::vector<std::string> Log;
    // When false, every Connect fails before ConnectsUntilUp is looked at, so no pending failures
    // are used up while the server is down.
    bool ServerRunning = true;
    bool UnicodeRequests = true;
    int ConnectsUntilUp = 0;  // failed connects before the started server answers
    std::vector<uint8_t> LastData;
    uint32_t LastFormat = 0;
    std::vector<uint8_t> RequestData;
    // Handle counter: Connect returns ++Next, so the first successful connection with the default
    // value is 101 and the next is 102.
    uint64_t Next = 100;
    // Set only on failure and never reset by a success, so LastError keeps reporting the most
    // recent failure.
    uint32_t Error = 0;
    uint32_t Initialize() override {
        Log.push_back("init");
        return 0;
    }
    void Uninitialize() override { Log.push_back("uninit"); }
    // The attempt is logged before any check, so failed connects also appear in Log. With
    // ConnectsUntilUp = 2 the first two calls return 0 and the third returns a new handle.
    uint64_t Connect(std::u16string_view service, std::u16string_view topic) override {
        Log.push_back("connect " + Narrow(service) + " " + Narrow(topic));
        if (!ServerRunning) {
            Error = 16394;
            return 0;
        }
        if (ConnectsUntilUp > 0) {
            --ConnectsUntilUp;
            Error = 16394;
            return 0;
        }
        return ++Next;
    }
    void Disconnect(uint64_t c) override { Log.push_back("disconnect " + std::to_string(c)); }
    uint32_t LastError() override { return Error; }
    // Logs the handle, the kind as an integer, the item and the format. Data and format are kept
    // for every kind. Only a Request fills reply. A Unicode-text request fails while
    // UnicodeRequests is false, which lets a test make the server answer only other formats. The
    // last uint32_t argument is ignored.
    bool Transact(uint64_t c, platform::DdeTransaction kind, std::u16string_view item,
                  const std::vector<uint8_t>& data, uint32_t format, uint32_t,
                  std::vector<uint8_t>& reply) override {
        Log.push_back("transact " + std::to_string(c) + " " +
                      std::to_string(static_cast<int>(kind)) + " " + Narrow(item) + " " +
                      std::to_string(format));
        LastData = data;
        LastFormat = format;
        if (kind == platform::DdeTransaction::Request) {
            if (format == platform::DdeFormatUnicodeText && !UnicodeRequests) {
                Error = 16393;
                return false;
            }
            reply = RequestData;
        }
        return true;
    }
    // Keeps only the low byte of each UTF-16 unit, so only ASCII text logs exactly as written.
    static std::string Narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }
};

// Objects by id, each with properties (text, Boolean or a child object) and
// methods that record their arguments.
class FakeAutomation : public platform::AutomationServices {
  public:
    FakeAutomation() { platform::SetAutomationServices(this); }
    ~FakeAutomation() override { platform::SetAutomationServices(nullptr); }
    // ProgIdRegistered compares exactly against these entries, so case differences fail.
    std::vector<std::u16string> Registered{u"Word.Application"};
    // Property tables keyed by object id and member name. Create always returns id 1, so the
    // created object's properties belong under key 1.
    std::map<uint64_t, std::map<std::u16string, platform::AutomationValue>> Objects;
    std::vector<std::string> Log;
    // Incremented by Initialize and decremented by Uninitialize, so balanced calls leave it at 0.
    int Initialized = 0;
    int Live = 0;  // references handed out and not released
    bool ProgIdRegistered(std::u16string_view id) override {
        for (auto& r : Registered)
            if (r == id) return true;
        return false;
    }
    bool Initialize() override {
        ++Initialized;
        return true;
    }
    void Uninitialize() override { --Initialized; }
    // Ignores the id it is given, always hands out object 1, and counts that as one live
    // reference.
    uint64_t Create(std::u16string_view) override {
        ++Live;
        return 1;
    }
    // Logs the object, the member, the kind as an integer and then each argument, with Booleans as
    // <true> or <false> and others as their text in brackets. For example, object 1, member Open
    // and the text a.doc give "1 Open <kind> [a.doc]". Objects[object] creates an empty table for
    // an unknown id, so a call on it simply fails.
    bool Invoke(uint64_t object, std::u16string_view member, platform::InvokeKind kind,
                const std::vector<platform::AutomationValue>& args,
                platform::AutomationValue& result) override {
        std::string line = std::to_string(object) + " " + FakeDde::Narrow(member) + " " +
                           std::to_string(static_cast<int>(kind));
        for (auto& a : args)
            line += a.Type == platform::AutomationValue::Kind::Boolean
                        ? (a.Boolean ? " <true>" : " <false>")
                        : " [" + FakeDde::Narrow(a.Text) + "]";
        Log.push_back(line);
        auto& props = Objects[object];
        auto it = props.find(std::u16string(member));
        // An unknown member fails but has already been logged.
        if (it == props.end()) return false;
        if (kind == platform::InvokeKind::PropertyPut) {
            // args.at(0) throws if a property put arrives with no arguments.
            it->second = args.at(0);
            return true;
        }
        result = it->second;
        // A returned object counts as a reference that Release later balances, so Live is back at
        // 0 once the caller has released everything it received.
        if (result.Type == platform::AutomationValue::Kind::Object) ++Live;
        return true;
    }
    void Release(uint64_t) override { --Live; }
};

class FakeEngine : public platform::ScriptEngine {
  public:
    // Keeps a reference to its FakeScripting and must not outlive it.
    explicit FakeEngine(struct FakeScripting& owner) : owner_(owner) {}
    bool Prepare(std::u16string_view language, int32_t timeOut, std::u16string_view code) override;
    bool Procedures(std::vector<platform::ScriptProcedure>& list) override;
    bool Run(std::u16string_view name, const std::vector<std::u16string>& args,
             std::u16string& result) override;
    // Returns the same fixed error whatever failed, and ClearError leaves nothing to reset.
    platform::ScriptError LastError() override { return {1002, u"Syntax error", 3, 7, {}}; }
    void ClearError() override {}

  private:
    struct FakeScripting& owner_;
};

struct FakeScripting : public platform::ScriptServices {
    FakeScripting() { platform::SetScriptServices(this); }
    ~FakeScripting() override { platform::SetScriptServices(nullptr); }
    // The list every engine reports from Procedures, in this order.
    std::vector<platform::ScriptProcedure> Procs{
        {u"Main", 0, true}, {u"Quiet", 0, false}, {u"Echo", 1, true}, {u"Two", 2, true}};
    // Result of a run without arguments; Run inserts an empty result for any name that is missing
    // here.
    std::map<std::u16string, std::u16string> Returns{{u"Main", u"BEEP ON"}};
    // Makes Prepare fail, though the language, time-out and code are still recorded.
    bool BrokenCode = false;
    std::u16string Language, Code;
    int32_t TimeOut = 0;
    std::vector<std::u16string> Runs;
    std::u16string Answer;
    std::vector<std::u16string> Errors, Infos, Prompts;
    // Each call creates a fresh engine tied to this object.
    std::unique_ptr<platform::ScriptEngine> CreateEngine() override {
        return std::make_unique<FakeEngine>(*this);
    }
    // The prompt is always recorded. An empty Answer counts as a cancel and returns false.
    bool InputBox(std::u16string_view prompt, std::u16string& answer) override {
        Prompts.emplace_back(prompt);
        answer = Answer;
        return !Answer.empty();
    }
    void ErrorBox(std::u16string_view t) override { Errors.emplace_back(t); }
    void InfoBox(std::u16string_view t) override { Infos.emplace_back(t); }
};

// Stores its inputs before deciding success, so a test can inspect what a failed Prepare was
// given.
inline bool FakeEngine::Prepare(std::u16string_view language, int32_t timeOut,
                                std::u16string_view code) {
    owner_.Language = language;
    owner_.TimeOut = timeOut;
    owner_.Code = code;
    return !owner_.BrokenCode;
}
inline bool FakeEngine::Procedures(std::vector<platform::ScriptProcedure>& list) {
    list = owner_.Procs;
    return true;
}
// Records the name followed by each argument in parentheses. Run("Two", {"a", "b"}) records
// "Two(a)(b)" and returns "BEEP a", because any first argument overrides the stored result.
// Without arguments the result is Returns[name].
inline bool FakeEngine::Run(std::u16string_view name, const std::vector<std::u16string>& args,
                            std::u16string& result) {
    std::u16string line(name);
    for (auto& a : args) line += u"(" + a + u")";
    owner_.Runs.push_back(line);
    result = owner_.Returns[std::u16string(name)];
    if (!args.empty()) result = u"BEEP " + args[0];
    return true;
}

}  // namespace outside_test
