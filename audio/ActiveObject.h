#pragma once
// The base of every object that owns a worker thread. The thread is created suspended with
// the object; the derived class resumes it once its own members are ready. The thread then
// runs InitThread() and Run(); Run() returns when it sees `dying` set.
//
// Stopping, in the derived destructor: stop the device (no more buffers complete), Kill()
// (sets `dying`, wakes the worker through FlushThread(), waits at most 2000 ms for a
// resumed one), Reap()
// (waits a bounded while longer and lets the thread go), then release the members the
// loop used. A worker that is still busy after Reap's bound is left to the process end:
// shutdown goes on rather than hang.

#include "platform/core/AutoResetEvent.h"
#include "platform/core/CriticalSection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace kv {

class ActiveObject {
public:
    virtual ~ActiveObject();
    ActiveObject(const ActiveObject&) = delete;
    ActiveObject& operator=(const ActiveObject&) = delete;

    // Sets `dying`, wakes the worker and waits at most 2000 ms for its thread to end (not at
    // all for a thread that was never resumed: it runs nothing).
    void Kill();

    // After Kill: waits at most `limit` more for the thread to end, then joins it (true)
    // or, when it is still busy, detaches it and says so on standard error (false). Each
    // owner calls it right after Kill, while the members its worker uses still exist.
    static constexpr int kReapLimitMs = 3000;
    bool Reap(int limitMs = kReapLimitMs);

protected:
    ActiveObject();

    // Lets the suspended thread run (once; further calls do nothing).
    void Resume();

    virtual void InitThread() = 0;  // first thing on the worker thread
    virtual void Run() = 0;         // the worker loop; the thread ends when it returns
    virtual void FlushThread() = 0; // wakes the worker so that it sees `dying`

    // The loop of every worker's Run: waits for `wake`; returns once `dying` is set;
    // otherwise calls `drain` with `lock` held, which handles every buffer that is ready
    // (none after a spurious or flush wake-up), and waits again.
    template <class Drain>
    void serveUntilDying(AutoResetEvent& wake, CriticalSection& lock, Drain drain) {
        for (;;) {
            wake.wait();
            if (dying.load() != 0)
                return;
            CriticalSection::Hold hold(lock);
            drain();
        }
    }

    // Stop requests; the worker treats any non-zero value as a request to return from Run.
    std::atomic<int32_t> dying{0};

private:
    // Shared with the thread so that a thread that was never resumed can be released
    // without touching the object.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool resumed = false;
        bool cancelled = false;
        AutoResetEvent finished;
    };

    static void entry(ActiveObject* self, std::shared_ptr<Gate> gate);

    std::shared_ptr<Gate> gate_;
    std::thread thread_;
    std::thread::id threadId_;
    bool ended_ = false;  // the thread was seen to end
};

} // namespace kv
