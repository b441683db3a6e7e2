/*
 * Builds the advanced options property sheet, in which each page is a BoundPage whose bindings
 * fill dialog controls from a working copy of the settings and read them back into it. The sheet's
 * constructor copies the live settings into AdvancedWork.Buffer and AdvancedWork.Original, pages
 * load from and store into Buffer, and Confirmed copies back only the bytes that differ between
 * Buffer and Original. AUX port fields are set apart from that merge and applied only when the
 * port was touched. A page stores nothing unless every field check on it passes first.
 * MakeSheetModel creates the sheet from its name.
 */
#include "ui/dialogs/advanced_options.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "console/code_pages.h"
#include "console/messages.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/text_prompts.h"

namespace ui {

// Shared by the sheet, its pages and the AUX port prompt: the constructor resets it, pages read
// and write Buffer, and Confirmed reads all three parts.
AdvancedOptionsWork AdvancedWork;

namespace {

using commands::SettingsRecord;
using Record = SettingsRecord;

// One control bound to the working copy: how it is filled and read back, and, for a field that
// can hold what it cannot take, its check before anything of the page is read back (false: the
// field was refused).
struct Binding {
    // The control this binding serves; a page skips the binding when its template has no such
    // control.
    int Id;
    std::function<void(DialogControls&, Record&)> Load;
    std::function<void(DialogControls&, Record&)> Store;
    // Left empty, the field is always taken, since BoundPage::Ok only calls Takes when it is set.
    std::function<bool(DialogControls&)> Takes = {};
};

// Any nonzero byte counts as ticked, and reading back stores 1 or 0. With inverted, the meaning
// flips: AllowQuit at 0 shows a ticked box, and a ticked box stores 0.
Binding Check(int id, uint8_t Record::*field, bool inverted = false) {
    return {id,
            [=](DialogControls& c, Record& r) { c.SetChecked(id, (r.*field != 0) != inverted); },
            [=](DialogControls& c, Record& r) { r.*field = c.Checked(id) != inverted ? 1 : 0; }};
}

// The entries come from a message text split by SplitChoices. A stored value at or past the entry
// count selects -1, and nothing is stored while no entry is selected, so the field keeps its old
// value.
Binding Choice(int id, uint16_t messageId, uint8_t Record::*field) {
    return {id,
            [=](DialogControls& c, Record& r) {
                const auto entries = SplitChoices(console::GetMessageText(messageId, true));
                c.SetList(id, entries);
                c.Select(id, r.*field < entries.size() ? r.*field : -1);
            },
            [=](DialogControls& c, Record& r) {
                if (const int i = c.Selected(id); i >= 0) r.*field = static_cast<uint8_t>(i);
            }};
}

// Works like Choice, but on the Action member of a MouseAction, with every mouse list drawn from
// the same message.
Binding Mouse(int id, commands::MouseAction Record::*field) {
    constexpr uint16_t kMsgMouseActions = 13114;
    return {id,
            [=](DialogControls& c, Record& r) {
                const auto entries = SplitChoices(console::GetMessageText(kMsgMouseActions, true));
                c.SetList(id, entries);
                c.Select(id, (r.*field).Action < entries.size() ? (r.*field).Action : -1);
            },
            [=](DialogControls& c, Record& r) {
                if (const int i = c.Selected(id); i >= 0)
                    (r.*field).Action = static_cast<uint8_t>(i);
            }};
}

// Sets or clears only the bits of mask in a 32-bit field, so bindings that share a field do not
// overwrite each other.
Binding Bit(int id, commands::Le32 Record::*field, uint32_t mask) {
    return {id,
            [=](DialogControls& c, Record& r) { c.SetChecked(id, ((r.*field).Get() & mask) != 0); },
            [=](DialogControls& c, Record& r) {
                const uint32_t v = (r.*field).Get();
                (r.*field).Set(c.Checked(id) ? v | mask : v & ~mask);
            }};
}

// The window's frame: Caption is Border and DlgFrame together, so a box for
// one of those shows only that frame alone, and Caption (read after them)
// adds its two bits when ticked and leaves theirs as they were otherwise.
constexpr uint32_t kCaptionStyle = 0xC00000;

// A frame box shows ticked only when its bit is set and the full caption pair is not. For a style
// holding 0xC00000, both frame boxes show clear; storing then clears both bits, and CaptionBits,
// which comes later in the list, sets them again.
Binding FrameBit(int id, uint32_t mask) {
    return {id,
            [=](DialogControls& c, Record& r) {
                const uint32_t v = r.WindowStyle.Get();
                c.SetChecked(id, (v & mask) != 0 && (v & kCaptionStyle) != kCaptionStyle);
            },
            [=](DialogControls& c, Record& r) {
                const uint32_t v = r.WindowStyle.Get();
                r.WindowStyle.Set(c.Checked(id) ? v | mask : v & ~mask);
            }};
}

// Only ever sets the pair; an unticked box leaves whatever the two FrameBit boxes stored, so this
// binding must follow them in the page's list.
Binding CaptionBits(int id) {
    return {id,
            [=](DialogControls& c, Record& r) {
                c.SetChecked(id, (r.WindowStyle.Get() & kCaptionStyle) == kCaptionStyle);
            },
            [=](DialogControls& c, Record& r) {
                if (c.Checked(id)) r.WindowStyle.Set(r.WindowStyle.Get() | kCaptionStyle);
            }};
}

// The control is limited to N characters, and the text read back is cut to N as well, so the
// assignment gets no more than the field holds.
template <size_t N>
Binding Text(int id, commands::PString<N> Record::*field) {
    return {id,
            [=](DialogControls& c, Record& r) {
                c.LimitText(id, N);
                c.SetText(id, (r.*field).View());
            },
            [=](DialogControls& c, Record& r) {
                std::string t = c.Text(id);
                if (t.size() > N) t.resize(N);
                r.*field = t;
            }};
}

// A page filled from and read back into the working copy; a control the
// template lacks is passed over.
class BoundPage final : public DialogModel {
  public:
    // The optional command runs once when the page opens and again for each control command.
    explicit BoundPage(std::vector<Binding> bindings,
                       std::function<void(DialogControls&, int)> command = {})
        : bindings_(std::move(bindings)), command_(std::move(command)) {}
    // Loads only the controls the template has, then runs the command with id 0 so that dependent
    // controls, such as enabled states, match the loaded values.
    void Open(DialogControls& c) override {
        for (auto& b : bindings_)
            if (c.Has(b.Id)) b.Load(c, AdvancedWork.Buffer);
        if (command_) command_(c, 0);
    }
    void Command(DialogControls& c, int id, ControlEvent) override {
        if (command_) command_(c, id);
    }
    // A refused field keeps the page open and its values out of the working copy.
    std::optional<int> Ok(DialogControls& c) override {
        // Two passes: every check runs before any store, so one refused field leaves the whole
        // page out of the working copy; returning 0 accepts the page.
        for (auto& b : bindings_)
            if (b.Takes && c.Has(b.Id) && !b.Takes(c)) return std::nullopt;
        for (auto& b : bindings_)
            if (c.Has(b.Id)) b.Store(c, AdvancedWork.Buffer);
        return 0;
    }

