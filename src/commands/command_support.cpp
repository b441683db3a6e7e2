/*
 * Shared helpers for command handlers: showing a message by id, or handing a failure to the call's
 * error diversion, and converting a typed name or password with the command marked failed when it
 * cannot be kept. They also frame a status-row prompt and convert key words, UTF-8, UTF-16 and
 * hexadecimal text. The failure helpers report, then set Succeeded to false, then return false, so
 * a handler can return their result directly. BeginStatusPrompt and EndStatusPrompt must be
 * paired, since Begin saves the cursor state that End restores.
 */
#include "commands/command_support.h"

#include <algorithm>

#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "commands/password_text.h"
#include "console/console_primitives.h"
#include "console/file_names.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "ui/message_box.h"

namespace commands {

namespace {
// Colour selections of the console's own text on the status row.
constexpr int32_t kPromptSelection = 5;
}  // namespace

void ShowMessage(uint16_t id, std::string_view after) {
    // The message text and the after text are joined with no separator, so a caller that wants a
    // space must put it in after.
    ui::LangMessageBoxShort(console::GetMessageText(id, true) + std::string(after));
}

void DivertOrShowMessage(FunctionCall& call, uint16_t id, std::string_view after) {
    // The message appears only when the call did not take the error diversion; a diverted call
    // shows nothing.
    if (!call.DivertToErrorKey()) ShowMessage(id, after);
}

bool SystemCodePageName(FunctionCall& call, std::string_view name, std::string& system,
                        uint16_t message) {
    if (console::SystemFileName(name, system)) return true;
    // The refused name is shown through ShownName rather than as raw bytes.
    DivertOrShowMessage(call, message, console::ShownName(name));
    call.Succeeded = false;
    return false;
}

bool CommandPassword(FunctionCall& call, std::string_view text, std::string& stored) {
    const PasswordTextFault fault = StoredPasswordFromText(text, stored);
    if (fault == PasswordTextFault::None) return true;
    // The widened copy exists only for masking: valid UTF-8 is decoded as such, and other bytes
    // are read in the ANSI code page.
    std::u16string wide = console::IsValidUtf8(text) ? console::Utf8ToWide(text)
                                                     : platform::CurrentSystem().AnsiToWide(text);
    DivertOrShowMessage(call, PasswordFaultMessage(fault),
                        fault == PasswordTextFault::BeyondCodePage ? MaskedPassword(wide) : "");
    // The widened copy is overwritten before release so the password's characters do not stay in
    // freed memory.
    std::fill(wide.begin(), wide.end(), u'\0');
    call.Succeeded = false;
    return false;
}

void BeginStatusPrompt() {
    auto& l = console::ConsoleLayer;
    // The cursor state is saved before visibility and mode change, so EndStatusPrompt's restore
    // undoes all of them.
    console::SaveCursorState();
    l.CursorVisible = true;
    l.StatusMode = true;
    l.DirectWrite = false;
    console::GotoRowCol(l.StatusRow, 1);
    l.AttrSelection = kPromptSelection;
    console::ClrEol();
}

void EndStatusPrompt() {
    auto& l = console::ConsoleLayer;
    l.CursorCol = 1;
    console::ClampCursor();
    CommandServices.MarkStatusLineDirty();
    console::RestoreCursorState();
    // StatusMode is cleared only after the saved cursor state has been restored.
    l.StatusMode = false;
}

uint16_t CharacterKey(char32_t codePoint, uint8_t lead) {
    // For example, U+00E9 gives key 0xE9, while U+20AC, beyond one byte, gives its UTF-8 lead byte
    // 0xE2.
    return codePoint <= 0xFF ? static_cast<uint16_t>(codePoint) : lead;
}

size_t MultibyteCharAt(std::string_view text, char32_t& codePoint) {
    const console::Utf8Step step =
        console::DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Single-byte characters and malformed input return 0, so callers treat them as plain bytes.
    if (step.status != console::Utf8Status::Char || step.length < 2) return 0;
    codePoint = step.codePoint;
    return step.length;
}

bool ParseKeyWord(std::string_view word, uint16_t& key) {
    char32_t codePoint = 0;
    // The multibyte test comes first and must cover the whole word: "é" (C3 A9) gives key 0xE9.
    // NUL cannot start a UTF-8 multibyte character, so it never matches here.
    if (word.size() > 1 && MultibyteCharAt(word, codePoint) == word.size()) {
        key = CharacterKey(codePoint, static_cast<uint8_t>(word[0]));
        return true;
    }
    if (word.size() == 1) {
        key = static_cast<uint8_t>(word[0]);
        return true;
    }
    if (word.size() == 2 && word[0] == '\0') {
        // NUL then 'H' (0x48) gives extended key 256 + 72 = 328.
        key = static_cast<uint16_t>(256 + static_cast<uint8_t>(word[1]));
        return true;
    }
    return false;
}

std::u16string Utf8ToWide(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t code = 0;
        std::size_t length = 0;
        if (b < 0x80) {
            code = b;
            length = 1;
        } else if ((b & 0xE0) == 0xC0) {
            code = b & 0x1F;
            length = 2;
        } else if ((b & 0xF0) == 0xE0) {
            code = b & 0x0F;
            length = 3;
        } else if ((b & 0xF8) == 0xF0) {
            code = b & 0x07;
            length = 4;
        }
        // A lead byte that matches no pattern (length 0) or a sequence running past the text fails
        // here.
        bool ok = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const uint8_t c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (c & 0x3F);
        }
        // Overlong forms, values above U+10FFFF and encoded surrogates are refused; E0 80 80
        // decodes to 0, which is below 0x800, so it fails.
        if (ok && ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                   (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                   (code >= 0xD800 && code <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Advancing one byte, not the sequence length, gives each broken byte its own U+FFFD
            // and resynchronises on the next byte.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is
            // 0xF600, giving 0xD83D then 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

std::string CodePointToUtf8(uint32_t code) {
    std::string out;
    // Surrogates and values beyond U+10FFFF yield an empty string, so the caller's output simply
    // omits them.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return out;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        // A high surrogate is combined only when a low surrogate follows it directly; that low
        // unit is then consumed by the extra ++i.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A lone or reversed surrogate is written as U+FFFD rather than dropped.
            code = 0xFFFD;
        }
        out += CodePointToUtf8(code);
    }
    return out;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

uint8_t HexDigitValue(char c) {
    const int v = HexValue(c);
    // Non-hex characters map to 0, the same as '0', so callers that must tell them apart check for
    // '0' themselves.
    return static_cast<uint8_t>(v < 0 ? 0 : v);
}

bool HexByte(std::string_view text, uint8_t& value) {
    // Only the first two characters are read; anything after them is ignored.
    if (text.size() < 2) return false;
    const int high = HexValue(text[0]);
    const int low = HexValue(text[1]);
    if (high < 0 || low < 0) return false;
    value = static_cast<uint8_t>(high * 16 + low);
    return true;
}

}  // namespace commands
