#include "ftp/ftp_transfer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "console/file_names.h"
#include "console/file_replace.h"
#include "console/messages.h"
#include "ftp/background_job.h"
#include "ftp/server_names.h"

namespace ftp {

FileXferProgressState FileXferProgress;

namespace {

constexpr uint32_t kPieceSize = 16384;
constexpr char kUserAgent[] = "VovuzIva";
constexpr console::MessageId kMsgInvalidFunction = 607;

// Each open FTP connection: the Internet handle it was made under, and whether its server takes
// names in UTF-8.
struct OpenConnection {
    InetHandle Internet = 0;
    bool Utf8 = false;
};
std::map<InetHandle, OpenConnection> openConnections;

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
std::string SameName(const std::string& path) {
    return path;
}


}  // namespace

namespace {
constexpr FtpHostServices kHeadlessHost = {
    .OpenProgressWindow = Nothing,
    .RefreshProgressWindow = Nothing,
    .CloseProgressWindow = Nothing,
    .PollKeyboard = Nothing,
    .AbortKeyPressed = No,
    .ForgetAbortKey = Nothing,
    .Milliseconds = SteadyMilliseconds,
    .ShowMessageBox = NoMessage,
    .RunErrorKeyMacro = No,
    .UserName = Empty,
    .Password = Empty,
    .ConnectedHostName = Empty,
    .ConnectionAllowsFtp = No,
    .SetLastReceivedFile = Forget,
    .FtpOpenSession = NoWindow,
    .FtpNewConnection = NoForm,
    .AskLogin = NoLogin,
    .LongFileName = SameName,
};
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
        // A size the listing claims may be anything up to 2^64 - 1: the
        // seconds are held below what a count can take.
        constexpr double kMostSeconds = 1e15;
        const double remaining = std::min(
            double(p.FileSize - done) / double(p.BytesTransferred) * double(elapsed) / 1000.0,
            kMostSeconds);
        t.TimeLeft = FormatTimeLeft(uint64_t(remaining + 0.5));
    }
    return t;
}

namespace {

// One piece of FTP work (a connection made, a file moved) as a background
// job (ftp/background_job.h).
struct FtpJob : BackgroundJob {
    // The outcome, written by the job before it ends.
    int32_t Result = 0;
    uint32_t Error = 0;
    std::string Response;
    // The connection the job works on and the Internet handle under it (0
    // when it was given one); an abandoned job closes both when it ends.
    InetHandle Internet = 0, Connection = 0;
    // The server takes and gives names in UTF-8, else in the ANSI code page.
    bool Utf8 = false;
    // Under Lock: the local file a download writes and, when it writes a
    // fresh file beside the user's, that file's name. Whoever ends the job
    // (the job, or the user's stop that leaves it) closes the file, and a
    // fresh file that did not become the user's goes with it.
    std::FILE* Out = nullptr;
    std::string Fresh;

