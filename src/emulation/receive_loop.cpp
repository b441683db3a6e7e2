#include "emulation/receive_loop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/gset_code.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "connections/comm_interface.h"
#include "connections/span_search.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/system_services.h"
#include "console/tick_clock.h"
#include "emulation/graphics/sixel_graphics.h"
#include "emulation/graphics/soft_font_load.h"
#include "emulation/host_ports.h"
#include "emulation/operations/screen_geometry.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/parser/recogniser.h"
#include "emulation/text/charsets.h"
#include "emulation/text/host_char_display.h"
#include "emulation/text/host_text.h"
#include "emulation/text/national_charsets.h"
#include "console/text/utf8.h"
#include "emulation/types/emulator_state.h"

namespace emulation {

using enum commands::GSetCode;

ReceiveLoopState ReceiveLoop;

ReceiveLoopHooks NullReceiveLoopHooks() {
    ReceiveLoopHooks h{};
    // A stopped clock: a pass then ends only when the input runs dry.
    h.Ticks = [] { return int32_t{0}; };
    h.KeyPressed = [] { return false; };
    h.MacroKeyWaiting = [] { return false; };
    h.MacroActive = [] { return false; };
    return h;
}

void ResetReceiveLoop() {
    ReceiveLoop = ReceiveLoopState{};
    ResetSoftFontLoad();
}

namespace {

using commands::Settings;
using console::ConsoleLayer;

constexpr uint8_t kEsc = 0x1B;
// A run is at most a ring line; the console's widest line is 255 cells.
constexpr uint32_t kMaxRun = 256;

int32_t Ticks() {
    return ReceiveLoop.Hooks.Ticks();
}

bool IsC1Control(uint8_t b) {
    return (b >= 0x84 && b <= 0x97) || (b >= 0x9B && b <= 0x9F);
}

uint8_t UpperAscii(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b;
}

// Byte alone is a whole character of the multibyte set (or of no set at all).
bool SingleInMultibyte(uint8_t b) {
    char32_t ch = 0;
    return HostToUnicode(std::span<const uint8_t>(&b, 1), Settings.CodePage.Get(), ch) ==
           kHostNotChar;
}

bool IsPrintable(uint8_t b) {
    if (!SeqBuffer.empty() || b < 0x20 || b == 0x7F) return false;
    if (IsC1Control(b) && !ReceiveLoop.C1AsText) return false;
    if (EmulatorState.GR == kGSetCodePage && !SingleInMultibyte(b)) return false;
    return true;
}

// Compares text with the bytes read last, upper-casing their letters.
bool RingEndsWith(std::string_view text) {
    uint8_t kept[256];
    std::vector<uint8_t> longer;
    uint8_t* last = kept;
    if (text.size() > sizeof kept) {
        longer.resize(text.size());
        last = longer.data();
    }
    const auto count = static_cast<uint32_t>(text.size());
    if (HostIn().History(last, count) != count) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (UpperAscii(last[i]) != static_cast<uint8_t>(text[i])) return false;
    return true;
}

// The stored name or password typed at the host's prompt, in the host's set exactly, as the user
// would type it. One the set cannot spell is not typed, and the user is told: a "?" or a base
// letter would be another user's name. The password is not shown.
bool QueueStoredText(std::string_view stored, bool expand, bool secret) {
    std::string bytes;
    if (!StoredTextToHost(stored, expand, bytes)) {
        const std::u16string text = console::Utf8ToWide(commands::StoredTextUtf8(stored, expand));
        commands::ShowMessage(commands::MessageHostSetCannotSpell,
                              secret ? std::string(text.size(), '*') : console::AnsiFromWide(text));
        return false;
    }
    commands::WipeSecret(bytes);
    // The text goes as sent text goes, which gives a text the set spells exactly these bytes.
    commands::Interpreter.PendingSendText =
        console::Utf8ToWide(commands::StoredTextUtf8(stored, expand)) + u"\r";
    return true;
}

void ServeAutoLogin() {
    auto& r = ReceiveLoop;
    bool loginMatched = false;
    if (r.AutoLoginState == 1 && MatchPromptList(Settings.LoginPrompts.View())) {
        loginMatched = true;
        const bool typed = QueueStoredText(Settings.UserName.View(), true, false);
        r.AutoLoginState = !typed || Settings.Password.Empty() ? 0 : 2;
    }
    if (!loginMatched && r.AutoLoginState != 0 &&
        MatchPromptList(Settings.PasswordPrompts.View())) {
        if (!Settings.Password.Empty()) {
            std::string clear = commands::UnscramblePassword(Settings.Password.View());
            QueueStoredText(clear == "|" ? std::string() : clear, false, true);
            commands::WipeSecret(clear);
        }
        r.AutoLoginState = 0;
    }
}

// The wait-for text has just been received in full.
bool ServeWaitFor(uint8_t b) {
    auto& w = ReceiveLoop.WaitForText;
    if (w.Empty() || UpperAscii(b) != w.text[w.Length() - 1]) return false;
    if (!RingEndsWith(w.View())) return false;
    w.Assign("");
    ReceiveLoop.StatusLineDirty = true;
    return true;
}

void WriteMonitorByte(uint8_t b) {
    if (b >= 0x20 && b <= 0x7E) {
        const int32_t sel = ConsoleLayer.AttrSelection;
        ConsoleLayer.AttrSelection = 0;
        console::WriteCharCtl(b);
        ConsoleLayer.AttrSelection = sel;
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (ConsoleLayer.CursorCol > 77) console::WriteString("\r\n");
    const char text[3] = {kHex[b >> 4], kHex[b & 15], ' '};
    const int32_t sel = ConsoleLayer.AttrSelection;
    ConsoleLayer.AttrSelection = 4;
    console::WriteString(std::string_view(text, 3));
    ConsoleLayer.AttrSelection = sel;
}

// A national replacement set applies to the ASCII text of the plain sets; the
// other sets give those positions characters of their own.
bool ShowsNationalChars(uint8_t b) {
    const uint8_t gl = EmulatorState.GL;
    return Settings.CharsetMode != 0 && b >= 0x20 && b <= 0x7E &&
           (gl == kGSetAscii || gl == kGSetAsciiAlt);
}

// The single-character path; true when the pass is to end.
bool SingleCharacter(uint8_t b) {
    auto& r = ReceiveLoop;
    bool endPass = false;
    // The wait-for and prompt matching read the ring, so they see the byte as sent.
    uint8_t shown = b;
    uint32_t codePage = 1252;
    const bool national = ShowsNationalChars(b);
    if (national)
        codePage = DecodeNationalChars(std::span<uint8_t>(&shown, 1), Settings.CharsetMode);
    // A repeat writes the character as this write shows it: through the sets
    // only where this one goes through them, whichever set is shifted in by
    // then (as for text taken in runs).
    const uint8_t gl = EmulatorState.GL;
    const bool throughSets =
        !national && (shown >= 0x80 || (gl != kGSetAscii && gl != kGSetAsciiAlt));
    if (r.AutoLoginState != 0) ServeAutoLogin();
    if (ServeWaitFor(b)) endPass = true;
    if (!TermExecutor.QuietLine) WriteRepeatedChar(shown, 1, codePage, !national, false);
    r.CaptureRow = ConsoleLayer.CursorRow;
    r.LastGraphicChar = shown;
    r.LastGraphicTranslated = throughSets;
    r.LastGraphicCodePage = codePage;
    return endPass;
}

void CaptureActedBytes(uint8_t b, bool startsAlone, int32_t row, int32_t col);

// A byte that acts (a control, or one of a sequence), the capture told of it.
void ActOnByte(uint8_t b, std::span<const uint8_t> ahead = {}, bool wholeSequence = false) {
    const bool capturing = ConsoleLayer.Capturing;
    const bool startsAlone = SeqBuffer.empty();
    const int32_t row = ConsoleLayer.CursorRow, col = ConsoleLayer.CursorCol;
    ExecuteTermOp(b, ahead, wholeSequence);
    if (capturing) CaptureActedBytes(b, startsAlone, row, col);
}

// A byte that ended a run, or a printable byte off the fast path; true when
// the pass is to end.
bool LeftOver(uint8_t b) {
    if ((IsC1Control(b) && !ReceiveLoop.C1AsText) ||
        (EmulatorState.GR == kGSetCodePage && !SingleInMultibyte(b))) {
        ActOnByte(b);
        return false;
    }
    if ((b >= 0x20 && b <= 0x7E) || b >= 0x80) return SingleCharacter(b);
    ActOnByte(b);
    return false;
}

// Received text is gathered into runs (FastRun, PeekedTextRun) while it is
// written in the current colour with nothing to watch for per character: no
// fields about, the cursor before the last column, no wait-for text and no
// auto-login prompt.
bool RunsWrittenWhole(int32_t columns) {
    const auto& l = ConsoleLayer;
    const auto& r = ReceiveLoop;
    return l.ProtectMode == 0 && l.CursorCol < columns && r.WaitForText.Empty() &&
           r.AutoLoginState == 0 && l.AttrSelection != console::kSelectionInherit;
}

// Writes a gathered run of text (unless the line is being kept quiet), with
// room made in insert mode and the wrap style applied after it.
[[gnu::always_inline]] inline void WriteTextRun(const uint8_t* run, uint32_t length,
                                                uint32_t codePage) {
    auto& r = ReceiveLoop;
    // A line kept quiet shows nothing, but its last character is still the one a repeat
    // repeats, as for text taken a byte at a time.
    r.LastGraphicChar = run[length - 1];
    r.LastGraphicTranslated = false;
    r.LastGraphicCodePage = codePage;
    if (TermExecutor.QuietLine) return;
    if (r.InsertMode)
        console::ShiftRowCells(ConsoleLayer.CursorRow, ConsoleLayer.CursorCol, console::Columns(),
                               static_cast<int32_t>(length));
    console::WriteReceivedText(std::string_view(reinterpret_cast<const char*>(run), length),
                               codePage);
    WrapAfterWrite();
}

// Writes a run of printable ASCII that a peek found whole in the ring (it
// ends at a byte outside the run, and fits before the last column), as the
// receive pass and FastRun would, and takes it; false, with nothing done,
// when the run needs their fuller handling.
bool PeekedTextRun(const uint8_t* head, uint32_t length) {
    auto& r = ReceiveLoop;
    const auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    const int32_t columns = Settings.ScreenColumns;
    if (r.MonitorMode || !AsciiReadAsIn8Bit() || !SeqBuffer.empty() ||
        (e.GL != kGSetAscii && e.GL != kGSetAsciiAlt) || Settings.CharsetMode != 0 ||
        e.SingleShiftPending || !RunsWrittenWhole(columns) ||
        static_cast<int64_t>(length) > columns - l.CursorCol + 1)
        return false;
    TermExecutor.QuietLineEnd = false;
    WriteTextRun(head, length, 1252);
    HostIn().Take(length);
    return true;
}

// WriteRepeatedChar(b, n, 0, true, false) for n bytes b of another set in GL:
// where each would write its character in the next cell inside the line, as
// SetTextWrittenWhole finds, the n characters are written as one run.
void WriteSetChars(uint8_t b, uint32_t n) {
    const auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    const int32_t columns = Settings.ScreenColumns;
    if (n >= 1 && n <= kMaxRun && b < 0x80 && IsPrintable(b) && SeqBuffer.empty() &&
        !e.SingleShiftPending && e.GL != kGSetAscii && e.GL != kGSetAsciiAlt &&
        e.GL != kGSetSixelData && e.GL != kGSetN7900Graphics && !ReceiveLoop.InsertMode &&
        !TermExecutor.QuietLine && !l.StatusMode && !l.DirectWrite && l.ScreenWidth >= columns &&
        RunsWrittenWhole(columns) && static_cast<int64_t>(l.CursorCol) + n <= columns + 1) {
        const char16_t unit = ByteToUnicode(b, e.GL);
        if (unit != 0 && unit != 0xFFFF) {
            char16_t units[kMaxRun];
            std::fill_n(units, n, unit);
            console::WriteSetTextRun(std::u16string_view(units, n));
            WrapAfterWrite();
            return;
        }
    }
    WriteRepeatedChar(b, static_cast<uint8_t>(n), 0, true, false);
}

// Gathers a run starting with b and writes it; returns the byte that ended the
// run (read ahead) or -1.
int FastRun(uint8_t b, int32_t room, std::span<const uint8_t> ahead, bool aheadStopped) {
    auto& r = ReceiveLoop;
    auto& e = EmulatorState;
    uint8_t run[kMaxRun];
    uint32_t length = 0;
    uint32_t codePage = 1252;
    // A single shift covers one character, after which GL returns to G0.
    const bool singleShift = e.SingleShiftPending;
    const uint32_t limit =
        singleShift ? 1 : static_cast<uint32_t>(std::clamp<int32_t>(room, 1, kMaxRun));
    int leftOver = -1;

    // An 8-bit byte inside sixel data goes the single-byte way, whose display
    // ends the picture before showing it.
    if (e.GL == kGSetAscii || e.GL == kGSetAsciiAlt || (b >= 0x9F && e.GL != kGSetSixelData)) {
        if (b >= 0x20 && b <= 0x7E) {
            run[length++] = b;
            // The run is taken straight out of the ring while its bytes are
            // plain data; the readers below take over where they are not.
            bool runOver = false;
            // The bytes the receive pass saw after b are the start of what
            // the first peek below would find.
            if (!ahead.empty() || aheadStopped) {
                const uint32_t n =
                    std::min<uint32_t>(static_cast<uint32_t>(ahead.size()), limit - length);
                if (n > 0) {
                    std::memcpy(run + length, ahead.data(), n);
                    HostIn().Take(n);
                    length += n;
                }
                runOver = aheadStopped && n == ahead.size();
            }
            while (length < limit && !runOver) {
                const uint8_t* head = nullptr;
                const uint32_t n = HostIn().Peek(Settings.IgnoreNul != 0, limit - length,
                                                 {0xFF, 0x20, 0x7E, false}, head, runOver);
                if (n == 0) break;
                std::memcpy(run + length, head, n);
                HostIn().Take(n);
                length += n;
            }
            if (runOver || length >= limit) {
                // Nothing more belongs to this run.
            } else if (Settings.IgnoreNul == 0) {
                while (length < limit) {
                    const uint32_t n = HostIn().ReadRun(run + length, limit - length, 0x20, 0x7E);
                    if (n == 0) break;
                    length += n;
                }
            } else {
                // NULs are dropped, so the run is read byte by byte.
                while (length < limit && HostIn().Ready(0)) {
                    const int next = HostIn().Read(SevenBitReading(), true);
                    if (next == kNoHostByte) break;
                    if (next < 0x20 || next > 0x7E) {
                        leftOver = next;
                        break;
                    }
                    run[length++] = static_cast<uint8_t>(next);
                }
            }
            if (Settings.CharsetMode != 0)
                codePage =
                    DecodeNationalChars(std::span<uint8_t>(run, length), Settings.CharsetMode);
        } else {
            uint8_t mapped = 0;
            if (!GrByteCodePage(b - 0x80, e.GR, mapped, codePage)) return b;
            run[length++] = mapped;
            // Each byte of the N7900 graphics picks its own colour, so it is written alone.
            const uint32_t gather = e.GR == kGSetN7900Graphics ? 1 : limit;
            uint8_t raw[kMaxRun];
            // 0x9F is a control (APC) unless C1 bytes are text, as it is for
            // a byte read alone.
            const uint8_t lowest = r.C1AsText ? 0x9F : 0xA0;
            while (length < gather) {
                const uint32_t n = HostIn().ReadRun(raw, gather - length, lowest, 0xFF);
                if (n == 0) break;
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t cp = 0;
                    GrByteCodePage(raw[i] - 0x80, e.GR, mapped, cp);
                    run[length++] = mapped;
                }
            }
        }
        if (length > 0) WriteTextRun(run, length, codePage);
        if (singleShift && length > 0) ReturnFromSingleShift();
        return leftOver;
    }

    // Another set in GL: identical bytes go out as one repeated character,
    // except after a single shift, which covers one character only.
    uint32_t n = 1;
    if (!singleShift) {
        while (n < limit) {
            const uint32_t got = HostIn().ReadRun(run, limit - n, b, b);
            if (got == 0) break;
            n += got;
        }
    }
    if (!TermExecutor.QuietLine) WriteSetChars(b, n);
    r.LastGraphicChar = b;
    r.LastGraphicTranslated = true;
    r.LastGraphicCodePage = 0;
    return -1;
}

// Whether a character of a UTF-8 run takes its one cell as it is (no filler
// after it, no mark composing with the one before): 0 not known yet, 1 yes,
// 2 no. The answer depends on the double-width settings, so the table is
// kept for the settings it was filled under; text repeats the same few
// characters, each found once instead of by range searches per character.
struct PlainCellTable {
    uint32_t CodePage = 0;
    uint8_t CharsetKind = 0;
    uint8_t Option6860 = 0;
    bool Filled = false;
    std::array<uint8_t, 0x10000> Known{};
};
PlainCellTable plainCells;

[[gnu::noinline]] bool LearnPlainCell(char16_t ch) {
    const bool plain =
        ch != 0xFFFF && !console::NeedsFillerCell(ch) && !(ch >= 0x0300 && IsCombiningMark(ch));
    plainCells.Known[ch] = plain ? 1 : 2;
    return plain;
}

// The table for the settings now in force.
PlainCellTable& PlainCells() {
    auto& t = plainCells;
    const uint32_t codePage = console::CodePageSetting();
    const uint8_t kind = console::CharsetKindSetting();
    const uint8_t option = console::ScreenOption6860Setting();
    if (!t.Filled || t.CodePage != codePage || t.CharsetKind != kind || t.Option6860 != option) {
        t.Known.fill(0);
        t.CodePage = codePage;
        t.CharsetKind = kind;
        t.Option6860 = option;
        t.Filled = true;
    }
    return t;
}

// Plain data the fast pass peeked once and hands out piece by piece, as
// long as the ring's head is still inside it and nothing was flushed.
struct PeekedData {
    const uint8_t* at = nullptr;
    uint32_t left = 0;
    uint32_t flushes = 0;
    bool skipNul = false;
    // The last piece was taken by a text run, which leaves the ring's head
    // right after it, so at is the head without asking.
    bool atHead = false;
};

// UTF-8 text whose characters each take one cell: printable ASCII and whole
// two- and three-byte characters (b, already read, and the bytes waiting
// after it) are written as one run, with what the byte-by-byte path would
// leave behind. False, with nothing done, when b does not start such a run.
// With bTaken false, b is still the ring's head, at d.at, and is taken with the run.
bool Utf8Run(uint8_t b, int32_t room, const PeekedData& d, bool bTaken = true,
             uint32_t* taken = nullptr) {
    auto& r = ReceiveLoop;
    auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    const bool ascii = b >= 0x20 && b <= 0x7E;
    if ((!ascii && !console::IsUtf8BmpLead(b)) || !SeqBuffer.empty() || e.GR != kGSetCodePage ||
        Settings.CodePage.Get() != kCharsetUtf8 || Settings.EuroChar != 0 ||
        (e.GL != kGSetAscii && e.GL != kGSetAsciiAlt) || Settings.CharsetMode != 0 ||
        e.SingleShiftPending || r.InsertMode || TermExecutor.QuietLine || l.StatusMode ||
        l.DirectWrite || l.AttrSelection == console::kSelectionInherit ||
        l.ScreenWidth < Settings.ScreenColumns || SevenBitReading() ||
        !MultibyteCharactersShowPlainly())
        return false;

    constexpr int32_t kMaxChars = 256;
    const int32_t limit = std::clamp<int32_t>(room, 1, kMaxChars);
    // The characters are read where b was peeked when it was taken from
    // there, with the ring's head right after it and nothing flushed: the
    // peeked bytes after it still wait as plain data. Otherwise from a copy
    // of b and the bytes waiting after it.
    uint8_t copied[kMaxChars * 3 + 1];
    const uint8_t* bytes = d.at;
    size_t available = std::min<size_t>(d.left, static_cast<size_t>(limit) * 3 + 1);
    const HostInput::HeadMark& mark = HostIn().Mark();
    if (mark.Base == nullptr || d.left == 0 || mark.Base + *mark.Offset != d.at + (bTaken ? 1 : 0) ||
        *mark.Flushes != d.flushes || d.skipNul != (Settings.IgnoreNul != 0) || d.at[0] != b) {
        // Only a run read where it was peeked leaves b to be taken here.
        if (!bTaken) return false;
        copied[0] = b;
        const uint8_t* head = nullptr;
        bool stopped = false;
        // A control byte ends the characters below, and with them the bytes worth copying.
        const uint32_t waiting =
            HostIn().Peek(Settings.IgnoreNul != 0, static_cast<uint32_t>(limit * 3),
                          {0xFF, 0x20, 0xFF}, head, stopped);
        if (waiting > 0) std::memcpy(copied + 1, head, waiting);
        bytes = copied;
        available = waiting + 1;
    }

    char16_t units[kMaxChars];
    const uint8_t* in = bytes;
    const uint8_t* const inEnd = bytes + available;
    char16_t* out = units;
    char16_t* const outEnd = units + limit;
    const auto& known = PlainCells().Known;
    while (out < outEnd && in < inEnd) {
        const uint8_t c = *in;
        if (static_cast<uint8_t>(c - 0x20) < 0x5F) {
            *out++ = c;
            ++in;
            continue;
        }
        // Whole two- and three-byte characters only, as DecodeUtf8 reads
        // them: the second byte's range leaves out overlong forms (E0) and
        // surrogates (ED).
        char16_t ch = 0;
        uint8_t length = 2;
        if (static_cast<uint8_t>(c - 0xC2) < 0x1E) {
            if (in + 1 >= inEnd || (in[1] & 0xC0) != 0x80) break;
            ch = static_cast<char16_t>((c & 0x1F) << 6 | (in[1] & 0x3F));
        } else {
            if (static_cast<uint8_t>(c - 0xE0) >= 0x10 || in + 2 >= inEnd) break;
            const uint8_t b1 = in[1];
            const uint8_t low = c == 0xE0 ? 0xA0 : 0x80;
            const uint8_t high = c == 0xED ? 0x9F : 0xBF;
            if (b1 < low || b1 > high || (in[2] & 0xC0) != 0x80) break;
            ch = static_cast<char16_t>((c & 0x0F) << 12 | (b1 & 0x3F) << 6 | (in[2] & 0x3F));
            length = 3;
        }
        // A combining mark composes with the character before it on the
        // byte-by-byte path.
        const uint8_t state = known[ch];
        if (state != 1 && (state == 2 || !LearnPlainCell(ch))) break;
        *out++ = ch;
        in += length;
    }
    const auto count = static_cast<int32_t>(out - units);
    const auto at = static_cast<size_t>(in - bytes);
    // The last ASCII character and the last multibyte one, found back from the end: bytes
    // below 0x80 are ASCII characters, the others belong to whole multibyte characters.
    int lastAscii = -1;
    size_t lastAsciiAt = 0;
    size_t lastMultibyte = 0;
    uint8_t lastMultibyteLength = 0;
    for (size_t i = at; i > 0; --i) {
        if (bytes[i - 1] < 0x80) {
            lastAscii = bytes[i - 1];
            lastAsciiAt = i - 1;
            break;
        }
    }
    for (size_t i = at; i > 0; --i) {
        const uint8_t c = bytes[i - 1];
        if (c >= 0xC0) {
            lastMultibyte = i - 1;
            lastMultibyteLength = c >= 0xE0 ? 3 : 2;
            break;
        }
    }
    if (count == 0) return false;

    const auto takenHere = static_cast<uint32_t>(bTaken ? at - 1 : at);
    HostIn().Take(takenHere);
    if (taken != nullptr) *taken = takenHere;
    TermExecutor.QuietLineEnd = false;
    if (lastMultibyteLength != 0)
        MultibyteCharactersShown(bytes + lastMultibyte, lastMultibyteLength);
    console::WriteScreenUnits(std::u16string_view(units, static_cast<size_t>(count)));
    if (lastMultibyteLength != 0 && (lastAscii < 0 || lastMultibyte > lastAsciiAt)) {
        // The run ends with a multibyte character (and a wide one's filler cell).
        const char16_t last = units[count - 1];
        r.LastGraphicWide = last == 0x200B && count > 1 ? units[count - 2] : last;
        r.LastGraphicChar = 0;
    } else if (lastAscii >= 0) {
        r.LastGraphicChar = static_cast<uint8_t>(lastAscii);
        r.LastGraphicTranslated = false;
        r.LastGraphicCodePage = 1252;
    }
    WrapAfterWrite();
    return true;
}

// UTF-8 text at d.at, the ring's head, written as the pass's round for its first byte would
// write it (Utf8Run) and taken; the bytes taken, 0 when it is left to that round. (The head
// itself may have gone round to the start of the ring's storage.)
uint32_t Utf8RunAtHead(const PeekedData& d) {
    const auto& r = ReceiveLoop;
    const auto& l = ConsoleLayer;
    const int32_t columns = Settings.ScreenColumns;
    uint32_t taken = 0;
    if (d.left == 0 || EmulatorState.GR != kGSetCodePage || l.ProtectMode != 0 ||
        l.CursorCol >= columns || !r.WaitForText.Empty() || r.AutoLoginState != 0 ||
        !Utf8Run(d.at[0], columns - l.CursorCol + 1, d, false, &taken))
        return 0;
    return taken;
}

void ReassertKeyboardLock() {
    if (Settings.NoKeyboardLock == 1) ReceiveLoop.KeyboardLocked = false;
    if (ReceiveLoop.HostXoff && Settings.HostType == 7) ReceiveLoop.KeyboardLocked = true;
}

// How many bytes or runs the fast pass takes straight from the ring between two
// rounds of the connection, tick and key checks.
constexpr int32_t kChecksEvery = 64;

// The bytes that Peek would give for what the head byte most likely starts,
// out of the peeked data: from printable ASCII, a text run (0x20-0x7E), which
// text tells; from an ESC, its control sequence's parameter and intermediate
// bytes with the byte that ends them; any other byte alone, as nothing it
// starts is read ahead. 0 when the byte reader is to be used.
uint32_t PeekLikely(PeekedData& d, bool skipNul, bool& text, uint8_t mask, const uint8_t*& head,
                    bool& stopped) {
    stopped = false;
    bool atHead = d.atHead && d.left > 0 && skipNul == d.skipNul;
    d.atHead = false;
    // A head still inside the peeked bytes, with nothing flushed, leaves the
    // rest of them waiting as plain data, as Head would find.
    const HostInput::HeadMark& mark = HostIn().Mark();
    if (!atHead && mark.Base != nullptr && d.left > 0 && skipNul == d.skipNul &&
        *mark.Flushes == d.flushes) {
        const uint8_t* now = mark.Base + *mark.Offset;
        if (now >= d.at && now < d.at + d.left) {
            d.left -= static_cast<uint32_t>(now - d.at);
            d.at = now;
            atHead = true;
        }
    }
    if (!atHead) {
        const uint8_t* now = nullptr;
        uint32_t flushes = 0;
        const uint32_t waiting = HostIn().Head(now, flushes);
        if (waiting == 0) return 0;
        if (now >= d.at && now < d.at + d.left && flushes == d.flushes && skipNul == d.skipNul) {
            d.left -= static_cast<uint32_t>(now - d.at);
            d.at = now;
            d.left = std::min(d.left, waiting);
        } else {
            bool ignored = false;
            d.left = HostIn().Peek(skipNul, waiting, HostDataRange{}, d.at, ignored);
            d.flushes = flushes;
            d.skipNul = skipNul;
        }
    }
    if (d.left == 0) return 0;
    head = d.at;
    // The peeked bytes are all plain data: only the range can end the piece.
    const uint8_t first = head[0] & mask;
    text = first >= 0x20 && first <= 0x7E;
    if (text) {
        const auto count = static_cast<int32_t>(std::min<uint32_t>(d.left, kMaxRun));
        const int32_t n = connections::FirstSpanStop<false, false>(head, count > 0 ? 1 : 0, count,
                                                                   0xFF, 0x20, 0x7E);
        stopped = n < count;
        return static_cast<uint32_t>(n);
    }
    if (first != kEsc) return 1;
    const auto count = static_cast<int32_t>(std::min<uint32_t>(d.left, kSeqBufferSize));
    const int32_t n =
        connections::FirstSpanStop<false, false>(head, std::min(count, 2), count, mask, 0x20, 0x3F);
    stopped = n < count;
    return static_cast<uint32_t>(stopped ? n + 1 : n);
}

// Text runs written through a console lane, prepared at the first run after
// a cursor position for the runs that TakeSequencesAndRuns finds with
// nothing but cursor positions and erases between them: what PeekedTextRun
// and WriteTextRun ask of the emulator for each run, besides the cursor, is
// asked when the lane is prepared.
struct TextLane {
    console::ReceivedTextLane Console;
    // The lane was prepared for the state now.
    bool Known = false;
    // Another operation came between two runs: the runs go through
    // PeekedTextRun from then on, as output that changes more than the
    // cursor and cells between runs would prepare the lane for nearly every
    // run.
    bool Spent = false;
    // A cursor position operation keeps it, and so does a cursor forward.
    bool KeptByCursorPosition = false;
    bool KeptByCursorForward = false;
    // So does an erase that changes only cells (ErasesInPlace); found out
    // with Erases at the first erase while the lane holds.
    bool KeptByErases = false;
    bool ErasesKnown = false;
    // The cursor positions between the runs, while the lane holds.
    WholeCursorPositions CursorPositions;
    // The erases in the line between them.
    WholeErases Erases;
    // They may leave their bytes owed (OwedBytes): they change nothing but
    // the cursor, with the caret held, and runs are written in the lane.
    bool Owing = false;
    // A rendition, a set designation or text of another set came since the
    // last run: the lane holds across them, but the colour and the sets are
    // looked at again before the next run (LaneStillHolds).
    bool Recheck = false;
    // Text of another set went the general way since: the console's lane is
    // prepared whole, not only its colour read again.
    bool Reprepare = false;
    // An operation that may change the colour came since (anything held
    // across but a kept designation run from what was kept, which changes
    // only the sets): the colour is read again.
    bool Recolour = false;
    // Something the lane does not hold across came: the rest of the take
    // goes the general way.
    void End() {
        Known = false;
        Spent = true;
    }
};

[[gnu::noinline]] void PrepareTextLane(TextLane& lane) {
    const auto& r = ReceiveLoop;
    const auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    lane.Known = true;
    lane.Console.Ready = false;
    lane.Reprepare = false;
    lane.Recolour = false;
    lane.Owing = false;
    PrepareWholeCursorPositions(lane.CursorPositions);
    lane.KeptByCursorPosition = lane.CursorPositions.OnlyMoves;
    lane.KeptByCursorForward = CursorForwardMovesOnlyTheCursor();
    lane.ErasesKnown = false;
    if (r.MonitorMode || !AsciiReadAsIn8Bit() || !SeqBuffer.empty() ||
        (e.GL != kGSetAscii && e.GL != kGSetAsciiAlt) || Settings.CharsetMode != 0 ||
        e.SingleShiftPending || l.ProtectMode != 0 || !r.WaitForText.Empty() ||
        r.AutoLoginState != 0 || l.AttrSelection == console::kSelectionInherit ||
        TermExecutor.QuietLine || r.InsertMode)
        return;
    console::PrepareReceivedTextLane(lane.Console);
    lane.Owing = lane.Console.Ready && lane.KeptByCursorPosition;
}

// Operations the lane holds across, looking again at what they change (the
// colour, the sets) before the next run: a rendition list taken whole (its
// operation is left as kTermOpIgnore) and the set designations.
bool KeepsLaneWithRecheck(TermOp op) {
    return op == kTermOpIgnore || (op >= OpDesignateG0 && op <= OpDesignateG3Of96);
}

// The operations after which a run prepares the lane: a cursor position,
// and those the lane holds across, which full-screen programs send between
// the pieces of one line.
bool LanePreparedAfter(TermOp op) {
    return op == OpCursorPosition || op == OpCursorForward || KeepsLaneWithRecheck(op);
}

// The console's lane looked at again after what LaneStillHolds and
// SetTextInLane recheck.
void RefreshConsoleLane(TextLane& lane) {
    if (lane.Reprepare || !lane.Console.Ready)
        console::PrepareReceivedTextLane(lane.Console);
    else if (lane.Recolour)
        console::RefreshReceivedTextLane(lane.Console);
    lane.Reprepare = false;
    lane.Recolour = false;
}

// Before a run after KeepsLaneWithRecheck's operations or text of another
// set: what PrepareTextLane asks that they may have changed, asked again,
// and the console's lane prepared afresh (the colour); a lane the state had
// turned away is prepared whole. False where the lane cannot take the run.
bool LaneStillHolds(TextLane& lane) {
    lane.Recheck = false;
    if (!lane.Console.Ready) {
        lane.Reprepare = false;
        PrepareTextLane(lane);
        return lane.Console.Ready;
    }
    const auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    if (!AsciiReadAsIn8Bit() || (e.GL != kGSetAscii && e.GL != kGSetAsciiAlt) ||
        Settings.CharsetMode != 0 || e.SingleShiftPending || l.ProtectMode != 0 ||
        l.AttrSelection == console::kSelectionInherit || TermExecutor.QuietLine ||
        ReceiveLoop.InsertMode)
        return false;
    RefreshConsoleLane(lane);
    return lane.Console.Ready;
}

// The erases of ErasesChangeOnlyCells: with the screen unit's handlers they
// change cells of the ring and the window only, which the lane looks at
// again for every run.
bool ErasesInPlace(TermOp op) {
    switch (op) {
        case OpEraseToEndOfLine:
        case OpEraseLine:
        case OpEraseToStartOfLine:
        case OpEraseCharacters:
        case OpEraseToEndOfScreen:
        case OpEraseToStartOfScreen:
            return true;
        default:
            return false;
    }
}

// What the lane knows of the erases, found out when it first meets one.
TextLane& KnowErases(TextLane& lane) {
    if (!lane.ErasesKnown) {
        lane.ErasesKnown = true;
        lane.KeptByErases = ErasesChangeOnlyCells();
        PrepareWholeErases(lane.Erases);
    }
    return lane;
}

// Bytes of a cursor position executed in the lane and left in the ring for
// the run after it to take with its own; taken when the run goes another
// way, before the next sequence, or when TakeSequencesAndRuns returns.
struct OwedBytes {
    uint32_t Count = 0;
    void Settle() {
        if (Count > 0) HostIn().Take(Count);
        Count = 0;
    }
    ~OwedBytes() { Settle(); }
};

// PeekedTextRun through a ready lane, taking the owed bytes with the run's;
// false, with nothing done, where the run needs PeekedTextRun.
[[gnu::always_inline]] inline bool TextRunInLane(TextLane& lane, const uint8_t* head, uint32_t length,
                                               OwedBytes& owed) {
    auto& r = ReceiveLoop;
    const auto& l = ConsoleLayer;
    const int32_t columns = Settings.ScreenColumns;
    if (!lane.Console.Ready || l.CursorCol >= columns ||
        static_cast<int64_t>(length) > columns - l.CursorCol + 1 ||
        !console::WriteReceivedTextInLane(lane.Console, head, static_cast<int32_t>(length)))
        return false;
    TermExecutor.QuietLineEnd = false;
    r.LastGraphicChar = head[length - 1];
    r.LastGraphicTranslated = false;
    r.LastGraphicCodePage = 1252;
    if (l.CursorCol > columns) {
        // The wrap sees the waiting bytes as it would after the cursor
        // position had taken its own.
        owed.Settle();
        WrapAfterWrite();
    }
    HostIn().Take(owed.Count + length);
    owed.Count = 0;
    return true;
}

// The lane made ready for text of another set: prepared where a run of
// ASCII would prepare it, with the colour as the last rendition left it.
// A later ASCII run looks at the sets again.
bool SetTextLaneReady(TextLane& lane) {
    if (!lane.Known) {
        if (lane.Spent || !LanePreparedAfter(TermExecutor.WholeSequenceOp)) return false;
        PrepareTextLane(lane);
    }
    if (!lane.Console.Ready || lane.Recheck) {
        RefreshConsoleLane(lane);
        lane.Recheck = true;
    }
    return lane.Console.Ready;
}

// LeftOver(b) for a byte of another set in GL, taken, with the cursor on the
// last column (a box's right edge): its character written through the lane
// as WriteRepeatedChar writes one character, where nothing watches or
// shifts it. False, with nothing done, where LeftOver is to write it.
[[gnu::noinline]] bool LastColumnSetCharInLane(TextLane& lane, uint8_t b) {
    auto& r = ReceiveLoop;
    const auto& e = EmulatorState;
    auto& l = ConsoleLayer;
    if (l.CursorCol != Settings.ScreenColumns || l.CursorCol > l.ScreenWidth || b >= 0x80 ||
        e.SingleShiftPending || e.GL == kGSetAscii || e.GL == kGSetAsciiAlt ||
        e.GL == kGSetSixelData || e.GL == kGSetN7900Graphics || r.InsertMode ||
        TermExecutor.QuietLine || l.StatusMode || l.DirectWrite || l.ProtectMode != 0 ||
        l.AttrSelection == console::kSelectionInherit || !r.WaitForText.Empty() ||
        r.AutoLoginState != 0 || !SeqBuffer.empty() || Settings.CharsetMode != 0 ||
        !SetTextLaneReady(lane))
        return false;
    const char16_t ch = ByteToUnicode(b, e.GL);
    if (ch == 0 || ch == 0xFFFF || !console::WriteSetUnitsInLane(lane.Console, &ch, 1, true))
        return false;
    WrapAfterWrite();
    if (l.CursorCol > l.ScreenWidth && e.WrapStyle == kWrapStay) StayOnLastColumn();
    WrapAfterWrite();
    r.CaptureRow = l.CursorRow;
    r.LastGraphicChar = b;
    r.LastGraphicTranslated = true;
    r.LastGraphicCodePage = 1252;
    return true;
}

// What follows a run of set text written whole (n bytes at d.at, in groups
// of identical bytes): the wrap, the last graphic character for repeats, and
// the peek moved past the run.
void SetTextRunWritten(PeekedData& d, uint32_t n, int32_t groups, int32_t& unchecked) {
    TermExecutor.QuietLineEnd = false;
    WrapAfterWrite();
    auto& r = ReceiveLoop;
    r.LastGraphicChar = d.at[n - 1];
    r.LastGraphicTranslated = true;
    r.LastGraphicCodePage = 0;
    unchecked -= groups;
    d.at += n;
    d.left -= n;
    d.atHead = true;
}

// PeekedSetText's text (n bytes at d.at, the ring's head with the owed
// bytes before it) written through the lane where SetTextWrittenWhole would
// write it as one run: the same checks, with the window and the colour
// taken from the lane, prepared again after a rendition. False, with
// nothing done, where PeekedSetText is to take it.
[[gnu::noinline]] bool SetTextInLane(TextLane& lane, PeekedData& d, uint32_t n, OwedBytes& owed,
                                     int32_t& unchecked) {
    auto& r = ReceiveLoop;
    const auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    const int32_t columns = Settings.ScreenColumns;
    const uint8_t after = d.at[n];
    if (after == 0 || after >= 0x80 || e.SingleShiftPending || e.GL == kGSetAscii ||
        e.GL == kGSetAsciiAlt || e.GL == kGSetSixelData || e.GL == kGSetN7900Graphics ||
        r.InsertMode || TermExecutor.QuietLine || l.StatusMode || l.DirectWrite ||
        l.ScreenWidth < columns || !RunsWrittenWhole(columns) ||
        static_cast<int64_t>(l.CursorCol) + n > columns || !AsciiReadAsIn8Bit() ||
        !SeqBuffer.empty() || Settings.CharsetMode != 0)
        return false;
    if (!SetTextLaneReady(lane)) return false;
    char16_t units[kMaxRun];
    int32_t groups = 0;
    char16_t unit = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t b = d.at[k];
        if (k == 0 || b != d.at[k - 1]) {
            if (!IsPrintable(b)) return false;
            unit = ByteToUnicode(b, e.GL);
            if (unit == 0 || unit == 0xFFFF) return false;
            ++groups;
        }
        units[k] = unit;
    }
    if (groups > unchecked ||
        !console::WriteSetUnitsInLane(lane.Console, units, static_cast<int32_t>(n)))
        return false;
    HostIn().Take(owed.Count + n);
    owed.Count = 0;
    SetTextRunWritten(d, n, groups, unchecked);
    return true;
}

// A run of n bytes that starts on the last column or past it, or reaches
// past it.
bool RunPastTheLastColumn(int32_t n) {
    const int32_t columns = Settings.ScreenColumns;
    const int32_t col = ConsoleLayer.CursorCol;
    return col >= columns || static_cast<int64_t>(n) > columns - col + 1;
}

// A run of n bytes at d that goes past the last column, through the lane in
// the pieces the pass's rounds would write: what fits before the wrap, then,
// on the last column or past it, one byte alone as the pass writes it, then
// what follows. True when all of it is written and taken; false where the
// pass is to go on (a piece the lane cannot take, the end of the pass's
// batch or the pass's end).
[[gnu::noinline]] bool RunPiecesInLane(TextLane& lane, PeekedData& d, uint32_t n, OwedBytes& owed,
                                       int32_t& unchecked, bool& endPass) {
    auto& r = ReceiveLoop;
    while (n > 0) {
        const int32_t columns = Settings.ScreenColumns;
        const int32_t col = ConsoleLayer.CursorCol;
        uint32_t piece = n;
        if (col >= columns) {
            owed.Settle();
            HostIn().Take(1);
            TermExecutor.QuietLineEnd = false;
            if (col > ConsoleLayer.ScreenWidth && EmulatorState.WrapStyle == kWrapDeferred &&
                !TermExecutor.QuietLine && lane.Console.Ready) {
                // What LeftOver does with the byte at a deferred wrap, with
                // the byte written in the lane.
                const uint8_t b = d.at[0];
                ConsoleLayer.Hooks.FlushCaptureLine();
                console::WriteString("\r\n");
                if (!lane.Console.Ready || ConsoleLayer.CursorCol >= columns ||
                    !console::WriteReceivedTextInLane(lane.Console, d.at, 1))
                    console::WriteScreenStr(std::string_view(reinterpret_cast<const char*>(d.at), 1),
                                            1252);
                WrapAfterWrite();
                r.CaptureRow = ConsoleLayer.CursorRow;
                r.LastGraphicChar = b;
                r.LastGraphicTranslated = false;
                r.LastGraphicCodePage = 1252;
            } else {
                endPass = LeftOver(d.at[0]);
            }
            piece = 1;
        } else {
            if (static_cast<int64_t>(n) > columns - col + 1)
                piece = static_cast<uint32_t>(columns - col + 1);
            if (!TextRunInLane(lane, d.at, piece, owed)) {
                owed.Settle();
                if (!PeekedTextRun(d.at, n)) return false;
                piece = n;
                lane.End();
            }
        }
        --unchecked;
        d.at += piece;
        d.left -= piece;
        d.atHead = true;
        n -= piece;
        if (endPass || (n > 0 && (unchecked <= 0 || r.ReceiveOverflow))) return false;
        if (!lane.Known && n > 0) return false;
    }
    return true;
}

// PeekedSetText's groups written as one run of characters where each group
// would write its characters one cell after another inside the line: the
// text fits before the last column, every byte shows a character of its
// own, and nothing is shifted, kept quiet or watched per character. True
// when written and taken; false, with nothing done, otherwise.
bool SetTextWrittenWhole(PeekedData& d, uint32_t n, int32_t& unchecked) {
    const auto& e = EmulatorState;
    const auto& l = ConsoleLayer;
    const int32_t columns = Settings.ScreenColumns;
    if (n < 1 || e.SingleShiftPending || e.GL == kGSetAscii || e.GL == kGSetAsciiAlt ||
        e.GL == kGSetSixelData || e.GL == kGSetN7900Graphics || ReceiveLoop.InsertMode ||
        TermExecutor.QuietLine || l.StatusMode || l.DirectWrite ||
        l.ScreenWidth < columns || !RunsWrittenWhole(columns) ||
        static_cast<int64_t>(l.CursorCol) + n > columns + 1)
        return false;
    char16_t units[kMaxRun];
    int32_t groups = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t b = d.at[k];
        if (k == 0 || b != d.at[k - 1]) {
            if (!IsPrintable(b)) return false;
            ++groups;
        }
        units[k] = ByteToUnicode(b, e.GL);
        if (units[k] == 0 || units[k] == 0xFFFF) return false;
    }
    if (groups > unchecked) return false;
    HostIn().Take(n);
    TermExecutor.QuietLineEnd = false;
    console::WriteSetTextRun(std::u16string_view(units, n));
    SetTextRunWritten(d, n, groups, unchecked);
    return true;
}

