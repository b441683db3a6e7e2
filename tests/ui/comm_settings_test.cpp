// The communication settings dialog from the Setup item: what it shows of
// the settings, what OK stores, and when the connection is reopened.
#include "ui/dialogs/comm_settings.h"

#include <cstring>

#include "app/menu_wiring.h"
#include "dialog_fixture.h"

namespace {

using commands::Settings;
using dialog_test::Click;
using dialog_test::FakeControls;
using dialog_test::Pick;
using dialog_test::script;
using dialog_test::Type;

// Shared with the capture-less lambdas installed in SetUp; each test sets it to say whether a
// connection is open when OK is pressed.
bool connected = false;

class CommSettingsTest : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        connected = false;
        auto& t = ui::MenuServices;
        t.CommIsOpen = [] { return connected; };
        t.CommClose = [] {
            menu_test::Note("close");
            connected = false;
        };
        // A reopen logs as open, otherwise as apply; the host "nowhere" fails with code 11, which
        // CommErrorText turns into the "error 11" message box.
        t.CommOpen = [](bool reopen) {
            menu_test::Note(std::string(reopen ? "open " : "apply ") +
                            std::to_string(Settings.CommMethod) + " " + Settings.HostName.Str());
            connected = Settings.HostName.Str() != "nowhere";
            return connected ? 0 : 11;
        };
        t.CommErrorText = [](int code) { return "error " + std::to_string(code); };
        t.StartAutoLogin = [] { menu_test::Note("login"); };
        script.Missing["COMMSETTINGS"] = {121};  // the program's template has the combo box
        // Each test starts with method 2 on host alpha, and the cases compare the stored settings
        // against these.
        Settings.CommMethod = 2;
        Settings.HostName = "alpha";
    }
};

TEST_F(CommSettingsTest, OpensWithTheSettingsAndStoresTheChoice) {
    Settings.CommMethod = 1;
    // 1152 shows as 115200, and picking 256000 stores 2560.
    Settings.SerialBaud.Set(1152);
    Settings.SerialPort = 3;
    // Data bits 7 with parity 'e' show as the entry 7E; picking 8N stores 8 and an uppercase 'N'.
    Settings.SerialDataBits.Set(7);
    Settings.SerialParity = 'e';
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_EQ(f.SelectedText(122), "115200");
        EXPECT_EQ(f.SelectedText(123), "7E");
        EXPECT_EQ(f.Items[210].Text, "3");
        EXPECT_TRUE(f.Items[101].Checked);
        EXPECT_FALSE(f.Items[110].Enabled) << "no host for a serial line";
        EXPECT_TRUE(f.Items[1].Enabled) << "serial needs nothing typed";
        EXPECT_FALSE(f.Items[104].Enabled) << "no PicLan";
        EXPECT_FALSE(f.Items[106].Enabled) << "no telephony devices";
        Pick(m, f, 122, "256000");
        Pick(m, f, 123, "8N");
        f.Items[210].Text = "4";
    };
    // The line was closed, so OK opens it with no close first, then starts the login.
    EXPECT_EQ(Choose(576), "open 1 alpha; login; ");
    EXPECT_EQ(Settings.SerialBaud.Get(), 2560);
    EXPECT_EQ(Settings.SerialDataBits.Get(), 8);
    EXPECT_EQ(Settings.SerialParity, 'N');
    EXPECT_EQ(Settings.SerialPort, 4);
}

// A serial line kept on the same open port takes the new line parameters
// without being closed; a closed line or another port is opened anew.
TEST_F(CommSettingsTest, TheSameOpenSerialPortIsNotReopened) {
    // Only the same port on an open line is applied in place, logged as apply without a close.
    const struct {
        const char* What;
        bool Connected;
        const char* Port;
        const char* Log;
    } cases[] = {
        {"same port, open", true, "3", "apply 1 alpha; login; "},
        {"same port, closed", false, "3", "open 1 alpha; login; "},
        {"another port", true, "4", "open 1 alpha; login; "},
    };
    for (const auto& c : cases) {
        Settings.CommMethod = 1;
        Settings.SerialPort = 3;
        connected = c.Connected;
        script.Edits["COMMSETTINGS"] = [&](ui::DialogModel& m, FakeControls& f) {
            Pick(m, f, 122, "9600");
            f.Items[210].Text = c.Port;
        };
        EXPECT_EQ(Choose(576), c.Log) << c.What;
        // The picked 9600 is stored as 9600, unlike the shortened rates of the test before.
        EXPECT_EQ(Settings.SerialBaud.Get(), 9600) << c.What;
    }
}

