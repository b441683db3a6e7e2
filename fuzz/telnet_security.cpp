// Host bytes through a Telnet connection with the AUTHENTICATION and ENCRYPT
// options attached: every subnegotiation reaches the collector, the SRP
// replies are read from the ring, and once the host starts encrypting every
// later byte passes the input hook. Nothing may crash, read past a buffer or
// hang; the collector stays within its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "connections/connection_host.h"
#include "connections/connection_layer.h"
#include "connections/ssh/random_pool.h"
#include "connections/telnet_security/program_security.h"
#include "scripted_socket.h"

namespace {

using namespace connections;

fuzzing::ScriptedSocket socket;

// The reply wait ends once the host has nothing more to say, not after
// seconds of the real clock.
class FuzzSecurity : public SrpTelnetSecurity {
  public:
    bool DeadlinePassed(uint32_t) override { return socket.pos >= socket.size; }
};

class FuzzHost : public ConnectionHost {
  public:
    bool TelnetUserNamePrompt(std::string& name) override {
        name = "fuzz";
        return true;
    }
    bool TelnetPasswordPrompt(std::string& password) override {
        password = "pw";
        return true;
    }
};

bool FixedRandom(uint8_t* out, size_t count) {
    std::memset(out, 0x5A, count);
    return true;
}

FuzzHost host;
FuzzSecurity security;
ConnectionLayer layer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ssh::InstallOsRandom(FixedRandom);
    socket.data = data + 1;
    socket.size = size - 1;
    socket.pos = 0;
    socket.chunk = 1 + data[0] % 64;
    layer.Reset();
    layer.Attach(&socket, &host, &security);
    security.Bind(&layer, &host);
    layer.settings.HostName = "10.0.0.1";
    layer.settings.telnet.TelnetNegotiation = true;
    layer.settings.telnet.SrpAuthMode = 1;
    layer.settings.telnet.SrpEncryptMode = 1;
    if (layer.CommOpen(1) != kCommOk) std::abort();
    size_t idle = 0;
    while ((socket.pos < socket.size || !layer.ring.Empty()) && idle < 4) {
        const size_t before = socket.pos;
        uint8_t run[245];
        layer.CommReadRun(run, 245, 0, 255);
        if (layer.CommReadChar(false, false) == kNoByte && socket.pos == before) ++idle;
        if (layer.telnet.Collector().count > TelnetCollector::kCapacity) std::abort();
    }
    layer.CommClose();
    return 0;
}
