/*
 * Builds and shows the character information dialog for one screen cell: which character it holds,
 * its Unicode value and name, the bytes the host would receive for it, and its position. The
 * dialog's Open finds the cell under the last mouse press (or the cursor), and LogicalCharAt turns
 * it into a character. That step joins surrogate pairs and, on reordered right-to-left rows, maps
 * the displayed column back to the logical character. CharInfoText then assembles the text, using
 * UnicodeName, which names ideographs and Hangul syllables from their code and everything else
 * from a name table parsed once. When the glyph control is painted, Painted appends the font face
 * used.
 */
#include "ui/dialogs/char_info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/messages.h"
#include "ui/menus/menu_services.h"

namespace ui {

#include "unicode_names.inc"

namespace {

// Message identifiers, read through console::GetMessageText.
constexpr uint16_t kMsgDisplayedIn = 27001, kMsgDecomposed = 27004, kMsgUnicode = 27005,
                   kMsgSequence = 27006, kMsgPosition = 27007, kMsgInternalBitmap = 27009;
// Upper-half sets whose characters the host gets as bytes of a set of their own.
constexpr uint8_t kSetOem = 6, kSetMultinational = 8, kSetCodePage = 14, kSetDec = 16;
// Set codes of the character-set names.
constexpr uint32_t kCodeIso = 0x000000, kCodeDec = 0x050000, kCodeOem = 0x070000;
// Tested as a mask against the bidi options: reordering is on when this bit is set.
constexpr uint32_t kReorderBit = 2;
// Control identifiers: the owner-drawn glyph picture and the information text.
constexpr int kGlyph = 101, kText = 102;

// A character as UTF-16: a pair outside the BMP.
std::u16string Utf16(char32_t ch) {
    // Values below 0x10000 are a single unit; for example, 0x1F600 gives v = 0xF600, so the pair
    // is 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
    if (ch < 0x10000 || ch > 0x10FFFF) return std::u16string(1, static_cast<char16_t>(ch));
    const char32_t v = ch - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

// Upper-case hexadecimal with no padding or prefix, e.g. 0x2500 gives "2500"; twelve bytes hold
// any 32-bit value and the terminator.
std::string Hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Builds the name from the syllable's parts: 19 leads, 21 vowels and 28 tails, so each lead covers
// 21 * 28 = 588 codes. For example, 0xAC01 gives s = 1: lead 0 "G", vowel 0 "A", tail 1 "G", so
// "HANGUL SYLLABLE GAG". The caller guarantees 0xAC00..0xD7A3, which keeps all three indexes in
// range.
std::string HangulName(char16_t code) {
    static const char* const lead[] = {"G",  "GG", "N", "D",  "DD", "R", "M", "B", "BB", "S",
                                       "SS", "",   "J", "JJ", "C",  "K", "T", "P", "H"};
    static const char* const vowel[] = {"A",   "AE", "YA", "YAE", "EO", "E",  "YEO",
                                        "YE",  "O",  "WA", "WAE", "OE", "YO", "U",
                                        "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
    static const char* const tail[] = {"",   "G",  "GG", "GS", "N",  "NJ", "NH", "D", "L",  "LG",
                                       "LM", "LB", "LS", "LT", "LP", "LH", "M",  "B", "BS", "S",
                                       "SS", "NG", "J",  "C",  "K",  "T",  "P",  "H"};
    const int s = code - 0xAC00;
    return std::string("HANGUL SYLLABLE ") + lead[s / 588] + vowel[(s % 588) / 28] + tail[s % 28];
}

std::string Message(uint16_t id, const std::vector<std::string>& args) {
    return FormatMessage(console::GetMessageText(id, true), args);
}

// "Unicode = %0:x (hex), %0:d (decimal) " with the character's value.
std::string UnicodeLine(uint32_t value) {
    // Every occurrence of each placeholder is replaced, so a pattern may use either one more than
    // once; for 0x41 they become "41" and "65".
    std::string pattern = console::GetMessageText(kMsgUnicode, true);
    for (const auto& [what, with] :
         {std::pair<std::string, std::string>{"%0:x", Hex(value)}, {"%0:d", std::to_string(value)}})
        for (size_t at; (at = pattern.find(what)) != std::string::npos;)
            pattern.replace(at, what.size(), with);
    return pattern;
}

// True for the upper-half set kinds listed above, the only ones for which a sequence line is
// shown.
bool HasOwnSequence(uint8_t kind) {
    return kind == kSetOem || kind == kSetMultinational || kind == kSetCodePage || kind == kSetDec;
}

// The host's set by the kind that decides its bytes: the settings' kind when
// it has bytes of its own, else the screen's.
std::string HostSetName(uint8_t kind) {
    switch (kind) {
        case kSetCodePage:
            return MenuServices.CharsetName(commands::Settings.CodePage.Get());
        case kSetOem:
            return MenuServices.CharsetName(kCodeOem);
        case kSetDec:
            return MenuServices.CharsetName(kCodeDec);
        default:
            return MenuServices.CharsetName(kCodeIso);
    }
}

// "<set> sequence (hex): 8E A1" for the characters as the host gets them.
std::string SequenceLine(std::u16string_view chars) {
    // The settings' kind takes precedence; the screen's kind is used only when the settings' kind
    // has no bytes of its own.
    const uint8_t settingsKind = commands::Settings.CharsetKind;
    const uint8_t screenKind = MenuServices.ScreenSetKind();
    if (!HasOwnSequence(settingsKind) && !HasOwnSequence(screenKind)) return {};
    std::string bytes;
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        // A high surrogate followed by a low one is joined into one character, so a pair yields
        // the bytes of one character rather than two halves; a lone surrogate is passed on as it
        // is.
        if (console::IsHighSurrogate(chars[i]) && i + 1 < chars.size() &&
            console::IsLowSurrogate(chars[i + 1]))
            c = 0x10000 + ((c - 0xD800u) << 10) + (chars[++i] - 0xDC00u);
        for (char b : MenuServices.KeyToHostCode(c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(b));
            // Each byte becomes two upper-case hex digits, separated by single spaces.
            bytes += (bytes.empty() ? "" : " ") + std::string(hex);
        }
    }
    const std::string set = HostSetName(HasOwnSequence(settingsKind) ? settingsKind : screenKind);
    return Message(kMsgSequence, {set, bytes}) + "\n";
}

class CharInfoDialog final : public DialogModel {
  public:
    void Open(DialogControls& c) override {
        // The dialog is opened from a mouse button (the popup item or the button's own
        // action), so it describes the cell that button was pressed on; the cursor's cell only
        // when no press has left a cell on the screen.
        const auto& layer = console::ConsoleLayer;
        const int32_t mouseRow = console::globals.MouseRow, mouseCol = console::globals.MouseCol;
        const bool onScreen = mouseRow >= 1 && mouseRow <= layer.ScreenRows && mouseCol >= 1 &&
                              mouseCol <= layer.ScreenWidth;
        // Mouse coordinates are used only when both lie within 1..rows and 1..width; otherwise the
        // cursor's cell is described.
        row_ = onScreen ? mouseRow : layer.CursorRow;
        column_ = onScreen ? mouseCol : layer.CursorCol;
        ch_ = LogicalCharAt(row_, column_);
        // The trailing newline marks text that has not yet had the "displayed in" line added;
        // Painted checks for it.
        text_ = CharInfoText(ch_, row_, column_) + "\n";
        c.SetText(kText, text_);
    }
    // Information only: OK always closes with result 1.
    std::optional<int> Ok(DialogControls&) override { return 1; }
    std::u16string OwnerDrawText(int id) override {
        if (id != kGlyph) return {};
        // The console's line glyphs are drawn as the box-drawing characters they stand for.
        if (ch_ >= 0xE600 && ch_ <= 0xE6FF)
            return std::u16string(1, char16_t(0x2500 + (ch_ & 0xFF)));
        // A zero character is drawn as a space so the picture still has something to measure.
        return ch_ ? Utf16(ch_) : std::u16string(1, u' ');
    }
    // Console line glyphs and their neighbours up to 0xE7FF are drawn with the message text for
    // the internal bitmap as the face; all other characters use the screen font from the settings.
    std::string OwnerDrawFace(int) override {
        return ch_ >= 0xE600 && ch_ <= 0xE7FF ? console::GetMessageText(kMsgInternalBitmap, true)
                                              : commands::Settings.ScreenFontName.Str();
    }
    void Painted(DialogControls& c, int id, std::string_view face) override {
        // Adds the face only while the text still ends in the newline set by Open, so repeated
        // paints append it once, provided the added line does not itself end in a newline.
        if (id != kGlyph || text_.empty() || text_.back() != '\n') return;
        text_ += Message(kMsgDisplayedIn, {std::string(face)});
        c.SetText(kText, text_);
    }

  private:
    // The described character, its row and its 1-based column, all set by Open.
    char32_t ch_ = 0;
    int32_t row_ = 1, column_ = 1;
    std::string text_;
};

}  // namespace

CharacterNames::CharacterNames(std::string_view text) {
    // Indexed by byte - 128. A definition applies only to name lines that come after it, since
    // lines are handled in order.
    std::string abbreviations[128];
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is consumed whole, ending the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const auto first = static_cast<unsigned char>(line[0]);
        if (first >= 128) {
            abbreviations[first - 128] = std::string(line.substr(1));
            continue;
        }
        const size_t semicolon = line.find(';');
        if (semicolon == std::string_view::npos) continue;
        uint32_t code = 0;
        // An empty code before ";" is rejected, as is any non-hex digit, so "41;LATIN CAPITAL
        // LETTER A" stores code 0x41 while "G1;X" is skipped.
        bool valid = semicolon > 0;
        for (char h : line.substr(0, semicolon)) {
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                     : -1;
            if (digit < 0) valid = false;
            code = code * 16 + static_cast<uint32_t>(digit < 0 ? 0 : digit);
        }
        if (!valid) continue;
        std::string name;
        // Each byte of 128 or above expands to its definition, or to nothing if none was given;
        // other bytes are copied.
        for (char b : line.substr(semicolon + 1)) {
            const auto u = static_cast<unsigned char>(b);
            if (u >= 128)
                name += abbreviations[u - 128];
            else
                name.push_back(b);
        }
        // A repeated code keeps the last name read.
        names_[code] = std::move(name);
    }
}

// Returns a copy of the stored name, or an empty string for a code not in the table.
std::string CharacterNames::Name(uint32_t code) const {
    const auto found = names_.find(code);
    return found == names_.end() ? std::string() : found->second;
}

std::string UnicodeName(char32_t code) {
    // These ideograph blocks are named from the code itself, e.g. 0x4E00 gives "CJK UNIFIED
    // IDEOGRAPH-4E00", so the table needs no entries for them.
    if ((code >= 0x3400 && code <= 0x4DBF) || (code >= 0x4E00 && code <= 0x9FFF) ||
        (code >= 0x20000 && code <= 0x2A6DF) || (code >= 0x2A700 && code <= 0x2EE5D) ||
        (code >= 0x30000 && code <= 0x323AF))
        return "CJK UNIFIED IDEOGRAPH-" + Hex(code);
    if (code >= 0xAC00 && code <= 0xD7A3) return HangulName(static_cast<char16_t>(code));
    // Parsed once on first use. The view leaves out the array's last byte.
    static const CharacterNames names(
        std::string_view(kCharacterNames, sizeof kCharacterNames - 1));
    return names.Name(code);
}

std::string CharInfoText(char32_t ch, int32_t row, int32_t column) {
    std::string text;
    std::u16string shown = Utf16(ch);
    // Composite characters in 0xE800..0xEFFF are listed as their parts: hex values separated by
    // spaces and names separated by commas. The parts, not the private code, feed the sequence
    // line.
    if (ch >= 0xE800 && ch <= 0xEFFF) {
        shown = MenuServices.DecomposeChar(static_cast<char16_t>(ch));
        std::string values, names;
        for (char16_t part : shown) {
            values += (values.empty() ? "" : " ") + Hex(part);
            names += (names.empty() ? "" : ", ") + UnicodeName(part);
        }
        text = Message(kMsgDecomposed, {values}) + "\n" + names;
    } else if (ch >= 0xE600 && ch <= 0xE6FF) {
        // A console line glyph is described as the box-drawing character it shows, e.g. 0xE612
        // becomes 0x2512, and the sequence line uses that character.
        shown[0] = static_cast<char16_t>(0x2500 + (ch & 0xFF));
        text = UnicodeLine(shown[0]) + "\n" + UnicodeName(shown[0]);
    } else {
        text = UnicodeLine(ch) + "\n" + UnicodeName(ch);
    }
    // The sequence line ends in its own newline, or is empty, so the position line always follows
    // directly.
    return text + "\n" + SequenceLine(shown) +
           Message(kMsgPosition, {std::to_string(row), std::to_string(column)});
}

char32_t LogicalCharAt(int32_t row, int32_t column) {
    uint32_t cell = 0;
    console::ReadCells(row, column, 1, &cell);
    const char16_t own = console::CellChar(cell);
    if (console::IsSurrogate(own)) {
        // Either cell of a pair: the character outside the BMP the two hold. Rows with pairs
        // are never shown reordered.
        const int32_t first = console::IsHighSurrogate(own) ? column : column - 1;
        uint32_t pair[2] = {};
        if (first >= 1 && console::ReadCells(row, first, 2, pair) == 2 &&
            console::IsHighSurrogate(console::CellChar(pair[0])) &&
            console::IsLowSurrogate(console::CellChar(pair[1])))
            return 0x10000 + ((console::CellChar(pair[0]) - 0xD800u) << 10) +
                   (console::CellChar(pair[1]) - 0xDC00u);
        // A surrogate without a matching partner is returned on its own.
        return own;
    }
    const auto& s = commands::Settings;
    // Without right-to-left mode and the reorder bit, the screen shows logical order, so the
    // cell's own character is the answer.
    if (s.RightToLeft == 0 || (s.BidiOptions.Get() & kReorderBit) == 0) return own;
    const int32_t columns = console::ConsoleLayer.ScreenWidth;
    if (columns <= 0) return own;
    std::vector<uint32_t> cells(static_cast<size_t>(columns));
    console::ReadCells(row, 1, columns, cells.data());
    std::u16string text;
    for (uint32_t c : cells) text.push_back(console::CellChar(c));
    // The first character in the Hebrew or Arabic blocks decides whether reordering can apply;
    // whether it is Arabic (0x0600 or above) is passed to VisualOrder.
    const auto rtl = std::find_if(text.begin(), text.end(),
                                  [](char16_t c) { return c >= 0x0590 && c <= 0x06FF; });
    if (rtl == text.end()) return own;
    std::vector<int> order;
    if (!MenuServices.VisualOrder(text, s.BidiOptions.Get(), *rtl >= 0x0600, order)) return own;
    // order[i] is the 0-based displayed column of logical index i, so the character shown at this
    // column is the one whose order equals column - 1. If none matches, the cell's own character
    // is returned.
    for (size_t i = 0; i < order.size() && i < text.size(); ++i)
        if (order[i] == column - 1) return text[i];
    return own;
}

std::unique_ptr<DialogModel> MakeCharInfoDialog(std::string_view name) {
    // Returns null for any other template name.
    if (name == "CHARINFO") return std::make_unique<CharInfoDialog>();
    return nullptr;
}

}  // namespace ui
