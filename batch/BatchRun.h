#pragma once
// Several recordings through the receive chain at once, in one process: worker threads
// take the files from one shared list in order, each thread with its own receive chain
// (one demodulateFile at a time), while the calling thread shows the progress of all.
//
// Threads and lock: `lock_` guards the files' states, errors and times and the count of
// running workers; the frames done per file are atomics a worker stores after every
// block. A worker takes the lock to take its next file and to record a file's end; the
// display thread takes it to copy the states (snapshot) and in waitForChange, whose wait
// releases it. Nothing else is locked under it, nothing is read or written to a file
// under it, and nobody waits for another thread while holding it. Lock order: `lock_`
// is the only lock; the receive chains below it take none.
//
// Stopping: stop() sets a flag each worker reads after every block; the file in hand
// ends at its next block (its temporary output removed) and no further file is taken.
// join() then waits for the workers, which stop within one block's processing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/DemodJob.h"
#include "batch/DemodOptions.h"

namespace kv::batch {

using Clock = std::chrono::steady_clock;

enum class FileState { Pending, Running, Done, Failed };

// One input file of the run.
struct FileJob {
    std::string input, output;
    DemodPlan plan;
    FileState state = FileState::Pending;
    std::string error;
    int64_t framesDone = 0; // in a snapshot: the frames processed when it was taken
    Clock::time_point start, end;
};

class BatchRun {
public:
    // `jobs` that are not Pending (refused before the run) are left as they are.
    BatchRun(const DemodOptions& options, std::vector<FileJob> jobs);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Starts up to `threads` workers (no more than there are pending files).
    void start(int threads);
    // Asks the workers to stop at their next block; any thread.
    void stop();
    bool stopping() const { return stop_.load(std::memory_order_relaxed); }
    // Waits until a file ends or `timeout` passes; true once every worker has finished.
    bool waitForChange(Clock::duration timeout);
    // Waits for the workers to finish.
    void join();
    // A copy of every file's state, with the frames done so far.
    std::vector<FileJob> snapshot() const;

private:
    void work();

    const DemodOptions& options_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<FileJob> jobs_;                        // under lock_ (input, output, plan fixed)
    // Frames done per file, written by its worker after every block; one cache line each,
    // so that workers do not slow each other down.
    struct alignas(64) FramesDone {
        std::atomic<int64_t> frames{0};
    };
    std::unique_ptr<FramesDone[]> framesDone_;
    std::size_t next_ = 0;                             // under lock_: first file not yet taken
    int running_ = 0;                                  // under lock_: workers not yet finished
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace kv::batch
