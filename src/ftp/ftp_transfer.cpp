#include "ftp/ftp_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "console/messages.h"

namespace ftp {

FileXferProgressState FileXferProgress;

namespace {

constexpr uint32_t kPieceSize = 16384;
constexpr char kUserAgent[] = "VovuzIva";
constexpr console::MessageId kMsgInvalidFunction = 607;

// The Internet handle each open FTP connection was made under.
std::map<InetHandle, InetHandle> internetOfConnection;

void Nothing() {}
bool No() {
    return false;
}
uint32_t SteadyMilliseconds() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
void NoMessage(std::string_view) {}
std::string Empty() {
    return {};
}
void Forget(const std::string&) {}
bool NoWindow(const std::string&, const std::string&, const std::string&, const std::string&) {
    return false;
}
bool NoForm(const std::string&, const std::string&, const std::string&) {
    return false;
}
bool NoLogin(const std::string&, std::string&, std::string&) {
    return false;
}

// The failing call's code and the server's last words.
int32_t RecordFailure() {
    const int32_t code = int32_t(InetSystemError());
    InetLastResponse();
    return code == 0 ? int32_t(kErrorInternetBase) : code;
}

}  // namespace

namespace {
constexpr FtpHostServices kHeadlessHost = {
    Nothing, Nothing, Nothing, Nothing, No,     SteadyMilliseconds, NoMessage, No,
    Empty,   Empty,   Empty,   No,      Forget, NoWindow,           NoForm,    NoLogin};
}  // namespace

FtpHostServices FtpHost = kHeadlessHost;

void ResetFtpHost() {
    FtpHost = kHeadlessHost;
}

std::string FormatTimeLeft(uint64_t seconds) {
    char text[40];
    const uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", (unsigned long long)h,
                      (unsigned long long)m, (unsigned long long)s);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", (unsigned long long)m,
                      (unsigned long long)s);
    return text;
}

ProgressTexts FormatProgress(const FileXferProgressState& p, uint32_t nowMs) {
    ProgressTexts t;
    t.BytesTransferred = std::to_string(p.BytesTransferred);
    if (p.FileSize == 0) return t;
    const uint64_t done = std::min(p.BytesTransferred, p.FileSize);
    const double fraction = double(done) / double(p.FileSize);
    t.PercentValue = int(fraction * 100 + 0.5);
    t.Percent = std::to_string(t.PercentValue);
    if (p.BytesTransferred > 0) {
        const uint32_t elapsed = nowMs - p.StartTick;  // wraps safely
        const double remaining =
            double(p.FileSize - done) / double(p.BytesTransferred) * double(elapsed) / 1000.0;
        t.TimeLeft = FormatTimeLeft(uint64_t(remaining + 0.5));
    }
    return t;
}

InetHandle InetFtpOpen(const std::string& host, uint16_t port, const std::string& user,
                       const std::string& password, bool passive) {
    if (!InternetAvailable() && !LoadWinInet()) {
        FtpHost.ShowMessageBox(console::GetMessageText(kMsgInvalidFunction, true));
        return 0;
    }
    const InternetFunctions& f = InternetLibrary.Functions;
    const InetHandle internet =
        f.InternetOpen(kUserAgent, kInternetOpenTypePreconfig, nullptr, nullptr, 0);
    if (internet == 0) return 0;
    const InetHandle connection =
        f.InternetConnect(internet, host.c_str(), port, user.c_str(), password.c_str(),
                          kInternetServiceFtp, passive ? kInternetFlagPassive : 0, 0);
    if (connection == 0) {
        // Keep the failing call's code and response across the close.
        const uint32_t error = f.LastError();
        InetLastResponse();
        f.InternetCloseHandle(internet);
        InternetLibrary.InetLastError = error;
        return 0;
    }
    internetOfConnection[connection] = internet;
    return connection;
}

bool InetFtpClose(InetHandle connection) {
    if (!InternetAvailable() || connection == 0) return false;
    const bool ok = InternetLibrary.Functions.InternetCloseHandle(connection);
    const auto it = internetOfConnection.find(connection);
    if (it != internetOfConnection.end()) {
        InternetLibrary.Functions.InternetCloseHandle(it->second);
        internetOfConnection.erase(it);
    }
    return ok;
}

