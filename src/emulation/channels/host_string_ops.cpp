/*
 * Carries out terminal operations whose sequence holds a string or hands the connection to another
 * channel. Each handler reads the recognised bytes through Sequence, and some read more bytes from
 * the connection up to a tick deadline, polling the keyboard so an abort still works. Key
 * definitions map a key byte through the Wyse, TV or SCO table and define a temporary macro under
 * a HostOriginScope. Other handlers set the window title, start Kermit or ZMODEM receives, open
 * host files once a checksum byte matches, run block transfers or add checksum pairs. Bytes read
 * ahead that turn out not to belong to the operation are unread so they come back as data, and
 * RegisterHostStringOperations registers each op/handler pair from HostStringOperationBindings.
 */
#include "emulation/channels/host_string_ops.h"

#include <string>
#include <utility>

#include "commands/host_command_origin.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/terminal_window.h"
#include "console/text/utf8.h"
#include "console/tick_clock.h"
#include "emulation/channels/block_transfer.h"
#include "emulation/channels/host_data.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/operations/shown_character_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/operations/transfer_operations.h"
#include "emulation/text/host_text.h"
#include "transfer/transfer_interface.h"

namespace emulation {

namespace {

constexpr char kCr = '\r';
constexpr uint8_t kDel = 0x7F;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
// Titles are cut to this many UTF-16 units after conversion, not to this many bytes.
constexpr size_t kMaxTitle = 100;
constexpr size_t kMaxScoText = 255;
constexpr uint32_t kNameSumSeconds = 5;
// Tick budgets: the first covers the read-ahead after SOH and the whole text of a SCO key
// definition; the second covers the read-ahead after CAN.
constexpr int64_t kSohTicks = 54;
constexpr int64_t kCanTicks = 18;

// Only a view of SequenceText, so it holds only while the executor leaves that buffer unchanged.
std::string_view Sequence() {
    const auto& t = TermExecutor.SequenceText;
    return {reinterpret_cast<const char*>(t.data()), t.size()};
}

// The bytes from 1-based position first to the byte before the final one.
std::string_view StringData(int64_t first) {
    const std::string_view s = Sequence();
    const size_t from = first < 1 ? 0 : static_cast<size_t>(first - 1);
    // Empty when the sequence is empty or from reaches its last byte; a first below 1 counts as 1.
    // For example, a 5-byte sequence with first 2 gives substr(1, 3), which is bytes 2 to 4.
    if (s.empty() || from >= s.size() - 1) return {};
    return s.substr(from, s.size() - 1 - from);
}

void HostDefinition(uint16_t key, std::string_view text) {
    // Key 0 means the tables found no key for the byte, so nothing is defined. DefineMacro's
    // result is ignored.
    if (key == 0) return;
    const commands::HostOriginScope origin;
    (void)DefineMacro(key, text, 0, ScopeTemporary);
}

// Reads up to count bytes before the deadline into out.
void ReadSome(std::string& out, size_t count, int32_t deadline) {
    const bool sevenBit = SevenBitReading();
    // Ends at count bytes, on abort or at the deadline, so out may come back short and callers
    // check its size. While bytes keep arriving there is no delay and no keyboard poll.
    while (out.size() < count) {
        const int c = connections::CommReadChar(sevenBit, false);
        if (c != connections::CommNothingReceived) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        PollKeyboard(false);
        if (Keyboard.AbortRequested || console::DeadlinePassed(deadline)) return;
        console::Delay(1);
    }
}

// Bytes read past an operation go back to be read again as data.
void PushBack(size_t count) {
    // A count of zero is skipped, and the unread result is ignored.
    if (count > 0) (void)connections::CommUnreadBytes(static_cast<uint32_t>(count));
}

}  // namespace

// Key bytes 'A' to 'I' and 'a' to 'i' form runs: 'C' gives 316 + 2 = 318 and 'c' gives 341 + 2 =
// 343. Every byte that is not listed gives 0.
uint16_t WyseKey(uint8_t b) {
    switch (b) {
        case ' ': return 27;
        case '!': return 9;
        case '"': return 264;
        case '#': return 339;
        case '$': return 13;
        case '&': return 271;
        case '\'': return 437;
        case '(': return 451;
        case '*': return 327;
        case '+': return 328;
        case ',': return 336;
        case '-': return 331;
        case '.': return 333;
        case '/': return 439;
        case '0': return 440;
        case '1': return 448;
        case '2': return 443;
        case '3': return 445;
        case '5': return 339;
        case '6': return 451;
        case '7': return 338;
        case '8': return 450;
        case ':': return 329;
        case ';': return 441;
        case '<': return 492;
        case '=': return 492;
        case '@': return 315;
        case 'J': return 389;
        case 'K': return 390;
        case '\\': return 335;
        case ']': return 447;
        case '`': return 340;
        case 'j': return 391;
        case 'k': return 392;
        case 'r': return 329;
        case 's': return 429;
        case 'w': return 449;
        default: break;
    }
    if (b >= 'A' && b <= 'I') return static_cast<uint16_t>(316 + (b - 'A'));
    if (b >= 'a' && b <= 'i') return static_cast<uint16_t>(341 + (b - 'a'));
    return 0;
}

// Table only, with no runs; an unlisted byte gives 0.
uint16_t TvKey(uint8_t b) {
    switch (b) {
        case '@': return 327;
        case 'A': return 336;
        case 'B': return 328;
        case 'C': return 331;
        case 'D': return 333;
        case 'E': return 9;
        case 'F': return 264;
        case 'I': return 338;
        case 'O': return 329;
        case 'W': return 339;
        case '`': return 439;
        case 'a': return 448;
        case 'b': return 440;
        case 'c': return 443;
        case 'd': return 445;
        case 'e': return 271;
        case 'f': return 437;
        case 'i': return 450;
        case 'o': return 337;
        case 'w': return 451;
        default: return 0;
    }
}

// '1' to ':' map to 315 to 324 (for example '5' gives 319), and 'A' to 'J' map to 340 to 349.
uint16_t TvStringKey(uint8_t b) {
    if (b >= '1' && b <= ':') return static_cast<uint16_t>(315 + (b - '1'));
    if (b == ';') return 389;
    if (b == '<') return 390;
    if (b >= 'A' && b <= 'J') return static_cast<uint16_t>(340 + (b - 'A'));
    if (b == 'K') return 391;
    if (b == 'L') return 392;
    return 0;
}

// Bytes '0' to '_' form one run of 48 in alternating blocks of ten and two. For example, 'J' gives
// 350 + 2 = 352 and 'S' gives 393 + 1 = 394. Bytes outside the run give 0.
uint16_t ScoKey(uint8_t b) {
    if (b >= '0' && b <= '9') return static_cast<uint16_t>(315 + (b - '0'));
    if (b == ':' || b == ';') return static_cast<uint16_t>(389 + (b - ':'));
    if (b >= '<' && b <= 'E') return static_cast<uint16_t>(340 + (b - '<'));
    if (b == 'F' || b == 'G') return static_cast<uint16_t>(391 + (b - 'F'));
    if (b >= 'H' && b <= 'Q') return static_cast<uint16_t>(350 + (b - 'H'));
    if (b == 'R' || b == 'S') return static_cast<uint16_t>(393 + (b - 'R'));
    if (b >= 'T' && b <= ']') return static_cast<uint16_t>(360 + (b - 'T'));
    if (b == '^' || b == '_') return static_cast<uint16_t>(395 + (b - '^'));
    return 0;
}

std::string ScoDefinitionText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '^') {
            out.push_back(text[i]);
            continue;
        }
        // A "^" at the end has nothing to lower; a byte below 0x20 stays as it is.
        if (++i >= text.size()) break;
        const auto b = static_cast<uint8_t>(text[i]);
        // For example, "^a" gives 'A' (0x61 - 0x20) and "^^" gives '>' (0x5E - 0x20).
        out.push_back(static_cast<char>(b >= 0x20 ? b - 0x20 : b));
    }
    return out;
}