// Text in another set in GL (line drawing, mostly) that a peek found whole,
// n bytes at d.at, the ring's head: each group of identical bytes is written
// and taken as FastRun writes it, one round of the pass each. True when all
// of it is written; false where the pass is to go on.
[[gnu::noinline]] bool PeekedSetText(PeekedData& d, uint32_t n, int32_t& unchecked) {
    auto& r = ReceiveLoop;
    const auto& e = EmulatorState;
    // The byte after the text ends its last group as FastRun's reading of
    // identical bytes would end it, whichever way bytes are read.
    const uint8_t after = d.at[n];
    if (after == 0 || after >= 0x80 || !AsciiReadAsIn8Bit()) return false;
    if (SetTextWrittenWhole(d, n, unchecked)) return true;
    while (n > 0) {
        const int32_t columns = Settings.ScreenColumns;
        const uint8_t b = d.at[0];
        if (e.GL == kGSetAscii || e.GL == kGSetAsciiAlt || e.SingleShiftPending ||
            !RunsWrittenWhole(columns) || !IsPrintable(b))
            return false;
        const auto limit = static_cast<uint32_t>(
            std::clamp<int32_t>(columns - ConsoleLayer.CursorCol + 1, 1, kMaxRun));
        uint32_t k = 1;
        while (k < n && k < limit && d.at[k] == b) ++k;
        HostIn().Take(k);
        TermExecutor.QuietLineEnd = false;
        if (!TermExecutor.QuietLine) WriteSetChars(b, k);
        r.LastGraphicChar = b;
        r.LastGraphicTranslated = true;
        r.LastGraphicCodePage = 0;
        --unchecked;
        d.at += k;
        d.left -= k;
        d.atHead = true;
        n -= k;
        if (n > 0 && (unchecked <= 0 || r.ReceiveOverflow)) return false;
    }
    return true;
}

