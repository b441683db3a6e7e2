/*
 * Turns a chosen menu item into an action. Most items queue a command line in
 * MenuDispatch.PendingCommand for the main loop to run later. Others flip a setting directly, open
 * a dialog by template name, or call a service through the MenuServices table. HandleMenuCommand
 * is the entry point: it refuses items while a launched program runs, records the item in
 * MenuDispatch.DialogMenuId and hands it to Dispatch, whose switch covers fixed ids and whose tail
 * maps id ranges. Prompts pass their caption, label, prefix and starting text to the prompt
 * dialogs through the shared textPrompts record, and file dialogs keep the last chosen path in
 * MenuDispatch.FileName as the next start.
 */
#include "ui/menus/menu_dispatcher.h"

#include <algorithm>
#include <cctype>

#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/file_names.h"
#include "console/learn_mode.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "ui/clipboard/clipboard.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/font_dialogs.h"
#include "ui/language_module.h"
#include "ui/menus/menu_ids.h"
#include "ui/menus/menu_services.h"
#include "ui/menus/web_address.h"
#include "ui/message_box.h"
#include "ui/settings_dialogs.h"
#include "ui/text_prompts.h"

namespace ui {

// Shared with the dialogs the menus open: IntInValue and the folder fields are filled before a
// dialog runs, and the folder fields are read back after it returns.
MenuDispatchState MenuDispatch;

// Returns every field to its default, including the pending command and the remembered file name.
void ResetMenuDispatch() {
    MenuDispatch = MenuDispatchState{};
}

// Holds one command at a time, so a second call before the first runs replaces it, and text past
// kPendingCommandMax is cut off.
void QueuePendingCommand(std::string_view command) {
    MenuDispatch.PendingCommand.assign(command.substr(0, kPendingCommandMax));
}

// Returns the word that flips the flag, not its state: with the gauge on, the caller queues "GAUGE
// OFF".
std::string_view Toggle(bool on) {
    return on ? "OFF" : "ON";
}

// Keeps the text before the first backspace or tab, then at most max characters; "VT220\tCtrl+2"
// with a max of 9 gives "VT220", and "LONGTERMNAME" gives "LONGTERMN".
std::string ItemWord(std::string_view text, size_t max) {
    const size_t cut = text.find_first_of("\b\t");
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    return std::string(text.substr(0, std::min(text.size(), max)));
}

// Dialogs the menus open, by template name; the platform runs them.
namespace dialog {
constexpr char kCommSettings[] = "COMMSETTINGS";
constexpr char kAdvancedOptions[] = "ADVANCEDOPTIONS";
constexpr char kCharInfo[] = "CHARINFO";
constexpr char kAbout[] = "ABOUTBOX";
constexpr char kSupport[] = "ABOUTSUPPORT";
constexpr char kRegTelnet[] = "REGTELNET";
constexpr char kCharset[] = "CHARSET";
constexpr char kDial[] = "DIAL";
constexpr char kDelays[] = "DELAYS";
constexpr char kScreenSize[] = "SCREENSIZE";
constexpr char kIntIn[] = "INTIN";
constexpr char kSendKermit[] = "SENDKERMITCOMM";
constexpr char kDownloadDir[] = "DOWNDIR";
constexpr char kSpoolSetup[] = "SPOOLSETUP";
constexpr char kKeyEditor[] = "KEYEDITOR";
}  // namespace dialog

namespace {

using commands::Settings;
namespace id = menu_id;

// Message ids the dispatcher shows or uses as titles.
constexpr uint16_t kMsgWaitingForProgram = 327;
constexpr uint16_t kMsgWarning = 328;
constexpr uint16_t kMsgAllFiles = 330;
constexpr uint16_t kMsgOpenNewFile = 331;
constexpr uint16_t kMsgOpenFileToSend = 332;
constexpr uint16_t kMsgLowColourScreen = 333;
constexpr uint16_t kMsgLoadBitmap = 334;
constexpr uint16_t kMsgBitmapFiles = 335;
constexpr uint16_t kMsgNameBeyondCodePage = 617;
constexpr uint16_t kMsgOpenBackground = 336;
constexpr uint16_t kMsgOpenKeysFile = 339;
constexpr uint16_t kMsgMergeKeysFile = 340;
constexpr uint16_t kMsgKeysFiles = 309;
constexpr uint16_t kMsgSaveKeysFile = 310;
constexpr uint16_t kMsgFlushTimerLabel = 341;
constexpr uint16_t kMsgFlushTimerCaption = 342;
constexpr uint16_t kMsgWindowTitleCaption = 343;
constexpr uint16_t kMsgWindowTitleLabel = 344;
constexpr uint16_t kMsgFontSizeLabel = 345;
constexpr uint16_t kMsgFontSizeCaption = 346;
constexpr uint16_t kMsgReadKeysForType = 347;
constexpr uint16_t kMsgTermNameCaption = 348;
constexpr uint16_t kMsgTermNameLabel = 349;
constexpr uint16_t kMsgEnvironmentCaption = 350;
constexpr uint16_t kMsgEnvironmentLabel = 351;
constexpr uint16_t kMsgDropConnection = 352;
constexpr uint16_t kMsgHostnameCaption = 353;
constexpr uint16_t kMsgAnswerbackCaption = 354;
constexpr uint16_t kMsgAnswerbackLabel = 355;
constexpr uint16_t kMsgCaptureTo = 356;
constexpr uint16_t kMsgTrailerLabel = 357;
constexpr uint16_t kMsgTrailerCaption = 358;
constexpr uint16_t kMsgKermitSend = 359;
constexpr uint16_t kMsgKermitReceive = 360;
constexpr uint16_t kMsgKermitCommand = 361;
constexpr uint16_t kMsgZmodemFileLabel = 362;
constexpr uint16_t kMsgZmodemSendCaption = 363;
constexpr uint16_t kMsgUsernameCaption = 365;
constexpr uint16_t kMsgUsernameLabel = 366;
constexpr uint16_t kMsgPasswordCaption = 367;
constexpr uint16_t kMsgPasswordLabel = 368;
constexpr uint16_t kMsgFunctionDisabled = 503;
constexpr uint16_t kMsgLogDirectory = 958;
constexpr uint16_t kMsgOldScoAnsi = 967;
constexpr uint16_t kMsgNotAvailable = 13951;

// Key codes handed to the key handler and to learn mode; 27 is the Escape character.
constexpr uint16_t kKeyEsc = 27;
constexpr uint16_t kKeyAltA = 286;
constexpr uint16_t kKeyF6 = 320;

// Every caption, label and question in this file is fetched through this call, by message id.
std::string Msg(uint16_t messageId) {
    return console::GetMessageText(messageId, true);
}

// Wraps a name in double quotes: C:\My Files\a.txt becomes "C:\My Files\a.txt".
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    out.append(name);
    out.push_back('"');
    return out;
}

// Each byte goes through unsigned char, so bytes above 127 never reach toupper as negative values.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Short name for the service table through which the platform does windows, dialogs, connections
// and files.
const MenuServiceTable& S() {
    return MenuServices;
}

// A dialog a menu item opens; one the program lacks is reported, not passed over.
int OpenDialog(std::string_view name) {
    // A result of -1 means the dialog could not be run; the not-available message gets the
    // template name appended, for example "CHARSET".
    const int result = S().RunDialog(name);
    if (result == -1) LangMessageBoxShort(Msg(kMsgNotAvailable) + std::string(name));
    return result;
}

// Like QueuePendingCommand, it replaces any command still waiting.
void Queue(std::string_view command) {
    QueuePendingCommand(command);
}

// The one-line prompt: OK queues prefix + the typed text.
void Prompt(std::string_view initial, uint16_t captionId, uint16_t labelId, std::string_view prefix,
            bool password = false) {
    // The starting text is cut to kPromptTextMax and caption and label to their own limits, while
    // the prefix is kept whole.
    textPrompts.PromptText =
        std::string(initial.substr(0, std::min(initial.size(), kPromptTextMax)));
    textPrompts.PromptCaption = Msg(captionId).substr(0, kPromptCaptionMax);
    textPrompts.PromptLabel = Msg(labelId).substr(0, kPromptLabelMax);
    textPrompts.PromptPrefix = std::string(prefix);
    // Plain 8-bit text here; the UTF-8 mode belongs to SettingsTextPrompt, which turns it on and
    // back off itself.
    textPrompts.PromptUtf8 = false;
    platform::CurrentPromptDialogs().StringIn(password);
    // A typed password stays in the shared record after the dialog, so it is overwritten as soon
    // as the dialog returns.
    if (password) WipeText(textPrompts.PromptText);
}

// A prompt for text the settings keep in the ANSI code page, set by its command: the dialog shows
// the field read in that page and queues the command with the typed text in UTF-8, as the command
// line gives it. OK with nothing changed queues nothing, so the field keeps its very bytes; for the
// password, scrambled again with a new key, the same password would change the settings. The
// password is shown unscrambled and whole, however long (a cut one, confirmed, would become the
// password), every copy of it is wiped after, and an empty one confirmed still queues.
void SettingsTextPrompt(std::string_view field, uint16_t captionId, uint16_t labelId,
                        std::string_view prefix, bool password = false) {
    // Each intermediate copy is wiped once the next is made: the field is unscrambled if needed,
    // widened from the ANSI page, then written as UTF-8 for the dialog.
    std::string plain = password ? commands::UnscramblePassword(field) : std::string(field);
    std::u16string wide = console::WideFromAnsi(plain);
    WipeText(plain);
    std::string initial = console::WideToUtf8(wide);
    std::fill(wide.begin(), wide.end(), u'\0');
    textPrompts.PromptText = initial;
    textPrompts.PromptCaption = Msg(captionId).substr(0, kPromptCaptionMax);
    textPrompts.PromptLabel = Msg(labelId).substr(0, kPromptLabelMax);
    textPrompts.PromptPrefix = std::string(prefix);
    textPrompts.PromptUtf8 = true;
    // The field's whole value is shown and taken back, even when the command it would make is
    // longer than a command holds.
    textPrompts.PromptTypedMax = std::max(kPromptTypedMax, initial.size());
    // Cleared before the dialog, so a flag left over from an earlier prompt cannot wipe this
    // prompt's command.
    textPrompts.PromptTypedUnchanged = false;
    const bool confirmed = platform::CurrentPromptDialogs().StringIn(password) == kPromptOk;
    // Both modes go back to their defaults right away, so a plain Prompt that follows works with
    // 8-bit text and the standard length.
    textPrompts.PromptUtf8 = false;
    textPrompts.PromptTypedMax = kPromptTypedMax;
    if (password) WipeText(textPrompts.PromptText);
    // For example, a user name "bob" confirmed as shown leaves "username bob" pending, and it is
    // wiped here so nothing runs. An empty password confirmed unchanged fails the initial check
    // and still queues "password ".
    if (confirmed && (!password || !initial.empty()) && textPrompts.PromptTypedUnchanged)
        WipeText(MenuDispatch.PendingCommand);
    WipeText(initial);
}

// Receive-side file dialogs start in the locked download folder.
std::string ReceiveStart() {
    // With no lock the start is empty, and AskFile then falls back to the last chosen file's path.
    return Settings.DownloadLock != 0 ? console::Utf8FromSystem(Settings.DownloadDir.View())
                                      : std::string();
}

// Uses the caller's start path, else the last one picked. A path picked here becomes the next
// default and the window is invalidated. Returns false on cancel and leaves the remembered name as
// it was.
bool AskFile(bool save, uint16_t titleId, uint16_t filterId, std::string_view pattern,
             std::string_view defaultExt, std::string start, std::string& path) {
    FileDialogRequest request;
    request.Save = save;
    request.TitleId = titleId;
    request.FilterId = filterId;
    request.Pattern = std::string(pattern);
    request.DefaultExt = std::string(defaultExt);
    request.StartPath = start.empty() ? MenuDispatch.FileName : std::move(start);
    if (!S().FileDialog(request, path)) return false;
    MenuDispatch.FileName = path;
    S().InvalidateWindow();
    return true;
}

// Open-style dialog for any file, starting at the last chosen path.
bool AskSendFile(std::string& path) {
    return AskFile(false, kMsgOpenFileToSend, kMsgAllFiles, "*.*", "", "", path);
}

// Save-style dialog for a file to write, starting in the download folder when a lock is set.
bool AskReceiveFile(uint16_t titleId, std::string& path) {
    return AskFile(true, titleId, kMsgAllFiles, "*.*", "", ReceiveStart(), path);
}

// Keeps the trailing separator: "C:\keys\vt.kys" gives "C:\keys\". A bare name gives an empty
// string, which makes AskFile start at the last chosen file.
std::string FolderOf(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The INTIN dialog takes its starting number from MenuDispatch.IntInValue and its texts from
// textPrompts. The label comes before the caption in this call, the reverse of Prompt's order.
void RunIntIn(int32_t value, uint16_t labelId, uint16_t captionId, std::string_view prefix) {
    MenuDispatch.IntInValue = value;
    textPrompts.PromptLabel = Msg(labelId).substr(0, kPromptLabelMax);
    textPrompts.PromptCaption = Msg(captionId).substr(0, kPromptCaptionMax);
    textPrompts.PromptPrefix = std::string(prefix);
    OpenDialog(dialog::kIntIn);
}

// Only the starting text, label and prefix are set; the caption field keeps whatever an earlier
// prompt left in it.
void RunKermitCommand(std::string_view prefix, uint16_t labelId) {
    textPrompts.PromptText.clear();
    textPrompts.PromptLabel = Msg(labelId).substr(0, kPromptLabelMax);
    textPrompts.PromptPrefix = std::string(prefix);
    OpenDialog(dialog::kSendKermit);
}

// Screens wider than 80 columns use the second font option. A nonzero option gives "BOLD",
// otherwise the word is empty and "font larger " ends in a space.
std::string FontWeightWord() {
    const bool wide = Settings.ScreenColumns > 80;
    return Settings.FontOption[wide ? 1 : 0] != 0 ? "BOLD" : "";
}

// Copies all 16 attribute colours from the first or second default map into the console layer,
// then asks the services to recolour from it.
void SetColourMap(bool second) {
    uint16_t map[16] = {};
    S().DefaultColorMap(second, map);
    auto& layer = console::ConsoleLayer;
    for (size_t i = 0; i < 16; ++i) layer.AttrColorMap[i] = map[i];
    S().RecolourFromMap();
}

// The face is stored zero-filled in its fixed settings field, and the font is applied at once
// instead of through a queued command.
void SetScreenFont(std::string_view face, uint8_t charset) {
    AssignZeroFilled(Settings.ScreenFontName, face);
    Settings.ScreenFontCharset = charset;
    S().SetTerminalFont();
}

// Host name (591): prompt, ask before dropping an open connection, reopen.
void ChangeHostName() {
    // Cancelling the first prompt leaves the connection as it is.
    if (!HostNamePrompt()) return;
    // Only an open connection's host is kept: after a disconnect the name
    // the last connection had connects again.
    if (S().CommIsOpen()) {
        // The typed host equals the open connection's host, so there is nothing to reconnect.
        if (Settings.HostName.View() == S().OpenHostName()) return;
        const std::string question = Msg(kMsgDropConnection) + Settings.HostName.Str() + "\"?";
        if (S().Ask(question, Msg(kMsgHostnameCaption), AskButtons::YesNo) != MessageBoxYes) return;
    }
    // The close runs even when nothing was open. Opening then repeats until it succeeds or the
    // user cancels the prompt, and each failure shows its error text first.
    S().CommClose();
    for (;;) {
        const int result = S().CommOpen(true);
        // 0 means the connection opened, and only then does automatic login start.
        if (result == 0) {
            S().StartAutoLogin();
            return;
        }
        LangMessageBoxShort(S().CommErrorText(result));
        if (!HostNamePrompt()) return;
    }
}

// Terminal types (5601 to 5614): the item's text is the TERM argument.
void ChooseTermType(uint16_t item) {
    // An item reading "VT220" queues "TERM VT220"; longer names are cut to 9 characters.
    const std::string name = ItemWord(S().MenuItemText(item), 9);
    Queue("TERM " + name);
    // The comparison is on upper-cased text, so "ScoAnsi" also triggers the question.
    if (Upper(name) == "SCOANSI") {
        Settings.OldScoAnsi =
            S().Ask(Msg(kMsgOldScoAnsi), "", AskButtons::YesNo) == MessageBoxYes ? 1 : 0;
    }
    // An empty name means the type has no keys file and nothing more is asked. The file, once
    // confirmed, is loaded immediately, while the TERM command is only queued.
    const std::string keys = S().TermKeysFile(name);
    if (keys.empty()) return;
    const std::string full = commands::SettingsFile.ProgramFolder + keys;
    if (S().Ask(Msg(kMsgReadKeysForType) + full, "", AskButtons::OkCancel) == MessageBoxOk)
        S().LoadKeysFile(full);
}

void ChooseBackground() {
    // Below 8 bits per pixel the user must confirm first; a deeper screen goes straight to the
    // file dialog.
    if (S().ScreenBitsPerPixel() < 8 && S().Ask(Msg(kMsgLowColourScreen), Msg(kMsgLoadBitmap),
                                                AskButtons::OkCancel) != MessageBoxOk)
        return;
    std::string path, kept;
    // Starts in the folder of the current picture, or at the last chosen file when no picture is
    // set.
    if (!AskFile(false, kMsgOpenBackground, kMsgBitmapFiles, "*.bmp;*.gif;*.jpg", "",
                 FolderOf(console::Utf8FromSystem(Settings.BmpFileName.View())), path))
        return;
    // The settings keep the picture's name in the system's code page.
    if (!console::SystemFileName(path, kept)) {
        S().Ask(Msg(kMsgNameBeyondCodePage) + console::ShownName(path), "", AskButtons::Ok);
        return;
    }
    // Every placement value is reset, so the new picture is not laid out with the old one's
    // rectangles.
    AssignZeroFilled(Settings.BmpFileName, kept);
    Settings.BmpAdjustX.Set(1000);
    Settings.BmpAdjustY.Set(1000);
    for (auto& v : Settings.BmpCellRect) v.Set(0);
    for (auto& v : Settings.BmpViewRect) v.Set(0);
    Settings.BmpMode = 2;
    S().LoadBackgroundPicture();
}

// verb ends in a space, so "READ " and a picked file give READ "C:\keys\vt.kys".
void ReadKeys(uint16_t titleId, std::string_view verb) {
    std::string path;
    if (AskFile(false, titleId, kMsgKeysFiles, "*.kys", "KYS",
                FolderOf(console::Utf8FromSystem(Settings.KeyFileName.View())), path))
        Queue(std::string(verb) + Quoted(path));
}

// Asks for a name when asked to (or when there is none), then writes the keys file.
void SaveKeys(bool askName) {
    // The keys file keeps its name in the settings itself, or refuses one they cannot keep.
    std::string path = console::Utf8FromSystem(Settings.KeyFileName.View());
    // The stored name is both the dialog's start and, when no name is asked for, the file written.
    // A picked name replaces it as the path saved to.
    if (askName && !AskFile(true, kMsgSaveKeysFile, kMsgKeysFiles, "*.kys", "kys", path, path))
        return;
    S().SaveKeysFile(path);
}

void CustomFontSize() {
    const bool wide = Settings.ScreenColumns > 80;
    const auto& cell = Settings.FontCellSize;
    // The first pair of cell values serves screens up to 80 columns and the second pair wider
    // screens; values 8 and 16 give "8x16".
    const std::string size =
        std::to_string(cell[wide ? 2 : 0].Get()) + "x" + std::to_string(cell[wide ? 3 : 1].Get());
    Prompt(size, kMsgFontSizeCaption, kMsgFontSizeLabel, "font ");
    // The size as shown queues nothing; another keeps the width class's bold, as Larger and
    // Smaller do.
    const std::string queued = MenuDispatch.PendingCommand;
    // For example, "font 8x16" left as shown is cleared, while "font 10x20" with bold on is queued
    // again as "font 10x20 BOLD", under the same length limit.
    if (queued == "font " + size)
        MenuDispatch.PendingCommand.clear();
    else if (!queued.empty() && !FontWeightWord().empty())
        QueuePendingCommand(queued + " " + FontWeightWord());
}

void TransmitWithTrailer() {
    std::string filePart;
    // A file is asked for only when nothing is being sent. Otherwise the trailer applies to the
    // running transmission and the prefix carries no file name.
    if (!S().InputFileOpen() && S().TransmitState() == 0) {
        std::string path;
        if (!AskSendFile(path)) return;
        filePart = Quoted(path);
    }
    textPrompts.PromptText.clear();
    Prompt("", kMsgTrailerCaption, kMsgTrailerLabel, "transmit " + filePart + " trailer ");
}

void AnswerbackPrompt() {
    // Carriage returns in the answerback show as '|' so the text fits the one-line field.
    std::string shown = Settings.AnswerBack.Str();
    std::replace(shown.begin(), shown.end(), '\r', '|');
    Prompt(shown, kMsgAnswerbackCaption, kMsgAnswerbackLabel, "answerback ");
}

void DownloadFolder() {
    MenuDispatch.FolderBuffer = Settings.DownloadLock != 0 ? Settings.DownloadDir.Str() : "";
    // The box stands for DOWNLOAD-LOCK (a lock of 2); a lock of 1 shows it clear, so that OK with
    // nothing changed queues DOWNLOAD-DIR and keeps the lock as it was.
    MenuDispatch.FolderLocked = Settings.DownloadLock == 2;
    // The shown values are kept so the code can tell afterwards what the user changed.
    const std::string shownFolder = MenuDispatch.FolderBuffer;
    const bool shownLocked = MenuDispatch.FolderLocked;
    // Only a result of 1 goes on. Any other result, including a missing dialog's -1, leaves the
    // settings untouched.
    if (OpenDialog(dialog::kDownloadDir) != 1) return;
    // Taken as shown, nothing is queued: the command would write the folder upper-cased.
    if (MenuDispatch.FolderBuffer == shownFolder && MenuDispatch.FolderLocked == shownLocked)
        return;
    // The box alone changed on a folder that is set: the lock changes and the folder stays as it
    // is stored, where the command would write it again upper-cased.
    if (MenuDispatch.FolderBuffer == shownFolder && !shownFolder.empty()) {
        Settings.DownloadLock = MenuDispatch.FolderLocked ? 2 : 1;
        return;
    }
    // A new or cleared folder is queued with the command the box selects: checked gives
    // DOWNLOAD-LOCK, clear gives DOWNLOAD-DIR.
    Queue((MenuDispatch.FolderLocked ? "DOWNLOAD-LOCK " : "DOWNLOAD-DIR ") +
          Quoted(MenuDispatch.FolderBuffer));
}

// The mouse selection with the settings' block type, else the whole screen.
void CopyScreen() {
    ScreenCellRect cells;
    if (S().MouseSelection(cells)) {
        CopyScreenToClipboard(cells, Settings.BlockType, true);
    } else {
        // Cells count from 1, so the whole screen runs from 1,1 to the column count by the row
        // count.
        cells = {1, 1, Settings.ScreenColumns, console::ConsoleLayer.ScreenRows};
        CopyScreenToClipboard(cells, 0, false);
    }
}

// Each case returns after its action; only ids that no case names reach the range tests at the
// end.
void Dispatch(uint16_t item) {
    auto& s = Settings;
    switch (item) {
        // File menu.
        case 101:
            // The item toggles: with an output file open it closes it, otherwise it asks for a new
            // file.
            if (S().OutputFileOpen()) {
                Queue("CLOSEO");
            } else if (std::string path; AskReceiveFile(kMsgOpenNewFile, path)) {
                Queue("OPENO/N " + Quoted(path));
            }
            return;
        case 102:
            if (S().InputFileOpen()) {
                Queue("CLOSEI");
            } else if (std::string path; AskSendFile(path)) {
                Queue("OPENI " + Quoted(path));
            }
            return;
        case 104:
            // Asks for a name only when the settings have no file yet. Item 125 always asks, and
            // offers a desktop shortcut only when the save worked.
            SaveParameters(commands::SettingsFile.SettingsFileName.empty());
            return;
        case 125:
            if (SaveParameters(true)) OfferDesktopShortcut();
            return;
        case 118:
            ChooseBackground();
            return;
        case 119:
            // Clears the picture name and placement and reloads with no name. BmpMode is left as
            // it was.
            s.BmpFileName = "";
            for (auto& v : s.BmpCellRect) v.Set(0);
            for (auto& v : s.BmpViewRect) v.Set(0);
            S().LoadBackgroundPicture();
            return;
        case 106: {
            // The browser names the folder in the system's code page; LOG takes UTF-8.
            const std::string folder = S().BrowseForFolder(kMsgLogDirectory, "");
            if (!folder.empty()) Queue("LOG " + Quoted(console::Utf8FromSystem(folder)));
            return;
        }
        case 110:
            ReadKeys(kMsgOpenKeysFile, "READ ");
            return;
        case 112:
            ReadKeys(kMsgMergeKeysFile, "MERGE ");
            return;
        case 111:
            SaveKeys(s.KeyFileName.Length() == 0);
            return;
        case 126:
            SaveKeys(true);
            return;
        case 113:
            // The printer dialog belongs to the print engine, which the
            // command reaches.
            Queue("CHOOSEPRINTER");
            return;
        case 117:
            ChoosePrinterFont();
            return;
        case 122:
            s.PrintWizard = s.PrintWizard ? 0 : 1;
            return;
        case 1201:
        case 1202:
        case 1203:
        case 1204:
            // Items 1201 to 1204 give print levels 0 to 3; 1203, for example, gives level 2.
            s.PrintLevel = static_cast<uint8_t>(item - 1201);
            commands::TakeAsUsers(s.PrintLevel);
            return;
        case 1211:
            OpenDialog(dialog::kSpoolSetup);
            return;
        case 1210:
            (void)AskPortName(s.RawPortParams, s.RawPortName, false);
            return;
        case 121:
            RunIntIn(s.FlushTimer.GetSigned(), kMsgFlushTimerLabel, kMsgFlushTimerCaption, "flushtimer ");
            return;
        case 114:
            // Prints as a whole page only when print-as-page is set and either the level is 0 or
            // the wizard is on.
            S().PrintScreen((s.PrintLevel == 0 || s.PrintWizard != 0) && s.PrintScreenAsPage != 0);
            return;
        case 116:
            Queue("EJECT");
            return;
        case 115:
            if (s.AllowQuit == 0)
                LangMessageBoxShort(Msg(kMsgFunctionDisabled));
            else if (S().MainLoopIdle())
                Queue("END");
            else
                // A mode that holds the program (a transparent print the host never ends) does
                // not come back to the main loop to run a queued command: the end is asked for
                // now, as closing the window asks for it, and the mode ends with the session.
                (void)commands::ExecuteFunction("END");
            return;
        case 123:
        case 124:
            s.PrintFontName = "Courier New";
            // Both items use Courier New; 123 gives charset 0 and 124 charset 255.
            s.PrintFontCharset = item == 123 ? 0 : 255;
            commands::TakeAsUsers(s.PrintFontName);
            commands::TakeAsUsers(s.PrintFontCharset);
            return;

        // Edit menu and popup menu.
        case 201:
            CopyScreen();
            return;
        case 202:
            // Copies first, so the paste that follows sends the just-copied screen text.
            CopyScreen();
            PasteFromClipboard();
            return;
        case 203:
            // Does nothing when no output file is open.
            if (S().OutputFileOpen()) Queue("KEEP");
            return;
        case 204:
            PasteFromClipboard();
            return;
        case 205:
            OpenDialog(dialog::kAdvancedOptions);
            return;
        case 585: {
            // The text came from the host: only a web or mail address is started.
            const std::string command = WebStartCommand(MenuDispatch.PopupText);
            if (!command.empty()) Queue(command);
            return;
        }
        case 586:
            MenuDispatch.AdvancedOptionsPage = 0;
            OpenDialog(dialog::kAdvancedOptions);
            return;
        case 587:
            OpenDialog(dialog::kCharInfo);
            return;

        // View menu.
        case 320: {
            // The chosen id is queued, including 0 for English; a cancelled list or an unmatched
            // name queues nothing.
            const int language = ChooseMenuLanguage("");
            if (language != kLanguageListCancelled && language != kNoSuchLanguage)
                Queue("menulanguage " + std::to_string(language));
            return;
        }
        case 301:
            // This tests mode 0 instead of using Toggle, so any nonzero mode queues BEEP OFF.
            Queue(s.BeepMode == 0 ? "BEEP ON" : "BEEP OFF");
            return;
        case 302:
            Queue(std::string("BEEP IDLE ") + std::string(Toggle(s.BeepIdle != 0)));
            return;
        case 303:
            Queue(std::string("GAUGE ") + std::string(Toggle(s.Gauge != 0)));
            return;
        case 304:
            Queue(std::string("STATUS ") + std::string(Toggle(s.StatusLine != 0)));
            return;
        case 306:
            Queue(std::string("SCROLL ") + std::string(Toggle(s.ScrollEnabled != 0)));
            return;
        case 308:
            s.BlockCursor = s.BlockCursor ? 0 : 1;
            // The caret is told at once because no command carries this change.
            S().CaretShapeChanged();
            return;
        case 314:
            SettingsTextPrompt(s.WindowTitle.View(), kMsgWindowTitleCaption, kMsgWindowTitleLabel, "title ");
            return;
        case 316:
            s.TrackWindow = s.TrackWindow ? 0 : 1;
            return;
        case 3071:
            Queue("jump off");
            return;
        case 3072:
            Queue("jump medium");
            return;
        case 3073:
            Queue("jump fast");
            return;
        case 3103:
            Queue("COLOREDIT");
            return;
        case 3101:
        case 3102:
            // 3101 takes the first default map and 3102 the second.
            SetColourMap(item == 3102);
            return;
        case 315:
            ChooseScreenFont();
            return;
        case 317:
        case 318:
            // 317 gives charset 0 and 318 charset 255.
            SetScreenFont("Courier New", item == 317 ? 0 : 255);
            return;
        case 319:
            SetScreenFont("Terminal", 255);
            return;
        case 309:
            S().ZoomWindow();
            return;
        case 3131:
            Queue("font larger " + FontWeightWord());
            return;
        case 3132:
            Queue("font smaller " + FontWeightWord());
            return;
        case 3130:
            CustomFontSize();
            return;
        case 3051:
        case 3052:
        case 3053:
        case 3054:
            // The item's word, up to 8 characters, is the mode name queued.
            Queue("Screenmode " + ItemWord(S().MenuItemText(item), 8));
            return;
        case 3055:
            OpenDialog(dialog::kScreenSize);
            return;

        // Diagnose menu.
        case 401:
            Queue(std::string("MONITOR ") + std::string(Toggle(S().MonitorMode())));
            return;
        case 402:
            Queue("INTERPRET");
            return;
        case 403:
            // While review runs, Escape is sent to end it instead of queueing another review.
            if (S().ReviewActive())
                S().PutKey(kKeyEsc);
            else
                Queue("review");
            return;
        case 404:
            s.CommDebug = s.CommDebug ? 0 : 1;
            S().CommDebugWindow(s.CommDebug != 0);
            return;

        // Communicate menu.
        case 576:
            OpenDialog(dialog::kCommSettings);
            return;
        case 593:
            s.AutoConnect = s.AutoConnect ? 0 : 1;
            return;
        case 591:
            ChangeHostName();
            return;
        case 594:
            SocksHostPrompt();
            return;
        case 511:
            s.LoginWizard = s.LoginWizard ? 0 : 1;
            return;
        case 512:
            SettingsTextPrompt(s.UserName.View(), kMsgUsernameCaption, kMsgUsernameLabel, "username ");
            return;
        case 513:
            SettingsTextPrompt(s.Password.View(), kMsgPasswordCaption, kMsgPasswordLabel,
                               "password ", true);
            return;
        case 5921:
            // 5921 sets mode 1, 5922 mode 2 and 5923 mode 0.
            s.ReconnectMode = 1;
            return;
        case 5922:
            s.ReconnectMode = 2;
            return;
        case 5923:
            s.ReconnectMode = 0;
            return;
        case 562:
            OpenDialog(dialog::kCharset);
            return;
        case 561:
            SettingsTextPrompt(s.TermNameList.View(), kMsgTermNameCaption, kMsgTermNameLabel, "termname ");
            return;
        case 563:
            SettingsTextPrompt(s.EnvironmentText.View(), kMsgEnvironmentCaption, kMsgEnvironmentLabel,
                   "environment ");
            return;
        case 5751:
        case 5752:
        case 5753:
            Queue("BACKSPACE " + ItemWord(S().MenuItemText(item), 8));
            return;
        case 581:
            s.UpperCaseKeys = s.UpperCaseKeys ? 0 : 1;
            return;
        case 582:
            s.ScrollLockKey = s.ScrollLockKey ? 0 : 1;
            return;
        case 583:
            AnswerbackPrompt();
            return;
        case 580:
            OpenDialog(dialog::kDial);
            return;
        case 584:
            Queue("hangup");
            return;
        case 501:
            Queue("BREAK");
            return;
        case 502:
            S().UnlockKeyboard();
            return;
        case 505:
            Queue(std::string("AUTO-LF ") + std::string(Toggle(s.AutoLF != 0)));
            return;
        case 506:
            Queue(s.FullDuplex ? "half dup" : "full dup");
            return;
        case 507:
            Queue(s.NoKeyboardLock ? "LOCK ON" : "LOCK OFF");
            return;
        case 508:
            Queue(s.CommMethod == 1 ? "commtype winsock" : "commtype serial");
            return;

        // Transfer menu.
        case 611:
            S().CaptureToPrinter();
            return;
        case 601:
            // Capture modes 1 and 3 count as open, so the item closes the capture; any other mode
            // asks for a file.
            if (S().CaptureMode() == 1 || S().CaptureMode() == 3) {
                Queue("capture close");
            } else if (std::string path; AskReceiveFile(kMsgCaptureTo, path)) {
                Queue("CAPTURE " + Quoted(path));
            }
            return;
        case 602:
            if (S().InputFileOpen() || S().TransmitState() != 0) {
                // While a file is open or a transmission runs, state 1 queues "transmit off" and
                // any other state "transmit on". With nothing being sent, a file is asked for.
                Queue(S().TransmitState() == 1 ? "transmit off" : "transmit on");
            } else if (std::string path; AskSendFile(path)) {
                Queue("TRANSMIT " + Quoted(path));
            }
            return;
        case 603:
            TransmitWithTrailer();
            return;
        case 604:
            if (!S().InputFileOpen() && S().TransmitState() == 0) {
                if (std::string path; AskSendFile(path))
                    Queue("TRANSMIT " + Quoted(path) + " trailer \x04");
            } else {
                Queue("Transmit trailer \x04");
            }
            return;
        case 606:
            Queue(std::string("RECEIVE QUIET ") + std::string(Toggle(s.ReceiveQuiet != 0)));
            return;
        case 608:
            S().HandleHotKey(kKeyAltA);
            return;
        case 609:
            Queue("RETRANSMIT");
            return;
        case 641:
            Queue("FTP");
            return;
        case 642:
            Queue("FTP NEW");
            return;
        case 620:
            OpenDialog(dialog::kDelays);
            return;
        case 605:
            DownloadFolder();
            return;
        case 6501:
            Queue("ASEND");
            return;
        case 6502:
            Queue("KRECEIVE");
            return;
        case 6503:
            Queue("KSEND");
            return;
        case 6504:
            Queue("XRECEIVE");
            return;
        case 6505:
            Queue("XSEND");
            return;
        case 6506:
            Queue("YRECEIVE");
            return;
        case 6507:
            Queue("YSEND");
            return;
        case 6508:
            Queue("ZRECEIVE");
            return;
        case 6509:
            Queue("ZSEND");
            return;
        case 6510:
            Queue("TRANSFER-OPT");
            return;
        case 6101:
            RunKermitCommand("ksend ", kMsgKermitSend);
            return;
        case 6102:
            RunKermitCommand("kreceive ", kMsgKermitReceive);
            return;
        case 6103:
            RunKermitCommand("kcommand ", kMsgKermitCommand);
            return;
        case 6104:
            s.KermitAutoReceive = s.KermitAutoReceive ? 0 : 1;
            return;
        case 6301:
            if (std::string path; AskSendFile(path))
                Prompt(Quoted(path), kMsgZmodemSendCaption, kMsgZmodemFileLabel, "zsend ");
            return;
        case 6302:
            if (std::string path; AskReceiveFile(kMsgOpenNewFile, path))
                Queue("Zreceive " + Quoted(path));
            return;
        case 6304:
            s.ZmodemAutoReceive = s.ZmodemAutoReceive ? 0 : 1;
            return;

        // Macros and Help menus.
        case 704:
            Queue(commands::Interpreter.LearnMode ? "RECORD OFF" : "RECORD ON");
            return;
        case 705:
            OpenDialog(dialog::kKeyEditor);
            return;
        case 701:
            S().TransmitKeyPrompt();
            return;
        case 702:
            Queue("KEYS");
            return;
        case 703:
            // In learn mode F6 is recorded before it is handled, so a replay reaches the same hot
            // key.
            if (commands::Interpreter.LearnMode) console::RecordLearnedKey(kKeyF6);
            S().HandleHotKey(kKeyF6);
            return;
        case 990:
            S().ShowHelp(false);
            return;
        case 991:
            S().ShowHelp(true);
            return;
        case 902:
            OpenDialog(dialog::kAbout);
            return;
        case 903:
            OpenDialog(dialog::kSupport);
            return;
        case 906:
            OpenDialog(dialog::kRegTelnet);
            return;
        default:
            break;
    }
    // Terminal types are tested before the numeric ranges.
    if (item >= id::kFirstTermType && item <= id::kLastTermType) {
        ChooseTermType(item);
    } else if (item >= 10048 && item <= 10122) {
        // The offset from 10048 is added to '0', so 10048 gives INVOKE 0, 10065 gives INVOKE A and
        // 10122 gives INVOKE z. The id minus 10000 is the character code.
        Queue(std::string("INVOKE ") + static_cast<char>('0' + (item - 10048)));
    } else if (item >= 11000 && item <= 11999) {
        // The message text with that id is itself the command queued.
        Queue(console::GetMessageText(item, false));
    }
}

}  // namespace

void HandleMenuCommand(uint16_t item) {
    // While a launched program runs, no item is carried out. Cancel stops waiting for the program,
    // and either answer drops the item.
    if (S().ProcessRunning()) {
        if (S().Ask(Msg(kMsgWaitingForProgram), Msg(kMsgWarning), AskButtons::OkCancel) ==
            MessageBoxCancel)
            S().ForgetLaunchedProgram();
        return;
    }
    // Stored before Dispatch, so the id is already set while the item's dialogs and prompts run.
    MenuDispatch.DialogMenuId = item;
    Dispatch(item);
}

}  // namespace ui
