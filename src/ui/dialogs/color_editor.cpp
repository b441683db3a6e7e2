/*
 * Provides three colour dialogs: one edits the sixteen attribute colour words and the attribute
 * mode, one picks a single word, and one edits the sixteen palette RGB values. COLOREDIT hands a
 * word to COLORSELECT through the shared ColorSelect, filling it before running the nested dialog
 * and reading Word back only when the result is 1. Modes, as the edit dialog sets them: 5 is full,
 * 4 is off, 2 and 3 blink, and 0 and 1 underline, with 2 and 0 the bright variants. Samples are
 * drawn in palette colours through ShownBackground, and a timer flips a blink phase so blinking
 * samples disappear every other tick.
 */
#include "ui/dialogs/color_editor.h"

#include <array>
#include <string>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"

namespace ui {

// Shared by the edit and select dialogs: the word being edited and the mode it is shown in.
ColorSelectWork ColorSelect;

namespace {

constexpr int kFirstPanel = 300;
constexpr int kFull = 401, kEightBit = 402, kOff = 403, kBlink = 404, kUnderline = 405,
              kBright = 406, kColourDefaults = 410, kMonoDefaults = 411, kColourMap = 412;
constexpr int kFirstForeground = 500, kFirstBackground = 520, kSelectBlink = 540,
              kSelectUnderline = 541, kSample = 542;
constexpr int kFirstMapPanel = 600, kFirstMapName = 620, kColourMapHelp = 640;
constexpr uint16_t kMsgNotAvailable = 13951;

bool BlinkMode(uint8_t mode) {
    return mode == 2 || mode == 3;
}
bool UnderlineMode(uint8_t mode) {
    return mode == 0 || mode == 1;
}

uint32_t Rgb(uint8_t index) {
    // The index is masked to 0..15, and the result is packed as 0xRRGGBB.
    const auto& c = console::ConsoleScreen.ScreenPalette[index & 15];
    return uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
}

// Whether a word blinks or is underlined in an attribute mode: bits 8 and 9
// in the full mode, bit 7 in the blink and the underline modes.
bool WordBlinks(uint16_t word, uint8_t mode) {
    // Modes 0 and 1 never blink, and modes 2 and 3 never underline through bit 7.
    return mode == 5 ? (word & 0x100) != 0 : BlinkMode(mode) && (word & 0x80) != 0;
}
bool WordUnderlined(uint16_t word, uint8_t mode) {
    return mode == 5 ? (word & 0x200) != 0 : UnderlineMode(mode) && (word & 0x80) != 0;
}

// The sample's colours: the X in the word's foreground on its shown
// background, or only the background in the blink's off phase.
void SampleColours(uint16_t word, uint8_t mode, bool blinkOff, uint32_t& ink, uint32_t& paper) {
    paper = Rgb(ShownBackground(static_cast<uint8_t>(word >> 4 & 15), mode));
    // In the off phase a blinking word's ink equals its paper, so the X vanishes.
    ink = blinkOff && WordBlinks(word, mode) ? paper : Rgb(word & 15);
}

class EditColorsDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        // Works on a copy; the console's map changes only on OK.
        for (size_t i = 0; i < 16; ++i) work_[i] = console::ConsoleLayer.AttrColorMap[i];
        // opened_ lets Cancel restore the mode, because Command applies mode changes to the
        // console immediately.
        mode_ = opened_ = console::ConsoleScreen.AttributeMode;
        stored_ = commands::Settings.AttrUnderlineMode;
        c.SetCaption(console::GetMessageText(19000, true));
        c.SetChecked(kFull, mode_ == 5);
        c.SetChecked(kEightBit, mode_ != 5);
        c.SetChecked(kOff, mode_ == 4 || mode_ == 5);
        c.SetChecked(kBlink, BlinkMode(mode_));
        c.SetChecked(kUnderline, UnderlineMode(mode_));
        c.SetChecked(kBright, mode_ == 0 || mode_ == 2);
        Enabling(c);
    }
    void Command(DialogControls& c, int id, ControlEvent) override {
        if (id >= kFirstPanel && id < kFirstPanel + 16) {
            // The nested dialog starts from this panel's word and the current mode; the word is
            // kept only if the dialog returns 1.
            ColorSelect = {work_[static_cast<size_t>(id - kFirstPanel)], mode_};
            if (MenuServices.RunDialog("COLORSELECT") == 1)
                work_[static_cast<size_t>(id - kFirstPanel)] = ColorSelect.Word;
        } else if (id == kColourDefaults || id == kMonoDefaults) {
            // The menu's defaults, in the words of the mode shown.
            MenuServices.DefaultColorMapFor(id == kMonoDefaults, mode_, work_.data());
        } else if (id == kColourMap) {
            // A result of -1 is treated as the dialog not being available and is reported with its
            // name.
            if (MenuServices.RunDialog("COLORMAP") == -1)
                LangMessageBoxShort(console::GetMessageText(kMsgNotAvailable, true) + "COLORMAP");
        } else {
            // The attribute mode follows the controls at once.
            if (c.Checked(kFull))
                mode_ = 5;
            else if (c.Checked(kBlink))
                mode_ = c.Checked(kBright) ? 2 : 3;
            else if (c.Checked(kUnderline))
                mode_ = c.Checked(kBright) ? 0 : 1;
            else
                mode_ = 4;
            // Every click on a mode control applies the mode at once so the screen can be seen
            // with it; Cancel undoes this.
            console::SetAttributeMode(mode_);
        }
        Enabling(c);
        // All panels are redrawn, since a mode change alters how every word is shown.
        for (int i = 0; i < 16; ++i) c.Redraw(kFirstPanel + i);
    }
    std::optional<int> Ok(DialogControls&) override {
        for (size_t i = 0; i < 16; ++i) console::ConsoleLayer.AttrColorMap[i] = work_[i];
        // The stored mode changes only when the user chose another one here.
        commands::Settings.AttrUnderlineMode = mode_ == opened_ ? stored_ : mode_;
        MenuServices.RecolourFromMap();
        return 1;
    }
    // Restores both the live mode and the stored setting, since Command may have changed the live
    // mode.
    int Cancel() override {
        console::SetAttributeMode(opened_);
        commands::Settings.AttrUnderlineMode = stored_;
        return 0;
    }
    std::u16string OwnerDrawText(int id) override {
        return id >= kFirstPanel && id < kFirstPanel + 16 ? u"X" : u"";
    }
    bool OwnerDrawColours(int id, uint32_t& ink, uint32_t& paper) override {
        if (id < kFirstPanel || id >= kFirstPanel + 16) return false;
        SampleColours(work_[static_cast<size_t>(id - kFirstPanel)], mode_, blinkOff_, ink, paper);
        return true;
    }
    bool OwnerDrawUnderline(int id) override {
        return id >= kFirstPanel && id < kFirstPanel + 16 &&
               WordUnderlined(work_[static_cast<size_t>(id - kFirstPanel)], mode_);
    }
    bool WantsTimer() const override { return true; }
    void Tick(DialogControls& c) override {
        // Each tick flips the phase, but only panels whose word blinks in the current mode are
        // redrawn.
        blinkOff_ = !blinkOff_;
        for (size_t i = 0; i < 16; ++i)
            if (WordBlinks(work_[i], mode_)) c.Redraw(kFirstPanel + static_cast<int>(i));
    }
    uint8_t Mode() const { return mode_; }

