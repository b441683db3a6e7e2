/*
 * Builds the transfer option dialogs from tables: each table lists the controls of one form, each
 * bound to a member of that form's struct through a member pointer. FormDialog loads the form when
 * the dialog opens, and ShowForm copies each listed member into its control. On OK it checks the
 * number fields the user changed, then ReadForm builds a new form from the controls and the Store
 * function saves it. The protocol dialog adds a Configure button that opens the chosen protocol's
 * own form by template name, a folder browser, and a download-folder check made before anything is
 * stored.
 */
#include "ui/dialogs/transfer_option_dialogs.h"

#include <span>
#include <string>
#include <vector>

#include "console/download_folder.h"
#include "transfer/transfer_dialog_ids.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_option_forms.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"

namespace ui {

namespace {

using namespace transfer;

constexpr uint16_t kMsgDownloadDirectory = 18004;

// One control of a form and the field it shows: a check box, an edit (with
// its longest text, 0 for no limit; a number's with the numbers it takes), a
// list (with its entries) or a radio group of count buttons numbered from id
// (-1 when none is checked).
template <typename Form>
struct Control {
    enum class Kind : uint8_t { Check, Edit, List, Radio };
    Kind kind;
    int id;
    // Only the member pointer that matches kind is set; the others stay null, and ShowForm and
    // ReadForm dereference only the one for the control's kind.
    bool Form::*flag = nullptr;
    std::string Form::*text = nullptr;
    int Form::*index = nullptr;
    size_t limit = 0;
    int count = 0;
    // Called each time the form is shown, so the list's entries are fetched fresh on every
    // opening.
    const std::vector<std::string>& (*items)() = nullptr;
    // Set only by NumberBox, whose kind is Edit, so FormDialog::Ok reads text only from controls
    // that have a text pointer.
    bool number = false;
    NumberRange range{};
};

// The helpers fill Control by aggregate initialisation in member order, so their positional values
// must follow the order of Control's members.
template <typename Form>
constexpr Control<Form> CheckBox(int id, bool Form::*flag) {
    return {Control<Form>::Kind::Check, id, flag};
}
template <typename Form>
constexpr Control<Form> EditBox(int id, std::string Form::*text, size_t limit = 0) {
    return {Control<Form>::Kind::Edit, id, nullptr, text, nullptr, limit};
}
template <typename Form>
constexpr Control<Form> NumberBox(int id, std::string Form::*text, NumberRange range,
                                  size_t limit = 0) {
    // A number box is shown and read as plain text like any edit; only the OK check uses its
    // range.
    return {Control<Form>::Kind::Edit, id, nullptr, text, nullptr, limit, 0, nullptr, true, range};
}
template <typename Form>
constexpr Control<Form> ListBox(int id, int Form::*index,
                                const std::vector<std::string>& (*items)()) {
    return {Control<Form>::Kind::List, id, nullptr, nullptr, index, 0, 0, items};
}
template <typename Form>
constexpr Control<Form> RadioGroup(int first, int count, int Form::*index) {
    // The buttons are first through first+count-1; for example, RadioGroup(VZ_AS_CR_FIRST, 3, ...)
    // uses ids VZ_AS_CR_FIRST, +1 and +2.
    return {Control<Form>::Kind::Radio, first, nullptr, nullptr, index, 0, count};
}

template <typename Form>
void ShowForm(DialogControls& c, const Form& f, std::span<const Control<Form>> controls) {
    using Kind = typename Control<Form>::Kind;
    for (const Control<Form>& k : controls) {
        switch (k.kind) {
            case Kind::Check:
                c.SetChecked(k.id, f.*k.flag);
                break;
            case Kind::Edit:
                // A limit of 0 means no limit, so LimitText is called only when a limit is given.
                if (k.limit != 0) c.LimitText(k.id, k.limit);
                c.SetText(k.id, f.*k.text);
                break;
            case Kind::List:
                c.SetList(k.id, k.items());
                c.Select(k.id, f.*k.index);
                break;
            case Kind::Radio:
                // Only the button at the stored index is checked; for example, index 1 of 3 checks
                // first+1. An index outside 0..count-1 leaves every button unchecked.
                for (int i = 0; i < k.count; ++i) c.SetChecked(k.id + i, i == f.*k.index);
                break;
        }
    }
}

template <typename Form>
Form ReadForm(DialogControls& c, std::span<const Control<Form>> controls) {
    using Kind = typename Control<Form>::Kind;
    // Members that no control names keep Form's default values, not the values that were loaded.
    Form f;
    for (const Control<Form>& k : controls) {
        switch (k.kind) {
            case Kind::Check:
                f.*k.flag = c.Checked(k.id);
                break;
            case Kind::Edit:
                f.*k.text = c.Text(k.id);
                break;
            case Kind::List:
                f.*k.index = c.Selected(k.id);
                break;
            case Kind::Radio:
                // Starts at -1 for a group with no checked button; the first checked button found
                // sets the index.
                f.*k.index = -1;
                for (int i = 0; i < k.count; ++i)
                    if (c.Checked(k.id + i)) {
                        f.*k.index = i;
                        break;
                    }
                break;
        }
    }
    return f;
}

// A form shown from its options on opening and stored on OK. A number typed
// outside its field's range is refused and the form stays open with nothing
// stored; a number left as it was shown keeps its option as it is, whatever
// the settings held.
template <typename Form, const auto& Controls, Form (*Load)(), void (*Store)(const Form&)>
class FormDialog : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        // Kept so that Ok can tell which number fields still hold the text that was shown.
        shown_ = Load();
        ShowForm<Form>(c, shown_, Controls);
    }
    std::optional<int> Ok(DialogControls& c) override {
        // Only a number field whose text differs from the shown text goes through TakeNumber. For
        // example, a shown "300" in a field whose range is 1..255, left as it was, passes
        // unchecked and is stored as read.
        for (const Control<Form>& k : Controls)
            if (k.number && c.Text(k.id) != shown_.*k.text &&
                !TakeNumber(c, {k.id, k.range.Low, k.range.High}))
                return std::nullopt;
        // Reached only after every changed number has passed, so a refused number leaves the
        // options untouched and the dialog open.
        Store(ReadForm<Form>(c, Controls));
        return 1;
    }