void WyseDefineKeyOp(TermOp, const TermOpParams&) {
    std::string_view s = Sequence();
    // The two introducer bytes and the key byte are needed; the closing DEL may be missing.
    if (s.size() < 3) return;
    // ESC Z or ESC z, the key byte, the text, and the DEL that ends it.
    s.remove_prefix(2);
    if (!s.empty() && static_cast<uint8_t>(s.back()) == kDel) s.remove_suffix(1);
    if (s.empty()) return;
    std::string text(s.substr(1));
    // A CR in the text is stored as '|' in the macro text.
    for (char& c : text)
        if (c == kCr) c = '|';
    HostDefinition(WyseKey(static_cast<uint8_t>(s[0])), text);
}

void ScoDefineKeyOp(TermOp, const TermOpParams&) {
    const std::string_view s = Sequence();
    // The sequence holds only the introducer, the key byte and a delimiter; the text is read from
    // the connection until that delimiter comes again.
    if (s.size() < 4) return;
    const auto key = static_cast<uint8_t>(s[2]);
    const char delimiter = s[3];
    std::string text;
    // One deadline covers the whole text, not each byte. A time-out or an abort defines nothing.
    const int32_t deadline = console::DeadlineAfterTicks(kSohTicks);
    const bool sevenBit = SevenBitReading();
    for (;;) {
        // At most 255 text bytes are kept. The check runs before each read, so a 256th byte that
        // is not the delimiter drops the whole definition.
        if (text.size() > kMaxScoText) return;
        const int c = connections::CommReadChar(sevenBit, false);
        if (c == connections::CommNothingReceived) {
            PollKeyboard(false);
            if (Keyboard.AbortRequested || console::DeadlinePassed(deadline)) return;
            console::Delay(1);
            continue;
        }
        if (static_cast<char>(c) == delimiter) break;
        text.push_back(static_cast<char>(c));
    }
    HostDefinition(ScoKey(key), ScoDefinitionText(text));
}