  private:
    // The 8-bit options are disabled in full mode; bright makes sense only with blink or
    // underline, so it is enabled only then.
    void Enabling(DialogControls& c) {
        const bool eight = mode_ != 5;
        for (int id : {kOff, kBlink, kUnderline}) c.Enable(id, eight);
        c.Enable(kBright, eight && (c.Checked(kBlink) || c.Checked(kUnderline)));
    }
    std::array<uint16_t, 16> work_{};
    uint8_t mode_ = 5, opened_ = 5, stored_ = 5;
    bool blinkOff_ = false;
};

class SelectColorsDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        // Reads the word placed in ColorSelect by the caller before RunDialog.
        word_ = ColorSelect.Word;
        c.SetCaption(console::GetMessageText(19100, true));
        for (int i = 0; i < 16; ++i) {
            c.SetChecked(kFirstForeground + i, (word_ & 15) == i);
            c.SetChecked(kFirstBackground + i, (word_ >> 4 & 15) == i);
        }
        const bool full = ColorSelect.Mode == 5;
        // The blink and underline boxes appear only in full mode, the one mode that keeps those
        // flags in bits 8 and 9.
        c.Show(kSelectBlink, full);
        c.Show(kSelectUnderline, full);
        c.SetChecked(kSelectBlink, word_ & 0x100);
        c.SetChecked(kSelectUnderline, word_ & 0x200);
    }
    void Command(DialogControls& c, int, ControlEvent) override {
        // Every click rebuilds the word from the controls so the sample follows the selection.
        word_ = Read(c);
        c.Redraw(kSample);
    }
    std::optional<int> Ok(DialogControls& c) override {
        ColorSelect.Word = Read(c);
        return 1;
    }
    std::u16string OwnerDrawText(int id) override { return id == kSample ? u"X" : u""; }
    bool OwnerDrawColours(int id, uint32_t& ink, uint32_t& paper) override {
        if (id != kSample) return false;
        SampleColours(word_, ColorSelect.Mode, blinkOff_, ink, paper);
        return true;
    }
    bool OwnerDrawUnderline(int id) override {
        return id == kSample && WordUnderlined(word_, ColorSelect.Mode);
    }
    // The colour names in their colours: a foreground's name in its colour, a background's on
    // the colour it shows as (the blink mode shows the upper eight as the lower), in black or
    // white, whichever reads; in the underline mode the upper eight backgrounds underline.
    bool ControlColours(int id, ControlPaint& paint) override {
        if (id >= kFirstForeground && id < kFirstForeground + 16) {
            paint.Ink = Rgb(static_cast<uint8_t>(id - kFirstForeground));
            return true;
        }
        if (id < kFirstBackground || id >= kFirstBackground + 16) return false;
        const auto index = static_cast<uint8_t>(id - kFirstBackground);
        const uint32_t paper = Rgb(ShownBackground(index, ColorSelect.Mode));
        // Brightness on a 0..2550 scale with weights 3, 6 and 1 for red, green and blue. Yellow
        // 0xFFFF00 gives 2295, at or above 1280, so its ink is black; blue 0x0000FF gives 255, so
        // its ink is white.
        const uint32_t light = (paper >> 16 & 0xFF) * 3 + (paper >> 8 & 0xFF) * 6 + (paper & 0xFF);
        paint.Paper = paper;
        paint.Ink = light >= 128 * 10 ? 0x000000u : 0xFFFFFFu;
        paint.Underline = UnderlineMode(ColorSelect.Mode) && index >= 8;
        return true;
    }
    bool WantsTimer() const override { return true; }
    void Tick(DialogControls& c) override {
        blinkOff_ = !blinkOff_;
        if (WordBlinks(word_, ColorSelect.Mode)) c.Redraw(kSample);
    }

  private:
    // Background times 16 plus foreground, with blink and underline; nothing else.
    static uint16_t Read(DialogControls& c) {
        uint16_t word = 0;
        for (int i = 0; i < 16; ++i) {
            // OR-ing each checked index means a single check per group gives its index, e.g.
            // foreground 12 with background 1 gives 0x1C. Bits outside 0..9 of the old word are
            // not carried over.
            if (c.Checked(kFirstForeground + i)) word = static_cast<uint16_t>(word | i);
            if (c.Checked(kFirstBackground + i)) word = static_cast<uint16_t>(word | i << 4);
        }
        if (ColorSelect.Mode == 5 && c.Checked(kSelectBlink)) word |= 0x100;
        if (ColorSelect.Mode == 5 && c.Checked(kSelectUnderline)) word |= 0x200;
        return word;
    }
    uint16_t word_ = 0;
    bool blinkOff_ = false;
};

