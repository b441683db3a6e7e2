#pragma once
// Host data blocks and the PC's half of the host-driven download: the host
// sends a record (screen lines caught by memory capture, or a data block
// between DC2 and DC4 with checksum pairs); the keyboard pass writes it to
// the output file and answers "OK", "RRR" or a bare CR.

#include <cstdint>
#include <string_view>

namespace emulation {

// Waits up to seconds for one byte, polling the keyboard (also while bytes
// keep coming); false on time-out or abort. In a transfer Esc and Ctrl-X
// abort as in the other protocols.
bool TimedReadByte(uint8_t& byte, uint32_t seconds, bool sevenBit, bool transfer = false);
// The 8-bit sum of the bytes (the naming checksum).
uint8_t ByteSum(std::string_view bytes);

// Reads one host data block up to its DC4 into the capture list.
void ReceiveHostData();
void AddChecksumPair(uint8_t c1, uint8_t c2);

// Writes the waiting record to the output file and answers the host; true
// when the caller is to send ch (then CR) as a typed key.
bool FinishCodedRecord(char& ch);
// Decodes one coded record into the output file; false when a write failed.
bool DecodeCodedLine(std::string_view record);
// Captured records wait while an output file is open.
bool CapturedRecordDue();
// Before the output file closes: the waiting record is written (its reply
// goes out like the keyboard pass's).
void FinishPendingRecord();

}  // namespace emulation