void TvDefineKeyOp(TermOp op, const TermOpParams&) {
    std::string_view s = Sequence();
    if (s.size() < 3) return;
    s.remove_prefix(2);
    if (op == OpTvDefineKeyString) {
        // Only the string form may end in 0x19, which is dropped; the plain form keeps every byte
        // after the key byte.
        if (!s.empty() && s.back() == 0x19) s.remove_suffix(1);
        if (s.empty()) return;
        HostDefinition(TvStringKey(static_cast<uint8_t>(s[0])), s.substr(1));
        return;
    }
    HostDefinition(TvKey(static_cast<uint8_t>(s[0])), s.substr(1));
}

void WindowTitleTextOp(TermOp, const TermOpParams& p) {
    // Read in the host's character set, as the screen is.
    std::u16string title = console::Utf8ToWide(HostTextToUtf8(StringData(p[0])));
    // Control characters and DEL become spaces before the title reaches the window.
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    for (char16_t& c : title)
        if (c < 0x20 || c == 0x7F) c = u' ';
    console::TerminalWindowUnit.HostTitle = title;
    console::UpdateWindowTitle();
}

void SohReceivedOp(TermOp, const TermOpParams&) {
    // With Kermit auto-receive off, nothing is read past the SOH.
    if (commands::Settings.KermitAutoReceive == 0) return;
    std::string read;
    ReadSome(read, 3, console::DeadlineAfterTicks(kSohTicks));
    // A third byte of 'S' is taken as a send-initiation packet. Kermit starts only when all four
    // bytes, SOH included, can be unread.
    if (read.size() == 3 && read[2] == 'S' && connections::CommUnreadBytes(4)) {
        // The send-initiation packet, SOH included, is read again by Kermit.
        const SavedCursorRecord hostSaved = ScreenOperations.SavedCursor;
        SaveCursorOp(OpSaveCursor, {});
        std::string reply;
        transfer::KermitReceiveCommand("", reply);
        RestoreCursorOp(OpRestoreCursor, {});
        ScreenOperations.SavedCursor = hostSaved;
        return;
    }
    // Otherwise (a short read, another byte, or a failed unread) the bytes read go back as data.
    PushBack(read.size());
}

