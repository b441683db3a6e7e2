/*
 * Keeps the platform's settings dialogs behind a settable pointer and builds on it the first-run
 * setup and the exit-time questions whether to save changed key definitions and settings. Each
 * asker returns a char answer. It is Yes only after a write that succeeded and No when the user
 * declines or no dialogs are installed. On a failed or abandoned save it is Cancel if the caller
 * allows it, otherwise No. SaveParameters writes the user's settings record and, only on success,
 * keeps it as SavedSettings.
 */
#include "ui/settings_dialogs.h"

#include <cmath>

#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/startup_services.h"
#include "console/messages.h"
#include "ui/message_box.h"

namespace platform {

namespace {
// Not owned; with nullptr the askers answer No without asking and first-run setup skips its
// dialog.
SettingsDialogs* currentSettingsDialogs = nullptr;
}

void SetSettingsDialogs(SettingsDialogs* dialogs) {
    currentSettingsDialogs = dialogs;
}
SettingsDialogs* CurrentSettingsDialogs() {
    return currentSettingsDialogs;
}

}  // namespace platform

namespace ui {

namespace {

constexpr uint16_t kMsgKeysChangedText = 301;
constexpr uint16_t kMsgSaveKeysCaption = 302;
constexpr uint16_t kMsgSettingsChangedText = 303;
constexpr uint16_t kMsgSaveParametersCaption = 304;
constexpr uint16_t kItemSaveSettings = 104;
constexpr uint16_t kItemSaveKeys = 111;

std::string Message(uint16_t id) {
    return console::GetMessageText(id, false);
}

// Not saved: the exit stops where it may.
char NotSaved(bool allowCancel) {
    return allowCancel ? kAnswerCancel : kAnswerNo;
}

// Cell sizes for the first start, from the display and the screen's size.
void StoreFontCellSizes() {
    platform::SettingsDialogs* dialogs = platform::CurrentSettingsDialogs();
    int width = 0;
    int height = 0;
    if (dialogs != nullptr) dialogs->DisplaySize(width, height);
    const int rows = commands::StartupServices.ConsoleRows();
    const int columns = commands::Settings.ScreenColumns;
    // Any missing or nonpositive quantity leaves the stored cell sizes untouched, which also keeps
    // the divisions below from dividing by zero.
    if (width <= 0 || height <= 0 || rows <= 0 || columns <= 0) return;
    auto& cells = commands::Settings.FontCellSize;
    // Integer steps: a height of 768 over 24 rows gives 32, times 3 is 96, over 4 is 24.
    cells[0].SetSigned(static_cast<int16_t>(height / rows * 3 / 4));
    // Only from 800 pixels wide: 1024 over 80 columns is 12.8, times 0.8 is 10.24, rounded to 10;
    // narrower displays keep the stored entry.
    if (width >= 800)
        cells[1].SetSigned(
            static_cast<int16_t>(std::lround(static_cast<double>(width) / columns * 0.8)));
    // Entries 2 and 3 start as copies of 0 and 1; above 640 pixels entry 3 becomes width over 132
    // instead, so 1024 gives 7.
    cells[2] = cells[0];
    cells[3] = cells[1];
    if (width > 640) cells[3].SetSigned(static_cast<int16_t>(width / 132));
}

}  // namespace

bool FirstRunTermSetup(bool quiet, FirstRunChoice& choice) {
    commands::SettingsRecord& s = commands::Settings;
    choice.hostKind = "UNIX";
    choice.terminalType = "VT220";
    choice.port = s.SerialPort;
    const uint16_t stored = s.SerialBaud.Get();
    // Three stored values are scaled back by 100, so 1152 becomes 115200; any other value is taken
    // as it is.
    choice.baudRate = (stored == 1152 || stored == 1280 || stored == 2560) ? stored * 100u : stored;

    if (!quiet) {
        platform::SettingsDialogs* dialogs = platform::CurrentSettingsDialogs();
        // A dialog that returns false abandons setup before the font name, charsets or cell sizes
        // are stored; quiet mode or missing dialogs go on with the defaults set above.
        if (dialogs != nullptr && !dialogs->FirstRunDialog(choice)) return false;
    }

    commands::AssignZeroFilled(s.ScreenFontName, "Courier New");
    s.ScreenFontCharset = 0;
    s.PrintFontCharset = 0;
    StoreFontCellSizes();
    return true;
}

char AskSaveKeys(bool allowCancel) {
    platform::SettingsDialogs* dialogs = platform::CurrentSettingsDialogs();
    if (dialogs == nullptr) return kAnswerNo;
    std::string name = commands::Settings.KeyFileName.Str();
    // A save that failed has said so ("DISK OR DIRECTORY FULL"); it is no
    // "saved", or the definitions would be dropped at exit.
    if (!dialogs->MenuOffers(kItemSaveKeys))
        return commands::StartupServices.SaveKeysFile(name) ? kAnswerYes : NotSaved(allowCancel);
    // The third argument tells the dialog whether a key file name is already known.
    switch (dialogs->AskSave(Message(kMsgSaveKeysCaption), Message(kMsgKeysChangedText),
                             !name.empty(), allowCancel)) {
        case SaveChoice::No:
            return kAnswerNo;
        case SaveChoice::Cancel:
            return NotSaved(allowCancel);
        case SaveChoice::SaveAs:
            // Save As stores the chosen name in the settings before writing, so the file is
            // written under it; a cancelled name choice counts as not saved.
            if (!dialogs->ChooseKeysSaveName(name)) return NotSaved(allowCancel);
            AssignZeroFilled(commands::Settings.KeyFileName, name);
            break;
        case SaveChoice::Save:
            break;
    }
    return commands::StartupServices.SaveKeysFile(commands::Settings.KeyFileName.View())
               ? kAnswerYes
               : NotSaved(allowCancel);
}

char AskSaveSettings(bool allowCancel) {
    platform::SettingsDialogs* dialogs = platform::CurrentSettingsDialogs();
    if (dialogs == nullptr) return kAnswerNo;
    const bool named = !commands::SettingsFile.SettingsFileName.empty();
    // A save that failed has said so; it is no "saved", or the changes
    // would be dropped at exit.
    if (!dialogs->MenuOffers(kItemSaveSettings))
        return SaveParameters(false) ? kAnswerYes : NotSaved(allowCancel);
    switch (dialogs->AskSave(Message(kMsgSaveParametersCaption), Message(kMsgSettingsChangedText),
                             named, allowCancel)) {
        case SaveChoice::No:
            return kAnswerNo;
        case SaveChoice::Cancel:
            return NotSaved(allowCancel);
        case SaveChoice::SaveAs:
            // Here SaveParameters asks for the name itself, and the dialogs hear of it through
            // SavedAs only after the write succeeded.
            if (!SaveParameters(true)) return NotSaved(allowCancel);
            dialogs->SavedAs();
            return kAnswerYes;
        case SaveChoice::Save:
            break;
    }
    return SaveParameters(false) ? kAnswerYes : NotSaved(allowCancel);
}

bool SaveParameters(bool askName) {
    commands::SettingsFileState& st = commands::SettingsFile;
    if (askName) {
        platform::SettingsDialogs* dialogs = platform::CurrentSettingsDialogs();
        std::string name = st.SettingsFileName;
        // A cancelled choice or missing dialogs return false before anything is written, and the
        // stored file name stays as it was.
        if (dialogs == nullptr || !dialogs->ChooseSettingsSaveName(name)) return false;
        st.SettingsFileName = name;
    }
    commands::CopyColorTablesToSettings();
    // What the host set lasts for the session: the user's record is written.
    const commands::SettingsRecord& user = commands::UserSettings();
    if (!commands::WriteSettingsRecordFile(st.SettingsFileName, user)) {
        LangMessageBoxShort(Message(commands::kMsgDiskOrDirectoryFull));
        return false;
    }
    // A failed write leaves SavedSettings at the older record.
    st.SavedSettings = user;
    return true;
}

}  // namespace ui
