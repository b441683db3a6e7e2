#pragma once
// Work that waits on a server, on a thread of its own. A server can keep any
// call of the Internet functions waiting as long as it likes; the program's
// thread only waits for the job, refreshing the progress window
// (FileXferProgress, through FtpHost) and reading the keys meanwhile, so that
// the abort keys (Esc, Alt-A) and the window's Cancel end the wait within a
// second whatever the server does. Work that does not end soon after it was
// told to stop is left to end by itself; it then closes what it opened and
// keeps nothing. Both the FTP work and every URL read run this way.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "ftp/internet_library.h"

namespace ftp {

struct BackgroundJob {
    virtual ~BackgroundJob() = default;
    InternetFunctions F{};  // the table as it was when the job began
    std::atomic<bool> Stop{false};
    // What the progress window shows while the job runs.
    std::atomic<uint64_t> Bytes{0}, Size{0};
    std::mutex Lock;
    std::condition_variable EndedSignal;
    bool Ended = false;      // under Lock
    bool Abandoned = false;  // under Lock: nobody waits for the job any more

    // On the program's thread, under Lock, as it leaves the job running: what
    // must not wait for the server goes now (a file being written).
    virtual void Leave() {}
    // On the job's thread once the work has ended, when it was left: what the
    // work still holds (its handles) is closed.
    virtual void Leftover() {}
};

// How the wait for a job ended.
enum class JobEnd {
    Done,      // the work ended by itself, nobody having asked it to stop
    Stopped,   // an abort key or Cancel stopped it
    TimedOut,  // the deadline passed first
};

// Runs work on a thread of its own and waits for it, the progress window
// (open already, or nothing) refreshed and the keys read. At an abort key,
// Cancel or the deadline the job is told to stop; a job that has not ended
// a quarter of a second later is left (job.Abandoned). The job's thread has the
// job's stop as its thread stop flag (SetThreadStopFlag) while it works.
JobEnd RunBackgroundJob(const std::shared_ptr<BackgroundJob>& job, std::function<void()> work,
                        std::chrono::steady_clock::time_point deadline =
                            std::chrono::steady_clock::time_point::max());

}  // namespace ftp