  private:
    std::vector<Binding> bindings_;
    std::function<void(DialogControls&, int)> command_;
};

std::unique_ptr<DialogModel> MousePage() {
    using R = Record;
    return std::make_unique<BoundPage>(
        std::vector<Binding>{Mouse(114, &R::MouseLeftClick), Mouse(115, &R::MouseLeftDouble),
                             Mouse(116, &R::MouseRightClick), Mouse(117, &R::MouseRightDouble),
                             Mouse(156, &R::MouseMiddleClick), Mouse(157, &R::MouseMiddleDouble),
                             Choice(152, 13152, &R::MouseWheelAction),
                             Choice(123, 13123, &R::BlockType), Check(148, &R::PasteOneLine)});
}

// Controls 145 and 146 share message 13145, so both lists hold the same entries.
std::unique_ptr<DialogModel> SecurityPage() {
    using R = Record;
    return std::make_unique<BoundPage>(std::vector<Binding>{
        Choice(120, 13120, &R::SingleInstance), Check(108, &R::KioskFunctions),
        Choice(119, 13119, &R::SaveMode), Check(103, &R::RemoteCmd11), Check(104, &R::RemoteCmd1C),
        Check(105, &R::CtrlRPassthrough), Check(106, &R::CtrlXPassthrough),
        Choice(145, 13145, &R::SrpAuthMode), Choice(146, 13145, &R::SrpEncryptMode),
        Check(149, &R::AllowQuit, true)});
}

// The startup key spans two controls: box 144 says whether there is a key, and field 143 holds its
// number.
std::unique_ptr<DialogModel> KeysPage() {
    using R = Record;
    // A ticked box names a key: 0 is no key.
    static constexpr NumberField kStartupKey{143, 1, 0xFFFF};
    Binding startup{144,
                    [](DialogControls& c, Record& r) {
                        c.SetChecked(144, r.StartupKey.Get() != 0);
                        c.SetText(143,
                                  r.StartupKey.Get() ? std::to_string(r.StartupKey.Get()) : "");
                    },
                    [](DialogControls& c, Record& r) {
                        // Dereferencing UnsignedNumber relies on Takes having accepted the text
                        // through TakeNumber with range 1 to 0xFFFF, because Ok runs every check
                        // before any store; that range also makes the cast to uint16_t exact.
                        r.StartupKey.Set(c.Checked(144)
                                             ? static_cast<uint16_t>(*UnsignedNumber(c.Text(143)))
                                             : 0);
                    },
                    [](DialogControls& c) {
                        return !c.Checked(144) || TakeNumber(c, kStartupKey).has_value();
                    }};
    // Field 143 is enabled only while box 144 is ticked, and this is rechecked on open and after
    // every command.
    return std::make_unique<BoundPage>(
        std::vector<Binding>{Check(102, &R::AllowAccelerators), Check(110, &R::PrintScreenKey),
                             Check(111, &R::NumLockProgrammable), startup},
        [](DialogControls& c, int) { c.Enable(143, c.Checked(144)); });
}

// Scroll-back lines: any whole number, kept within its bounds.
constexpr NumberField kReviewLines{147, 44, 100000};

// Spaces are trimmed and one leading minus is allowed; any other non-digit, or no digits at all,
// gives nullopt. Examples: "12a" gives nullopt, " -5 " gives 44, "30" is raised to 44, and
// "200000" is cut to 100000.
std::optional<uint32_t> ReviewLinesOf(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    if (negative) return kReviewLines.Low;
    // Digits beyond 32 bits are still a number above the most.
    const std::optional<uint32_t> n = UnsignedNumber(text);
    // When UnsignedNumber gives no value for an all-digit string, the result is High.
    return n ? std::clamp(*n, kReviewLines.Low, kReviewLines.High) : kReviewLines.High;
}

// The review binding stores by dereferencing ReviewLinesOf, which is sound because its check, run
// first in Ok, refused any text that yields nullopt.
std::unique_ptr<DialogModel> ScreenPage() {
    using R = Record;
    Binding review{
        147,
        [](DialogControls& c, Record& r) {
            c.SetText(147, std::to_string(r.ReviewLines.GetSigned()));
        },
        [](DialogControls& c, Record& r) { r.ReviewLines.Set(*ReviewLinesOf(c.Text(147))); },
        [](DialogControls& c) {
            if (ReviewLinesOf(c.Text(147))) return true;
            RefuseField(c, 147, NumberRangeMessage(kReviewLines));
            return false;
        }};
    // FrameBit 131 and 132 come before CaptionBits 139 in this list, which the caption logic
    // depends on.
    return std::make_unique<BoundPage>(std::vector<Binding>{
        Check(107, &R::VariableFonts), Bit(127, &R::WindowStyle, 0x20000),
        Bit(128, &R::WindowStyle, 0x10000), Bit(129, &R::WindowStyle, 0x80000),
        Bit(130, &R::WindowStyle, 0x80000000u), FrameBit(131, 0x400000), FrameBit(132, 0x800000),
        Bit(140, &R::WindowStyle, 0x40000), CaptionBits(139), Bit(133, &R::BidiOptions, 2),
        Bit(134, &R::BidiOptions, 0x10), Bit(135, &R::BidiOptions, 0x100),
        Bit(136, &R::BidiOptions, 0x20), Check(137, &R::RightToLeft), review});
}

// List entry i stands for pitch kBeepValues[i]. A stored pitch not found here loads as no
// selection, and Store ignores an index of 6 or more.
constexpr uint16_t kBeepValues[] = {0, 16, 32, 48, 64, 65535};

// Uppercase hex with no prefix; the Euro field's values, at most 0xFF, fit the buffer as one or
// two digits.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::unique_ptr<DialogModel> GeneralPage() {
    using R = Record;
    Binding euro{126,
                 [](DialogControls& c, Record& r) {
                     c.SetChecked(126, r.EuroChar != 0);
                     c.SetText(122, r.EuroChar ? Hex(r.EuroChar) : "");
                 },
                 [](DialogControls& c, Record& r) {
                     r.EuroChar =
                         c.Checked(126) ? static_cast<uint8_t>(*HexNumber(c.Text(122))) : 0;
                 },
                 // A ticked box names a byte: 0 is none.
                 [](DialogControls& c) {
                     // The box is accepted when unticked; when ticked, field 122 must hold a
                     // number from 1 to 0xFF, which Store then reads again with HexNumber.
                     return !c.Checked(126) || TakeNumber(c, {122, 1, 0xFF, true}).has_value();
                 }};
    Binding charset{153,
                    [](DialogControls& c, Record& r) {
                        c.SetList(153, SplitChoices(console::GetMessageText(13153, true)));
                        // Stored value 3 appears as entry 2, and 0 and 1 map to themselves; 2 or
                        // anything above 3 shows no selection. Store maps entry 2 back to 3, so 3
                        // comes through unchanged.
                        c.Select(153, r.OutputFileCharset == 3  ? 2
                                      : r.OutputFileCharset < 2 ? r.OutputFileCharset
                                                                : -1);
                    },
                    [](DialogControls& c, Record& r) {
                        const int i = c.Selected(153);
                        if (i >= 0) r.OutputFileCharset = static_cast<uint8_t>(i == 2 ? 3 : i);
                    }};
    Binding beep{
        124,
        [](DialogControls& c, Record& r) {
            c.SetList(124, SplitChoices(console::GetMessageText(13124, true)));
            const auto at =
                std::find(std::begin(kBeepValues), std::end(kBeepValues), r.BeepPitch.Get());
            c.Select(124, at == std::end(kBeepValues) ? -1 : static_cast<int>(at - kBeepValues));
        },
        [](DialogControls& c, Record& r) {
            const int i = c.Selected(124);
            if (i >= 0 && i < 6) r.BeepPitch.Set(kBeepValues[i]);
        }};
    Binding separator{125,
                      [](DialogControls& c, Record& r) {
                          c.SetText(125, std::string(1, static_cast<char>(r.PromptSeparator)));
                      },
                      [](DialogControls& c, Record& r) {
                          const std::string t = c.Text(125);
                          // Only a single typed character is stored; an empty or longer text
                          // leaves the separator as it was.
                          if (t.size() == 1) r.PromptSeparator = static_cast<uint8_t>(t[0]);
                      }};
    return std::make_unique<BoundPage>(
        std::vector<Binding>{Check(151, &R::TelnetNegotiation), Check(109, &R::SendWindowSize),
                             euro, Choice(118, 13118, &R::CaptureCtrlMode), charset, beep,
                             Check(121, &R::AutoShowGif), Check(138, &R::DebugPrinting),
                             Text(154, &R::PrintInitFile), Check(141, &R::AuxEnabled),
                             Check(150, &R::AuxDebug), Text(112, &R::LoginPrompts),
                             Text(113, &R::PasswordPrompts), separator, Check(155, &R::OldScoAnsi)},
        [](DialogControls& c, int id) {
            // Ticking the Euro box with nothing typed offers the usual code.
            if (id == 126 && c.Checked(126) && c.Text(122).empty()) c.SetText(122, "80");
            // The port prompt writes straight into Buffer's AUX fields and sets AuxSetupUsed, so
            // Confirmed applies the port even when the enable box did not change.
            if (id == 142 && AskPortName(AdvancedWork.Buffer.AuxPortParams,
                                         AdvancedWork.Buffer.AuxPortName, true))
                AdvancedWork.AuxSetupUsed = true;
        });
}

std::unique_ptr<DialogModel> PrintWizardPage() {
    using R = Record;
    return std::make_unique<BoundPage>(std::vector<Binding>{
        Check(501, &R::PrintPreview), Check(502, &R::PrintAutoOrientation),
        Check(503, &R::MiniPages), Check(504, &R::GuessLinage), Check(505, &R::NiceMargins)});
}

// COM1 to COM9, alone or followed by a colon and settings ("com5:", "COM3:19200,e,7,1"), as the
// AUX port opens them.
bool IsComPortName(std::string_view name) {
    // Only the text before the first colon counts, the whole name when there is none. "com5:"
    // gives "COM5" and passes, while "COM10" (five characters) and "COM0" fail.
    const std::string device = Upper(name.substr(0, name.find(':')));
    return device.size() == 4 && device.compare(0, 3, "COM") == 0 && device[3] >= '1' &&
           device[3] <= '9';
}

class AdvancedOptionsSheet final : public SheetModel {
  public:
    // Buffer and Original start as identical copies of the live settings, which is what lets
    // Confirmed tell which bytes the pages changed.
    AdvancedOptionsSheet() {
        AdvancedWork.Buffer = commands::Settings;
        AdvancedWork.Original = commands::Settings;
        AdvancedWork.AuxSetupUsed = false;
        // numbers_ grows alongside Pages, so a page's index in Pages finds its number; the number
        // also forms the page's "AOPT" name.
        auto add = [this](int number, uint16_t title, std::unique_ptr<DialogModel> model) {
            Pages.push_back({"AOPT" + std::to_string(number), console::GetMessageText(title, true),
                             std::move(model)});
            numbers_.push_back(number);
        };
        add(4, 13005, GeneralPage());
        add(3, 13004, ScreenPage());
        add(2, 13003, KeysPage());
        add(1, 13002, SecurityPage());
        add(0, 13001, MousePage());
        add(5, 13006, PrintWizardPage());
    }
    std::string Caption() override { return console::GetMessageText(13000, true); }
    // Opens on the page remembered by PageLeft; a number not in the list falls back to index 0,
    // the General page.
    size_t StartPage() override {
        const auto at =
            std::find(numbers_.begin(), numbers_.end(), MenuDispatch.AdvancedOptionsPage);
        return at == numbers_.end() ? 0 : static_cast<size_t>(at - numbers_.begin());
    }
    void PageLeft(size_t index) override {
        // Remembers the number of the page being left, not its index, so the next opening of the
        // sheet returns to it.
        if (index < numbers_.size()) MenuDispatch.AdvancedOptionsPage = numbers_[index];
    }
    void Confirmed() override {
        auto& s = commands::Settings;
        const Record& b = AdvancedWork.Buffer;
        const bool auxChanged = b.AuxEnabled != s.AuxEnabled || AdvancedWork.AuxSetupUsed;
        const uint8_t auxEnabled = b.AuxEnabled;
        // Only what the pages changed goes back, the AUX port apart.
        Record aux = s;
        auto* to = reinterpret_cast<uint8_t*>(&s);
        const auto* from = reinterpret_cast<const uint8_t*>(&b);
        const auto* was = reinterpret_cast<const uint8_t*>(&AdvancedWork.Original);
        // Byte-wise merge: a live setting changed elsewhere while the sheet was open is kept
        // unless the sheet changed the same byte.
        for (size_t i = 0; i < sizeof(Record); ++i)
            if (from[i] != was[i]) to[i] = from[i];
        // The snapshot taken before the merge puts the AUX fields back, so they change only
        // through the branch below.
        s.AuxEnabled = aux.AuxEnabled;
        s.AuxPortParams = aux.AuxPortParams;
        s.AuxPortName = aux.AuxPortName;
        // Runs when the enable box was toggled or the port prompt was used. The port is closed,
        // and the buffer's AUX fields are applied; a name that is not COM1 to COM9, such as
        // "LPT1", leaves AUX disabled.
        if (auxChanged) {
            MenuServices.AuxClose();
            s.AuxEnabled = auxEnabled;
            s.AuxPortParams = b.AuxPortParams;
            s.AuxPortName = b.AuxPortName;
            if (!IsComPortName(s.AuxPortName.View())) s.AuxEnabled = 0;
        }
    }
    void Closed() override {
        // Applies the OldScoAnsi setting and has the window redrawn.
        MenuServices.ApplyOldScoAnsi();
        MenuServices.InvalidateWindow();
    }

  private:
    // Page numbers, in the same order as Pages.
    std::vector<int> numbers_;
};

}  // namespace

std::unique_ptr<SheetModel> MakeSheetModel(std::string_view name) {
    // Only the exact name "ADVANCEDOPTIONS" gives a sheet; any other name gives nullptr.
    if (name == "ADVANCEDOPTIONS") return std::make_unique<AdvancedOptionsSheet>();
    return nullptr;
}

}  // namespace ui
