// The DSS host key (blob, signature check with its range checks, text and
// fingerprint) and the host-key cache.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>

#include "connections/ssh/dss_key.h"
#include "connections/ssh/host_key_cache.h"

namespace connections::ssh {
namespace {

// Wraps a small machine word in a Bn so the toy group's numbers can go through the big-number
// calls.
Bn Num(unsigned long v) {
    Bn n = NewBn();
    BN_set_word(n.get(), v);
    return n;
}

// Lays out an "ssh-dss" key blob: the type string, then p, q, g and y as mpints in that order; the
// tests below feed it to DssNewKey.
std::vector<uint8_t> Blob(unsigned long p, unsigned long q, unsigned long g, unsigned long y) {
    std::vector<uint8_t> b;
    WireWriter w(b);
    w.String("ssh-dss");
    for (unsigned long v : {p, q, g, y}) w.Mpint(Num(v).get());
    return b;
}

// A toy group: p = 23, q = 11, g = 4 (of order 11), secret x = 3, y = 18.
constexpr unsigned long kP = 23, kQ = 11, kG = 4, kY = 18, kX = 3;

// Left-pads a value to 20 big-endian bytes, the width of r and of s in a bare 40-byte signature; 7
// becomes nineteen zero bytes and then 0x07.
std::vector<uint8_t> Field(unsigned long v) {
    std::vector<uint8_t> f(20, 0);
    BN_bn2binpad(Num(v).get(), f.data(), 20);
    return f;
}

// r and s of a signature over data with nonce k, as 40 bytes.
std::vector<uint8_t> Sign(const std::string& data, unsigned long k) {
    uint8_t hash[20];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), hash, &n, EVP_sha1(), nullptr);
    BN_CTX* ctx = BN_CTX_new();
    Bn h = BnFromBytes(hash, 20), r = NewBn(), s = NewBn(), kinv = NewBn(), t = NewBn();
    // r = (g^k mod p) mod q; with k = 7, 4^7 mod 23 is 8, so r is 8.
    BN_mod_exp(r.get(), Num(kG).get(), Num(k).get(), Num(kP).get(), ctx);
    BN_nnmod(r.get(), r.get(), Num(kQ).get(), ctx);
    // The inverse of k modulo q; 7·8 = 56 ≡ 1 (mod 11), so kinv is 8.
    BN_mod_inverse(kinv.get(), Num(k).get(), Num(kQ).get(), ctx);
    BN_mod_mul(t.get(), Num(kX).get(), r.get(), Num(kQ).get(), ctx);
    BN_mod_add(t.get(), t.get(), h.get(), Num(kQ).get(), ctx);
    // s = kinv·(h + x·r) mod q, where the SHA-1 digest h is reduced modulo q by the modular add.
    BN_mod_mul(s.get(), t.get(), kinv.get(), Num(kQ).get(), ctx);
    BN_CTX_free(ctx);
    // r and s are both below q = 11, so BN_get_word gives them exactly.
    std::vector<uint8_t> sig = Field(BN_get_word(r.get()));
    const std::vector<uint8_t> sf = Field(BN_get_word(s.get()));
    sig.insert(sig.end(), sf.begin(), sf.end());
    return sig;
}

// Puts a bare signature inside the "ssh-dss" type string and a length-prefixed string; DssVerify
// takes either form.
std::vector<uint8_t> Wrapped(const std::vector<uint8_t>& bare) {
    std::vector<uint8_t> out;
    WireWriter w(out);
    w.String("ssh-dss");
    w.String(bare.data(), bare.size());
    return out;
}

