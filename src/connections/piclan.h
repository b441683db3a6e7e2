#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The PicLan client library's entries. Each answers a 16-bit result in a
// 32-bit register whose upper half the library leaves as it was: callers use
// the low half, sign-extended.
struct PlanFunctions {
    int32_t (*plan_init_mem)(int16_t a, int16_t b, int16_t attempt, int16_t c, int16_t d);
    int32_t (*plan_alloc_plcb)(int16_t memory, int16_t a, int16_t b);
    int32_t (*plan_find_servers)(int16_t connection, const char* host, int16_t* count);
    int32_t (*plan_get_server)(int16_t connection, int16_t index, uint8_t* server);
    int32_t (*plan_open)(int16_t connection, int16_t mode, const uint8_t* server, uint16_t port,
                         int16_t zero, uint8_t* record);
    int32_t (*plan_read)(int16_t connection, uint8_t* bytes, int16_t room);
    int32_t (*plan_write)(int16_t connection, const uint8_t* bytes, int16_t count);
    int32_t (*plan_break)(int16_t connection);
    int32_t (*plan_close)(int16_t connection);
    int32_t (*plan_term_mem)(int16_t memory, int16_t zero);
    // The text of a result code into text (size bytes, zero-terminated).
    int32_t (*plan_error_message_win)(int16_t code, char* text, int16_t size);
};

// Where the PicLan library comes from. Present tells whether it is there without loading it; Load
// loads it (null when it cannot), and is called only once PicLan is the method in use.
struct PlanLibrary {
    bool (*Present)() = nullptr;
    const PlanFunctions* (*Load)() = nullptr;
};

}  // namespace platform

namespace connections {

class ConnectionHost;

// A 16-bit library result as the number it stands for.
inline int16_t PlanResult(int32_t raw) {
    return int16_t(uint16_t(uint32_t(raw) & 0xFFFF));
}

// The host text PicLan looks for: upper case, up to the first ":", then the
// ports after it (65535 when none is given).
struct PlanTarget {
    std::string host;
    std::vector<uint16_t> ports;
};
PlanTarget ParsePlanTarget(std::string_view hostName);

// A connection through the PicLan library: opening, reads, writes, break,
// close and the memory's release.
class PicLanLine {
  public:
    // The library's entries; null when it could not be loaded.
    void Attach(const platform::PlanFunctions* functions) {
        plan_ = functions;
        library_ = {};
    }
    // The library, loaded the first time the method is selected.
    void AttachLibrary(platform::PlanLibrary library) {
        plan_ = nullptr;
        library_ = library;
    }
    bool Loaded() const { return plan_ != nullptr; }
    // Loads the attached library if it is not loaded yet; whether its entries are there.
    bool Load() {
        if (plan_ == nullptr && library_.Load != nullptr) plan_ = library_.Load();
        return plan_ != nullptr;
    }
    // Whether the method can be offered: loaded, or its library there to load.
    bool Available() const {
        return plan_ != nullptr || (library_.Present != nullptr && library_.Present());
    }

    // The opener of the method; state is the method's CommState entry.
    uint8_t Open(std::string_view hostName, uint8_t& state, std::string& connectedHost,
                 ConnectionHost& host);
    int32_t Read(uint8_t* bytes, int32_t room);
    int32_t Write(const uint8_t* bytes, int32_t count);
    void Break();
    // Closes the connection and gives its block back, so a next open starts
    // afresh.
    void Close(uint8_t& state);
    void Shutdown(uint8_t& state);
    int16_t LastResult = 0;

  private:
    void Release(uint8_t& state);
    void ErrorBox(int16_t code, std::string_view caption, ConnectionHost& host);
    const platform::PlanFunctions* plan_ = nullptr;
    platform::PlanLibrary library_;
    int16_t memory_ = -1;
    int16_t connection_ = -1;
    uint8_t connectionRecord_[40] = {};
};

}  // namespace connections
