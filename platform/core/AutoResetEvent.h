#pragma once
// An auto-reset event: set() releases one waiter (or the next one to wait) and the event
// resets itself as that waiter passes. Setting an event that is already set changes
// nothing. Safe to set from any thread, including a sound callback.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kv {

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void set() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            signalled_ = true;
        }
        changed_.notify_one();
    }

    // Clears the event without waiting.
    void reset() {
        std::lock_guard<std::mutex> hold(lock_);
        signalled_ = false;
    }

    // Waits without time-out until the event is set, then resets it.
    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return signalled_; });
        signalled_ = false;
    }

    // Waits at most `timeoutMs` milliseconds; true when the event was set (and is now reset).
    bool wait(int timeoutMs) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_;
};

} // namespace kv