// What may run inside a burst of whole repeats (StartWholeRepeats) without
// changing what the recogniser remembers or what a designator names: the
// designations themselves, rendition lists and the screen unit's own cursor
// moves and erases in place.
struct RepeatsGuard {
    // After op ran: a new burst unless op is one of those.
    static void After(TermOp op) {
        if (!RepeatsBurst.Checked || op == kTermOpIgnore ||
            (op >= OpDesignateG0 && op <= OpDesignateG3Of96))
            return;
        // Cursor moves come between nearly every piece of a redraw.
        if ((op == OpCursorForward || op == OpCursorPosition) &&
            catalogue_detail::OperationCatalogue.Registered[op] ==
                (op == OpCursorForward ? &CursorForwardOp : &CursorPositionOp))
            return;
        Check(op);
    }
    [[gnu::noinline]] static void Check(TermOp op) {
        TermOpHandler own = nullptr;
        switch (op) {
            case OpCursorPosition:
                own = &CursorPositionOp;
                break;
            case OpCursorForward:
                own = &CursorForwardOp;
                break;
            case OpEraseToEndOfLine:
            case OpEraseLine:
            case OpEraseToStartOfLine:
                own = &EraseLineOp;
                break;
            case OpEraseCharacters:
                own = &EraseCharactersOp;
                break;
            case OpEraseToEndOfScreen:
            case OpEraseToStartOfScreen:
                own = &EraseScreenOp;
                break;
            default:
                break;
        }
        // The handler registered for op; an op left to its built-in handler
        // starts a new burst too.
        if (own == nullptr || catalogue_detail::OperationCatalogue.Registered[op] != own)
            StartWholeRepeats();
    }
};

