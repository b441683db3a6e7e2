/*
 * Client side of SRP over Telnet, with big integers in GMP behind BigInteger handles and SHA-1
 * through OpenSSL. SrpClientOpen checks the sizes and starts the client proof hash,
 * SrpClientGenExp picks a and A, SrpClientPassword derives x and v, and SrpClientGetKey takes B,
 * makes the shared secret and session key, and finishes the proof. SrpClientVerify checks the
 * host's proof once. The two running hashes are shared state, so GenExp and Password must precede
 * GetKey and Verify must follow it, and secrets are wiped as they are dropped.
 */
#include "connections/telnet_security/srp_client.h"

#include <gmp.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "connections/ssh/random_pool.h"

namespace connections::srp {

struct BigIntegerRep {
    mpz_t value;
};

// Owns one SHA-1 context, made by HashNew and released by HashFree.
struct SrpHash {
    EVP_MD_CTX* ctx = nullptr;
    // A digest is taken once: after it the hash takes and gives nothing.
    bool finished = false;
};

namespace {

bool PoolRandom(uint8_t* out, size_t length) {
    return ssh::RandomBytes(out, length);
}

// Source of the private exponent; SetSrpRandomSource replaces it, and nullptr restores the pool.
SrpRandomSource randomSource = PoolRandom;

void Wipe(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void Sha1(const uint8_t* data, size_t length, uint8_t out[20]) {
    unsigned int n = 0;
    EVP_Digest(data, length, out, &n, EVP_sha1(), nullptr);
}

// Returns nullptr, leaking nothing, when allocation or digest setup fails.
SrpHash* HashNew() {
    auto* h = new (std::nothrow) SrpHash;
    if (h == nullptr) return nullptr;
    h->ctx = EVP_MD_CTX_new();
    if (h->ctx == nullptr || EVP_DigestInit_ex(h->ctx, EVP_sha1(), nullptr) != 1) {
        EVP_MD_CTX_free(h->ctx);
        delete h;
        return nullptr;
    }
    return h;
}

// Null, finished or empty input is ignored, so adds after a failed HashNew or a taken digest do
// nothing.
void HashAdd(SrpHash* h, const uint8_t* data, size_t length) {
    if (h != nullptr && !h->finished && length > 0) EVP_DigestUpdate(h->ctx, data, length);
}

// False, with out left as it was, when the digest was taken before or fails.
bool HashDigest(SrpHash* h, uint8_t out[20]) {
    if (h == nullptr || h->finished) return false;
    h->finished = true;
    unsigned int n = 0;
    return EVP_DigestFinal_ex(h->ctx, out, &n) == 1 && n == 20;
}

void HashFree(SrpHash*& h) {
    if (h == nullptr) return;
    EVP_MD_CTX_free(h->ctx);
    delete h;
    h = nullptr;
}

// Any character that is not a hex digit reads as 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The published SRP groups that fit the record (1024, 1536 and 2048 bits):
// known safe primes, taken without the slow primality test.
const char* const kPublishedGroups[] = {
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3383B4813"
    "D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D4982559B297BCF1885"
    "C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B9FC61D2FC0EB06E3",
    "9DEF3CAFB939277AB1F12A8617A47BBBDBA51DF499AC4C80BEEEA9614B19CC4D5F4F5F556E27CBDE51C6A94B"
    "E4607A291558903BA0D0F84380B655BB9A22E8DCDF028A7CEC67F0D08134B1C8B97989149B609E0BE3BAB63D"
    "47548381DBC5B1FC764E3F4B53DD9DA1158BFD3E2B9C8CF56EDF019539349627DB2FD53D24B7C48665772E43"
    "7D6C7F8CE442734AF7CCB7AE837C264AE3A9BEB87F8A2FE9B8B5292E5A021FFF5E91479E8CE7A28C2442C6F3"
    "15180F93499A234DCF76E3FED135F9BB",
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E075"
    "7767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE8"
    "2918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A"
    "23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA"
    "032CFBDBF52FB3786160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8"
    "E9DBFBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73",
};

// Rounds of the probable-prime test: a composite passes with a chance far
// below anything a host could arrange.
constexpr int kPrimeRounds = 40;

// Whether value mod n is 0, 1 or n-1: the values that make the shared
// secret independent of the password.
bool Degenerate(BigInteger value, BigInteger n) {
    if (mpz_sgn(n->value) <= 0) return true;
    mpz_t r;
    mpz_init(r);
    mpz_mod(r, value->value, n->value);
    // Adding 1 maps 0, 1 and n-1 onto 1, 2 and n, so two comparisons cover all three. For example,
    // n = 23 and value 45 give 22+1 = 23, which is degenerate.
    mpz_add_ui(r, r, 1);
    const bool bad = mpz_cmp_ui(r, 2) <= 0 || mpz_cmp(r, n->value) == 0;
    mpz_clear(r);
    return bad;
}

// Holds big numbers for one computation and frees them on every way out.
struct Numbers {
    std::vector<BigInteger> held;
    // Every number made in a computation goes through here, so each early return still frees it.
    BigInteger Add(BigInteger b) {
        held.push_back(b);
        return b;
    }
    ~Numbers() {
        for (BigInteger b : held) BigIntegerFree(b);
    }
};

}  // namespace

void SetSrpRandomSource(SrpRandomSource source) {
    randomSource = source != nullptr ? source : PoolRandom;
}

// Gives uppercase hex with leading zero bytes dropped: {0, 0x0A, 0x1B} gives "0A1B", and all zeros
// give an empty string.
std::string SrpToHex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    size_t i = 0;
    while (i < length && bytes[i] == 0) ++i;
    std::string text;
    text.reserve((length - i) * 2);
    for (; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// An odd-length text reads its first digit alone as the top byte, so "ABC" gives 0x0A 0xBC. The
// count returned is what the text needs, even past capacity, though only the bytes that fit are
// written.
size_t SrpFromHex(std::string_view text, uint8_t* out, size_t capacity) {
    size_t written = 0;
    const auto put = [&](int value) {
        if (written < capacity) out[written] = uint8_t(value);
        ++written;
    };
    size_t pos = 0;
    if (text.size() % 2 == 1) put(HexDigit(text[pos++]));
    for (; pos < text.size(); pos += 2) put(HexDigit(text[pos]) << 4 | HexDigit(text[pos + 1]));
    return written;
}

// An empty hex string (no bytes or all zeros) is set to 0 directly instead of parsed.
BigInteger BigIntegerFromBytes(const uint8_t* bytes, size_t length) {
    auto* b = new BigIntegerRep;
    std::string hex = SrpToHex(bytes, length);
    if (hex.empty()) {
        mpz_init(b->value);
    } else {
        mpz_init_set_str(b->value, hex.c_str(), 16);
    }
    Wipe(hex);
    return b;
}

BigInteger BigIntegerFromInt(uint32_t value) {
    auto* b = new BigIntegerRep;
    mpz_init_set_ui(b->value, value);
    return b;
}

BigInteger BigIntegerModExp(BigInteger result, BigInteger base, BigInteger exponent,
                            BigInteger modulus) {
    // A modulus of 0 (a hostile group) has no residues: the answer is 0.
    if (mpz_sgn(modulus->value) == 0) {
        mpz_set_ui(result->value, 0);
        return result;
    }
    mpz_powm(result->value, base->value, exponent->value, modulus->value);
    return result;
}

// Returns 0 for zero, and also when the big-endian form needs more than capacity bytes. The buffer
// has two extra places for a sign and the terminator; for example, 0xABC has 3 hex digits and
// writes 0x0A 0xBC.
size_t BigIntegerToBytes(BigInteger number, uint8_t* out, size_t capacity) {
    if (mpz_sgn(number->value) == 0) return 0;
    const size_t digits = mpz_sizeinbase(number->value, 16) + 2;
    std::string hex(digits, '\0');
    mpz_get_str(hex.data(), 16, number->value);
    hex.resize(std::strlen(hex.c_str()));
    size_t length = 0;
    if ((hex.size() + 1) / 2 <= capacity) length = SrpFromHex(hex, out, capacity);
    Wipe(hex);
    return length;
}

void BigIntegerFree(BigInteger number) {
    if (number == nullptr) return;
    // Secrets pass through here: the limbs are cleared before they go back.
    const size_t limbs = mpz_size(number->value);
    if (limbs > 0) OPENSSL_cleanse(mpz_limbs_modify(number->value, limbs), limbs * sizeof(mp_limb_t));
    mpz_clear(number->value);
    delete number;
}

int BigIntegerCmp(BigInteger a, BigInteger b) {
    const int c = mpz_cmp(a->value, b->value);
    // Folds mpz_cmp's sign into -1, 0 or 1.
    return (c > 0) - (c < 0);
}

int BigIntegerCmpInt(BigInteger a, uint32_t value) {
    const int c = mpz_cmp_ui(a->value, value);
    return (c > 0) - (c < 0);
}

void BigIntegerAdd(BigInteger result, BigInteger a, BigInteger b) {
    mpz_add(result->value, a->value, b->value);
}

void BigIntegerSub(BigInteger result, BigInteger a, BigInteger b) {
    mpz_sub(result->value, a->value, b->value);
}

void BigIntegerMulInt(BigInteger result, BigInteger a, uint32_t value) {
    mpz_mul_ui(result->value, a->value, value);
}

// Rejects g outside 2..n-2 and n below 1, and accepts an n equal to a listed group. Any other n
// must pass the probable-prime test, and so must (n-1)/2.
bool SrpGroupAcceptable(const uint8_t* n, size_t nLength, const uint8_t* g, size_t gLength) {
    Numbers k;
    BigInteger nn = k.Add(BigIntegerFromBytes(n, nLength));
    BigInteger gg = k.Add(BigIntegerFromBytes(g, gLength));
    // 1 < g < n-1: g = 1 and g = n-1 generate groups of one and two elements.
    mpz_t limit;
    mpz_init(limit);
    mpz_sub_ui(limit, nn->value, 1);
    const bool gInRange = mpz_cmp_ui(gg->value, 1) > 0 && mpz_cmp(gg->value, limit) < 0;
    if (!gInRange || mpz_sgn(nn->value) <= 0) {
        mpz_clear(limit);
        return false;
    }
    // SrpToHex drops leading zero bytes, so an n padded with zeros still matches a listed group.
    const std::string hex = SrpToHex(n, nLength);
    for (const char* published : kPublishedGroups) {
        if (hex == published) {
            mpz_clear(limit);
            return true;
        }
    }
    // A safe prime: n - 1 = 2q with q prime leaves no small subgroup in
    // which the secret exponent could be read off A.
    bool safe = mpz_probab_prime_p(nn->value, kPrimeRounds) != 0;
    if (safe) {
        // limit still holds n-1, and halving it gives q.
        mpz_fdiv_q_2exp(limit, limit, 1);
        safe = mpz_probab_prime_p(limit, kPrimeRounds) != 0;
    }
    mpz_clear(limit);
    return safe;
}

// Returns nullptr when a field exceeds its buffer or a hash can't be made. The proof hash starts
// with H(N) xor H(g), then H(user name), then the salt.
SrpClient* SrpClientOpen(std::string_view userName, const uint8_t* n, size_t nLength,
                         const uint8_t* g, size_t gLength, const uint8_t* s, size_t sLength) {
    if (nLength > kSrpMaxNumber || gLength > kSrpMaxNumber || sLength > kSrpMaxSalt)
        return nullptr;
    auto* c = new (std::nothrow) SrpClient;
    if (c == nullptr) return nullptr;
    c->userName.assign(userName);
    std::memcpy(c->n, n, nLength);
    c->nLength = nLength;
    std::memcpy(c->g, g, gLength);
    c->gLength = gLength;
    std::memcpy(c->s, s, sLength);
    c->sLength = sLength;
    c->proofHash = HashNew();
    c->hostProofHash = HashNew();
    if (c->proofHash == nullptr || c->hostProofHash == nullptr) {
        SrpClientFree(c);
        return nullptr;
    }
    uint8_t hn[20], hg[20], hu[20];
    Sha1(n, nLength, hn);
    Sha1(g, gLength, hg);
    for (int i = 0; i < 20; ++i) hn[i] ^= hg[i];
    Sha1(reinterpret_cast<const uint8_t*>(c->userName.data()), c->userName.size(), hu);
    HashAdd(c->proofHash, hn, 20);
    HashAdd(c->proofHash, hu, 20);
    HashAdd(c->proofHash, s, sLength);
    return c;
}

bool SrpClientGenExp(SrpClient* c) {
    // a is as long as N, capped at kSrpMaxExponent bytes.
    c->aLength = std::min(c->nLength, kSrpMaxExponent);
    if (!randomSource(c->a, c->aLength)) return false;
    Numbers k;
    BigInteger g = k.Add(BigIntegerFromBytes(c->g, c->gLength));
    BigInteger a = k.Add(BigIntegerFromBytes(c->a, c->aLength));
    BigInteger n = k.Add(BigIntegerFromBytes(c->n, c->nLength));
    BigInteger A = k.Add(BigIntegerFromInt(0));
    BigIntegerModExp(A, g, a, n);
    // A failed random source, or an A of 0, 1 or N-1, returns false before either hash sees A.
    if (Degenerate(A, n)) return false;
    c->ALength = BigIntegerToBytes(A, c->A, sizeof c->A);
    // A enters both proofs: the client's after the salt, and the host's as its first input.
    HashAdd(c->proofHash, c->A, c->ALength);
    HashAdd(c->hostProofHash, c->A, c->ALength);
    return true;
}

// Computes x = SHA1(salt | SHA1(user ':' password)) and v = g^x mod N, wiping the intermediate
// buffers.
void SrpClientPassword(SrpClient* c, std::string_view password) {
    std::string inner = c->userName;
    inner += ':';
    inner.append(password);
    uint8_t h[20];
    Sha1(reinterpret_cast<const uint8_t*>(inner.data()), inner.size(), h);
    Wipe(inner);
    std::vector<uint8_t> outer(c->s, c->s + c->sLength);
    outer.insert(outer.end(), h, h + 20);
    Sha1(outer.data(), outer.size(), h);
    OPENSSL_cleanse(outer.data(), outer.size());
    std::memcpy(c->x, h, 20);
    c->xLength = 20;
    OPENSSL_cleanse(h, sizeof h);
    Numbers k;
    BigInteger g = k.Add(BigIntegerFromBytes(c->g, c->gLength));
    BigInteger x = k.Add(BigIntegerFromBytes(c->x, c->xLength));
    BigInteger n = k.Add(BigIntegerFromBytes(c->n, c->nLength));
    BigInteger v = k.Add(BigIntegerFromInt(0));
    BigIntegerModExp(v, g, x, n);
    c->vLength = BigIntegerToBytes(v, c->v, sizeof c->v);
}

const uint8_t* SrpClientGetKey(SrpClient* c, const uint8_t* B, size_t BLength) {
    // One key per exchange: a second B would overwrite the key in use.
    if (c->proofHash->finished) return nullptr;
    uint8_t h[20];
    Sha1(B, BLength, h);
    // u is the first four bytes of SHA1(B), big-endian; u = 0 would leave x out of the exponent
    // and so the password out of the secret.
    const uint32_t u = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
    if (u == 0) return nullptr;
    HashAdd(c->proofHash, B, BLength);
    Numbers k;
    BigInteger b = k.Add(BigIntegerFromBytes(B, BLength));
    BigInteger n = k.Add(BigIntegerFromBytes(c->n, c->nLength));
    // B must lie below N and must not be 0, 1 or N-1.
    if (BigIntegerCmp(b, n) >= 0 || Degenerate(b, n)) return nullptr;
    BigInteger v = k.Add(BigIntegerFromBytes(c->v, c->vLength));
    // Takes B - v mod N by adding N first when the difference would go negative; for example, N
    // 23, B 5 and v 9 give 5+23-9 = 19.
    if (BigIntegerCmp(b, v) < 0) BigIntegerAdd(b, b, n);
    BigIntegerSub(b, b, v);
    BigInteger x = k.Add(BigIntegerFromBytes(c->x, c->xLength));
    BigInteger e = k.Add(BigIntegerFromInt(0));
    // The exponent a + u·x is used unreduced.
    BigIntegerMulInt(e, x, u);
    BigInteger a = k.Add(BigIntegerFromBytes(c->a, c->aLength));
    BigIntegerAdd(e, e, a);
    BigInteger S = k.Add(BigIntegerFromInt(0));
    BigIntegerModExp(S, b, e, n);
    // S of 0, 1 or N-1 is refused. Otherwise the proof M = H(H(N) xor H(g), H(user), s, A, B, K)
    // is finished, and the host's hash continues with M and K after A.
    if (Degenerate(S, n)) return nullptr;
    uint8_t secret[kSrpMaxNumber];
    const size_t sLength = BigIntegerToBytes(S, secret, sizeof secret);
    SrpSessionKey(c->sessionKey, secret, sLength);
    OPENSSL_cleanse(secret, sizeof secret);
    HashAdd(c->proofHash, c->sessionKey, kSrpKeyLength);
    if (!HashDigest(c->proofHash, c->response)) return nullptr;
    HashAdd(c->hostProofHash, c->response, kSrpProofLength);
    HashAdd(c->hostProofHash, c->sessionKey, kSrpKeyLength);
    return c->sessionKey;
}

const uint8_t* SrpClientResponse(const SrpClient* c) {
    return c->response;
}

// Returns 0 for a match and 1 otherwise; CRYPTO_memcmp takes the same time wherever the bytes
// differ.
int SrpClientVerify(SrpClient* c, const uint8_t* proof) {
    // The host's proof is checked once; a second one finds no digest to
    // compare with and is wrong.
    uint8_t expected[20];
    if (!HashDigest(c->hostProofHash, expected)) return 1;
    const int wrong = CRYPTO_memcmp(expected, proof, 20) == 0 ? 0 : 1;
    OPENSSL_cleanse(expected, sizeof expected);
    return wrong;
}

// Wipes a, x, v, the session key and the name before freeing; null is ignored.
void SrpClientFree(SrpClient* c) {
    if (c == nullptr) return;
    OPENSSL_cleanse(c->a, sizeof c->a);
    OPENSSL_cleanse(c->x, sizeof c->x);
    OPENSSL_cleanse(c->v, sizeof c->v);
    OPENSSL_cleanse(c->sessionKey, sizeof c->sessionKey);
    Wipe(c->userName);
    HashFree(c->proofHash);
    HashFree(c->hostProofHash);
    delete c;
}

// After dropping leading zeros, hashes the bytes at odd distances from the end into the even
// output bytes and the others into the odd ones, filling 40 bytes. For example, secret 01 02 03 04
// hashes 04 02 and then 03 01, and an odd-length secret's first byte is left out.
void SrpSessionKey(uint8_t out[kSrpKeyLength], const uint8_t* secret, size_t length) {
    while (length > 0 && *secret == 0) {
        ++secret;
        --length;
    }
    const size_t half = length / 2;
    std::vector<uint8_t> work(half > 0 ? half : 1);
    uint8_t digest[20];
    for (size_t i = 0; i < half; ++i) work[i] = secret[length - 2 * i - 1];
    Sha1(work.data(), half, digest);
    for (int i = 0; i < 20; ++i) out[2 * i] = digest[i];
    for (size_t i = 0; i < half; ++i) work[i] = secret[length - 2 * i - 2];
    Sha1(work.data(), half, digest);
    for (int i = 0; i < 20; ++i) out[2 * i + 1] = digest[i];
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(work.data(), work.size());
}

}  // namespace connections::srp
