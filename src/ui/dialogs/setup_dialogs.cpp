/*
 * Models of the setup dialogs "CHARSET", "SPOOLSETUP", "SAVEPARAM" and "INITTERMTYPE", made by
 * name through MakeSetupDialog, plus the list of 8-bit sets the charset dialog offers.
 * CharsetDialog and SpoolSetupDialog read the settings in Open and apply the choices in Ok. The
 * charset dialog does so by running interpreter commands, the spool dialog by writing the spool
 * printer field. The save and first-run dialogs share state with their callers through the globals
 * SaveQuestion and FirstRunWork. These must be set before the dialog opens: SaveQuestion is read
 * in Open, and Ok writes into FirstRunWork.
 */
#include "ui/dialogs/setup_dialogs.h"

#include <algorithm>
#include <array>

#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/startup_services.h"
#include "console/code_pages.h"
#include "console/file_names.h"
#include "console/file_search.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "ui/dialogs/comm_settings.h"
#include "ui/menus/menu_services.h"
#include "ui/settings_dialogs.h"

namespace ui {

// Caption, text and which buttons are enabled for "SAVEPARAM"; the caller fills it before running
// the dialog.
SaveQuestionRecord SaveQuestion;
// When null, FirstRunDialog works on a private static record instead, so its choices reach no
// caller.
FirstRunChoice* FirstRunWork = nullptr;

namespace {

using commands::Settings;

// The most entries EightBitCharsetChoices returns; further names are dropped.
constexpr size_t kMostSets = 200;
constexpr size_t kNationalSets = 13;
// Set names are cut to this length before being put into a command.
constexpr size_t kCommandNameMax = 120;

constexpr uint32_t kCodeIso = 0x000000, kCodeNone = 0x010000, kCodeUtf8 = 0x040000,
                   kCodeDec = 0x050000, kCodeOem = 0x070000, kCodeScreenFile = 0x080000,
                   kCodeIso8859_2 = 0x120000, kCodeIso8859_15 = 0x1B0000;
constexpr uint8_t kKindOem = 6, kKindIso = 8, kKindMultibyte = 14, kKindDec = 16;

std::string Msg(uint16_t id) {
    return console::GetMessageText(id, true);
}

// Looks for "<program folder><base>.uni", e.g. base "CUSTOM" gives "...CUSTOM.uni".
bool TranslationFileExists(const std::string& base) {
    return commands::StartupServices.IsUsableFile(commands::SettingsFile.ProgramFolder + base +
                                                  ".uni");
}

// The ISO 8859 files are offered by their set names, not their file names.
bool IsIso8859FileName(const std::string& base) {
    // Matches "I-8859-2" to "I-8859-9" and "I-885915", ignoring case; "I-8859-1" does not match,
    // as its last character is '1'.
    const std::string name = Upper(base);
    if (name == "I-885915") return true;
    return name.size() == 8 && name.starts_with("I-8859-") && name[7] >= '2' && name[7] <= '9';
}

std::vector<std::string> NationalSetNames() {
    std::vector<std::string> names;
    for (uint8_t i = 0; i < kNationalSets; ++i) names.push_back(MenuServices.NationalSetName(i));
    return names;
}

std::string NationalSetName(uint8_t index) {
    // An index past the national sets gives an empty name, which Open turns into no selection.
    return index < kNationalSets ? MenuServices.NationalSetName(index) : std::string();
}

// The screen's 8-bit set as the list names it.
std::string ScreenEightBitName() {
    // A multibyte kind using the screen file shows the charset file's name. Kinds not handled give
    // an empty name, so the 8-bit list opens with nothing selected.
    switch (Settings.CharsetKind) {
        case kKindMultibyte:
            return Settings.CodePage.Get() == kCodeScreenFile
                       ? Settings.CharsetFile.Str()
                       : MenuServices.CharsetName(Settings.CodePage.Get());
        case kKindOem:
            return MenuServices.CharsetName(kCodeOem);
        case kKindIso:
            return MenuServices.CharsetName(kCodeIso);
        case kKindDec:
            return MenuServices.CharsetName(kCodeDec);
        default:
            return {};
    }
}

// "CHARSET": the screen's and passthrough printing's 7-bit and 8-bit sets; each list whose choice
// changed runs its command at once.
class CharsetDialog final : public DialogModel {
  public:
    // Lists 0 and 1 are the screen's 7-bit and 8-bit sets, 2 and 3 passthrough printing's. The
    // index shown at opening is kept in opened_ so Ok acts only on lists the user changed.
    void Open(DialogControls& c) override {
        const auto national = NationalSetNames();
        const auto eightBit = EightBitCharsetChoices();
        lists_[0] = national;
        lists_[1] = eightBit;
        lists_[2] = national;
        // Passthrough printing takes no screen-only set (ISO, DEC, OEM): its list offers none.
        lists_[3] = {MenuServices.CharsetName(kCodeNone)};
        // Filtered by name, so the passthrough list keeps the 8-bit list's order minus those three
        // sets.
        for (const std::string& name : eightBit)
            if (name != MenuServices.CharsetName(kCodeIso) &&
                name != MenuServices.CharsetName(kCodeDec) &&
                name != MenuServices.CharsetName(kCodeOem))
                lists_[3].push_back(name);
        const std::string shown[4] = {NationalSetName(Settings.CharsetMode), ScreenEightBitName(),
                                      NationalSetName(Settings.PassthroughCharset),
                                      MenuServices.CharsetName(Settings.PassthroughCodePage.Get())};
        for (size_t i = 0; i < 4; ++i) {
            const int id = kFirstList + static_cast<int>(i);
            c.SetList(id, lists_[i]);
            // An empty name skips the search and selects nothing. A name missing from its list,
            // e.g. a passthrough page not offered, also gives -1.
            opened_[i] = shown[i].empty() ? -1 : FindEntry(lists_[i], shown[i]);
            c.Select(id, opened_[i]);
        }
    }
    std::optional<int> Ok(DialogControls& c) override {
        static constexpr const char* kVerbs[4] = {"CHARSET ", "CHARSET ", "PASSTHRU-CP ",
                                                  "PASSTHRU-CP "};
        for (size_t i = 0; i < 4; ++i) {
            const int chosen = c.Selected(kFirstList + static_cast<int>(i));
            // Unchanged lists, lists with nothing selected and out-of-range indexes run no
            // command.
            if (chosen == opened_[i] || chosen < 0 || chosen >= static_cast<int>(lists_[i].size()))
                continue;
            const std::string& name = lists_[i][static_cast<size_t>(chosen)];
            // Commands run in list order. Example: choosing "X" in list 1 runs "CHARSET X", and
            // choosing it in list 3 runs "PASSTHRU-CP X".
            commands::ExecuteFunction(kVerbs[i] + name.substr(0, kCommandNameMax));
        }
        return 1;
    }

