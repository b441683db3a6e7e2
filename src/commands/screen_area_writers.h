#pragma once

// The writers of screen areas: rows of a rectangle to the output file or the
// printer (KEEP, PRINT), to the host as typed text (SEND), and picked
// columns as comma-separated fields (PICK).

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/interpreter.h"

namespace commands {

// Up to four numbers (first and last column, first and last row); missing
// ones keep the whole screen; the result is clipped to the screen. False
// when the text does not parse.
bool ParseAreaText(std::string_view text, CellRectangle& area);
// The text of one screen row's columns, trailing blanks kept (wide drops
// U+200B, the zero-width filler).
std::u16string ReadScreenRowText(int32_t row, int32_t first, int32_t last, bool wide);

// KEEP and PRINT: false when nothing could be written (the error key or the
// message has been given).
bool ScreenAreaToOutput(FunctionCall& call, std::string_view area, bool toPrinter, bool lineEnds,
                        bool wide);
// The whole screen to the printer, each row with a line end.
void PrintWholeScreen(bool wide);
// SEND: the rows joined by CR into PendingSendText; false for a bad area.
bool ScreenAreaToSendText(std::string_view area);
// PICK: fields of up to 25 column specifications to the output file.
bool PickColumns(FunctionCall& call, std::string_view columns);
// A number field: digits and "." kept, a negative mark from "(", ")", "-",
// "B", "C", "D" or "R", "-" reverses it.
std::string FormatNumberField(std::string_view text, char sign);

}  // namespace commands
