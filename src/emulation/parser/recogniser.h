#pragma once
// The sequence recogniser: turns the bytes collected in SeqBuffer into one
// terminal operation with up to ten parameters, using the current family's
// tables only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "commands/gset_code.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/family_tables.h"

namespace emulation {

enum class RecogniseStatus : uint8_t {
    Recognised = 0,
    Discard = 1,
    Incomplete = 2,  // keep the buffer and wait for the next byte
};

inline constexpr size_t kTermOpParamCount = 10;
using TermOpParams = std::array<int32_t, kTermOpParamCount>;

// Decimal parameters saturate here instead of overflowing.
inline constexpr int32_t kTermParamMax = 2147483647;

// The sequence being collected; shared with the executor, which appends to it.
inline constexpr size_t kSeqBufferSize = 140;
using SeqBufferText = ByteText<kSeqBufferSize>;
extern SeqBufferText SeqBuffer;

// What the recogniser reads from the connection and the console: bytes
// already waiting (for the control-sequence read-ahead) and the screen width
// (for the Wyse label text).
class RecogniserSource {
  public:
    // One waiting byte as CommInputReady(0) and CommReadChar(sevenBit, skipNul)
    // give it; false when none is waiting.
    virtual bool ReadWaitingByte(bool sevenBit, bool skipNul, uint8_t& byte) = 0;
    virtual uint16_t ScreenWidth() = 0;
    // The control-sequence read-ahead: appends waiting bytes to buf while the
    // last byte of buf is a parameter or intermediate byte (0x20..0x3F) and
    // buf has room. The default reads them one by one with ReadWaitingByte.
    virtual void ReadParameterBytes(bool sevenBit, bool skipNul, SeqBufferText& buf);

