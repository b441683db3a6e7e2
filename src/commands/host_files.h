#pragma once
// The command language's one input file and one output file, the records
// TRANSMIT sends from the input file, and the memory capture list that host
// records wait in until they are written to the output file. The host can
// open both files (by command strings and naming sequences), so every name
// passes the download-folder rules before anything is created.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "commands/coded_lines.h"
#include "commands/settings_fields.h"

namespace commands {

// Reporting modes of the file operations: 0 plain (error key or message box),
// 1 quiet ("/N"), 2 reply ("/S": a two-character status in FunctionReply).
inline constexpr uint8_t FileModePlain = 0;
inline constexpr uint8_t FileModeQuiet = 1;
inline constexpr uint8_t FileModeReply = 2;

// Texts of the file operations.
inline constexpr uint16_t MessageInputFileOpen = 3460;
inline constexpr uint16_t MessageOutputFileOpen = 3461;
inline constexpr uint16_t MessageFileExists = 3462;
inline constexpr uint16_t MessageBadIoStatus = 3463;
inline constexpr uint16_t MessageDiskErrorOn = 603;
inline constexpr uint16_t MessageFileOrFolderError = 609;
inline constexpr uint16_t MessageFileNotFound = 611;
inline constexpr uint16_t MessageOutputOnlyIn = 616;

// What the files ask of units they do not own.
struct HostFileHooks {
    // Writes a received record still waiting in the capture list (before the
    // output file closes).
    void (*FinishPendingRecord)();
    // The current terminal type's sequence of a key code (the trailer).
    std::string (*TermKeySequence)(uint16_t key);
    // A message on the status row.
    void (*ShowStatusMessage)(std::string_view text);
    // Prints text (the output file named "WPRN"); false when it failed.
    bool (*PrintText)(std::string_view text);
    // Shows a picture file as the window's background.
    void (*ShowPicture)(std::string_view path);
    // Sends a record to the host as typed bytes; false when not all went.
    bool (*TransmitRecord)(std::string_view bytes);
    // After a record that carried its CR: the keyboard locked, and disabled too.
    void (*LockKeyboard)(bool disable);
    // A COM port as the input file (the AUX device's form): open, the bytes
    // waiting (false on a line error), close.
    bool (*OpenAuxInput)(std::string_view name);
    bool (*ReadAuxInput)(std::string& bytes);
    void (*CloseAuxInput)();
};
HostFileHooks NullHostFileHooks();
extern HostFileHooks HostFileServices;

struct HostFilesState {
    // Full paths; cut only where they are shown.
    std::string InputFileName;
    char InputMode = 'T';  // T text, B block (any bytes), C a COM port
    std::FILE* Input = nullptr;
    bool InputAux = false;  // the input file is a COM port (Input stays null)
    bool InputError = false;
    std::string InputRemainder;
    bool RemainderEndsLine = false;
    CodedWriterState Writer;

    std::string OutputFileName;  // "WPRN": the printer, no file
    std::FILE* Output = nullptr;
    // Where the bytes go while an existing file is being replaced: a fresh
    // file beside it, put in its place when the output file is closed.
    std::string OutputFresh;
    // The length an extended file had when it was opened (-1: the open made
    // it; -2: a device), so that a cancel can give it back as it was.
    int64_t OutputKeptLength = -1;
    // Something was written since the open: a host-named file replaces the
    // old one only then.
    bool OutputWritten = false;
    bool OutputReplaceEmpty = true;
    std::string LastReceivedFile;

    // TRANSMIT.
    bool TransmitActive = false;
    bool TransmitSingle = false;
    bool TransmitCrc = false;
    bool TransmitLong = false;
    PString<10> TransmitTrailer;
    uint32_t TransmitRecordLength = 80;