// "COLORMAP": the sixteen colours of the screen palette, each changed through the system's
// colour dialog, kept only on OK.
class ColorMapDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        // The work copy holds 0xRRGGBB values read from the live palette.
        for (uint8_t i = 0; i < 16; ++i) work_[i] = Rgb(i);
        c.SetCaption(console::GetMessageText(19200, true));
        c.SetText(kColourMapHelp, console::GetMessageText(19219, true));
        for (uint16_t i = 0; i < 16; ++i)
            c.SetText(kFirstMapName + i, console::GetMessageText(19201 + i, true));
    }
    void Command(DialogControls& c, int id, ControlEvent) override {
        if (id < kFirstMapPanel || id >= kFirstMapPanel + 16) return;
        uint32_t& colour = work_[static_cast<size_t>(id - kFirstMapPanel)];
        uint32_t chosen = colour;
        // When the colour chooser is cancelled, the panel keeps its colour.
        if (!MenuServices.ChooseColour(chosen)) return;
        colour = chosen;
        c.Redraw(id);
    }
    std::optional<int> Ok(DialogControls&) override {
        for (size_t i = 0; i < 16; ++i) {
            const uint32_t rgb = work_[i];
            const auto red = static_cast<uint8_t>(rgb >> 16),
                       green = static_cast<uint8_t>(rgb >> 8), blue = static_cast<uint8_t>(rgb);
            console::ConsoleScreen.ScreenPalette[i] = {red, green, blue};
            // The settings keep the system's order: red in the low byte.
            commands::Settings.Palette[i].Set(uint32_t{red} | uint32_t{green} << 8 |
                                              uint32_t{blue} << 16);
        }
        // The window is invalidated so the screen repaints with the new palette.
        MenuServices.InvalidateWindow();
        return 1;
    }
    std::u16string OwnerDrawText(int id) override {
        return id >= kFirstMapPanel && id < kFirstMapPanel + 16 ? u" " : u"";
    }
    bool OwnerDrawColours(int id, uint32_t& ink, uint32_t& paper) override {
        if (id < kFirstMapPanel || id >= kFirstMapPanel + 16) return false;
        // The panel is filled entirely with its colour, ink and paper alike.
        ink = paper = work_[static_cast<size_t>(id - kFirstMapPanel)];
        return true;
    }

  private:
    std::array<uint32_t, 16> work_{};
};

}  // namespace

// Maps a background index to the colour it shows in a mode. Zero is always 0. In the blink and
// underline modes (0..3) index 8 shows as 0, and other indexes keep their low three bits, plus 8
// in the bright modes 0 and 2. For example, 12 shows as 4 in mode 1 and as 12 in mode 0; in modes
// 4 and 5 every index shows as itself.
uint8_t ShownBackground(uint8_t b, uint8_t mode) {
    const bool either = BlinkMode(mode) || UnderlineMode(mode);
    if (b == 0) return 0;
    if (b == 8) return either ? 0 : 8;
    if (!either) return b;
    const bool bright = mode == 0 || mode == 2;
    return static_cast<uint8_t>((b & 7) + (bright ? 8 : 0));
}

// Returns null for any other template name.
std::unique_ptr<DialogModel> MakeColorDialog(std::string_view name) {
    if (name == "COLOREDIT") return std::make_unique<EditColorsDialog>();
    if (name == "COLORSELECT") return std::make_unique<SelectColorsDialog>();
    if (name == "COLORMAP") return std::make_unique<ColorMapDialog>();
    return nullptr;
}

}  // namespace ui
