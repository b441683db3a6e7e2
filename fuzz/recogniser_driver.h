/*
 * The driver keeps the emulator's shared SeqBuffer and EmulatorState as the recogniser's working
 * state, and StreamSource stands in for the connection, so a read-ahead by either decoder moves
 * pos in the same stream that Run walks. For each byte Run hands over, Feed builds the sequence,
 * lets Decode run the reference recogniser and then the fast one from one saved snapshot, and
 * packs each result into an Answer. The first unequal pair, or a remembered-sequence disagreement,
 * is kept in a Mismatch that ends the run. Callers must fill data and size before calling Run.
 */
#pragma once
// Feeds a byte stream to the recogniser the way the executor collects
// sequences (one byte at a time into SeqBuffer, ESC read-ahead, the buffer
// limit, the put-backs that start two-step states), running the fast and the
// reference recogniser on the same state and comparing their answers.
// Shared by the fuzz target and the unit tests.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "commands/settings_record.h"
#include "emulation/parser/recogniser.h"
#include "emulation/types/term_types.h"

namespace recogniser_driver {

using emulation::RecogniseStatus;
using emulation::TermOp;
using emulation::TermOpParams;

// The rest of the stream is what is "waiting" on the connection.
class StreamSource final : public emulation::RecogniserSource {
  public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    uint16_t width = 80;

    // The high bit is stripped before the NUL test, so in seven-bit mode 0x80 also counts as NUL
    // and is skipped; skipped bytes stay consumed, and false means the stream ran out.
    bool ReadWaitingByte(bool sevenBit, bool skipNul, uint8_t& byte) override {
        while (pos < size) {
            byte = data[pos++];
            if (sevenBit) byte &= 0x7F;
            if (byte != 0 || !skipNul) return true;
        }
        return false;
    }
    uint16_t ScreenWidth() override { return width; }
};

struct Answer {
    RecogniseStatus status;
    TermOp op;
    TermOpParams params;
    emulation::SeqBufferText buffer;
    uint8_t twoStep;
    size_t streamPos;

    // Op and params are compared only for Recognised answers; streamPos is compared, so both
    // decoders must read ahead the same number of bytes.
    bool operator==(const Answer& o) const {
        if (status != o.status || twoStep != o.twoStep || streamPos != o.streamPos ||
            !(buffer == o.buffer))
            return false;
        if (status != RecogniseStatus::Recognised) return true;
        return op == o.op && params == o.params;
    }
};

struct Mismatch {
    bool found = false;
    Answer fast{};
    Answer reference{};
    // Buffer contents and two-step state before either decoder ran, so a failure can be replayed.
    emulation::SeqBufferText before{};
    uint8_t twoStepBefore = 0;
};

class Driver {
  public:
    explicit Driver(StreamSource& source) : source_(source) {}

    // Runs the whole stream; stops at the first disagreement.
    Mismatch Run() {
        while (!mismatch_.found && source_.pos < source_.size) Feed(source_.data[source_.pos++]);
        return mismatch_;
    }

    size_t recognised = 0;
    size_t sequences = 0;
    size_t remembered = 0;  // sequences the remembered entries answered too

  private:
    // Both decoders start from params_, the parameters of the last answer they agreed on, so they
    // see identical input.
    Answer Decode(bool reference) {
        Answer a{};
        a.params = params_;
        TermOp op = 0;
        a.status = reference ? emulation::ReferenceDecodeHostSequence(op, a.params)
                             : emulation::DecodeHostSequence(op, a.params);
        a.op = op;
        a.buffer = emulation::SeqBuffer;
        a.twoStep = emulation::EmulatorState.TwoStepState;
        a.streamPos = source_.pos;
        return a;
    }