  private:
    // The four lists are the controls 201 to 204, in the order of lists_.
    static constexpr int kFirstList = 201;
    std::array<std::vector<std::string>, 4> lists_;
    std::array<int, 4> opened_{-1, -1, -1, -1};
};

// "SPOOLSETUP": the printer that receives raw spool jobs, or "(same)" for none of its own.
class SpoolSetupDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        constexpr uint16_t kMsgSame = 957;
        // Converted to UTF-8 to match the printer names, which SetNameList takes in UTF-8.
        same_ = console::Utf8FromSystem(Msg(kMsgSame));
        entries_ = MenuServices.PrinterNames();
        // The printers are sorted ignoring case, then "(same)" goes first, so it is always index
        // 0.
        std::sort(entries_.begin(), entries_.end(),
                  [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
        entries_.insert(entries_.begin(), same_);
        c.SetNameList(kList, entries_);
        // An empty field stands for "(same)". A stored name is matched as a prefix, so the first
        // entry beginning with it, in list order, is selected.
        const std::string wanted =
            Upper(Settings.SpoolerPrinter.View().empty()
                      ? same_
                      : console::SettingsFieldName(Settings.SpoolerPrinter.View()));
        int at = -1;
        for (size_t i = 0; i < entries_.size() && at < 0; ++i)
            if (Upper(entries_[i]).starts_with(wanted)) at = static_cast<int>(i);
        c.Select(kList, at);
    }
    std::optional<int> Ok(DialogControls& c) override {
        const int chosen = c.Selected(kList);
        // With nothing selected the setting is kept and the dialog still closes.
        if (chosen < 0 || chosen >= static_cast<int>(entries_.size())) return 1;
        const std::string& name = entries_[static_cast<size_t>(chosen)];
        const std::string stored =
            Upper(name) == Upper(same_) ? std::string() : console::NameForSettingsField(name);
        // A name the field cannot hold whole is not kept: cut, it would be another printer's.
        if (stored.size() <= decltype(Settings.SpoolerPrinter)::Capacity)
            AssignZeroFilled(Settings.SpoolerPrinter, stored);
        return 1;
    }

  private:
    static constexpr int kList = 201;
    std::string same_;
    std::vector<std::string> entries_;
};

// "SAVEPARAM": Save (only with a file name), Save As, No or Cancel, each ending the question.
class SaveQuestionDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        c.SetCaption(SaveQuestion.Caption);
        c.SetText(kText, SaveQuestion.Text);
        c.Enable(kSaveButton, SaveQuestion.SaveAllowed);
        c.Enable(kCancelButton, SaveQuestion.CancelAllowed);
    }
    std::optional<int> Closes(int id) override {
        // Save ends the dialog only when offered. Save, Save As and No return their own ids as the
        // result, and Cancel comes through Cancel().
        if (id == kSaveButton && !SaveQuestion.SaveAllowed) return std::nullopt;
        if (id == kSaveButton || id == kSaveAsButton || id == kNoButton) return id;
        return std::nullopt;
    }
    // Enter takes Save where it is offered, else Save As.
    std::optional<int> Ok(DialogControls&) override {
        // The result is a button id, as with Closes, so callers test one set of values.
        return SaveQuestion.SaveAllowed ? kSaveButton : kSaveAsButton;
    }
    int Cancel() override { return kCancelButton; }

