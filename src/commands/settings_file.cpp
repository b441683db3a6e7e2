#include "commands/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "commands/gset_code.h"
#include "commands/startup_environment.h"
#include "commands/startup_services.h"
#include "console/download_folder.h"
#include "console/file_replace.h"
#include "console/file_search.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "ftp/file_url_stream.h"
#include "ui/message_box.h"
#include "ui/settings_dialogs.h"

namespace commands {

SettingsFileState SettingsFile;

namespace {

// The file name the system falls back on when message 4 is empty, and the
// one "NEW" starts from.
constexpr std::string_view kBuiltInSettingsName = "VOVUZIVA.DEF";
constexpr uint16_t kMsgPathTooLongForSystem = 632;
// Short strings hold at most 255 characters.
constexpr size_t kShortStringCapacity = 255;

size_t WriteWithStdio(std::FILE* file, const uint8_t* data, size_t count) {
    return std::fwrite(data, 1, count, file);
}

std::string Message(uint16_t id) {
    return console::GetMessageText(id, false);
}

void ShowMessage(const std::string& text) {
    ui::LangMessageBoxShort(text);
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string HexByte(int value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto b = static_cast<uint8_t>(value);
    return {kDigits[b >> 4], kDigits[b & 15]};
}

std::string FolderOf(std::string_view path) {
    std::string folder, name, ext;
    console::FSplit(path, folder, name, ext);
    return folder;
}

bool HasPath(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

std::string CurrentFolder() {
    std::string folder = console::GetDirPChar(0);
    if (folder.empty() || !IsPathSeparator(folder.back())) folder += '\\';
    return folder;
}

// True when something exists under the name.
bool PathExists(const std::string& name) {
    struct stat info {};
    return !name.empty() && stat(name.c_str(), &info) == 0;
}

// Serial interrupt line by port number: 4 for odd ports, 3 for even ones.
uint16_t IrqForPort(unsigned port) {
    return (port & 1) != 0 ? 4 : 3;
}

}  // namespace

std::string DefaultSettingsFilePath() {
    std::string name = Message(kMsgDefaultSettingsName);
    if (name.empty()) name = kBuiltInSettingsName;
    return SettingsFile.ProgramFolder + name;
}

namespace {

// The settings file comes from the command line or the program's folder,
// never from a folder searched at start: the current folder and the one above
// it may be where a host's files were received, and a settings file runs its
// keys file's commands as soon as it is read.
void FindSettingsFile(bool settingsNamed, const std::string& currentFolder) {
    SettingsFileState& st = SettingsFile;
    if (st.SettingsSource == kSettingsSourceNew) {
        st.SettingsFileName = st.ProgramFolder + std::string(kBuiltInSettingsName);
        return;
    }
    if (st.SettingsFileName.empty()) {
        st.SettingsFileName = DefaultSettingsFilePath();
        return;
    }

    const std::string name = st.SettingsFileName;
    const std::string asGiven = HasPath(name) ? name : currentFolder + name;
    std::vector<std::string> candidates;
    if (settingsNamed) candidates.push_back(asGiven);
    if (!HasPath(name)) candidates.push_back(st.ProgramFolder + name);
    for (const std::string& candidate : candidates) {
        // A path too long for the file calls names the file by its short form; without one the
        // file is not read, and the user is told why: the name is never cut into another's.
        std::string usable;
        if (!platform::CurrentSystem().FittingPath(candidate, usable)) {
            ShowMessage(Message(kMsgPathTooLongForSystem) + candidate);
            st.SettingsFileName = candidate;
            st.SettingsSource = kSettingsSourceOpenFailed;
            return;
        }
        if (StartupServices.IsUsableFile(usable)) {
            st.SettingsFileName = usable;
            LoadSettingsFile();
            return;
        }
    }
    if (settingsNamed) {
        // The load fails at the open unless the name is a URL.
        st.SettingsFileName = asGiven;
        LoadSettingsFile();
    } else {
        st.SettingsFileName = st.ProgramFolder + name;
    }
}

void UpgradeOlderStages(size_t length) {
    SettingsRecord& s = Settings;
    if (length <= kSettingsStage1Size) {
        if (s.MouseRightClick.Action == 4) s.MouseRightClick.Action = 7;
        s.KeyFlag3972 = 1;
    }
    if (length <= kSettingsStage2Size) {
        std::copy_n(s.OldTabStops.begin(), s.OldTabStops.size(), s.TabStops.begin());
        AssignZeroFilled(s.KeyFileName, s.OldKeyFileName2.View());
    }
    if (length <= kSettingsStage3Size) {
        for (size_t i = 0; i < s.AttrColors.size(); ++i) s.AttrColors[i].Set(s.OldAttrColors[i]);
    }
}

void ApplyLoadedColors() {
    uint16_t map[16];
    uint32_t palette[16];
    for (size_t i = 0; i < 16; ++i) {
        map[i] = Settings.AttrColors[i].Get();
        palette[i] = Settings.Palette[i].Get();
    }
    StartupServices.ApplyLoadedColors(map, palette);
}

}  // namespace

std::string KeysFilePath() {
    const std::string_view keyFile = Settings.KeyFileName.View();
    // A name that sorts after a lone blank: not empty, not the blank itself,
    // not one starting with a control character.
    if (!(keyFile > std::string_view(" ")) || UpperCase(keyFile) == Message(kMsgNone)) return {};
    std::string name(keyFile);
    if (!HasPath(name)) name = FolderOf(SettingsFile.SettingsFileName) + name;
    // Cut only to what a keys-file name holds: a settings file in a deep
    // folder still finds the keys file beside it.
    if (name.size() > kShortStringCapacity) name.resize(kShortStringCapacity);
    return name;
}

namespace {

void LoadNamedKeysFile() {
    const std::string name = KeysFilePath();
    if (name.empty()) return;
    if (StartupServices.LoadKeysFile(name))
        StartupServices.SetKeysChanged(false);
    else
        ShowMessage(Message(kMsgUnableToReadKeyfile) + name);
}

void ApplyFirstRunDefaults(uint8_t hostType) {
    SettingsRecord& s = Settings;
    switch (hostType) {
        case 1:
            s.AsciiCharDelay.Set(200);
            s.AsciiLineDelay.Set(2000);
            break;
        case 3:
        case 4:
            s.FullDuplex = 1;
            s.AsciiLineDelay.Set(2000);
            s.BackspaceChar = 8;
            break;
        case 5:
            s.NoKeyboardLock = 1;
            break;
        case 6:
            s.FullDuplex = 1;
            s.TabAsTab = 1;
            s.NoKeyboardLock = 1;
            break;
        case 7:
        case 8:
            s.FullDuplex = 1;
            s.TabAsTab = 1;
            s.BackspaceChar = 8;
            s.NoKeyboardLock = 1;
            s.SerialParity = 'N';
            s.SerialDataBits.Set(8);
            break;
        default:
            break;
    }
}

std::string FirstRunKeysFileName(uint8_t hostType) {
    if (hostType == 6) return "rmcos.kys";
    if (hostType != 7) return "sample.kys";
    const std::string type = Settings.TerminalType.Str();
    const TermTypeKeys entry = StartupServices.FindTermType(type);
    if (!entry.found) return {};
    return entry.hasDefaultKeysFile ? entry.defaultKeysFile : type + ".KYS";
}

uint8_t HostTypeOfKind(std::string_view kind) {
    if (kind == "IMOS") return 1;
    if (kind == "IRX") return 3;
    if (kind == "ITX") return 4;
    if (kind == "VRX") return 5;
    if (kind == "RMCOS") return 6;
    if (kind == "UNIX") return 7;
    return 8;
}

bool FirstRunSetup(bool hostGiven) {
    ui::FirstRunChoice choice;
    if (!ui::FirstRunTermSetup(hostGiven, choice)) return false;

    SettingsRecord& s = Settings;
    const uint8_t hostType = HostTypeOfKind(choice.hostKind);
    s.HostType = hostType;
    s.SerialPort = choice.port;
    s.SerialIrq.Set(IrqForPort(choice.port));
    // The word holds rates above 65535 in hundreds, as the set-up read them.
    s.SerialBaud.Set(
        static_cast<uint16_t>(choice.baudRate > 0xFFFF ? choice.baudRate / 100 : choice.baudRate));
    AssignZeroFilled(s.TerminalType, UpperCase(choice.terminalType));

    const std::string_view type = s.TerminalType.View();
    if (type == "SCOANSI") {
        platform::SettingsDialogs* dialogs = platform::CurrentSettingsDialogs();
        const char answer =
            dialogs ? dialogs->Ask({}, Message(kMsgOldScoAnsiQuestion), false) : ui::kAnswerNo;
        s.OldScoAnsi = answer == ui::kAnswerYes ? 1 : 0;
    }
    if (type == "SCOANSI" || type == "AT386") s.CharsetKind = kGSetOemUpper;

    ApplyFirstRunDefaults(hostType);

    if (SettingsFile.SettingsSource != kSettingsSourceNone) {
        const std::string keys = FirstRunKeysFileName(hostType);
        if (!keys.empty()) {
            if (StartupServices.LoadKeysFile(SettingsFile.ProgramFolder + keys))
                StartupServices.SetKeysChanged(false);
            else
                AssignZeroFilled(s.KeyFileName, "");
        }
    }
    return true;
}

}  // namespace

void ResetSettingsFileState() {
    SettingsFile = SettingsFileState{};
    SettingsFile.SavedSettings = DefaultSettings();
    SettingsFile.WriteBytes = WriteWithStdio;
}

namespace {
// The saved copy and the write step are in place before start-up runs.
const bool settingsFileReady = (ResetSettingsFileState(), true);
}  // namespace

bool StartupInit(bool settingsNamed, bool hostGiven) {
    SettingsFileState& st = SettingsFile;
    std::string path;
    CheckEnvironment(st.ComSpec, kShortStringCapacity, path, kShortStringCapacity, st.ProgramFolder,
                     kShortStringCapacity);
    st.HelpFileName = st.ProgramFolder + "OZMEL.HLP";

    st.SettingsLoaded = false;
    StartupServices.UseMonochromeColorMap();
    Settings.ScreenColumns =
        static_cast<uint8_t>(std::clamp(StartupServices.ConsoleColumns(), 0, 255));
    st.SavedSettings = Settings;
    StartupServices.SetKeysChanged(false);

    const std::string currentFolder = CurrentFolder();
    console::NoteStartFolder(currentFolder);
    FindSettingsFile(settingsNamed, currentFolder);

    StartupServices.InitRuntimeGlobals(Settings.Gauge != 0, currentFolder);
    console::BuildVersionText();

    if (!st.SettingsLoaded) return FirstRunSetup(hostGiven);
    return true;
}

void LoadSettingsFile() {
    SettingsFileState& st = SettingsFile;
    ftp::FileUrlStream stream;
    ftp::StreamAssign(stream, st.SettingsFileName);
    if (ftp::StreamReset(stream, 1) != 0) {
        st.SettingsSource = kSettingsSourceOpenFailed;
        return;
    }

    // A host or telephone number from the command line wins over the file.
    const PString<255> hostBefore = Settings.HostName;
    const PString<60> phoneBefore = Settings.PhoneNumber;
    std::array<uint8_t, kSettingsFileSize> buffer{};
    // A URL arrives a network read at a time: read on until the record is
    // full or the data ends.
    size_t length = 0;
    int ioResult = 0;
    while (length < buffer.size()) {
        size_t got = 0;
        ioResult = ftp::StreamRead(stream, buffer.data() + length, buffer.size() - length, got);
        if (ioResult != 0 || got == 0) break;
        length += got;
    }
    // Closed at once: a URL's progress window goes before anything is asked.
    ftp::StreamClose(stream);
    // A URL read the user or its bound stopped counts as a file that could
    // not be opened: the settings stay as they were.
    if (ftp::StreamStopped(stream)) {
        st.SettingsSource = kSettingsSourceOpenFailed;
        return;
    }
    length = std::min(length, buffer.size());
    std::memcpy(&Settings, buffer.data(), length);
    if (!hostBefore.Empty()) Settings.HostName = hostBefore;
    if (!phoneBefore.Empty()) Settings.PhoneNumber = phoneBefore;

    if (ioResult != 0) {
        st.SettingsLoaded = false;
        ShowMessage(Message(kMsgDiskErrorOn) + st.SettingsFileName + " : " + HexByte(ioResult));
        return;
    }

    st.SettingsLoaded = true;
    SettingsRecord& s = Settings;
    if (!s.OldKeyFileName.Empty() && s.OldKeyFileName2.Empty()) {
        AssignZeroFilled(s.OldKeyFileName2, s.OldKeyFileName.View(), 40);
        AssignZeroFilled(s.OldKeyFileName, "");
    }
    if (s.SerialIrq.Get() == 0) {
        if (s.SerialPort <= 16) {
            s.SerialIrq.Set(IrqForPort(s.SerialPort));
        } else {
            s.SerialPort = static_cast<uint8_t>(s.SerialPort - 16);
            s.SerialIrq.Set((s.SerialPort & 1) != 0 ? 3 : 4);
        }
    }
    // Taken before the upgrades, so an upgraded file is offered for saving.
    st.SavedSettings = Settings;
    UpgradeOlderStages(length);
    // A download folder the program loads from is refused here as when it is
    // set; the profile's folder takes its place (offered for saving at exit).
    std::string downloads = s.DownloadDir.Str();
    std::string why;
    if (!console::AcceptDownloadFolder(downloads, &why)) {
        ShowMessage(why);
        downloads.clear();
    }
    if (downloads.size() <= kShortStringCapacity) AssignZeroFilled(s.DownloadDir, downloads);
    ApplyLoadedColors();
    LoadNamedKeysFile();
}

bool WriteSettingsRecordFile(const std::string& name, const SettingsRecord& record) {
    if (name.empty()) return false;
    // The settings keep the name in the system's code page; the file calls take UTF-8. The
    // old file stays until the new one is whole, keeps its own name when the settings name it
    // by its short alias, and is not replaced when it cannot be written over.
    console::FileReplacement replacement;
    std::FILE* file = replacement.Open(console::Utf8FromSystem(name));
    if (file == nullptr) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    if (SettingsFile.WriteBytes(file, bytes, sizeof record) != sizeof record) {
        replacement.Abandon();
        return false;
    }
    return replacement.Commit();
}

bool SaveSettingsFile() {
    SettingsFileState& st = SettingsFile;
    if (st.SettingsFileName.empty()) return false;
    CopyColorTablesToSettings();
    const SettingsRecord& user = UserSettings();
    if (WriteSettingsRecordFile(st.SettingsFileName, user)) {
        st.SavedSettings = user;
        return true;
    }
    if (!StartupServices.RunErrorKeyMacro()) ShowMessage(Message(kMsgDiskOrDirectoryFull));
    return false;
}

bool ConfirmSaveSettings(bool allowCancel) {
    SettingsFileState& st = SettingsFile;
    StartupServices.ResetConsoleView();
    if (StartupServices.MacroPlaying()) return false;

    if (StartupServices.KeysChanged()) {
        const std::string keyFile = Settings.KeyFileName.Str();
        if (!PathExists(keyFile) || console::FileIsWritable(keyFile)) {
            if (ui::AskSaveKeys(allowCancel) == ui::kAnswerCancel) return false;
        }
    }

    CopyColorTablesToSettings();
    // What the host set lasts for the session: only the user's changes are
    // offered, and saved.
    const SettingsRecord& user = UserSettings();
    const bool changed = std::memcmp(&user, &st.SavedSettings, sizeof(SettingsRecord)) != 0;

    if (!PathExists(st.SettingsFileName) || console::FileIsWritable(st.SettingsFileName)) {
        if (user.SaveMode == 2 || !changed) return true;
        if (user.SaveMode == 1) {
            // A successful save refreshes the saved copy itself; a failed one
            // leaves the difference for the next check.
            ui::SaveParameters(false);
            return true;
        }
        const char answer = ui::AskSaveSettings(allowCancel);
        if (answer == ui::kAnswerCancel) return false;
        if (answer == ui::kAnswerNo) st.SavedSettings = UserSettings();
    }
    return true;
}

}  // namespace commands
