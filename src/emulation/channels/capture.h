#pragma once
// Capture: what the host writes on the screen, a line at a time, to the
// memory list (records for the output file), the printer or the output
// file. The console hands over every character written at the cursor while
// capture is on; a line ends when the next character lands on another row
// or a line feed leaves it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emulation {

struct CaptureUnitState {
    std::u16string Line;  // position n holds column n + 1
    int32_t Row = 0;      // the row the line mirrors; 0: none pending
    // Controls captured as characters, each with the position of the line it came before (the
    // cursor's column less one when it arrived), in the order they arrived.
    std::vector<std::pair<size_t, char16_t>> Controls;
};
extern CaptureUnitState CaptureUnit;
void ResetCaptureUnit();

// The characters about to be written at the cursor.
void CaptureChars(const char16_t* units, int32_t count);
// Ends the pending line into the capture target (lineEnd: with its CR LF).
void FlushCaptureLine(bool lineEnd);
void ClearCaptureLine();
// The capture mode changed (or was read from elsewhere): the console's
// feed follows it and the pending line is forgotten.
void CaptureModeChanged();
// Capture off (the abort key).
void StopCapture();
// The line-end controls the screen operations pass on: 10 a line feed
// leaves the row, 13 a carriage return, 0 a deferred wrap.
void CaptureControl(uint8_t control);
// Received bytes that act rather than show, with the cursor's place before they acted: one
// control (sequence false) or a whole escape sequence with its ESC. CaptureCtrlMode 1 keeps both
// in the line at that place, 2 the controls but ESC, 0 neither; CR, LF and a lone HT have rules
// of their own. The bytes still act on the screen.
void CaptureReceivedControls(std::string_view bytes, bool sequence, int32_t row, int32_t col);
// A lone HT while capturing: the line keeps the HT itself and the screen
// shows one blank. False (nothing done) when capture is off.
bool CaptureTab();

}  // namespace emulation
