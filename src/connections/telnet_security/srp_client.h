#pragma once

// The client side of SRP (the form with B = v + g^b, u from the hash of B and
// the interleaved SHA-1 session key) over a thin big-number wrapper.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace connections::srp {

// A GMP integer behind a handle. Numbers cross the wrapper as big-endian
// bytes by way of hexadecimal text, which is wiped after each use.
struct BigIntegerRep;
using BigInteger = BigIntegerRep*;

BigInteger BigIntegerFromBytes(const uint8_t* bytes, size_t length);
BigInteger BigIntegerFromInt(uint32_t value);
// result = base^exponent mod modulus; answers result.
BigInteger BigIntegerModExp(BigInteger result, BigInteger base, BigInteger exponent,
                            BigInteger modulus);
// The number as bytes without leading zeros (no bytes for 0); out holds
// capacity bytes and a larger number gives 0.
size_t BigIntegerToBytes(BigInteger number, uint8_t* out, size_t capacity);
void BigIntegerFree(BigInteger number);
int BigIntegerCmp(BigInteger a, BigInteger b);
int BigIntegerCmpInt(BigInteger a, uint32_t value);
void BigIntegerAdd(BigInteger result, BigInteger a, BigInteger b);
void BigIntegerSub(BigInteger result, BigInteger a, BigInteger b);
void BigIntegerMulInt(BigInteger result, BigInteger a, uint32_t value);

// Hexadecimal text: bytes from the first non-zero one as upper-case digit
// pairs; and back, an odd digit count making the first byte from one digit.
std::string SrpToHex(const uint8_t* bytes, size_t length);
// Writes at most capacity bytes and answers how many the text holds.
size_t SrpFromHex(std::string_view text, uint8_t* out, size_t capacity);

inline constexpr size_t kSrpMaxNumber = 256;
inline constexpr size_t kSrpMaxSalt = 32;
inline constexpr size_t kSrpMaxExponent = 32;
inline constexpr size_t kSrpKeyLength = 40;
inline constexpr size_t kSrpProofLength = 20;

struct SrpHash;

struct SrpClient {
    std::string userName;
    uint8_t n[kSrpMaxNumber] = {};
    size_t nLength = 0;
    uint8_t g[kSrpMaxNumber] = {};
    size_t gLength = 0;
    uint8_t s[kSrpMaxSalt] = {};
    size_t sLength = 0;
    uint8_t a[kSrpMaxExponent] = {};
    size_t aLength = 0;
    uint8_t A[kSrpMaxNumber] = {};
    size_t ALength = 0;
    uint8_t x[kSrpMaxNumber] = {};
    size_t xLength = 0;
    uint8_t v[kSrpMaxNumber] = {};
    size_t vLength = 0;
    uint8_t sessionKey[kSrpKeyLength] = {};
    uint8_t response[kSrpProofLength] = {};
    SrpHash* proofHash = nullptr;
    SrpHash* hostProofHash = nullptr;
};

// Fills a with length random bytes; the program's random pool by default,
// tests give fixed values.
using SrpRandomSource = bool (*)(uint8_t* out, size_t length);
void SetSrpRandomSource(SrpRandomSource source);

// Nothing when a number is too long (n, g above 256 bytes, s above 32) or
// memory runs out. The whole user name enters the computation.
SrpClient* SrpClientOpen(std::string_view userName, const uint8_t* n, size_t nLength,
                         const uint8_t* g, size_t gLength, const uint8_t* s, size_t sLength);
// A as bytes (length in ALength); false when no random bytes could be drawn
// or A came out as 0, 1 or n-1.
bool SrpClientGenExp(SrpClient* client);
void SrpClientPassword(SrpClient* client, std::string_view password);
// Whether n and g make a group SRP is safe in: n one of the published SRP
// primes or a safe prime (n and (n-1)/2 both prime), and 1 < g < n-1. Any
// other group lets a host that does not know the password learn it or fix
// the key.
bool SrpGroupAcceptable(const uint8_t* n, size_t nLength, const uint8_t* g, size_t gLength);
// The 40-byte session key, or nullptr when B cannot be used (0, 1 or n-1
// mod n, not below n, u of 0) or the secret S it gives is 0, 1 or n-1, or
// when a key was made before.
const uint8_t* SrpClientGetKey(SrpClient* client, const uint8_t* B, size_t BLength);
const uint8_t* SrpClientResponse(const SrpClient* client);
// 0 when the host's proof is right, 1 when wrong; only the first call can
// answer 0.
int SrpClientVerify(SrpClient* client, const uint8_t* proof);
void SrpClientFree(SrpClient* client);

// The interleaved SHA-1 of a secret, taken from its last byte backwards.
void SrpSessionKey(uint8_t out[kSrpKeyLength], const uint8_t* secret, size_t length);

}  // namespace connections::srp
