// Every dialog of the menus in the real terminal window, started on a
// settings file of the default settings and on one whose fields the dialogs
// show all hold other values: Cancel, and OK with nothing changed (the command
// it queues run as the main loop runs it), leave the settings file byte for
// byte as it was when saved again; one control changed alone changes the bytes
// of its own fields and no others.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/win32/settings_platform_win32.h"
#include "console/screen_buffer.h"
#include "dialog_driving.h"
#include "emulation/screen_buffers.h"
#include "printing/win32/print_device_win32.h"
#include "settings_maker/non_default_settings.h"
#include "terminal_window_fixture.h"
#include "transfer/host_link.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_ui.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"
#include "ui/win32/language_dialogs.h"
#include "ui/win32/menus_win32.h"

namespace {

using window_test::Pump;

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first byte where two files differ, with the field's offset in the record.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            char text[64];
            std::snprintf(text, sizeof text, "offset %zu: %u became %u", i, a[i], b[i]);
            return text;
        }
    return {};
}

// One control set as the user sets it, in the dialog the item brings up (Dialog 0) or in one that
// dialog opens (1); Page: the page of a property sheet the control is on, -1 for a plain dialog.
struct Step {
    enum Kind : uint8_t { Type, Click, Pick };
    int Dialog;
    int Page;
    int Control;
    Kind How;
    // Type: the text typed over the control's own. Pick: the first of the entries it names
    // ("A|B") that is not the one chosen now.
    const char* Text = "";
    int Entry = 0;  // Pick, when no text names entries: the list entry chosen, or kAnotherEntry
};
constexpr int kAnotherEntry = -1;

// The button pressed in every dialog that comes up until the item's handling ends: the item's own
// dialog and any box or dialog it opens after; the steps, if any, set first.
int pressing = IDOK;
std::vector<std::string> captions;
const std::vector<Step>* steps = nullptr;
int dialogsSeen = 0;

