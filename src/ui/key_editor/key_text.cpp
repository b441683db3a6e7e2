#include "ui/key_editor/key_text.h"

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/glyphs/font_tables.h"
#include "console/key_names.h"
#include "console/utility/utility_strings.h"
#include "console/text/utf8.h"

namespace ui {

namespace {

constexpr uint16_t kF6 = 320;
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

// Names the buttons and the rich-edit control write that the short names
// spell differently.
struct KeyAlias {
    std::u16string_view Name;
    uint16_t Code;
};
constexpr KeyAlias kAliases[] = {
    {u"aRt", 413}, {u"aDn", 416}, {u"aLt", 411}, {u"aPup", 409}, {u"BTab", 271},
};

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

bool AllHex(std::u16string_view s) {
    if (s.empty()) return false;
    for (char16_t c : s)
        if (!IsHexDigit(c)) return false;
    return true;
}

uint16_t HexValue(std::u16string_view s) {
    uint32_t v = 0;
    for (char16_t c : s) v = v * 16 + (c <= u'9' ? c - u'0' : c - u'A' + 10);
    return static_cast<uint16_t>(v);
}

// The four-digit form is what unnamed extended keys are shown as.
bool IsUnnamedForm(std::u16string_view name) {
    return name.size() == 4 && AllHex(name);
}

// An extended key by its short name (exact letter case).
std::optional<uint16_t> ExtendedKeyByName(std::u16string_view name) {
    if (name.empty()) return std::nullopt;
    for (const KeyAlias& alias : kAliases)
        if (alias.Name == name) return alias.Code;
    if (IsUnnamedForm(name)) return std::nullopt;
    for (uint32_t code = 256; code < 512; ++code)
        if (console::KeyCodeToName(static_cast<uint16_t>(code)) == name)
            return static_cast<uint16_t>(code);
    return std::nullopt;
}

// The key a character types: its byte in the keyboard's ANSI code page, as
// the typed key gives it; none for a character that page lacks.
std::optional<uint16_t> CharacterKey(char16_t c) {
    if (c < 0x80) return c;
    bool usedDefault = false;
    const std::string bytes =
        platform::WideToBytes(platform::kAnsiCodePage, std::u16string_view(&c, 1), &usedDefault);
    if (usedDefault || bytes.size() != 1) return std::nullopt;
    return static_cast<uint8_t>(bytes[0]);
}

// A number in a name: four hexadecimal digits as written for unnamed keys,
// two hexadecimal digits that are no decimal number, else the utility
// reader's decimal and hexadecimal forms.
std::optional<uint16_t> NumberInName(std::u16string_view name) {
    if (IsUnnamedForm(name)) return HexValue(name);
    std::string narrow;
    for (char16_t c : name) {
        if (c > 0x7E) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    uint16_t value = 0;
    if (console::StrToWordS(narrow, value)) return value;
    if (name.size() == 2 && AllHex(name)) return HexValue(name);
    return std::nullopt;
}

// The control character of "^" and a letter; none for anything else.
std::optional<uint8_t> ControlOf(std::u16string_view name) {
    if (name.size() != 2 || name[0] != u'^') return std::nullopt;
    const char16_t c = name[1];
    if (c >= u'@' && c <= u'_') return static_cast<uint8_t>(c - 64);
    if (c >= u'a' && c <= u'z') return static_cast<uint8_t>(c - 96);
    return std::nullopt;
}

bool WideCharacter(char32_t c) {
    if (c > 0xFFFF) return false;
    const auto ch = static_cast<char16_t>(c);
    return console::InRangeSet(
               ch, console::DoubleWidthSet(commands::Settings.ScreenOption6860 ? 1 : 0)) ||
           console::InRangeSet(ch, console::AmbiguousWidthSet());
}

void AppendWideAsUtf8(std::u16string_view text, size_t& i, std::string& out) {
    const char16_t c = text[i];
    char32_t cp = c;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
    }
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else
        console::AppendUtf8(cp, out);
}

void AppendWideAsUtf8Text(std::u16string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) AppendWideAsUtf8(text, i, out);
}

void AppendCodePoint(char32_t cp, std::u16string& out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// The characters of a definition as shown, the definition as UTF-8, and
// where in it the key that each character was made from begins.
struct DefinitionCharacters {
    std::u16string Text;
    std::string Keys;
    std::vector<size_t> KeyAt;

    // Where in Keys the shown characters from `at` on begin.
    size_t KeysFrom(size_t at) const { return at < KeyAt.size() ? KeyAt[at] : Keys.size(); }
};

// First pass: characters stay, every other key becomes its name in brackets.
DefinitionCharacters CharactersOf(std::string_view def, bool utf8) {
    DefinitionCharacters d;
    std::u16string& out = d.Text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(def.data());
    const size_t n = def.size();
    size_t i = 0;
    while (i < n) {
        const size_t shownFrom = out.size();
        const size_t keyFrom = d.Keys.size();
        const size_t from = i;
        const uint8_t b = bytes[i];
        uint16_t code = b;
        bool shown = false;
        if (b == 0 && i + 1 < n) {
            code = static_cast<uint16_t>(256 + bytes[i + 1]);
            i += 2;
        } else if (b >= 0x80 && utf8) {
            const console::Utf8Step step = console::DecodeUtf8(bytes + i, n - i);
            if (step.status == console::Utf8Status::Char) {
                AppendCodePoint(step.codePoint, out);
                i += step.length;
            } else {
                // A broken sequence is one unknown character, as playback reads it; the
                // byte that broke it (a "|" ending the line, say) is a key of its own.
                out += u'\uFFFD';
                i += std::max<size_t>(step.length, 1);
            }
            shown = true;
        } else if (b >= 0x80) {
            out += platform::BytesToWide(platform::kAnsiCodePage, def.substr(i, 1), 0);
            ++i;
            shown = true;
        } else {
            ++i;
        }
        if (!shown) {
            if (code == u'<') {
                // A plain "<" would start a key name when the text is read back.
                out += u"<<>";
            } else if ((code >= 32 && code <= 126) || code == 13 || code == 10) {
                out += static_cast<char16_t>(code);
            } else if (code == kF6) {
                out += kBeginCommandMark;
            } else {
                out += u'<';
                out += console::KeyCodeToName(code);
                out += u'>';
            }
        }
        // An ANSI character is kept as the UTF-8 of what it shows as, since
        // definitions are stored as UTF-8.
        if (b >= 0x80 && !utf8)
            AppendWideAsUtf8Text(std::u16string_view(out).substr(shownFrom), d.Keys);
        else
            d.Keys.append(def.substr(from, i - from));
        d.KeyAt.resize(out.size(), keyFrom);
    }
    return d;
}

// One literal part of a definition as a command line.
std::u16string LiteralLine(std::u16string_view segment) {
    if (segment.empty() || segment.front() == u'#' || segment.front() == u'{')
        return std::u16string(segment);
    if (segment.back() == u'|')
        return u"send \"" + std::u16string(segment.substr(0, segment.size() - 1)) + u"\"|";
    return u"send/n \"" + std::u16string(segment) + u"\"|";
}

// Line breaks as line feeds, with none at the end: how two texts are compared
// whatever the text area made of their line ends.
std::u16string PlainLineBreaks(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kCr) {
            out += kLf;
            if (i + 1 < text.size() && text[i + 1] == kLf) ++i;
        } else {
            out += text[i];
        }
    }
    while (!out.empty() && out.back() == kLf) out.pop_back();
    return out;
}

