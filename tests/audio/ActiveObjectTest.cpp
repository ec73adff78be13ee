#include "audio/ActiveObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kv {
namespace {

// The loop of every worker: wait for the event, stop when dying, else handle whatever
// is ready under the lock (here: count the wake-ups and the work found).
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
        serveUntilDying(wake, lock, [this] {
            ++wakeUps;
            while (work.exchange(0))
                ++handled;
        });
    }
    void FlushThread() override { wake.set(); }
    CriticalSection lock;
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

// A worker that was never resumed (the receiver link without a link device) runs nothing:
// Kill has nothing to wait for, and the thread is released at once, not after Kill's 2 s.
TEST(ActiveObject, DestroyingANeverResumedWorkerDoesNotWait) {
    auto worker = std::make_unique<Worker>(false);
    double waited = secondsOf([&] { worker.reset(); });  // Kill in the destructor, then done
    EXPECT_LT(waited, 1.0);
    EXPECT_FALSE(worker);
}

// A worker whose last step outlasts Kill's 2 s: its owner waits for it right after Kill,
// while the members the step uses still exist; one that does not end within the further
// bound is let go, and destruction goes on.
struct StopReport {
    std::atomic<bool> release{false};    // ends the step
    std::atomic<bool> stepEnded{false};  // the step ended on the object
    std::atomic<bool> copied{false};     // the worker holds its own copies of what it needs
    AutoResetEvent wake;                 // the worker's wake-up, shared so that a let-go worker never waits on the object
    bool reaped = false;
    bool stepEndedBeforeMembersWent = false;
};

class SlowStopper : public ActiveObject {
public:
    SlowStopper(int stepMs, std::shared_ptr<StopReport> report) : stepMs_(stepMs), report_(std::move(report)) {
        Resume();
        while (!report_->copied) std::this_thread::yield();
    }
    ~SlowStopper() override {
        Kill();
        report_->reaped = Reap(1500);
        report_->stepEndedBeforeMembersWent = report_->stepEnded.load();
    }

private:
    void InitThread() override {}
    void Run() override {
        // Once let go, the step touches only what it shares, never the object: what it
        // needs is copied first, and the owner goes on only once the copies are made.
        std::shared_ptr<StopReport> report = report_;
        const int stepMs = stepMs_;
        report->copied = true;
        report->wake.wait();
        for (int waited = 0; waited < stepMs && !report->release; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!report->release) {
            lastStep_ = stepMs;  // on the object: it has not been let go
            report->stepEnded = true;
        }
    }
    void FlushThread() override { report_->wake.set(); }

    int stepMs_;
    std::shared_ptr<StopReport> report_;
    int lastStep_ = 0;
};

TEST(ActiveObject, OwnersWaitForAWorkerPastKillAndLetGoOfOneThatOutlastsTheBound) {
    struct Case {
        const char* what;
        int stepMs;
        bool reaped;
        double minSeconds, maxSeconds;
    };
    const Case cases[] = {
        {"a step of 3 s is waited for", 3000, true, 2.9, 3.4},
        {"a step that never ends is let go after 2 + 1.5 s", 60000, false, 3.4, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto report = std::make_shared<StopReport>();
        auto worker = std::make_unique<SlowStopper>(c.stepMs, report);
        const double waited = secondsOf([&] { worker.reset(); });
        EXPECT_EQ(report->reaped, c.reaped);
        EXPECT_EQ(report->stepEndedBeforeMembersWent, c.reaped);
        EXPECT_GE(waited, c.minSeconds);
        EXPECT_LT(waited, c.maxSeconds);
        report->release = true;  // the step let go ends on its own
    }
}

} // namespace
} // namespace kv
