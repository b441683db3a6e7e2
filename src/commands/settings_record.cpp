/*
 * Builds the compiled-in default record at compile time, holds the live Settings, and keeps a
 * second record of the user's own settings apart from what the host changes. A table of field
 * spans covers the whole record, and TakeUsersChanges uses it to copy into the user's record only
 * those units that differ between the live record and the snapshot the host's last turn left. Host
 * turns nest by a depth counter. Begin and resume copy the screen's colour map into the record and
 * credit pending changes to the user; end and suspend take the live record as the new snapshot.
 * UserSettings and TakeAsUsers take in changes only outside a turn.
 */
#include "commands/settings_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "commands/host_command_origin.h"
#include "commands/startup_services.h"

namespace commands {

namespace {

// Stores four signed words in order; the window rectangles pass -32768 for every slot.
constexpr void SetWords(std::array<Le16, 4>& words, int16_t a, int16_t b, int16_t c, int16_t d) {
    words[0].SetSigned(a);
    words[1].SetSigned(b);
    words[2].SetSigned(c);
    words[3].SetSigned(d);
}

// Nine thousand six hundred baud and 8 data bits; StopBits 0 and Parity 0 are one stop bit and no
// parity in PortParams' codes.
constexpr void SetPortDefaults(PortParams& port) {
    port.BaudRate.Set(9600);
    port.ByteSize = 8;
    port.StopBits = 0;
    port.Parity = 0;
    port.Flags.Set(0x2315);
}

// Same packing as the Palette field; for example Rgb(192, 192, 192) = 192 + 49152 + 12582912 =
// 12632256.
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red + 256 * green + 65536 * blue;
}

// The attribute-to-colour table of a fresh record, in both its byte form of
// the first stages and its word form of the last.
constexpr std::array<uint8_t, 16> kDefaultAttrColors = {15, 7, 143, 135, 120, 1,   248, 240,
                                                        9,  1, 137, 129, 121, 113, 249, 241};

// Every byte not set here is 0.
constexpr SettingsRecord MakeDefaultSettings() {
    SettingsRecord r{};

    // First stage, +0 to +3984.
    r.SerialParity = 'e';
    r.SerialDataBits.Set(7);
    r.SerialStopBits.Set(1);
    r.SerialBaud.Set(19200);
    r.BeepMode = 2;
    r.HostType = 7;
    r.FullDuplex = 1;
    r.NoKeyboardLock = 1;
    r.TabFillChar = 32;
    // The tenth entry is 0 here, while the third-stage TabStops below get 81 there.
    r.OldTabStops = {9, 17, 25, 33, 41, 49, 57, 65, 73, 0};
    r.OldAttrColors = kDefaultAttrColors;
    r.TabAsTab = 1;
    r.SerialPort = 1;
    r.PrinterName = "WPRN";
    r.ScreenColumns = 80;
    r.ScrollEnabled = 1;
    r.BackspaceChar = 8;
    r.StatusLine = 1;
    r.BeepPitch.Set(440);
    r.Propagate = 1;
    r.Reserved135 = {0x3B, 0x08};
    r.TerminalType = "VT220";
    r.SerialIrq.Set(4);
    SetWords(r.FontCellSize, 12, 8, 6, 0);
    r.PrintFontSize = Real48::From(12.0);
    r.PrintFontName = "Courier New";
    r.BmpAdjustX.SetSigned(1000);
    r.BmpAdjustY.SetSigned(1000);
    r.AutoConnect = 1;
    r.JumpScroll.Set(100);
    // -32768 in all four words is the "not set" marker, so the system places the window.
    SetWords(r.WindowRect80, -32768, -32768, -32768, -32768);
    r.FlushTimer.Set(5);
    r.CommMethod = 2;
    r.PrinterIsDefault = 1;
    r.ScreenFontName = "Terminal";
    r.PrintWizard = 1;
    r.ScreenFontCharset = 1;
    r.PrintFontCharset = 1;
    r.AllowAccelerators = 1;
    r.TermFlag1702 = 1;
    r.TermFlag1703 = 1;
    r.MouseLeftDouble.Action = 8;
    r.MouseRightClick.Action = 7;
    r.EnvironmentText = "OZMEL=${OZM_PROGRAM}";
    r.RemoteCmd1C = 0;
    r.MainTimerInterval.Set(1);
    r.CtrlRPassthrough = 1;
    r.LoginWizard = 1;
    r.LoginPrompts = "login:|logon:|user:|username:";
    r.PasswordPrompts = "password:";
    r.PromptSeparator = '|';
    r.TermNameSeparator = ';';
    // The mode the default colour tables are written for, and the console's
    // own starting mode.
    r.AttrUnderlineMode = 2;
    r.CtrlXPassthrough = 1;
    r.CaptureCtrlMode = 2;
    r.WindowStyle.Set(0x00CF0000);
    r.InterpretMode = 2;
    SetWords(r.WindowRectWide, -32768, -32768, -32768, -32768);
    r.PrintScreenAsPage = 1;
    r.CodePage.Set(1252);
    r.CharsetKind = kGSetMultinational;
    // 0x10000 is the value the header names as "bytes unchanged" for passthrough printing.
    r.PassthroughCodePage.Set(0x10000);
    r.TermOptions3432.Set(15);
    r.BlockType = 1;
    SetPortDefaults(r.RawPortParams);
    SetPortDefaults(r.AuxPortParams);
    r.KeyFlag3971 = 1;
    r.KeyFlag3972 = 1;
    r.PasteUnicode = 1;
    r.KioskFunctions = 1;
    r.SendWindowSize = 1;

    // Second stage, +3985 to +4971.
    r.PrintScreenKey = 1;
    r.PrintOption4244 = 1;
    r.PrintOption4247 = 1;
    r.RawPrintValue.Set(10);
    r.Reserved4252 = {0xC8, 0x00, 0x00, 0x00};
    r.PrintInitFile = "_prtinit.txt";
    r.MiniPages = 1;
    r.PrintOption4715 = 2;

    // Third stage, +4972 to +6861.
    constexpr std::array<uint8_t, 10> tabStops = {9, 17, 25, 33, 41, 49, 57, 65, 73, 81};
    // The ten stops fill only the start of the 250-byte list; entries 10 to 249 stay 0, which
    // marks them as empty.
    for (std::size_t i = 0; i < tabStops.size(); ++i) r.TabStops[i] = tabStops[i];
    r.SrpAuthMode = 1;
    r.SrpEncryptMode = 1;
    constexpr std::array<uint32_t, 16> palette = {
        Rgb(0, 0, 0),       Rgb(0, 0, 128),   Rgb(0, 128, 0),   Rgb(0, 128, 128),
        Rgb(128, 0, 0),     Rgb(128, 0, 128), Rgb(128, 128, 0), Rgb(192, 192, 192),
        Rgb(128, 128, 128), Rgb(0, 0, 255),   Rgb(0, 255, 0),   Rgb(0, 255, 255),
        Rgb(255, 0, 0),     Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(255, 255, 255)};
    for (std::size_t i = 0; i < palette.size(); ++i) r.Palette[i].Set(palette[i]);
    r.TelnetNegotiation = 1;
    r.AllowQuit = 1;
    r.ReviewLines.Set(819);
    r.AutoLoginTimeout.Set(4);
    r.MouseWheelAction = 1;
    r.SshVersion.Set(2);
    r.FontFallbackList = "Auto";
    r.PrintFontFallbackList = "Auto";
    r.ScreenOption6860 = 1;

    // Fourth stage, +6862 to +7219.
    for (std::size_t i = 0; i < kDefaultAttrColors.size(); ++i)
        r.AttrColors[i].Set(kDefaultAttrColors[i]);
    r.GuessLinage = 1;
    r.XferFinishWait.Set(20);
    r.XferWriteFailAction.Set(1);
    r.XYBlockWait.Set(91);
    r.ZmodemFileOption.Set(5);
    r.KermitBlockCheck.Set(1);
    r.KermitMaxLen.Set(80);
    r.KermitPadChar = 32;
    r.KermitTerminator = 13;
    r.KermitCtlPrefix = '#';
    r.KermitHighbitPrefix = 'Y';
    r.KermitRepeatPrefix = '~';
    r.AsciiEolChar = 13;
    return r;
}

// Computed entirely at compile time, which is what lets Settings below be constinit.
constexpr SettingsRecord kDefaultSettings = MakeDefaultSettings();

}  // namespace