// Where a shown line ends in text when the text holds it at `at`, its line breaks compared as
// PlainLineBreaks compares whole texts (the text area gives a line feed back as a carriage
// return); npos when the text there is another.
size_t ShownLineEnd(std::u16string_view text, size_t at, std::u16string_view line) {
    size_t i = at;
    for (size_t k = 0; k < line.size(); ++k, ++i) {
        if (i >= text.size()) return std::u16string_view::npos;
        if (line[k] != kCr && line[k] != kLf) {
            if (text[i] != line[k]) return std::u16string_view::npos;
            continue;
        }
        if (text[i] != kCr && text[i] != kLf) return std::u16string_view::npos;
        if (line[k] == kCr && k + 1 < line.size() && line[k + 1] == kLf) ++k;
        if (text[i] == kCr && i + 1 < text.size() && text[i + 1] == kLf) ++i;
    }
    return i;
}

// The key named at text[at] ("<" + a name + ">", or to the end of the text)
// added to def; answers where the name ends.
size_t AppendKeyName(std::u16string_view text, size_t at, std::string& def) {
    const size_t close = text.find(u'>', at + 1);
    const bool closed = close != std::u16string_view::npos;
    const size_t end = closed ? close : text.size();
    const std::u16string_view name = text.substr(at + 1, end - at - 1);
    if (name == u"<" || name == u">") {
        def += static_cast<char>(name[0]);
    } else if (name.empty()) {
        if (!closed) def += '<';
    } else if (console::EqualsNoCase(name, u"TAB")) {
        def += '\t';
    } else if (console::EqualsNoCase(name, u"ESC")) {
        def += '\x1B';
    } else if (auto key = ExtendedKeyByName(name)) {
        def += '\0';
        def += static_cast<char>(*key & 0xFF);
    } else if (auto control = ControlOf(name)) {
        def += static_cast<char>(*control);
    } else if (auto number = NumberInName(name)) {
        const uint16_t v = *number;
        if (v > 255 && !IsUnnamedForm(name) && WideCharacter(v)) {
            console::AppendUtf8(v, def);
        } else if (v > 255) {
            def += '\0';
            def += static_cast<char>(v & 0xFF);
        } else if (v >= 0x80) {
            console::AppendUtf8(v, def);  // the definition is UTF-8
        } else {
            def += static_cast<char>(v);
        }
    } else {
        def += '<';
        for (size_t k = 0; k < name.size(); ++k) AppendWideAsUtf8(name, k, def);
        if (closed) def += '>';
    }
    return closed ? close : text.size() - 1;
}