  private:
    Form shown_{};
};

using PF = ProtocolOptionsForm;
constexpr Control<PF> kProtocolControls[] = {
    CheckBox(VZ_PO_INCLUDE_DIRECTORY, &PF::IncludeDirectory),
    CheckBox(VZ_PO_ASK_AS, &PF::AskAs),
    ListBox(VZ_PO_PROTOCOL_TYPE, &PF::ProtocolIndex, ProtocolListItems),
    NumberBox(VZ_PO_HANDSHAKE_RETRY, &PF::HandshakeRetry, form_ranges::HandshakeRetry),
    CheckBox(VZ_PO_UPCASE_NAMES, &PF::UpcaseFileNames),
    CheckBox(VZ_PO_DEBUG, &PF::Debug),
    EditBox(VZ_PO_DEBUG_FILE, &PF::DebugFileName),
    EditBox(VZ_PO_DESTINATION_DIR, &PF::DestinationDir, 255),
    CheckBox(VZ_PO_LOCK_DIRECTORY, &PF::LockDirectory),
    ListBox(VZ_PO_WRITE_FAIL, &PF::WriteFailAction, WriteFailItems),
    NumberBox(VZ_PO_FINISH_WAIT, &PF::FinishWait, form_ranges::FinishWait),
};

// Loads the shared options for the protocol the front end holds now, not for the protocol selected
// in the list.
ProtocolOptionsForm LoadProtocolOptionsNow() {
    return LoadProtocolOptionsForm(FrontEnd.ProtocolNumber);
}

// "PROTOCOLOPTIONS": the options every protocol shares; Configure opens the
// chosen protocol's own form, "..." the folder chooser.
class ProtocolOptionsDialog final
    : public FormDialog<PF, kProtocolControls, LoadProtocolOptionsNow, StoreProtocolOptionsForm> {
  public:
    void Command(DialogControls& c, int id, ControlEvent event) override {
        // Only clicks act; any other event from these controls is ignored.
        if (event != ControlEvent::Clicked) return;
        if (id == VZ_PO_CONFIGURE) {
            // The names are indexed by ProtocolForm's integer value, so their order must match
            // that enum.
            static const char* const kForms[] = {"", "ASCIIPROTOPTIONS", "KERMITPROTOPTIONS",
                                                 "XYPROTOPTIONS", "ZMODEMPROTOPTIONS"};
            // Uses the list's current selection, so the form opened belongs to the protocol chosen
            // now, even before OK stores it.
            const ProtocolForm form = ConfigureFormFor(c.Selected(VZ_PO_PROTOCOL_TYPE));
            if (form != ProtocolForm::None) MenuServices.RunDialog(kForms[int(form)]);
        } else if (id == VZ_PO_BROWSE) {
            const std::string chosen =
                MenuServices.BrowseForFolder(kMsgDownloadDirectory, c.Text(VZ_PO_DESTINATION_DIR));
            // An empty answer leaves the field as it was. A refused folder shows its reason and
            // also leaves the field unchanged.
            if (!chosen.empty() && Acceptable(DirectoryWithSlash(chosen)))
                c.SetText(VZ_PO_DESTINATION_DIR, DirectoryWithSlash(chosen));
        }
    }
    // A download folder the program loads from is refused at once, and the
    // dialog stays open for another.
    std::optional<int> Ok(DialogControls& c) override {
        // The folder is checked before any number field; FormDialog::Ok then validates the numbers
        // and stores the form.
        if (!Acceptable(c.Text(VZ_PO_DESTINATION_DIR))) return std::nullopt;
        return FormDialog::Ok(c);
    }

  private:
    static bool Acceptable(std::string folder) {
        std::string why;
        // On refusal, AcceptDownloadFolder fills why, and that text is what the user sees.
        if (console::AcceptDownloadFolder(folder, &why)) return true;
        LangMessageBoxShort(why);
        return false;
    }
};