// A line end or a sequence taken in the run of sequences counts as a round
// of the pass, with the ring's head no longer at d.at. False where the take
// is to end there (a macro's key waits, the rounds are spent, the ring overflowed).
bool StepTaken(PeekedData& d, int32_t& unchecked, bool& endPass) {
    --unchecked;
    d.atHead = false;
    if (ReceiveLoop.Hooks.MacroKeyWaiting()) {
        endPass = true;
        return false;
    }
    return unchecked > 0 && !ReceiveLoop.ReceiveOverflow;
}

// A CR or LF between the lines of a redraw at d.at, taken and run as the
// pass's round for it would run it (TakeLinesAfterControl). With the screen
// unit's own handlers these move the cursor and scroll: nothing the repeats
// were read with or the lane was prepared from changes but the quiet line,
// which the lane looks at again before its next run. False, with nothing
// done, for any other byte or handler.
bool LineEndInTake(TextLane& lane, uint8_t b, OwedBytes& owed) {
    auto& r = ReceiveLoop;
    if ((b != '\r' || r.NcrMode) && b != '\n') return false;
    const TermOp op = ControlByteOp(b);
    if ((op != OpCarriageReturn && op != OpLineFeed) ||
        catalogue_detail::OperationCatalogue.Registered[op] !=
            (op == OpLineFeed ? &LineFeedOp : &CarriageReturnOp))
        return false;
    owed.Settle();
    HostIn().Take(1);
    RunControlByte(b, op);
    if (lane.Known) {
        if (!r.WaitForText.Empty() || r.AutoLoginState != 0) {
            lane.End();
        } else {
            lane.Recheck = true;
            lane.Recolour = true;
        }
    }
    return true;
}

