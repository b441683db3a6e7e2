/*
 * Turns a password given as UTF-8, as host bytes or as wide text into its scrambled stored form,
 * refusing rather than approximating. StoredPasswordFromText first gets wide text, by UTF-8 or by
 * the ANSI code page when the bytes survive a round trip, and hands it to StoredPasswordFromWide.
 * That function needs an exact conversion back to the page and a length within
 * MaxClearPasswordLength before it scrambles. Every intermediate copy of the clear password is
 * overwritten before it is dropped. PasswordFaultMessage and MaskedPassword build what is shown
 * after a fault.
 */
#include "commands/password_text.h"

#include <algorithm>

#include "commands/password_scramble.h"
#include "console/system_services.h"
#include "console/text/utf8.h"

namespace commands {
namespace {

constexpr uint16_t kMessageTextBeyondCodePage = 618;
constexpr uint16_t kMessageTextTooLong = 629;

// The characters are zeroed before clear, because clear alone only resets the size and would leave
// the password in the buffer's memory.
void Wipe(std::u16string& text) {
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

}  // namespace

PasswordTextFault StoredPasswordFromWide(std::u16string_view text, std::string& stored) {
    // stored is emptied first, so each fault return below leaves it empty.
    WipeSecret(stored);
    std::string clear;
    const bool exact = platform::CurrentSystem().WideToAnsiExact(text, clear);
    PasswordTextFault fault = PasswordTextFault::None;
    if (!exact)
        fault = PasswordTextFault::BeyondCodePage;
    else if (clear.size() > MaxClearPasswordLength)
        fault = PasswordTextFault::TooLong;
    else
        stored = ScramblePassword(clear);
    WipeSecret(clear);
    return fault;
}

PasswordTextFault StoredPasswordFromText(std::string_view text, std::string& stored) {
    WipeSecret(stored);
    platform::SystemServices& system = platform::CurrentSystem();
    std::u16string wide;
    if (console::IsValidUtf8(text)) {
        wide = console::Utf8ToWide(text);
    } else {
        // Bytes that are not UTF-8 are taken as ANSI only when ANSI to wide and back gives the
        // same bytes; any other result is NotText.
        wide = system.AnsiToWide(text);
        std::string back = system.WideToAnsi(wide);
        const bool read = back == text;
        WipeSecret(back);
        if (!read) {
            Wipe(wide);
            return PasswordTextFault::NotText;
        }
    }
    const PasswordTextFault fault = StoredPasswordFromWide(wide, stored);
    Wipe(wide);
    return fault;
}

uint16_t PasswordFaultMessage(PasswordTextFault fault) {
    // Every value other than TooLong, None and NotText included, gives the beyond-code-page
    // message.
    return fault == PasswordTextFault::TooLong ? kMessageTextTooLong : kMessageTextBeyondCodePage;
}

std::string MaskedPassword(std::u16string_view text) {
    std::string mask;
    platform::SystemServices& system = platform::CurrentSystem();
    // A high surrogate with any unit after it is tested together with that unit and yields one
    // mark; a high surrogate in the last place is tested alone.
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        const size_t units =
            text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
        std::string spelt;
        mask += system.WideToAnsiExact(text.substr(i, units), spelt) ? '*' : '?';
        WipeSecret(spelt);
        i += units - 1;
    }
    return mask;
}

}  // namespace commands
