// The SSH-2 client engine past its key exchange: the fixed-key hook lets a
// server half speak to it encrypted, so the input reaches NEWKEYS, the
// decryption, the MAC check, the decompression, the user authentication and
// the session channel's data, window and request messages, key
// re-exchanges included.
//
// Input: one byte of settings (cipher, MAC, compression, and how far the
// harness logs in by itself), then records of an operation byte, a 16-bit
// length and that many bytes: a server packet payload sent properly, raw
// bytes fed as they are, keystrokes, an environment request or window size,
// or a server packet with one byte of its wire image changed.

#include <cstdint>
#include <string>
#include <vector>

#include "../tests/connections/ssh_test_server.h"
#include "connections/ssh/ssh_engine.h"
#include "ssh_fuzz_services.h"

namespace {

using namespace connections::ssh;

using Services = fuzzing::SshFuzzServices;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 100000) return 0;
    test::FixedKeys hook;
    const uint8_t settings = data[0];
    static const char* const kMacs[] = {"hmac-sha1", "hmac-md5", "none", "hmac-sha1"};
    test::Ssh2Algorithms algorithms;
    algorithms.cipher = (settings & 1) != 0 ? "blowfish-cbc" : "3des-cbc";
    algorithms.mac = kMacs[(settings >> 1) & 3];
    algorithms.shortMacKey = ((settings >> 1) & 3) == 3;
    algorithms.compression = (settings & 8) != 0 ? "zlib" : "none";
    SshConfig config;
    config.cipher = (settings & 1) != 0 ? 1 : 3;
    config.compression = (settings & 8) != 0;
    config.sha1Key16 = algorithms.shortMacKey;
    config.environment = {{"VZ_FUZZ", "1"}};
    Services services;
    SshEngine engine(services, config);
    test::Ssh2TestServer server(engine, algorithms);
    server.Handshake();
    if ((settings & 0x10) == 0) server.Login();

    size_t at = 1;
    while (at + 3 <= size && engine.State() != kSshClosed) {
        const uint8_t op = data[at];
        const size_t length = std::min<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        const uint8_t* body = data + at + 3;
        at += 3 + length;
        const std::vector<uint8_t> bytes(body, body + length);
        switch (op % 6) {
            case 0:
                server.Send(bytes);
                break;
            case 1:
                server.Feed(std::string(bytes.begin(), bytes.end()));
                break;
            case 2:
                engine.SendData(body, length);
                break;
            case 3:
                engine.SendEnv(std::string(bytes.begin(), bytes.begin() + ptrdiff_t(length / 2)),
                               std::string(bytes.begin() + ptrdiff_t(length / 2), bytes.end()));
                break;
            case 4:
                engine.WindowSize(length > 0 ? body[0] : 0, length > 1 ? body[1] : 0);
                break;
            case 5: {
                if (length < 2) break;
                std::string wire = server.Packet(std::vector<uint8_t>(body + 2, body + length));
                wire[(size_t(body[0]) << 8 | body[1]) % wire.size()] ^= 0x20;
                server.Feed(wire);
                break;
            }
        }
    }
    return 0;
}