TEST(DssKey, SignaturesAndTheirRangeChecks) {
    const std::vector<uint8_t> blob = Blob(kP, kQ, kG, kY);
    const auto key = DssNewKey(blob.data(), blob.size());
    ASSERT_TRUE(key);
    // p, q, g and y in hex, comma-separated: 23, 11, 4 and 18 are 0x17, 0xb, 0x4 and 0x12.
    EXPECT_EQ(DssKeyText(*key), "0x17,0xb,0x4,0x12");
    const std::string fp = DssFingerprint(*key);
    // Only the fingerprint's prefix and length are pinned, not its digest bytes.
    EXPECT_EQ(fp.substr(0, 2), "5 ");
    EXPECT_EQ(fp.size(), 2 + 47u);

    const std::string data = "exchange hash";
    const auto verify = [&](const std::vector<uint8_t>& sig, const std::string& d) {
        return DssVerify(*key, sig.data(), sig.size(), reinterpret_cast<const uint8_t*>(d.data()),
                         d.size());
    };
    const std::vector<uint8_t> good = Sign(data, 7);
    EXPECT_TRUE(verify(good, data));
    EXPECT_TRUE(verify(Wrapped(good), data));
    EXPECT_FALSE(verify(good, data + "!"));
    // 30 bytes are neither the bare 40 bytes nor a wrapped signature, so verification fails.
    EXPECT_FALSE(verify(std::vector<uint8_t>(good.begin(), good.begin() + 30), data));
    // r or s of 0 or of q and above never verify, whatever the key.
    struct Bad {
        unsigned long r, s;
    } bad[] = {{0, 1}, {1, 0}, {kQ, 1}, {1, kQ}, {kQ + 1, kQ + 1}};
    for (const Bad& b : bad) {
        std::vector<uint8_t> sig = Field(b.r);
        const std::vector<uint8_t> s = Field(b.s);
        sig.insert(sig.end(), s.begin(), s.end());
        EXPECT_FALSE(verify(sig, data)) << b.r << "," << b.s;
    }
}

