#pragma once
// The one road from a password given as text to its stored form. The settings keep the clear
// password in the ANSI code page (scrambled), and the host gets it as text of that page (auto-login,
// PASSWORD/S, ${OZM_PASSWORD}), so every place that takes a password (the command, the menu's
// prompt, the login dialog, the command line) converts it here, exactly or not at all.

#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

enum class PasswordTextFault : uint8_t {
    None,
    NotText,         // bytes that neither UTF-8 nor the ANSI code page reads
    BeyondCodePage,  // a character the ANSI code page lacks
    TooLong,         // longer than MaxClearPasswordLength bytes in the page
};

// The stored (scrambled) form of a password given in UTF-8, or, for bytes that are not UTF-8 (a
// host's), in the ANSI code page. An empty text gives the empty stored form (no password). On a
// fault stored is left empty: a "?", a best fit or a cut would keep, and send, another password.
PasswordTextFault StoredPasswordFromText(std::string_view text, std::string& stored);
// The same for wide text (a dialog's field, the wide command line).
PasswordTextFault StoredPasswordFromWide(std::u16string_view text, std::string& stored);

// The message id of a fault, and the text shown after it: the password masked, each character
// the page spells as "*" and each one it lacks as "?", so the user sees where without the screen
// showing the password.
uint16_t PasswordFaultMessage(PasswordTextFault fault);
std::string MaskedPassword(std::u16string_view text);

}  // namespace commands
