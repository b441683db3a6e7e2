/*
 * Runs the shared one-line prompts over a single set of buffers in textPrompts. Each prompt fills
 * the caption, label and initial text through SetPrompt and asks the installed PromptDialogs to
 * run. On OK it takes the typed text out of MenuDispatch.PendingCommand, where StringInAccept left
 * it. The login prompt instead exchanges its user name and password through PromptText and
 * PromptPassword. Password text is overwritten with zeros at each handoff, not merely cleared.
 * Without installed dialogs a fallback reports no template, so every prompt fails like a cancel.
 */
#include "ui/text_prompts.h"

#include <algorithm>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/messages.h"
#include "console/text/utf8.h"
#include "ui/menus/menu_dispatcher.h"

namespace platform {
namespace {

class NoPromptDialogs final : public PromptDialogs {
  public:
    // Through this fallback every prompt fails like a cancel, and since the menu holds no item,
    // HostNamePrompt refuses too.
    int StringIn(bool) override { return ui::kPromptNoTemplate; }
    int LoginPassword() override { return ui::kPromptNoTemplate; }
    bool OwnMenuHoldsItem(uint16_t) override { return false; }
};

PromptDialogs* installedDialogs = nullptr;

}  // namespace

void SetPromptDialogs(PromptDialogs* dialogs) {
    installedDialogs = dialogs;
}

PromptDialogs& CurrentPromptDialogs() {
    static NoPromptDialogs fallback;
    return installedDialogs ? *installedDialogs : fallback;
}

}  // namespace platform

