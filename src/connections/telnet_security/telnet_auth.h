#pragma once

// The client side of the Telnet AUTHENTICATION option with SRP: the answer
// to the host's SEND, the SRP exchange, the check of the host's proof and the
// session key handed to the ENCRYPT option.
#include <cstdint>

namespace connections::telsec {

inline constexpr uint8_t kSrpReject = 1;
inline constexpr uint8_t kSrpAccept = 2;
inline constexpr uint8_t kSrpChallenge = 3;
inline constexpr uint8_t kSrpParams = 9;
// Reply data beyond this is not taken.
inline constexpr int32_t kMaxReplyData = 2048;

// The sub-command of the last REPLY handled; 0 from each open.
extern uint32_t SrpLastReply;

// The received IAC SB AUTHENTICATION SEND ... IAC SE; true when SRP was
// chosen (the program's own automatic login then stops).
bool SrpAuthSend(const uint8_t* bytes, int32_t count);
// Reads the rest of a REPLY (after IAC SB AUTHENTICATION REPLY) from the
// connection; true only for PARAMS. consumed: the reply was read through
// its IAC SE.
bool SrpAuthReply(bool& consumed);
// Ends the exchange under way, if any: its client, its finished proof.
void SrpClientClose();
// A new connection: no exchange, no reply, no failure shown yet.
void SrpAuthReset();

}  // namespace connections::telsec
