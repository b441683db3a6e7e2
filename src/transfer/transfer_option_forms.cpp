/*
 * Moves transfer options between the shared Options record and the option dialogs' forms. Each
 * Load function turns the current options into form values: numbers become decimal text, and list
 * choices become indices that are clamped to their list. Each Store function reads a form back and
 * writes every accepted value to Options, and most of them also to commands::Settings. Text that
 * is not a number, or is out of range, and a bad index keep the option's previous value, so
 * Options must already hold valid values before a Store. ConfigureFormFor picks the
 * protocol-specific form, and the item lists' sizes bound the stored indices.
 */
#include "transfer/transfer_option_forms.h"

#include <optional>

#include "commands/settings_record.h"
#include "console/download_folder.h"
#include "console/text_helpers.h"
#include "transfer/transfer_front_end.h"

namespace transfer {

namespace {

std::string Decimal(int64_t value) {
    return std::to_string(value);
}

// Empty or non-numeric text, or a number outside Low..High inclusive, returns old unchanged; for
// example "300" against a range of 0..255 keeps old. The final T(*value) has no further check, so
// the range passed in is what keeps the value within T.
template <typename T>
T NumberOr(const std::string& text, T old, NumberRange range) {
    const std::optional<uint32_t> value = console::UnsignedNumber(text);
    if (!value || *value < range.Low || *value > range.High) return old;
    return T(*value);
}

// Keeps old for -1 (nothing selected) or any index at or past count; for example index 3 with
// count 3 returns old.
int ListIndex(int index, int count, int old) {
    return index >= 0 && index < count ? index : old;
}

}  // namespace

// All six XModem and YModem variants share one form; kNoProtocol and any number outside the enum
// give ProtocolForm::None.
ProtocolForm ConfigureFormFor(int protocolIndex) {
    switch (protocolIndex) {
        case kProtoAscii:
            return ProtocolForm::Ascii;
        case kProtoKermit:
            return ProtocolForm::Kermit;
        case kProtoXmodem:
        case kProtoXmodemCrc:
        case kProtoXmodem1K:
        case kProtoXmodem1KG:
        case kProtoYmodem:
        case kProtoYmodemG:
            return ProtocolForm::XyModem;
        case kProtoZmodem:
            return ProtocolForm::Zmodem;
        default:
            return ProtocolForm::None;
    }
}

ProtocolOptionsForm LoadProtocolOptionsForm(uint8_t protocolNumber) {
    const TransferOptions& o = Options;
    ProtocolOptionsForm f;
    f.IncludeDirectory = o.OptIncludeDir;
    f.AskAs = o.OptAskAs;
    // ProtocolListItems is ordered by protocol number, so the number is used directly as the
    // index; a number past the list shows item 0, "No protocol".
    f.ProtocolIndex = protocolNumber < ProtocolListItems().size() ? protocolNumber : 0;
    f.HandshakeRetry = Decimal(o.OptHandshakeRetry);
    f.UpcaseFileNames = o.OptUpcaseNames;
    f.Debug = o.OptDebugLog;
    f.DebugFileName = o.OptLogFileName;
    f.DestinationDir = o.OptDownloadDir;
    // The box is read from the stored Settings lock, not from OptDirLocked, so that it matches the
    // test in StoreProtocolOptionsForm.
    f.LockDirectory = commands::Settings.DownloadLock == 2;
    // OptWriteFail indexes WriteFailItems; a value past its four items is shown as item 0.
    f.WriteFailAction = o.OptWriteFail < WriteFailItems().size() ? o.OptWriteFail : 0;
    f.FinishWait = Decimal(o.OptFinishWait);
    return f;
}

void StoreProtocolOptionsForm(const ProtocolOptionsForm& f) {
    TransferOptions& o = Options;
    commands::SettingsRecord& s = commands::Settings;
    o.OptIncludeDir = f.IncludeDirectory;
    s.XferIncludeDir = f.IncludeDirectory;
    o.OptAskAs = f.AskAs;
    s.XferAskAs = f.AskAs;
    // The handshake retry and, below, the log file name are set only in Options here; no Settings
    // field is written for either.
    o.OptHandshakeRetry =
        NumberOr(f.HandshakeRetry, o.OptHandshakeRetry, form_ranges::HandshakeRetry);
    o.OptUpcaseNames = f.UpcaseFileNames;
    s.XferUpcaseNames = f.UpcaseFileNames;
    o.OptDebugLog = f.Debug;
    s.XferDebug = f.Debug;
    o.OptLogFileName = f.DebugFileName;
    // The settings hold at most 255 characters; a longer folder is refused
    // rather than cut to another folder's name, and so is a folder the
    // program loads from. The folder is kept full.
    std::string folder = f.DestinationDir;
    // When the folder is refused, OptDownloadDir and Settings.DownloadDir both keep their previous
    // folder.
    if (console::AcceptDownloadFolder(folder, nullptr) && folder.size() <= 255) {
        o.OptDownloadDir = folder;
        s.DownloadDir = folder;
    }
    // The box shows only a lock of 2; one left as it was shown keeps the stored lock, so that a
    // lock of 1 (names without a folder go into the download folder) survives an OK.
    if (f.LockDirectory != (s.DownloadLock == 2)) s.DownloadLock = f.LockDirectory ? 2 : 0;
    // This is derived from the stored lock after the update, so a lock of 1 leaves OptDirLocked
    // false.
    o.OptDirLocked = s.DownloadLock == 2;
    o.OptWriteFail =
        uint8_t(ListIndex(f.WriteFailAction, int(WriteFailItems().size()), o.OptWriteFail));
    s.XferWriteFailAction.Set(o.OptWriteFail);
    o.OptFinishWait = NumberOr(f.FinishWait, o.OptFinishWait, form_ranges::FinishWait);
    s.XferFinishWait.SetSigned(o.OptFinishWait);
}

XyOptionsForm LoadXyOptionsForm() {
    return {Decimal(Options.OptXYBlockWait)};
}

void StoreXyOptionsForm(const XyOptionsForm& f) {
    Options.OptXYBlockWait =
        NumberOr(f.BlockWait, Options.OptXYBlockWait, form_ranges::XyBlockWait);
    commands::Settings.XYBlockWait.SetSigned(Options.OptXYBlockWait);
}

ZmodemOptionsForm LoadZmodemOptionsForm() {
    const TransferOptions& o = Options;
    ZmodemOptionsForm f;
    f.FileOption =
        o.OptZmodemFileOption < ZmodemFileOptionItems().size() ? o.OptZmodemFileOption : 0;
    f.FinishRetry = Decimal(o.OptZmodemFinishRetry);
    f.OptionOverride = o.OptZmodemOverride;
    f.Recover = o.OptZmodemRecover;
    f.SkipNoFile = o.OptZmodemSkipNoFile;
    f.AutoReceive = o.OptZmodemAutoReceive;
    f.UseWindows = o.OptZmodemUseWindows;
    f.WindowSize = Decimal(o.OptZmodemWindowSize);
    return f;
}

void StoreZmodemOptionsForm(const ZmodemOptionsForm& f) {
    TransferOptions& o = Options;
    commands::SettingsRecord& s = commands::Settings;
    // ListIndex runs before the cast to uint8_t, so the stored index is always within
    // ZmodemFileOptionItems or the old value.
    o.OptZmodemFileOption = uint8_t(
        ListIndex(f.FileOption, int(ZmodemFileOptionItems().size()), o.OptZmodemFileOption));
    s.ZmodemFileOption.Set(o.OptZmodemFileOption);
    o.OptZmodemFinishRetry =
        NumberOr(f.FinishRetry, o.OptZmodemFinishRetry, form_ranges::ZmodemFinishRetry);
    s.ZmodemFinishRetry.SetSigned(o.OptZmodemFinishRetry);
    o.OptZmodemOverride = f.OptionOverride;
    s.ZmodemOptionOverride = f.OptionOverride;
    o.OptZmodemRecover = f.Recover;
    s.ZmodemRecover = f.Recover;
    o.OptZmodemSkipNoFile = f.SkipNoFile;
    s.ZmodemSkipNoFile = f.SkipNoFile;
    o.OptZmodemAutoReceive = f.AutoReceive;
    s.ZmodemAutoReceive = f.AutoReceive;
    o.OptZmodemUseWindows = f.UseWindows;
    s.ZmodemUseWindows = f.UseWindows;
    o.OptZmodemWindowSize =
        NumberOr(f.WindowSize, o.OptZmodemWindowSize, form_ranges::ZmodemWindowSize);
    s.ZmodemWindowSize.SetSigned(o.OptZmodemWindowSize);
}

AsciiOptionsForm LoadAsciiOptionsForm() {
    const TransferOptions& o = Options;
    AsciiOptionsForm f;
    f.CharDelay = Decimal(o.OptAsciiCharDelay);
    f.LineDelay = Decimal(o.OptAsciiLineDelay);
    // The CR and LF modes have three choices, 0 to 2; any other stored value is shown as 0, and
    // StoreAsciiOptionsForm accepts only indices below 3.
    f.CRMode = o.OptAsciiCRMode <= 2 ? o.OptAsciiCRMode : 0;
    f.LFMode = o.OptAsciiLFMode <= 2 ? o.OptAsciiLFMode : 0;
    f.EolChar = Decimal(o.OptAsciiEol);
    f.StopOnCtrlZ = o.OptAsciiSuppressCtrlZ;
    return f;
}

void StoreAsciiOptionsForm(const AsciiOptionsForm& f) {
    TransferOptions& o = Options;
    commands::SettingsRecord& s = commands::Settings;
    o.OptAsciiCharDelay = NumberOr(f.CharDelay, o.OptAsciiCharDelay, form_ranges::AsciiDelay);
    s.AsciiCharDelay.Set(uint16_t(o.OptAsciiCharDelay));
    o.OptAsciiLineDelay = NumberOr(f.LineDelay, o.OptAsciiLineDelay, form_ranges::AsciiDelay);
    s.AsciiLineDelay.Set(uint16_t(o.OptAsciiLineDelay));
    o.OptAsciiCRMode = uint8_t(ListIndex(f.CRMode, 3, o.OptAsciiCRMode));
    s.AsciiCRTranslation.Set(o.OptAsciiCRMode);
    o.OptAsciiLFMode = uint8_t(ListIndex(f.LFMode, 3, o.OptAsciiLFMode));
    s.AsciiLFTranslation.Set(o.OptAsciiLFMode);
    // The end-of-line character is typed as its decimal code, so "13" stores carriage return; text
    // outside the CharCode range keeps the old character.
    o.OptAsciiEol = NumberOr(f.EolChar, o.OptAsciiEol, form_ranges::CharCode);
    s.AsciiEolChar = o.OptAsciiEol;
    o.OptAsciiSuppressCtrlZ = f.StopOnCtrlZ;
    s.AsciiSuppressCtrlZ = f.StopOnCtrlZ;
}

KermitOptionsForm LoadKermitOptionsForm() {
    const TransferOptions& o = Options;
    KermitOptionsForm f;
    // Block check types 1, 2 and 5 map to choices 0, 1 and 2; any other type gives -1 (nothing
    // selected), which StoreKermitOptionsForm leaves as the old type.
    f.CheckIndex = o.OptKermitCheck == 1   ? 0
                   : o.OptKermitCheck == 2 ? 1
                   : o.OptKermitCheck == 5 ? 2
                                           : -1;
    f.PadCount = Decimal(o.OptKermitPadCount);
    // The prefix and pad characters appear as decimal codes; for example the default control
    // prefix '#' shows as "35".
    f.PadChar = Decimal(o.OptKermitPadChar);
    f.HighbitPrefix = Decimal(o.OptKermitHighbitPrefix);
    f.RepeatPrefix = Decimal(o.OptKermitRepeatPrefix);
    f.ControlPrefix = Decimal(o.OptKermitCtlPrefix);
    f.MaxLen = Decimal(o.OptKermitMaxLen);
    f.Terminator = Decimal(o.OptKermitTerminator);
    f.UseWindows = o.OptKermitUseWindows;
    f.Windows = Decimal(o.OptKermitWindows);
    f.AutoReceive = o.OptKermitAutoReceive;
    return f;
}

void StoreKermitOptionsForm(const KermitOptionsForm& f) {
    TransferOptions& o = Options;
    commands::SettingsRecord& s = commands::Settings;
    static constexpr uint8_t kChecks[] = {1, 2, 5};
    // This is the inverse of the mapping in LoadKermitOptionsForm, so choice 2 stores type 5; with
    // -1 or an index past 2, the old type is written back to Settings unchanged.
    if (f.CheckIndex >= 0 && f.CheckIndex < 3) o.OptKermitCheck = kChecks[f.CheckIndex];
    s.KermitBlockCheck.Set(o.OptKermitCheck);
    o.OptKermitPadCount = NumberOr(f.PadCount, o.OptKermitPadCount, form_ranges::KermitPadCount);
    s.KermitPadCount.SetSigned(o.OptKermitPadCount);
    o.OptKermitPadChar = NumberOr(f.PadChar, o.OptKermitPadChar, form_ranges::CharCode);
    s.KermitPadChar = o.OptKermitPadChar;
    o.OptKermitHighbitPrefix =
        NumberOr(f.HighbitPrefix, o.OptKermitHighbitPrefix, form_ranges::CharCode);
    s.KermitHighbitPrefix = o.OptKermitHighbitPrefix;
    o.OptKermitRepeatPrefix =
        NumberOr(f.RepeatPrefix, o.OptKermitRepeatPrefix, form_ranges::CharCode);
    s.KermitRepeatPrefix = o.OptKermitRepeatPrefix;
    o.OptKermitCtlPrefix = NumberOr(f.ControlPrefix, o.OptKermitCtlPrefix, form_ranges::CharCode);
    s.KermitCtlPrefix = o.OptKermitCtlPrefix;
    o.OptKermitMaxLen = NumberOr(f.MaxLen, o.OptKermitMaxLen, form_ranges::KermitMaxLen);
    s.KermitMaxLen.SetSigned(o.OptKermitMaxLen);
    o.OptKermitTerminator = NumberOr(f.Terminator, o.OptKermitTerminator, form_ranges::CharCode);
    s.KermitTerminator = o.OptKermitTerminator;
    o.OptKermitUseWindows = f.UseWindows;
    s.KermitUseWindows = f.UseWindows;
    o.OptKermitWindows = NumberOr(f.Windows, o.OptKermitWindows, form_ranges::KermitWindows);
    s.KermitWindows.SetSigned(o.OptKermitWindows);
    o.OptKermitAutoReceive = f.AutoReceive;
    s.KermitAutoReceive = f.AutoReceive;
}

// Makes a folder end in a backslash: "C:\dl" becomes "C:\dl\". A name that ends in ':' or '\' is
// left alone, so "C:" keeps naming the drive's current folder. A closing quote is set aside and
// put back after, so "\"C:\dl\"" becomes "\"C:\dl\\\"".
std::string DirectoryWithSlash(std::string_view directory) {
    std::string text(directory);
    const bool quoted = !text.empty() && text.back() == '"';
    if (quoted) text.pop_back();
    // No folder at all stays none rather than becoming the drive's root.
    if (!text.empty() && text.back() != ':' && text.back() != '\\') text += '\\';
    if (quoted) text += '"';
    return text;
}

const std::vector<std::string>& ProtocolListItems() {
    static const std::vector<std::string> items = {"No protocol", "Ascii",    "Kermit",    "XModem",
                                                   "XModemCRC",   "XModem1K", "XModem1KG", "YModem",
                                                   "YModemG",     "ZModem"};
    return items;
}

// The position in this list is the OptWriteFail value, which is also what
// Settings.XferWriteFailAction stores.
const std::vector<std::string>& WriteFailItems() {
    static const std::vector<std::string> items = {"Fail the attempt", "Rename the existing file",
                                                   "Overwrite the existing file", "Resume"};
    return items;
}

// The position in this list is the OptZmodemFileOption value, so the order must stay as it is; the
// list's size also bounds the index that is stored.
const std::vector<std::string>& ZmodemFileOptionItems() {
    static const std::vector<std::string> items = {"No options",
                                                   "Transfer if new, newer or longer",
                                                   "Transfer if newer",
                                                   "Transfer if new, append if already exists ",
                                                   "Transfer regardless",
                                                   "Transfer if new or newer",
                                                   "Transfer if new or different date or length",
                                                   "Transfer only if new"};
    return items;
}

}  // namespace transfer