    // The failing call's code and the server's last words, read on the
    // job's thread, where the library keeps them.
    int32_t Failed() {
        Error = F.LastError();
        Response = LastResponseText(F);
        return Error == 0 ? int32_t(kErrorInternetBase) : int32_t(Error);
    }
    // What the job wrote goes as the user's stop leaves it, not whenever the
    // server lets go of the job (perhaps after the program has ended).
    void Leave() override;
    void Leftover() override;
};

// Under job.Lock.
void DiscardLocalFile(FtpJob& job) {
    if (job.Out != nullptr) std::fclose(job.Out);
    job.Out = nullptr;
    if (!job.Fresh.empty()) console::RemoveFile(job.Fresh);
    job.Fresh.clear();
}

void CloseJobConnection(FtpJob& job) {
    if (job.Connection != 0) job.F.InternetCloseHandle(job.Connection);
    if (job.Internet != 0) job.F.InternetCloseHandle(job.Internet);
    job.Connection = job.Internet = 0;
}

void FtpJob::Leave() {
    DiscardLocalFile(*this);
}

void FtpJob::Leftover() {
    CloseJobConnection(*this);
}

void StartProgress(std::string from, std::string to) {
    FileXferProgressState& p = FileXferProgress;
    p.FromText = std::move(from);
    p.ToText = std::move(to);
    p.FileSize = 0;
    p.BytesTransferred = 0;
    p.Cancel = false;
    // An abort key read before the job belonged to what ran then: the FTP
    // window's transfers, and the listing after the connection, run where the
    // main loop never goes idle to forget it, and would each stop at once.
    FtpHost.ForgetAbortKey();
    p.StartTick = FtpHost.Milliseconds();
    FtpHost.OpenProgressWindow();
}

// Runs work as a background job with the progress window open. A job that
// was left running gives kFtpCancelled. True when the work ended with
// result 0.
bool RunWithProgress(const std::shared_ptr<FtpJob>& job, std::string from, std::string to,
                     std::function<void(FtpJob&)> work, int32_t& result) {
    job->F = InternetLibrary.Functions;
    StartProgress(std::move(from), std::move(to));
    RunBackgroundJob(job, [job, work = std::move(work)] {
        work(*job);
        // Whatever failed once the user stopped the job failed because of
        // the stop.
        if (job->Stop && job->Result != 0) job->Result = kFtpCancelled;
    });
    FtpHost.CloseProgressWindow();
    if (job->Abandoned) {
        InternetLibrary.InetLastError = 0;
        KeepResponseText({});
        return result = kFtpCancelled, false;
    }
    InternetLibrary.InetLastError = job->Error;
    KeepResponseText(job->Response);
    result = job->Result;
    return result == 0;
}

bool Connect(FtpJob& job, const FtpLogin& login) {
    const InternetFunctions& f = job.F;
    job.Internet = f.InternetOpen(kUserAgent, kInternetOpenTypePreconfig, nullptr, nullptr, 0);
    if (job.Internet == 0) return job.Result = job.Failed(), false;
    job.Connection = f.InternetConnect(job.Internet, login.Host.c_str(), login.Port,
                                       login.User.c_str(), login.Password.c_str(),
                                       kInternetServiceFtp, login.Passive ? kInternetFlagPassive : 0,
                                       0);
    if (job.Connection == 0) {
        job.Result = job.Failed();
        f.InternetCloseHandle(job.Internet);
        job.Internet = 0;
        return false;
    }
    job.Utf8 = f.FtpUtf8Names(job.Connection);
    return true;
}

// The remote name as the job's server is sent it; false, with the job's result, when the
// server's set cannot spell it.
bool ServerName(FtpJob& job, const std::string& name, std::string& wire) {
    if (NameToServer(name, job.Utf8, wire)) return true;
    job.Result = kFtpNameNotSpelt;
    return false;
}

bool FinalReplyFailed(const std::string& text);

// The FTP file handle closed, as both directions end: its failure counts
// when nothing failed before, and so does the server's last word on the
// transfer. A library that takes the data connection's end for the file's
// end, or that closes an upload without a word on the server's reply, still
// has that reply: a 4xx or 5xx is a failure.
void FinishRemote(FtpJob& job, InetHandle file) {
    if (!job.F.InternetCloseHandle(file) && job.Result == 0) job.Result = job.Failed();
    if (job.Result == 0 && FinalReplyFailed(LastResponseText(job.F)))
        job.Result = int32_t(kErrorInternetExtendedError);
}

// True when the last complete line of a reply text starts with a code of
// 400 or more.
bool FinalReplyFailed(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return false;
    const size_t start = text.find_last_of('\n', end);
    const std::string_view line =
        std::string_view(text).substr(start == std::string::npos ? 0 : start + 1);
    return line.size() >= 4 && line[0] >= '4' && line[0] <= '5' && line[1] >= '0' &&
           line[1] <= '9' && line[2] >= '0' && line[2] <= '9' && line[3] == ' ';
}

void Download(FtpJob& job, const std::string& name, const std::string& local, uint32_t type) {
    const InternetFunctions& f = job.F;
    std::string remote;
    if (!ServerName(job, name, remote)) return;
    InetFindData found;
    const InetHandle find = f.FtpFindFirstFile(job.Connection, remote.c_str(), &found, 0, 0);
    if (find != 0) {
        job.Size = found.Size;
        f.InternetCloseHandle(find);
    }
    if (job.Stop) {
        job.Result = kFtpCancelled;
        return;
    }
    // The remote file is opened before the local one is made, so that a
    // file the host does not have leaves an existing local file as it was.
    const InetHandle file =
        f.FtpOpenFile(job.Connection, remote.c_str(), kGenericRead, type | kInternetFlagReload, 0);
    if (file == 0) {
        job.Result = job.Failed();
        return;
    }
    // The file arrives under a fresh name beside its own and replaces an
    // earlier file of its name only once the server said it was all there;
    // a device or anything else that is no plain file is written as it is.
    std::error_code error;
    const std::filesystem::path target = console::FilePath(local);
    const bool direct = std::filesystem::exists(target, error) &&
                        !std::filesystem::is_regular_file(target, error);
    const std::string fresh = direct ? std::string() : console::FreshNameBeside(local);
    {
        const std::lock_guard<std::mutex> hold(job.Lock);
        job.Out = console::OpenFile(direct ? local : fresh, "wb");
        if (job.Out == nullptr) {
            job.Result = kIoCreateFailed;
            f.InternetCloseHandle(file);
            return;
        }
        job.Fresh = fresh;
    }
    std::vector<uint8_t> buffer(kPieceSize);
    for (;;) {
        uint32_t available = 0;
        if (!f.InternetQueryDataAvailable(file, &available, 0, 0)) {
            job.Result = job.Failed();
            break;
        }
        const uint32_t want = std::max<uint32_t>(1, std::min(available, kPieceSize));
        uint32_t got = 0;
        if (!f.InternetReadFile(file, buffer.data(), want, &got)) {
            job.Result = job.Failed();
            break;
        }
        if (got == 0) break;
        got = std::min(got, want);
        {
            const std::lock_guard<std::mutex> hold(job.Lock);
            if (job.Out == nullptr) {  // the user's stop left the job
                job.Result = kFtpCancelled;
                break;
            }
            // A full disk ends the download here rather than reading on
            // into nothing.
            if (std::fwrite(buffer.data(), 1, got, job.Out) != got) {
                job.Result = kIoWriteFailed;
                break;
            }
        }
        job.Bytes += got;
        if (job.Stop) {
            job.Result = kFtpCancelled;
            break;
        }
    }
    FinishRemote(job, file);
    const std::lock_guard<std::mutex> hold(job.Lock);
    if (job.Out != nullptr && std::fclose(job.Out) != 0 && job.Result == 0)
        job.Result = kIoWriteFailed;
    job.Out = nullptr;
    if (direct) return;
    // A stop that came after the last piece still keeps the old file: the
    // user was told the download was cancelled.
    if (job.Result == 0 && (job.Stop || job.Abandoned)) job.Result = kFtpCancelled;
    if (job.Result == 0 && !console::ReplaceWithFresh(fresh, local)) job.Result = kIoCreateFailed;
    if (job.Result == 0) job.Fresh.clear();
    DiscardLocalFile(job);
}

void Upload(FtpJob& job, const std::string& name, const std::string& local, uint32_t type) {
    const InternetFunctions& f = job.F;
    std::string remote;
    if (!ServerName(job, name, remote)) return;
    std::FILE* in = console::OpenFile(local, "rb");
    if (in == nullptr) {
        job.Result = kIoCreateFailed;
        return;
    }
    const InetHandle file = f.FtpOpenFile(job.Connection, remote.c_str(), kGenericWrite, type, 0);
    if (file == 0) {
        job.Result = job.Failed();
        std::fclose(in);
        return;
    }
    std::error_code error;
    const uintmax_t length = std::filesystem::file_size(console::FilePath(local), error);
    job.Size = error ? 0 : uint64_t(length);
    std::vector<uint8_t> buffer(kPieceSize);
    for (;;) {
        const size_t read = std::fread(buffer.data(), 1, kPieceSize, in);
        if (read == 0) {
            if (std::ferror(in)) job.Result = 100;  // the run-time's disk read error
            break;
        }
        uint32_t written = 0;
        if (!f.InternetWriteFile(file, buffer.data(), uint32_t(read), &written) ||
            written != read) {
            job.Result = job.Failed();
            break;
        }
        job.Bytes += written;
        if (job.Stop) {
            job.Result = kFtpCancelled;
            break;
        }
    }
    std::fclose(in);
    FinishRemote(job, file);
}

bool NoLibrary(int32_t& result) {
    if (InternetAvailable() || LoadWinInet()) return false;
    FtpHost.ShowMessageBox(console::GetMessageText(kMsgInvalidFunction, true));
    result = int32_t(kErrorInternetBase);
    return true;
}

// A transfer on a connection the caller holds.
bool MoveOnConnection(InetHandle connection, const std::string& remote, const std::string& local,
                      int32_t& result, uint32_t type, bool download) {
    result = 0;
    if (!InternetAvailable()) return result = int32_t(kErrorInternetBase), false;
    auto job = std::make_shared<FtpJob>();
    job->Connection = connection;
    if (const auto it = openConnections.find(connection); it != openConnections.end()) {
        job->Internet = it->second.Internet;
        job->Utf8 = it->second.Utf8;
    }
    std::string from = "ftp://" + remote, to = local;
    if (!download) std::swap(from, to);
    const bool ok = RunWithProgress(
        job, std::move(from), std::move(to),
        [remote, local, type, download](FtpJob& j) {
            download ? Download(j, remote, local, type) : Upload(j, remote, local, type);
        },
        result);
    // A job left running closes the connection when it ends: it is the
    // caller's no more.
    const std::lock_guard<std::mutex> hold(job->Lock);
    if (job->Abandoned) openConnections.erase(connection);
    return ok;
}

// The directory change and the listing of FtpListWithProgress, on the job's
// thread.
void List(FtpJob& job, const std::string& name, FtpDirectoryListing& out) {
    const InternetFunctions& f = job.F;
    std::string target;
    if (!ServerName(job, name, target)) return;
    if (!target.empty() && !f.FtpSetCurrentDirectory(job.Connection, target.c_str())) {
        job.Result = job.Failed();
        return;
    }
    InetFindData found;
    const InetHandle find =
        f.FtpFindFirstFile(job.Connection, "*", &found, kInternetFlagReload, 0);
    if (find != 0) {
        do {
            if (found.Name == "." || found.Name == "..") continue;
            if (out.Entries.size() == kMaxListedEntries || job.Stop) break;
            // A name no set reads back as the server's bytes could not be asked for again.
            found.Name = NameFromServer(found.Name, job.Utf8);
            if (!found.Name.empty()) out.Entries.push_back(found);
        } while (f.InternetFindNextFile(find, &found));
        f.InternetCloseHandle(find);
    }
    if (job.Stop) {
        job.Result = kFtpCancelled;
        return;
    }
    char directory[1024] = {};
    uint32_t length = sizeof directory;
    if (f.FtpGetCurrentDirectory(job.Connection, directory, &length))
        out.Directory = NameFromServer(
            std::string_view(directory,
                             strnlen(directory, std::min<size_t>(length, sizeof directory - 1))),
            job.Utf8);
}

}  // namespace