  private:
    static constexpr int kText = 101;
};

// "INITTERMTYPE": the terminal type of the first start, and where a language's template has
// them, the host type, the baud rate and the port.
class FirstRunDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        constexpr uint16_t kMsgWelcome = 306;
        // The welcome text followed by the title banner converted to the ANSI code page.
        c.SetCaption(Msg(kMsgWelcome) +
                     platform::WideToBytes(platform::kAnsiCodePage,
                                           console::TerminalWindowUnit.TitleBanner));
        FirstRunChoice& w = Work();
        // Each list is filled only when this language's template has it, with the work record's
        // current value selected.
        Fill(c, kTypeList, TermTypes(), w.terminalType);
        Fill(c, kHostList, kHostKinds, w.hostKind);
        // Baud rate and port are turned into text to be found among the entries; a value not
        // offered selects nothing.
        Fill(c, kBaudList, BaudRateChoices(), std::to_string(w.baudRate));
        Fill(c, kPortList, Ports(), std::to_string(w.port));
    }
    std::optional<int> Ok(DialogControls& c) override {
        FirstRunChoice& w = Work();
        // Only lists present and with a selection overwrite the record; the rest keep what it
        // held.
        if (auto type = Chosen(c, kTypeList, TermTypes())) w.terminalType = *type;
        if (auto host = Chosen(c, kHostList, kHostKinds)) w.hostKind = *host;
        if (auto baud = Chosen(c, kBaudList, BaudRateChoices()))
            w.baudRate = UnsignedNumber(*baud).value_or(w.baudRate);
        if (auto port = Chosen(c, kPortList, Ports()))
            w.port = static_cast<uint8_t>(UnsignedNumber(*port).value_or(w.port));
        return 1;
    }

  private:
    static constexpr int kTypeList = 117, kHostList = 105, kBaudList = 112, kPortList = 121;
    inline static const std::vector<std::string> kHostKinds = {"UNIX", "ITX", "IRX", "IMOS",
                                                               "RMCOS"};
    static const std::vector<std::string>& TermTypes() {
        static const std::vector<std::string> types = {
            "VT420", "VT320",  "VT220",  "VT100",     "Linux", "SCOANSI", "AT386",
            "OZMEL", "Wyse60", "Wyse50", "Viewpoint", "N7900", "C332",    "TV965"};
        return types;
    }
    static std::vector<std::string> Ports() {
        std::vector<std::string> ports;
        // Ports are offered as "1" up to ComPortCount().
        for (int i = 1; i <= console::ComPortCount(); ++i) ports.push_back(std::to_string(i));
        return ports;
    }
    FirstRunChoice& Work() {
        static FirstRunChoice none;
        return FirstRunWork ? *FirstRunWork : none;
    }
    static void Fill(DialogControls& c, int id, const std::vector<std::string>& entries,
                     const std::string& current) {
        if (!c.Has(id)) return;
        c.SetList(id, entries);
        c.Select(id, FindEntry(entries, current));
    }
    static std::optional<std::string> Chosen(DialogControls& c, int id,
                                             const std::vector<std::string>& entries) {
        if (!c.Has(id)) return std::nullopt;
        const int at = c.Selected(id);
        if (at < 0 || at >= static_cast<int>(entries.size())) return std::nullopt;
        return entries[static_cast<size_t>(at)];
    }
};

}  // namespace

