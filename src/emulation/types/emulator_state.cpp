/*
 * Holds the one emulator state that selecting a terminal type resets. Also reports the current
 * family's sequence for an operation (the first matching entry) and whether that family uses 8-bit
 * controls; with no family set, there is no sequence and no 8-bit use.
 */
#include "emulation/types/emulator_state.h"

namespace emulation {

constinit EmulatorStateData EmulatorState{};

void ResetEmulatorState() {
    EmulatorState = EmulatorStateData{};
}

std::string FamilySequence(TermOp op) {
    const TermFamilyTable* family = EmulatorState.CurrentTermFamily;
    if (family == nullptr) return {};
    for (uint32_t i = 0; i < family->SeqCount; ++i)
        if (family->SeqTable[i].Op == op) return std::string(family->SeqTable[i].Seq.view());
    return {};
}

bool EightBitFamily() {
    const TermFamilyTable* family = EmulatorState.CurrentTermFamily;
    return family != nullptr && family->EightBit != 0;
}

}  // namespace emulation
