/*
 * Runs the connection settings dialog and its SSH sub-dialog, and applies the result to the stored
 * settings and the live connection. Both dialogs work on the shared CommWork: the main dialog's
 * Open resets it from the settings, SSHSETUP edits only its Ssh part, and the main dialog's Ok
 * fills the remaining fields from the controls and passes it to ApplyCommSettings.
 * ApplyCommSettings decides from the method and what changed whether the connection is left alone,
 * reopened, or closed and opened again. Methods are numbered so that the button for method m has
 * identifier 100 + m.
 */
#include "ui/dialogs/comm_settings.h"

#include <vector>

#include "commands/settings_record.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"

namespace ui {

// Shared by COMMSETTINGS and SSHSETUP; valid only between the main dialog's Open and Ok.
CommSettingsWork CommWork;

namespace {

using commands::Settings;

constexpr uint16_t kMsgMethodNotBuilt = 13960;

constexpr uint8_t kSerial = 1, kTelnet = 2, kPicLan = 4, kModem = 6, kSsh = 7;
constexpr int kFirstMethodButton = 101, kLastMethodButton = 107;
constexpr int kHost = 110, kHostLabel = 201, kSshSetup = 206, kPortCombo = 210, kPortLabel = 207,
              kPortList = 121, kBaudList = 122, kBaudLabel = 208, kDataList = 123, kDataLabel = 209,
              kModemList = 202, kModemSetup = 203, kPhone = 204, kPhoneLabel = 205;

const std::vector<std::string> kBaudRates = {"256000", "128000", "115200", "57600",
                                             "56000",  "38400",  "19200",  "9600",
                                             "4800",   "2400",   "1200"};
const std::vector<std::string> kDataParity = {"7E", "7O", "8N"};
const std::vector<std::string> kCiphers = {"3DES", "Blowfish", "DES"};

// Truncates to max bytes.
std::string Cut(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

// Port numbers "1" to the port count, so list entry i is port i + 1, which Ok relies on.
std::vector<std::string> PortNumbers() {
    std::vector<std::string> ports;
    for (int i = 1; i <= console::ComPortCount(); ++i) ports.push_back(std::to_string(i));
    return ports;
}

class CommSettingsDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        auto& w = CommWork;
        // Reset first so that nothing left from an earlier run survives.
        w = CommSettingsWork{};
        w.Method = Settings.CommMethod;
        w.Baud = BaudFromSettings(Settings.SerialBaud.Get());
        w.Port = Settings.SerialPort;
        const char parity = static_cast<char>(Settings.SerialParity);
        // Only the last digit of the data bits is kept and parity is folded to E, O or N; for
        // example, 8 data bits with 'n' become "8N".
        w.DataParity = std::to_string(Settings.SerialDataBits.Get() % 10) +
                       (parity == 'E' || parity == 'e'   ? "E"
                        : parity == 'O' || parity == 'o' ? "O"
                                                         : "N");
        w.Host = Settings.HostName.Str();
        w.Modem = Settings.ModemName.Str();
        w.Phone = Settings.PhoneNumber.Str();
        w.Ssh = {Settings.SshVersion.Get(), Settings.SshCompression, Settings.SshSha1Key16,
                 Settings.SshCipher.Get()};

        // The button for method m has identifier 100 + m, hence the - 1 from the first button.
        c.Enable(kFirstMethodButton + kPicLan - 1, MenuServices.CommMethodAvailable(kPicLan));
        c.SetList(kBaudList, kBaudRates);
        c.Select(kBaudList, FindEntry(kBaudRates, std::to_string(w.Baud)));
        const auto ports = PortNumbers();
        // The port list is optional in the template; the combo is always filled.
        if (c.Has(kPortList)) {
            c.SetList(kPortList, ports);
            c.Select(kPortList, FindEntry(ports, std::to_string(w.Port)));
        }
        c.SetList(kPortCombo, ports);
        shownPort_ = std::to_string(w.Port);
        c.SetText(kPortCombo, shownPort_);
        c.SetList(kDataList, kDataParity);
        c.Select(kDataList, FindEntry(kDataParity, w.DataParity));
        modems_ = MenuServices.ModemDevices();
        if (modems_.empty()) {
            c.Enable(kFirstMethodButton + kModem - 1, false);
            c.Enable(kModemSetup, false);
            // With no modems the modem method cannot be chosen, so a stored modem method falls
            // back to telnet.
            if (w.Method == kModem) w.Method = kTelnet;
        } else {
            if (w.Modem.empty()) w.Modem = modems_.front();
            c.SetList(kModemList, modems_);
            c.Select(kModemList, FindEntry(modems_, w.Modem));
        }
        for (int id = kFirstMethodButton; id <= kLastMethodButton; ++id)
            c.SetChecked(id, id - 100 == w.Method);
        c.SetText(kHost, w.Host);
        c.SetText(kPhone, w.Phone);
        c.LimitText(kPhone, 60);
        Enabling(c);
    }

