#include "ui/dialogs/small_dialogs.h"

#include <algorithm>
#include <cctype>

#include "commands/command_services.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/shell_launch.h"
#include "console/code_pages.h"
#include "console/console_primitives.h"
#include "console/file_search.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace ui {

SmallDialogState SmallDialogs;

namespace {

using commands::Settings;

constexpr size_t kQueuedTextMax = 250;

std::string Msg(uint16_t id) {
    return console::GetMessageText(id, true);
}

std::string Banner() {
    return platform::WideToBytes(platform::kAnsiCodePage, console::TerminalWindowUnit.TitleBanner);
}

std::string Cut(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

// "ABOUTBOX": the banner and version, the settings file and the keys file.
class AboutBox final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        constexpr uint16_t kMsgNone = 1, kMsgDefaultFile = 315, kMsgNotFound = 316,
                           kMsgKeysFile = 317, kMsgNoKeysFile = 318;
        c.SetCaption(Banner());
        c.SetText(104, Banner() + console::globals.VersionText);
        const auto& file = commands::SettingsFile;
        std::string settings = Msg(kMsgDefaultFile);
        if (file.SettingsFileName.empty() || file.SettingsSource == commands::kSettingsSourceNone) {
            settings += Msg(kMsgNone);
        } else {
            settings += platform::CurrentSystem().UpperCaseText(file.SettingsFileName);
            if (file.SettingsSource == commands::kSettingsSourceOpenFailed)
                settings += Msg(kMsgNotFound);
        }
        c.SetEndsText(110, settings);
        c.SetText(111, Settings.KeyFileName.View().empty()
                           ? Msg(kMsgNoKeysFile)
                           : Msg(kMsgKeysFile) +
                                 platform::CurrentSystem().UpperCaseText(Settings.KeyFileName.View()));
    }
    std::optional<int> Ok(DialogControls&) override { return 1; }
};

// "ABOUTSUPPORT": the banner and version only.
class SupportBox final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        c.SetText(102, Banner() + Cut(console::globals.VersionText, 38));
    }
    std::optional<int> Ok(DialogControls&) override { return 1; }
};

// "DIAL": number, wait between retries and number of retries become one
// Dial command.
class DialDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        c.LimitText(4, 60);
        c.SetText(4, Settings.PhoneNumber.View());
        c.SetText(5, std::to_string(Settings.DialRetryWait.Get()));
        c.SetText(6, std::to_string(Settings.DialRetryCount.Get()));
    }
    std::optional<int> Ok(DialogControls& c) override {
        constexpr uint16_t kMsgDialing = 314;
        const std::string number = Cut(c.Text(4), 60);
        const std::string wait = c.Text(5);
        const std::string retries = c.Text(6);
        // An empty wait or retry count is left to the Dial command (it counts as 0); any other
        // text must be a number the setting can hold.
        if (!wait.empty() && !TakeNumber(c, {5, 0, 0xFFFF})) return std::nullopt;
        if (!retries.empty() && !TakeNumber(c, {6, 0, 0xFFFF})) return std::nullopt;
        // A command word has no escape for a double quote inside quotes: a
        // number holding one goes as a plain word, or, where it cannot
        // (a blank in it, or a quote first), is stored and dialled as the
        // stored number.
        std::string command;
        if (number.find('"') == std::string::npos) {
            command = "Dial \"" + number + "\" ";
        } else if (number.find(' ') == std::string::npos && number[0] != '"') {
            command = "Dial " + number + " ";
        } else {
            AssignZeroFilled(Settings.PhoneNumber, number);
            Settings.DialRetryWait.Set(static_cast<uint16_t>(UnsignedNumber(wait).value_or(0)));
            Settings.DialRetryCount.Set(static_cast<uint16_t>(UnsignedNumber(retries).value_or(0)));
            QueuePendingCommand("Dial");
            c.SetCaption(Msg(kMsgDialing));
            return 0;
        }
        if (!wait.empty()) command += wait;
        if (!retries.empty()) command += " " + retries;
        QueuePendingCommand(command);
        c.SetCaption(Msg(kMsgDialing));
        return 0;
    }
};

// "DELAYS": both delays are stored once both fields hold a number the settings can hold.
class DelaysDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        c.SetText(4, std::to_string(Settings.AsciiCharDelay.Get()));
        c.SetText(5, std::to_string(Settings.AsciiLineDelay.Get()));
    }
    std::optional<int> Ok(DialogControls& c) override {
        const auto character = TakeNumber(c, {4, 0, 0xFFFF});
        if (!character) return std::nullopt;
        const auto line = TakeNumber(c, {5, 0, 0xFFFF});
        if (!line) return std::nullopt;
        Settings.AsciiCharDelay.Set(static_cast<uint16_t>(*character));
        Settings.AsciiLineDelay.Set(static_cast<uint16_t>(*line));
        return 0;
    }
};

