#include "ftp/background_job.h"

#include <thread>

#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"

namespace ftp {

namespace {

// How long a stop waits for the work to end by itself before the program
// goes on without it: long enough for a library that looks at the stop
// flag (every 50 ms) to end its call, short enough that the window answers
// within a second of the key with a blocked call that never looks.
constexpr auto kStopGrace = std::chrono::milliseconds(250);
// How often the window is refreshed and the keys read while the work runs.
constexpr auto kPollEvery = std::chrono::milliseconds(50);

}  // namespace

JobEnd RunBackgroundJob(const std::shared_ptr<BackgroundJob>& job, std::function<void()> work,
                        std::chrono::steady_clock::time_point deadline) {
    std::thread([job, work = std::move(work)] {
        SetThreadStopFlag(&job->Stop);
        work();
        SetThreadStopFlag(nullptr);
        bool abandoned = false;
        {
            const std::lock_guard<std::mutex> hold(job->Lock);
            job->Ended = true;
            abandoned = job->Abandoned;
        }
        job->EndedSignal.notify_all();
        if (abandoned) job->Leftover();
    }).detach();
    JobEnd end = JobEnd::Done;
    std::unique_lock<std::mutex> hold(job->Lock);
    std::chrono::steady_clock::time_point giveUp{};
    for (;;) {
        hold.unlock();
        FileXferProgress.FileSize = job->Size;
        FileXferProgress.BytesTransferred = job->Bytes;
        FtpHost.RefreshProgressWindow();
        FtpHost.PollKeyboard();
        const bool stop = FtpHost.AbortKeyPressed() || FileXferProgress.Cancel;
        hold.lock();
        if (job->Ended) break;
        const auto now = std::chrono::steady_clock::now();
        if (!job->Stop && (stop || now >= deadline)) {
            job->Stop = true;
            end = stop ? JobEnd::Stopped : JobEnd::TimedOut;
            giveUp = now + kStopGrace;
        }
        if (job->Stop && now >= giveUp) {
            job->Abandoned = true;
            job->Leave();
            break;
        }
        job->EndedSignal.wait_for(hold, kPollEvery, [&job] { return job->Ended; });
    }
    FileXferProgress.FileSize = job->Size;
    FileXferProgress.BytesTransferred = job->Bytes;
    return end;
}

}  // namespace ftp