constexpr Control<XyOptionsForm> kXyControls[] = {
    NumberBox(VZ_XY_BLOCK_WAIT, &XyOptionsForm::BlockWait, form_ranges::XyBlockWait),
};
using XyOptionsDialog =
    FormDialog<XyOptionsForm, kXyControls, LoadXyOptionsForm, StoreXyOptionsForm>;

using ZF = ZmodemOptionsForm;
constexpr Control<ZF> kZmodemControls[] = {
    ListBox(VZ_ZM_FILE_OPTION, &ZF::FileOption, ZmodemFileOptionItems),
    NumberBox(VZ_ZM_FINISH_RETRY, &ZF::FinishRetry, form_ranges::ZmodemFinishRetry),
    CheckBox(VZ_ZM_OVERRIDE, &ZF::OptionOverride),
    CheckBox(VZ_ZM_RECOVER, &ZF::Recover),
    CheckBox(VZ_ZM_SKIP_NO_FILE, &ZF::SkipNoFile),
    CheckBox(VZ_ZM_AUTO_RECEIVE, &ZF::AutoReceive),
    CheckBox(VZ_ZM_USE_WINDOWS, &ZF::UseWindows),
    NumberBox(VZ_ZM_WINDOW_SIZE, &ZF::WindowSize, form_ranges::ZmodemWindowSize),
};
using ZmodemOptionsDialog =
    FormDialog<ZF, kZmodemControls, LoadZmodemOptionsForm, StoreZmodemOptionsForm>;

using AF = AsciiOptionsForm;
constexpr Control<AF> kAsciiControls[] = {
    NumberBox(VZ_AS_CHAR_DELAY, &AF::CharDelay, form_ranges::AsciiDelay, 4),
    NumberBox(VZ_AS_LINE_DELAY, &AF::LineDelay, form_ranges::AsciiDelay, 4),
    RadioGroup(VZ_AS_CR_FIRST, 3, &AF::CRMode),
    RadioGroup(VZ_AS_LF_FIRST, 3, &AF::LFMode),
    NumberBox(VZ_AS_EOL_CHAR, &AF::EolChar, form_ranges::CharCode, 3),
    CheckBox(VZ_AS_STOP_CTRL_Z, &AF::StopOnCtrlZ),
};
using AsciiOptionsDialog =
    FormDialog<AF, kAsciiControls, LoadAsciiOptionsForm, StoreAsciiOptionsForm>;

using KF = KermitOptionsForm;
constexpr Control<KF> kKermitControls[] = {
    RadioGroup(VZ_KM_CHECK_FIRST, 3, &KF::CheckIndex),
    NumberBox(VZ_KM_PAD_COUNT, &KF::PadCount, form_ranges::KermitPadCount),
    NumberBox(VZ_KM_PAD_CHAR, &KF::PadChar, form_ranges::CharCode),
    NumberBox(VZ_KM_HIGHBIT_PREFIX, &KF::HighbitPrefix, form_ranges::CharCode),
    NumberBox(VZ_KM_REPEAT_PREFIX, &KF::RepeatPrefix, form_ranges::CharCode),
    NumberBox(VZ_KM_CONTROL_PREFIX, &KF::ControlPrefix, form_ranges::CharCode),
    NumberBox(VZ_KM_MAX_LEN, &KF::MaxLen, form_ranges::KermitMaxLen),
    NumberBox(VZ_KM_TERMINATOR, &KF::Terminator, form_ranges::CharCode),
    NumberBox(VZ_KM_WINDOWS, &KF::Windows, form_ranges::KermitWindows),
    CheckBox(VZ_KM_USE_WINDOWS, &KF::UseWindows),
    CheckBox(VZ_KM_AUTO_RECEIVE, &KF::AutoReceive),
};
using KermitOptionsDialog =
    FormDialog<KF, kKermitControls, LoadKermitOptionsForm, StoreKermitOptionsForm>;

}  // namespace

// Answers nullptr for any name not listed here.
std::unique_ptr<DialogModel> MakeTransferOptionDialog(std::string_view name) {
    if (name == "PROTOCOLOPTIONS") return std::make_unique<ProtocolOptionsDialog>();
    if (name == "XYPROTOPTIONS") return std::make_unique<XyOptionsDialog>();
    if (name == "ZMODEMPROTOPTIONS") return std::make_unique<ZmodemOptionsDialog>();
    if (name == "ASCIIPROTOPTIONS") return std::make_unique<AsciiOptionsDialog>();
    if (name == "KERMITPROTOPTIONS") return std::make_unique<KermitOptionsDialog>();
    return nullptr;
}

}  // namespace ui
