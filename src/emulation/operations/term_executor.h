#pragma once
#include <span>
// The terminal operation executor: collects control sequences in SeqBuffer,
// asks the recogniser for an operation and runs it through the catalogue.

#include <cstddef>
#include <cstdint>

#include "emulation/types/emulator_state.h"
#include "emulation/types/family_tables.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/pending_operations.h"
#include "emulation/parser/recogniser.h"

namespace emulation {

struct TermExecutorState {
    // The recognised sequence, kept while its operation runs.
    SeqBufferText SequenceText;
    // What the running operation answers; sent to the host after it.
    ByteText<255> Reply;
    bool QuietLine = false;
    bool QuietLineEnd = false;
    // Replies that begin with ESC [, ESC P or ESC \ go out in their C1 forms.
    bool EightBitControls = false;
    // The operation ExecuteWholeControlSequence ran last (kTermOpIgnore for
    // a rendition list).
    TermOp WholeSequenceOp = kTermOpIgnore;
    // An ESC ended sixel data; if the sequence is ESC \ it was the
    // terminator and has nothing more to do.
    bool SixelEscape = false;
    // The file name the host's naming sequence closed was longer than the
    // sequence holds: what was kept of it is no name to act on.
    bool FileNameCut = false;
    // The host byte the receive pass hands to ExecuteTermOp came with bit 7
    // set, which 7-bit reading cleared.
    bool ByteLostBit7 = false;
    // A byte of the sequence collected last lost its bit 7 that way: the
    // sequence is not what the host sent.
    bool SequenceLostBit7 = false;
};
extern TermExecutorState TermExecutor;
void ResetTermExecutor();

// What the executor asks of the rest of the program.
int NoAwaitedHostByte(bool sevenBit);
struct TermExecutorHooks {
    // The next received byte when none waits yet: waited for a short while,
    // the keyboard served meanwhile; kNoHostByte when none came in time or
    // the user aborted. Without the program nothing is waited for.
    int (*AwaitHostByte)(bool sevenBit) = NoAwaitedHostByte;
};
extern TermExecutorHooks TermExecutorPorts;

// Hands one received byte to the sequence collection and runs what the
// recogniser makes of it.
void ExecuteTermOp(uint8_t byte);
// The same, where waiting holds bytes that wait as plain data right after
// byte, as a peek of the receive ring just found them: text (0x20-0x7E), or,
// with waitingEndsSequence, "[", parameter and intermediate bytes and the
// byte that ends them. A control sequence that ends among them is taken
// without another look at the ring.
void ExecuteTermOp(uint8_t byte, std::span<const uint8_t> waiting, bool waitingEndsSequence);
// ExecuteTermOp(byte) for a control byte other than ESC with SeqBuffer empty,
// when the recogniser would read it alone as the family's operation for it:
// that operation runs without the byte going through the sequence buffer.
// False, with nothing done, otherwise.
bool ExecuteControlByte(uint8_t byte);

// ASCII bytes, and the control sequences made of them, read as they do under an 8-bit set: any
// set in GR but a multibyte code page, and UTF-8 unless an ASCII byte stands for the euro.
bool AsciiReadAsIn8Bit();
// The two halves of ExecuteControlByte: the operation the recogniser would
// read the byte alone as (kTermOpSequence where ExecuteControlByte refuses),
// and running it as ExecuteTermOp would.
TermOp ControlByteOp(uint8_t byte);
void RunControlByte(uint8_t byte, TermOp op);

// An ESC with SeqBuffer empty, where waiting holds "[", decimal parameters
// and separators, and the final byte, as plain data right after the ESC
// (escWaiting: the ESC itself still waits in the ring ahead of them). Runs
// the operation ExecuteTermOp(kEsc, waiting, true) would run after the ESC,
// taking the bytes from the ring, when the recogniser already knows the entry
// such a sequence matches; false, with nothing done, otherwise.
bool ExecuteWholeControlSequence(std::span<const uint8_t> waiting, bool escWaiting);
// The same for an escape sequence ESC <intermediate> <final> whose
// intermediate and final are the first two bytes of waiting (what follows
// them is left alone), when the recogniser remembers what it made of it
// (RememberedEscapeFor).
bool ExecuteWholeEscapeSequence(std::span<const uint8_t> waiting, bool escWaiting);
// The same for an escape sequence ESC <final> whose final is the first byte of
// waiting (RememberedEscapeFinal).
bool ExecuteWholeTwoByteEscape(std::span<const uint8_t> waiting, bool escWaiting);
// The designations and rendition lists output sends again and again (a
// full-screen program's redraw uses the same few) are kept as they were
// read when taken whole, and the same bytes again are carried out from what
// was kept. StartWholeRepeats begins a burst in which each kept one is
// checked against what the recogniser remembers once, at its first use; the
// caller begins another wherever anything may have changed that or what a
// designator names.
struct WholeRepeatsBurst {
    uint64_t Number = 1;
    // Something kept was checked (or kept) in this burst.
    bool Checked = false;
};
extern WholeRepeatsBurst RepeatsBurst;
inline void StartWholeRepeats() {
    auto& b = RepeatsBurst;
    if (!b.Checked) return;
    ++b.Number;
    b.Checked = false;
}
// ExecuteWholeEscapeSequence that keeps a designation it carries out (with
// keep).
bool ExecuteWholeEscapeSequence(std::span<const uint8_t> waiting, bool escWaiting, bool keep);
// ExecuteWholeEscapeSequence(waiting, true) for a kept designation, and
// ExecuteWholeControlSequence(waiting, true) for a kept rendition list, with
// the sequence's bytes (its ESC and waiting) left in the ring for the caller
// to take; the operation reads nothing of the ring. False, with nothing
// done, for anything else.
bool RepeatWholeDesignation(std::span<const uint8_t> waiting);
bool RepeatWholeRendition(std::span<const uint8_t> waiting);
// ExecuteWholeControlSequence(waiting, true) for a rendition list the recogniser reads as a
// plain list, kept for the repeats, with the sequence's bytes left in the ring for the caller
// to take, as for a kept one; false, with nothing done, for anything else.
bool ExecuteRenditionListInPlace(std::span<const uint8_t> waiting);
// What ExecuteWholeControlSequence finds out about a cursor position
// ESC [ <numbers> H before it reads the numbers, found out once for a burst
// of them while nothing else changes the recogniser's state.
struct WholeCursorPositions {
    bool Ready = false;
    uint8_t Count = 0;
    int8_t Bias = 0;
    // CursorPositionMovesOnlyTheCursor(): the operation goes straight to
    // CursorPositionOnlyMoves.
    bool OnlyMoves = false;
};
void PrepareWholeCursorPositions(WholeCursorPositions& facts);
// ExecuteWholeControlSequence(waiting, true) for waiting "[", one or two
// numbers of at most nine digits with ';' between them, and "H", through
// ready facts; false, with nothing done, for anything else. Without take,
// the sequence's bytes (its ESC and waiting) are left in the ring for the
// caller to take; the operation reads nothing of the ring.
bool ExecuteWholeCursorPosition(const WholeCursorPositions& facts, std::span<const uint8_t> waiting,
                                bool take);
// What ExecuteWholeControlSequence finds out about the erases ESC [ K and
// ESC [ <one to three digits> X before it reads the number, found out once
// for a burst of them while nothing else changes the recogniser's state or
// the handlers.
struct WholeErases {
    // ESC [ K: its operation, parameters and handler.
    TermOpHandler Line = nullptr;
    TermOp LineOp = 0;
    int8_t LineBias = 0;
    // ESC [ <digits> X whose first digit no entry spells out.
    TermOpHandler Chars = nullptr;
    TermOp CharsOp = 0;
    int8_t CharsBias = 0;
    uint16_t CharsSpelled = 0;
    // ESC [ <digits> C, the cursor forward move that full-screen programs
    // send between the pieces of a line, whose first digit no entry spells
    // out, when its handler is the screen unit's own move.
    TermOpHandler Forward = nullptr;
    int8_t ForwardBias = 0;
    uint16_t ForwardSpelled = 0;
};
void PrepareWholeErases(WholeErases& facts);
// ExecuteWholeControlSequence(waiting, true) for waiting "[K" or "[", one
// to three digits and "X" or "C", through prepared facts; false, with
// nothing done, for anything else.
bool ExecuteWholeErase(const WholeErases& facts, std::span<const uint8_t> waiting);
// Whole multibyte characters of the received text may be written as a run
// (the built-in display of operation 262 is in place).
bool MultibyteCharactersShowPlainly();
// What the executor keeps after such a run, as if it had recognised the
// run's last multibyte character itself.
void MultibyteCharactersShown(const uint8_t* lastBytes, size_t length);

// Runs one operation with its parameters (codes above 324 do nothing),
// including the hand-overs from one code to another.
void RunTermOp(TermOp op, const TermOpParams& params);
// Hands bytes of the sequence just recognised back to the receive loop, which
// reads them again as received data before what follows them (defined with
// the shown-character operations, which use it most).
void ReadAgainAsData(std::span<const uint8_t> bytes);

// The handler a code runs when no unit has registered one: the operations the
// executor itself implements, and the entry points of pending_operations.h
// for the rest.
TermOpHandler BuiltInTermOpHandler(TermOp op);

// Registers the operation groups that other units build, where they exist.
void InstallTermOperations();

// The read-ahead of the recogniser served from the host input.
void UseHostRecogniserSource();

// 7-bit reading: unless the family reads eight bits outside C332 mode.
inline bool SevenBitReading() {
    const TermFamilyTable* family = EmulatorState.CurrentTermFamily;
    return !(family != nullptr && family->EightBit != 0 && !EmulatorState.C332Mode);
}

}  // namespace emulation