namespace {

void StartProgress(std::string from, std::string to, uint64_t size) {
    FileXferProgressState& p = FileXferProgress;
    p.FromText = std::move(from);
    p.ToText = std::move(to);
    p.FileSize = size;
    p.BytesTransferred = 0;
    p.Cancel = false;
    p.StartTick = FtpHost.Milliseconds();
    FtpHost.OpenProgressWindow();
}

// After a piece: the window refreshed, the keyboard read; true when the
// user asked to stop.
bool Interrupted(uint32_t moved) {
    FileXferProgress.BytesTransferred += moved;
    FtpHost.RefreshProgressWindow();
    FtpHost.PollKeyboard();
    return FtpHost.AbortKeyPressed() || FileXferProgress.Cancel;
}

// The ending both directions share: window gone, local file closed (its
// error counts when nothing failed before), FTP file handle closed (its
// failure counts too: the server's last word on an upload comes there).
bool Finish(std::FILE* local, InetHandle file, int32_t& result) {
    FtpHost.CloseProgressWindow();
    if (local != nullptr && std::fclose(local) != 0 && result == 0) result = kIoWriteFailed;
    if (file != 0 && !InternetLibrary.Functions.InternetCloseHandle(file) && result == 0)
        result = RecordFailure();
    return result == 0;
}

}  // namespace

bool FtpGetWithProgress(InetHandle connection, const std::string& remote, const std::string& local,
                        int32_t& result, uint32_t type) {
    result = 0;
    if (!InternetAvailable()) return result = int32_t(kErrorInternetBase), false;
    const InternetFunctions& f = InternetLibrary.Functions;
    uint64_t size = 0;
    InetFindData found;
    const InetHandle find = f.FtpFindFirstFile(connection, remote.c_str(), &found, 0, 0);
    if (find != 0) {
        size = found.Size;
        f.InternetCloseHandle(find);
    }
    // The remote file is opened before the local one is made, so that a
    // file the host does not have leaves an existing local file as it was.
    const InetHandle file =
        f.FtpOpenFile(connection, remote.c_str(), kGenericRead, type | kInternetFlagReload, 0);
    if (file == 0) {
        result = RecordFailure();
        return false;
    }
    std::FILE* out = std::fopen(local.c_str(), "wb");
    if (out == nullptr) {
        result = kIoCreateFailed;
        f.InternetCloseHandle(file);
        return false;
    }
    StartProgress("ftp://" + remote, local, size);
    std::vector<uint8_t> buffer(kPieceSize);
    for (;;) {
        uint32_t available = 0;
        if (!f.InternetQueryDataAvailable(file, &available, 0, 0)) {
            result = RecordFailure();
            break;
        }
        const uint32_t want = std::max<uint32_t>(1, std::min(available, kPieceSize));
        uint32_t got = 0;
        if (!f.InternetReadFile(file, buffer.data(), want, &got)) {
            result = RecordFailure();
            break;
        }
        if (got == 0) break;
        got = std::min(got, want);
        // A full disk ends the download here rather than reading on into
        // nothing.
        if (std::fwrite(buffer.data(), 1, got, out) != got) {
            result = kIoWriteFailed;
            break;
        }
        if (Interrupted(got)) {
            result = kFtpCancelled;
            break;
        }
    }
    return Finish(out, file, result);
}

bool FtpPutWithProgress(InetHandle connection, const std::string& remote, const std::string& local,
                        int32_t& result, uint32_t type) {
    result = 0;
    if (!InternetAvailable()) return result = int32_t(kErrorInternetBase), false;
    const InternetFunctions& f = InternetLibrary.Functions;
    std::FILE* in = std::fopen(local.c_str(), "rb");
    if (in == nullptr) return result = kIoCreateFailed, false;
    const InetHandle file = f.FtpOpenFile(connection, remote.c_str(), kGenericWrite, type, 0);
    if (file == 0) {
        result = RecordFailure();
        std::fclose(in);
        return false;
    }
    std::error_code error;
    const uintmax_t length = std::filesystem::file_size(local, error);
    const uint64_t size = error ? 0 : uint64_t(length);
    StartProgress(local, "ftp://" + remote, size);
    std::vector<uint8_t> buffer(kPieceSize);
    for (;;) {
        const size_t read = std::fread(buffer.data(), 1, kPieceSize, in);
        if (read == 0) {
            if (std::ferror(in)) result = 100;  // the run-time's disk read error
            break;
        }
        uint32_t written = 0;
        if (!f.InternetWriteFile(file, buffer.data(), uint32_t(read), &written) ||
            written != read) {
            result = RecordFailure();
            break;
        }
        if (Interrupted(written)) {
            result = kFtpCancelled;
            break;
        }
    }
    return Finish(in, file, result);
}

}  // namespace ftp