InetHandle InetFtpOpen(const std::string& host, uint16_t port, const std::string& user,
                       const std::string& password, bool passive) {
    int32_t result = 0;
    if (NoLibrary(result)) return 0;
    auto job = std::make_shared<FtpJob>();
    const FtpLogin login{host, port, user, password, passive};
    const bool ok = RunWithProgress(
        job, "ftp://" + host, std::string(), [login](FtpJob& j) { Connect(j, login); }, result);
    if (!ok) return 0;
    openConnections[job->Connection] = {job->Internet, job->Utf8};
    return job->Connection;
}

bool InetFtpClose(InetHandle connection) {
    if (!InternetAvailable() || connection == 0) return false;
    const bool ok = InternetLibrary.Functions.InternetCloseHandle(connection);
    const auto it = openConnections.find(connection);
    if (it != openConnections.end()) {
        InternetLibrary.Functions.InternetCloseHandle(it->second.Internet);
        openConnections.erase(it);
    }
    return ok;
}

bool InetFtpIsOpen(InetHandle connection) {
    return connection != 0 && openConnections.count(connection) != 0;
}

bool FtpGetWithProgress(InetHandle connection, const std::string& remote, const std::string& local,
                        int32_t& result, uint32_t type) {
    return MoveOnConnection(connection, remote, local, result, type, true);
}

