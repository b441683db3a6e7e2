#pragma once

// The SSH engine's services for the fuzz targets: writes go nowhere, the
// login answers "u" and "p", every host key is accepted and the random bytes
// count up, so a run is the same each time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connections/ssh/ssh_engine.h"

namespace fuzzing {

struct SshFuzzServices : connections::ssh::SshServices {
    uint8_t next = 1;
    bool Write(const uint8_t*, size_t) override { return true; }
    void Output(const uint8_t*, size_t) override {}
    std::string UserName() override { return "u"; }
    bool Password(std::string& p) override {
        p = "p";
        return true;
    }
    bool VerifyHostKey(std::string_view, std::string_view, std::string_view) override {
        return true;
    }
    bool Random(uint8_t* out, size_t length) override {
        for (size_t i = 0; i < length; ++i) out[i] = next++;
        return true;
    }
};

}  // namespace fuzzing