TEST_F(CommSettingsTest, PicLanOfferedWhenItsLibraryLoaded) {
    // Only method 4 is reported available, which enables radio button 104.
    ui::MenuServices.CommMethodAvailable = [](uint8_t m) { return m == 4; };
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel&, FakeControls& f) {
        EXPECT_TRUE(f.Items[104].Enabled);
    };
    Choose(576);
}

TEST_F(CommSettingsTest, ReopensOnlyWhenTheMethodOrTargetChanged) {
    struct Case {
        const char* What;
        bool Connected;
        int Method;  // radio button to click, 0: none
        const char* Host;
        const char* Log;
        uint8_t StoredMethod;
        const char* StoredHost;
    };
    const Case cases[] = {
        {"same host, open", true, 0, "alpha", "", 2, "alpha"},
        {"same host, closed", false, 0, "alpha", "close; open 2 alpha; login; ", 2, "alpha"},
        {"new host", true, 0, "beta:2323", "close; open 2 beta:2323; login; ", 2, "beta:2323"},
        {"to SSH", true, 107, "alpha", "close; open 7 alpha; login; ", 7, "alpha"},
        {"a failed open keeps the new host", true, 0, "nowhere",
         "close; open 2 nowhere; box error 11; ", 2, "nowhere"},
        // A method this program cannot open (PicLan without its library):
        // refused with the reason, and the connection stays open.
        {"to PicLan", true, 104, "alpha",
         "box This connection method is not available in this version. The current connection "
         "stays as it is.; ",
         2, "alpha"},
    };
    // The program's CommMethodBuilt decides which methods can be opened, so the PicLan case is
    // refused as the program refuses it.
    ui::MenuServices.CommMethodBuilt = app::ProgramMenuServices().CommMethodBuilt;
    for (const auto& c : cases) {
        Settings.CommMethod = 2;
        Settings.HostName = "alpha";
        connected = c.Connected;
        script.Edits["COMMSETTINGS"] = [&](ui::DialogModel& m, FakeControls& f) {
            EXPECT_EQ(f.Items[110].Text, "alpha");
            // The fake only checks the clicked button, so 102 is unchecked first to keep one
            // method chosen.
            if (c.Method) {
                f.Items[102].Checked = false;
                Click(m, f, c.Method);
            }
            Type(m, f, 110, c.Host);
        };
        // A failed open still stores the new host and shows the error text; an open line on the
        // same host logs nothing at all.
        EXPECT_EQ(Choose(576), c.Log) << c.What;
        EXPECT_EQ(Settings.CommMethod, c.StoredMethod) << c.What;
        EXPECT_EQ(Settings.HostName.Str(), c.StoredHost) << c.What;
    }
}

// A shorter host stored over a longer one leaves nothing of the longer: the
// exit check compares the settings byte for byte.
TEST_F(CommSettingsTest, AShorterHostLeavesNothingOfTheLongerOne) {
    Settings.HostName = "a.much.longer.host.name";
    connected = true;
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel& m, FakeControls& f) { Type(m, f, 110, "b"); };
    Choose(576);
    // The whole field, trailing bytes included, is compared with one zero-filled around "b"; any
    // leftover of the longer name would make memcmp differ.
    decltype(Settings.HostName) expected;
    commands::AssignZeroFilled(expected, "b");
    EXPECT_EQ(std::memcmp(&Settings.HostName, &expected, sizeof expected), 0);
}