void SetControl(HWND dialog, const Step& step) {
    HWND parent = dialog;
    if (step.Page >= 0) {
        // A page is left only for another, as a click on a tab leaves it.
        const auto wanted = reinterpret_cast<HWND>(
            SendMessageA(dialog, PSM_INDEXTOHWND, static_cast<WPARAM>(step.Page), 0));
        if (wanted != reinterpret_cast<HWND>(SendMessageA(dialog, PSM_GETCURRENTPAGEHWND, 0, 0)))
            SendMessageA(dialog, PSM_SETCURSEL, static_cast<WPARAM>(step.Page), 0);
        parent = reinterpret_cast<HWND>(SendMessageA(dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    HWND control = parent ? GetDlgItem(parent, step.Control) : nullptr;
    if (!control) {
        ADD_FAILURE() << "no control " << step.Control << " in " << dialog_test::TextOf(dialog);
        return;
    }
    char kind[32] = {};
    GetClassNameA(control, kind, sizeof kind);
    switch (step.How) {
        case Step::Type:
            // The edit tells its dialog of the change, as typing does.
            SetWindowTextA(control, step.Text);
            break;
        case Step::Click:
            SendMessageA(control, BM_CLICK, 0, 0);
            break;
        case Step::Pick: {
            const bool combo = lstrcmpiA(kind, "ComboBox") == 0;
            const LRESULT now = SendMessageA(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
            LRESULT entry = step.Entry;
            if (*step.Text) {
                // The first of the entries named ("A|B") that is not the one chosen now.
                entry = -1;
                const std::string names = step.Text;
                for (size_t at = 0; entry < 0 && at <= names.size();) {
                    const size_t bar = std::min(names.find('|', at), names.size());
                    const std::string name = names.substr(at, bar - at);
                    const LRESULT found = SendMessageA(
                        control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                        static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
                    if (found >= 0 && found != now) entry = found;
                    at = bar + 1;
                }
            } else if (entry == kAnotherEntry) {
                // The first entry not chosen now, a vertical face's (@) apart.
                entry = -1;
                const LRESULT count =
                    SendMessageA(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; entry < 0 && i < count; ++i) {
                    char text[256] = {};
                    SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(text));
                    if (i != now && text[0] != '@') entry = i;
                }
            }
            if (entry < 0) {
                ADD_FAILURE() << "no entry to choose in " << step.Control;
                return;
            }
            SendMessageA(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(entry),
                         0);
            SendMessageA(parent, WM_COMMAND,
                         MAKEWPARAM(step.Control, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(control));
            break;
        }
    }
}

// The timer that finds each dialog as soon as it is up, and the ticks after which one still open
// (a second of them, more on a loaded machine) is told so and cancelled, so that the test goes on.
constexpr UINT kPressTimerMs = 10;
constexpr uintptr_t kStayedOpenTicks = 1000 / kPressTimerMs;
uintptr_t stayedOpenTicks = kStayedOpenTicks;
// Where the focus was in the dialog that stayed open, when it was told so: the control's id and
// whether the whole of its text was selected.
int focusedControl = 0;
bool focusedAllSelected = false;

void NoteFocus() {
    HWND focus = GetFocus();
    focusedControl = focus ? GetDlgCtrlID(focus) : 0;
    DWORD start = 0, end = 0;
    if (focus)
        SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
    focusedAllSelected = focus && start == 0 && end == DWORD(GetWindowTextLengthA(focus));
}

void CALLBACK PressInEachDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = dialog_test::FindActiveDialog();
    if (!dialog) return;
    const auto ticks = reinterpret_cast<uintptr_t>(GetPropA(dialog, "vz.ticks"));
    SetPropA(dialog, "vz.ticks", reinterpret_cast<HANDLE>(ticks + 1));
    if (ticks == 0) {
        captions.push_back(dialog_test::TextOf(dialog));
        const int seen = dialogsSeen++;
        // A step may open the next dialog, whose own loop runs this again for it.
        if (steps)
            for (const Step& step : *steps)
                if (step.Dialog == seen) SetControl(dialog, step);
        dialog_test::PostPress(dialog, pressing);
    } else if (ticks == stayedOpenTicks) {
        NoteFocus();
        captions.push_back(dialog_test::TextOf(dialog) + " stayed open");
        dialog_test::PostPress(dialog, IDCANCEL);
    }
}

// The forms Configure opens from Transfer Options, chosen here by these items of the test's own.
constexpr uint16_t kFirstProtocolForm = 1;
const char* const kProtocolForms[] = {"XYPROTOPTIONS", "ZMODEMPROTOPTIONS", "ASCIIPROTOPTIONS",
                                      "KERMITPROTOPTIONS"};

// The terminal window made from a settings file of the defaults, or of other values.
class SettingsFileWindow : public window_test::TerminalWindowFixture {
  protected:
    void Start(bool nonDefault) {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        folder = temp;
        GetCurrentDirectoryA(MAX_PATH, previous);
        SetCurrentDirectoryA(folder.c_str());
        file = folder + "vzroundtrip.def";
        commands::SettingsRecord start = commands::DefaultSettings();
        if (nonDefault) settings_maker::ApplyNonDefaultSettings(start);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(&start), sizeof start);
        // Started as the program starts: the program's units composed, the console in its first
        // attribute mode, the settings file read, then the window made from it.
        app::ComposeProgram();
        printing::InstallWin32PrintDevice();
        console::SetAttributeMode(console::ConsoleScreenState{}.AttributeMode);
        commands::ResetSettingsToDefaults();
        platform::InstallSettingsFilePlatform();
        commands::SettingsFile.SettingsFileName = "vzroundtrip.def";
        ASSERT_TRUE(commands::StartupInit(false, true));
        ASSERT_TRUE(commands::SettingsFile.SettingsLoaded);
        ui::InstallWin32Menus();
        ui::InstallWin32LanguageDialogs();
        ui::ResetMenuDispatch();
        // Its first paint is not waited for: only the settings are looked at.
        window = QuietWindow(0);
        ASSERT_NE(window, nullptr);
        // The screen in the mode the settings were saved in.
        ASSERT_TRUE(emulation::AllocScreenBuffers(0));
        silent = ui::SetMessageBoxFunction([](std::string_view) { return IDOK; });
    }
    void TearDown() override {
        transfer::SetTransferUi(nullptr);
        transfer::SetHostLink(nullptr);
        ui::SetMessageBoxFunction(silent);
        ui::ResetMenuDispatch();
        SetCurrentDirectoryA(previous);
        DeleteFileA(file.c_str());
        platform::SetSettingsDialogs(nullptr);
        commands::ResetSettingsFileState();
        steps = nullptr;
        stayedOpenTicks = kStayedOpenTicks;
        TerminalWindowFixture::TearDown();
    }
    // Chooses the item, presses the button in each dialog it brings up (after setting the
    // controls of the steps given), runs what it queued.
    void Choose(uint16_t item, int button, const std::vector<Step>* set = nullptr) {
        pressing = button;
        steps = set;
        dialogsSeen = 0;
        captions.clear();
        ui::MenuDispatch.PendingCommand.clear();
        const UINT_PTR timer = SetTimer(nullptr, 0, kPressTimerMs, PressInEachDialog);
        if (item == 0) {
            (void)ui::EditColors();
        } else if (item >= kFirstProtocolForm && item < kFirstProtocolForm + 4) {
            // As Transfer Options' Configure opens it: the options read from the settings first.
            transfer::TransferSwitches("");
            (void)ui::MenuServices.RunDialog(kProtocolForms[item - kFirstProtocolForm]);
        } else {
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(item, 0), 0);
        }
        const std::string queued = ui::MenuDispatch.PendingCommand;
        ui::MenuDispatch.PendingCommand.clear();
        if (!queued.empty()) commands::ExecuteFunction(queued);
        Pump(50);
        KillTimer(nullptr, timer);
        steps = nullptr;
    }
    HWND window = nullptr;
    std::string folder, file;
    char previous[MAX_PATH] = {};
    ui::MessageBoxFunction silent = nullptr;
};

class DialogsRoundTrip : public SettingsFileWindow, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        SettingsFileWindow::SetUp();
        Start(GetParam());
    }
};

