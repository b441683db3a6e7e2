// The transfer windows under Wine, from the program's own templates through
// the language-module loaders: the status window's figures, its deferred
// refresh and Cancel; the progress bar's segments as painted; the option
// dialogs' templates run with their models.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/win32/install_services.h"
#include "console/win32/key_input_win32.h"
#include "transfer/transfer_dialog_ids.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"
#include "transfer/win32/transfer_windows_win32.h"
#include "ui/dialogs/dialog_model.h"
#include "ui/win32/language_dialogs.h"
#include "ui/win32/model_dialogs_win32.h"

namespace transfer {
namespace {

// Status windows are made as modeless dialogs from the program's own templates through the
// language-module loader, with the test executable's module as the instance that holds the
// templates.
TransferWindowServices Services() {
    TransferWindowServices s;
    s.ModelessDialog = [](const char* name, HWND parent, DLGPROC procedure, LPARAM parameter) {
        return ui::LangCreateDialog(GetModuleHandleW(nullptr), name, parent, procedure, parameter);
    };
    return s;
}

// Reads a control's text as ANSI into 256 bytes, so longer text comes back cut. The buffer starts
// zeroed, so a missing control reads as an empty string.
std::string TextOf(HWND window, int id) {
    char text[256] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

// The status window's value controls are numbered consecutively from VZ_PS_VALUE_FIRST: 0 is the
// protocol, 1 the check type, 2 the file name, 6 the bytes moved, 13 the status text.
std::string Value(HWND status, int line) {
    return TextOf(status, VZ_PS_VALUE_FIRST + line);
}

// Dispatches every waiting message, then sleeps 10 ms, until ms have passed. This lets the status
// window's own timers fire between the test's checks.
void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// Settings and transfer state are reset both before and after each test, so a test starts from
// defaults and leaves none of its changes behind.
class TransferWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        commands::ResetSettingsToDefaults();
        ResetTransfer();
    }
    void TearDown() override {
        commands::ResetSettingsToDefaults();
        ResetTransfer();
    }
    // Built when gtest constructs the fixture, which is before SetUp runs.
    Win32TransferWindows windows{Services()};
};

TEST_F(TransferWindowsTest, StatusWindowShowsFiguresRefreshesLaterAndCancels) {
    StatusView view;
    view.ProtocolNumber = kProtoYmodem;
    // The name is 41 characters long, so the window must cut it to 40 and add "...".
    view.FileName = std::string(41, 'n');
    view.StatusText = "Initializing";
    windows.OpenStatusWindow(view);
    HWND status = windows.StatusWindow();
    ASSERT_TRUE(status);
    EXPECT_TRUE(IsWindowVisible(status));
    EXPECT_TRUE(GetWindowLongW(status, GWL_EXSTYLE) & WS_EX_TOPMOST);
    char caption[64] = {};
    GetWindowTextA(status, caption, sizeof caption);
    EXPECT_STREQ(caption, "Protocol Status");
    EXPECT_EQ(Value(status, 0), "YMODEM");
    EXPECT_EQ(Value(status, 2), std::string(40, 'n') + "...");

    view.CheckType = 3;
    view.FileSize = 10000;
    view.BlockLength = 1024;
    view.BytesTransferred = 5000;
    view.BytesRemaining = 5000;
    // 1092 ticks must show as one minute, that is 18.2 ticks a second.
    view.ElapsedTicks = 1092;
    view.StatusText = "Receiving data";
    windows.UpdateStatusWindow(view);  // a new status shows at once
    EXPECT_EQ(Value(status, 1), "CRC 16");
    EXPECT_EQ(Value(status, 6), "5000");
    EXPECT_EQ(Value(status, 9), "5");
    EXPECT_EQ(Value(status, 12), "  1:00");
    EXPECT_EQ(Value(status, 13), "Receiving data");
    HWND meter = GetDlgItem(status, VZ_PS_METER);
    ASSERT_TRUE(meter);
    // Half the file's 10000 bytes are moved, so the meter stands at 50.
    EXPECT_EQ(MeterPosition(meter), 50);
    RECT r;
    GetClientRect(meter, &r);
    // The same 377 by 20 pixels that the free meter test below paints.
    EXPECT_EQ(r.right, 377);
    EXPECT_EQ(r.bottom, 20);

    // Figures that follow at once wait for the window's own timer instead
    // of holding up the transfer; the last ones show.
    view.BytesTransferred = 6000;
    windows.UpdateStatusWindow(view);
    view.BytesTransferred = 7000;
    windows.UpdateStatusWindow(view);
    // The two quick updates only mark the figures, so the first update's 5000 still shows until
    // the timer has had its turn.
    EXPECT_EQ(Value(status, 6), "5000");
    PumpFor(300);
    EXPECT_EQ(Value(status, 6), "7000");
    // 7000 of 10000 bytes gives 70, taken from the last of the deferred views.
    EXPECT_EQ(MeterPosition(meter), 70);

    // A view without a protocol changes nothing.
    StatusView none;
    // A default StatusView carries no protocol number, and the window must keep the figures it
    // has.
    windows.UpdateStatusWindow(none);
    PumpFor(150);
    EXPECT_EQ(Value(status, 0), "YMODEM");

    // The click is handled synchronously, so the cancel flag and the new status text are in place
    // when SendMessageW returns. The window stays open until it is closed.
    SendMessageW(GetDlgItem(status, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(FrontEnd.CancelRequested);
    EXPECT_EQ(Value(status, 13), "Cancel requested, aborting");
    windows.CloseStatusWindow();
    EXPECT_FALSE(IsWindow(status));
    EXPECT_EQ(windows.StatusWindow(), nullptr);
}

// Esc in the status window is its Cancel, through the program's own pump.
TEST_F(TransferWindowsTest, EscInTheStatusWindowCancels) {
    StatusView view;
    view.ProtocolNumber = kProtoYmodem;
    view.StatusText = "Receiving data";
    windows.OpenStatusWindow(view);
    HWND status = windows.StatusWindow();
    ASSERT_TRUE(status);
    HWND cancel = GetDlgItem(status, IDCANCEL);
    ASSERT_TRUE(cancel);
    // The lParam holds a repeat count of 1 and scan code 1, which is Esc. It is posted to the
    // Cancel button rather than the dialog, so only the program's pump can route it to Cancel.
    PostMessageW(cancel, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    console::PumpKeyInputMessages();
    EXPECT_TRUE(FrontEnd.CancelRequested);
    windows.CloseStatusWindow();
}

// The highlighted runs along the bar's middle row: whole segments and the
// width of the last run.
struct Runs {
    int count = 0;
    int lastWidth = 0;
};
// Renders the meter into a screen-compatible memory bitmap through WM_PRINTCLIENT, then scans its
// middle row for the highlight colour. x runs one past the right edge, so a run that touches the
// edge is still counted.
Runs PaintedRuns(HWND meter) {
    RECT r;
    GetClientRect(meter, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(meter, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
    Runs runs;
    int width = 0;
    for (int x = 0; x <= r.right; ++x) {
        const bool on = x < r.right && GetPixel(dc, x, r.bottom / 2) == bar;
        if (on) {
            ++width;
        } else if (width > 0) {
            ++runs.count;
            runs.lastWidth = width;
            width = 0;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return runs;
}

// A free meter window, sized so its client width matches the status window's meter.
TEST(TransferMeter, PaintsTheSegmentsOfItsPosition) {
    RegisterMeterClass();
    HWND meter = CreateWindowExW(0, L"VzMeter", L"", WS_POPUP, 0, 0, 377, 20, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(meter);
    RECT r;
    GetClientRect(meter, &r);
    ASSERT_EQ(r.right, 377);
    struct Case {
        int position;
        int segments;
        int lastWidth;
    };
    // 50: ((377 - 3) div 10 * 50) div 100 + 1 = 19 segments of 8 pixels;
    // 100: full, 37 segments and a last partial one of 3 pixels.
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 8}, Case{50, 19, 8}, Case{100, 38, 3}}) {
        SetMeterPosition(meter, c.position);
        const Runs runs = PaintedRuns(meter);
        EXPECT_EQ(runs.count, c.segments) << c.position;
        EXPECT_EQ(runs.lastWidth, c.lastWidth) << c.position;
    }
    DestroyWindow(meter);
}

// The controls the option models use, by template: each template must have
// them all.
struct FormControls {
    const char* name;
    std::vector<int> ids;
};
// Ranges such as VZ_AS_CR_FIRST, +1 and +2 are three consecutive ids that the model uses as one
// group.
const FormControls kForms[] = {
    {"PROTOCOLOPTIONS",
     {VZ_PO_INCLUDE_DIRECTORY, VZ_PO_ASK_AS, VZ_PO_PROTOCOL_TYPE, VZ_PO_HANDSHAKE_RETRY,
      VZ_PO_UPCASE_NAMES, VZ_PO_CONFIGURE, VZ_PO_DEBUG, VZ_PO_DEBUG_FILE, VZ_PO_DESTINATION_DIR,
      VZ_PO_BROWSE, VZ_PO_LOCK_DIRECTORY, VZ_PO_WRITE_FAIL, VZ_PO_FINISH_WAIT}},
    {"XYPROTOPTIONS", {VZ_XY_BLOCK_WAIT}},
    {"ZMODEMPROTOPTIONS",
     {VZ_ZM_FILE_OPTION, VZ_ZM_FINISH_RETRY, VZ_ZM_OVERRIDE, VZ_ZM_RECOVER, VZ_ZM_SKIP_NO_FILE,
      VZ_ZM_AUTO_RECEIVE, VZ_ZM_USE_WINDOWS, VZ_ZM_WINDOW_SIZE}},
    {"ASCIIPROTOPTIONS",
     {VZ_AS_CHAR_DELAY, VZ_AS_LINE_DELAY, VZ_AS_CR_FIRST, VZ_AS_CR_FIRST + 1, VZ_AS_CR_FIRST + 2,
      VZ_AS_LF_FIRST, VZ_AS_LF_FIRST + 1, VZ_AS_LF_FIRST + 2, VZ_AS_EOL_CHAR, VZ_AS_STOP_CTRL_Z}},
    {"KERMITPROTOPTIONS",
     {VZ_KM_CHECK_FIRST, VZ_KM_CHECK_FIRST + 1, VZ_KM_CHECK_FIRST + 2, VZ_KM_PAD_COUNT,
      VZ_KM_PAD_CHAR, VZ_KM_HIGHBIT_PREFIX, VZ_KM_REPEAT_PREFIX, VZ_KM_CONTROL_PREFIX,
      VZ_KM_MAX_LEN, VZ_KM_TERMINATOR, VZ_KM_USE_WINDOWS, VZ_KM_WINDOWS, VZ_KM_AUTO_RECEIVE}},
};

// Returns TRUE only for WM_INITDIALOG, so the dialog sets its default focus and everything else
// gets default dialog handling.
INT_PTR CALLBACK Inert(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// A template that fails to load stops the test. A missing control is reported, and the check goes
// on with the remaining ids.
TEST(TransferOptionTemplates, HoldEveryControlOfTheirModels) {
    // Made but never shown: each template against the ids its model uses.
    for (const FormControls& form : kForms) {
        HWND dialog = ui::LangCreateDialog(GetModuleHandleW(nullptr), form.name, nullptr, Inert, 0);
        ASSERT_TRUE(dialog) << form.name;
        for (int id : form.ids)
            if (!GetDlgItem(dialog, id)) ADD_FAILURE() << form.name << " lacks control " << id;
        DestroyWindow(dialog);
    }
}

// Stops the enumeration at the first visible window of the standard dialog class "#32770", and
// stores it through found.
BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The user's part, run from a timer inside the dialog's own loop.
struct OptionsUser {
    HWND seen = nullptr;
    int protocolEntries = 0;
    std::string protocolShown;
};
// Shared by the timer callback and the test, and reset at the start of each test that uses it.
OptionsUser user;

// The thread timer fires from inside the modal dialog's own loop. Until the dialog is visible the
// callback returns and waits for the next tick, and the timer is killed once the dialog is found,
// so the callback acts only once.
void CALLBACK ActOnOptions(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    user.seen = dialog;
    user.protocolEntries = int(SendDlgItemMessageA(dialog, VZ_PO_PROTOCOL_TYPE, CB_GETCOUNT, 0, 0));
    user.protocolShown = TextOf(dialog, VZ_PO_PROTOCOL_TYPE);
    // Unlock the folder and type a new one, as a user would, then OK.
    SendDlgItemMessageA(dialog, VZ_PO_LOCK_DIRECTORY, BM_CLICK, 0, 0);
    SetDlgItemTextA(dialog, VZ_PO_DESTINATION_DIR, "C:\\downloads\\");
    // OK ends RunModelDialog, which the test then sees return 1.
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
}

TEST_F(TransferWindowsTest, OptionsDialogRunsItsModelOverTheTemplate) {
    // Lock value 2 at the start. Clicking the lock box must leave 0.
    commands::Settings.DownloadLock = 2;
    FrontEnd.ProtocolNumber = kProtoYmodem;
    user = OptionsUser{};
    auto model = ui::MakeDialogModel("PROTOCOLOPTIONS");
    ASSERT_TRUE(model);
    // A thread timer: with no window and id 0, SetTimer picks the id that the callback receives
    // and kills.
    SetTimer(nullptr, 0, 30, ActOnOptions);
    EXPECT_EQ(ui::RunModelDialog("PROTOCOLOPTIONS", *model, nullptr), 1);
    ASSERT_TRUE(user.seen);
    // The protocol list holds 10 entries and shows the one FrontEnd.ProtocolNumber names.
    EXPECT_EQ(user.protocolEntries, 10);
    EXPECT_EQ(user.protocolShown, "YModem");
    EXPECT_EQ(commands::Settings.DownloadLock, 0);
    EXPECT_EQ(commands::Settings.DownloadDir.Str(), "C:\\downloads\\");
}

// A typed folder is read wide and kept in the ANSI code page the settings take: a folder that
// page cannot spell ("Ωdir") by its short form, which names it, never by its best fit, which
// names the decoy beside it ("Odir"), where downloads would go.
std::wstring typedFolder;
// Types the folder with the wide call, so the Ω in its name reaches the edit control intact.
void CALLBACK TypeFolder(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    SetDlgItemTextW(dialog, VZ_PO_DESTINATION_DIR, typedFolder.c_str());
    SendDlgItemMessageW(dialog, IDOK, BM_CLICK, 0, 0);
}

TEST_F(TransferWindowsTest, ATypedFolderIsKeptByItsOwnNameNeverByItsBestFit) {
    // The test's premise holds only under code page 1252, in which "O" is the best fit for Ω.
    ASSERT_EQ(GetACP(), 1252u) << "the decoy is the best fit of code page 1252";
    platform::InstallWin32Services();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folder name apart from that of other runs.
    const std::wstring base = std::wstring(temp) + L"vz-folder-" +
                              std::to_wstring(GetCurrentProcessId());
    // The escape stops after 03A9 because the string is split there. Without the split, the hex
    // digit d would be taken into the escape.
    const std::wstring mine = base + L"\\\x03A9" L"dir", decoy = base + L"\\Odir";
    // The base folder is made first, so its two subfolders can be created in it.
    for (const std::wstring& folder : {base, mine, decoy}) CreateDirectoryW(folder.c_str(), nullptr);
    const auto write = [](const std::wstring& name, const char* text) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
        CloseHandle(file);
    };
    // The different file contents show which folder the stored ANSI path actually names.
    write(mine + L"\\set.def", "mine");
    write(decoy + L"\\set.def", "decoy");
    typedFolder = mine + L"\\";
    auto model = ui::MakeDialogModel("PROTOCOLOPTIONS");
    ASSERT_TRUE(model);
    SetTimer(nullptr, 0, 30, TypeFolder);
    EXPECT_EQ(ui::RunModelDialog("PROTOCOLOPTIONS", *model, nullptr), 1);
    // The settings keep a narrow path. Opening its set.def tells whether that path leads to the
    // typed folder or to the decoy.
    std::ifstream in(commands::Settings.DownloadDir.Str() + "set.def");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "mine") << commands::Settings.DownloadDir.Str();
    in.close();
    // Files are deleted before their folders, and the base folder last, because a folder must be
    // empty to be removed.
    for (const std::wstring& folder : {mine, decoy}) {
        DeleteFileW((folder + L"\\set.def").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    RemoveDirectoryW(base.c_str());
}

}  // namespace
}  // namespace transfer
