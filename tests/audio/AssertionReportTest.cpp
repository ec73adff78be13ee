// A buffer set's broken invariant on its worker, under its owner's lock, while the GUI
// thread waits for that lock: the worker reports and carries on, the GUI thread shows the
// box once it gets the lock and its messages, and the process ends there.

#include "audio/Player.h"
#include "audio/Recorder.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "tests/platform/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace kv {
namespace {

// Runs in the death test's child: prints what happens in order and ends the process.
template <class Set>
[[noreturn]] void nextBufferOfABufferNotDone() {
    test::ensureGuiApplication();
    setMessageBoxResponder([](const MessageBoxRequest& r) {
        std::fprintf(stderr, "box %s: %s\n", r.caption.c_str(), r.text.c_str());
        return int(IDOK);
    });
    Set set(2048, 48000);  // never started: its current buffer is not done
    std::mutex ownerLock;  // the lock the owner's worker holds while it handles a buffer
    std::promise<void> holding;
    std::thread worker([&] {
        std::lock_guard hold(ownerLock);
        holding.set_value();
        set.NextBuffer();
        std::fprintf(stderr, "worker returned\n");
    });
    holding.get_future().wait();
    {
        std::lock_guard hold(ownerLock);  // the GUI thread waits for the worker's lock
    }
    worker.join();
    std::fprintf(stderr, "GUI thread has the lock\n");
    processPendingMessages();
    std::fprintf(stderr, "no box\n");
    std::exit(0);
}

TEST(AssertionReportDeathTest, TheWorkerReturnsAndTheGuiThreadShowsTheBoxLater) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(nextBufferOfABufferNotDone<PlayerM16>(), testing::ExitedWithCode(255),
                "worker returned\nGUI thread has the lock\n"
                "box Assertion Failed: \"IsBufferDone \\(\\)\" in file Player, line 161\n$");
    EXPECT_EXIT(nextBufferOfABufferNotDone<RecorderM16>(), testing::ExitedWithCode(255),
                "worker returned\nGUI thread has the lock\n"
                "box Assertion Failed: \"IsBufferDone \\(\\)\" in file Recorder, line 126\n$");
}

} // namespace
} // namespace kv
