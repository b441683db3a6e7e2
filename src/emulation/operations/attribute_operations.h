#pragma once
// The terminal operations that choose character attributes and colours:
// embedded field attributes, the select-graphic-rendition dialects, the SCO
// and AT386 colour forms, the Linux colour extensions and the palette.

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/screen_buffer.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/screen_operations.h"

namespace emulation {

// What these operations need from units they do not own.
// Without a console that marks fields, a field attribute takes a blank cell.
void WriteFieldBlank(uint8_t colour, uint8_t mode);

struct AttributeOperationHooks {
    // Makes the cursor cell a field mark and colours the field after it
    // (colour 255 = DirectAttr; mode 0 unprotected, 1 protected, 2 keep);
    // empty: the mark is written as one blank in entry 0 and nothing else.
    void (*SetFieldAttr)(uint8_t colour, uint8_t mode) = WriteFieldBlank;
};

struct AttributeOperationsState {
    AttributeOperationHooks Hooks;
};

extern AttributeOperationsState AttributeOperations;

// ANSI colour 0-15 to the console's colour number.
inline constexpr uint8_t AnsiToPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// An attribute word with foreground and background exchanged: the three
// colour bits in the modes with an 8-colour background, the whole nibbles in
// modes 4 and 5; the other bits stay.
console::CellAttribute ReverseAttr(console::CellAttribute attr);

std::span<const TermOpBinding> AttributeOperationBindings();
void RegisterAttributeOperations();

void FieldAttributeOp(TermOp op, const TermOpParams& p);
void SelectGraphicRenditionOp(TermOp op, const TermOpParams& p);
// A rendition list's parameter that was not given.
inline constexpr int32_t kSgrAbsent = 127;
// Whether SelectRenditionValues may stand in for the code's handler on a
// list whose parameters past the values read are rest: the built-in handler
// is in place, takes the list value by value, and rest is absent.
inline bool RenditionValuesApply(int32_t rest) {
    return rest == kSgrAbsent && EmulatorState.SgrDialect != kSgrScoAnsi &&
           TermOpHandlerFor(OpSelectGraphicRendition) == &SelectGraphicRenditionOp;
}
// SelectGraphicRenditionOp on the list of count values, the parameters past
// them absent; for a caller that read the values itself.
void SelectRenditionValues(const int32_t* values, size_t count);
void ProtectAttributeOp(TermOp op, const TermOpParams& p);
void ScoColourOp(TermOp op, const TermOpParams& p);
void ScoBorderColourOp(TermOp op, const TermOpParams& p);
void ScoColourModeOp(TermOp op, const TermOpParams& p);
void LinuxColoursOp(TermOp op, const TermOpParams& p);
void PaletteOp(TermOp op, const TermOpParams& p);

}  // namespace emulation
