#pragma once

// Dialling a Hayes-compatible modem on a serial line with AT commands, with
// retries on busy or unanswered calls, and hanging it up with the escape and
// ATH.

#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

// What dialling needs of its neighbours: the line, the wait loop, the screen
// and the error reports. Every slot is filled (ModemDialDefaults).
struct ModemDialPort {
    // Sends text to the modem as typed.
    bool (*Send)(std::string_view text);
    // The next received byte (7-bit), -1 when none waits.
    int (*ReadChar)();
    // One turn of a waiting loop: a window message, then the keyboard.
    void (*WaitTurn)();
    bool (*AbortRequested)();
    // Received bytes to the screen as the receive loop shows them.
    void (*ReceiveOnce)();
    // A modem line on the screen, followed by a new line.
    void (*ShowLine)(std::string_view line);
    // Received text hidden until the next CR and typed text not echoed.
    void (*SetQuietLine)(bool on);
    // Runs the error key's macro; false when none is defined.
    bool (*RunErrorKeyMacro)();
    // A message (id, then a text after it) in a box, the cursor parked on
    // the status row meanwhile.
    void (*ShowStatusMessage)(uint16_t id, std::string_view after);
    // The message at the column of the status row.
    void (*WriteStatusMessage)(int32_t column, uint16_t id);
    void (*SaveCursorState)();
    void (*RestoreCursorState)();
    void (*MarkStatusLineDirty)();
};
ModemDialPort ModemDialDefaults();
extern ModemDialPort ModemDial;

inline constexpr uint16_t MessageBadModemStatus = 608;
inline constexpr uint16_t MessageModemNotResponding = 920;
inline constexpr uint16_t MessageAbortDial = 921;

// One line of modem output, upper case, at most 80 characters; false when
// the time ran out or the user aborted (line then holds what came).
bool ReadModemLine(std::string& line, int32_t seconds);
// The same against a day-clock deadline, which several reads may share. The
// deadline is checked on every turn: a line that keeps sending (noise, NULs)
// cannot hold the read past it.
bool ReadModemLineUntil(std::string& line, int32_t deadline);
// Dials number (the stored one when empty) with a pause of wait tenths of
// a second between at most count retries; false for malformed arguments,
// before anything is sent.
bool DialModem(std::string_view number, std::string_view wait, std::string_view count);
void HangUpModem();

}  // namespace commands
