#pragma once

// The Windows services that the program, automation and media commands reach
// outside the terminal: the shell, the registry, Simple MAPI, the multimedia
// interface, DDEML, COM automation and the script control. Each is one small
// interface; the Windows build installs its implementations, and without them
// every service fails cleanly (nothing is started, played or written), which
// is what a build without the platform gives and what tests replace.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// OpenWithShell's answer for a file that is there but whose path is too long for the shell, in
// any form (outside the shell's own numbers).
inline constexpr int32_t ShellPathTooLong = -206;

class ShellServices {
  public:
    virtual ~ShellServices() = default;
    // Opens, prints or starts file through the shell; the shell's number
    // (greater than 32 on success), or ShellPathTooLong. Empty parameters pass none.
    virtual int32_t OpenWithShell(std::u16string_view operation, std::u16string_view file,
                                  std::u16string_view parameters, std::u16string_view directory,
                                  int32_t show) = 0;
    // Writes the default value of an existing key under HKEY_LOCAL_MACHINE;
    // false, with nothing created, when the key is missing or not writable.
    virtual bool SetMachineKeyDefault(std::string_view key, std::u16string_view value) = 0;
    // Hands file to the mail client addressed to a fax number; errors are
    // shown by the mail side.
    virtual void SendFax(std::string_view number, std::string_view file,
                         std::string_view profile) = 0;
};

class MediaServices {
  public:
    virtual ~MediaServices() = default;
    // Sends an MCI command string (notifications to the terminal window when
    // notify); 0 or the MCI error, with the return text.
    virtual uint32_t SendMci(std::string_view command, bool notify, std::string& returnText) = 0;
    virtual std::string MciErrorText(uint32_t error) = 0;
    // Plays a wave file or a wave image in memory and waits for its end.
    virtual bool PlayWaveFile(std::string_view name) = 0;
    virtual bool PlayWaveMemory(const uint8_t* data, size_t size) = 0;
    // A new empty uniquely named file in the temporary folder; empty on failure.
    virtual std::string MakeTempFileName() = 0;
    virtual bool RemoveFile(std::string_view name) = 0;
    // The terminal window's handle as MCI's "parent" takes it.
    virtual uint64_t WindowHandle() = 0;
    // The text area: columns, rows, cell size and its origin in the client area.
    struct TextArea {
        int32_t Columns = 80, Rows = 24, CellWidth = 8, CellHeight = 16, OriginX = 0, OriginY = 0;
    };
    virtual TextArea Area() = 0;
};

// The DDE management library as a client sees it.
enum class DdeTransaction : uint8_t { Execute, Poke, Request };
inline constexpr uint32_t DdeFormatText = 1;
inline constexpr uint32_t DdeFormatUnicodeText = 13;

class DdeServices {
  public:
    virtual ~DdeServices() = default;
    // 0 or the library's error.
    virtual uint32_t Initialize() = 0;
    virtual void Uninitialize() = 0;
    // A conversation with service and topic (empty: any); 0 when none.
    virtual uint64_t Connect(std::u16string_view service, std::u16string_view topic) = 0;
    virtual void Disconnect(uint64_t conversation) = 0;
    virtual uint32_t LastError() = 0;
    // One transaction of timeoutMs; a request's data arrive in reply.
    virtual bool Transact(uint64_t conversation, DdeTransaction kind, std::u16string_view item,
                          const std::vector<uint8_t>& data, uint32_t format, uint32_t timeoutMs,
                          std::vector<uint8_t>& reply) = 0;
};

// A value passed to or read from an automation object.
struct AutomationValue {
    enum class Kind : uint8_t { Empty, Boolean, Text, Object };
    Kind Type = Kind::Empty;
    bool Boolean = false;
    std::u16string Text;  // also the text form of any other value read
    uint64_t Object = 0;  // a dispatch interface the caller releases
};
enum class InvokeKind : uint8_t { PropertyGet, PropertyPut, Method };

class AutomationServices {
  public:
    virtual ~AutomationServices() = default;
    virtual bool ProgIdRegistered(std::u16string_view progId) = 0;
    // OleInitialize and OleUninitialize.
    virtual bool Initialize() = 0;
    virtual void Uninitialize() = 0;
    // The object of the class the ProgID names, as a dispatch interface; 0 on failure.
    virtual uint64_t Create(std::u16string_view progId) = 0;
    // Looks member up by name and invokes it with the arguments in written order.
    virtual bool Invoke(uint64_t object, std::u16string_view member, InvokeKind kind,
                        const std::vector<AutomationValue>& arguments, AutomationValue& result) = 0;
    virtual void Release(uint64_t object) = 0;
};

struct ScriptProcedure {
    std::u16string Name;
    int32_t NumArgs = 0;
    bool HasReturnValue = false;
};
struct ScriptError {
    int32_t Number = 0;
    std::u16string Description;
    int32_t Line = 0;
    int32_t Column = 0;
    // Set when the control refused the language itself (no engine for it):
    // the control's own reason. No script ran, so the fields above are empty.
    std::u16string LanguageRefused;
};

// One script control: a language, its code and its procedures.
class ScriptEngine {
  public:
    virtual ~ScriptEngine() = default;
    // Each false return leaves the error in LastError.
    virtual bool Prepare(std::u16string_view language, int32_t timeOut,
                         std::u16string_view code) = 0;
    virtual bool Procedures(std::vector<ScriptProcedure>& list) = 0;
    virtual bool Run(std::u16string_view name, const std::vector<std::u16string>& arguments,
                     std::u16string& result) = 0;
    virtual ScriptError LastError() = 0;
    virtual void ClearError() = 0;
};

class ScriptServices {
  public:
    virtual ~ScriptServices() = default;
    // A new script control; null when none can be made.
    virtual std::unique_ptr<ScriptEngine> CreateEngine() = 0;
    // An input box with the application's title; false when cancelled.
    virtual bool InputBox(std::u16string_view prompt, std::u16string& answer) = 0;
    virtual void ErrorBox(std::u16string_view text) = 0;
    virtual void InfoBox(std::u16string_view text) = 0;
};

ShellServices& CurrentShell();
void SetShellServices(ShellServices* services);
MediaServices& CurrentMedia();
void SetMediaServices(MediaServices* services);
DdeServices& CurrentDde();
void SetDdeServices(DdeServices* services);
AutomationServices& CurrentAutomation();
void SetAutomationServices(AutomationServices* services);
ScriptServices& CurrentScripting();
void SetScriptServices(ScriptServices* services);

}  // namespace platform