    // Memory capture and host data blocks: records waiting for the output file.
    uint8_t CaptureMode = 0;  // 0 off, 1 memory, 2 printer, 3 file
    bool CaptureFixedWidth = false;
    bool CaptureCoded = false;
    std::string CaptureBuffer;            // at most 255 bytes
    std::deque<std::string> CaptureBlocks;  // full buffers, oldest first
    uint8_t HostDataSum = 0;
    bool HostDataChecked = false;
    // Where in the output file the record now arriving began, once part of
    // it has been written through (-1: nothing of it written yet); a record
    // that is refused is cut off there.
    int64_t RecordWrittenFrom = -1;
    CodedReaderState Reader;
};
extern HostFilesState HostFiles;
// Closes what is open and forgets everything.
void ResetHostFiles();

// Bytes kept in the capture list while no output file is open: host data
// that nobody writes out cannot grow memory without end.
inline constexpr size_t CaptureListCap = 1u << 20;
// Bytes of a plain record kept in the list before they are written through to
// the output file ahead of the record's end.
inline constexpr size_t CaptureWriteThrough = 64u << 10;
inline constexpr size_t CaptureBufferSize = 255;
inline constexpr size_t CodedRecordCapacity = 2048;

bool CapturedDataWaiting();
// Captured bytes wait, or a record partly written through waits for its end.
bool CapturedRecordWaiting();
// Moves CaptureBuffer into the list (dropped when the list is at its cap).
void CaptureBlockAppend();
// Appends one byte to CaptureBuffer, moving a full buffer into the list.
void CaptureByte(uint8_t b);
// The next piece of captured data (oldest block first, CaptureBuffer last);
// empty when none waits.
std::string TakeCapturePiece();
// Every captured byte and the host-data sum dropped, with what of the record
// was already written through.
void PurgeLineQueue();
// The record now complete: what was written through of it stays.
void KeepWrittenRecord();

// The path an output file of that name gets under the download-folder rules
// (DownloadLock, DownloadDir); false, with the refusal reported by mode, when
// the name is outside a locked folder.
bool DownloadPath(std::string_view name, std::string& path, uint8_t mode, struct FunctionCall* call);
// A host-chosen name as a path inside the download folder; false when the
// name is not a plain file name ("..", a folder, a device name).
bool HostNamedPath(std::string_view name, std::string& path);

// The operations of the files; call may be null where no command runs them
// (then a plain-mode failure shows its message without the error key).
void OpenInputFile(std::string_view name, bool reply, bool block, FunctionCall* call = nullptr);
void CloseInputFile(uint8_t mode, FunctionCall* call = nullptr);
void OpenOutputFile(std::string_view name, uint8_t mode, FunctionCall* call = nullptr);
void ExtendOutputFile(std::string_view name, uint8_t mode, FunctionCall* call = nullptr);
void CloseOutputFile(uint8_t mode, FunctionCall* call = nullptr);
// The host-driven opens of a host-chosen name (quiet); true when the file is
// now open.
bool OpenHostOutputFile(std::string_view hostName);
bool OpenHostInputFile(std::string_view hostName);
// How much the output file holds now, where a download into it begins; -1
// when that cannot be told (or no file is open).
int64_t OutputFileMark();
// Drops what a cancelled download wrote to the output file from the mark on,
// and closes it: what was written before the download stays, and with
// nothing before it a file the open made is removed, a file it was to replace
// stays as it was, and an extended file goes back to its old length.
void EraseOutputFile(int64_t mark);

bool OutputFileOpen();
// A file or a COM port is open as the input file.
bool InputFileOpen();
// Writes bytes unchanged to the output file (or the printer for "WPRN").
[[nodiscard]] bool WriteOutputBytes(std::string_view bytes);
// Reads up to count bytes of the input file; -1 on a read error.
int64_t ReadInputBytes(uint8_t* out, size_t count);
// The input file's size in bytes (0 when none is open).
int64_t InputFileSize();

// Reads, forms and sends the next TRANSMIT record; true when the caller still
// has to send terminator (the record did not carry its CR).
bool ReadInputRecord(uint32_t recordLength, char& terminator);

// The record forms alone, for the reader above and its tests.
std::string FormLongRecord(std::string_view record, bool endsLine);
std::string FormCrcRecord(std::string_view record, uint8_t hostType);

}  // namespace commands