// The keys of a literal line as LiteralLine wrote it: send "…"| for keys
// ending in Return, send/n "…"| for keys without, the text running to the
// first quotation mark and bar that end a line (a line break the keys held
// stays in the text). Answers where the line ends; npos for any other line.
size_t TakeLiteralLine(std::u16string_view text, size_t at, std::string& def) {
    constexpr std::u16string_view kWithReturn = u"send \"", kWithout = u"send/n \"";
    const std::u16string_view line = text.substr(at);
    const bool withReturn = line.starts_with(kWithReturn);
    if (!withReturn && !line.starts_with(kWithout)) return std::u16string_view::npos;
    const size_t from = at + (withReturn ? kWithReturn : kWithout).size();
    size_t close = from;
    for (;; ++close) {
        close = text.find(u"\"|", close);
        if (close == std::u16string_view::npos) return close;
        const size_t after = close + 2;
        if (after == text.size() || text[after] == kCr || text[after] == kLf) break;
    }
    for (size_t i = from; i < close; ++i) {
        const char16_t c = text[i];
        if (c == kBeginCommandMark) {
            def += '\0';
            def += '@';
        } else if (c == kEndCommandMark) {
            def += '|';
        } else if (c == u'<') {
            i = AppendKeyName(text.substr(0, close), i, def);
        } else {
            AppendWideAsUtf8(text.substr(0, close), i, def);
        }
    }
    if (withReturn) def += '|';
    return close + 2;
}

}  // namespace