TEST_P(DialogsRoundTrip, OkUnchangedAndCancelKeepTheSettingsFile) {
    const std::vector<uint8_t> before = ReadAll(file);
    ASSERT_EQ(before.size(), sizeof(commands::SettingsRecord));
    ASSERT_TRUE(commands::SaveSettingsFile());
    ASSERT_EQ(FirstDifference(before, ReadAll(file)), "") << "saved as started";

    struct Case {
        uint16_t Item;
        const char* Name;
        bool Ok;  // false: the dialog acts on OK (opens, sends, saves elsewhere), so Cancel only
        bool Shows = true;  // false: no dialog comes up here (a message instead, or a window)
    };
    const Case cases[] = {
        // File
        {101, "Open New File To Receive", false},
        {102, "Open File To Send", false},
        {125, "Save Settings As", false},
        {110, "Read Keys", false},
        {112, "Merge Keys", false},
        {126, "Save Keys As", false},
        {106, "Change Logged Directory", true},
        {118, "Background Bitmap", false},
        // Without a printer the system's print dialog tells so in its own box; the printer's
        // font shows the printer's error, a message here.
        {113, "Printer Setup", true},
        {117, "Printer Font", true, false},
        {1211, "Spooler setup", true},
        {1210, "Raw setup", true},
        {121, "Flush Timer", true},
        // Edit
        {205, "Advanced Options", true},
        // View
        {320, "Menu Language", true},
        {314, "Window title", true},
        // The Colors item opens the colour screen; Edit Colors is its dialog.
        {0, "Edit Colors", true},
        // The font the system gives for the settings' face, shown and taken unchanged; the size
        // the settings hold, asked for again.
        {315, "Screen font", true},
        {3130, "Custom Size", true},
        {3055, "Screen Size Custom", true},
        // Communicate
        // OK on the defaults asks for a host first and stays open.
        {576, "Setup", false},
        {591, "Host name", false},
        {594, "SOCKS server", true},
        {512, "Username", true},
        {513, "Password", true},
        {562, "Character Set", true},
        {561, "TERM name", true},
        {563, "Environment", true},
        {583, "Answerback", true},
        {580, "Dial", false},
        // Transfer
        {601, "Capture", false},
        {602, "Transmit", false},
        {603, "Transmit With Trailer", false},
        {604, "Transmit with Trailer Ctrl-D", false},
        {620, "Delays", true},
        {605, "Download Directory", true},
        {6510, "Transfer Options", true},
        {kFirstProtocolForm, "XMODEM and YMODEM options", true},
        {kFirstProtocolForm + 1, "ZMODEM options", true},
        {kFirstProtocolForm + 2, "ASCII options", true},
        {kFirstProtocolForm + 3, "Kermit options", true},
        {6101, "Kermit Send", false},
        {6102, "Kermit Receive", false},
        {6103, "Kermit Command", false},
        {6301, "ZMODEM Send", false},
        {6302, "ZMODEM Receive", false},
        // Macros
        // OK with no key named keeps the key editor open; the key editor's own test stores a
        // key's definition as it was through OK.
        {705, "Edit", false},
        {701, "Run Macro", false, false},
        // Help and the mouse menu
        {906, "Set as default telnet", false},
        {902, "About", true},
        {903, "Support", true},
        {586, "Set Mouse Options", true},
        {587, "Character Properties", true},
    };
    for (const Case& c : cases) {
        for (const int button : {IDCANCEL, IDOK}) {
            if (button == IDOK && !c.Ok) continue;
            Choose(c.Item, button);
            EXPECT_EQ(!captions.empty(), c.Shows) << c.Name << testing::PrintToString(captions);
            for (const std::string& caption : captions)
                EXPECT_EQ(caption.find(" stayed open"), std::string::npos)
                    << c.Name << ": " << caption;
            ASSERT_TRUE(commands::SaveSettingsFile()) << c.Name;
            EXPECT_EQ(FirstDifference(before, ReadAll(file)), "")
                << c.Name << (button == IDOK ? ", OK" : ", Cancel") << " in "
                << testing::PrintToString(captions);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, DialogsRoundTrip, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "NonDefault" : "Defaults");
                         });

// The bytes of one field of the settings record.
struct Field {
    size_t Offset, Size;
    const char* Name;
};
#define FIELD(name)                                                                         \
    Field {                                                                                 \
        offsetof(commands::SettingsRecord, name), sizeof(commands::SettingsRecord::name), #name \
    }