  protected:
    ~RecogniserSource() = default;
};

// nullptr restores the built-in source: nothing waiting, 80 columns.
void SetRecogniserSource(RecogniserSource* source);

// Recognises SeqBuffer with the current family (EmulatorState). May lengthen
// SeqBuffer (read-ahead, C1 forms, the Wyse label's CR) and may clear
// EmulatorState.TwoStepState. The parameters are cleared first except in the
// two-step states.
RecogniseStatus DecodeHostSequence(TermOp& op, TermOpParams& params);

// The same result by a plain scan of the whole table from the first entry the
// indexes name, without the per-family candidate lists; kept to check the
// fast path against.
RecogniseStatus ReferenceDecodeHostSequence(TermOp& op, TermOpParams& params);

// The entry the recogniser matched a control sequence ESC [ <digits and
// separators> <final> to, remembered by its final byte and whether it has
// parameter bytes, with what reading such a sequence again needs of it.
struct RememberedDigitsEntry {
    uint8_t Entry = 0;       // 1-based table entry; 0: none remembered
    bool PlainList = false;  // numbers between ';', taken as they are
    uint8_t Count = 0;       // parameters a plain list fills
    int8_t Bias = 0;         // a parameter not given
    TermOp Op = 0;
    uint16_t Spare = 0;  // keeps the entries eight bytes apart
};
struct RememberedDigitsTable {
    const TermFamilyTable* Family = nullptr;
    // Parameters that begin with none of the digit strings an entry spells
    // out before the final byte.
    RememberedDigitsEntry ByFinal[256][2] = {};  // [final byte][has parameter bytes]
    // By final byte: the first bytes of those strings ('0'..'9' as bits 0..9,
    // ';' as bit 10); parameters beginning with one go through the index.
    uint16_t SpelledFirst[256] = {};
};

namespace recogniser_detail {
inline uint16_t FirstByteBit(uint8_t b) {
    const uint32_t digit = static_cast<uint32_t>(b) - '0';
    return digit <= 9 ? static_cast<uint16_t>(1u << digit) : b == ';' ? uint16_t{1u << 10} : 0;
}
}  // namespace recogniser_detail
// The entries remembered for the family the recogniser worked for last;
// never null.
extern const RememberedDigitsTable* RememberedDigits;

namespace recogniser_detail {

// Every parameter set to v, two at a time.
inline void FillParams(TermOpParams& params, int32_t v) {
    static_assert(kTermOpParamCount % 2 == 0);
    const uint64_t pair = uint64_t{static_cast<uint32_t>(v)} * 0x100000001u;
    for (size_t i = 0; i < kTermOpParamCount; i += 2) std::memcpy(&params[i], &pair, sizeof pair);
}

// The decimal number of length digits (each ANDed with mask), capped at the
// largest parameter.
uint32_t SaturatedDecimal(const uint8_t* digits, size_t length, uint8_t mask);

// Reads the n parameter bytes of a remembered plain list as the table scan
// would (each ANDed with mask): the first min(numbers, entry.Count) numbers
// to values, the rest of the parameters being entry.Bias; given is how many.
// False when a byte is neither a digit nor ';'.
[[gnu::always_inline]] inline bool ReadPlainValues(const uint8_t* from, size_t n, uint8_t mask,
                                                   const RememberedDigitsEntry& entry,
                                                   int32_t* values, size_t& given) {
    const size_t count = entry.Count;
    given = 0;
    size_t k = 0;
    for (size_t i = 0;; ++i, ++k) {
        const size_t begin = k;
        uint32_t value = 0;
        uint8_t c = 0;
        for (; k < n; ++k) {
            c = static_cast<uint8_t>(from[k] & mask);
            const uint32_t digit = static_cast<uint32_t>(c) - '0';
            if (digit > 9) break;
            value = value * 10 + digit;  // exact up to nine digits
        }
        if (k - begin > 9) value = SaturatedDecimal(from + begin, k - begin, mask);
        // A number left empty reads as 0 after a separator, else as the bias.
        if (i < count) {
            values[i] = k > begin || i > 0 ? static_cast<int32_t>(value) : entry.Bias;
            given = i + 1;
        }
        if (k == n) return true;
        if (c != ';') return false;
    }
}

// Reads the n parameter bytes of a remembered plain list as ReadPlainValues
// does, into the whole parameter array, copying them (ANDed with mask) to
// text, with the entry's operation in op.
[[gnu::always_inline]] inline bool ReadPlainList(const uint8_t* from, size_t n, uint8_t mask,
                                                 const RememberedDigitsEntry& entry, uint8_t* text,
                                                 TermOp& op, TermOpParams& params) {
    const size_t count = entry.Count;
    FillParams(params, entry.Bias);
    size_t k = 0;
    for (size_t i = 0;; ++i, ++k) {
        const size_t begin = k;
        uint32_t value = 0;
        uint8_t c = 0;
        for (; k < n; ++k) {
            c = static_cast<uint8_t>(from[k] & mask);
            text[k] = c;
            const uint32_t digit = static_cast<uint32_t>(c) - '0';
            if (digit > 9) break;
            value = value * 10 + digit;  // exact up to nine digits
        }
        if (k - begin > 9) value = SaturatedDecimal(from + begin, k - begin, mask);
        if (i < count && (k > begin || i > 0)) params[i] = static_cast<int32_t>(value);
        if (k == n) break;
        if (c != ';') return false;
    }
    op = entry.Op;
    return true;
}

// The states in which an ESC means something else than the start of a
// sequence, or the buffer is read differently, are left to the byte path;
// so is anything but ESC [ and at least a final byte, within the buffer's room.
inline bool WholeSequenceReadable(const uint8_t* waiting, size_t waitingLength, uint8_t mask) {
    const EmulatorStateData& st = EmulatorState;
    const TermFamilyTable* family = st.CurrentTermFamily;
    return family != nullptr && st.TwoStepState == 0 && !st.C332Mode &&
           st.GL != commands::kGSetControlsShown && st.GL != commands::kGSetOemControlsShown &&
           waitingLength >= 2 && waitingLength < kSeqBufferSize && (waiting[0] & mask) == '[' &&
           family->ControlOps[0x1B] == kTermOpSequence;
}

}  // namespace recogniser_detail

// DecodeRememberedDigitsSequence below, by way of the current family's
// index, which it makes the one RememberedDigits shows; the only way for
// entries whose lists are not plain.
bool DecodeDigitsSequenceThroughIndex(const uint8_t* waiting, size_t waitingLength, uint8_t mask,
                                      uint8_t* text, TermOp& op, TermOpParams& params);

// How DecodeRememberedDigitsSequence below reads a whole control sequence
// ESC [ <digits and separators> <final>: not at all (the byte path has to),
// as a plain list by the remembered entry it gives, or by way of the index.
enum class RememberedReading : uint8_t { None, PlainList, ThroughIndex };
[[gnu::always_inline]] inline RememberedReading LookUpRememberedDigits(
    const uint8_t* waiting, size_t waitingLength, uint8_t mask,
    const RememberedDigitsEntry*& plain) {
    const RememberedDigitsTable& table = *RememberedDigits;
    if (table.Family != EmulatorState.CurrentTermFamily) return RememberedReading::ThroughIndex;
    if (!recogniser_detail::WholeSequenceReadable(waiting, waitingLength, mask))
        return RememberedReading::None;
    const auto last = static_cast<uint8_t>(waiting[waitingLength - 1] & mask);
    // An entry is remembered only in a usable index of a CSI family, for a
    // final byte (never an intermediate one). Parameters that begin with
    // digits an entry spells out for that byte are looked up beside them.
    const RememberedDigitsEntry& entry = table.ByFinal[last][waitingLength > 2 ? 1 : 0];
    const bool spelled =
        waitingLength > 2 &&
        (table.SpelledFirst[last] & recogniser_detail::FirstByteBit(waiting[1] & mask)) != 0;
    if ((entry.Entry == 0 && !spelled) || !EmulatorState.CsiFinals.Has(last))
        return RememberedReading::None;
    if (spelled || !entry.PlainList) return RememberedReading::ThroughIndex;
    plain = &entry;
    return RememberedReading::PlainList;
}

// A whole control sequence ESC [ <digits and separators> <final> held
// outside SeqBuffer, with SeqBuffer empty: waiting is what follows the ESC,
// each byte to be ANDed with mask as the byte reader would. True, with the
// operation and parameters DecodeHostSequence would give it and the
// sequence's bytes in text (room for kSeqBufferSize), when the current family
// has already matched such a sequence with that final byte; false, with
// nothing changed but params and text, when DecodeHostSequence has to look
// at it. DecodeLookedUpDigitsSequence is the same after the look-up.
[[gnu::always_inline]] inline bool DecodeLookedUpDigitsSequence(
    RememberedReading reading, const RememberedDigitsEntry* plain, const uint8_t* waiting,
    size_t waitingLength, uint8_t mask, uint8_t* text, TermOp& op, TermOpParams& params) {
    switch (reading) {
        case RememberedReading::None:
            return false;
        case RememberedReading::ThroughIndex:
            return DecodeDigitsSequenceThroughIndex(waiting, waitingLength, mask, text, op, params);
        case RememberedReading::PlainList:
            break;
    }
    text[0] = 0x1B;
    text[1] = '[';
    text[waitingLength] = static_cast<uint8_t>(waiting[waitingLength - 1] & mask);
    return recogniser_detail::ReadPlainList(waiting + 1, waitingLength - 2, mask, *plain, text + 2,
                                            op, params);
}
[[gnu::always_inline]] inline bool DecodeRememberedDigitsSequence(const uint8_t* waiting,
                                                                  size_t waitingLength,
                                                                  uint8_t mask, uint8_t* text,
                                                                  TermOp& op,
                                                                  TermOpParams& params) {
    const RememberedDigitsEntry* plain = nullptr;
    const RememberedReading reading = LookUpRememberedDigits(waiting, waitingLength, mask, plain);
    return DecodeLookedUpDigitsSequence(reading, plain, waiting, waitingLength, mask, text, op,
                                        params);
}

// A whole control sequence ESC [ <marker> <digits and separators> <final>
// (a private mode, mostly; the marker one of "<=>?") held outside SeqBuffer,
// as DecodeRememberedDigitsSequence takes one: true, with what
// DecodeHostSequence gave it and its bytes in text, when the current family
// has already recognised these very bytes; false, with nothing changed but
// text, otherwise.
bool DecodeRememberedMarkedSequence(const uint8_t* waiting, size_t waitingLength, uint8_t mask,
                                    uint8_t* text, TermOp& op, TermOpParams& params);

// Escape sequences ESC <intermediate> <final>, intermediate 0x20-0x2F and
// final 0x30-0x7E (the character set designations, mostly).
inline constexpr uint8_t kEscIntermediateLow = 0x20;
inline constexpr uint8_t kEscIntermediateHigh = 0x2F;
inline constexpr uint8_t kEscFinalLow = 0x30;
inline constexpr uint8_t kEscFinalHigh = 0x7E;
inline constexpr size_t kEscIntermediates = kEscIntermediateHigh - kEscIntermediateLow + 1;
inline constexpr size_t kEscFinals = kEscFinalHigh - kEscFinalLow + 1;
struct RememberedEscape {
    bool Known = false;
    TermOp Op = 0;
    TermOpParams Params = {};
};
// The operation and parameters DecodeHostSequence gave, for the current
// family, to the buffer ESC intermediate final after it had found
// ESC intermediate incomplete, when it has done so before and nothing but
// the family and the bytes decides it (no two-step state, no page select
// mode); nullptr when the byte path has to read the sequence itself. The
// caller sees to the states in which an ESC starts no sequence. The entry
// stays as it is until the family's indexes are built again.
const RememberedEscape* RememberedEscapeFor(uint8_t intermediate, uint8_t final);
// The same for the buffer ESC final (final 0x30-0x7E, "[" excepted: ESC M,
// ESC 7, ESC D and the like), which the byte path always reads with its two
// bytes.
const RememberedEscape* RememberedEscapeFinal(uint8_t final);

// Builds CsiFinals, OpenFinals and FirstEntry of EmulatorState and the
// candidate lists for the current family. SetTerminalType calls it.
void BuildRecogniserIndexes();

// Empties SeqBuffer and ends a pending two-step state.
void ResetRecogniser();

}  // namespace emulation
