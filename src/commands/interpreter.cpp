/*
 * Runs one command line at a time. ExecuteFunction clears the outcome globals, turns away host
 * commands when they are not allowed, and reads and upper-cases the command word. It then looks
 * the word up, checks the nesting depth and calls the handler with a FunctionCall of its own. The
 * FunctionCall scanners (NextToken, ParseSwitch, ParseIntAt, ParseCoordinates) all move the same
 * Position forward, so each one starts where the one before stopped. When the handler returns, the
 * call's outcome is written over whatever nested commands left in Interpreter. InterpreterHooks
 * supplies the cursor and the error key, and by default there is no error key and the cursor is at
 * 1,1.
 */
#include "commands/interpreter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "commands/command_handlers.h"
#include "commands/host_command_origin.h"
#include "commands/status_replies.h"
#include "ui/message_box.h"

namespace commands {

InterpreterState Interpreter;
// Replaces the whole state, including Depth and LearnMode, with its defaults.
void ResetInterpreter() {
    Interpreter = InterpreterState{};
}

namespace {

bool NoErrorKeyDefined() {
    return false;
}
int CursorHome() {
    return 1;
}

// With these stubs, a relative coordinate is counted from column 1 and row 1, and DivertToErrorKey
// always returns false.
constexpr InterpreterServices DefaultInterpreterHooks{
    .RunErrorKeyMacro = NoErrorKeyDefined,
    .CursorColumn = CursorHome,
    .CursorRow = CursorHome,
};

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// -1 marks a non-hexadecimal character, and the parser stops there.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Digits from position on as a magnitude that stops growing at 2^31, so
// that hostile runs of digits cannot overflow.
int64_t ReadDigits(const std::string& line, std::size_t& position) {
    int64_t value = 0;
    while (position < line.size() && IsDigit(line[position])) {
        // Once value passes INT32_MAX it stops growing, but the remaining digits are still
        // consumed. For example, "99999999999" stops at 9999999999 after ten digits, and
        // ClampToInt32 turns that into 2147483647.
        if (value <= std::numeric_limits<int32_t>::max())
            value = value * 10 + (line[position] - '0');
        ++position;
    }
    return value;
}

NumberWord ParseNumberWordIn(std::string_view word, bool wide) {
    std::size_t i = 0;
    while (i < word.size() && word[i] == ' ') ++i;
    bool hasSign = false;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) {
        hasSign = true;
        negative = word[i] == '-';
        ++i;
    }
    bool hex = false;
    // A "$" or "0x" prefix counts only on an unsigned word in 32-bit mode. In wide mode it may
    // also follow a sign.
    if (!hasSign || wide) {
        if (i < word.size() && word[i] == '$') {
            hex = true;
            i += 1;
        } else if (i + 1 < word.size() && word[i] == '0' &&
                   (word[i + 1] == 'x' || word[i + 1] == 'X')) {
            hex = true;
            i += 2;
        } else if (!wide && i < word.size() && (word[i] == 'x' || word[i] == 'X')) {
            hex = true;
            i += 1;
        }
    }

    // The largest magnitude the form takes: decimal values must fit the
    // signed range (one more below zero), hexadecimal values the bits.
    uint64_t limit;
    // For example, in 32-bit decimal "-2147483648" fits its limit of 2^31, while "2147483648" is
    // over 2^31-1 and fails.
    if (hex)
        limit = wide ? std::numeric_limits<uint64_t>::max() : std::numeric_limits<uint32_t>::max();
    else if (wide)
        limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    else
        limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    const uint64_t base = hex ? 16 : 10;