// One control changed alone: the item that brings its dialog up, the control as set, and the
// fields whose bytes it may change (at least one of them must change).
struct FieldChange {
    uint16_t Item;
    const char* Name;
    std::vector<Step> Set;
    std::vector<Field> Fields;
    // Why the change means nothing on the defaults, where it does not.
    const char* NotOnDefaults = nullptr;
};

void PrintTo(const FieldChange& change, std::ostream* out) {
    *out << change.Name;
}

// The pages of Advanced Options in the order the sheet shows them.
enum : int { kGeneral, kScreen, kKeys, kSecurity, kMouse, kPrintWizard };

Step Type(int control, const char* text, int dialog = 0) {
    return {dialog, -1, control, Step::Type, text};
}
Step Click(int control, int dialog = 0) {
    return {dialog, -1, control, Step::Click};
}
Step Pick(int control, int entry) {
    return {0, -1, control, Step::Pick, "", entry};
}
Step Pick(int control, const char* entry) {
    return {0, -1, control, Step::Pick, entry};
}
Step OnPage(int page, Step step) {
    step.Page = page;
    return step;
}

// Each value differs from both starting records' own.
const FieldChange kFieldChanges[] = {
    // File
    {1210, "Raw setup port", {Type(4, "LPT2")}, {FIELD(RawPortName)}},
    {121, "Flush Timer", {Type(4, "12")}, {FIELD(FlushTimer)}},
    // Edit > Advanced Options, page by page.
    {205, "Telnet negotiation", {OnPage(kGeneral, Click(151))}, {FIELD(TelnetNegotiation)}},
    {205, "Send window size", {OnPage(kGeneral, Click(109))}, {FIELD(SendWindowSize)}},
    {205, "Euro character", {OnPage(kGeneral, Click(126))}, {FIELD(EuroChar)}},
    {205,
     "Euro code",
     {OnPage(kGeneral, Type(122, "A4"))},
     {FIELD(EuroChar)},
     "the code is kept only with the box ticked"},
    {205, "Capture controls", {OnPage(kGeneral, Pick(118, 0))}, {FIELD(CaptureCtrlMode)}},
    {205, "Output file charset", {OnPage(kGeneral, Pick(153, 1))}, {FIELD(OutputFileCharset)}},
    {205, "Beep", {OnPage(kGeneral, Pick(124, 3))}, {FIELD(BeepPitch)}},
    {205, "Auto-display GIF", {OnPage(kGeneral, Click(121))}, {FIELD(AutoShowGif)}},
    {205, "Debug printing", {OnPage(kGeneral, Click(138))}, {FIELD(DebugPrinting)}},
    {205, "Print init file", {OnPage(kGeneral, Type(154, "other.txt"))}, {FIELD(PrintInitFile)}},
    {205, "AUX debug", {OnPage(kGeneral, Click(150))}, {FIELD(AuxDebug)}},
    {205, "Login prompts", {OnPage(kGeneral, Type(112, "name>"))}, {FIELD(LoginPrompts)}},
    {205, "Password prompts", {OnPage(kGeneral, Type(113, "secret>"))}, {FIELD(PasswordPrompts)}},
    {205, "Prompt separator", {OnPage(kGeneral, Type(125, "/"))}, {FIELD(PromptSeparator)}},
    {205, "Old SCOANSI", {OnPage(kGeneral, Click(155))}, {FIELD(OldScoAnsi)}},
    {205, "Variable fonts", {OnPage(kScreen, Click(107))}, {FIELD(VariableFonts)}},
    {205, "Minimize box", {OnPage(kScreen, Click(127))}, {FIELD(WindowStyle)}},
    {205, "Maximize box", {OnPage(kScreen, Click(128))}, {FIELD(WindowStyle)}},
    {205, "System menu", {OnPage(kScreen, Click(129))}, {FIELD(WindowStyle)}},
    {205, "Popup", {OnPage(kScreen, Click(130))}, {FIELD(WindowStyle)}},
    // A frame box shows its frame alone only once Caption (both frames) is cleared.
    {205,
     "DlgFrame",
     {OnPage(kScreen, Click(139)), OnPage(kScreen, Click(131))},
     {FIELD(WindowStyle)}},
    {205,
     "Border",
     {OnPage(kScreen, Click(139)), OnPage(kScreen, Click(132))},
     {FIELD(WindowStyle)}},
    {205, "Thick frame", {OnPage(kScreen, Click(140))}, {FIELD(WindowStyle)}},
    {205, "Caption", {OnPage(kScreen, Click(139))}, {FIELD(WindowStyle)}},
    {205, "Reorder", {OnPage(kScreen, Click(133))}, {FIELD(BidiOptions)}},
    {205, "Reshape", {OnPage(kScreen, Click(134))}, {FIELD(BidiOptions)}},
    {205, "Diacritics", {OnPage(kScreen, Click(135))}, {FIELD(BidiOptions)}},
    {205, "Ligatures", {OnPage(kScreen, Click(136))}, {FIELD(BidiOptions)}},
    {205, "Right-to-left", {OnPage(kScreen, Click(137))}, {FIELD(RightToLeft)}},
    {205, "Review lines", {OnPage(kScreen, Type(147, "2000"))}, {FIELD(ReviewLines)}},
    {205, "Accelerators", {OnPage(kKeys, Click(102))}, {FIELD(AllowAccelerators)}},
    {205, "PrintScreen key", {OnPage(kKeys, Click(110))}, {FIELD(PrintScreenKey)}},
    {205, "NumLock", {OnPage(kKeys, Click(111))}, {FIELD(NumLockProgrammable)}},
    {205,
     "Startup macro",
     {OnPage(kKeys, Click(144)), OnPage(kKeys, Type(143, "59"))},
     {FIELD(StartupKey)}},
    {205, "Single instance", {OnPage(kSecurity, Pick(120, 1))}, {FIELD(SingleInstance)}},
    {205, "Kiosk functions", {OnPage(kSecurity, Click(108))}, {FIELD(KioskFunctions)}},
    {205, "Save mode", {OnPage(kSecurity, Pick(119, 1))}, {FIELD(SaveMode)}},
    {205, "Hex 11 command", {OnPage(kSecurity, Click(103))}, {FIELD(RemoteCmd11)}},
    {205, "Hex 1C command", {OnPage(kSecurity, Click(104))}, {FIELD(RemoteCmd1C)}},
    {205, "Ctrl-R passthrough", {OnPage(kSecurity, Click(105))}, {FIELD(CtrlRPassthrough)}},
    {205, "Ctrl-X passthrough", {OnPage(kSecurity, Click(106))}, {FIELD(CtrlXPassthrough)}},
    {205, "SRP authentication", {OnPage(kSecurity, Pick(145, 0))}, {FIELD(SrpAuthMode)}},
    {205, "SRP encryption", {OnPage(kSecurity, Pick(146, 0))}, {FIELD(SrpEncryptMode)}},
    {205, "Disable Quit", {OnPage(kSecurity, Click(149))}, {FIELD(AllowQuit)}},
    {205, "Left double-click", {OnPage(kMouse, Pick(115, 1))}, {FIELD(MouseLeftDouble)}},
    {205, "Right click", {OnPage(kMouse, Pick(116, 1))}, {FIELD(MouseRightClick)}},
    {205, "Right double-click", {OnPage(kMouse, Pick(117, 1))}, {FIELD(MouseRightDouble)}},
    {205, "Middle click", {OnPage(kMouse, Pick(156, 1))}, {FIELD(MouseMiddleClick)}},
    {205, "Middle double-click", {OnPage(kMouse, Pick(157, 1))}, {FIELD(MouseMiddleDouble)}},
    {205, "Wheel", {OnPage(kMouse, Pick(152, 0))}, {FIELD(MouseWheelAction)}},
    {205, "Block type", {OnPage(kMouse, Pick(123, 0))}, {FIELD(BlockType)}},
    {205, "Paste one line", {OnPage(kMouse, Click(148))}, {FIELD(PasteOneLine)}},
    {205, "Print preview", {OnPage(kPrintWizard, Click(501))}, {FIELD(PrintPreview)}},
    {205, "Auto orientation", {OnPage(kPrintWizard, Click(502))}, {FIELD(PrintAutoOrientation)}},
    {205, "Mini-pages", {OnPage(kPrintWizard, Click(503))}, {FIELD(MiniPages)}},
    {205, "Guess linage", {OnPage(kPrintWizard, Click(504))}, {FIELD(GuessLinage)}},
    {205, "Nice margins", {OnPage(kPrintWizard, Click(505))}, {FIELD(NiceMargins)}},
    // The mouse menu opens the same sheet at its Mouse page.
    {586, "Mouse options: right click", {OnPage(kMouse, Pick(116, 1))}, {FIELD(MouseRightClick)}},
    // View
    {314, "Window title", {Type(4, "Another window")}, {FIELD(WindowTitle)}},
    {0, "Colors: attributes off", {Click(403)}, {FIELD(AttrUnderlineMode)}},
    {0, "Colors: full attributes", {Click(401)}, {FIELD(AttrUnderlineMode)}},
    {0, "Colors: first colour", {Click(300), Click(512, 1)}, {FIELD(AttrColors)}},
    {3130, "Custom font size", {Type(4, "16x10")}, {FIELD(FontCellSize)}},
    // The screen's size: a size other than the one shown becomes its mode name.
    {3055, "Screen columns", {Type(4, "90")}, {FIELD(ScreenModeName), FIELD(ScreenColumns)}},
    {3055, "Screen rows", {Type(5, "30")}, {FIELD(ScreenModeName)}},
    // The system's font dialog: the size, the style and the face, each chosen alone; the cell
    // is measured again from the font chosen.
    {315, "Screen font size", {Pick(cmb3, "20|22")}, {FIELD(FontCellSize)}},
    {315,
     "Screen font style",
     {Pick(cmb2, "Bold|Regular")},
     {FIELD(FontOption), FIELD(FontCellSize)}},
    {315,
     "Screen font face",
     {Pick(cmb1, kAnotherEntry)},
     {FIELD(ScreenFontName), FIELD(ScreenFontCharset), FIELD(FontCellSize)}},
    // Communicate
    {594, "SOCKS server", {Type(4, "proxy.example")}, {FIELD(SocksHost)}},
    {512, "Username", {Type(4, "someone")}, {FIELD(UserName)}},
    {513, "Password", {Type(4, "word")}, {FIELD(Password)}},
    {561, "TERM name", {Type(4, "xterm")}, {FIELD(TermNameList)}},
    {563, "Environment", {Type(4, "C=3")}, {FIELD(EnvironmentText)}},
    {583, "Answerback", {Type(4, "hello|")}, {FIELD(AnswerBack)}},
    {562, "Character set: national", {Pick(201, 1)}, {FIELD(CharsetMode)}},
    {562, "Passthrough national", {Pick(203, 1)}, {FIELD(PassthroughCharset)}},
    {562,
     "Character set: 8-bit",
     {Pick(202, "OEM")},
     {FIELD(CharsetKind), FIELD(CodePage), FIELD(CharsetFile)}},
    {562,
     "Passthrough 8-bit",
     {Pick(204, "UTF8")},
     {FIELD(PassthroughCodePage), FIELD(PassthroughCharsetFile)}},
    // Transfer
    {620, "Delay", {Type(4, "33")}, {FIELD(AsciiCharDelay)}},
    {620, "Line delay", {Type(5, "444")}, {FIELD(AsciiLineDelay)}},
    // The folder is shown only where one is set (a lock of 1 or 2): one given where none was shown
    // is set with a lock of 1.
    {605, "Download folder", {Type(100, "C:\\new\\")}, {FIELD(DownloadDir), FIELD(DownloadLock)}},
    {605,
     "Download folder locked",
     {Click(120)},
     {FIELD(DownloadLock)},
     "no folder is set to lock"},
    {6510, "Include directory", {Click(1301)}, {FIELD(XferIncludeDir)}},
    {6510, "Ask as", {Click(1302)}, {FIELD(XferAskAs)}},
    {6510, "Upper-case names", {Click(1305)}, {FIELD(XferUpcaseNames)}},
    {6510, "Transfer debug", {Click(1307)}, {FIELD(XferDebug)}},
    {6510, "Destination folder", {Type(1309, "C:\\other\\")}, {FIELD(DownloadDir)}},
    {6510, "Lock directory", {Click(1311)}, {FIELD(DownloadLock)}},
    {6510, "Write failure", {Pick(1312, 0)}, {FIELD(XferWriteFailAction)}},
    {6510, "Finish wait", {Type(1313, "25")}, {FIELD(XferFinishWait)}},
    {kFirstProtocolForm, "XY block wait", {Type(1401, "60")}, {FIELD(XYBlockWait)}},
    {kFirstProtocolForm + 1, "ZMODEM file option", {Pick(1501, 0)}, {FIELD(ZmodemFileOption)}},
    {kFirstProtocolForm + 1, "ZMODEM finish retry", {Type(1502, "6")}, {FIELD(ZmodemFinishRetry)}},
    {kFirstProtocolForm + 1, "ZMODEM override", {Click(1503)}, {FIELD(ZmodemOptionOverride)}},
    {kFirstProtocolForm + 1, "ZMODEM recover", {Click(1504)}, {FIELD(ZmodemRecover)}},
    {kFirstProtocolForm + 1, "ZMODEM skip", {Click(1505)}, {FIELD(ZmodemSkipNoFile)}},
    {kFirstProtocolForm + 1, "ZMODEM auto receive", {Click(1506)}, {FIELD(ZmodemAutoReceive)}},
    {kFirstProtocolForm + 1, "ZMODEM windows", {Click(1507)}, {FIELD(ZmodemUseWindows)}},
    {kFirstProtocolForm + 1, "ZMODEM window size", {Type(1508, "2048")}, {FIELD(ZmodemWindowSize)}},
    {kFirstProtocolForm + 2, "ASCII delay", {Type(1601, "7")}, {FIELD(AsciiCharDelay)}},
    {kFirstProtocolForm + 2, "ASCII line delay", {Type(1602, "99")}, {FIELD(AsciiLineDelay)}},
    {kFirstProtocolForm + 2, "ASCII CR", {Click(1604)}, {FIELD(AsciiCRTranslation)}},
    {kFirstProtocolForm + 2, "ASCII LF", {Click(1608)}, {FIELD(AsciiLFTranslation)}},
    {kFirstProtocolForm + 2, "ASCII end of line", {Type(1609, "3")}, {FIELD(AsciiEolChar)}},
    {kFirstProtocolForm + 2, "ASCII Ctrl-Z", {Click(1610)}, {FIELD(AsciiSuppressCtrlZ)}},
    {kFirstProtocolForm + 3, "Kermit check", {Click(1702)}, {FIELD(KermitBlockCheck)}},
    {kFirstProtocolForm + 3, "Kermit pad count", {Type(1704, "3")}, {FIELD(KermitPadCount)}},
    {kFirstProtocolForm + 3, "Kermit pad char", {Type(1705, "7")}, {FIELD(KermitPadChar)}},
    {kFirstProtocolForm + 3, "Kermit 8th bit", {Type(1706, "38")}, {FIELD(KermitHighbitPrefix)}},
    {kFirstProtocolForm + 3, "Kermit repeat", {Type(1707, "42")}, {FIELD(KermitRepeatPrefix)}},
    {kFirstProtocolForm + 3, "Kermit control", {Type(1708, "36")}, {FIELD(KermitCtlPrefix)}},
    {kFirstProtocolForm + 3, "Kermit packet", {Type(1709, "500")}, {FIELD(KermitMaxLen)}},
    {kFirstProtocolForm + 3, "Kermit terminator", {Type(1710, "10")}, {FIELD(KermitTerminator)}},
    {kFirstProtocolForm + 3, "Kermit use windows", {Click(1711)}, {FIELD(KermitUseWindows)}},
    {kFirstProtocolForm + 3, "Kermit windows", {Type(1712, "16")}, {FIELD(KermitWindows)}},
    {kFirstProtocolForm + 3, "Kermit auto receive", {Click(1713)}, {FIELD(KermitAutoReceive)}},
};
#undef FIELD