// Constant-initialised, so code that runs during static initialisation sees the defaults.
constinit SettingsRecord Settings = kDefaultSettings;

const SettingsRecord& DefaultSettings() {
    return kDefaultSettings;
}

// Afterwards ResetUserSettings makes the user's record and the host snapshot equal to the defaults
// and drops any open turn, so no default counts as a pending user change.
void ResetSettingsToDefaults() {
    Settings = kDefaultSettings;
    ResetUserSettings();
}

namespace {

// One part of the record taken over whole: a field, or one number of an
// array of numbers (a palette entry, a colour pair, a cell size), so that
// the user's change of one entry does not carry the host's change of another.
struct FieldSpan {
    // Byte offset of the field in the record; the table must run in record order.
    uint16_t Offset;
    uint16_t Size;
    // Grain of comparison, dividing Size: Palette has Size 64 and Unit 4, so its 16 entries are
    // compared one by one.
    uint16_t Unit;
};

// Any other type (a name, a Real48, a struct such as PortParams) is one unit, compared and copied
// whole.
template <typename T>
constexpr uint16_t UnitOfField(const T*) {
    return static_cast<uint16_t>(sizeof(T));
}
// Bytes in a row are a name or a list (tab stops, a device block): whole.
template <typename E, std::size_t N>
constexpr uint16_t UnitOfField(const std::array<E, N>*) {
    // OldTabStops, a byte array of 10, gives Unit 10; FontCellSize, four Le16, gives Unit 2.
    return static_cast<uint16_t>(std::is_same_v<E, uint8_t> ? sizeof(std::array<E, N>)
                                                            : sizeof(E));
}

// Each use ends in a comma, so the table is written as F(a) F(b) without separators; the null
// pointer serves only to pick the UnitOfField overload by its type.
#define F(name)                                                                       \
    FieldSpan{static_cast<uint16_t>(offsetof(SettingsRecord, name)),                  \
              static_cast<uint16_t>(sizeof(SettingsRecord::name)),                    \
              UnitOfField(static_cast<const decltype(SettingsRecord::name)*>(nullptr))},
constexpr FieldSpan kFields[] = {
    F(SerialParity) F(SerialDataBits) F(SerialStopBits) F(SerialBaud) F(BeepMode) F(HostType)
    F(BeepIdle) F(Reserved10) F(FullDuplex) F(NoKeyboardLock) F(TabFillChar) F(OldTabStops)
    F(OldKeyFileName) F(OldAttrColors) F(TabAsTab) F(SerialPort) F(AutoLF) F(Gauge) F(PrinterName)
    F(ScreenModeName) F(RtsMode) F(Reserved81) F(ReceiveQuiet) F(ScreenColumns) F(ScrollEnabled)
    F(SyncMode) F(BackspaceChar) F(InsertMode) F(AttrCursor) F(StatusLine) F(BeepPitch)
    F(OldKeyFileName2) F(Propagate) F(Reserved135) F(TerminalType) F(Mode132) F(AsciiCharDelay)
    F(AsciiLineDelay) F(IgnoreNul) F(SerialIrq) F(FontCellSize) F(PrintFontSize) F(PrintFontWidth)
    F(PrintReal186) F(PrintReal192) F(PrintFontName) F(Zoomed80) F(PhoneNumber) F(DialRetryWait)
    F(DialRetryCount) F(BmpAdjustX) F(BmpAdjustY) F(BmpFileName) F(BlockCursor) F(ReconnectMode)
    F(HostName) F(AutoConnect) F(JumpScroll) F(TermNameList) F(Zoomed132) F(WindowTitle)
    F(TrackWindow) F(WindowRect80) F(KermitAutoReceive) F(FlushTimer) F(CommMethod)
    F(PrinterIsDefault) F(PrinterDevice) F(PrinterDevMode) F(PrintToFile) F(PrintLevel)
    F(CharsetMode) F(ScreenFontName) F(PrintWizard) F(ScreenFontCharset) F(PrintFontCharset)
    F(SocksHost) F(AllowAccelerators) F(BmpCellRect) F(BmpViewRect) F(TermFlag1702) F(TermFlag1703)
    F(AnswerBack) F(UpperCaseKeys) F(ScrollLockKey) F(ZmodemAutoReceive) F(MouseLeftDouble)
    F(MouseLeftClick) F(MouseRightDouble) F(MouseRightClick) F(EnvironmentText) F(RemoteCmd11)
    F(RemoteCmd1C) F(SingleInstance) F(InactivityTimeout) F(Password) F(UserName) F(AutoShowGif)
    F(DownloadLock) F(DownloadDir) F(Reserved2781) F(MainTimerInterval) F(CtrlRPassthrough)
    F(LoginWizard) F(LoginPrompts) F(PasswordPrompts) F(PromptSeparator) F(TermNameSeparator)
    F(AttrUnderlineMode) F(CtrlXPassthrough) F(PrinterSetupBlock) F(CaptureCtrlMode) F(WindowStyle)
    F(Reserved3407) F(InterpretMode) F(WindowRectWide) F(SplashSeconds) F(PrintScreenAsPage)
    F(VariableFonts) F(CodePage) F(CharsetKind) F(PassthroughCodePage) F(SaveMode) F(EuroChar)
    F(TermOptions3432) F(BlockType) F(PassthroughCharset) F(RawPortParams) F(RawPortName)
    F(AuxPortParams) F(AuxPortName) F(AuxEnabled) F(KeyFlag3971) F(KeyFlag3972) F(PasteUnicode)
    F(KioskFunctions) F(SocketKeepAlive) F(FontOption) F(PrintFontBold) F(BidiOptions)
    F(RightToLeft) F(SendWindowSize) F(ModemName) F(PrintScreenKey) F(NumLockProgrammable)
    F(BmpMode) F(PrintOption4244) F(DebugPrinting) F(NiceMargins) F(PrintOption4247)
    F(RawPrintValue) F(Reserved4252) F(TapiBlock) F(StartupKey) F(PrintInitFile) F(MiniPages)
    F(PrintOption4715) F(SpoolerPrinter) F(LanguageId) F(TabStops) F(KeyFileName) F(PrintMacroKey)
    F(SrpAuthMode) F(SrpEncryptMode) F(Palette) F(TelnetNegotiation) F(PrintFileName) F(AuxDebug)
    F(AllowQuit) F(TelnetBinary) F(PasteOneLine) F(ReviewLines) F(OutputFileCharset)
    F(AutoLoginTimeout) F(MouseWheelAction) F(SshVersion) F(SshCompression) F(SshCipher)
    F(SshSha1Key16) F(OldScoAnsi) F(FontFallbackList) F(PrintFontFallbackList) F(KeepAliveSeconds)
    F(MouseMiddleDouble) F(MouseMiddleClick) F(CharsetFile) F(PassthroughCharsetFile)
    F(ScreenOption6860) F(PrintOption6861) F(AttrColors) F(GuessLinage) F(CommDebug)
    F(PageAttrColors) F(Reserved7152) F(PrintPreview) F(XferDebug) F(XferIncludeDir) F(XferAskAs)
    F(XferFinishWait) F(XferWriteFailAction) F(XferUpcaseNames) F(XYBlockWait)
    F(ZmodemOptionOverride) F(ZmodemSkipNoFile) F(ZmodemFileOption) F(ZmodemRecover)
    F(ZmodemOption7177) F(KermitBlockCheck) F(KermitMaxLen) F(KermitPadCount) F(KermitPadChar)
    F(KermitTerminator) F(KermitCtlPrefix) F(KermitHighbitPrefix) F(KermitRepeatPrefix)
    F(KermitUseWindows) F(KermitWindows) F(AsciiEolChar) F(AsciiCRTranslation)
    F(AsciiLFTranslation) F(AsciiSuppressCtrlZ) F(ZmodemFinishRetry) F(PrintAutoOrientation)
    F(ZmodemUseWindows) F(ZmodemWindowSize)
};
#undef F

// The table covers the record, every field once, in order.
constexpr bool FieldsCoverTheRecord() {
    // Each span must start where the last ended and hold a whole number of units. A field added to
    // the struct but left out of the table moves every later offset or shortens the sum, so the
    // static_assert fails.
    std::size_t at = 0;
    for (const FieldSpan& f : kFields) {
        if (f.Offset != at || f.Size == 0 || f.Unit == 0 || f.Size % f.Unit != 0) return false;
        at += f.Size;
    }
    return at == sizeof(SettingsRecord);
}
static_assert(FieldsCoverTheRecord());

struct UserSettingsState {
    // Both records start as the compiled-in defaults.
    SettingsRecord User = DefaultSettings();
    // The live record as the host's last turn left it.
    SettingsRecord AfterHost = DefaultSettings();
    // Count of open BeginHostTurn calls; only the step from 0 and the step back to 0 act.
    int HostDepth = 0;
};
UserSettingsState& State() {
    // Built on first use rather than at a fixed point of static initialisation.
    static UserSettingsState state;
    return state;
}

const uint8_t* Bytes(const SettingsRecord& r) {
    return reinterpret_cast<const uint8_t*>(&r);
}
uint8_t* Bytes(SettingsRecord& r) {
    return reinterpret_cast<uint8_t*>(&r);
}

// What changed in the live record since the host's last turn is the user's.
void TakeUsersChanges() {
    UserSettingsState& st = State();
    // Whole-record compare first; the per-unit walk runs only when something changed.
    if (std::memcmp(&Settings, &st.AfterHost, sizeof(SettingsRecord)) == 0) return;
    const uint8_t* live = Bytes(Settings);
    const uint8_t* before = Bytes(st.AfterHost);
    uint8_t* user = Bytes(st.User);
    for (const FieldSpan& f : kFields) {
        for (std::size_t at = f.Offset; at < std::size_t{f.Offset} + f.Size; at += f.Unit) {
            // A changed unit is copied whole, so a name in the user's record never mixes bytes of
            // two different values.
            if (std::memcmp(live + at, before + at, f.Unit) != 0)
                std::memcpy(user + at, live + at, f.Unit);
        }
    }
    // Taking the snapshot here keeps the same change from being taken twice.
    st.AfterHost = Settings;
}

}  // namespace