// After a designation at text (its intermediate and final, i + 1 bytes
// with what follows in length) carried out from what was kept: the same
// designation again at once changes nothing more, and each is taken as the
// next round without another look, its bytes owed, once the round before
// it has ended as TakeSequencesAndRuns ends one. False where the take is to
// end; the last one's round is left to end there.
[[gnu::noinline]] bool SameDesignationsAgain(const uint8_t* text, uint32_t length, uint32_t& i,
                                             OwedBytes& owed, int32_t& unchecked, bool& endPass) {
    while (length - (i + 1) >= 3 && text[i + 1] == kEsc && text[i + 2] == text[0] &&
           text[i + 3] == text[1]) {
        --unchecked;
        if (ReceiveLoop.Hooks.MacroKeyWaiting()) {
            endPass = true;
            return false;
        }
        if (unchecked <= 0 || ReceiveLoop.ReceiveOverflow) return false;
        owed.Count += 3;
        i += 3;
    }
    return true;
}

// After a text run written from the peeked data: the control sequences the
// recogniser knows, the text runs between them and the line ends between
// lines (LineEndInTake), each found whole in the peek, are taken here as the
// pass's next rounds would take them, one round each, without going round
// its loop. Stops, with nothing more taken, at
// anything those rounds would have to look at more closely.
// executed: d.at holds a sequence of that many bytes that the pass ran and
// took in its own round; the take goes on with what follows it.
void TakeSequencesAndRuns(PeekedData& d, int32_t& unchecked, bool& endPass, bool afterText = true,
                          uint32_t executed = 0) {
    auto& r = ReceiveLoop;
    TextLane lane;
    OwedBytes owed;
    StartWholeRepeats();
    // The run just written most likely followed a cursor position.
    if (afterText && TermExecutor.WholeSequenceOp == OpCursorPosition) PrepareTextLane(lane);
    for (;;) {
        // The bytes of the sequence just run, before the text after it.
        uint32_t ran = executed;
        executed = 0;
        if (ran == 0) {
            if (unchecked <= 0 || r.ReceiveOverflow || r.MonitorMode || d.left <= 1) return;
            if (d.at[0] != kEsc) {
                // A line end: the next line goes on in the same take.
                if (!LineEndInTake(lane, d.at[0], owed) || !StepTaken(d, unchecked, endPass))
                    return;
                ran = 1;
            }
        }
        if (ran == 0) {
            const uint8_t* text = d.at + 1;
            const uint32_t length = d.left - 1;
            uint32_t i = 1;
            const bool escape = text[0] >= kEscIntermediateLow && text[0] <= kEscIntermediateHigh;
            // ESC <final> (ESC M, ESC 7 and the like) is its two bytes.
            const bool twoBytes = text[0] >= kEscFinalLow && text[0] <= kEscFinalHigh &&
                                  text[0] != '[';
            if (twoBytes) {
                i = 0;
            } else if (escape) {
                // An escape sequence ends at its second byte, digits included.
                if (length < 2 || text[1] < kEscFinalLow || text[1] > kEscFinalHigh) return;
            } else {
                // No longer sequence fits the sequence buffer.
                const auto most = static_cast<int32_t>(std::min<uint32_t>(length, kSeqBufferSize));
                i = static_cast<uint32_t>(
                    connections::FirstSpanStop<false, false>(text, 1, most, 0xFF, 0x20, 0x3F));
                // A byte outside the text range ends a text peek before the sequence.
                if (i >= static_cast<uint32_t>(most) || text[i] < 0x20 || text[i] > 0x7E) return;
            }
            const std::span<const uint8_t> sequence(text, i + 1);
            bool keptDesignation = false;
            if (twoBytes) {
                // Whatever runs may read the ring after the sequence.
                owed.Settle();
                if (!ExecuteWholeTwoByteEscape(sequence, true)) return;
                RepeatsGuard::After(TermExecutor.WholeSequenceOp);
            } else if (escape) {
                if (RepeatWholeDesignation(sequence)) {
                    keptDesignation = true;
                    owed.Count += 3;
                    d.atHead = false;
                    if (!SameDesignationsAgain(text, length, i, owed, unchecked, endPass)) return;
                } else {
                    // Whatever else runs may read the ring after the sequence.
                    owed.Settle();
                    if (!ExecuteWholeEscapeSequence(sequence, true, true)) return;
                    RepeatsGuard::After(TermExecutor.WholeSequenceOp);
                }
            } else if (text[i] == 'm') {
                if (RepeatWholeRendition(sequence) || ExecuteRenditionListInPlace(sequence)) {
                    owed.Count += i + 2;
                } else {
                    // Not a plain list: the general reading, which may read the ring after it.
                    owed.Settle();
                    if (!ExecuteWholeControlSequence(sequence, true)) return;
                    RepeatsGuard::After(TermExecutor.WholeSequenceOp);
                }
            } else if (lane.Known &&
                       ExecuteWholeCursorPosition(lane.CursorPositions, sequence, !lane.Owing)) {
                if (lane.Owing) owed.Count += i + 2;
            } else if (!(lane.Known && ExecuteWholeErase(KnowErases(lane).Erases, sequence))) {
                // An erase through the lane's facts ran the screen unit's own
                // handler; anything else may also read the ring after the
                // sequence, and may change what the repeats were read with.
                owed.Settle();
                if (!ExecuteWholeControlSequence(sequence, true)) return;
                RepeatsGuard::After(TermExecutor.WholeSequenceOp);
            }
            if (lane.Known) {
                const TermOp op = TermExecutor.WholeSequenceOp;
                if (KeepsLaneWithRecheck(op)) {
                    // The lane reads cursor positions as the recogniser reads
                    // them only while ASCII is read as in 8-bit mode.
                    if (!AsciiReadAsIn8Bit() || EmulatorState.GL == kGSetControlsShown ||
                        EmulatorState.GL == kGSetOemControlsShown) {
                        lane.End();
                    } else {
                        lane.Recheck = true;
                        if (!keptDesignation) lane.Recolour = true;
                    }
                } else if (!(op == OpCursorPosition  ? lane.KeptByCursorPosition
                             : op == OpCursorForward ? lane.KeptByCursorForward
                                                     : ErasesInPlace(op) && KnowErases(lane).KeptByErases)) {
                    lane.End();
                }
            }
            if (!StepTaken(d, unchecked, endPass)) return;
            ran = i + 2;
        }
        // The text right after the sequence, while the ring's head is still
        // there with nothing flushed.
        const uint8_t* run = d.at + ran;
        const uint32_t left = d.left - ran;
        const HostInput::HeadMark& mark = HostIn().Mark();
        if (left == 0 || mark.Base == nullptr || *mark.Flushes != d.flushes ||
            mark.Base + *mark.Offset + owed.Count != run ||
            d.skipNul != (Settings.IgnoreNul != 0))
            return;
        d.at = run;
        d.left = left;
        // The bytes owed by the sequences before it are taken with the next
        // run's, or before anything that may read the ring.
        if (run[0] == kEsc) continue;
        if (run[0] > 0x7E) {
            // UTF-8 text after the sequence goes on in its run, as the pass's round for its
            // first byte would write it.
            owed.Settle();
            const uint32_t consumed = Utf8RunAtHead(d);
            if (consumed == 0) return;
            if (lane.Known) lane.End();
            --unchecked;
            if (r.Hooks.MacroKeyWaiting()) {
                endPass = true;
                return;
            }
            d.at += consumed;
            d.left -= consumed;
            d.atHead = true;
            continue;
        }
        if (run[0] < 0x20) continue;
        const auto count = static_cast<int32_t>(std::min<uint32_t>(left, kMaxRun));
        const int32_t n = connections::FirstSpanStop<false, false>(run, 1, count, 0xFF, 0x20, 0x7E);
        if (n >= count) return;
        if (EmulatorState.GL != kGSetAscii && EmulatorState.GL != kGSetAsciiAlt) {
            if (SetTextInLane(lane, d, static_cast<uint32_t>(n), owed, unchecked)) continue;
            owed.Settle();
            if (ConsoleLayer.CursorCol >= Settings.ScreenColumns) {
                // On the last column or past it (a box's right edge, mostly)
                // the byte is written alone, as the pass's round writes it.
                if (!IsPrintable(run[0])) return;
                HostIn().Take(1);
                TermExecutor.QuietLineEnd = false;
                if (!LastColumnSetCharInLane(lane, run[0])) {
                    lane.Recheck = true;
                    lane.Reprepare = true;
                    endPass = LeftOver(run[0]);
                }
                --unchecked;
                d.at += 1;
                d.left -= 1;
                d.atHead = true;
                if (endPass) return;
                continue;
            }
            lane.Recheck = true;
            lane.Reprepare = true;
            if (!PeekedSetText(d, static_cast<uint32_t>(n), unchecked)) return;
            continue;
        }
        if (!lane.Known && !lane.Spent && LanePreparedAfter(TermExecutor.WholeSequenceOp))
            PrepareTextLane(lane);
        else if (lane.Known && lane.Recheck && !LaneStillHolds(lane))
            lane.End();
        if (!lane.Known || !TextRunInLane(lane, run, static_cast<uint32_t>(n), owed)) {
            if (lane.Known && RunPastTheLastColumn(n)) {
                if (!RunPiecesInLane(lane, d, static_cast<uint32_t>(n), owed, unchecked, endPass))
                    return;
                continue;
            }
            owed.Settle();
            if (!PeekedTextRun(run, static_cast<uint32_t>(n))) return;
            if (lane.Known) lane.End();
        }
        --unchecked;
        d.at += n;
        d.left -= static_cast<uint32_t>(n);
        d.atHead = true;
    }
}

