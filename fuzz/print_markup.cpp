// A markup document through the print wizard and the page composer: the
// head's prescan, tags split across pieces, every attribute of every tag
// with lengths, colours and relative forms, and the literal blocks. Pictures
// and overlays name files that do not exist, so nothing is read from disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/settings_record.h"
#include "printing/engine/recording_device.h"
#include "printing/markup/print_markup.h"
#include "printing/print_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    commands::ResetSettingsToDefaults();
    printing::ResetPrintHost();
    printing::ResetRecordingDevice();
    printing::ResetPrintEngine();
    printing::InstallMarkupScanner();
    printing::ResetMarkupState();
    auto& s = commands::Settings;
    s.PrintWizard = 1;
    s.MiniPages = 0;
    s.DebugPrinting = data[0] & 1;
    // Every document is one, whatever its first line says.
    std::string text = (data[0] & 2) ? "<HTML>" : "<PWML>";
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t piece = 1 + data[0] % 97;
    for (size_t at = 0; at < text.size(); at += piece)
        if (!printing::PrintString(std::string_view(text).substr(at, piece), printing::kTextAnsi, 0, true))
            break;
    printing::ClosePrintJob(false, false);
    printing::ResetMarkupState();
    printing::ResetPrintEngine();
    return 0;
}