void ResetUserSettings() {
    UserSettingsState& st = State();
    st.User = Settings;
    st.AfterHost = Settings;
    // Depth 0 closes any open turn without its end step.
    st.HostDepth = 0;
}

void CopyColorTablesToSettings() {
    const int page = StartupServices.CurrentScreenPage();
    SettingsRecord& s = Settings;
    // Only pages 1 to 7 use PageAttrColors; page 0, negative or larger numbers go to AttrColors.
    const bool paged = page > 0 && page < 8;
    // A screen with no colour map of its own leaves the record as it is.
    uint16_t map[16];
    for (size_t i = 0; i < 16; ++i)
        map[i] = paged ? s.PageAttrColors[static_cast<size_t>(page) * 16 + i].Get()
                       : s.AttrColors[i].Get();
    StartupServices.ReadColorMap(map);
    if (paged) {
        for (size_t i = 0; i < 16; ++i)
            s.PageAttrColors[static_cast<size_t>(page) * 16 + i].Set(map[i]);
        // AttrColors then holds the first 16 entries, page 0's table.
        std::copy_n(s.PageAttrColors.begin(), 16, s.AttrColors.begin());
    } else {
        for (size_t i = 0; i < 16; ++i) s.AttrColors[i].Set(map[i]);
    }
}

