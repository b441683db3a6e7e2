// The protocol options dialog and its forms as models: the TRANSFER-OPT
// command opens them through the program's composition, Configure opens the
// chosen protocol's form, "..." the folder chooser; OK keeps the values,
// Cancel nothing.
#include "ui/dialogs/transfer_option_dialogs.h"

#include <cstring>

#include "app/composition.h"
#include "commands/interpreter.h"
#include "dialog_fixture.h"
#include "transfer/transfer_dialog_ids.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"

namespace {

using commands::Settings;
using dialog_test::Click;
using dialog_test::FakeControls;
using dialog_test::Pick;
using dialog_test::script;
using dialog_test::Type;

// Composing the program lets the TRANSFER-OPT command and `ui::MenuServices` reach the real option
// dialogs. Transfer state is reset on both sides, so values stored in `transfer::Options` do not
// carry from one test into the next.
class TransferOptionDialogs : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        app::ComposeProgram();
        DialogFixture::SetUp();
        transfer::ResetTransfer();
    }
    void TearDown() override {
        transfer::ResetTransfer();
        DialogFixture::TearDown();
    }
};

// `DownloadLock` 1 is shown as an unchecked lock box, and `XferDebug` 1 as a checked debug box.
// Since the lock box is never touched, OK leaves the lock at 1.
TEST_F(TransferOptionDialogs, CommandOpensOptionsAndConfigureOpensTheProtocolsForm) {
    Settings.DownloadLock = 1;
    Settings.XferDebug = 1;
    // `script.Edits` maps a form name to the edits made while it is open. Browse opens the folder
    // chooser, which the fixture answers with "C:\logs\". Picking YModemG and clicking Configure
    // opens the XY form from inside this one, which is why `script.Opened` lists two forms in
    // order.
    script.Edits["PROTOCOLOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        EXPECT_TRUE(c.Items[VZ_PO_DEBUG].Checked);  // reloaded from the settings
        EXPECT_FALSE(c.Items[VZ_PO_LOCK_DIRECTORY].Checked);
        EXPECT_EQ(c.SelectedText(VZ_PO_WRITE_FAIL), "Rename the existing file");
        Type(m, c, VZ_PO_HANDSHAKE_RETRY, "12");
        Click(m, c, VZ_PO_BROWSE);
        Pick(m, c, VZ_PO_PROTOCOL_TYPE, "YModemG");
        Click(m, c, VZ_PO_CONFIGURE);
    };
    script.Edits["XYPROTOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        EXPECT_EQ(c.Text(VZ_XY_BLOCK_WAIT), std::to_string(Settings.XYBlockWait.GetSigned()));
        Type(m, c, VZ_XY_BLOCK_WAIT, "33");
    };
    ASSERT_EQ(commands::ExecuteFunction("TRANSFER-OPT", 0), 0u);
    EXPECT_EQ(script.Opened, (std::vector<std::string>{"PROTOCOLOPTIONS", "XYPROTOPTIONS"}));
    // The chooser's folder comes back with its backslash.
    EXPECT_EQ(script.Seen["PROTOCOLOPTIONS"].Text(VZ_PO_DESTINATION_DIR), "C:\\logs\\");
    EXPECT_EQ(Settings.DownloadDir.Str(), "C:\\logs\\");
    EXPECT_EQ(Settings.DownloadLock, 1);  // a box left as shown keeps a lock of 1
    // The handshake retry typed here is kept in `transfer::Options`, not in `Settings`.
    EXPECT_EQ(transfer::Options.OptHandshakeRetry, 12);
    EXPECT_EQ(Settings.XYBlockWait.GetSigned(), 33);
}

