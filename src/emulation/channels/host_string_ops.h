#pragma once
// Operations that carry a string or hand the connection to a side channel:
// key definitions, the window title, host-started Kermit and ZMODEM
// receives, the host's file naming, block transfers and host data blocks.

#include <span>

#include "emulation/operations/screen_operations.h"

namespace emulation {

void WyseDefineKeyOp(TermOp op, const TermOpParams& params);
void ScoDefineKeyOp(TermOp op, const TermOpParams& params);
void TvDefineKeyOp(TermOp op, const TermOpParams& params);
void WindowTitleTextOp(TermOp op, const TermOpParams& params);
void SohReceivedOp(TermOp op, const TermOpParams& params);
void CanReceivedOp(TermOp op, const TermOpParams& params);
void C332FileNameOp(TermOp op, const TermOpParams& params);
void C332BlockTransferOp(TermOp op, const TermOpParams& params);
void Dc2ReceivedOp(TermOp op, const TermOpParams& params);
void HostDataChecksumOp(TermOp op, const TermOpParams& params);

// The key a Wyse, SCO or TV965 definition names; 0 for none.
uint16_t WyseKey(uint8_t b);
uint16_t TvKey(uint8_t b);
uint16_t TvStringKey(uint8_t b);
uint16_t ScoKey(uint8_t b);
// The SCO definition text: "^" removed and the byte after it lowered by 0x20.
std::string ScoDefinitionText(std::string_view text);

std::span<const TermOpBinding> HostStringOperationBindings();
void RegisterHostStringOperations();

}  // namespace emulation