    void Command(DialogControls& c, int id, ControlEvent) override {
        // Tracks the chosen method live so that Enabling and OkAllowed follow it before OK.
        if (id >= kFirstMethodButton && id <= kLastMethodButton && c.Checked(id))
            CommWork.Method = static_cast<uint8_t>(id - 100);
        if (id == kSshSetup) MenuServices.RunDialog("SSHSETUP");
        if (id == kModemSetup) {
            const int m = c.Selected(kModemList);
            if (m >= 0 && m < static_cast<int>(modems_.size()))
                MenuServices.ModemSetup(modems_[static_cast<size_t>(m)]);
        }
        Enabling(c);
    }

    // Returning nullopt keeps the dialog open.
    std::optional<int> Ok(DialogControls& c) override {
        if (!OkAllowed(c)) return std::nullopt;
        const bool listed = c.Has(kPortList) && c.Selected(kPortList) >= 0;
        // A typed port must be one a serial line can have; the port shown is kept as it is.
        if (!listed && Cut(c.Text(kPortCombo), 120) != shownPort_ &&
            !TakeNumber(c, {kPortCombo, 1, 255}))
            return std::nullopt;
        auto& w = CommWork;
        w.Host = Cut(c.Text(kHost), 100);
        for (int id = kFirstMethodButton; id <= kLastMethodButton; ++id)
            if (c.Checked(id)) w.Method = static_cast<uint8_t>(id - 100);
        if (const int b = c.Selected(kBaudList); b >= 0 && b < static_cast<int>(kBaudRates.size()))
            w.Baud = UnsignedNumber(kBaudRates[static_cast<size_t>(b)]).value_or(w.Baud);
        const std::string port =
            listed ? std::to_string(c.Selected(kPortList) + 1) : Cut(c.Text(kPortCombo), 120);
        // Out-of-range or non-numeric text leaves the earlier port in place.
        if (auto n = UnsignedNumber(port); n && *n > 0 && *n < 256) w.Port = *n;
        if (const int d = c.Selected(kDataList); d >= 0 && d < static_cast<int>(kDataParity.size()))
            w.DataParity = kDataParity[static_cast<size_t>(d)];
        if (const int m = c.Selected(kModemList); m >= 0 && m < static_cast<int>(modems_.size()))
            w.Modem = modems_[static_cast<size_t>(m)];
        w.Phone = Cut(c.Text(kPhone), 100);
        // A method this program cannot open is refused here, before the
        // live connection is closed for it.
        if (w.Method != Settings.CommMethod && !MenuServices.CommMethodBuilt(w.Method)) {
            LangMessageBoxShort(console::GetMessageText(kMsgMethodNotBuilt, true));
            return std::nullopt;
        }
        ApplyCommSettings(w);
        return 1;
    }

  private:
    // Serial needs nothing typed, a modem needs a phone number, and every other method needs a
    // host name.
    bool OkAllowed(DialogControls& c) {
        const uint8_t m = CommWork.Method;
        if (m == kSerial) return true;
        if (m == kModem) return !c.Text(kPhone).empty();
        return !c.Text(kHost).empty();
    }
    void Enabling(DialogControls& c) {
        const uint8_t m = CommWork.Method;
        const bool network = m != kSerial && m != kModem;
        for (int id : {kHost, kHostLabel}) c.Enable(id, network);
        for (int id : {kModemList, kModemSetup, kPhone, kPhoneLabel})
            c.Enable(id, m == kModem && (id != kModemSetup || !modems_.empty()));
        for (int id :
             {kPortCombo, kPortLabel, kPortList, kBaudList, kBaudLabel, kDataList, kDataLabel})
            c.Enable(id, m == kSerial);
        c.Enable(kSshSetup, m == kSsh);
        // Control 1 is the OK button, enabled only when OK would be accepted.
        c.Enable(1, OkAllowed(c));
    }
    std::vector<std::string> modems_;
    std::string shownPort_;
};

// "SSHSETUP": the preferred version, compression, the key in SHA-1 and the cipher.
class SshSetupDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        const auto& s = CommWork.Ssh;
        c.SetChecked(101, s.Version == 1);
        c.SetChecked(102, s.Version != 1);
        c.SetChecked(103, s.Compression != 0);
        c.SetChecked(104, s.Sha1Key16 != 0);
        c.SetList(105, kCiphers);
        // A stored cipher index outside the list selects nothing.
        c.Select(105, s.Cipher < kCiphers.size() ? s.Cipher : -1);
    }
    std::optional<int> Ok(DialogControls& c) override {
        auto& s = CommWork.Ssh;
        s.Version = c.Checked(101) ? 1 : 2;
        s.Compression = c.Checked(103) ? 1 : 0;
        s.Sha1Key16 = c.Checked(104) ? 1 : 0;
        // With no selection, the earlier cipher is kept.
        if (const int i = c.Selected(105); i >= 0) s.Cipher = static_cast<uint16_t>(i);
        return 1;
    }
};