TEST(DssKey, BlobsThatAreNoKey) {
    struct Case {
        std::vector<uint8_t> blob;
        const char* why;
    } cases[] = {
        {Blob(kP, 0, kG, kY), "q is zero"},
        {Blob(kP, kQ, 1, kY), "g is one"},
        {Blob(kP, kQ, kG, kP), "y is p"},
        {Blob(kP, 29, kG, kY), "q above p"},
        {std::vector<uint8_t>{0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a'}, "another type"},
    };
    // Each blob is rejected: q of zero, a g of one, a y that is not below p, q above p, or a blob
    // whose type string names another key type.
    for (const Case& c : cases) EXPECT_FALSE(DssNewKey(c.blob.data(), c.blob.size())) << c.why;
    std::vector<uint8_t> cut = Blob(kP, kQ, kG, kY);
    // Dropping the last two bytes cuts y's mpint short, so the blob no longer parses.
    cut.resize(cut.size() - 2);
    EXPECT_FALSE(DssNewKey(cut.data(), cut.size()));
}

// p and q are bounded before any arithmetic: a server's key of a million
// bits would otherwise hold the window for minutes in the signature check.
TEST(DssKey, SizesAreBoundedBeforeAnyArithmetic) {
    const auto power = [](int bits) {  // 2^(bits-1) + 1: odd, of exactly that size
        Bn n = NewBn();
        BN_set_bit(n.get(), bits - 1);
        BN_add_word(n.get(), 1);
        return n;
    };
    struct Case {
        int pBits, qBits;
        bool taken;
    } cases[] = {{3072, 256, true}, {3073, 256, false}, {3072, 257, false}, {1024, 160, true},
                 {200000, 160, false}};
    for (const Case& k : cases) {
        std::vector<uint8_t> b;
        WireWriter w(b);
        w.String("ssh-dss");
        w.Mpint(power(k.pBits).get());
        w.Mpint(power(k.qBits).get());
        w.Mpint(Num(2).get());
        w.Mpint(Num(3).get());
        EXPECT_EQ(DssNewKey(b.data(), b.size()).has_value(), k.taken) << k.pBits << "/" << k.qBits;
    }
}

TEST(HostKeyCache, ValueNames) {
    // Names take the form type@port:host. A space, a leading dot, a backslash, '*', '?', '%' and
    // control bytes become %XX in upper-case hex; later dots stay as they are.
    EXPECT_EQ(HostKeyValueName("my host", 22, "dss"), "dss@22:my%20host");
    EXPECT_EQ(HostKeyValueName(".a.b", 2222, "rsa"), "rsa@2222:%2Ea.b");
    EXPECT_EQ(HostKeyValueName("a\\*?%\x7f\x01z", 1, "dss"), "dss@1:a%5C%2A%3F%25%7F%01z");
}

TEST(HostKeyCache, LookupAndQuestion) {
    struct Memory : HostKeyStore {
        std::map<std::string, std::string> v;
        std::optional<std::string> Read(std::string_view n) override {
            auto it = v.find(std::string(n));
            if (it == v.end()) return std::nullopt;
            return it->second;
        }
        void Write(std::string_view n, std::string_view t) override { v[std::string(n)] = t; }
    } store;
    // The store is global, so it is reset to nullptr at the end, before the local store goes out
    // of scope.
    SetHostKeyStore(&store);
    store.v["dss@22:h"] = "0x1,0x2";
    EXPECT_EQ(HostKeyLookup("h", 22, "dss", "0x1,0x2"), HostKeyMatch::kSame);
    // Any difference in the stored text, longer or shorter, counts as a change; a different port
    // is a separate entry.
    EXPECT_EQ(HostKeyLookup("h", 22, "dss", "0x1,0x2,0x3"), HostKeyMatch::kChanged);
    EXPECT_EQ(HostKeyLookup("h", 22, "dss", "0x1"), HostKeyMatch::kChanged);
    EXPECT_EQ(HostKeyLookup("h", 23, "dss", "0x1,0x2"), HostKeyMatch::kUnknown);
    // A key of the other protocol's type for the same host and port: the
    // server may be another machine, so this is a change, not a first contact.
    EXPECT_EQ(HostKeyLookup("h", 22, "rsa", "0x1,0x2"), HostKeyMatch::kChanged);
    EXPECT_EQ(HostKeyLookup("h", 23, "rsa", "0x1,0x2"), HostKeyMatch::kUnknown);
    // Once both types are stored, each key is compared only with the entry of its own type.
    store.v["rsa@22:h"] = "0x3";
    EXPECT_EQ(HostKeyLookup("h", 22, "rsa", "0x3"), HostKeyMatch::kSame);
    EXPECT_EQ(HostKeyLookup("h", 22, "dss", "0x1,0x2"), HostKeyMatch::kSame);
    store.v.erase("rsa@22:h");

    std::vector<bool> asked;
    // Each callback records whether the key counted as changed and returns the fixed answer.
    auto answer = [&](HostKeyAnswer a) {
        return [&asked, a](bool changed) {
            asked.push_back(changed);
            return a;
        };
    };
    EXPECT_TRUE(HostKeyVerify("h", 22, "dss", "0x1,0x2", answer(HostKeyAnswer::kReject)));
    EXPECT_TRUE(asked.empty());  // the stored key asks nothing
    // kAcceptOnce lets the changed key through but leaves the stored text as it was.
    EXPECT_TRUE(HostKeyVerify("h", 22, "dss", "0x9", answer(HostKeyAnswer::kAcceptOnce)));
    EXPECT_EQ(store.v["dss@22:h"], "0x1,0x2");
    EXPECT_FALSE(HostKeyVerify("h", 22, "dss", "0x9", answer(HostKeyAnswer::kReject)));
    // A host with no entry asks with changed = false; kAcceptAndStore then writes its key.
    EXPECT_TRUE(HostKeyVerify("n", 22, "dss", "0x5", answer(HostKeyAnswer::kAcceptAndStore)));
    EXPECT_EQ(store.v["dss@22:n"], "0x5");
    // Two questions about a changed key for h, then one about a first contact with n.
    EXPECT_EQ(asked, (std::vector<bool>{true, true, false}));
    SetHostKeyStore(nullptr);
}

}  // namespace
}  // namespace connections::ssh
