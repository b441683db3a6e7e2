#pragma once

// The four CAST encryption types of the Telnet ENCRYPT option: CAST-128 and
// 40-bit CAST, each in 64-bit cipher feedback and 64-bit output feedback,
// with their initial-vector exchange and key-identifier check.
#include <cstddef>
#include <cstdint>

namespace connections::telsec {

inline constexpr uint8_t kCast5_40Cfb64 = 8;
inline constexpr uint8_t kCast5_40Ofb64 = 9;
inline constexpr uint8_t kCast128Cfb64 = 10;
inline constexpr uint8_t kCast128Ofb64 = 11;

inline constexpr int kDirDecrypt = 0;
inline constexpr int kDirEncrypt = 1;

inline constexpr uint8_t kFb64Iv = 1;
inline constexpr uint8_t kFb64IvOk = 2;
inline constexpr uint8_t kFb64IvBad = 3;

// Feedback states: -1 failed, 0 ready, else bits still outstanding.
inline constexpr int32_t kFbFailed = -1;
inline constexpr int32_t kFbInProgress = 7;

bool IsCastType(uint8_t type);

// The type's operations, as the ENCRYPT option's table calls them.
void CastInit(uint8_t type);
int32_t CastStart(uint8_t type, int direction, bool server);
int32_t CastIs(uint8_t type, const uint8_t* data, int32_t length);
int32_t CastReply(uint8_t type, const uint8_t* data, int32_t length);
void CastSession(uint8_t type, const uint8_t* key, int32_t length, bool server);
int32_t CastKeyId(uint8_t type, int direction, const uint8_t* id, int32_t& length);
// The hooks for the type: blocks encrypted in place, bytes decrypted one by one.
using CastOutputHook = void (*)(uint8_t* bytes, int32_t count);
using CastInputHook = uint8_t (*)(uint8_t);
CastOutputHook CastEncryptHook(uint8_t type);
CastInputHook CastDecryptHook(uint8_t type);
int32_t CastState(uint8_t type, int direction);

// One CAST block under a key of 5 to 16 bytes.
void CastEcbEncrypt(const uint8_t* key, int keyLength, const uint8_t in[8], uint8_t out[8]);

// A feedback stream by itself, for checking the modes against a reference.
struct CastStreamProbe {
    bool ofb = false;
    uint8_t key[16] = {};
    int keyLength = 16;
    uint8_t iv[8] = {};
};
void CastStreamRun(const CastStreamProbe& probe, bool encrypt, const uint8_t* in, uint8_t* out,
                   size_t length);

}  // namespace connections::telsec