// The screen's colour map is kept outside the record and copied in when it is
// saved: the copy is taken at the turn's edges too, so that the map's changes
// are the user's or the host's by when they were made, as the record's are.
void BeginHostTurn() {
    UserSettingsState& st = State();
    // Post-increment: only the outermost begin acts. The colour map is copied first, so colour
    // changes made outside the turn are in the record before they are credited to the user.
    if (st.HostDepth++ == 0) {
        CopyColorTablesToSettings();
        TakeUsersChanges();
    }
}

void EndHostTurn() {
    UserSettingsState& st = State();
    // An end with no open turn does nothing and the depth never goes negative. Only the outermost
    // end takes the snapshot, after copying the map, so the host's colour changes are never
    // credited to the user later.
    if (st.HostDepth == 0 || --st.HostDepth != 0) return;
    CopyColorTablesToSettings();
    // Read, not written, on the common turn that changed nothing: this runs on every receive pass.
    if (std::memcmp(&Settings, &st.AfterHost, sizeof(SettingsRecord)) != 0) st.AfterHost = Settings;
}

bool InHostTurn() {
    return State().HostDepth > 0;
}

// Returns the depth to hand to ResumeHostTurn, or 0 when no turn is open; ResumeHostTurn(0) then
// does nothing, so the pair stays balanced.
int SuspendHostTurn() {
    UserSettingsState& st = State();
    const int depth = st.HostDepth;
    if (depth == 0) return 0;
    // What the host changed up to here stays the host's.
    CopyColorTablesToSettings();
    st.AfterHost = Settings;
    // With depth 0, changes made until the resume count as the user's, and UserSettings and
    // TakeAsUsers act again.
    st.HostDepth = 0;
    return depth;
}

