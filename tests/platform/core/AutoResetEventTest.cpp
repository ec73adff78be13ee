/*
 * Checks on one thread and across two that a set event lets a single wait through, and that a
 * critical section admits its holder again but no other thread.
 */
#include "platform/core/AutoResetEvent.h"
#include "platform/core/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv {
namespace {

TEST(AutoResetEvent, ASetReleasesOneWaitAndResets) {
    AutoResetEvent event;
    EXPECT_FALSE(event.wait(0));
    event.set();
    event.set();  // setting a set event changes nothing
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(10));
}

TEST(AutoResetEvent, WakesAThreadThatWaits) {
    AutoResetEvent event;
    bool woke = false;
    std::thread waiter([&] {
        event.wait();
        woke = true;
    });
    // May run before the waiter reaches its wait; the event stays set until a wait takes it, so
    // either order ends.
    event.set();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(CriticalSection, TheHolderMayEnterAgainWhileOthersWait) {
    CriticalSection section;
    CriticalSection::Hold outer(section);
    CriticalSection::Hold inner(section);
    // Starts true, so only a refused tryEnter on the other thread can make it false.
    bool otherGotIn = true;
    std::thread other([&] { otherGotIn = section.tryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIn);
}

} // namespace
} // namespace kv
