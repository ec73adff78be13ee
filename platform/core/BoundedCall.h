#pragma once
// A call that may never return (a device that has gone away inside a library call) run
// with a bound on how long the caller waits for it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kv {

// Runs `call` on a thread of its own and waits at most `limit` for it to return. True when
// it returned in time. Otherwise false, and the thread is left to itself: it may finish
// later or run to the process end, so `call` must own (or leak) everything it touches.
template <class Call>
bool callWithin(std::chrono::milliseconds limit, Call call) {
    struct Done {
        std::mutex lock;
        std::condition_variable returned;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    std::thread([done, call = std::move(call)]() mutable {
        call();
        {
            std::lock_guard<std::mutex> hold(done->lock);
            done->finished = true;
        }
        done->returned.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(done->lock);
    return done->returned.wait_for(hold, limit, [&] { return done->finished; });
}

} // namespace kv
