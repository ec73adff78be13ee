#include "audio/ActiveObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kv {
namespace {

// The shape of every worker: wait for the event, stop when dying, else handle whatever
// is ready (here: count the wake-ups that found work).
class Worker : public ActiveObject {
public:
    explicit Worker(bool resume) {
        if (resume)
            Resume();
    }
    ~Worker() override { Kill(); }

    void giveWork() {
        work = 1;
        wake.set();
    }

    std::atomic<int> work{0};
    std::atomic<int> handled{0};
    std::atomic<int> wakeUps{0};
    std::atomic<bool> initialised{false};
    AutoResetEvent wake;

private:
    void InitThread() override { initialised = true; }
    void Run() override {
        for (;;) {
            wake.wait();
            if (dying)
                return;
            ++wakeUps;
            while (work.exchange(0))
                ++handled;
        }
    }
    void FlushThread() override { wake.set(); }
};

double secondsOf(const std::function<void()>& action) {
    auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ActiveObject, KillReturnsAtOnceForAnIdleWorker) {
    auto worker = std::make_unique<Worker>(true);
    worker->giveWork();
    while (worker->handled == 0)
        std::this_thread::yield();
    EXPECT_TRUE(worker->initialised);
    worker->wake.set();  // a wake-up with nothing to do handles nothing
    while (worker->wakeUps < 2)
        std::this_thread::yield();
    EXPECT_EQ(worker->handled, 1);
    EXPECT_LT(secondsOf([&] { worker->Kill(); }), 0.5);
    EXPECT_LT(secondsOf([&] { worker.reset(); }), 0.5);  // a second Kill does not wait again
}

TEST(ActiveObject, DestroyingANeverResumedWorkerGivesUpWaitingAfterTwoSeconds) {
    auto worker = std::make_unique<Worker>(false);
    double waited = secondsOf([&] { worker.reset(); });  // Kill in the destructor, then done
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 3.0);
}

} // namespace
} // namespace kv
