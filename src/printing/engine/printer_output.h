#pragma once
// The door through which the rest of the system prints: the printer text
// file or output file, the Windows printer ("WPRN") and the idle flush.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace printing {

// A text file that output lines go to: the printer device of the settings or
// an output file of the command language.
struct OutputFile {
    std::FILE* Stream = nullptr;
    std::string Name;
    bool IsOpen() const { return Stream != nullptr; }
};

struct PrinterOutputState {
    OutputFile PrinterFile;  // used when the printer name is not "WPRN"
    // The idle flush: a deadline may compute to any tick, 0 among them, so
    // whether it is armed is its own flag.
    bool IdleArmed = false;
    int32_t IdleDeadline = 0;
};
extern PrinterOutputState PrinterOutput;
void ResetPrinterOutput();

// Encodings of printed text: 0 ANSI, 1 OEM, 3 UTF-8, 4 bytes unchanged.
inline constexpr uint8_t kTextAnsi = 0, kTextOem = 1, kTextUtf8 = 3, kTextUnchanged = 4;

bool IsDeviceName(std::string_view name);
// Opens the printer text file of that name for writing; false when it cannot be opened.
[[nodiscard]] bool OpenPrinterTextFile(std::string_view name);
void ClosePrinterTextFile();
// Ends the Windows job ("WPRN") or reopens the printer device; disarms the idle flush.
void OpenPrinterOutput();
// One piece of text to the printer text file or an output file (a file named
// "WPRN" prints); false when the user chose Abort or the print engine refused.
[[nodiscard]] bool WriteOutputLine(OutputFile& file, std::string_view text, uint8_t encoding,
                                   uint8_t nationalSet);
// One piece of at most 255 bytes to the print engine in the job's mode.
[[nodiscard]] bool PrintString(std::string_view text, uint8_t encoding, uint8_t nationalSet,
                               bool allowWizard);
// Re-arms the idle flush when FlushTimer is above 0.
void ArmPrinterIdleDeadline();
// The main loop's test: closes an idle job unless capture goes to the printer.
void PrinterIdleCheck();

}  // namespace printing