void CanReceivedOp(TermOp op, const TermOpParams& p) {
    // The recogniser may already hold bytes after the CAN; they are copied,
    // as a printer or a transfer started here may pump messages.
    const std::string_view s = Sequence();
    // read starts with the bytes after the CAN, which is the sequence's first byte. held counts
    // them, so that only bytes read here are pushed back.
    std::string read(s.empty() ? std::string_view{} : s.substr(1));
    const size_t held = read.size();
    if (commands::Settings.ZmodemAutoReceive != 0) {
        // The rest of a ZMODEM start is read here.
        const std::string_view start = "B00";
        const int32_t deadline = console::DeadlineAfterTicks(kCanTicks);
        // Bytes are read one at a time while read is still a prefix of "B00", so a mismatch stops
        // the reading. For example, "B" followed by '0' and '0' is a start, while "BX" stops right
        // after the X.
        while (read.size() < start.size() && start.substr(0, read.size()) == read) {
            const size_t before = read.size();
            ReadSome(read, read.size() + 1, deadline);
            // A round that added nothing (deadline or abort) ends the loop.
            if (read.size() == before) break;
        }
        if (read.substr(0, start.size()) == start) {
            // Anything read past the start belongs to the ZMODEM header.
            PushBack(read.size() - start.size());
            ZmodemAutoStartOp(op, p);
            return;
        }
        // Not a start: the bytes read here go back, and read is cut back to what the recogniser
        // held, so no byte is handled twice.
        PushBack(read.size() - held);
        read.resize(held);
    }
    const std::span<const uint8_t> after(reinterpret_cast<const uint8_t*>(read.data()),
                                         read.size());
    // With Ctrl-X passthrough, a Wyse CAN tries to start passthrough printing with the held bytes.
    // When that does not start, the bytes are treated as data.
    if (op == OpWyseCan && commands::Settings.CtrlXPassthrough != 0) {
        // CAN DC4 would end the printing it starts.
        if (read == "\x14") return;
        if (ShownCharacterOperations.Hooks.StartPassthroughPrint(0, after)) return;
    }
    // The held bytes are fed again as ordinary data.
    ReadAgainAsData(after);
}

void C332FileNameOp(TermOp op, const TermOpParams& p) {
    const std::string name(StringData(p[0]));
    uint8_t sum = 0;
    bool open = false;
    // Naming a file opens it as a host command's OPENO or OPENI would: only
    // while the user lets the host run commands.
    const bool allowed = commands::HostCommandsAllowed();
    // A name cut to the sequence's room names another file: refused.
    const bool cut = std::exchange(TermExecutor.FileNameCut, false);
    // So is one that came with bytes past seven bits: 7-bit reading made
    // another name of it, whose sum still matches when an even number of
    // bits went.
    const bool stripped = TermExecutor.SequenceLostBit7;
    // The sum byte is read, as 8 bits, before any other check, so it is taken from the connection
    // even when the name will be refused. For example, the name "AB" needs 0x41 + 0x42 = 0x83.
    if (TimedReadByte(sum, kNameSumSeconds, false) && sum == ByteSum(name) && allowed && !cut &&
        !stripped) {
        if (op == OpC332OpenFile) {
            open = commands::OpenHostOutputFile(name);
        } else {
            commands::Interpreter.FunctionReply = "";
            open = commands::OpenHostInputFile(name);
        }
    }
    // One byte is answered: ACK when the file opened, NAK for a time-out, a wrong sum, a refusal
    // or a failed open.
    commands::Interpreter.PendingInput = std::string(1, open ? kAck : kNak);
}

void C332BlockTransferOp(TermOp, const TermOpParams&) {
    // An open output file means a download, otherwise an open input file means an upload; with
    // neither, nothing happens.
    if (commands::OutputFileOpen()) {
        BlockDownload();
    } else if (commands::HostFiles.Input != nullptr) {
        BlockUpload();
    }
}

void HostDataChecksumOp(TermOp, const TermOpParams&) {
    const std::string_view s = Sequence();
    // Only the low four bits of each byte count, so '3' and 'F' add 0x36 to the sum. A sequence
    // shorter than three bytes adds nothing.
    if (s.size() >= 3) AddChecksumPair(static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2]));
}

std::span<const TermOpBinding> HostStringOperationBindings() {
    // Some handlers serve two ops each; of these, only TvDefineKeyOp, CanReceivedOp and
    // C332FileNameOp look at op to tell them apart.
    static const TermOpBinding kBindings[] = {
        {OpWyseDefineKey, WyseDefineKeyOp},
        {OpWyseDefineKeyFromLabel, WyseDefineKeyOp},
        {OpScoDefineKey, ScoDefineKeyOp},
        {OpTvDefineKey, TvDefineKeyOp},
        {OpTvDefineKeyString, TvDefineKeyOp},
        {OpWindowTitleText, WindowTitleTextOp},
        {OpSohReceived, SohReceivedOp},
        {OpViewpointCan, CanReceivedOp},
        {OpWyseCan, CanReceivedOp},
        {OpC332OpenFile, C332FileNameOp},
        {OpC332ReadFile, C332FileNameOp},
        {OpC332BlockTransfer, C332BlockTransferOp},
        {OpHostDataChecksum, HostDataChecksumOp},
    };
    return kBindings;
}

void RegisterHostStringOperations() {
    for (const TermOpBinding& binding : HostStringOperationBindings())
        RegisterTermOp(binding.Op, binding.Handler);
}

}  // namespace emulation