ShownDefinition ShowKeyDef(std::string_view definition, bool utf8) {
    const DefinitionCharacters chars = CharactersOf(definition, utf8);
    std::u16string t = chars.Text;
    ShownDefinition shown;
    // Each line remembers the keys it was made from: the text of a line
    // tells them only as the command language reads it.
    auto emit = [&](std::u16string line, size_t keysFrom, size_t keysTo) {
        if (line.empty()) return;
        shown.Text += line;
        shown.Text += kLf;
        const size_t from = chars.KeysFrom(keysFrom);
        shown.Lines.push_back({std::move(line), chars.Keys.substr(from, chars.KeysFrom(keysTo) - from)});
    };
    auto emitLiteral = [&](size_t from, size_t to) {
        emit(LiteralLine(std::u16string_view(t).substr(from, to - from)), from, to);
    };
    int depth = 0;
    bool inQuotes = false;
    bool inBraces = false;
    bool afterTilde = false;
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (afterTilde) {
            afterTilde = false;
            continue;
        }
        if (c == u'"') inQuotes = !inQuotes;
        if (c == u'~') {
            afterTilde = true;
        } else if (c == kBeginCommandMark) {
            ++depth;
            if (!inQuotes && depth == 1) {
                emitLiteral(start, i);
                start = i;
            }
        } else if (c == u'|' && !inQuotes && depth == 0 && !inBraces) {
            emitLiteral(start, i + 1);
            start = i + 1;
        } else if (c == u'#' && !inQuotes && depth == 0 && !inBraces) {
            // A pause shows as a line of its own, the text before it as the line before.
            emitLiteral(start, i);
            emitLiteral(i, i + 1);
            start = i + 1;
        } else if (c == u'{' && !inQuotes && depth == 0 && !inBraces) {
            emitLiteral(start, i);
            start = i;
            inBraces = true;
        } else if (c == u'}' && !inQuotes && depth == 0 && inBraces) {
            emitLiteral(start, i + 1);
            start = i + 1;
            inBraces = false;
        } else if (c == u'|' && inQuotes && depth >= 1 && !inBraces) {
            if (depth >= 2) t[i] = kEndCommandMark;
            --depth;
        } else if (c == u'|' && !inQuotes && depth >= 1 && !inBraces) {
            if (depth == 1) {
                const size_t from =
                    start < t.size() && t[start] == kBeginCommandMark ? start + 1 : start;
                emit(t.substr(from, i + 1 - from), start, i + 1);
                start = i + 1;
            } else {
                t[i] = kEndCommandMark;
            }
            --depth;
        }
    }
    if (start < t.size()) {
        if (depth >= 1 && t[start] == kBeginCommandMark) {
            // A command left open at the end is shown as its own line.
            emit(t.substr(start + 1), start, t.size());
        } else {
            emitLiteral(start, t.size());
        }
    }
    return shown;
}

std::u16string KeyDefToText(std::string_view definition, bool utf8) {
    return ShowKeyDef(definition, utf8).Text;
}

std::string TextToKeyDef(std::u16string_view text) {
    return TextToKeyDef(text, ShownDefinition{});
}

std::string TextToKeyDef(std::u16string_view text, const ShownDefinition& shown) {
    std::string def;
    if (text.empty()) return def;
    // The text as it was shown, line ends aside, stands for the definition
    // it was shown for.
    if (!shown.Lines.empty() && PlainLineBreaks(text) == PlainLineBreaks(shown.Text)) {
        for (const ShownLine& line : shown.Lines) def += line.Keys;
        return def;
    }
    // So does each line left as it was shown; a literal line the user changed
    // gives its keys as written, and the other lines are commands.
    std::vector<bool> used(shown.Lines.size(), false);
    size_t keysEnd = std::string::npos;
    auto takeKeysLine = [&](size_t at) -> size_t {
        for (size_t k = 0; k < shown.Lines.size(); ++k) {
            if (used[k]) continue;
            const size_t end = ShownLineEnd(text, at, shown.Lines[k].Text);
            if (end == std::u16string_view::npos) continue;
            if (end < text.size() && text[end] != kCr && text[end] != kLf) continue;
            used[k] = true;
            def += shown.Lines[k].Keys;
            keysEnd = def.size();
            return end;
        }
        const size_t end = TakeLiteralLine(text, at, def);
        if (end != std::u16string_view::npos) keysEnd = def.size();
        return end;
    };
    auto addF6 = [&def] {
        def += '\0';
        def += '@';
    };
    // Pauses and braced groups are shown as they stand in the definition, so
    // their lines go back as they are; every other line is a command.
    auto commandLineAt = [&text](size_t at) { return text[at] != u'#' && text[at] != u'{'; };
    size_t first = 0;
    if (const size_t end = takeKeysLine(0); end != std::u16string_view::npos)
        first = end;
    else if (text.size() >= 2 && text[0] != kBeginCommandMark && commandLineAt(0))
        addF6();
    for (size_t i = first; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == kBeginCommandMark) {
            addF6();
        } else if (c == kEndCommandMark) {
            def += '|';
        } else if (c == u'~') {
            def += '~';
            if (i + 1 < text.size()) {
                ++i;
                AppendWideAsUtf8(text, i, def);
            }
        } else if (c == u'<') {
            i = AppendKeyName(text, i, def);
        } else if (c == kCr || c == kLf) {
            // A line break ends a command; the next line is a command of its own.
            size_t j = i + 1;
            if (c == kCr && j < text.size() && text[j] == kLf) ++j;
            while (j < text.size() && (text[j] == kCr || text[j] == kLf)) ++j;
            i = j - 1;
            if (j >= text.size()) continue;
            if (const size_t end = takeKeysLine(j); end != std::u16string_view::npos)
                i = end - 1;
            else if (commandLineAt(j))
                addF6();
        } else {
            AppendWideAsUtf8(text, i, def);
        }
    }
    // A command needs its Return to run; keys taken as they were shown end
    // as they did.
    if (def.empty() || (def.back() != '|' && def.size() != keysEnd)) def += '|';
    return def;
}