class DialogsRoundTripOneField
    : public SettingsFileWindow,
      public testing::WithParamInterface<std::tuple<FieldChange, bool>> {
  protected:
    void SetUp() override {
        SettingsFileWindow::SetUp();
        Start(std::get<1>(GetParam()));
    }
};

TEST_P(DialogsRoundTripOneField, ChangesOnlyItsOwnBytes) {
    const FieldChange& change = std::get<0>(GetParam());
    if (change.NotOnDefaults && !std::get<1>(GetParam())) GTEST_SKIP() << change.NotOnDefaults;
    const std::vector<uint8_t> before = ReadAll(file);
    ASSERT_EQ(before.size(), sizeof(commands::SettingsRecord));
    ASSERT_TRUE(commands::SaveSettingsFile());
    ASSERT_EQ(FirstDifference(before, ReadAll(file)), "") << "saved as started";

    // The record of other values holds one of its own in the field the control shows.
    if (std::get<1>(GetParam())) {
        const auto* defaults = reinterpret_cast<const uint8_t*>(&commands::DefaultSettings());
        const Field& shown = change.Fields.front();
        EXPECT_FALSE(std::equal(defaults + shown.Offset, defaults + shown.Offset + shown.Size,
                                before.begin() + static_cast<ptrdiff_t>(shown.Offset)))
            << shown.Name << " holds its default";
    }

    Choose(change.Item, IDOK, &change.Set);
    for (const std::string& caption : captions)
        EXPECT_EQ(caption.find(" stayed open"), std::string::npos) << caption;
    ASSERT_TRUE(commands::SaveSettingsFile());
    const std::vector<uint8_t> after = ReadAll(file);
    ASSERT_EQ(after.size(), before.size());
    auto owned = [&](size_t at) {
        for (const Field& f : change.Fields)
            if (at >= f.Offset && at < f.Offset + f.Size) return true;
        return false;
    };
    bool changed = false;
    for (size_t at = 0; at < before.size(); ++at) {
        if (before[at] == after[at]) continue;
        if (owned(at)) {
            changed = true;
            continue;
        }
        ADD_FAILURE() << "offset " << at << ": " << unsigned{before[at]} << " became "
                      << unsigned{after[at]} << ", outside the changed field, in "
                      << testing::PrintToString(captions);
    }
    EXPECT_TRUE(changed) << change.Fields.front().Name << " kept its value in "
                         << testing::PrintToString(captions);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DialogsRoundTripOneField,
    testing::Combine(testing::ValuesIn(kFieldChanges), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<FieldChange, bool>>& info) {
        std::string name = std::get<0>(info.param).Name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name + (std::get<1>(info.param) ? "_NonDefault" : "_Defaults");
    });