// "No protocol" opens no second form. XModem1K opens the same XY form that YModemG opens in the
// test above.
TEST_F(TransferOptionDialogs, EachProtocolOpensItsFormAndNoProtocolNone) {
    struct Case {
        const char* entry;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"No protocol", {"PROTOCOLOPTIONS"}},
        {"Ascii", {"PROTOCOLOPTIONS", "ASCIIPROTOPTIONS"}},
        {"Kermit", {"PROTOCOLOPTIONS", "KERMITPROTOPTIONS"}},
        {"XModem1K", {"PROTOCOLOPTIONS", "XYPROTOPTIONS"}},
        {"ZModem", {"PROTOCOLOPTIONS", "ZMODEMPROTOPTIONS"}},
    };
    for (const Case& c : cases) {
        // The script is reset for each case so `Opened` lists only this run. With `PressOk` false
        // every form is cancelled, so no case stores values for the next.
        script = {};
        script.PressOk = false;
        // Captures `c` by reference. This holds up because the edit runs inside `RunDialog`, while
        // `c` is still alive.
        script.Edits["PROTOCOLOPTIONS"] = [&](ui::DialogModel& m, FakeControls& f) {
            Pick(m, f, VZ_PO_PROTOCOL_TYPE, c.entry);
            Click(m, f, VZ_PO_CONFIGURE);
        };
        ui::MenuServices.RunDialog("PROTOCOLOPTIONS");
        EXPECT_EQ(script.Opened, c.opened) << c.entry;
    }
}

TEST_F(TransferOptionDialogs, FormsShowTheOptionsAndKeepTheirValues) {
    // `transfer::Options` seeds what the forms show. With `OptKermitCheck` 5, the check box at
    // offset 2 starts checked. Clicking the one at offset 1 makes OK store `KermitBlockCheck` 2.
    // `OptAsciiLFMode` 2 likewise shows as the LF box at offset 2 and is stored back as 2.
    transfer::Options.OptKermitCheck = 5;
    transfer::Options.OptAsciiLFMode = 2;
    script.Edits["KERMITPROTOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        EXPECT_TRUE(c.Items[VZ_KM_CHECK_FIRST + 2].Checked);
        // Unchecks the fake control directly, without telling the model. Only the `Click` that
        // follows goes through the dialog model.
        c.Items[VZ_KM_CHECK_FIRST + 2].Checked = false;
        Click(m, c, VZ_KM_CHECK_FIRST + 1);
        Type(m, c, VZ_KM_MAX_LEN, "500");
        Click(m, c, VZ_KM_AUTO_RECEIVE);
    };
    script.Edits["ASCIIPROTOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        EXPECT_TRUE(c.Items[VZ_AS_LF_FIRST + 2].Checked);
        EXPECT_EQ(c.Items[VZ_AS_CHAR_DELAY].Limit, 4u);
        Type(m, c, VZ_AS_CHAR_DELAY, "25");
        Type(m, c, VZ_AS_EOL_CHAR, "10");
    };
    script.Edits["ZMODEMPROTOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        Pick(m, c, VZ_ZM_FILE_OPTION, "Transfer only if new");
        Click(m, c, VZ_ZM_RECOVER);
    };
    for (const char* form : {"KERMITPROTOPTIONS", "ASCIIPROTOPTIONS", "ZMODEMPROTOPTIONS"})
        EXPECT_EQ(ui::MenuServices.RunDialog(form), 1) << form;
    EXPECT_EQ(Settings.KermitBlockCheck.Get(), 2u);
    EXPECT_EQ(Settings.KermitMaxLen.GetSigned(), 500);
    EXPECT_TRUE(Settings.KermitAutoReceive);
    EXPECT_EQ(Settings.AsciiCharDelay.Get(), 25);
    EXPECT_EQ(Settings.AsciiEolChar, 10);
    EXPECT_EQ(Settings.AsciiLFTranslation.Get(), 2u);
    EXPECT_EQ(Settings.ZmodemFileOption.Get(), 7u);
    EXPECT_TRUE(Settings.ZmodemRecover);

    // Cancel keeps nothing.
    script = {};
    script.PressOk = false;
    script.Edits["KERMITPROTOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        Type(m, c, VZ_KM_MAX_LEN, "90");
    };
    EXPECT_EQ(ui::MenuServices.RunDialog("KERMITPROTOPTIONS"), 0);
    EXPECT_EQ(Settings.KermitMaxLen.GetSigned(), 500);
}