TEST_F(CommSettingsTest, CancelAndAnEmptyHostChangeNothing) {
    Settings.SshVersion.Set(2);
    script.Edits["SSHSETUP"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_TRUE(f.Items[102].Checked);
        f.Items[102].Checked = false;
        Click(m, f, 101);
        Click(m, f, 103);
        Pick(m, f, 105, "Blowfish");
    };
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel& m, FakeControls& f) {
        f.Items[102].Checked = false;
        Click(m, f, 107);
        EXPECT_TRUE(f.Items[206].Enabled);
        // 206 runs the SSH setup dialog from inside this one, which is why SSHSETUP follows
        // COMMSETTINGS in Opened.
        m.Command(f, 206, ui::ControlEvent::Clicked);
        Type(m, f, 110, "");
        EXPECT_FALSE(f.Items[1].Enabled) << "SSH without a host";
    };
    // With the host emptied, OK is refused, so neither the method 7 click nor the SSH choices made
    // in the sub-dialog are stored.
    EXPECT_EQ(Choose(576), "") << "OK is refused without a host";
    EXPECT_EQ(dialog_test::script.Opened, (std::vector<std::string>{"COMMSETTINGS", "SSHSETUP"}));
    EXPECT_EQ(Settings.CommMethod, 2);
    EXPECT_EQ(Settings.SshVersion.Get(), 2);

    // Cancel here applies to both dialogs, so the typed host and the Blowfish pick from the
    // still-scripted SSH edit are both dropped.
    script.PressOk = false;
    script.Missing["COMMSETTINGS"] = {121};
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel& m, FakeControls& f) {
        Type(m, f, 110, "gamma");
        m.Command(f, 206, ui::ControlEvent::Clicked);
    };
    EXPECT_EQ(Choose(576), "");
    EXPECT_EQ(Settings.HostName.Str(), "alpha");
    EXPECT_EQ(Settings.SshCipher.Get(), 0);
}

TEST_F(CommSettingsTest, AModemMethodWithoutDevicesOpensAsTelnet) {
    Settings.CommMethod = 6;
    connected = true;
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel&, FakeControls& f) {
        // With no modems listed, method 6 shows as the button for method 2 with the host field
        // usable, and OK stores 2 and reopens.
        EXPECT_TRUE(f.Items[102].Checked);
        EXPECT_FALSE(f.Items[106].Checked);
        EXPECT_TRUE(f.Items[110].Enabled);
    };
    EXPECT_EQ(Choose(576), "close; open 2 alpha; login; ");
    EXPECT_EQ(Settings.CommMethod, 2);
}

TEST_F(CommSettingsTest, TheTelephonyModemsAreListedWithTheirSetup) {
    ui::MenuServices.ModemDevices = [] {
        return std::vector<std::string>{"Modem A", "Modem B"};
    };
    ui::MenuServices.ModemSetup = [](std::string_view m) {
        menu_test::Note("setup " + std::string(m));
    };
    Settings.CommMethod = 6;
    Settings.ModemName = "Modem B";
    Settings.PhoneNumber = "5550100";
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_TRUE(f.Items[106].Enabled);
        EXPECT_TRUE(f.Items[106].Checked);
        EXPECT_EQ(f.SelectedText(202), "Modem B");
        EXPECT_TRUE(f.Items[203].Enabled);
        EXPECT_TRUE(f.Items[204].Enabled);
        Pick(m, f, 202, "Modem A");
        // Clicking 203 runs ModemSetup for the modem picked just before, ahead of the close and
        // open that OK causes.
        Click(m, f, 203);
    };
    EXPECT_EQ(Choose(576), "setup Modem A; close; open 6 alpha; login; ");
    EXPECT_EQ(Settings.ModemName.Str(), "Modem A");
}

TEST_F(CommSettingsTest, SshOptionsReachTheSettingsOnOk) {
    script.Edits["SSHSETUP"] = [](ui::DialogModel& m, FakeControls& f) {
        f.Items[102].Checked = false;
        Click(m, f, 101);
        Click(m, f, 104);
        Pick(m, f, 105, "DES");
    };
    script.Edits["COMMSETTINGS"] = [](ui::DialogModel& m, FakeControls& f) {
        f.Items[102].Checked = false;
        Click(m, f, 107);
        m.Command(f, 206, ui::ControlEvent::Clicked);
    };
    connected = true;
    Choose(576);
    // Button 101 stores SSH version 1, 104 sets SshSha1Key16, and the DES entry is stored as
    // cipher 2.
    EXPECT_EQ(Settings.SshVersion.Get(), 1);
    EXPECT_EQ(Settings.SshSha1Key16, 1);
    EXPECT_EQ(Settings.SshCipher.Get(), 2);
    EXPECT_EQ(Settings.CommMethod, 7);
}

}  // namespace