    void Feed(uint8_t byte) {
        using emulation::EmulatorState;
        using emulation::SeqBuffer;
        // Once the buffer holds 140 bytes it is emptied and the incoming byte is dropped, not
        // kept.
        if (SeqBuffer.size() > 139) {
            SeqBuffer.clear();
            return;
        }
        SeqBuffer.push_back(byte);
        // A lone ESC pulls one waiting byte in at once; with no byte waiting the ESC stays alone
        // in the buffer and nothing is decoded yet.
        if (byte == 0x1B && EmulatorState.GL != 10 && SeqBuffer.size() == 1) {
            uint8_t next;
            const bool eightBit =
                EmulatorState.CurrentTermFamily->EightBit != 0 && !EmulatorState.C332Mode;
            if (!source_.ReadWaitingByte(!eightBit, commands::Settings.IgnoreNul != 0, next))
                return;
            SeqBuffer.push_back(next);
        }

        const emulation::SeqBufferText before = SeqBuffer;
        const uint8_t twoStepBefore = EmulatorState.TwoStepState;
        const size_t posBefore = source_.pos;
        // The reference runs first, then buffer, two-step state and stream position are restored
        // so the fast decoder sees exactly the same state.
        const Answer reference = Decode(true);
        SeqBuffer = before;
        EmulatorState.TwoStepState = twoStepBefore;
        source_.pos = posBefore;
        const Answer fast = Decode(false);
        ++sequences;
        if (!(fast == reference)) {
            mismatch_ = {true, fast, reference, before, twoStepBefore};
            return;
        }
        params_ = fast.params;

        switch (fast.status) {
            case RecogniseStatus::Incomplete:
                return;
            case RecogniseStatus::Discard:
                // A discarded sequence ending in ESC keeps that ESC as the start of the next one.
                if (SeqBuffer.size() > 0 && SeqBuffer[SeqBuffer.size() - 1] == 0x1B) {
                    SeqBuffer.clear();
                    SeqBuffer.push_back(0x1B);
                } else {
                    SeqBuffer.clear();
                }
                return;
            case RecogniseStatus::Recognised:
                break;
        }
        ++recognised;
        const emulation::SeqBufferText text = SeqBuffer;
        SeqBuffer.clear();
        CheckRemembered(text, fast);
        if (mismatch_.found) return;
        const size_t n = text.size();
        // The byte before the final one, or 0 for a one-byte sequence; a '$' there selects
        // two-step states 6 and 7.
        const uint8_t beforeFinal = n >= 2 ? text[n - 2] : 0;
        uint8_t state = 0;
        bool putBack = false;
        switch (fast.op) {
            case 222:
                state = 1;
                break;
            case 223:
                state = 2;
                break;
            case 224:
                state = 3;
                break;
            case 246:
                state = 4;
                break;
            case 247:
                state = 5;
                break;
            case 261:
                if (beforeFinal == '$') state = 6;
                break;
            case 141:
                if (beforeFinal == '$' && fast.params[0] == 1) state = 7;
                break;
            case 109:
                // A recognised sequence goes back into the buffer only when its first parameter
                // exceeds 0x20 and it has more than two bytes; TwoStepState then becomes 0.
                putBack = fast.params[0] > 0x20 && n > 2;
                break;
            case 188:
                // The ESC left in the emptied buffer begins the next sequence.
                SeqBuffer.push_back(0x1B);
                break;
            default:
                break;
        }
        // The recognised text is put back with the new state, so the following bytes are decoded
        // as its second step.
        if (state != 0 || putBack) {
            SeqBuffer = text;
            EmulatorState.TwoStepState = state;
        }
    }

    // A control sequence read whole outside the buffer, as the receive pass
    // hands it over, must give what the scan gave, once it has been remembered.
    void CheckRemembered(const emulation::SeqBufferText& text, const Answer& fast) {
        const size_t n = text.size();
        // Only ESC [ sequences of at least three bytes with no pending two-step state are checked.
        if (n < 3 || text[0] != 0x1B || text[1] != '[' ||
            emulation::EmulatorState.TwoStepState != 0)
            return;
        uint8_t copy[emulation::kSeqBufferSize + 16];
        TermOp op = 0;
        TermOpParams params{};
        if (!emulation::DecodeRememberedDigitsSequence(text.data() + 1, n - 1, 0xFF, copy, op,
                                                       params))
            return;
        ++remembered;
        // The decoder gets the text after the ESC, yet copy is compared with all n bytes including
        // the ESC.
        if (op == fast.op && params == fast.params && std::memcmp(copy, text.data(), n) == 0)
            return;
        Answer whole = fast;
        whole.op = op;
        whole.params = params;
        // The whole-sequence decode is recorded as the fast answer and the scan's answer as the
        // reference.
        mismatch_ = {true, whole, fast, text, 0};
    }

    StreamSource& source_;
    TermOpParams params_{};
    Mismatch mismatch_{};
};

}  // namespace recogniser_driver