bool FtpPutWithProgress(InetHandle connection, const std::string& remote, const std::string& local,
                        int32_t& result, uint32_t type) {
    return MoveOnConnection(connection, remote, local, result, type, false);
}

bool FtpListWithProgress(InetHandle connection, const std::string& target,
                         FtpDirectoryListing& listing, int32_t& result) {
    result = 0;
    listing = {};
    if (!InternetAvailable() || connection == 0)
        return result = int32_t(kErrorInternetBase), false;
    auto job = std::make_shared<FtpJob>();
    job->Connection = connection;
    if (const auto it = openConnections.find(connection); it != openConnections.end()) {
        job->Internet = it->second.Internet;
        job->Utf8 = it->second.Utf8;
    }
    // The job's own copy: a job left running may still write to it.
    auto out = std::make_shared<FtpDirectoryListing>();
    const bool ok = RunWithProgress(
        job, "ftp://" + (target.empty() ? std::string("*") : target + "/*"),
        std::string(),
        [target, out](FtpJob& j) { List(j, target, *out); }, result);
    bool abandoned = false;
    {
        const std::lock_guard<std::mutex> hold(job->Lock);
        abandoned = job->Abandoned;
    }
    if (abandoned) {
        openConnections.erase(connection);
    } else if (result == kFtpCancelled) {
        // The server is midway through a reply the next command would take
        // as its own: a stopped listing takes the connection with it.
        InetFtpClose(connection);
    } else {
        listing = std::move(*out);
    }
    return ok;
}

bool FtpTransferWithProgress(const FtpLogin& login, const std::string& remote,
                             const std::string& local, bool download, uint32_t type,
                             int32_t& result) {
    result = 0;
    if (NoLibrary(result)) return false;
    auto job = std::make_shared<FtpJob>();
    std::string from = "ftp://" + login.Host + "/" + remote, to = local;
    if (!download) std::swap(from, to);
    return RunWithProgress(
        job, std::move(from), std::move(to),
        [login, remote, local, download, type](FtpJob& j) {
            if (!Connect(j, login)) return;
            download ? Download(j, remote, local, type) : Upload(j, remote, local, type);
            CloseJobConnection(j);
        },
        result);
}

}  // namespace ftp
