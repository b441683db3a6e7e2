// The SSH-1 client engine past its session key: the fixed-key hook lets a
// server half speak to it under each SSH-1 cipher, so the input reaches the
// decryption, the CRC check, the login answers, the pseudo-terminal and
// compression answers and the session's data, exit and channel messages.
//
// Input: one byte of settings (cipher, compression, and how far the harness
// logs in by itself), then records of an operation byte, a 16-bit length and
// that many bytes: a server packet (type and data) sent properly, raw bytes
// fed as they are, keystrokes, a window size, or a server packet with one
// byte of its wire image changed.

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
    const uint8_t cipher = uint8_t(1 + settings % 3);
    SshConfig config;
    config.protocolPreference = 1;
    config.cipher = cipher;
    config.compression = (settings & 4) != 0;
    Services services;
    SshEngine engine(services, config);
    test::Ssh1TestServer server(engine, cipher);
    server.Handshake();
    if ((settings & 8) == 0) server.Login();

    size_t at = 1;
    while (at + 3 <= size && engine.State() != kSshClosed) {
        const uint8_t op = data[at];
        const size_t length = std::min<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        const uint8_t* body = data + at + 3;
        at += 3 + length;
        switch (op % 5) {
            case 0:
                server.Send(std::vector<uint8_t>(body, body + length));
                break;
            case 1:
                server.Feed(std::string(body, body + length));
                break;
            case 2:
                engine.SendData(body, length);
                break;
            case 3:
                engine.WindowSize(length > 0 ? body[0] : 0, length > 1 ? body[1] : 0);
                break;
            case 4: {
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