// After a sequence of length bytes that the fast pass peeked at d.at and took
// whole: the text or the sequence right after it goes on as after a
// sequence TakeSequencesAndRuns ran, with the runs and sequences that follow.
void TakeAfterSequence(PeekedData& d, uint32_t length, int32_t& unchecked, bool& endPass) {
    if (unchecked <= 0 || ReceiveLoop.ReceiveOverflow || d.left <= length) return;
    // Other bytes after it (line ends, mostly) go round the pass.
    const uint8_t next = d.at[length];
    if (next != kEsc && (next < 0x20 || next > 0x7E)) return;
    const HostInput::HeadMark& mark = HostIn().Mark();
    if (mark.Base == nullptr || *mark.Flushes != d.flushes ||
        mark.Base + *mark.Offset != d.at + length || d.skipNul != (Settings.IgnoreNul != 0))
        return;
    TakeSequencesAndRuns(d, unchecked, endPass, false, length);
}

// After a lone control byte that the fast pass peeked at d.at, took and ran
// (ExecuteControlByte): the lone control bytes and printable ASCII runs that
// follow it in the peek (lines of text, mostly), each as the pass's round for
// it would take it, without going round its loop. Stops, with nothing more
// taken, at anything else, or where the pass's checks are due.
[[gnu::noinline]] void TakeLinesAfterControl(PeekedData& d, int32_t& unchecked, bool& endPass) {
    auto& r = ReceiveLoop;
    uint32_t step = 1;
    for (;;) {
        // The bytes after the last piece, while the ring's head is still
        // there with nothing flushed.
        const HostInput::HeadMark& mark = HostIn().Mark();
        if (unchecked <= 0 || r.ReceiveOverflow || r.MonitorMode || d.left <= step ||
            mark.Base == nullptr || *mark.Flushes != d.flushes ||
            mark.Base + *mark.Offset != d.at + step || d.skipNul != (Settings.IgnoreNul != 0))
            return;
        d.at += step;
        d.left -= step;
        d.atHead = false;
        const uint8_t b = d.at[0];
        if (b < 0x20) {
            const TermOp op = ControlByteOp(b);
            if (op == kTermOpSequence) {
                // The sequences and runs after the line's end (the next line's colours,
                // mostly) go on as after a sequence the pass ran, without a round of the
                // pass for the first of them.
                if (b == kEsc && EmulatorState.GL != kGSetSixelData)
                    TakeSequencesAndRuns(d, unchecked, endPass, false);
                return;
            }
            HostIn().Take(1);
            --unchecked;
            RunControlByte(b, op);
            if (r.Hooks.MacroKeyWaiting()) {
                endPass = true;
                return;
            }
            step = 1;
        } else if (b > 0x7E) {
            // UTF-8 text goes on in its run, as the pass's round for its first byte would
            // write it.
            step = Utf8RunAtHead(d);
            if (step == 0) return;
            --unchecked;
            if (r.Hooks.MacroKeyWaiting()) {
                endPass = true;
                return;
            }
        } else {
            const auto count = static_cast<int32_t>(std::min<uint32_t>(d.left, kMaxRun));
            const int32_t n =
                connections::FirstSpanStop<false, false>(d.at, 1, count, 0xFF, 0x20, 0x7E);
            if (n >= count || !PeekedTextRun(d.at, static_cast<uint32_t>(n))) return;
            --unchecked;
            step = static_cast<uint32_t>(n);
        }
    }
}

