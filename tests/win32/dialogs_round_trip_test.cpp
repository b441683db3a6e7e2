// Every dialog of the menus in the real terminal window, started on a
// settings file of the default settings and on one whose fields the dialogs
// show all hold other values: Cancel, and OK with nothing changed (the command
// it queues run as the main loop runs it), leave the settings file byte for
// byte as it was when saved again.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/menu_wiring.h"
#include "app/transfer_wiring.h"
#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/win32/settings_platform_win32.h"
#include "console/screen_buffer.h"
#include "dialog_driving.h"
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

// The button pressed in every dialog that comes up until the item's handling ends: the item's own
// dialog and any box or dialog it opens after.
int pressing = IDOK;
std::vector<std::string> captions;

// A dialog still open a second after its button was pressed is told so and cancelled, so that
// the test goes on.
void CALLBACK PressInEachDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = dialog_test::FindActiveDialog();
    if (!dialog) return;
    const auto ticks = reinterpret_cast<uintptr_t>(GetPropA(dialog, "vz.ticks"));
    SetPropA(dialog, "vz.ticks", reinterpret_cast<HANDLE>(ticks + 1));
    if (ticks == 0) {
        captions.push_back(dialog_test::TextOf(dialog));
        dialog_test::PostPress(dialog, pressing);
    } else if (ticks == 25) {
        captions.push_back(dialog_test::TextOf(dialog) + " stayed open");
        dialog_test::PostPress(dialog, IDCANCEL);
    }
}

// The forms Configure opens from Transfer Options, chosen here by these items of the test's own.
constexpr uint16_t kFirstProtocolForm = 1;
const char* const kProtocolForms[] = {"XYPROTOPTIONS", "ZMODEMPROTOPTIONS", "ASCIIPROTOPTIONS",
                                      "KERMITPROTOPTIONS"};

class DialogsRoundTrip : public window_test::TerminalWindowFixture,
                         public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TerminalWindowFixture::SetUp();
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        folder = temp;
        GetCurrentDirectoryA(MAX_PATH, previous);
        SetCurrentDirectoryA(folder.c_str());
        file = folder + "vzroundtrip.def";
        commands::SettingsRecord start = commands::DefaultSettings();
        if (GetParam()) settings_maker::ApplyNonDefaultSettings(start);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(&start), sizeof start);
        // Started as the program starts: the console in its first attribute mode, the settings
        // file read, then the window made from it.
        console::SetAttributeMode(console::ConsoleScreenState{}.AttributeMode);
        commands::ResetSettingsToDefaults();
        platform::InstallSettingsFilePlatform();
        commands::SettingsFile.SettingsFileName = "vzroundtrip.def";
        ASSERT_TRUE(commands::StartupInit(false, true));
        ASSERT_TRUE(commands::SettingsFile.SettingsLoaded);
        app::ComposeMenus();
        ui::InstallWin32Menus();
        ui::InstallWin32LanguageDialogs();
        ui::ResetMenuDispatch();
        window = QuietWindow();
        ASSERT_NE(window, nullptr);
        // Transfer Options shows its dialog as in the program.
        app::ConnectTransfersToHost();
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
        TerminalWindowFixture::TearDown();
    }
    // Chooses the item, presses the button in each dialog it brings up, runs what it queued.
    void Choose(uint16_t item, int button) {
        pressing = button;
        captions.clear();
        ui::MenuDispatch.PendingCommand.clear();
        const UINT_PTR timer = SetTimer(nullptr, 0, 40, PressInEachDialog);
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
    }
    HWND window = nullptr;
    std::string folder, file;
    char previous[MAX_PATH] = {};
    ui::MessageBoxFunction silent = nullptr;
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
        // Without a printer these show the printer's error, a message here.
        {113, "Printer Setup", true, false},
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
        {6103, "Kermit Command", false},
        // Macros
        // OK with no key named keeps the key editor open; the key editor's own test stores a
        // key's definition as it was through OK.
        {705, "Edit", false},
        {701, "Run Macro", false, false},
        // Help and the mouse menu
        {906, "Set as default telnet", false},
        {902, "About", true},
        {586, "Set Mouse Options", true},
        {587, "Character Properties", true},
    };
    for (const Case& c : cases) {
        for (const int button : {IDCANCEL, IDOK}) {
            if (button == IDOK && !c.Ok) continue;
            Choose(c.Item, button);
            EXPECT_EQ(!captions.empty(), c.Shows) << c.Name;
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

}  // namespace