// Builds the list in a fixed order: ISO, DEC, OEM and UTF-8 by name, then the library sets whose
// files exist, then the other .uni files sorted ignoring case, then the ISO 8859 sets by set name,
// then the installed code pages. The add lambda drops empty names and stops at kMostSets.
std::vector<std::string> EightBitCharsetChoices() {
    std::vector<std::string> sets;
    auto add = [&sets](std::string name) {
        if (!name.empty() && sets.size() < kMostSets) sets.push_back(std::move(name));
    };
    for (uint32_t code : {kCodeIso, kCodeDec, kCodeOem, kCodeUtf8})
        add(MenuServices.CharsetName(code));
    for (const char* library : {"T160E", "CCCII", "USMARC", "CUSTOM"})
        if (TranslationFileExists(library)) add(library);

    std::vector<std::string> files;
    console::SearchRec rec;
    console::FindFirst(commands::SettingsFile.ProgramFolder + "*.uni",
                       console::faReadOnly | console::faArchive, rec);
    // Reads matches until the search reports an error; "NAME.uni" gives "NAME", and a name of four
    // characters or fewer is skipped.
    while (console::dosState.DosError == 0) {
        if (rec.Name.size() > 4) files.push_back(rec.Name.substr(0, rec.Name.size() - 4));
        console::FindNext(rec);
    }
    console::FindClose(rec);
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    for (const auto& base : files)
        if (!IsIso8859FileName(base) && FindEntry(sets, base) < 0) add(base);

    for (uint32_t n = 2; n <= 9; ++n)
        if (TranslationFileExists("I-8859-" + std::to_string(n)))
            add(MenuServices.CharsetName(kCodeIso8859_2 + (n - 2) * 0x10000));
    if (TranslationFileExists("I-885915")) add(MenuServices.CharsetName(kCodeIso8859_15));

    for (uint32_t page : platform::CurrentCodePages().InstalledCodePages())
        add(MenuServices.CharsetName(page));
    return sets;
}

// Any other name gives nullptr.
std::unique_ptr<DialogModel> MakeSetupDialog(std::string_view name) {
    if (name == "CHARSET") return std::make_unique<CharsetDialog>();
    if (name == "SPOOLSETUP") return std::make_unique<SpoolSetupDialog>();
    if (name == "SAVEPARAM") return std::make_unique<SaveQuestionDialog>();
    if (name == "INITTERMTYPE") return std::make_unique<FirstRunDialog>();
    return nullptr;
}

}  // namespace ui
