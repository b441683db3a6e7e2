#pragma once
// A dialog as the program sees it: a model that fills the controls of a
// template when it opens, follows their changes and takes the values back on
// OK. The Windows side runs any model over its template; tests run it over a
// table of controls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// How a control told the dialog about a change.
enum class ControlEvent : uint8_t { Clicked, Changed, Selected, DoubleClicked };

// The controls of an open dialog, by id. Lists and combo boxes keep their
// entries in the order given; an index of -1 means no selection.
class DialogControls {
  public:
    virtual ~DialogControls() = default;
    virtual bool Has(int id) = 0;
    virtual void SetCaption(std::string_view text) = 0;
    virtual void SetText(int id, std::string_view text) = 0;
    // A text ending in a file's path and what is said of it: where the control is too narrow
    // for it, the platform leaves out characters from its middle so both ends show.
    virtual void SetEndsText(int id, std::string_view text) { SetText(id, text); }
    virtual std::string Text(int id) = 0;
    virtual void LimitText(int id, size_t max) = 0;
    virtual void SetChecked(int id, bool on) = 0;
    virtual bool Checked(int id) = 0;
    virtual void SetList(int id, const std::vector<std::string>& entries) = 0;
    // A list of names in UTF-8 that the system gave (printers), shown as the system spells them
    // even where the ANSI code page the other lists keep cannot.
    virtual void SetNameList(int id, const std::vector<std::string>& names) { SetList(id, names); }
    virtual void Select(int id, int index) = 0;
    virtual int Selected(int id) = 0;
    virtual void Enable(int id, bool on) = 0;
    virtual void Show(int id, bool on) = 0;
    // Asks the platform to paint an owner-drawn control again.
    virtual void Redraw(int id) { (void)id; }
    // Puts the user on a field again: the focus in it and its whole text selected.
    virtual void SelectField(int id) = 0;
};

class DialogModel {
  public:
    virtual ~DialogModel() = default;
    virtual void Open(DialogControls& controls) = 0;
    virtual void Command(DialogControls& controls, int id, ControlEvent event) {
        (void)controls, (void)id, (void)event;
    }
    // OK: the dialog's result, or nothing when the dialog stays open (a page of a sheet: when the
    // page may not be left). A model that refuses a field says so through RefuseField.
    virtual std::optional<int> Ok(DialogControls& controls) = 0;
    virtual int Cancel() { return 0; }
    // A button other than OK and Cancel that ends the dialog: its result, or nothing.
    virtual std::optional<int> Closes(int id) {
        (void)id;
        return std::nullopt;
    }
    // An owner-drawn control: the text drawn to fill it and the face asked for; the platform
    // reports the face that drew it.
    virtual std::u16string OwnerDrawText(int id) {
        (void)id;
        return {};
    }
    virtual std::string OwnerDrawFace(int id) {
        (void)id;
        return {};
    }
    // Colours (0xRRGGBB) of an owner-drawn control; false: black on white.
    virtual bool OwnerDrawColours(int id, uint32_t& text, uint32_t& back) {
        (void)id, (void)text, (void)back;
        return false;
    }
    // Whether an owner-drawn control's text is underlined.
    virtual bool OwnerDrawUnderline(int id) {
        (void)id;
        return false;
    }
    // How a plain control (a radio button, a check box, a label) is painted: its text colour,
    // its background colour (0xRRGGBB) and an underlined face; false: as the system paints it.
    struct ControlPaint {
        std::optional<uint32_t> Ink, Paper;
        bool Underline = false;
    };
    virtual bool ControlColours(int id, ControlPaint& paint) {
        (void)id, (void)paint;
        return false;
    }
    virtual void Painted(DialogControls& controls, int id, std::string_view face) {
        (void)controls, (void)id, (void)face;
    }
    // Timer ticks (every 500 ms) for the models that blink something.
    virtual bool WantsTimer() const { return false; }
    virtual void Tick(DialogControls& controls) { (void)controls; }
};

// The model of a template name; nullptr when the program has none.
std::unique_ptr<DialogModel> MakeDialogModel(std::string_view templateName);

// Shared helpers of the models.
std::vector<std::string> SplitChoices(std::string_view text);  // "a|b|c"
// A whole decimal number without sign, or nothing.
std::optional<uint32_t> UnsignedNumber(std::string_view text);
std::string Upper(std::string_view text);
// Finds the entry equal to text (ignoring case); -1 when none.
int FindEntry(const std::vector<std::string>& entries, std::string_view text);
// "%0:s", "%0:d", "%1:s" ... of a message filled with the arguments' texts.
std::string FormatMessage(std::string_view pattern, const std::vector<std::string>& args);
// A hexadecimal number: its digits alone, blanks around them aside (no sign or prefix), or nothing.
std::optional<uint32_t> HexNumber(std::string_view text);

// How every dialog refuses what a field holds: a message box says why, then the user is put back
// on the field with its text selected. Gives nothing, for Ok to return: the dialog stays open.
std::nullopt_t RefuseField(DialogControls& controls, int id, std::string_view why);

// A number field and the numbers it takes, decimal or hexadecimal.
struct NumberField {
    int Id;
    uint32_t Low, High;
    bool Hex = false;
};
// What a refusal of the field says: the numbers it takes.
std::string NumberRangeMessage(const NumberField& field);
// The field's number when its text is one inside the field's range; otherwise the field is
// refused with NumberRangeMessage, and nothing is given.
std::optional<uint32_t> TakeNumber(DialogControls& controls, const NumberField& field);

}  // namespace ui
