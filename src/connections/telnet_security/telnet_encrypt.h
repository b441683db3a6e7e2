#pragma once

// The Telnet ENCRYPT option: the type table, the SUPPORT list, every
// ENCRYPT sub-command and the key identifiers, and the hooks through which
// the connection encrypts what it sends and decrypts what it receives.
#include <cstdint>
#include <string>
#include <string_view>

namespace connections::telsec {

inline constexpr size_t kMaxKeyId = 64;

struct KeyIdRecord {
    uint8_t id[kMaxKeyId] = {};
    int32_t length = 0;
};

struct TelnetEncryptState {
    std::string name;
    bool server = false;
    uint32_t canEncrypt = 0;  // bit type-1
    uint32_t canDecrypt = 0;
    uint32_t hostCanDecrypt = 0;
    uint32_t hostCanEncrypt = 0;
    uint8_t outputType = 0;
    uint8_t inputType = 0;
    bool autoEncrypt = true;
    bool autoDecrypt = true;
    bool verbose = true;
    bool supportPending = false;
    bool keyGiven = false;
    bool outputOn = false;
    bool inputOn = false;
    std::string supportMessage;
    KeyIdRecord keyIds[2];  // by direction: 0 decrypting, 1 encrypting
};

extern TelnetEncryptState TelnetEncrypt;

// The name of a type for traces.
std::string EncryptTypeName(int type);

void TelnetEncryptSupport(std::string_view name, bool server);
void TelnetEncryptSendSupport();
// The whole received IAC SB ENCRYPT ... IAC SE, IACs already undoubled.
void TelnetEncryptDispatch(const uint8_t* bytes, int32_t count);
void TelnetEncryptSessionKey(const uint8_t* key, int32_t length, bool server);
// Back to clear text both ways, keys wiped (the connection closed).
void TelnetEncryptReset();

}  // namespace connections::telsec
