// Text through the GDI page composer and its cluster parser: runs, control
// characters, overstrike, entities, UTF-8 clusters and the LEGACY trigger,
// with a line width and pitch from the first bytes so that wraps, one-glyph
// lines and page ends all occur. Split at a byte from the input into two
// partial calls, as PrintString hands text over.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/settings_record.h"
#include "printing/engine/recording_device.h"
#include "printing/print_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    commands::ResetSettingsToDefaults();
    printing::ResetPrintHost();
    printing::PrintHostPort.ComposePair = [](char16_t base, char16_t mark) -> char16_t {
        return base == u'e' && mark == 0x301 ? char16_t{0xE9} : char16_t{0};
    };
    printing::ResetRecordingDevice();
    printing::ResetPrintEngine();
    auto& s = commands::Settings;
    s.PrintWizard = 0;
    const uint8_t options = data[0];
    s.PrintFontWidth = commands::Real48::From(options & 1 ? 0 : 1 + data[1] % 20);
    if (options & 2) printing::Recorder.ProportionalWidths = 1 + data[1] % 60;
    if (!printing::OpenPrintJob() || !printing::EnsurePrintPage()) return 0;
    printing::PrintJob.RightMargin = data[2] * 12;
    printing::PrintJob.MaxLinesPerPage = (options & 4) ? 1 + data[2] % 5 : -1;
    printing::Markup.Entities = (options & 8) != 0;
    printing::Markup.Legacy = (options & 16) != 0;
    printing::Markup.Trigger = '~';
    printing::PrintJob.KeyboardPolling = (options & 32) != 0;
    const bool utf8 = (options & 64) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    const size_t split = data[3] % (text.size() + 1);
    if (printing::ComposePage(text.substr(0, split), utf8, true))
        (void)printing::ComposePage(text.substr(split), utf8, (options & 128) != 0);
    (void)printing::FlushComposer();
    printing::ClosePrintJob(false, false);
    printing::ResetPrintEngine();
    return 0;
}