// With reopen false, an already open connection takes the new settings without being closed. A
// result of 0 counts as success and starts the automatic login; any other result is shown as the
// error text for that code.
void Reopen(bool reopen = true) {
    const int result = MenuServices.CommOpen(reopen);
    if (result == 0)
        MenuServices.StartAutoLogin();
    else
        LangMessageBoxShort(MenuServices.CommErrorText(result));
}

// DataParity must hold at least two characters, a digit and then the parity letter, as every value
// built in Open or taken from kDataParity does; "8N" stores 8 and 'N'.
void StoreLine(const CommSettingsWork& w) {
    Settings.SerialBaud.Set(BaudToSettings(w.Baud));
    Settings.SerialDataBits.Set(static_cast<uint16_t>(w.DataParity[0] - '0'));
    Settings.SerialParity = static_cast<uint8_t>(w.DataParity[1]);
}

}  // namespace

const std::vector<std::string>& BaudRateChoices() {
    return kBaudRates;
}

uint32_t BaudFromSettings(uint16_t stored) {
    // Rates too large for 16 bits are stored divided by 100: a stored 1152 becomes 115200, while
    // 9600 is returned unchanged.
    return stored == 1152 || stored == 1280 || stored == 2560 ? stored * 100u : stored;
}

uint16_t BaudToSettings(uint32_t rate) {
    // The inverse of BaudFromSettings, e.g. 115200 is stored as 1152.
    if (rate == 115200 || rate == 128000 || rate == 256000)
        return static_cast<uint16_t>(rate / 100);
    return static_cast<uint16_t>(rate);
}

void ApplyCommSettings(const CommSettingsWork& w) {
    // The SSH choices are stored whatever else changes; they do not by themselves cause a reopen.
    Settings.SshVersion.Set(w.Ssh.Version);
    Settings.SshCompression = w.Ssh.Compression;
    Settings.SshSha1Key16 = w.Ssh.Sha1Key16;
    Settings.SshCipher.Set(w.Ssh.Cipher);
    const uint8_t old = Settings.CommMethod;
    const bool open = MenuServices.CommIsOpen();
    // A new method closes the old connection and stores all of its line fields before opening.
    if (w.Method != old) {
        MenuServices.CommClose();
        Settings.CommMethod = w.Method;
        StoreLine(w);
        Settings.SerialPort = static_cast<uint8_t>(w.Port);
        AssignZeroFilled(Settings.HostName, w.Host);
        AssignZeroFilled(Settings.ModemName, w.Modem);
        AssignZeroFilled(Settings.PhoneNumber, Cut(w.Phone, 60));
        Reopen();
    } else if (old == kSerial) {
        StoreLine(w);
        // The same port, open, takes the new line parameters without being
        // closed; another port is opened in its place.
        const bool samePort = open && w.Port == Settings.SerialPort;
        Settings.SerialPort = static_cast<uint8_t>(w.Port);
        Reopen(!samePort);
    } else if (old == kModem) {
        // An open modem connection to the same modem and number is left alone.
        if (open && w.Modem == Settings.ModemName.View() && w.Phone == Settings.PhoneNumber.View())
            return;
        MenuServices.CommClose();
        AssignZeroFilled(Settings.ModemName, w.Modem);
        AssignZeroFilled(Settings.PhoneNumber, Cut(w.Phone, 60));
        Reopen();
    } else {
        // An open connection to the same non-empty host is left alone; an empty host or a closed
        // connection always leads to a reopen attempt.
        if (w.Host == Settings.HostName.View() && !w.Host.empty() && open) return;
        MenuServices.CommClose();
        AssignZeroFilled(Settings.HostName, w.Host);
        Reopen();
    }
}

std::unique_ptr<DialogModel> MakeCommSettingsDialog(std::string_view name) {
    if (name == "COMMSETTINGS") return std::make_unique<CommSettingsDialog>();
    // Returns null for any other template name.
    if (name == "SSHSETUP") return std::make_unique<SshSetupDialog>();
    return nullptr;
}

}  // namespace ui