// A number field outside its range, or no number, keeps its form open on it, says which numbers
// it takes and stores nothing the form holds.
TEST_F(TransferOptionDialogs, ANumberItCannotTakeKeepsTheFormOpenAndStoresNothing) {
    // Each case types `Typed` into `Field` of `Form` and expects the message to quote `Range`.
    struct Case {
        const char* Form;
        int Field;
        const char* Typed;
        const char* Range;
        int AlsoClicked;  // a box of the same form turned over; 0: none
    };
    const Case cases[] = {
        {"PROTOCOLOPTIONS", VZ_PO_HANDSHAKE_RETRY, "65536", "0 to 65535", VZ_PO_DEBUG},
        {"PROTOCOLOPTIONS", VZ_PO_FINISH_WAIT, "x", "0 to 65535", VZ_PO_DEBUG},
        {"XYPROTOPTIONS", VZ_XY_BLOCK_WAIT, "0", "1 to 255", 0},
        {"XYPROTOPTIONS", VZ_XY_BLOCK_WAIT, "256", "1 to 255", 0},
        {"ZMODEMPROTOPTIONS", VZ_ZM_WINDOW_SIZE, "2147483648", "0 to 2147483647", VZ_ZM_RECOVER},
        {"ZMODEMPROTOPTIONS", VZ_ZM_FINISH_RETRY, "-1", "0 to 255", VZ_ZM_RECOVER},
        {"ASCIIPROTOPTIONS", VZ_AS_CHAR_DELAY, "", "0 to 9999", VZ_AS_STOP_CTRL_Z},
        {"ASCIIPROTOPTIONS", VZ_AS_EOL_CHAR, "256", "0 to 255", VZ_AS_STOP_CTRL_Z},
        {"KERMITPROTOPTIONS", VZ_KM_MAX_LEN, "9", "10 to 1024", VZ_KM_AUTO_RECEIVE},
        {"KERMITPROTOPTIONS", VZ_KM_WINDOWS, "28", "1 to 27", VZ_KM_AUTO_RECEIVE},
        {"KERMITPROTOPTIONS", VZ_KM_PAD_COUNT, "1.5", "0 to 94", VZ_KM_AUTO_RECEIVE},
    };
    // The options as the settings hold them, as the program reads them before the forms open.
    transfer::TransferSwitches("");
    for (const Case& c : cases) {
        // The whole settings record is copied and later compared byte by byte. Any stored field
        // fails the case, including the box turned over by `AlsoClicked`.
        const commands::SettingsRecord before = Settings;
        script = {};
        script.Edits[c.Form] = [&](ui::DialogModel& m, FakeControls& f) {
            // Sets the box opposite to how it is shown. If the form stored anything, the record
            // would then differ from `before`.
            if (c.AlsoClicked) Click(m, f, c.AlsoClicked, !f.Items[c.AlsoClicked].Checked);
            Type(m, f, c.Field, c.Typed);
        };
        // `menu_test::Log` collects the message boxes. It is cleared so each case must produce
        // exactly the one range message.
        menu_test::Log.clear();
        EXPECT_EQ(ui::MenuServices.RunDialog(c.Form), -2) << c.Form << " " << c.Typed;
        EXPECT_EQ(menu_test::Log, std::vector<std::string>{"box Please type a number from " +
                                                           std::string(c.Range) + "."})
            << c.Form << " " << c.Typed;
        // `FieldSelected` shows the form kept focus on the rejected field rather than closing.
        EXPECT_EQ(script.Seen[c.Form].FieldSelected, c.Field) << c.Form << " " << c.Typed;
        EXPECT_TRUE(std::memcmp(&before, &Settings, sizeof before) == 0)
            << c.Form << " " << c.Typed << " stored";
    }
}

// The default settings hold no Kermit window count (0): the form shows it and OK keeps it, while
// the other fields are taken.
TEST_F(TransferOptionDialogs, ANumberLeftAsShownIsKeptEvenOutsideItsRange) {
    // Loads the options from the settings as the program does. `KermitWindows` is then 0, below
    // the 1-to-27 range the cases above reject, yet left as shown it passes and OK returns 1.
    transfer::TransferSwitches("");
    ASSERT_EQ(Settings.KermitWindows.GetSigned(), 0);
    script.Edits["KERMITPROTOPTIONS"] = [](ui::DialogModel& m, FakeControls& c) {
        EXPECT_EQ(c.Text(VZ_KM_WINDOWS), "0");
        Type(m, c, VZ_KM_MAX_LEN, "500");
    };
    EXPECT_EQ(ui::MenuServices.RunDialog("KERMITPROTOPTIONS"), 1);
    EXPECT_EQ(Settings.KermitMaxLen.GetSigned(), 500);
    EXPECT_EQ(Settings.KermitWindows.GetSigned(), 0);
}

}  // namespace