// An escape sequence on its way to the capture: where it began and its bytes so far.
struct CapturedSequence {
    bool Active = false;
    int32_t Row = 0, Col = 0;
    SeqBufferText Seen;
};
CapturedSequence capturedSequence;

// After a byte that acted (one that came with no sequence pending, or one of a sequence begun by
// ESC): a lone control, or the sequence once it has ended, goes to the capture.
void CaptureActedBytes(uint8_t b, bool startsAlone, int32_t row, int32_t col) {
    auto& t = capturedSequence;
    // With no sequence pending, any sequence watched before is over.
    if (startsAlone) t = CapturedSequence{b == kEsc, row, col, {}};
    if (!t.Active) {
        if (startsAlone && SeqBuffer.empty())
            ScreenOperations.Hooks.CaptureReceivedControls(
                std::string_view(reinterpret_cast<const char*>(&b), 1), false, row, col);
        return;
    }
    if (!SeqBuffer.empty()) {
        t.Seen = SeqBuffer;
        return;
    }
    // Ended: run as the recognised sequence, or dropped with what had been seen of it.
    const SeqBufferText& done = TermExecutor.SequenceText;
    const bool ran = done.size() > 0 && done[0] == kEsc && done.view().starts_with(t.Seen.view());
    ScreenOperations.Hooks.CaptureReceivedControls(ran ? done.view() : t.Seen.view(), true, t.Row,
                                                   t.Col);
    t.Active = false;
}

