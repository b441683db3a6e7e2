// Arbitrary command text through the interpreter with the commands' services
// as the program composes them, on a headless terminal: what a host's command
// string reaches (screen areas, windows, boxes, variables, settings). Also the
// argument scanners that commands use on it.
//
// Left out are the commands that wait for the user or the clock, start other
// programs or change the process's folder: a fuzzer cannot answer them. The
// run happens in a folder of its own, so files the commands make land there.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "../tests/console/fake_system.h"
#include "app/composition.h"
#include "commands/command_handlers.h"
#include "commands/function_table.h"
#include "commands/interpreter.h"
#include "console/key_names.h"
#include "console/local_screen.h"
#include "headless_window.h"
#include "../tests/app/outside_fakes.h"

using namespace commands;

namespace {

constexpr std::string_view kLeftOut[] = {
    // waits on the user or the clock
    "WAIT", "WAITFOR", "WF", "WAITQUIET", "SLEEP", "DELAY", "DELAY/S", "PROMPT/S", "PROMPT-ID",
    "PICK", "MENUBAR", "MESSAGE", "CALC", "HELP", "REVIEW", "COLOR", "COLOREDIT", "HOLD",
    "LOGIN-WIZARD", "TRANSFER-OPT", "CHOOSEPRINTER", "PRINTER-SETUP", "FTP", "CONNECT", "DIAL",
    "KILL", "RECONNECT", "HANGUP",
    // other programs
    "RUN", "RUN/N", "RUN/S", "LAUNCH", "LAUNCH/S", "WINSTART", "SCRIPT", "OLE", "DDEEXECUTE",
    "DDEINITIATE", "DDEPOKE", "DDEREQUEST/S", "DDETERMINATE", "PLAY", "PLAYMEDIA", "PLAYSOUND",
    "MCISENDSTRING", "MCISENDSTRING/S", "MAPISENDFAX", "REGTELNET", "SPOOLER", "WINPRINT",
    // file transfers, which wait on the host's timing (their engines have
    // fuzz targets of their own)
    "KSND", "KSND/S", "KRCV", "KRCV/S", "KCOMMAND", "KSEND", "KSEND/S", "KRECEIVE", "KRECEIVE/S",
    "XSEND", "XSEND/S", "XRECEIVE", "XRECEIVE/S", "YSEND", "YSEND/S", "YRECEIVE", "YRECEIVE/S",
    "ZSEND", "ZSEND/S", "ZRECEIVE", "ZRECEIVE/S", "ZSND", "ZSND/S", "ZRCV", "ZRCV/S", "RZ", "SZ",
    "ASEND", "TRANSMIT", "RECEIVE", "FTPGET", "FTPGET/S", "FTPPUT", "FTPPUT/S",
    // the process's folder
    "CD", "LOG"};

// The command word found as the interpreter finds it (abbreviations too).
int32_t CodeOfWord(std::string word) {
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const int index = LookupFunction(word);
    return index == NoFunction ? -1 : FunctionTable[size_t(index)].Code;
}

bool LeftOut(std::string_view line) {
    FunctionCall call(line);
    const int32_t code = CodeOfWord(call.NextToken());
    if (code < 0) return false;
    for (std::string_view name : kLeftOut)
        if (CodeOfWord(std::string(name)) == code) return true;
    return false;
}

int32_t FixedTicks() {
    return 0;
}

// A user who answers every wait at once, with Escape, Enter, "A" (abort) and
// "N" (no) in turn, so that screens, pagers, line editors and questions that
// wait on keys close again.
class ImpatientKeys final : public platform::KeySource {
  public:
    bool KeyAvailable() override { return true; }
    uint16_t WaitForKey() override {
        static constexpr uint16_t kAnswers[] = {0x1B, 0x0D, 'A', 'N'};
        next_ = (next_ + 1) % 4;
        return kAnswers[next_];
    }

  private:
    size_t next_ = 0;
};

char folder[] = "/tmp/vz-fuzz-commands-XXXXXX";

void StartComposedTerminal() {
    static testing_support::FakeSystem system;
    static HeadlessWindow window;
    static ImpatientKeys keys;
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    StartHeadlessTerminal(window, FixedTicks);
    app::ComposeProgram();
    platform::SetKeySource(&keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool started = (StartComposedTerminal(), true);
    (void)started;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    static outside_test::FakeShell shell;
    static outside_test::FakeMedia media;
    static outside_test::FakeDde dde;
    static outside_test::FakeAutomation automation;
    static outside_test::FakeScripting scripting;
    shell.Calls.clear();
    shell.Faxes.clear();
    media.Commands.clear();
    media.Played.clear();
    media.PlayedImages.clear();
    media.Deleted.clear();
    dde.Log.clear();
    automation.Log.clear();
    scripting.Runs.clear();
    scripting.Errors.clear();
    scripting.Infos.clear();
    scripting.Prompts.clear();

    if (!LeftOut(line)) {
        // Commands that do their work may fail with any status of their own;
        // what must hold is that the interpreter comes back whole.
        (void)ExecuteFunction(line);
        if (Interpreter.Depth != 0) __builtin_trap();
        if (Interpreter.CurrentFunction < 0 || Interpreter.CurrentFunction > NoFunction)
            __builtin_trap();
        // The saved areas never outgrow their cap.
        if (console::SavedScreenRectCount() > console::kMaxSavedScreenRects) __builtin_trap();
    }

    FunctionCall call(line);
    while (!call.AtEnd()) {
        const std::size_t before = call.Position;
        if (call.NextToken().size() > MaxTokenLength) __builtin_trap();
        if (call.Position <= before || call.Position > call.Line.size()) __builtin_trap();
    }

    FunctionCall numbers(line);
    CellRectangle rectangle;
    numbers.ParseCoordinates(rectangle);
    numbers.ParseIntAt();
    uint8_t flag = 0;
    numbers.ParseSwitch(flag);
    if (numbers.RestOfLine().size() > MaxTokenLength) __builtin_trap();
    ParseNumberWord(line);
    ParseNumberWord64(line);
    return 0;
}
