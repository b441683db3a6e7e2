/*
 * Builds the compression object named in the key exchange. "none" answers every call with
 * kUnchanged, so callers use their own bytes. "zlib" keeps one deflate stream for sending and one
 * inflate stream for receiving, each carried on from packet to packet. A stream must be started
 * before use, and starting it again ends the old one. A failed call leaves its stream stopped, so
 * every later call on it fails; inflating one packet is bounded by the cap given at construction,
 * and the destructor ends both streams.
 */
#include "connections/ssh/ssh_compression.h"

#include <zlib.h>

#include <algorithm>

namespace connections::ssh {

namespace {

class NoCompression final : public SshCompression {
  public:
    std::string_view Name() const override { return "none"; }
    bool StartCompressor() override { return true; }
    SshCodecResult Compress(const uint8_t*, size_t, SecureBytes&) override {
        return SshCodecResult::kUnchanged;
    }
    bool StartDecompressor() override { return true; }
    SshCodecResult Decompress(const uint8_t*, size_t, SecureBytes&) override {
        return SshCodecResult::kUnchanged;
    }
};

class ZlibCompression final : public SshCompression {
  public:
    // log_ may be empty; it is called only when set.
    ZlibCompression(SshLogLine log, size_t cap) : log_(std::move(log)), cap_(cap) {}
    ~ZlibCompression() override {
        StopCompressor();
        StopDecompressor();
    }

    std::string_view Name() const override { return "zlib"; }

    bool StartCompressor() override {
        StopCompressor();
        deflate_ = {};
        // The stream is zeroed before init, so that StopCompressor can tell from a null state
        // whether zlib holds memory for it.
        deflating_ = deflateInit(&deflate_, Z_DEFAULT_COMPRESSION) == Z_OK;
        if (deflating_ && log_) log_("Initialised zlib (RFC1950) compression");
        return deflating_;
    }

    // Each packet ends with a partial flush so the peer can inflate it at once.
    SshCodecResult Compress(const uint8_t* data, size_t length,
                            SecureBytes& out) override {
        out.clear();
        if (!deflating_) return SshCodecResult::kFailed;
        deflate_.next_in = const_cast<Bytef*>(data);
        deflate_.avail_in = static_cast<uInt>(length);
        // Each round grows out by half the input plus 64 bytes, so 1000 input bytes get 564 bytes
        // a round; deflate repeats until a round leaves room unused and all input is taken.
        do {
            size_t used = out.size();
            out.resize(used + length / 2 + 64);
            deflate_.next_out = out.data() + used;
            deflate_.avail_out = static_cast<uInt>(out.size() - used);
            int rc = deflate(&deflate_, Z_PARTIAL_FLUSH);
            out.resize(out.size() - deflate_.avail_out);
            // Z_BUF_ERROR only means no progress was possible in this round, so it does not fail
            // the stream.
            if (rc != Z_OK && rc != Z_BUF_ERROR) return Fail(out, deflating_);
        } while (deflate_.avail_out == 0 || deflate_.avail_in != 0);
        return SshCodecResult::kDone;
    }

    bool StartDecompressor() override {
        StopDecompressor();
        inflate_ = {};
        inflating_ = inflateInit(&inflate_) == Z_OK;
        if (inflating_ && log_) log_("Initialised zlib (RFC1950) decompression");
        return inflating_;
    }

    SshCodecResult Decompress(const uint8_t* data, size_t length,
                              SecureBytes& out) override {
        out.clear();
        if (!inflating_) return SshCodecResult::kFailed;
        inflate_.next_in = const_cast<Bytef*>(data);
        inflate_.avail_in = static_cast<uInt>(length);
        for (;;) {
            size_t used = out.size();
            // One byte beyond the cap shows that the packet passed it.
            size_t room = std::min<size_t>(length * 4 + 256, cap_ + 1 - used);
            out.resize(used + room);
            inflate_.next_out = out.data() + used;
            inflate_.avail_out = static_cast<uInt>(room);
            int rc = inflate(&inflate_, Z_SYNC_FLUSH);
            out.resize(out.size() - inflate_.avail_out);
            if (out.size() > cap_) {
                out.clear();
                return SshCodecResult::kTooLarge;
            }
            // Output room left unused together with a buffer error means the input is used up.
            if (rc == Z_BUF_ERROR && inflate_.avail_out != 0) break;  // all input taken
            if (rc == Z_STREAM_END) {
                // The method never ends its stream; data after an end is not ours.
                if (inflate_.avail_in != 0) return Fail(out, inflating_);
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) return Fail(out, inflating_);
            // All input is taken and there is room to spare, so the packet is fully inflated.
            if (inflate_.avail_in == 0 && inflate_.avail_out != 0) break;
        }
        return SshCodecResult::kDone;
    }

  private:
    // A broken stream stays broken: later packets fail too.
    static SshCodecResult Fail(SecureBytes& out, bool& running) {
        out.clear();
        running = false;
        return SshCodecResult::kFailed;
    }
    void StopCompressor() {
        // deflateEnd runs only on a stream that init set up, since init fills state.
        if (deflate_.state != nullptr) deflateEnd(&deflate_);
        deflate_ = {};
        deflating_ = false;
    }
    void StopDecompressor() {
        if (inflate_.state != nullptr) inflateEnd(&inflate_);
        inflate_ = {};
        inflating_ = false;
    }

    SshLogLine log_;
    size_t cap_;
    z_stream deflate_{};
    z_stream inflate_{};
    bool deflating_ = false;
    bool inflating_ = false;
};

}  // namespace

std::unique_ptr<SshCompression> MakeSshCompression(std::string_view name, SshLogLine log,
                                                   size_t inflate_cap) {
    if (name == "none") return std::make_unique<NoCompression>();
    if (name == "zlib") return std::make_unique<ZlibCompression>(std::move(log), inflate_cap);
    return nullptr;
}

}  // namespace connections::ssh