// "SCREENSIZE": columns and rows become a SCREENMODE command. The size shown,
// taken unchanged, queues nothing: the command would replace the mode name
// the settings hold (empty, or a named mode) with the size's own name.
class ScreenSizeDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        shownColumns_ = Settings.ScreenColumns;
        shownRows_ = console::ConsoleLayer.ScreenRows;
        c.SetText(4, std::to_string(shownColumns_));
        c.SetText(5, std::to_string(shownRows_));
    }
    std::optional<int> Ok(DialogControls& c) override {
        // A size the screen cannot take is refused here; a field left as shown is not looked at.
        const auto& layer = console::ConsoleLayer;
        const int32_t statusRows = std::clamp(layer.LastRow - layer.ScreenRows, 0, 1);
        const auto columns = Take(c, {4, 80, console::kMaxScreenCols}, shownColumns_);
        if (!columns) return std::nullopt;
        const auto rows =
            Take(c, {5, 1, static_cast<uint32_t>(console::kMaxScreenRows - statusRows)}, shownRows_);
        if (!rows) return std::nullopt;
        if (int64_t(*columns) != shownColumns_ || int64_t(*rows) != shownRows_)
            QueuePendingCommand("SCREENMODE " + std::to_string(*columns) + "x" +
                                std::to_string(*rows));
        return 0;
    }

  private:
    static std::optional<uint32_t> Take(DialogControls& c, const NumberField& field, int64_t shown) {
        if (c.Text(field.Id) == std::to_string(shown)) return static_cast<uint32_t>(shown);
        return TakeNumber(c, field);
    }
    int64_t shownColumns_ = 0, shownRows_ = 0;
};

// "INTIN" and "SENDKERMITCOMM": the prompt's prefix and the typed text.
class PrefixedInput final : public DialogModel {
  public:
    PrefixedInput(int label, int field, bool number)
        : label_(label), field_(field), number_(number) {}
    void Open(DialogControls& c) override {
        if (number_) c.SetCaption(textPrompts.PromptCaption);
        c.SetText(label_, textPrompts.PromptLabel);
        c.SetText(field_,
                  number_ ? std::to_string(MenuDispatch.IntInValue) : textPrompts.PromptText);
    }
    std::optional<int> Ok(DialogControls& c) override {
        QueuePendingCommand(textPrompts.PromptPrefix + Cut(c.Text(field_), kQueuedTextMax));
        return 0;
    }

  private:
    int label_, field_;
    bool number_;
};

// "LISTBOX": the chosen entry is queued.
class ListChooser final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        entries_ = SmallDialogs.ListBoxLines;
        std::sort(entries_.begin(), entries_.end(),
                  [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
        c.SetCaption(textPrompts.PromptCaption);
        c.SetText(201, textPrompts.PromptLabel);
        c.SetList(202, entries_);
        c.Select(202, FindEntry(entries_, textPrompts.PromptText));
    }
    std::optional<int> Ok(DialogControls& c) override {
        const int chosen = c.Selected(202);
        if (chosen < 0 || chosen >= static_cast<int>(entries_.size())) return 0;
        QueuePendingCommand(entries_[static_cast<size_t>(chosen)]);
        return 1;
    }

  private:
    std::vector<std::string> entries_;
};

// "DOWNDIR": a folder typed or picked from the list of its subfolders and of
// the drives, and the lock box.
class DownloadFolderDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        c.LimitText(100, 255);
        c.SetText(100, MenuDispatch.FolderBuffer);
        c.SetChecked(120, MenuDispatch.FolderLocked);
        Fill(c, MenuDispatch.FolderBuffer);
    }
    void Command(DialogControls& c, int id, ControlEvent event) override {
        if (id != 103) return;
        const int at = c.Selected(103);
        if (at < 0 || at >= static_cast<int>(entries_.size())) return;
        const std::string& entry = entries_[static_cast<size_t>(at)];
        // A drive, listed as "[-c-]", stands for its root folder.
        std::string folder = IsDrive(entry) ? std::string(1, entry[2]) + ":\\" : Join(base_, entry);
        c.SetText(100, folder);
        if (event == ControlEvent::DoubleClicked) Fill(c, folder);
    }
    std::optional<int> Ok(DialogControls& c) override {
        MenuDispatch.FolderBuffer = Cut(c.Text(100), 255);
        MenuDispatch.FolderLocked = c.Checked(120);
        return 1;
    }

  private:
    static bool IsDrive(const std::string& entry) {
        return entry.size() == 5 && entry.starts_with("[-") && entry.ends_with("-]");
    }
    static std::string Join(const std::string& base, const std::string& name) {
        if (name == "..") {
            std::string up = base;
            if (!up.empty() && (up.back() == '\\' || up.back() == '/')) up.pop_back();
            const size_t slash = up.find_last_of("\\/");
            return slash == std::string::npos ? up : up.substr(0, slash + 1);
        }
        return base + name + Separator(base);
    }
    // Folders keep the separator they were written with.
    static char Separator(const std::string& path) {
        return path.find('/') != std::string::npos && path.find('\\') == std::string::npos ? '/'
                                                                                           : '\\';
    }
    void Fill(DialogControls& c, std::string folder) {
        if (folder.empty()) folder = console::GetDirPChar(0);
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
            folder += Separator(folder);
        base_ = folder;
        entries_.clear();
        console::SearchRec rec;
        console::FindFirst(folder + "*.*", console::faDirectory, rec);
        while (console::dosState.DosError == 0) {
            if ((rec.Attr & console::faDirectory) && rec.Name != ".") entries_.push_back(rec.Name);
            console::FindNext(rec);
        }
        console::FindClose(rec);
        std::sort(entries_.begin(), entries_.end(),
                  [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
        for (char letter : platform::CurrentSystem().DriveLetters())
            entries_.push_back(std::string("[-") +
                               static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) +
                               "-]");
        c.SetList(103, entries_);
    }
    std::string base_;
    std::vector<std::string> entries_;
};

