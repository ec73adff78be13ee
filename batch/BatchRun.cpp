/*
 * Runs a list of files through demodulateFile on several threads, each looping in work() to take
 * the next pending entry until none is left or a stop is asked. The order of use is start(), then
 * waitForChange() and snapshot() in turn until running_ is back at 0, then join(). The destructor
 * stops and joins, so no worker outlives the job list.
 */
#include "batch/BatchRun.h"

#include <signal.h>

#include <algorithm>
#include <utility>

namespace kv::batch {

// The options are kept by reference and must outlive the run. The counters are sized from jobs_,
// which is declared before them and already filled; the parameter has been moved from.
BatchRun::BatchRun(const DemodOptions& options, std::vector<FileJob> jobs)
    : options_(options), jobs_(std::move(jobs)),
      framesDone_(std::make_unique<FramesDone[]>(jobs_.size())) {}

BatchRun::~BatchRun() {
    stop();
    join();
}

void BatchRun::start(int threads) {
    std::size_t pending = 0;
    for (const FileJob& job : jobs_) pending += job.state == FileState::Pending;
    // With 8 threads asked for and 3 files pending this gives 3; with none pending it gives 0, and
    // waitForChange() returns true at once.
    const int count = static_cast<int>(std::min<std::size_t>(std::max(threads, 1), pending));
    // The workers leave the stop signals to the thread that shows the progress.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, sig);
    // A new thread inherits its creator's signal mask, so the block must come before the threads
    // are created and be undone after.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    {
        std::lock_guard hold(lock_);
        running_ = count;
    }
    for (int k = 0; k < count; ++k) threads_.emplace_back([this] { work(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void BatchRun::stop() { stop_.store(true, std::memory_order_relaxed); }

bool BatchRun::waitForChange(Clock::duration timeout) {
    std::unique_lock hold(lock_);
    // Tested before waiting: the last worker's notification may have passed already, and the wait
    // would then last the whole timeout.
    if (running_ == 0) return true;
    changed_.wait_for(hold, timeout);
    return running_ == 0;
}

void BatchRun::join() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

std::vector<FileJob> BatchRun::snapshot() const {
    std::vector<FileJob> copy;
    {
        std::lock_guard hold(lock_);
        copy = jobs_;
    }
    for (std::size_t k = 0; k < copy.size(); ++k)
        if (copy[k].state == FileState::Running)
            copy[k].framesDone = framesDone_[k].frames.load(std::memory_order_relaxed);
    return copy;
}

void BatchRun::work() {
    for (;;) {
        std::size_t k = 0;
        {
            std::lock_guard hold(lock_);
            while (next_ < jobs_.size() && jobs_[next_].state != FileState::Pending) ++next_;
            if (stopping() || next_ == jobs_.size()) break;
            k = next_++;
            jobs_[k].state = FileState::Running;
            jobs_[k].start = Clock::now();
        }
        // The names and the plan are not changed while the workers run.
        const FileJob& job = jobs_[k];
        std::atomic<int64_t>& done = framesDone_[k].frames;
        const ProgressHook hook = [this, &done](int64_t frames, int64_t) {
            done.store(frames, std::memory_order_relaxed);
            return !stopping();
        };
        std::string error;
        const bool ok = demodulateFile(options_, job.input, job.output, hook, error);
        {
            std::lock_guard hold(lock_);
            FileJob& ended = jobs_[k];
            ended.state = ok ? FileState::Done : FileState::Failed;
            ended.error = std::move(error);
            // An interrupted file also ends as Failed, keeping the count of its last finished
            // block.
            ended.framesDone = ok ? ended.plan.frames : done.load(std::memory_order_relaxed);
            ended.end = Clock::now();
        }
        changed_.notify_all();
    }
    {
        std::lock_guard hold(lock_);
        --running_;
    }
    changed_.notify_all();
}

} // namespace kv::batch
