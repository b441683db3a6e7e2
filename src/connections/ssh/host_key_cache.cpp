/*
 * Keeps accepted host keys in a store that can be replaced. A file-local map in memory is the
 * default. SetHostKeyStore swaps in another store, and each lookup and write goes through
 * whichever store is current when it is called. HostKeyVerify ties the steps together: it encodes
 * the value name, returns at once on an equal stored text, and otherwise asks the caller's
 * question. It writes the key only when the answer is kAcceptAndStore.
 */
#include "connections/ssh/host_key_cache.h"

#include <map>

namespace connections::ssh {

namespace {

// The default store is a map from value name to text. It lives for the whole run and is shared by
// every caller while no other store is set.
class MemoryStore final : public HostKeyStore {
  public:
    std::optional<std::string> Read(std::string_view name) override {
        const auto it = values_.find(std::string(name));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void Write(std::string_view name, std::string_view text) override {
        // A second write under the same name replaces the first.
        values_[std::string(name)] = std::string(text);
    }

  private:
    std::map<std::string, std::string> values_;
};

MemoryStore memoryStore;
// The store in use. It is never null, because SetHostKeyStore turns null back into memoryStore.
HostKeyStore* currentStore = &memoryStore;

}  // namespace

void SetHostKeyStore(HostKeyStore* store) {
    currentStore = store != nullptr ? store : &memoryStore;
}

HostKeyStore& CurrentHostKeyStore() {
    return *currentStore;
}

// Only the host is escaped; type goes in as given, and the escape digits are uppercase. For
// example, type "dss", port 22 and host "a b" give "dss@22:a%20b".
std::string HostKeyValueName(std::string_view host, uint16_t port, std::string_view type) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string name = std::string(type) + "@" + std::to_string(port) + ":";
    for (size_t i = 0; i < host.size(); ++i) {
        const uint8_t b = uint8_t(host[i]);
        // A dot is escaped only as the first byte, so ".x.y" becomes "%2Ex.y".
        if (b == ' ' || b == '\\' || b == '*' || b == '?' || b == '%' || b < 32 || b >= 127 ||
            (i == 0 && b == '.')) {
            name += '%';
            name += kHex[b >> 4];
            name += kHex[b & 15];
        } else {
            name += char(b);
        }
    }
    return name;
}

HostKeyMatch HostKeyLookup(std::string_view host, uint16_t port, std::string_view type,
                           std::string_view keyText) {
    const std::optional<std::string> stored =
        CurrentHostKeyStore().Read(HostKeyValueName(host, port, type));
    // This is an exact text comparison, so any difference in keyText, even one of format, counts
    // as kChanged.
    if (stored) return *stored == keyText ? HostKeyMatch::kSame : HostKeyMatch::kChanged;
    // A server known by a key of the other protocol that now answers with
    // this one is not a first contact: it may be another machine.
    for (const char* other : {"rsa", "dss"}) {
        // Each name in the pair other than type is checked. A type outside "rsa" and "dss" checks
        // both.
        if (type != other && CurrentHostKeyStore().Read(HostKeyValueName(host, port, other)))
            return HostKeyMatch::kChanged;
    }
    return HostKeyMatch::kUnknown;
}

void HostKeyRemember(std::string_view host, uint16_t port, std::string_view type,
                     std::string_view keyText) {
    CurrentHostKeyStore().Write(HostKeyValueName(host, port, type), keyText);
}

bool HostKeyVerify(std::string_view host, uint16_t port, std::string_view type,
                   std::string_view keyText, const HostKeyQuestion& ask) {
    const HostKeyMatch match = HostKeyLookup(host, port, type, keyText);
    if (match == HostKeyMatch::kSame) return true;
    // With no callback the answer is kReject. kAcceptOnce lets the connection go on without
    // writing, so the same question comes again next time.
    const HostKeyAnswer answer =
        ask ? ask(match == HostKeyMatch::kChanged) : HostKeyAnswer::kReject;
    if (answer == HostKeyAnswer::kAcceptAndStore) HostKeyRemember(host, port, type, keyText);
    return answer != HostKeyAnswer::kReject;
}

}  // namespace connections::ssh