std::optional<uint16_t> KeyNameToCode(std::u16string_view name) {
    if (name.empty()) return std::nullopt;
    if (name[0] != u'<' || name.size() == 1) return CharacterKey(name[0]);
    const size_t close = name.find(u'>', 1);
    const std::u16string_view inner =
        name.substr(1, (close == std::u16string_view::npos ? name.size() : close) - 1);
    if (inner == u"<" || inner == u">") return inner[0];
    if (inner.empty() && close == 1 && name.size() > 2 && name[2] == u'>') return u'>';
    if (console::EqualsNoCase(inner, u"TAB")) return 9;
    if (console::EqualsNoCase(inner, u"ESC")) return 27;
    if (auto key = ExtendedKeyByName(inner)) return key;
    if (auto control = ControlOf(inner)) return *control;
    // "a" and a character: the Alt key that types it.
    if (inner.size() == 2 && inner[0] == u'a')
        if (auto key = ExtendedKeyByName(u"alt" + std::u16string(1, inner[1]))) return key;
    return NumberInName(inner);
}

std::u16string KeyListText(uint16_t code) {
    if (code >= 128 && code <= 254) {
        // The character the key types in the ANSI code page, when it names the key again.
        const std::u16string shown = platform::BytesToWide(
            platform::kAnsiCodePage, std::string(1, static_cast<char>(code)), 0);
        if (shown.size() == 1 && CharacterKey(shown[0]) == code) return shown;
    }
    if (code >= 32 && code <= 254) return std::u16string(1, static_cast<char16_t>(code));
    return u"<" + console::KeyCodeToName(code) + u">";
}

const std::vector<uint16_t>& ListedExtendedKeys() {
    static const std::vector<uint16_t> keys = [] {
        std::vector<uint16_t> out;
        for (uint32_t code = 257; code < 512; ++code)
            if (!IsUnnamedForm(console::KeyCodeToName(static_cast<uint16_t>(code))))
                out.push_back(static_cast<uint16_t>(code));
        return out;
    }();
    return keys;
}

std::vector<std::u16string> AllKeysList() {
    std::vector<std::u16string> out{u"----Available keys----"};
    for (char16_t c = 33; c <= 126; ++c) out.emplace_back(1, c);
    for (char16_t d = u'0'; d <= u'9'; ++d) out.push_back(u"<alt" + std::u16string(1, d) + u">");
    for (uint16_t code = 1; code <= 31; ++code) out.push_back(KeyListText(code));
    for (uint16_t code : ListedExtendedKeys()) out.push_back(KeyListText(code));
    return out;
}

}  // namespace ui
