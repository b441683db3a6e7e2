/*
 * Builds the table of do-nothing host answers and holds PrintHostPort, the one table the print
 * engine calls through. PrintHostPort starts as that table and returns to it on ResetPrintHost.
 * The null answers decline every question: no retry, no file name, no mouse selection, no abort,
 * no capture and no host text. Text passes through its conversions unchanged.
 */
#include "printing/engine/print_host.h"

namespace printing {

PrintHost NullPrintHost() {
    PrintHost h{};
    h.MessageBox = [](std::string_view, std::string_view) {};
    h.AskRetry = [](std::string_view, std::string_view) { return false; };
    h.ShowStatusMessage = [](std::string_view) {};
    // The headless answer to an output error is Abort.
    h.OutputErrorChoice = [](std::string_view) { return 'A'; };
    h.PollKeyboard = [] {};
    h.AbortKeyPressed = [] { return false; };
    h.AskPrintFileName = [](std::string_view, std::string_view) { return std::string(); };
    h.DebugWindowAppend = [](std::string_view) {};
    h.SystemErrorText = [](uint32_t) { return std::string(); };
    h.ConvertTextEncoding = [](std::string_view text, uint8_t, uint8_t) {
        return std::string(text);
    };
    h.DecodeNationalChars = [](std::string&, uint8_t, uint8_t) {};
    h.ComposePair = [](char16_t, char16_t) { return char16_t{0}; };
    h.CaptureToPrinter = [] { return false; };
    h.MouseSelection = [](int32_t&, int32_t&, int32_t&, int32_t&) { return false; };
    h.DrawScreenPicture = [](int32_t, int32_t, int32_t, int32_t) {};
    h.ShowPrintPreview = [] { return true; };
    h.HostText = [] { return false; };
    return h;
}

PrintHost PrintHostPort = NullPrintHost();

void ResetPrintHost() {
    PrintHostPort = NullPrintHost();
}

}  // namespace printing
