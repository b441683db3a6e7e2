// Host print streams through the print wizard: buffered, analysed and emitted
// onto the recording printer, in pieces as WriteOutputLine cuts them, with the
// settings the analysis reads taken from the first byte. The job is closed
// at the end so that the emission of a short job runs too.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/settings_record.h"
#include "printing/engine/recording_device.h"
#include "printing/print_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    commands::ResetSettingsToDefaults();
    printing::ResetPrintHost();
    printing::ResetRecordingDevice();
    printing::ResetPrintEngine();
    auto& s = commands::Settings;
    const uint8_t options = data[0];
    s.PrintWizard = 1;
    s.PrintAutoOrientation = options & 1;
    s.MiniPages = (options >> 1) & 1;
    s.NiceMargins = (options >> 2) & 1;
    s.GuessLinage = (options >> 3) & 1;
    s.DebugPrinting = (options >> 4) & 1;
    s.PrintOption4715 = 0;  // escape sequences stay on the recording GDI printer
    if (options & 0x20) {
        auto dm = printing::FakeDevMode();
        printing::devmode::Set16(dm, printing::devmode::DefaultSource, 8);
        printing::Recorder.Default.DevMode = dm;
    }
    const uint8_t kind = (options & 0x40) ? printing::kTextUtf8 : printing::kTextAnsi;
    const size_t piece = 1 + data[1] % 255;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    while (!text.empty()) {
        const std::string_view part = text.substr(0, piece);
        if (!printing::PrintString(part, kind, 0, true)) break;
        text.remove_prefix(part.size());
    }
    printing::ClosePrintJob(false, (options & 0x80) != 0);
    printing::ResetPrintEngine();
    return 0;
}