void ResumeHostTurn(int depth) {
    if (depth == 0) return;
    UserSettingsState& st = State();
    CopyColorTablesToSettings();
    // Credits the changes made while suspended to the user before the depth returns. Otherwise the
    // outermost end's snapshot would absorb them as the host's.
    TakeUsersChanges();
    st.HostDepth = depth;
}

const SettingsRecord& UserSettings() {
    // Inside a turn nothing is taken: changes so far are the host's, and earlier user changes were
    // taken at the turn's begin.
    if (!InHostTurn()) TakeUsersChanges();
    return State().User;
}

void TakeAsUsers(const void* field, std::size_t size) {
    if (InHostTurn()) return;
    const auto at = reinterpret_cast<std::uintptr_t>(field);
    const auto live = reinterpret_cast<std::uintptr_t>(&Settings);
    // Accepts only a span lying wholly inside Settings; the check is written as a difference so at
    // + size cannot overflow. A 2-byte field at offset 7219 gives 7219 > 7218 and is ignored, as
    // is a pointer into a copy of the record.
    if (at < live || size > sizeof(SettingsRecord) || at - live > sizeof(SettingsRecord) - size)
        return;
    // Other pending changes are credited first and the snapshot renewed; then the field's bytes
    // are copied even if they equal the snapshot.
    TakeUsersChanges();
    std::memcpy(Bytes(State().User) + (at - live), field, size);
}

}  // namespace commands