// The boxes shown, by their text.
std::vector<std::string> boxes;

// A field that holds what its setting cannot take, then OK: the dialog stays open with the focus in
// the field and its text selected, a box says which numbers the field takes, and the settings file
// is saved again byte for byte as it was.
class DialogsRefuse : public SettingsFileWindow {
  protected:
    void SetUp() override {
        SettingsFileWindow::SetUp();
        Start(false);
        ui::SetMessageBoxFunction([](std::string_view text) {
            boxes.emplace_back(text);
            return IDOK;
        });
        // The refusal is made as OK is taken: a dialog still up a little after is one that stayed.
        stayedOpenTicks = 200 / kPressTimerMs;
    }
};

TEST_F(DialogsRefuse, AValueTheFieldCannotTake) {
    const std::string key = "Please type a number from 1 to 65535.";
    const std::string euro = "Please type a hexadecimal number from 1 to FF.";
    struct Refusal {
        uint16_t Item;
        const char* Name;
        std::vector<Step> Set;
        int Field;
        std::string Said;
    };
    // The box is ticked after the text is typed, so that the page is never left with the text
    // ticking puts in the field.
    const auto startup = [](const char* typed) {
        return std::vector<Step>{OnPage(kKeys, Type(143, typed)), OnPage(kKeys, Click(144))};
    };
    const auto euroCode = [](const char* typed) {
        return std::vector<Step>{OnPage(kGeneral, Type(122, typed)), OnPage(kGeneral, Click(126))};
    };
    const Refusal refusals[] = {
        {205, "Startup macro -1", startup("-1"), 143, key},
        {205, "Startup macro 65536", startup("65536"), 143, key},
        {205, "Startup macro 2^32", startup("4294967296"), 143, key},
        {205, "Startup macro 12abc", startup("12abc"), 143, key},
        {205, "Startup macro 1.5", startup("1.5"), 143, key},
        {205, "Startup macro empty", startup(""), 143, key},
        {205, "Euro zz", euroCode("zz"), 122, euro},
        {205, "Euro 100", euroCode("100"), 122, euro},
        {205, "Euro 0x80", euroCode("0x80"), 122, euro},
        {205,
         "Euro emptied",
         {OnPage(kGeneral, Click(126)), OnPage(kGeneral, Type(122, ""))},
         122,
         euro},
        {205,
         "Review lines abc",
         {OnPage(kScreen, Type(147, "abc"))},
         147,
         "Please type a number from 44 to 100000."},
        {6510,
         "Handshake retry",
         {Type(1304, "65536")},
         1304,
         "Please type a number from 0 to 65535."},
        {6510, "Finish wait", {Type(1313, "x")}, 1313, "Please type a number from 0 to 65535."},
        {kFirstProtocolForm,
         "XY block wait 0",
         {Type(1401, "0")},
         1401,
         "Please type a number from 1 to 255."},
        {kFirstProtocolForm,
         "XY block wait 256",
         {Type(1401, "256")},
         1401,
         "Please type a number from 1 to 255."},
        {kFirstProtocolForm + 1,
         "ZMODEM window size",
         {Type(1508, "2147483648")},
         1508,
         "Please type a number from 0 to 2147483647."},
        {kFirstProtocolForm + 2,
         "ASCII delay",
         {Type(1601, "")},
         1601,
         "Please type a number from 0 to 9999."},
        {kFirstProtocolForm + 2,
         "ASCII end of line",
         {Type(1609, "256")},
         1609,
         "Please type a number from 0 to 255."},
        {620, "Delay x", {Type(4, "x")}, 4, "Please type a number from 0 to 65535."},
        {580, "Dial wait 5s", {Type(5, "5s")}, 5, "Please type a number from 0 to 65535."},
        {3055, "Screen rows 0", {Type(5, "0")}, 5, "Please type a number from 1 to 254."},
        {kFirstProtocolForm + 3,
         "Kermit packet",
         {Type(1709, "9")},
         1709,
         "Please type a number from 10 to 1024."},
        {kFirstProtocolForm + 3,
         "Kermit windows",
         {Type(1712, "28")},
         1712,
         "Please type a number from 1 to 27."},
    };
    const std::vector<uint8_t> before = ReadAll(file);
    for (const Refusal& r : refusals) {
        boxes.clear();
        focusedControl = 0;
        Choose(r.Item, IDOK, &r.Set);
        ASSERT_FALSE(captions.empty()) << r.Name;
        EXPECT_NE(captions.back().find(" stayed open"), std::string::npos)
            << r.Name << testing::PrintToString(captions);
        EXPECT_EQ(boxes, std::vector<std::string>{r.Said}) << r.Name;
        EXPECT_EQ(focusedControl, r.Field) << r.Name;
        EXPECT_TRUE(focusedAllSelected) << r.Name;
        ASSERT_TRUE(commands::SaveSettingsFile()) << r.Name;
        EXPECT_EQ(FirstDifference(before, ReadAll(file)), "") << r.Name;
    }
}

}  // namespace