    uint64_t magnitude = 0;
    bool anyDigit = false;
    bool ok = true;
    for (; i < word.size(); ++i) {
        const int digit = hex ? HexDigitValue(word[i]) : (IsDigit(word[i]) ? word[i] - '0' : -1);
        // This tests magnitude*base+digit > limit without overflowing. The digit<0 test comes
        // first so that the cast never sees -1.
        if (digit < 0 || magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
            ok = false;
            break;
        }
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
        anyDigit = true;
    }
    NumberWord result;
    result.Ok = ok && anyDigit;
    // Negation is done modulo 2^64, and only on a successful parse. A failed one leaves the
    // unsigned magnitude read so far.
    const uint64_t value = result.Ok && negative ? uint64_t{0} - magnitude : magnitude;
    // Conversion to the signed 32-bit value keeps the low 32 bits.
    result.Value = static_cast<int32_t>(static_cast<uint32_t>(value));
    return result;
}

// Undoes the nesting count however the call ends.
struct NestingLevel {
    // Because this is RAII, Depth drops again even if the handler leaves by an exception.
    NestingLevel() { ++Interpreter.Depth; }
    ~NestingLevel() { --Interpreter.Depth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// While a command of the host's runs, the settings of the next start are the
// user's: whatever the command changed in them is put back, and the command
// counts as failed and refused.
class StartupSettingsKept {
  public:
    // Copies each field's bytes into kept_ in table order. The destructor walks the same order, so
    // the bytes match only if StartupSettingsFields stays the same in between.
    explicit StartupSettingsKept(bool host) : host_(host) {
        if (!host_) return;
        const auto* record = reinterpret_cast<const uint8_t*>(&Settings);
        for (const StartupSettingsField& f : StartupSettingsFields)
            kept_.insert(kept_.end(), record + f.Offset, record + f.Offset + f.Size);
    }
    ~StartupSettingsKept() {
        if (!host_) return;
        auto* record = reinterpret_cast<uint8_t*>(&Settings);
        const uint8_t* from = kept_.data();
        for (const StartupSettingsField& f : StartupSettingsFields) {
            // Only fields whose bytes differ are restored and count as a refusal. If no field
            // changed, the outcome is left alone.
            if (std::memcmp(record + f.Offset, from, f.Size) != 0) {
                std::memcpy(record + f.Offset, from, f.Size);
                Interpreter.FunctionSucceeded = false;
                HostCommandOrigin.Refused = true;
            }
            from += f.Size;
        }
    }
    StartupSettingsKept(const StartupSettingsKept&) = delete;
    StartupSettingsKept& operator=(const StartupSettingsKept&) = delete;

  private:
    bool host_;
    std::vector<uint8_t> kept_;
};

}  // namespace

// This is a mutable global so that other units can install their services. ResetInterpreterHooks
// puts the stubs back.
InterpreterServices InterpreterHooks = DefaultInterpreterHooks;
void ResetInterpreterHooks() {
    InterpreterHooks = DefaultInterpreterHooks;
}

NumberWord ParseNumberWord(std::string_view word) {
    return ParseNumberWordIn(word, false);
}
NumberWord ParseNumberWord64(std::string_view word) {
    return ParseNumberWordIn(word, true);
}

void UpperCaseAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

FunctionCall::FunctionCall(std::string_view line, uint16_t defineKey)
    : Line(line), DefineKey(defineKey) {}

void FunctionCall::SkipBlanks() {
    while (Position < Line.size() && Line[Position] == ' ') ++Position;
}

// For example, with Position 1 in 'X "a b" c', this returns "a b" and leaves Position after the
// closing quote. maxLength shortens only the text returned: Position still moves past the whole
// word.
std::string FunctionCall::NextToken(std::size_t maxLength) {
    SkipBlanks();
    std::size_t start = Position;
    std::size_t end;
    if (Position < Line.size() && Line[Position] == '"') {
        start = Position + 1;
        end = Line.find('"', start);
        if (end == std::string::npos) end = Line.size();
        // Without a closing quote, end is Line.size(), and the min keeps Position from going past
        // it.
        Position = std::min(end + 1, Line.size());
    } else {
        end = Line.find(' ', start);
        if (end == std::string::npos) end = Line.size();
        Position = end;
    }
    return Line.substr(start, std::min(end - start, maxLength));
}

std::string FunctionCall::RestOfLine(std::size_t maxLength) const {
    // The guard keeps substr from getting a start past the end.
    if (Position >= Line.size()) return {};
    return Line.substr(Position, maxLength);
}

void FunctionCall::ParseSwitch(uint8_t& flag) {
    const std::string word = NextToken();
    // The comparison is exact. The word arrives upper-cased only when the entry asks for
    // UpperCaseArgs.
    if (word == "OFF" || word == "OF")
        flag = 0;
    else if (word.empty() || word == "ON")
        flag = 1;
    else if (IsAbbreviation(word, "TOGGLE") || IsAbbreviation(word, "SWITCH"))
        flag = flag == 0 ? 1 : 0;
    else
        Succeeded = false;
}

int32_t FunctionCall::ParseIntAt() {
    bool negative = false;
    // Any non-digit is skipped, and a "-" anywhere on the way makes the number negative. For
    // example, "a-b 7" gives -7, and a line with no digit gives 0 with Position at its end.
    while (Position < Line.size() && !IsDigit(Line[Position])) {
        if (Line[Position] == '-') negative = true;
        ++Position;
    }
    const int64_t magnitude = ReadDigits(Line, Position);
    return ClampToInt32(negative ? -magnitude : magnitude);
}

bool FunctionCall::ParseCoordinates(CellRectangle& rectangle) {
    // The pointer order matches the order of the arguments, and n<2 picks the column base for the
    // two columns.
    int32_t* const values[4] = {&rectangle.FirstColumn, &rectangle.LastColumn, &rectangle.FirstRow,
                                &rectangle.LastRow};
    for (int n = 0; n < 4; ++n) {
        SkipBlanks();
        if (AtEnd()) return false;
        if (Line[Position] == '.') {
            // Relative: the digits (with an optional sign) right after the
            // point are the offset, and a point alone is the cursor itself.
            ++Position;
            bool negative = false;
            // A sign is taken only when a digit follows it. A lone "." reads no digits and gives
            // offset 0.
            if (Position + 1 < Line.size() && (Line[Position] == '-' || Line[Position] == '+') &&
                IsDigit(Line[Position + 1])) {
                negative = Line[Position] == '-';
                ++Position;
            }
            const int64_t offset = ReadDigits(Line, Position);
            // For example, with the cursor in column 10, ".-3" gives 7 and "." gives 10.
            const int base = n < 2 ? InterpreterHooks.CursorColumn() : InterpreterHooks.CursorRow();
            *values[n] = ClampToInt32(base + (negative ? -offset : offset));
        } else {
            const std::size_t start = Position;
            bool found = false;
            bool negative = false;
            // Digit-free text is skipped to reach the number. If no digit follows, Position goes
            // back so that a later scan sees the same text.
            while (Position < Line.size() && !(found = IsDigit(Line[Position]))) {
                if (Line[Position] == '-') negative = true;
                ++Position;
            }
            if (!found) {
                Position = start;
                return false;
            }
            const int64_t magnitude = ReadDigits(Line, Position);
            *values[n] = ClampToInt32(negative ? -magnitude : magnitude);
        }
    }
    return true;
}

bool FunctionCall::DivertToErrorKey() {
    if (!InterpreterHooks.RunErrorKeyMacro()) return false;
    Status = FunctionErrorKeyStarted;
    return true;
}

void FunctionCall::SetReply(std::string_view text) {
    Reply = text;
    ReplySet = true;
}

FunctionStatus FunctionCall::RunResultCommand(std::string_view text) {
    // The nested ExecuteFunction overwrites the globals, so they are read right after it returns.
    const FunctionStatus status = ExecuteFunction(text, 0);
    Code = Interpreter.CurrentFunction;
    Succeeded = Interpreter.FunctionSucceeded;
    // The result command has given (or left) the reply; this call's own
    // reply must not replace it when this call ends.
    ReplySet = false;
    return status;
}

FunctionStatus ExecuteFunction(std::string_view line, uint16_t defineKey) {
    // These are cleared first, so a refused or unknown call, or one that is nested too deep,
    // reports failure.
    Interpreter.FunctionSucceeded = false;
    Interpreter.FailureTold = false;
    // Compared at the end: any box shown meanwhile, by this call or by one nested in it, counts as
    // having told the user.
    const unsigned boxes = ui::MessageBoxesShown();
    // The one gate for every road from the host: a command string, a key or
    // macro it defined or started, a command nested in its data.
    if (HostCommandOrigin.Running && !HostCommandsAllowed()) {
        HostCommandOrigin.Refused = true;
        return FunctionRefused;
    }
    // The destructor runs when ExecuteFunction returns, after the handoff below. A changed setting
    // therefore still turns the call into a failure, and this holds on every return path.
    const StartupSettingsKept startup(HostCommandOrigin.Running);
    FunctionCall call(line, defineKey);
    std::string word = call.NextToken();
    UpperCaseAscii(word);
    const int index = LookupFunction(word);
    Interpreter.CurrentFunction = index;
    if (word.empty()) {
        Interpreter.FunctionSucceeded = true;
        return FunctionOk;
    }
    // An unknown word returns with FunctionSucceeded still false.
    if (index == NoFunction) return FunctionUnknown;

    const FunctionEntry& entry = FunctionTable[static_cast<std::size_t>(index)];
    call.Code = entry.Code;
    Interpreter.CurrentFunction = call.Code;
    // Depth counts the handlers that are running, so when 32 handlers are on the stack, the next
    // call is turned away before its handler runs.
    if (Interpreter.Depth >= MaxFunctionNesting) return FunctionBadArgument;

    // The whole line is upper-cased, command word included; Position does not change.
    if (entry.UpperCaseArgs) UpperCaseAscii(call.Line);
    call.Succeeded = true;
    call.Status = FunctionOk;
    Interpreter.FunctionSucceeded = true;
    {
        NestingLevel level;
        // A slot with no handler in ByCode falls back to CommandNotBuiltYet.
        CommandHandler handler = CommandHandlers.ByCode[static_cast<std::size_t>(call.Code)];
        (handler ? handler : CommandNotBuiltYet)(call);
    }

    // Hand this call's outcome to the globals last, over whatever commands
    // that ran inside it left there.
    Interpreter.CurrentFunction = call.Code;
    Interpreter.FunctionSucceeded = call.Succeeded;
    // Set only on failure, and only when the error key started or the number of boxes shown
    // changed.
    Interpreter.FailureTold = !call.Succeeded && (call.Status == FunctionErrorKeyStarted ||
                                                  ui::MessageBoxesShown() != boxes);
    // Without a reply of its own, the call leaves FunctionReply as it was.
    if (call.ReplySet) Interpreter.FunctionReply = call.Reply.View();
    return call.Status;
}

// Used for a line that is not run. If its command is one of the status-reply forms, FunctionReply
// becomes "01", the failure reply. Any other line leaves FunctionReply untouched.
void AnswerUnrunLine(std::string_view line) {
    FunctionCall call(line, 0);
    std::string word = call.NextToken();
    UpperCaseAscii(word);
    const int index = LookupFunction(word);
    if (index == NoFunction || !RepliesWithStatus(FunctionTable[static_cast<std::size_t>(index)].Code))
        return;
    Interpreter.FunctionReply = "01";
}

}  // namespace commands