// "REGTELNET": the program made, or no longer made, the system's telnet
// client.
class RegisterTelnetDialog final : public DialogModel {
  public:
    void Open(DialogControls&) override {}
    // Without the system's telnet key, or the right to change it, nothing is written: the user
    // is told, as the command's failure is told.
    void Command(DialogControls&, int id, ControlEvent) override {
        if (id != 201 && id != 202) return;
        if (commands::CommandServices.RegisterTelnetHandler(id == 201 ? "" : "RESET")) return;
        constexpr uint16_t kMsgNotTelnetHandler = 633;
        LangMessageBoxShort(Msg(kMsgNotTelnetHandler) + std::string(commands::TelnetCommandKey));
    }
    std::optional<int> Ok(DialogControls&) override { return 1; }
};

}  // namespace

std::unique_ptr<DialogModel> MakeSmallDialog(std::string_view name) {
    if (name == "ABOUTBOX") return std::make_unique<AboutBox>();
    if (name == "ABOUTSUPPORT") return std::make_unique<SupportBox>();
    if (name == "DIAL") return std::make_unique<DialDialog>();
    if (name == "DELAYS") return std::make_unique<DelaysDialog>();
    if (name == "SCREENSIZE") return std::make_unique<ScreenSizeDialog>();
    if (name == "INTIN") return std::make_unique<PrefixedInput>(3, 4, true);
    if (name == "SENDKERMITCOMM") return std::make_unique<PrefixedInput>(103, 104, false);
    if (name == "LISTBOX") return std::make_unique<ListChooser>();
    if (name == "DOWNDIR") return std::make_unique<DownloadFolderDialog>();
    if (name == "REGTELNET") return std::make_unique<RegisterTelnetDialog>();
    return nullptr;
}

std::vector<std::string> SettingsFileChoices() {
    constexpr uint16_t kMsgPattern = 377;
    std::vector<std::string> names;
    console::SearchRec rec;
    console::FindFirst(Msg(kMsgPattern),
                       console::faReadOnly | console::faHidden | console::faArchive, rec);
    while (console::dosState.DosError == 0) {
        if (rec.Name.size() > 4) names.push_back(rec.Name.substr(0, rec.Name.size() - 4));
        console::FindNext(rec);
    }
    console::FindClose(rec);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    return names;
}

GreetingTerms StartupGreeting(uint16_t splashSeconds) {
    if (splashSeconds == 0) return {};
    return {splashSeconds, false};
}

// The start-up chooser of a settings file among those of the current folder.
bool ChooseSettingsFile() {
    constexpr uint16_t kMsgChooseCaption = 364;
    constexpr uint16_t kMsgPattern = 377;
    const std::string banner =
        platform::WideToBytes(platform::kAnsiCodePage, console::TerminalWindowUnit.TitleBanner);
    textPrompts.PromptCaption =
        (banner + console::GetMessageText(kMsgChooseCaption, true)).substr(0, 51);
    textPrompts.PromptLabel.clear();
    SmallDialogs.ListBoxLines = SettingsFileChoices();
    textPrompts.PromptText =
        SmallDialogs.ListBoxLines.empty() ? std::string() : SmallDialogs.ListBoxLines.front();
    const int result = MenuServices.RunDialog("LISTBOX");
    const bool chosen = result == 1;
    // The whole path, however long: the loader finds the form the file calls take, and a cut
    // name would be another file's.
    if (chosen)
        commands::SettingsFile.SettingsFileName =
            platform::CurrentSystem().FullPath(MenuDispatch.PendingCommand) +
            console::GetMessageText(kMsgPattern, true).substr(1);
    MenuDispatch.PendingCommand.clear();
    SmallDialogs.ListBoxLines.clear();
    if (result == -1) {
        constexpr console::MessageId kNoSettingsChoice = 13950;
        LangMessageBoxShort(console::GetMessageText(kNoSettingsChoice, true));
    }
    return chosen;
}

}  // namespace ui