namespace ui {

TextPromptUnit textPrompts;

namespace {

constexpr uint16_t kMsgHostNameLabel = 323;
constexpr uint16_t kMsgHostNameCaption = 324;
constexpr uint16_t kMsgSocksHostLabel = 325;
constexpr uint16_t kMsgSocksHostCaption = 326;
constexpr uint16_t kMsgUsernameCaption = 365;
constexpr uint16_t kMsgUsernameLabel = 366;
constexpr uint16_t kMsgPasswordCaption = 367;
constexpr uint16_t kMsgPasswordLabel = 368;
constexpr uint16_t kMenuItemHostName = 591;
constexpr uint16_t kMsgRawPortCaption = 369;
constexpr uint16_t kMsgRawPortLabel = 370;
constexpr uint16_t kMsgAuxPortCaption = 371;
constexpr uint16_t kMsgAuxPortLabel = 372;

std::string Cut(std::string_view text, size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

std::string Ansi(std::u16string_view text) {
    return platform::WideToBytes(platform::kAnsiCodePage, text);
}

// textMax: what the initial text's own field holds, when it is a stored value.
void SetPrompt(std::string_view caption, std::string_view label, std::string_view initial,
               size_t textMax = kPromptTextMax) {
    textPrompts.PromptText = Cut(initial, textMax);
    // Never lowers the limit below kPromptTypedMax: a field holding 255 raises it to 255, while a
    // shorter one keeps 250.
    textPrompts.PromptTypedMax = std::max(kPromptTypedMax, textMax);
    textPrompts.PromptLabel = Cut(label, kPromptLabelMax);
    textPrompts.PromptCaption = Cut(caption, kPromptCaptionMax);
    textPrompts.PromptPrefix.clear();
}

// Runs "STRINGIN" or "PASSWORD"; on OK the typed text is taken out of PendingCommand.
bool RunStringIn(bool password, std::string& typed) {
    const int result = platform::CurrentPromptDialogs().StringIn(password);
    // The raised limit lasts for one run only and goes back to the default whatever the result.
    textPrompts.PromptTypedMax = kPromptTypedMax;
    if (result != kPromptOk) {
        // Any result but OK, no template included, clears whatever the dialog may have left there.
        MenuDispatch.PendingCommand.clear();
        return false;
    }
    typed = MenuDispatch.PendingCommand;
    // The password's copy in PendingCommand is zeroed, not only cleared, so afterwards only typed
    // holds it.
    if (password)
        WipeText(MenuDispatch.PendingCommand);
    else
        MenuDispatch.PendingCommand.clear();
    return true;
}

bool EditSettingsText(commands::PString<255>& field, uint16_t label, uint16_t caption) {
    SetPrompt(console::GetMessageText(caption, false), console::GetMessageText(label, false),
              field.View(), field.Capacity);
    std::string typed;
    if (!RunStringIn(false, typed)) return false;
    field = typed;
    return true;
}

}  // namespace

void ResetTextPrompts() {
    WipeText(textPrompts.PromptPassword);
    textPrompts = TextPromptUnit{};
}

void WipeText(std::string& text) {
    // Writing through a volatile pointer keeps each zero store as a real write, so it is not
    // dropped as dead before clear.
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

namespace {

// Where text is cut to at most max bytes; UTF-8 text between characters, since a piece of one
// would read as other characters.
size_t CutPoint(std::string_view text, size_t max) {
    size_t keep = std::min(text.size(), max);
    // Only in UTF-8 mode and only when a cut happens: the cut steps back over continuation bytes.
    // For "ab" followed by a two-byte character and a max of 3, keep starts at 3, lands on the
    // second byte and steps back to 2.
    if (textPrompts.PromptUtf8 && keep < text.size())
        while (keep > 0 && (static_cast<uint8_t>(text[keep]) & 0xC0) == 0x80) --keep;
    return keep;
}

}  // namespace

void StringInAccept(std::string_view typed) {
    std::string command = textPrompts.PromptPrefix;
    // The whole typed text is compared, before any cut.
    textPrompts.PromptTypedUnchanged = typed == textPrompts.PromptText;
    // The prefix goes in uncut, then the typed text up to PromptTypedMax, and the sum is cut to
    // kPendingCommandMax between characters; the old command is zeroed first because it may have
    // held a password.
    command += typed.substr(0, CutPoint(typed, textPrompts.PromptTypedMax));
    WipeText(MenuDispatch.PendingCommand);
    MenuDispatch.PendingCommand = Cut(command, CutPoint(command, kPendingCommandMax));
    WipeText(command);
}

void LoginPasswordAccept(std::string_view user, std::string_view password) {
    textPrompts.PromptText = console::CutUtf8(std::string(user), kPromptTextMax);
    WipeText(textPrompts.PromptPassword);
    textPrompts.PromptPassword = console::CutUtf8(std::string(password), kPromptPasswordMax);
}

bool LoginPasswordOkEnabled(std::string_view user, std::string_view password) {
    return !user.empty() && !password.empty();
}

bool LoginPasswordFocusesPassword(bool userEditable, std::string_view user) {
    return !userEditable || !user.empty();
}

bool StringInputPrompt(std::u16string_view caption, std::u16string_view label,
                       std::u16string& result, std::u16string_view initial) {
    SetPrompt(Ansi(caption), Ansi(label), Ansi(initial));
    std::string typed;
    if (!RunStringIn(false, typed)) return false;
    result = platform::BytesToWide(platform::kAnsiCodePage, typed, 0);
    return true;
}

void UsernamePrompt(std::string& name) {
    SetPrompt(console::GetMessageText(kMsgUsernameCaption, false),
              console::GetMessageText(kMsgUsernameLabel, false), {});
    std::string typed;
    // A cancel gives an empty name, the same as an empty entry.
    name = RunStringIn(false, typed) ? typed : std::string();
}

bool PasswordPrompt(std::string& password) {
    SetPrompt(console::GetMessageText(kMsgPasswordCaption, false),
              console::GetMessageText(kMsgPasswordLabel, false), {});
    std::string typed;
    // The old password is wiped even when the prompt is then cancelled, so a cancel hands back an
    // empty one.
    WipeText(password);
    const bool confirmed = RunStringIn(true, typed);
    if (confirmed) password = typed;
    // After the copy into password, typed's bytes are zeroed, so password holds the only copy left
    // here.
    WipeText(typed);
    return confirmed;
}

bool LoginPasswordPrompt(std::string_view host, bool userEditable, std::string& user,
                         size_t userMax, std::string& password, size_t passwordMax, bool codePage) {
    textPrompts.PromptText = console::CutUtf8(user, kPromptTextMax);
    WipeText(textPrompts.PromptPassword);
    textPrompts.PromptPassword = console::CutUtf8(password, kPromptPasswordMax);
    textPrompts.NoticeText = std::string(host);
    textPrompts.PromptUserEditable = userEditable;
    textPrompts.LoginCodePage = codePage;
    bool confirmed = platform::CurrentPromptDialogs().LoginPassword() == kPromptOk;
    // The code-page check applies to this one run and is switched off whatever the result.
    textPrompts.LoginCodePage = false;
    if (confirmed) {
        // A user name that cannot be edited is never written back, even on OK.
        if (userEditable) user = console::CutUtf8(textPrompts.PromptText, userMax);
        WipeText(password);
        password = console::CutUtf8(textPrompts.PromptPassword, passwordMax);
    }
    // The shared buffer loses the password after OK and after Cancel alike.
    WipeText(textPrompts.PromptPassword);
    return confirmed;
}

bool HostNamePrompt() {
    // The reduced menu of kiosk mode has no Host name item, and then the host stays as it is.
    if (!platform::CurrentPromptDialogs().OwnMenuHoldsItem(kMenuItemHostName)) return false;
    return EditSettingsText(commands::Settings.HostName, kMsgHostNameLabel, kMsgHostNameCaption);
}

bool SocksHostPrompt() {
    return EditSettingsText(commands::Settings.SocksHost, kMsgSocksHostLabel, kMsgSocksHostCaption);
}

PortPromptHooks NullPortPromptHooks() {
    PortPromptHooks h{};
    h.RawPrinterPort = [] { return std::string(); };
    h.ConfigureSerialPort = [](std::string_view, commands::PortParams&) { return false; };
    return h;
}
PortPromptHooks PortPrompt = NullPortPromptHooks();

bool AskPortName(commands::PortParams& params, commands::PString<255>& name, bool aux) {
    SetPrompt(console::GetMessageText(aux ? kMsgAuxPortCaption : kMsgRawPortCaption, false),
              console::GetMessageText(aux ? kMsgAuxPortLabel : kMsgRawPortLabel, false),
              name.View(), name.Capacity);
    std::string typed;
    // Cancel returns true and changes neither name nor params.
    if (!RunStringIn(false, typed)) return true;
    // name is stored before the port is resolved, so it stays changed even when the raw printer
    // then resolves to no port and the call fails.
    name = std::string_view(typed).substr(0, 255);
    // The AUX prompt uses the typed name itself, while the raw printer asks the hook, whose null
    // default returns empty and so fails.
    const std::string port = aux ? name.Str() : PortPrompt.RawPrinterPort();
    if (port.empty()) return false;
    // A port of at least four characters that starts with COM in any case, such as "com1", gets
    // the serial dialog; it edits a copy, and params changes only when the dialog is confirmed.
    if (port.size() >= 4 && (port[0] | 0x20) == 'c' && (port[1] | 0x20) == 'o' &&
        (port[2] | 0x20) == 'm') {
        commands::PortParams edited = params;
        if (PortPrompt.ConfigureSerialPort(port, edited)) params = edited;
    }
    return true;
}

}  // namespace ui
