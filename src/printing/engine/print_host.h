#pragma once
// What the print engine asks of the units around it: the user's boxes and
// keys, the emulator's text conversions, the debug window and the seams the
// markup, preview and pictures fill. Every slot is filled; the null table
// answers each the way a headless run needs.

#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

struct PrintHost {
    // A message box with the printer caption.
    void (*MessageBox)(std::string_view text, std::string_view caption);
    // A Retry/Cancel question; true for Retry.
    bool (*AskRetry)(std::string_view text, std::string_view caption);
    // The status-row message of the terminal.
    void (*ShowStatusMessage)(std::string_view text);
    // The Ignore/Retry/Abort prompt of an output error: 'I', 'R' or 'A'.
    char (*OutputErrorChoice)(std::string_view prompt);
    // One pass of the keyboard and message pump.
    void (*PollKeyboard)();
    // The emulator's abort flag, set by the abort hot key.
    bool (*AbortKeyPressed)();
    // The save-file dialog of print-to-file; empty when cancelled.
    std::string (*AskPrintFileName)(std::string_view title, std::string_view filter);
    // The Printer Debug window: appends one line (ending in CR LF), opening
    // the window when it is closed.
    void (*DebugWindowAppend)(std::string_view line);
    // The system's text for an error code.
    std::string (*SystemErrorText)(uint32_t code);
    // The emulator's text conversions (codes 0 ANSI, 1 OEM, 3 UTF-8, 4 unchanged).
    std::string (*ConvertTextEncoding)(std::string_view text, uint8_t from, uint8_t to);
    void (*DecodeNationalChars)(std::string& text, uint8_t nationalSet, uint8_t encoding);
    // The precomposed character of a base and a mark; 0 when there is none.
    char16_t (*ComposePair)(char16_t base, char16_t mark);
    // Capture is going to the printer (the idle flush leaves the job open then).
    bool (*CaptureToPrinter)();
    // The mouse selection as a cell rectangle (1-based columns and rows); false when none.
    bool (*MouseSelection)(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
    // Draws the part of the console's background picture that lies under the
    // printed cells (columns left..right, rows top..bottom) on the page.
    void (*DrawScreenPicture)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The print preview of a GDI job; true: print it.
    bool (*ShowPrintPreview)();
    // The text now printed is the host's (its bytes, or what its commands
    // print): the files its markup names are held to the download folder.
    bool (*HostText)();
};

PrintHost NullPrintHost();
extern PrintHost PrintHostPort;
void ResetPrintHost();

}  // namespace printing