void ReceivePass(bool fastPath) {
    auto& r = ReceiveLoop;
    if (r.ReceiveOverflow) return;
    // Controls captured as characters are taken a byte at a time: the fast pass's whole
    // sequences and lone controls would run past the capture. Its text runs stay.
    const bool controlsToCapture = ConsoleLayer.Capturing && Settings.CaptureCtrlMode != 0;
    // A soft-font download under way reads the host's bytes first.
    if (ContinueSoftFontLoad()) return;
    const int32_t startTick = Ticks();
    // The fast pass polls the connection and tests the tick and the key
    // queue once per batch of bytes that were already waiting as plain
    // data, instead of once per byte.
    int32_t unchecked = 0;
    // On the fast pass the caret stays where it is until the pass ends,
    // instead of being considered after every write and cursor move.
    auto& layer = ConsoleLayer;
    if (fastPath) ++layer.CaretHold;
    PeekedData peekedData;
    for (;;) {
        int read = kNoHostByte;
        const uint8_t* head = nullptr;
        bool stopped = false;
        // The fast pass peeks the byte together with what most likely
        // follows it, which a text run or a control sequence then takes
        // without another look at the ring: an ESC's control sequence, or
        // the text that starts with or follows any other byte (textAhead).
        std::span<const uint8_t> ahead;
        bool aheadStopped = false;
        bool textAhead = false;
        bool sequenceDone = false;
        bool textDone = false;
        uint32_t peeked = 0;
        uint32_t sequenceLength = 0;  // with its ESC
        const bool sevenBit = SevenBitReading();
        if (fastPath && unchecked > 0 &&
            (peeked = PeekLikely(peekedData, Settings.IgnoreNul != 0, textAhead,
                                 sevenBit ? 0x7F : 0xFF, head, stopped)) >= 1) {
            read = sevenBit ? (head[0] & 0x7F) : head[0];
            TermExecutor.ByteLostBit7 = read != head[0];
            // Printable ASCII that ends inside the peeked bytes is written
            // straight from the ring.
            textDone = textAhead && stopped && head[0] >= 0x20 && head[0] <= 0x7E &&
                       PeekedTextRun(head, peeked);
            if (textDone) {
                peekedData.at += peeked;
                peekedData.left -= peeked;
                peekedData.atHead = true;
            }
            ahead = std::span<const uint8_t>(head + 1, peeked - 1);
            aheadStopped = stopped;
            // A control sequence the recogniser already knows is taken from
            // the ring together with its ESC.
            r.TimeoutDeadline = 0;
            // So is an escape sequence ESC <intermediate> <final> it knows;
            // a final among the parameter bytes leaves the peek going on.
            // An escape in sixel data ends it first (ExecuteTermOp).
            if (read == kEsc && !r.MonitorMode && EmulatorState.GL != kGSetSixelData &&
                !controlsToCapture) {
                if (stopped && ExecuteWholeControlSequence(ahead, true))
                    sequenceLength = peeked;
                else if (ExecuteWholeEscapeSequence(ahead, true))
                    sequenceLength = 3;
                else if (ExecuteWholeTwoByteEscape(ahead, true))
                    sequenceLength = 2;
                sequenceDone = sequenceLength > 0;
            }
            if (!sequenceDone && !textDone) HostIn().Take(1);
        } else {
            HostIn().Poll();
            if (!HostIn().Ready(0)) break;
            const int raw = HostIn().Read(false, Settings.IgnoreNul != 0);
            if (raw == kNoHostByte) break;
            read = SevenBitReading() ? raw & 0x7F : raw;
            TermExecutor.ByteLostBit7 = read != raw;
        }
        --unchecked;
        const auto b = static_cast<uint8_t>(read);
        r.TimeoutDeadline = 0;
        bool endPass = false;

        const int32_t columns = Settings.ScreenColumns;
        if (sequenceDone) {
            if (r.Hooks.MacroKeyWaiting())
                endPass = true;
            else
                TakeAfterSequence(peekedData, sequenceLength, unchecked, endPass);
        } else if (textDone) {
            // Written and taken; so are the sequences and runs right after
            // it that the peek holds whole.
            if (fastPath && !controlsToCapture) TakeSequencesAndRuns(peekedData, unchecked, endPass);
        } else if (r.MonitorMode) {
            WriteMonitorByte(b);
        } else if (fastPath && EmulatorState.GR == kGSetCodePage && ConsoleLayer.ProtectMode == 0 &&
                   ConsoleLayer.CursorCol < columns && r.WaitForText.Empty() &&
                   r.AutoLoginState == 0 &&
                   Utf8Run(b, columns - ConsoleLayer.CursorCol + 1, peekedData)) {
            if (r.Hooks.MacroKeyWaiting()) endPass = true;
        } else if (fastPath && !controlsToCapture && b < 0x20 && b != kEsc &&
                   ExecuteControlByte(b)) {
            // A lone control byte went straight to its operation; the plain
            // pass keeps to the sequence collection, the reference for both.
            if (r.Hooks.MacroKeyWaiting())
                endPass = true;
            else if (peeked >= 1)
                TakeLinesAfterControl(peekedData, unchecked, endPass);
        } else if (!IsPrintable(b)) {
            // A sequence peek that stopped holds the ESC's whole control sequence.
            ActOnByte(b, ahead, !textAhead && aheadStopped);
            if (r.Hooks.MacroKeyWaiting()) endPass = true;
        } else {
            TermExecutor.QuietLineEnd = false;
            int next = b;
            // Text that takes its colour from the field it lands in resolves
            // that colour per write, so it is written character by character.
            if (fastPath && RunsWrittenWhole(columns)) {
                next = textAhead
                           ? FastRun(b, columns - ConsoleLayer.CursorCol + 1, ahead, aheadStopped)
                           : FastRun(b, columns - ConsoleLayer.CursorCol + 1, {}, false);
            }
            if (next >= 0) endPass = LeftOver(static_cast<uint8_t>(next));
        }

        // A download that a sequence started goes on in the next pass.
        if (endPass || r.ReceiveOverflow || b == 0xFF || SoftFontLoading()) break;
        if (fastPath && unchecked > 0) continue;
        peekedData.atHead = false;
        if (!HostIn().Ready(0) || Ticks() != startTick || r.Hooks.KeyPressed()) break;
        unchecked = kChecksEvery;
    }
    if (fastPath) {
        if (layer.CaretHold > 0) --layer.CaretHold;
        // A picture keeps the window until text comes; the caret waits for it.
        if (layer.CaretPending && !layer.GraphicsActive) console::ClampCursor();
    }
    // What the round drew reaches the window as one rectangle.
    if (layer.GraphicsActive) GraphicsShowChanges();
    ReassertKeyboardLock();
}

}  // namespace

// What the host's bytes change in the settings is the host's turn's: it
// lasts for the session and is never saved as the user's. The window takes
// the pass's last geometry once, as it takes its paint.
void ReceiveFromHost() {
    const commands::HostTurn turn;
    const WindowGeometryHold geometry;
    ReceivePass(true);
}
void ReferenceReceiveFromHost() {
    const commands::HostTurn turn;
    const WindowGeometryHold geometry;
    ReceivePass(false);
}

bool MatchPromptList(std::string_view list) {
    const char separator = static_cast<char>(Settings.PromptSeparator);
    while (!list.empty()) {
        const size_t at = list.find(separator);
        std::string entry(list.substr(0, at));
        list = at == std::string_view::npos ? std::string_view() : list.substr(at + 1);
        for (char& c : entry) c = static_cast<char>(UpperAscii(static_cast<uint8_t>(c)));
        if (RingEndsWith(entry)) return true;
    }
    return false;
}

void NcrCarriageReturn() {
    // An NCR host's CR gives the keyboard back as its bell does: unlocked,
    // the line pause, the bell.
    if (!ReceiveLoop.NcrMode) return;
    ReceiveLoop.KeyboardEnabled = true;
    RunTermOp(OpBell, {});
}

void StartAutoLogin() {
    const uint8_t method = Settings.CommMethod;
    if ((method == connections::CommMethodTelnet && connections::CommSrpLastReply() == 2) ||
        method == connections::CommMethodSsh || method == connections::CommMethodSerial ||
        Settings.LoginWizard == 0 || ReceiveLoop.Hooks.MacroActive() ||
        (Settings.UserName.Empty() && Settings.Password.Empty()))
        return;
    ReceiveLoop.AutoLoginState = 1;
}

void ReceiveByteAgain(uint8_t b) {
    if (!IsPrintable(b)) {
        ExecuteTermOp(b);
        return;
    }
    TermExecutor.QuietLineEnd = false;
    LeftOver(b);
}

// The cursor is not moved off protected cells before or after the write. In the modes that
// write protected cells, or keep each cell's protection, the host places its text by the cursor:
// a form repainted over its earlier labels would have every character after the first pushed
// past the protected cells it is meant for. Protected cells stay guarded where they matter: the
// erases leave them, and the field tabs and the cursor operations that skip them move off them.
void WriteRepeatedChar(uint8_t ch, uint8_t count, uint32_t codePage, bool translate, bool capture) {
    auto& l = ConsoleLayer;
    if (ch < 0x20 || !SeqBuffer.empty()) {
        ExecuteTermOp(ch);
        return;
    }
    if (count == 0) return;
    if (l.CursorCol > l.ScreenWidth && EmulatorState.WrapStyle == kWrapDeferred) {
        l.Hooks.FlushCaptureLine();
        console::WriteString("\r\n");
    }
    const bool throughSets =
        translate &&
        (ch >= 0x80 || (EmulatorState.GL != kGSetAscii && EmulatorState.GL != kGSetAsciiAlt));
    // A byte that shows nothing leaves the row as it is: room made for it
    // would stay a hole of stale cells.
    if (ReceiveLoop.InsertMode && !(throughSets && ShowsNoCharacter(ch)))
        console::ShiftRowCells(l.CursorRow, l.CursorCol, console::Columns(), count);
    if (throughSets) {
        DisplayHostChar(ch, count, capture);
    } else {
        char text[256];
        std::fill(text, text + count, static_cast<char>(ch));
        console::WriteScreenStr(std::string_view(text, count), codePage);
        // A single shift covers the next character whichever set shows it.
        if (EmulatorState.SingleShiftPending) ReturnFromSingleShift();
    }
    if (l.CursorCol > l.ScreenWidth && EmulatorState.WrapStyle == kWrapStay) StayOnLastColumn();
    WrapAfterWrite();
}

}  // namespace emulation
