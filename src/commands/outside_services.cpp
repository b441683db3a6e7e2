#include "commands/outside_services.h"

namespace platform {

namespace {

// What a build without the Windows services answers: nothing starts, plays,
// connects or is written, each the way the real service reports a failure.
class NoShell final : public ShellServices {
  public:
    int32_t OpenWithShell(std::u16string_view, std::u16string_view, std::u16string_view,
                          std::u16string_view, int32_t) override {
        // 31 is not above 32, so callers that test for success see a failure.
        return 31;  // no program is associated
    }
    bool SetMachineKeyDefault(std::string_view, std::u16string_view) override { return false; }
    void SendFax(std::string_view, std::string_view, std::string_view) override {}
};

class NoMedia final : public MediaServices {
  public:
    uint32_t SendMci(std::string_view, bool, std::string& returnText) override {
        // Cleared so a caller shows no leftover return text.
        returnText.clear();
        return 263;  // no such device
    }
    // The same text for every error code.
    std::string MciErrorText(uint32_t) override { return "The specified device is not open."; }
    bool PlayWaveFile(std::string_view) override { return false; }
    bool PlayWaveMemory(const uint8_t*, size_t) override { return false; }
    // An empty name is the interface's failure answer.
    std::string MakeTempFileName() override { return {}; }
    bool RemoveFile(std::string_view) override { return false; }
    uint64_t WindowHandle() override { return 0; }
    // The default area: 80 columns by 24 rows of 8 by 16 pixels at the origin.
    TextArea Area() override { return {}; }
};

class NoDde final : public DdeServices {
  public:
    uint32_t Initialize() override { return 0x4006; }  // DMLERR_DLL_NOT_INITIALIZED
    void Uninitialize() override {}
    uint64_t Connect(std::u16string_view, std::u16string_view) override { return 0; }
    void Disconnect(uint64_t) override {}
    uint32_t LastError() override { return 0x400A; }  // no conversation established
    bool Transact(uint64_t, DdeTransaction, std::u16string_view, const std::vector<uint8_t>&,
                  uint32_t, uint32_t, std::vector<uint8_t>&) override {
        return false;
    }
};

class NoAutomation final : public AutomationServices {
  public:
    bool ProgIdRegistered(std::u16string_view) override { return false; }
    bool Initialize() override { return false; }
    void Uninitialize() override {}
    uint64_t Create(std::u16string_view) override { return 0; }
    bool Invoke(uint64_t, std::u16string_view, InvokeKind, const std::vector<AutomationValue>&,
                AutomationValue&) override {
        return false;
    }
    void Release(uint64_t) override {}
};

class NoScripting final : public ScriptServices {
  public:
    // Callers must handle a null engine.
    std::unique_ptr<ScriptEngine> CreateEngine() override { return nullptr; }
    bool InputBox(std::u16string_view, std::u16string&) override { return false; }
    void ErrorBox(std::u16string_view) override {}
    void InfoBox(std::u16string_view) override {}
};

NoShell noShell;
NoMedia noMedia;
NoDde noDde;
NoAutomation noAutomation;
NoScripting noScripting;
ShellServices* shell = &noShell;
MediaServices* media = &noMedia;
DdeServices* dde = &noDde;
AutomationServices* automation = &noAutomation;
ScriptServices* scripting = &noScripting;

}  // namespace

ShellServices& CurrentShell() {
    return *shell;
}
void SetShellServices(ShellServices* s) {
    shell = s ? s : &noShell;
}
MediaServices& CurrentMedia() {
    return *media;
}
void SetMediaServices(MediaServices* s) {
    media = s ? s : &noMedia;
}
DdeServices& CurrentDde() {
    return *dde;
}
void SetDdeServices(DdeServices* s) {
    dde = s ? s : &noDde;
}
AutomationServices& CurrentAutomation() {
    return *automation;
}
void SetAutomationServices(AutomationServices* s) {
    automation = s ? s : &noAutomation;
}
ScriptServices& CurrentScripting() {
    return *scripting;
}
void SetScriptServices(ScriptServices* s) {
    scripting = s ? s : &noScripting;
}

}  // namespace platform
