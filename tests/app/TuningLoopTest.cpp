// Switching the input mode and retuning below the band centre while the capture thread
// runs: every paint pass retunes the receiver, the link sends the tuning and asks the
// capture side for its post-tuning reset. Any lock cycle between the paint pass, the link
// and the capture thread stops the loop; a watchdog ends the process with a message then,
// so a freeze fails the test instead of hanging the suite.

#include "ControllerFixture.h"

#include "resources/Commands.h"
#include "platform/core/RelaxedAccess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace kv {
namespace {

using test::ControllerTest;

// Ends the process unless disarmed within `limit`.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : thread_([this, limit] {
        std::unique_lock hold(lock_);
        if (!done_.wait_for(hold, limit, [this] { return disarmed_; })) {
            std::fprintf(stderr, "watchdog: the tuning loop froze at iteration %d\n", progress.load());
            std::_Exit(3);
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard hold(lock_);
            disarmed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    std::atomic<int> progress{0};

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

TEST_F(ControllerTest, InputModeAndRetuningLoopNeverFreezes) {
    ASSERT_TRUE(start());
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> pause(0, 200);
    auto nap = [&] { std::this_thread::sleep_for(std::chrono::microseconds(pause(rng))); };
    constexpr int kIterations = 10000;
    Watchdog watchdog(std::chrono::seconds(240));
    for (int i = 0; i < kIterations; ++i) {
        c().onCommand(command::kIqStereo);
        nap();
        c().paintPanel();
        c().receiver.setTunedHz(c().receiver.state().tuning.centerHz - 5000);
        nap();
        c().onCommand(command::kReal);
        nap();
        c().paintPanel();
        watchdog.progress = i + 1;
    }
    EXPECT_EQ(watchdog.progress.load(), kIterations);
    EXPECT_EQ(settings.inputMode, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

} // namespace
} // namespace kv
